// Display texts by key, from the dictionary file of the device language.
#pragma once

#include <map>
#include <string>

#include "stage/base/ref.h"

/// Loads "strings/gameinfo_zh.plist" on a Chinese device (when it exists) and "strings/gameinfo_en.plist"
/// otherwise, once per run. In the stored texts a backslash stands for a line break and "#" for a tab.
class OroTextManager : public stage::Ref {
public:
    /// The instance; the first call loads the texts, so the language is fixed for the run from then on.
    static OroTextManager* getInstance();
    /// Destroys the instance; the next getInstance loads afresh. Nothing in the game calls it (tests switch
    /// language or files with it).
    static void releaseInstance();
    ~OroTextManager() override;

    /// Fills the table from the dictionary file; called by getInstance.
    void loadFFStringData();
    /// The display text under `key`, or the empty text.
    std::string getStringByName(std::string key);
    /// getStringByName on the instance: the display text under `key`, or the empty text.
    static std::string text(const std::string& key) { return getInstance()->getStringByName(key); }
    /// Replaces every `from` in `text` by `to`, left to right, never searching inserted text again.
    /// An empty `from` changes nothing.
    static void replaceAll(std::string& text, std::string from, std::string to);

private:
    OroTextManager();

    std::map<std::string, std::string> stringMap;
};

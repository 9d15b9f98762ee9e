/*
 * Holds a key-to-text table that is filled when the instance is first asked for. Loading picks a
 * file by language, turns the placeholder characters into line breaks and tabs, and stores the
 * results, so lookups only read finished texts. Releasing the instance discards the table, and the
 * next request loads again.
 */
#include "utils/OroTextManager.h"

#include "stage/app/application.h"
#include "stage/base/value.h"
#include "stage/system/file_utils.h"
#include "utils/OroInstance.h"

namespace {
OroTextManager* g_instance = nullptr;

constexpr const char* kTemplateFile = "strings/gameinfo.plist";
constexpr std::size_t kSuffixAt = 16;  // the "." before "plist"
constexpr const char* kFallbackFile = "strings/gameinfo_en.plist";
}  // namespace

OroTextManager* OroTextManager::getInstance() {
    return instanceIn(
        g_instance, [] { return new OroTextManager(); }, &OroTextManager::loadFFStringData);
}

void OroTextManager::releaseInstance() { releaseIn(g_instance); }

OroTextManager::OroTextManager() = default;

OroTextManager::~OroTextManager() = default;

void OroTextManager::loadFFStringData() {
    const stage::Application* app = stage::Application::getInstance();
    // Without an application object the English file is chosen.
    const bool chinese = app != nullptr && app->getCurrentLanguage() == stage::Language::Chinese;
    std::string file = kTemplateFile;
    // Swaps the one "." for the suffix, so "gameinfo.plist" becomes "gameinfo_zh.plist"; kSuffixAt
    // has to change together with kTemplateFile.
    file.replace(kSuffixAt, 1, chinese ? "_zh." : "_en.");

    // A missing Chinese file falls back to English; a missing English one leaves the table empty (the reader
    // logs its name).
    stage::FileUtils* files = stage::FileUtils::getInstance();
    const std::string path = files->isFileExist(file) ? file : std::string(kFallbackFile);
    const stage::ValueMap texts = files->getValueMapFromFile(path);
    for (const auto& [key, value] : texts) {
        std::string text = value.asString();
        replaceAll(text, "\\", "\n");
        replaceAll(text, "#", "\t");
        // emplace leaves an existing key as it is, so loading into a filled table adds only new
        // keys.
        stringMap.emplace(key, std::move(text));
    }
}

std::string OroTextManager::getStringByName(std::string key) {
    auto it = stringMap.find(key);
    return it == stringMap.end() ? std::string() : it->second;
}

void OroTextManager::replaceAll(std::string& text, std::string from, std::string to) {
    // find matches an empty string at any position, so the loop below would never end.
    if (from.empty()) return;
    // Resuming behind the inserted text keeps a `to` that contains `from` from looping: "a" to
    // "aa" turns "aba" into "aabaa".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

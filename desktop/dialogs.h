// The host's own windows over the game: the about box and the quit question.
#pragma once

#include <string>
#include <vector>

namespace desktop {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Shows `text` under `title` with one button per entry of `buttons` (left to right) until the player
    /// presses one; returns its index. Return picks `defaultChoice`; Escape, closing the box or a box that cannot
    /// be shown give `cancelChoice`.
    virtual int choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int defaultChoice, int cancelChoice) = 0;
};

/// Modal SDL message boxes over the game's window (the window that holds the current GL context).
class SdlDialogs : public Dialogs {
public:
    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int defaultChoice, int cancelChoice) override;
};

}  // namespace desktop

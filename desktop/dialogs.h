// The desktop's modal boxes over the game: the about box and the quit question.
#pragma once

#include <string>
#include <vector>

#include "host/dialogs.h"

namespace desktop {

using host::Dialogs;

/// Modal SDL message boxes over the game's window (the window that holds the current GL context).
class SdlDialogs : public Dialogs {
public:
    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int defaultChoice, int cancelChoice) override;
};

}  // namespace desktop

// Where the desktop program finds its resources and keeps its saved data, and which language it speaks.
#pragma once

#include <string>

#include "stage/app/application.h"

namespace desktop {

/// The folder that holds the running program (no trailing '/'); empty when it cannot be told.
std::string programDir();

/// The resources folder: `requested` when given (it must hold res/ludo.plist), else "resources" next to the
/// program (the build tree), else the installed data folder. Ends with '/'. Empty, with `error` set, when none
/// holds the game's resources.
std::string findResources(const std::string& requested, std::string& error);

/// $XDG_DATA_HOME/ludo-vexal, else $HOME/.local/share/ludo-vexal, else that under the current folder (no
/// trailing '/'). Empty, with `error` set, when none of them can be told.
std::string defaultDataDir(std::string& error);
/// Creates `dir` and its parents; false with `error` set when it cannot be made or is not a folder.
bool makeDataDir(const std::string& dir, std::string& error);

/// The language of the first locale variable set of LC_ALL, LC_MESSAGES and LANG: zh* is Chinese, anything
/// else English (the game has texts in those two only).
stage::Language languageFromEnvironment();

}  // namespace desktop

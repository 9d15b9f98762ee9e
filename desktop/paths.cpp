/*
 * Settles the folders and the language the program starts with, from the command line, the
 * environment and the file system. The filesystem queries take an error_code, so a missing or
 * unreadable path leads to the next choice or to an error text rather than an exception. The
 * folder functions that can fail report it through `error`, and their messages name the option
 * that overrides the choice.
 */
#include "desktop/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace desktop {

namespace fs = std::filesystem;

namespace {

// One known file stands for the whole folder; a path that cannot be examined counts as not holding
// it.
bool holdsResources(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "res" / "ludo.plist", ec);
}

std::string withSlash(const fs::path& dir) {
    std::string s = dir.lexically_normal().string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

// Relies on Linux's /proc link to the running executable, so the answer does not depend on the
// current folder or on how the program was called.
std::string programDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string findResources(const std::string& requested, std::string& error) {
    std::error_code ec;
    if (!requested.empty()) {
        // A folder asked for by name is the only one tried: if it lacks the file, the search fails
        // instead of quietly using other resources.
        const fs::path dir = fs::absolute(requested, ec);
        if (!ec && holdsResources(dir)) return withSlash(dir);
        error = "--resources \"" + requested + "\" holds no game resources (res/ludo.plist is missing)";
        return {};
    }
    const fs::path here = programDir();
    // The build tree links them next to the program; an installed program finds them in its data folder.
    const fs::path candidates[] = {here / "resources", here / LUDO_INSTALL_RESOURCES_FROM_BIN,
                                   fs::path(LUDO_INSTALL_RESOURCES)};
    // The first match wins, so a build tree uses its own resources even when the game is also
    // installed. Links and ".." are resolved before the path is returned.
    for (const fs::path& dir : candidates) {
        if (holdsResources(dir)) return withSlash(fs::weakly_canonical(dir, ec));
    }
    error = "the game's resources are not next to the program (" + (here / "resources").string() + ") nor installed (" +
            std::string(LUDO_INSTALL_RESOURCES) + "); pass --resources DIR";
    return {};
}

std::string defaultDataDir(std::string& error) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rule: a relative value is invalid and is ignored.
    if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "ludo-vexal").string();
    const char* home = std::getenv("HOME");
    std::error_code ec;
    const fs::path base = home != nullptr && home[0] != '\0' ? fs::path(home) : fs::current_path(ec);
    // Set only when HOME is unset or empty and the current folder could not be read.
    if (ec) {
        error = "no folder for the saved data: HOME and XDG_DATA_HOME are unset and the current folder is gone (" +
                ec.message() + "); pass --data-dir DIR";
        return {};
    }
    return (base / ".local" / "share" / "ludo-vexal").string();
}

bool makeDataDir(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A folder that already exists is no error, so repeated starts pass. The second test refuses a
    // path that exists as something else.
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot use \"" + dir + "\" for the saved data: " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

stage::Language languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset. The first one with text decides alone: LC_ALL=en_US
        // with LANG=zh_CN gives English.
        if (value == nullptr || value[0] == '\0') continue;
        return stage::Application::languageFromLocale(value) == stage::Language::Chinese ? stage::Language::Chinese
                                                                                         : stage::Language::English;
    }
    return stage::Language::English;
}

}  // namespace desktop

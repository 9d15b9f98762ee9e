// Arbitrary bytes as the English text dictionary: written into a resources folder of its own as
// strings/gameinfo_en.plist, loaded by a fresh text manager, and looked up. Every text must be the file's own
// value with the markup turned into line breaks and tabs (so no backslash or '#' is left), and every other key,
// the ones the game asks for included, must give the empty text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "stage/base/log.h"
#include "stage/system/file_utils.h"
#include "stage/system/property_list.h"
#include "utils/OroTextManager.h"

namespace {

/// The folder searched for resources: only this one, so nothing else is found by that name.
const std::string& resourcesDir() {
    static const std::string dir = [] {
        stage::setLogToStderr(false);
        char pattern[] = "/tmp/ludo-texts-fuzz-XXXXXX";
        const std::string made = mkdtemp(pattern);
        std::filesystem::create_directories(made + "/strings");
        stage::FileUtils::getInstance()->setSearchPaths({made + "/"});
        return made;
    }();
    static const bool cleanedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(resourcesDir(), ignored);
                                      }) == 0;
    (void)cleanedAtExit;
    return dir;
}

/// The markup as the manager applies it, written out independently: '\' a line break, '#' a tab.
std::string converted(const std::string& stored) {
    std::string out;
    for (const char c : stored) out += c == '\\' ? '\n' : c == '#' ? '\t' : c;
    return out;
}

constexpr const char* kGameKeys[] = {
    "help_title",    "help_tips_0",       "help_tips_5",       "str_roll",         "dice_once_more", "cannot_fly",
    "str_game_over", "str_restart",       "str_backhome",      "str_congratulate", "result_win",     "str_seat_0",
    "str_seat_3",    "str_continue_game", "str_continue",      "str_renew",        "setting_title",  "str_ok",
    "str_ai",        "least_two_player",  "least_one_fly_num", "str_rate",         "str_sound_on",   "turn_seat_2",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string file = resourcesDir() + "/strings/gameinfo_en.plist";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    OroTextManager::releaseInstance();
    OroTextManager* texts = OroTextManager::getInstance();

    // What the file holds, read by the property-list reader directly.
    const stage::Value root = stage::parsePropertyList(reinterpret_cast<const char*>(data), size);
    const stage::ValueMap& stored = root.asDict();
    for (const auto& [key, value] : stored) {
        const std::string text = texts->getStringByName(key);
        if (text != converted(value.asString())) std::abort();
        if (text.find('\\') != std::string::npos || text.find('#') != std::string::npos) std::abort();
    }
    for (const char* key : kGameKeys) {
        if (stored.count(key) == 0 && !texts->getStringByName(key).empty()) std::abort();
    }
    // An unknown key gives nothing, and asking again still gives nothing.
    if (stored.count("no such key") == 0) {
        if (!texts->getStringByName("no such key").empty() || !texts->getStringByName("no such key").empty()) {
            std::abort();
        }
    }
    return 0;
}

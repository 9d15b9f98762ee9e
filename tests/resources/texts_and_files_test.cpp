// The texts hold every key the game looks up, and every sound, effect and font the game names is on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_files.h"
#include "stage/system/file_utils.h"

namespace {

// Collects the text keys, looks each one up in both language files through the engine's FileUtils,
// and then reads the named sound, particle and font files the same way. Paths go through
// resourcePath() in both tests. A key that is not found ends the text test at once, while the file
// test carries on and reports each short or unreadable file by name.
std::vector<std::string> textKeys() {
    std::vector<std::string> keys = {
        "help_title",        "str_roll",         "dice_once_more",   "cannot_fly",   "str_game_over",
        "str_restart",       "str_backhome",     "str_congratulate", "result_win",   "str_continue_game",
        "str_continue",      "str_renew",        "setting_title",    "setting_role", "setting_fly_num",
        "setting_plane",     "setting_move_end", "str_ok",           "str_ai",       "least_two_player",
        "least_one_fly_num", "str_rate",         "str_help",         "str_about",    "str_more",
        "str_sound_on",      "str_sound_off"};
    // Adds help_tips_0 to help_tips_5. With the 27 literals and two keys for each of the four
    // seats, 41 keys are looked up per language.
    for (int i = 0; i < 6; ++i) keys.push_back("help_tips_" + std::to_string(i));
    for (int s = 0; s < 4; ++s) {
        keys.push_back("str_seat_" + std::to_string(s));
        keys.push_back("turn_seat_" + std::to_string(s));
    }
    return keys;
}

TEST(Texts, BothLanguagesHoldEveryKeyWithDisplayText) {
    for (const char* file : {"strings/gameinfo_en.plist", "strings/gameinfo_zh.plist"}) {
        // The failures below name only the key; this trace adds which language they belong to.
        SCOPED_TRACE(file);
        const stage::ValueMap texts =
            stage::FileUtils::getInstance()->getValueMapFromFile(ludo_test::resourcePath(file));
        // Stops here when the file yields nothing, so that the report says so instead of blaming
        // the first key.
        ASSERT_FALSE(texts.empty());
        for (const std::string& key : textKeys()) {
            auto it = texts.find(key);
            // Fatal, because the lines below dereference the iterator and end() must not be
            // dereferenced.
            ASSERT_NE(it, texts.end()) << key;
            EXPECT_EQ(it->second.type(), stage::Value::Type::String) << key;
            // The winner line's two halves carry the spaces around the seat name; nothing is blank.
            EXPECT_NE(it->second.asString().find_first_not_of(" \\#"), std::string::npos) << key << " is empty";
        }
    }
}

// Tests presence by size alone and decodes nothing. The font's licence text is in the list beside
// the font, so removing it fails the test too.
TEST(ResourceFiles, EverySoundEffectAndFontTheGameNamesExists) {
    const char* files[] = {"sounds/ludo.mp3",
                           "sounds/effect_button.wav",
                           "sounds/effect_alert.mp3",
                           "sounds/effect_launch.mp3",
                           "sounds/effect_move.mp3",
                           "sounds/effect_jump.mp3",
                           "sounds/effect_arrive.wav",
                           "sounds/effect_crash.mp3",
                           "sounds/effect_dice.mp3",
                           "sounds/effect_six.mp3",
                           "sounds/effect_next_player.wav",
                           "sounds/effect_yee.wav",
                           "sounds/effect_pile.wav",
                           "sounds/effect_bomb.mp3",
                           "particles/particle_bomb.plist",
                           "particles/particle_crash.plist",
                           "particles/particle_gold_tail.plist",
                           "fonts/redocn.ttf",
                           "fonts/LICENSE-redocn.txt"};
    for (const char* file : files) {
        // Every kind here is far below the smallest bound (a text's): read them all as texts.
        const stage::ValueData bytes =
            stage::FileUtils::getInstance()->getDataFromFile(ludo_test::resourcePath(file), stage::FileKind::Text);
        // Strictly more than 100 bytes: a file of exactly 100 fails, as does one that reads as
        // empty. Being non-fatal, it lets the loop report each bad file in a single run.
        EXPECT_GT(bytes.size(), 100u) << file;
    }
}

}  // namespace

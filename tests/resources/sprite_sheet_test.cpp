// The two sprite sheets and the picture files: every name the screens ask for is there, in the packers' layout.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource_files.h"
#include "stage/system/property_list.h"

namespace ludo_test {
namespace {

// Checks the packed sprite sheets against a list of frame names and against their own metadata.
// frameNames() builds that list, the fixture loads both sheets anew for each of its tests, and
// find() looks a name up across them. The tests move from presence, through texture size and frame
// geometry, to what the engine's own parser makes of the same files. The closing test stands apart
// from the fixture and decodes loose pictures.
const char* const SHEETS[] = {"res/game.plist", "res/ludo.plist"};
// Indexed by seat number 0 to 3. seatFrame() does not check its index, so a loop over seats has to
// stop at 4.
const char* const SEAT_NAMES[] = {"green", "red", "yellow", "blue"};

// "stem" + i + ".png", as the game formats its numbered frame names.
std::string numbered(const std::string& stem, int i) { return stem + std::to_string(i) + ".png"; }

// The seat comes first and the style second: planeFrame(2, 3) gives "game_plane_2_3.png".
std::string planeFrame(int seat, int style) { return numbered("game_plane_" + std::to_string(seat) + "_", style); }

// The stem must bring its own trailing underscore: seatFrame("icon_ai_", 1) gives
// "icon_ai_red.png".
std::string seatFrame(const std::string& stem, int seat) { return stem + SEAT_NAMES[seat] + ".png"; }

// Every sprite frame that the screens, the board, the planes, the dice and the tutorial name.
std::vector<std::string> frameNames() {
    std::vector<std::string> names = {
        "game_board.png",       "chess_point.png",
        "airport_select.png",   "icon_plane_check.png",
        "dice_roll.png",        "btn_green.png",
        "btn_green_light.png",  "btn_start.png",
        "btn_start_light.png",  "btn_purple.png",
        "btn_purple_light.png", "btn_prompt.png",
        "btn_prompt_light.png", "btn_close.png",
        "btn_close_light.png",  "icon_back_fill.png",
        "icon_reset_fill.png",  "sound_on_fill.png",
        "sound_off_fill.png",   "icon_rate_fill.png",
        "icon_help_fill.png",   "icon_info_fill.png",
        "icon_more_fill.png",   "icon_start.png",
        "plane2.png",           "setting_player_cover.png",
        "numbg_nor.png",        "numbg_dis.png",
        "switch_bg.png",        "switch_point.png",
        "help_hand.png",        "dot.png",
        "arrow_left.png",       "arrow_right.png",
    };
    // Each pass adds 7 single names and 4 plane styles, 11 per seat and 44 in all. With the 34
    // literals above and the 9 dice frames below, the list holds 87 names.
    for (int i = 0; i < 4; ++i) {
        names.push_back(numbered("airport_", i));
        names.push_back(numbered("start_", i));
        names.push_back(numbered("plane_", i));
        names.push_back(numbered("plane_dis_", i));
        names.push_back(seatFrame("setting_player_", i));
        names.push_back(seatFrame("icon_ai_", i));
        names.push_back(seatFrame("icon_x_", i));
        for (int style = 0; style < 4; ++style) names.push_back(planeFrame(i, style));
    }
    // The rolling frames count from 0 to 2 while the points count from 1 to 6, so the two loops
    // cannot share their bounds. The unnumbered "dice_roll.png" is a frame of its own in the list
    // above.
    for (int i = 0; i < 3; ++i) names.push_back(numbered("dice_roll_", i));
    for (int n = 1; n <= 6; ++n) names.push_back(numbered("dice_point_", n));
    return names;
}

struct SpriteSheets : ::testing::Test {
    void SetUp() override {
        for (const char* plist : SHEETS) {
            auto sheet = loadSheet(plist);
            // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
            // both sheets being loaded.
            ASSERT_TRUE(sheet) << plist << " is missing or is not a sprite-sheet property list";
            sheets.push_back(*sheet);
        }
    }
    // The frame and the sheet that holds it, or null.
    const FrameRect* find(const std::string& name, const Sheet** in = nullptr) const {
        // The first sheet that holds the name wins. That choice is unambiguous only as long as no
        // name is in both sheets, which HoldEveryNamedFrameInExactlyOneSheet checks.
        for (const Sheet& s : sheets) {
            auto it = s.frames.find(name);
            if (it != s.frames.end()) {
                // Written on a hit only: after a miss the caller's pointer keeps whatever it held
                // before.
                if (in) *in = &s;
                return &it->second;
            }
        }
        return nullptr;
    }
    // Filled by SetUp in the order of SHEETS. find() returns pointers into these elements, so
    // adding or removing a sheet afterwards would leave them dangling.
    std::vector<Sheet> sheets;
};

TEST_F(SpriteSheets, HoldEveryNamedFrameInExactlyOneSheet) {
    for (const std::string& name : frameNames()) {
        int holders = 0;
        // Summed over both sheets instead of stopping at the first hit, because a duplicate shows
        // only as a count of 2.
        for (const Sheet& s : sheets) holders += static_cast<int>(s.frames.count(name));
        EXPECT_EQ(holders, 1) << name
                              << (holders ? " is in both sheets: the cache would keep whichever loads last"
                                          : " is in no sheet");
    }
}

TEST_F(SpriteSheets, TextureExistsWithTheSizeTheMetadataGives) {
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.plist);
        EXPECT_EQ(s.format, 2);
        // "res/game.plist" has 14 characters; less the 4 in front and the 6 behind, 4 remain:
        // "game", so the texture must be "game.png". A path in another folder or with another
        // extension would be cut in the wrong place.
        std::string stem = s.plist.substr(4, s.plist.size() - 4 - 6);  // "res/" ... ".plist"
        EXPECT_EQ(s.textureFileName, stem + ".png");
        EXPECT_EQ(s.realTextureFileName, s.textureFileName);
        auto texture = loadPicture("res/" + s.textureFileName);
        // Fatal, because the size checks below dereference the picture. A failure here also ends
        // the loop before any later sheet is looked at.
        ASSERT_TRUE(texture) << "res/" << s.textureFileName << " is missing or does not decode";
        EXPECT_EQ(texture->width, s.width);
        EXPECT_EQ(texture->height, s.height);
    }
}

TEST_F(SpriteSheets, FramesAreUntrimmedUnrotatedInsideTheTextureAndApart) {
    for (const Sheet& s : sheets) {
        // Copied into a vector so that the frames have indices, which the pairwise comparison
        // below needs.
        std::vector<std::pair<std::string, FrameRect>> all(s.frames.begin(), s.frames.end());
        for (const auto& [name, r] : all) {
            SCOPED_TRACE(s.plist + " " + name);
            // The raw text of the frame's fields, beside the parsed rectangle r. at() throws on an
            // absent field, which fails the test instead of comparing against an empty string.
            const auto& fields = s.frameFields.at(name);
            EXPECT_EQ(fields.at("rotated"), "false");
            EXPECT_EQ(fields.at("offset"), "{0,0}");
            auto source = parseSize(fields.at("sourceSize"));
            ASSERT_TRUE(source);
            // The size before packing must equal the packed size; a packer that had cut off
            // transparent borders would leave r smaller than the source.
            EXPECT_EQ(*source, std::make_pair(r.w, r.h)) << "an untrimmed frame keeps its whole size";
            auto colorRect = parseRect(fields.at("sourceColorRect"));
            ASSERT_TRUE(colorRect);
            // The same demand from the other side: the used part of the source picture starts at
            // its corner and covers all of it.
            EXPECT_TRUE(colorRect->x == 0 && colorRect->y == 0 && colorRect->w == r.w && colorRect->h == r.h);
            // The far edges may coincide with the texture's: a frame at x = 100 with width 28
            // still fits a texture 128 wide, one at x = 101 does not.
            EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= s.width && r.y + r.h <= s.height)
                << "frame outside the texture";
        }
        // Two pixels between any two frames, so that filtering never takes in a neighbour's edge.
        for (size_t i = 0; i < all.size(); ++i) {
            // Starting at i + 1 compares each pair once and never a frame with itself, which would
            // always count as an overlap.
            for (size_t j = i + 1; j < all.size(); ++j) {
                const FrameRect &a = all[i].second, &b = all[j].second;
                // A gap along one axis is enough. If a starts at x = 0 and is 10 wide, b passes
                // from x = 12 on, as 0 + 10 + 2 <= 12; at x = 11 it needs a gap above or below
                // instead.
                bool apart =
                    a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
                EXPECT_TRUE(apart) << all[i].first << " and " << all[j].first << " touch or overlap";
            }
        }
    }
}

// The engine's own property-list reader takes both sheets whole, with the values typed as the sheet cache wants.
TEST_F(SpriteSheets, EngineReaderTakesBothSheets) {
    for (const Sheet& s : sheets) {
        // Opened as binary so that the parser gets the bytes as they are on disk, without line-end
        // translation.
        std::ifstream in(resourcePath(s.plist), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        const stage::Value root = stage::parsePropertyList(text.data(), text.size(), &error);
        // A null root is how the parser reports failure, with the reason in error. A file that
        // could not be opened arrives here as empty text.
        ASSERT_FALSE(root.isNull()) << s.plist << ": " << error;
        EXPECT_EQ(root["metadata"]["format"].asInt(), 2) << s.plist;
        EXPECT_EQ(root["metadata"]["textureFileName"].asString(), s.textureFileName) << s.plist;
        // The test's own loader and the engine's parser must agree on the number of frames; an
        // entry dropped by either one shows here.
        EXPECT_EQ(root["frames"].asDict().size(), s.frames.size()) << s.plist;
        for (const auto& [name, r] : s.frames) {
            // Checks the type and not the value. The test's loader keeps this field as the text
            // "false", while the sheet cache wants a real boolean.
            EXPECT_TRUE(root["frames"][name]["rotated"].type() == stage::Value::Type::Boolean) << name;
        }
    }
}

// Frames shown in each other's place (animation frames, one plane for another) keep one size, or the picture jumps.
TEST_F(SpriteSheets, InterchangeableFramesShareOneSize) {
    // Within a group each frame is measured against the first one; different groups may differ in
    // size. A group must not be empty, since group[0] is read without a check.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> dice = {"dice_roll.png"};
    for (int i = 0; i < 3; ++i) dice.push_back(numbered("dice_roll_", i));
    for (int n = 1; n <= 6; ++n) dice.push_back(numbered("dice_point_", n));
    groups.push_back(dice);
    std::vector<std::string> planes, airports, starts, styles, players;
    for (int i = 0; i < 4; ++i) {
        for (int style = 0; style < 4; ++style) planes.push_back(planeFrame(i, style));
        airports.push_back(numbered("airport_", i));
        starts.push_back(numbered("start_", i));
        // Normal and "dis" planes go into one group of 8, so they must match each other as well as
        // their own kind. The players' group works the same way: 4 seat frames, 4 AI icons and the
        // cover.
        styles.push_back(numbered("plane_", i));
        styles.push_back(numbered("plane_dis_", i));
        players.push_back(seatFrame("setting_player_", i));
        players.push_back(seatFrame("icon_ai_", i));
    }
    players.push_back("setting_player_cover.png");
    groups.insert(groups.end(), {planes, airports, starts, styles, players, {"numbg_nor.png", "numbg_dis.png"}});
    for (const char* b : {"btn_green", "btn_start", "btn_purple", "btn_prompt", "btn_close"}) {
        groups.push_back({std::string(b) + ".png", std::string(b) + "_light.png"});  // the light lies over its button
    }
    groups.push_back({"sound_on_fill.png", "sound_off_fill.png"});
    for (const auto& group : groups) {
        // Fatal when null, as the reference size is read through this pointer for the whole group.
        const FrameRect* first = find(group[0]);
        ASSERT_NE(first, nullptr) << group[0];
        for (const std::string& name : group) {
            const FrameRect* r = find(name);
            ASSERT_NE(r, nullptr) << name;
            EXPECT_TRUE(r->w == first->w && r->h == first->h) << name << " differs in size from " << group[0];
        }
    }
}

// These pictures are loaded by path and not as sheet frames, so the test needs no loaded sheets.
// The first one that fails to load ends the loop, and those after it go unchecked.
TEST(PictureFiles, EveryPictureFileDecodes) {
    for (const char* file : {"imgs/game_bg.png", "imgs/setting_bg.png", "imgs/setting_inner_bg.png",
                             "imgs/prompt_bg.png", "imgs/prompt_inner_bg.png", "res/game_age.png"}) {
        auto picture = loadPicture(file);
        ASSERT_TRUE(picture) << file << " is missing or does not decode";
        EXPECT_GT(picture->width, 0) << file;
        EXPECT_GT(picture->height, 0) << file;
    }
}

}  // namespace
}  // namespace ludo_test

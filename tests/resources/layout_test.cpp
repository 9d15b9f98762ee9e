// The pictures' sizes against the screens that place them: on the 750-wide design, everything fits at a 16:9
// height (1334) and still at a squat 3:4 one (1000).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "game/LudoBoard.h"
#include "resource_files.h"

namespace ludo_test {
namespace {

constexpr float W = 750;

struct ScreenFit : ::testing::Test {
    void SetUp() override {
        for (const char* plist : {"res/game.plist", "res/ludo.plist"}) {
            auto sheet = loadSheet(plist);
            ASSERT_TRUE(sheet) << plist;
            for (const auto& [name, r] : sheet->frames) {
                sizes[name] = {static_cast<float>(r.w), static_cast<float>(r.h)};
            }
        }
        for (const char* file : {"imgs/game_bg.png", "imgs/setting_bg.png", "imgs/setting_inner_bg.png",
                                 "imgs/prompt_bg.png", "imgs/prompt_inner_bg.png", "res/game_age.png"}) {
            auto picture = loadPicture(file);
            ASSERT_TRUE(picture) << file;
            sizes[file] = {static_cast<float>(picture->width), static_cast<float>(picture->height)};
        }
    }
    struct Size {
        float w, h;
    };
    Size of(const std::string& name) const {
        auto it = sizes.find(name);
        return it == sizes.end() ? Size{0, 0} : it->second;
    }
    std::map<std::string, Size> sizes;
};

// The game screen without banner or notch: board centre 0.54 H, the top row 0.1 W under the top edge but at least
// 0.56 board heights above the centre, the bottom row half-way between the board and the screen's lower edge.
TEST_F(ScreenFit, GameScreenFitsAtBothHeights) {
    const Size board = of("game_board.png"), button = of("btn_green.png"), dice = of("dice_roll.png");
    ASSERT_GT(board.w, 0);
    EXPECT_LE(board.w, W - 20) << "the board leaves a margin at the screen's sides";
    EXPECT_GE(board.w, 0.9f * W) << "the board fills the width";
    for (float H : {1334.0f, 1000.0f}) {
        SCOPED_TRACE("height " + std::to_string(static_cast<int>(H)));
        const float centre = 0.54f * H;
        const float top = std::max(H - 0.1f * W, centre + 0.56f * board.h);
        const float bottom = (centre - 0.5f * board.h) / 2;
        EXPECT_LE(top + button.h / 2, H) << "the home and sound buttons leave the screen";
        EXPECT_LE(centre + 0.5f * board.h, H) << "the board leaves the screen";
        EXPECT_GE(bottom - dice.h / 2, 0.0f) << "the dice leaves the screen";
        EXPECT_LE(bottom + dice.h / 2, centre - 0.5f * board.h) << "the dice runs into the board";
        EXPECT_LE(bottom + button.h / 2, centre - 0.5f * board.h) << "the reset button runs into the board";
        EXPECT_LE(0.88f * W + button.w / 2, W);
        EXPECT_LT(0.5f * W + dice.w / 2, 0.88f * W - button.w / 2) << "the dice runs into the reset button";
    }
}

// A plane is about one square across: wider than the gap it stands in, narrower than the step between squares.
TEST_F(ScreenFit, PlanesMatchTheSquares) {
    const Size board = of("game_board.png"), plane = of("game_plane_0_0.png");
    float step = 1;
    for (int g = 4; g < 56; ++g) {
        const float* p = LudoBoard::GRID_POSITIONS[g];
        const float* q = LudoBoard::GRID_POSITIONS[4 + (g - 4 + 1) % 52];
        step = std::min(step, std::hypot(p[0] - q[0], p[1] - q[1]));
    }
    const float stepPixels = step * board.w;
    EXPECT_GE(plane.w, 0.8f * stepPixels);
    EXPECT_LE(plane.w, 1.15f * stepPixels);
    EXPECT_EQ(plane.w, plane.h) << "a plane turns on the spot: its picture is square";
}

// The menu's bottom row: up to five round buttons side by side, with gaps, and the start button in the middle.
TEST_F(ScreenFit, MenuRowsFit) {
    const Size button = of("btn_green.png"), start = of("btn_start.png"), title = of("plane2.png");
    const float gap = (W - 5 * button.w) / 6;
    EXPECT_GE(gap, 20.0f) << "five buttons need room between them";
    EXPECT_GE(start.w, 280.0f);
    EXPECT_LE(start.w, 360.0f);
    for (float H : {1334.0f, 1000.0f}) {
        const float row = 0.8f * button.h;
        EXPECT_LT(row + button.h / 2, 0.46f * H - start.h / 2) << H;          // bottom row below the start button
        EXPECT_LT(0.46f * H + start.h / 2, 0.7f * H - 0.55f * title.h) << H;  // the bobbing title plane above it
        EXPECT_LE(0.7f * H + 0.55f * title.h, H) << H;
    }
}

// Settings (and help) box: every row at its fraction of the box, no row running into the next.
TEST_F(ScreenFit, SettingsPanelHoldsEveryRow) {
    const Size box = of("imgs/setting_bg.png"), inner = of("imgs/setting_inner_bg.png");
    EXPECT_LE(box.w, W);
    EXPECT_LE(box.h, 1000.0f);
    EXPECT_LE(inner.w, box.w);
    const float heading = 0.05f * box.w;  // font size of the row headings; their ink is about 0.7 of it high
    struct Row {
        const char* frame;
        float y;      // the row's centre, a fraction of the box height
        float above;  // the lower edge of the heading above it
        float below;  // the upper edge of what follows: the next heading, or the finish-rule text (top at 0.28)
        float pitch;  // the distance between the row's items, a fraction of the box width
    };
    const Row rows[] = {
        {"setting_player_green.png", 0.725f, 0.82f * box.h - 0.35f * heading, 0.61f * box.h + 0.35f * heading, 0.2f},
        {"numbg_nor.png", 0.54f, 0.61f * box.h - 0.35f * heading, 0.45f * box.h + 0.35f * heading, 0.13f},
        {"plane_dis_0.png", 0.36f, 0.45f * box.h - 0.35f * heading, 0.28f * box.h, 0.2f},
    };
    for (const Row& row : rows) {
        const Size item = of(row.frame);
        SCOPED_TRACE(row.frame);
        EXPECT_LT(item.w, row.pitch * box.w) << "neighbours overlap";
        EXPECT_LT(row.y * box.h + item.h / 2, row.above) << "runs into its heading";
        EXPECT_GT(row.y * box.h - item.h / 2, row.below) << "runs into what follows";
    }
    const Size ok = of("btn_purple.png");
    EXPECT_LT(0.1f * box.h + ok.h / 2, 0.525f * box.h - inner.h / 2 + 10) << "the OK button runs into the rows";
    EXPECT_GT(0.915f * box.h - 0.35f * 0.09f * box.w, 0.525f * box.h + inner.h / 2) << "the title sits on the rows";
    // The help panel's board spans the page (0.98 of the inner area) with its dice just under it.
    const float page = 0.98f * inner.h, scale = 0.98f * inner.w / of("game_board.png").w;
    const float boardBottom = 0.56f * page - scale * of("game_board.png").h / 2;
    EXPECT_GE(boardBottom - scale * (0.05f * of("game_board.png").w + of("dice_roll.png").h / 2), 0.0f)
        << "the tutorial's dice leaves its page";
}

// The question and game-over box: two prompt buttons 0.08 of its width apart, under the message area.
TEST_F(ScreenFit, PromptPanelHoldsItsButtons) {
    const Size box = of("imgs/prompt_bg.png"), inner = of("imgs/prompt_inner_bg.png"), button = of("btn_prompt.png");
    EXPECT_LE(box.w, W);
    EXPECT_LE(2 * button.w + 0.08f * box.w, box.w - 40) << "the two buttons leave the box";
    for (float row : {0.25f, 0.23f}) {  // question box, game-over box
        EXPECT_LT(row * box.h + button.h / 2, 0.6f * box.h - inner.h / 2) << row;
        EXPECT_GT(row * box.h - button.h / 2, 0.0f) << row;
    }
    EXPECT_GE(inner.w, 0.8f * box.w) << "the message wraps at 0.8 of the box width: the area holds it";
}

}  // namespace
}  // namespace ludo_test

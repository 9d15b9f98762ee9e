// Where texts and widgets lie over the pictures drawn for them, read from the pictures' own texels and the
// labels' own inked rows, at the window shapes the desktop allows (3:4, 9:16, 9:20) and in both languages: the
// menu's captions clear of their buttons' rims and inside the window, the panels' titles above the inner area,
// the tutorial's board, page dots and dimming inside the area's fill, its tip text under it, the settings'
// finish-rule text inside it, and the roll label on the ready dice's blank face.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screens/HelpPanel.h"
#include "screens/JoinPanel.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "stage/render/texture.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/ui/page_view.h"

namespace screens_test {
namespace {

using stage::Vec2;

constexpr float W = 750;
constexpr float kGap = 2;  // design units kept clear between two things that must not touch

/// The texel of a sprite's picture under a world point, straight alpha; transparent outside the picture.
stage::Color4B texelUnder(const stage::Sprite* sprite, Vec2 world) {
    const Vec2 p = sprite->convertToNodeSpace(world);
    const stage::Size size = sprite->getContentSize();
    if (p.x < 0 || p.y < 0 || p.x >= size.width || p.y >= size.height) return {0, 0, 0, 0};
    const stage::Rect& r = sprite->getTextureRect();
    const int x = static_cast<int>(r.origin.x + p.x * r.size.width / size.width);
    const int y = static_cast<int>(r.origin.y + (size.height - p.y) * r.size.height / size.height);
    return straightTexel(sprite->getTexture(), x, y);
}

bool opaque(stage::Color4B c) { return c.a >= 128; }

/// The inner area's blue fill: opaque, and neither its white rim nor the light box around it.
bool onFill(const stage::Sprite* inner, Vec2 world) {
    const stage::Color4B c = texelUnder(inner, world);
    return c.a >= 250 && c.r < 160 && c.b > c.r + 60;
}

/// Walks from `from` by `step` (a unit vector in world units) while `inside` holds; the last point that held.
Vec2 edgeFrom(Vec2 from, Vec2 step, const std::function<bool(Vec2)>& inside) {
    Vec2 p = from;
    for (int i = 0; i < 4000 && inside(Vec2(p.x + step.x, p.y + step.y)); ++i) p = Vec2(p.x + step.x, p.y + step.y);
    return p;
}

/// The world rectangle of a label's inked pixels (glyphs and outline).
struct Ink {
    float left, right, bottom, top;
};

Ink inkOf(stage::Label* label) {
    const stage::Texture* texture = label->getTexture();
    Ink ink{1e9f, -1e9f, 1e9f, -1e9f};
    if (texture == nullptr) return ink;
    // The label's picture is a region of its texture (a shared page, or all of its own).
    const stage::PixelRect region = label->getTextureRect();
    const auto w = static_cast<std::size_t>(texture->getPixelsWide());
    const auto& px = texture->getPixels();
    // The picture hangs from the top of the content box, one pixel a design unit.
    const float top = label->getContentSize().height;
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(region.y + y) * w + static_cast<std::size_t>(region.x + x);
            if (px[at * 4 + 3] < 96) continue;
            const Vec2 lo = label->convertToWorldSpace(Vec2(static_cast<float>(x), top - static_cast<float>(y + 1)));
            const Vec2 hi = label->convertToWorldSpace(Vec2(static_cast<float>(x + 1), top - static_cast<float>(y)));
            ink = {std::min(ink.left, lo.x), std::max(ink.right, hi.x), std::min(ink.bottom, lo.y),
                   std::max(ink.top, hi.y)};
        }
    }
    return ink;
}

stage::Label* labelWithText(stage::Node* root, const std::string& text) {
    return dynamic_cast<stage::Label*>(findNode(root, [&text](stage::Node* n) {
        auto* label = dynamic_cast<stage::Label*>(n);
        return label && label->getString() == text;
    }));
}

std::vector<stage::Node*> nodesUnder(stage::Node* root, const std::function<bool(stage::Node*)>& wanted) {
    std::vector<stage::Node*> found;
    std::function<void(stage::Node*)> walk = [&](stage::Node* n) {
        if (wanted(n)) found.push_back(n);
        for (stage::Node* child : n->getChildren()) walk(child);
    };
    walk(root);
    return found;
}

std::string textOf(const char* key) { return OroTextManager::getInstance()->getStringByName(key); }

struct FitCase {
    float height;  // the visible design height: 3:4, 9:16 and 9:20 windows
    stage::Language language;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << "H " << c.height << (c.language == stage::Language::Chinese ? ", zh" : ", en");
}

class PictureFit : public ScreenTest, public ::testing::WithParamInterface<FitCase> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        OroTextManager::releaseInstance();  // the texts load once per text manager: one for this language
        answers.rate = answers.about = answers.more = true;
        boot(stage::Size(W, GetParam().height), stage::HeadlessDrawing::None, GetParam().language);
        ASSERT_NE(layer<MenuLayer>(), nullptr);
    }
    void TearDown() override {
        ScreenTest::TearDown();
        OroTextManager::releaseInstance();
    }

    /// Shows `p` and lets it pop in; its body and inner area.
    template <class P>
    P* show(P* p) {
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return nullptr;
        p->showPanel();
        settle();
        body = p->getPanelBody();
        inner = body ? dynamic_cast<stage::Sprite*>(body->getChildByName("inner")) : nullptr;
        EXPECT_NE(inner, nullptr);
        return p;
    }

    /// The title's ink clears the inner area: every texel of the area under the title's lowest inked row, and a
    /// little lower, is clear.
    void expectTitleAboveTheArea(const char* key) {
        stage::Label* title = labelWithText(body, textOf(key));
        ASSERT_NE(title, nullptr) << key;
        const Ink ink = inkOf(title);
        for (float x = ink.left; x <= ink.right; x += 1) {
            ASSERT_FALSE(opaque(texelUnder(inner, Vec2(x, ink.bottom - kGap))))
                << key << " runs into the area at x " << x;
        }
    }

    stage::Node* body = nullptr;
    stage::Sprite* inner = nullptr;
};

TEST_P(PictureFit, MenuCaptionsHangClearOfTheirButtonsAndInsideTheWindow) {
    auto* row = findNamed(layer<MenuLayer>(), "bottomMenu");
    ASSERT_NE(row, nullptr);
    auto checkRow = [&] {
        int captions = 0;
        for (stage::Node* item :
             nodesUnder(row, [](stage::Node* n) { return dynamic_cast<stage::MenuItemSprite*>(n) != nullptr; })) {
            stage::Label* caption = nullptr;
            stage::Sprite* picture = nullptr;
            for (stage::Node* child : item->getChildren()) {
                if (!caption) caption = dynamic_cast<stage::Label*>(child);
                if (!picture && child->isVisible()) picture = dynamic_cast<stage::Sprite*>(child);
            }
            if (caption == nullptr) continue;
            ++captions;
            ASSERT_NE(picture, nullptr);
            SCOPED_TRACE(caption->getString());
            const Ink ink = inkOf(caption);
            // The disc's lowest opaque texel over the caption's width: its lip and white outline included.
            float rim = 1e9f;
            for (float x = ink.left; x <= ink.right; x += 1) {
                const Vec2 start(x, centreOf(picture).y);
                if (!opaque(texelUnder(picture, start))) continue;
                rim = std::min(rim,
                               edgeFrom(start, Vec2(0, -1), [&](Vec2 p) { return opaque(texelUnder(picture, p)); }).y);
            }
            EXPECT_LT(ink.top, rim - kGap) << "the caption runs into its button's rim";
            EXPECT_GT(ink.bottom, kGap) << "the caption touches the window's lower edge";
        }
        EXPECT_EQ(captions, 5) << "sound, rate, help, about, more";
    };
    checkRow();
    // The sound switch's other caption.
    auto* sound = dynamic_cast<stage::MenuItemToggle*>(findNamed(row, "sound"));
    ASSERT_NE(sound, nullptr);
    sound->setSelectedIndex(1 - sound->getSelectedIndex());
    checkRow();
}

TEST_P(PictureFit, TutorialPagesLieInsideTheAreaUnderTheTitle) {
    auto* help = show(HelpPanel::create());
    ASSERT_NE(help, nullptr);
    ASSERT_NE(inner, nullptr);
    expectTitleAboveTheArea("help_title");

    stage::PageView* pages = help->getPageView();
    ASSERT_NE(pages, nullptr);
    // The board of the page shown: its top edge lies on the area's fill, under the rim.
    stage::Node* board = findNode(pages->getPage(0), [](stage::Node* n) {
        auto* s = dynamic_cast<stage::Sprite*>(n);
        return s && s->getSpriteFrameName() == "game_board.png";
    });
    ASSERT_NE(board, nullptr);
    const stage::Rect b = worldBox(board);
    for (float fx : {0.02f, 0.5f, 0.98f}) {
        EXPECT_TRUE(onFill(inner, Vec2(b.origin.x + fx * b.size.width, b.origin.y + b.size.height + kGap)))
            << "the board's top at " << fx << " of its width is not under the area's rim";
    }

    // The page dots: the outermost points of each lie on the fill, clear of the rim.
    std::vector<stage::Node*> dots;
    for (stage::Node* child : pages->getChildren()) {
        if (dynamic_cast<stage::ClippingNode*>(child)) continue;  // the pages
        for (stage::Node* dot : child->getChildren()) {
            if (dynamic_cast<stage::Sprite*>(dot)) dots.push_back(dot);
        }
    }
    ASSERT_EQ(dots.size(), 6u);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const stage::Rect d = worldBox(dots[i]);
        const float cx = d.origin.x + d.size.width / 2, cy = d.origin.y + d.size.height / 2;
        for (Vec2 p : {Vec2(cx, d.origin.y - kGap), Vec2(cx, d.origin.y + d.size.height + kGap),
                       Vec2(d.origin.x - kGap, cy), Vec2(d.origin.x + d.size.width + kGap, cy)}) {
            EXPECT_TRUE(onFill(inner, p)) << "dot " << i << " reaches off the fill at (" << p.x << ", " << p.y << ")";
        }
    }

    // The tip text starts under the area.
    stage::Label* tip = help->getTipsLabel();
    ASSERT_NE(tip, nullptr);
    const Ink tipInk = inkOf(tip);
    for (float x = tipInk.left; x <= tipInk.right; x += 1) {
        ASSERT_FALSE(opaque(texelUnder(inner, Vec2(x, tipInk.top + kGap)))) << "the tip runs into the area at x " << x;
    }

    // The last page's dimming, as the page view cuts it: its corners lie on the fill, inside the rounded corners.
    pages->scrollToPage(5);
    host->advance(stage::PageView::kScrollSeconds + 0.1);
    ASSERT_EQ(pages->getCurrentPageIndex(), 5);
    auto* clip = dynamic_cast<stage::ClippingNode*>(
        findNode(pages->getPage(5), [](stage::Node* n) { return dynamic_cast<stage::ClippingNode*>(n) != nullptr; }));
    ASSERT_NE(clip, nullptr);
    auto* dim = findOf<stage::ColorLayer>(clip);
    ASSERT_NE(dim, nullptr);
    const stage::Rect view = worldBox(pages), shade = worldBox(dim);
    const float left = std::max(view.origin.x, shade.origin.x) + 0.5f;
    const float right = std::min(view.origin.x + view.size.width, shade.origin.x + shade.size.width) - 0.5f;
    const float bottom = std::max(view.origin.y, shade.origin.y) + 0.5f;
    const float top = std::min(view.origin.y + view.size.height, shade.origin.y + shade.size.height) - 0.5f;
    for (Vec2 corner : {Vec2(left, bottom), Vec2(right, bottom), Vec2(left, top), Vec2(right, top)}) {
        EXPECT_TRUE(onFill(inner, corner))
            << "the dimming's corner (" << corner.x << ", " << corner.y << ") lies off the area's fill";
    }
}

TEST_P(PictureFit, TheRollLabelSitsOnTheReadyDicesBlankFace) {
    auto* help = show(HelpPanel::create());
    ASSERT_NE(help, nullptr);
    stage::Node* page = help->getPageView()->getPage(0);
    auto* dice = dynamic_cast<stage::Sprite*>(findNode(page, [](stage::Node* n) {
        auto* s = dynamic_cast<stage::Sprite*>(n);
        return s && s->getSpriteFrameName() == "dice_roll.png";
    }));
    ASSERT_NE(dice, nullptr) << "the dice waits for its tap at first";
    stage::Label* caption = labelWithText(page, textOf("str_roll"));
    ASSERT_NE(caption, nullptr);
    const Ink ink = inkOf(caption);
    // Nothing round the label but the dark face, shading smoothly: no pip shows through, however faint (its edge
    // would be a step between texels a few units apart), from a little beyond the label's ends and half its height
    // above and below it.
    auto step = [](stage::Color4B a, stage::Color4B b) {
        return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    };
    const float half = (ink.top - ink.bottom) / 2;
    const float x0 = ink.left - kGap, x1 = ink.right + kGap, y0 = ink.bottom - half, y1 = ink.top + half;
    for (float y = y0; y <= y1; y += 1) {
        for (float x = x0; x <= x1; x += 1) {
            const stage::Color4B c = texelUnder(dice, Vec2(x, y));
            ASSERT_TRUE(c.a >= 250 && std::max({c.r, c.g, c.b}) <= 90)
                << "not the dark face round the label at (" << x << ", " << y << ")";
            const Vec2 across(x + 3 <= x1 ? x + 3 : x - 3, y), down(x, y + 3 <= y1 ? y + 3 : y - 3);
            const int change = std::max(step(c, texelUnder(dice, across)), step(c, texelUnder(dice, down)));
            ASSERT_LE(change, 8) << "a mark on the face round the label at (" << x << ", " << y << ")";
        }
    }
}

TEST_P(PictureFit, SettingsTextsLieInsideTheArea) {
    auto* settings = show(SettingPanel::create());
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(inner, nullptr);
    expectTitleAboveTheArea("setting_title");
    // The finish rule, however many lines it wraps to: the fill goes on under its lowest ink.
    stage::Label* rule = labelWithText(body, textOf("setting_move_end"));
    ASSERT_NE(rule, nullptr);
    const Ink ink = inkOf(rule);
    for (float x = ink.left; x <= ink.right; x += 1) {
        ASSERT_TRUE(onFill(inner, Vec2(x, ink.bottom - kGap))) << "the finish rule runs into the rim at x " << x;
    }
}

TEST_P(PictureFit, RoomPanelTitlesLieAboveTheArea) {
    struct Case {
        const char* title;
        std::function<BasePanel*()> create;
    } cases[] = {
        {"setting_room_title", [] { return SettingPanel::createForRoom(); }},
        {"join_title", [] { return JoinPanel::create(); }},
        {"room_title", [] { return RoomPanel::create(); }},
    };
    for (const Case& c : cases) {
        BasePanel* p = show(c.create());
        ASSERT_NE(p, nullptr) << c.title;
        ASSERT_NE(inner, nullptr) << c.title;
        expectTitleAboveTheArea(c.title);
        p->removeFromParent();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsAndLanguages, PictureFit,
    ::testing::Values(FitCase{1000, stage::Language::English}, FitCase{1334, stage::Language::English},
                      FitCase{1667, stage::Language::English}, FitCase{1000, stage::Language::Chinese},
                      FitCase{1334, stage::Language::Chinese}, FitCase{1667, stage::Language::Chinese}));

}  // namespace
}  // namespace screens_test

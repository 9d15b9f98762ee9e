// Every text the game shows stands out from what is drawn under it: each screen, panel, toast and host box, in
// both languages and at three window shapes, drawn once with its texts hidden; each label's fill colour against
// that backdrop's pixels under the label's ink, at least 3 : 1 (WCAG's ratio for large text).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/GameScene.h"
#include "game/RandomDice.h"
#include "host/host_answers.h"
#include "host/host_boxes.h"
#include "screen_fixture.h"
#include "screens/ConfirmPanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/FriendsPanel.h"
#include "screens/HelpPanel.h"
#include "screens/JoinPanel.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/label.h"
#include "support/contrast.h"
#include "utils/MessageToast.h"
#include "utils/OroToastManager.h"

namespace screens_test {
namespace {

using ludo_test::contrast;
using ludo_test::luminance;

constexpr double kLeast = 3.0;
// The share of a label's ink allowed to stand on less, a low percentile rather than the median: the anti-aliased
// rim of a backing or a flying plane's tip may cross a letter's edge, but a caption a tenth off its backing, or
// the words of a line that run onto a light part of the picture, still fail (the median would let half go).
constexpr double kPercentile = 0.05;
constexpr int kInkAlpha = 128;  // the label's own pixels that count as ink: glyphs and outline
constexpr int kCovered = 2;     // per channel: a pixel the label does not change (blending rounding only)

std::vector<stage::Label*> shownLabels(stage::Node* root) {
    std::vector<stage::Label*> found;
    std::function<void(stage::Node*)> walk = [&](stage::Node* n) {
        if (!n->isVisible()) return;
        if (auto* label = dynamic_cast<stage::Label*>(n); label && !label->getString().empty()) found.push_back(label);
        for (stage::Node* child : n->getChildren()) walk(child);
    };
    walk(root);
    return found;
}

/// Whether a world point shows through every clipping node above `node` (their stencils are upright boxes).
bool unclipped(const stage::Node* node, stage::Vec2 p) {
    for (const stage::Node* up = node->getParent(); up != nullptr; up = up->getParent()) {
        const auto* clip = dynamic_cast<const stage::ClippingNode*>(up);
        if (clip == nullptr || clip->getStencil() == nullptr) continue;
        const stage::Node* stencil = clip->getStencil();
        const stage::Size s = stencil->getContentSize();
        const stage::Rect box = clip->getNodeToWorldTransform().applyToRect(
            stencil->getNodeToParentTransform().applyToRect(stage::Rect(0, 0, s.width, s.height)));
        if (box.containsPoint(p) == clip->isInverted()) return false;
    }
    return true;
}

int channelDistance(stage::Color4B a, stage::Color4B b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

/// The label's fill colour against the backdrop's pixels under its ink: the contrast that all but kPercentile
/// of the ink reaches, or 0 when none of it shows. Ink that something drawn over the label hides (the screen
/// `shown` with the label is the backdrop there, though the fill differs from it) is not judged: the tutorial's
/// finger passes over its texts.
double inkContrast(stage::Label* label, const stage::Image& shown, const stage::Image& backdrop) {
    const stage::Color4B fill = label->getTextColor();
    const stage::Color3B tint = label->getDisplayedColor();
    const double text = luminance(fill.r * tint.r / 255.0, fill.g * tint.g / 255.0, fill.b * tint.b / 255.0);
    const stage::Texture* texture = label->getTexture();
    if (texture == nullptr) return 0;
    const stage::PixelRect region = label->getTextureRect();
    const auto wide = static_cast<std::size_t>(texture->getPixelsWide());
    const auto& px = texture->getPixels();
    const float top = label->getContentSize().height;  // the picture hangs from the top, a pixel a design unit
    std::vector<double> ratios;
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(region.y + y) * wide + static_cast<std::size_t>(region.x + x);
            if (px[at * 4 + 3] < kInkAlpha) continue;
            const stage::Vec2 p = label->convertToWorldSpace(
                stage::Vec2(static_cast<float>(x) + 0.5f, top - static_cast<float>(y) - 0.5f));
            const int sx = static_cast<int>(std::floor(p.x));
            const int sy = backdrop.height - 1 - static_cast<int>(std::floor(p.y));
            if (sx < 0 || sy < 0 || sx >= backdrop.width || sy >= backdrop.height || !unclipped(label, p)) continue;
            const stage::Color4B under = backdrop.at(sx, sy);
            if (channelDistance(shown.at(sx, sy), under) <= kCovered && channelDistance(fill, under) > kCovered) {
                continue;
            }
            ratios.push_back(contrast(text, luminance(under.r, under.g, under.b)));
        }
    }
    if (ratios.empty()) return 0;
    const auto nth = ratios.begin() + static_cast<std::ptrdiff_t>(kPercentile * static_cast<double>(ratios.size()));
    std::nth_element(ratios.begin(), nth, ratios.end());
    return *nth;
}

struct LanguageCase {
    stage::Language language;
    const char* name;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class TextContrast : public ScreenTest, public ::testing::WithParamInterface<std::tuple<LanguageCase, float>> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        OroTextManager::releaseInstance();  // the texts load once per text manager: one for this language
    }
    void TearDown() override {
        ScreenTest::TearDown();
        OroTextManager::releaseInstance();
    }
    stage::Language language() const { return std::get<0>(GetParam()).language; }

    /// Every shown label under `root` against the running scene drawn without any of them.
    void expectReadable(const std::string& screen, stage::Node* root) {
        ASSERT_NE(root, nullptr) << screen;
        stage::Image shown;  // a first drawing brings every text up to date (rich text lays its runs out then)
        ASSERT_TRUE(host->capture(shown)) << screen;
        const std::vector<stage::Label*> labels = shownLabels(root);
        EXPECT_FALSE(labels.empty()) << screen;
        for (stage::Label* label : labels) label->setVisible(false);
        stage::Image backdrop;
        ASSERT_TRUE(host->capture(backdrop)) << screen;
        for (stage::Label* label : labels) label->setVisible(true);
        int judged = 0;
        for (stage::Label* label : labels) {
            const double ratio = inkContrast(label, shown, backdrop);
            if (ratio == 0) continue;  // wholly off screen or clipped away: a page not turned to
            ++judged;
            EXPECT_GE(ratio, kLeast) << screen << ": \"" << label->getString() << "\"";
        }
        EXPECT_GT(judged, 0) << screen << ": no text on screen";
    }
};

TEST_P(TextContrast, EveryTextStandsOutFromWhatIsUnderIt) {
    answers.splash = answers.rate = answers.about = answers.more = true;
    answers.age = "12+";
    registerHost();
    start(stage::Size(750, std::get<1>(GetParam())), stage::HeadlessDrawing::Offscreen, language());
    if (host->renderer() == nullptr || !host->renderer()->drawsPixels()) {
        GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to draw with";
    }
    const host::HostAnswers hostTexts(host::HostSettings{}, language(), host::HostAnswers::Asker::Window);
    auto onMenu = [this](BasePanel* panel) {
        panel->showPanel();
        settle();
        return panel;
    };
    auto closePanel = [this] {
        for (stage::Node* child :
             std::vector<stage::Node*>(scene()->getChildren().begin(), scene()->getChildren().end())) {
            if (child->getTag() == PANEL_TAG || dynamic_cast<host::HostBox*>(child) ||
                dynamic_cast<MessageToast*>(child)) {
                child->removeFromParent();
            }
        }
    };
    auto box = [this](host::HostBox* b) {
        scene()->addChild(b, 1000);
        settle();
        return b;
    };
    auto toast = [this](const char* key) -> stage::Node* {
        OroToastManager::showToastWithPlist(key, 10);
        host->frame();
        return findOf<MessageToast>(scene());
    };
    const struct {
        const char* name;
        std::function<stage::Node*()> show;
    } screens[] = {
        {"splash",
         [this] {
             host->advance(0.5);
             return scene();
         }},
        {"menu",
         [this]() -> stage::Node* {
             host->advance(4);
             return layer<MenuLayer>();
         }},
        {"settings", [&] { return onMenu(SettingPanel::create()); }},
        {"settings, every seat the computer's",
         [&] {
             SettingPanel* settings = SettingPanel::create();
             for (const auto& seat : settings->getPlayerToggles()) seat->setSelectedIndex(1);
             return onMenu(settings);
         }},
        {"question",
         [&] {
             ConfirmPanel* question = ConfirmPanel::create("str_continue", "str_renew");
             question->setMessage(OroTextManager::text("str_continue_game"));
             return onMenu(question);
         }},
        {"friends", [&] { return onMenu(FriendsPanel::create()); }},
        {"room settings", [&] { return onMenu(SettingPanel::createForRoom()); }},
        {"room settings, a friend's seat",
         [&] {
             SettingPanel* settings = SettingPanel::createForRoom();
             settings->getPlayerToggles()[1]->setSelectedIndex(SettingPanel::FRIEND_INDEX);
             return onMenu(settings);
         }},
        {"join, a code typed",
         [&] {
             JoinPanel* join = JoinPanel::create();
             join->typeText("K7M");
             return onMenu(join);
         }},
        {"lobby, connecting", [&] { return onMenu(RoomPanel::create()); }},
        {"toast", [&] { return toast("dice_once_more"); }},
        {"about", [&] { return box(host::HostBox::createAbout(hostTexts.aboutBox(), [] {})); }},
        {"licence",
         [&] {
             host::HostBox* about = box(host::HostBox::createAbout(hostTexts.aboutBox(), [] {}));
             about->showLicence(true);
             return about;
         }},
        {"quit question", [&] { return box(host::HostBox::createQuestion(hostTexts.exitQuestion(), [](bool) {})); }},
    };
    for (const auto& s : screens) {
        closePanel();
        expectReadable(s.name, s.show());
    }
    closePanel();

    // The tutorial, each page as its animation starts (later on the first page the finger's tap mark lies over the
    // roll label for a second: a flash over the text, not what it stands on).
    auto* help = dynamic_cast<HelpPanel*>(onMenu(HelpPanel::create()));
    ASSERT_NE(help, nullptr);
    for (int page = 0; page < help->getPageCount(); ++page) {
        if (page > 0) help->onNextHelp(nullptr);
        host->advance(0.6);
        expectReadable("tutorial page " + std::to_string(page), help);
    }
    closePanel();

    // The game: each seat's turn, the toast that says a plane cannot fly, and each seat's win.
    GameData::getInstance()->setIsGuided(true);
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->advance(0.5);
    auto* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    auto* dice = findOf<RandomDice>(game);
    ASSERT_NE(dice, nullptr);
    for (int seat = 0; seat < 4; ++seat) {
        game->setCurPlayer(seat);
        dice->setDiceOwner(seat);
        expectReadable("turn of seat " + std::to_string(seat), game);
    }
    expectReadable("toast in the game", toast("cannot_fly"));
    closePanel();
    for (int seat = 0; seat < 4; ++seat) {
        closePanel();
        auto* over = dynamic_cast<GameOverPanel*>(onMenu(GameOverPanel::create()));
        ASSERT_NE(over, nullptr);
        over->setWinner(seat);
        expectReadable("win of seat " + std::to_string(seat), over);
    }
}

// The visible design heights of a 600x800, 450x800 and 720x1600 window (750 wide).
INSTANTIATE_TEST_SUITE_P(Windows, TextContrast,
                         ::testing::Combine(::testing::Values(LanguageCase{stage::Language::English, "en"},
                                                              LanguageCase{stage::Language::Chinese, "zh"}),
                                            ::testing::Values(1000.0f, 1334.0f, 1667.0f)),
                         [](const ::testing::TestParamInfo<std::tuple<LanguageCase, float>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(p.param)));
                         });

}  // namespace
}  // namespace screens_test

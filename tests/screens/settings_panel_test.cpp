// The new-game form: presets from the store, the two validity rules on every control and on OK, the choices that
// take effect at once, and OK storing everything and starting a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/GameScene.h"
#include "data/GameData.h"
#include "panel_fixture.h"
#include "screens/SettingPanel.h"
#include "stage/render/renderer.h"
#include "stage/scene/label.h"
#include "stage/ui/menu.h"
#include "stage/ui/radio_button.h"

namespace screens_test {
namespace {

using Types = std::array<int, 4>;
using Numbers = std::array<bool, 6>;

/// A store key with the index in place of its "%d".
std::string indexedKey(const char* format, int index) {
    const std::string_view text = format;
    const std::size_t at = text.find("%d");
    std::string key(text.substr(0, at));
    key += std::to_string(index);
    key += text.substr(at + 2);
    return key;
}

class SettingsPanelTest : public PanelTest {
protected:
    /// Puts settings into the store's memory, as a stored record would have left them.
    static void preset(Types types, Numbers numbers) {
        GameData* data = GameData::getInstance();
        for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, types[seat]);
        for (int i = 0; i < 6; ++i) data->setFlyNumberState(i, numbers[i]);
    }

    SettingPanel* open() { return show(SettingPanel::create()); }

    stage::MenuItemToggle* seat(SettingPanel* p, int s) { return p->getPlayerToggles().at(s).get(); }
    stage::MenuItemToggle* number(SettingPanel* p, int n) { return p->getFlyNumberToggles().at(n - 1).get(); }
    stage::RadioButton* style(SettingPanel* p, int k) { return p->getPlaneGroup()->getRadioButtonByIndex(k); }

    /// The OK button, found where the form puts it: the bottom centre of the box.
    void tapOk(SettingPanel* p) { tapPanelItem(p, 0.5f, 0.1f); }
    void tapClose(SettingPanel* p) { tapPanelItem(p, 0.93f, 0.95f); }

    static Types shownTypes(SettingPanel* p) {
        Types t{};
        for (int s = 0; s < 4; ++s) t[s] = static_cast<int>(p->getPlayerToggles()[s]->getSelectedIndex());
        return t;
    }

    /// Whether a restart would find a saved record at all.
    bool recordOnDisk() const { return storeOnDisk()->getBoolForKey("isHaveSaveData", false); }
};

TEST_F(SettingsPanelTest, ControlsShowTheStoredSettingsSilently) {
    preset({1, 0, 2, 1}, {false, true, false, false, false, true});
    GameData::getInstance()->setPlaneStyle(2);
    GameData::getInstance()->setIsStractMove(true);
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(shownTypes(p), (Types{1, 0, 2, 1}));
    std::vector<unsigned> numbers;
    for (const auto& toggle : p->getFlyNumberToggles()) numbers.push_back(toggle->getSelectedIndex());
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 0, 1, 1, 1, 0})) << "0 shows enabled, 1 disabled";
    EXPECT_EQ(p->getPlaneGroup()->getSelectedButtonIndex(), 2);
    EXPECT_EQ(p->getEndSwitch()->getSelectedIndex(), 1u);
    // Each seat toggle is its seat's, each number toggle its number's (tags as the handlers read them).
    for (int s = 0; s < 4; ++s) EXPECT_EQ(seat(p, s)->getTag(), s);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(number(p, n)->getTag(), n - 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(style(p, k)->getTag(), k);
    EXPECT_TRUE(effects.take().empty()) << "presetting plays nothing";
    EXPECT_TRUE(toastTexts().empty());
}

// One seat cycled person -> computer -> empty -> person: with exactly two occupied seats the step to empty is
// refused (alert, toast, computer shown again); with three it goes through.
struct CycleCase {
    const char* name;
    Types types;
    std::vector<int> shownAfterEachTap;
    std::vector<std::string> soundAfterEachTap;
    int toasts;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class SeatCycleTest : public SettingsPanelTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(SeatCycleTest, StepsThroughTheThreeLooks) {
    const CycleCase& c = GetParam();
    preset(c.types, {true, false, true, false, true, false});
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < c.shownAfterEachTap.size(); ++i) {
        SCOPED_TRACE("tap " + std::to_string(i + 1));
        tapNode(seat(p, 0));
        EXPECT_EQ(seat(p, 0)->getSelectedIndex(), static_cast<unsigned>(c.shownAfterEachTap[i]));
        EXPECT_EQ(effects.take(), std::vector<std::string>{c.soundAfterEachTap[i]});
    }
    const std::vector<std::string> toasts = toastTexts();
    ASSERT_EQ(static_cast<int>(toasts.size()), c.toasts);
    for (const std::string& t : toasts) EXPECT_EQ(t, textOf("least_two_player"));
    // Nothing reaches the store before OK.
    EXPECT_EQ(GameData::getInstance()->getPlayerType(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Seats, SeatCycleTest,
    ::testing::Values(CycleCase{"TwoOccupied", {0, 2, 1, 2}, {1, 1, 1}, {kButtonSound, kAlertSound, kAlertSound}, 2},
                      CycleCase{
                          "ThreeOccupied", {0, 0, 1, 2}, {1, 2, 0}, {kButtonSound, kButtonSound, kButtonSound}, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsPanelTest, TheLastTakeOffNumberCannotBeTurnedOff) {
    SettingPanel* p = open();  // the defaults: 1, 3 and 5
    ASSERT_NE(p, nullptr);
    tapNode(number(p, 3));
    tapNode(number(p, 5));
    EXPECT_EQ(effects.take(), (std::vector<std::string>{kButtonSound, kButtonSound}));
    EXPECT_TRUE(toastTexts().empty());

    tapNode(number(p, 1));
    EXPECT_EQ(number(p, 1)->getSelectedIndex(), 0u) << "shown enabled again";
    EXPECT_EQ(effects.take(), std::vector<std::string>{kAlertSound});
    EXPECT_EQ(toastTexts(), std::vector<std::string>{textOf("least_one_fly_num")});

    // Turning another number on, then the first off, is fine.
    tapNode(number(p, 6));
    tapNode(number(p, 1));
    EXPECT_EQ(number(p, 6)->getSelectedIndex(), 0u);
    EXPECT_EQ(number(p, 1)->getSelectedIndex(), 1u);
    EXPECT_EQ(effects.take(), (std::vector<std::string>{kButtonSound, kButtonSound}));
    EXPECT_EQ(toastTexts().size(), 1u);
    EXPECT_TRUE(GameData::getInstance()->getFlyNumberState(0)) << "nothing reaches the store before OK";
}

TEST_F(SettingsPanelTest, StyleAndFinishRuleChangeInMemoryAtOnceAndOutliveClosing) {
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);
    GameData* data = GameData::getInstance();
    ASSERT_EQ(data->getPlaneStyle(), 0);

    tapNode(style(p, 3));
    EXPECT_EQ(data->getPlaneStyle(), 3);
    EXPECT_EQ(p->getPlaneGroup()->getSelectedButtonIndex(), 3);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});

    // The selected button again: no sound, no write (the store's value changed behind the panel stays).
    data->setPlaneStyle(1);
    tapNode(style(p, 3));
    EXPECT_TRUE(effects.take().empty());
    EXPECT_EQ(data->getPlaneStyle(), 1);
    tapNode(style(p, 2));
    EXPECT_EQ(data->getPlaneStyle(), 2);
    effects.forget();

    tapNode(p->getEndSwitch());
    EXPECT_TRUE(data->getIsStractMove());
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    tapNode(p->getEndSwitch());
    EXPECT_FALSE(data->getIsStractMove());
    tapNode(p->getEndSwitch());
    effects.forget();

    tapClose(p);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    settle();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(data->getPlaneStyle(), 2);
    EXPECT_TRUE(data->getIsStractMove());
    EXPECT_FALSE(recordOnDisk()) << "memory only until the next save";
}

// OK with settings that break a rule: a toast per broken rule, one alert, nothing written, the panel stays.
struct RefusedOkCase {
    const char* name;
    Types types;
    Numbers numbers;
    std::vector<const char*> toastKeys;
};

void PrintTo(const RefusedOkCase& c, std::ostream* os) { *os << c.name; }

class RefusedOkTest : public SettingsPanelTest, public ::testing::WithParamInterface<RefusedOkCase> {};

TEST_P(RefusedOkTest, ShowsEveryBrokenRuleAndStoresNothing) {
    const RefusedOkCase& c = GetParam();
    preset(c.types, c.numbers);
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(shownTypes(p), c.types) << "stored settings are shown as they are, even when they break a rule";

    tapOk(p);
    std::vector<std::string> expected;
    for (const char* key : c.toastKeys) expected.push_back(textOf(key));
    EXPECT_EQ(toastTexts(), expected);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kAlertSound}) << "one alert however many rules are broken";
    host->advance(0.5);
    EXPECT_EQ(panel(), p);
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_FALSE(recordOnDisk());
    EXPECT_EQ(GameData::getInstance()->getPlayerType(1), c.types[1]);

    // The toasts go after their 4 s.
    host->advance(3.6);
    EXPECT_TRUE(toastTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedOkTest,
    ::testing::Values(
        RefusedOkCase{"OneSeat", {2, 2, 1, 2}, {true, false, false, false, false, false}, {"least_two_player"}},
        RefusedOkCase{"NoNumber", {0, 1, 2, 2}, {}, {"least_one_fly_num"}},
        RefusedOkCase{"Both", {2, 2, 2, 0}, {}, {"least_two_player", "least_one_fly_num"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsPanelTest, OkStoresEveryChoiceSavesAndStartsAGame) {
    SettingPanel* p = open();  // defaults: person, empty, computer, empty; 1, 3 and 5
    ASSERT_NE(p, nullptr);
    tapNode(seat(p, 1));  // empty -> person
    tapNode(seat(p, 3));  // empty -> person
    tapNode(seat(p, 3));  // person -> computer
    tapNode(number(p, 1));
    tapNode(number(p, 6));
    tapNode(style(p, 1));
    tapNode(p->getEndSwitch());
    ASSERT_TRUE(toastTexts().empty());
    effects.forget();

    tapOk(p);
    // The button sound first; the new game makes its own sounds after it.
    const std::vector<std::string> sounds = effects.take();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front(), kButtonSound);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kAlertSound), 0);
    GameData* data = GameData::getInstance();
    const Types types{0, 0, 1, 1};
    const Numbers numbers{false, false, true, false, true, true};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data->getPlayerType(s), types[s]) << "seat " << s;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data->getFlyNumberState(i), numbers[i]) << "number " << i + 1;

    // The whole record reached the file, the changes made at once included.
    const auto disk = storeOnDisk();
    EXPECT_TRUE(disk->getBoolForKey("isHaveSaveData", false));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(disk->getIntegerForKey(indexedKey(formate_PlayerType, s), -1), types[s]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(disk->getIntegerForKey(indexedKey(formate_FlyNumber, i), -1), numbers[i] ? 1 : 0);
    }
    EXPECT_EQ(disk->getIntegerForKey(data_PlaneStyle, -1), 1);
    EXPECT_TRUE(disk->getBoolForKey(data_IsStrictMove, false));

    // The menu gave way to a game at once, without the pop-out.
    EXPECT_NE(dynamic_cast<GameScene*>(scene()), nullptr);
    EXPECT_EQ(panel(), nullptr);
}

enum class Leave { CloseButton, BackKey };

void PrintTo(Leave way, std::ostream* os) { *os << (way == Leave::CloseButton ? "close button" : "back key"); }

class LeaveSettingsTest : public SettingsPanelTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveSettingsTest, ClosesWithTheButtonSoundAndStartsNothing) {
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(seat(p, 1));
    effects.forget();
    if (GetParam() == Leave::CloseButton) {
        tapClose(p);
    } else {
        host->back();
    }
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    EXPECT_TRUE(p->isRemoving());
    settle();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_EQ(GameData::getInstance()->getPlayerType(1), 2) << "the toggles' choices are dropped";
    EXPECT_FALSE(recordOnDisk());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveSettingsTest, ::testing::Values(Leave::CloseButton, Leave::BackKey),
                         [](const auto& param) {
                             return param.param == Leave::CloseButton ? "CloseButton" : "BackKey";
                         });

TEST_F(SettingsPanelTest, FinishSwitchStaysCentredBesideTheWrappedText) {
    SettingPanel* p = open();
    ASSERT_NE(p, nullptr);
    const stage::Node* body = p->getPanelBody();
    const float W = body->getContentSize().width;
    const stage::Label* text = dynamic_cast<const stage::Label*>(findNode(p, [](stage::Node* n) {
        auto* l = dynamic_cast<stage::Label*>(n);
        return l && l->getString() == textOf("setting_move_end");
    }));
    ASSERT_NE(text, nullptr);
    ASSERT_GE(text->getLineCount(), 2u) << "the finish text takes more than one line";
    EXPECT_LE(text->getContentSize().width, 0.5f * W + 1);
    // The switch's centre and the text block's centre share one height in the body.
    const stage::Vec2 textCentre = body->convertToNodeSpace(centreOf(text));
    const stage::Vec2 switchCentre = body->convertToNodeSpace(centreOf(p->getEndSwitch()));
    EXPECT_NEAR(switchCentre.y, textCentre.y, 0.5f);
    EXPECT_NEAR(switchCentre.x, 0.8f * W, 0.5f);
}

// Over the menu the form is a handful of draw calls, whatever the language and window shape: its texts share
// texture pages and draw together, its pictures share the sheet.
class SettingsDrawCallsTest : public ScreenTest,
                              public ::testing::WithParamInterface<std::tuple<stage::Size, stage::Language>> {};

TEST_P(SettingsDrawCallsTest, ThePanelOverTheMenuTakesAtMostTenDrawCalls) {
    const auto [pixels, language] = GetParam();
    boot(pixels, stage::HeadlessDrawing::Null, language);
    SettingPanel* p = SettingPanel::create();
    ASSERT_NE(p, nullptr);
    p->showPanel();
    settle();
    host->draw();
    const stage::Renderer::FrameStats stats = host->renderer()->lastFrameStats();
    EXPECT_GT(stats.quads, 40) << "the menu and the whole form were drawn";
    EXPECT_LE(stats.drawCalls, 10);
}

INSTANTIATE_TEST_SUITE_P(Screens, SettingsDrawCallsTest,
                         ::testing::Combine(::testing::Values(stage::Size(450, 800), stage::Size(600, 800),
                                                              stage::Size(720, 1600)),
                                            ::testing::Values(stage::Language::English, stage::Language::Chinese)),
                         [](const auto& param) {
                             const stage::Size size = std::get<0>(param.param);
                             return std::to_string(static_cast<int>(size.width)) + "x" +
                                    std::to_string(static_cast<int>(size.height)) +
                                    (std::get<1>(param.param) == stage::Language::English ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace screens_test

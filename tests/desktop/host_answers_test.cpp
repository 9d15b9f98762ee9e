// The native host's answers to the game, in process: what each bridge call answers or does, the about box
// and the quit question through a recording stand-in for the message boxes, and the banner strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dialogs.h"
#include "host/host_answers.h"
#include "platform/PlatformHandler.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/scene/scene.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"

namespace {

using host::HostAnswers;
using host::HostSettings;

struct Box {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    int defaultChoice;
    int cancelChoice;
};

// Answers each box with the next of `choices` and remembers what it was shown.
class RecordingDialogs : public host::Dialogs {
public:
    std::vector<int> choices;
    std::vector<Box> shown;

    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int defaultChoice, int cancelChoice) override {
        shown.push_back({title, text, buttons, defaultChoice, cancelChoice});
        const int choice = shown.size() <= choices.size() ? choices[shown.size() - 1] : cancelChoice;
        return choice;
    }
};

class HostAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage::HostBridge::setJavaVM(nullptr);
        stage::HostBridge::clearRegistrations();
        stage::FileUtils::getInstance()->setSearchPaths({LUDO_SOURCE_DIR "/resources/"});
    }
    void TearDown() override { stage::HostBridge::clearRegistrations(); }
};

TEST_F(HostAnswersTest, QueriesAnswerTheSettings) {
    HostSettings defaults;
    HostSettings everything;
    everything.splash = false;
    everything.age = "";
    everything.banner = everything.holdBanner = everything.notch = everything.rate = everything.more = true;
    everything.about = false;
    for (const HostSettings& s : {everything, defaults}) {
        HostAnswers answers(s, stage::Language::English, HostAnswers::Asker::Nobody, nullptr);
        answers.registerAnswers();
        EXPECT_EQ(PlatformHandler::isShowSplashScene(), s.splash);
        EXPECT_EQ(PlatformHandler::getGameAgeStr(), s.age);
        EXPECT_EQ(PlatformHandler::isShowBanner(), s.banner);
        EXPECT_EQ(PlatformHandler::isCanHoldBanner(), s.holdBanner);
        EXPECT_EQ(PlatformHandler::isBangsScreen(), s.notch);
        EXPECT_EQ(PlatformHandler::isShowRateGameBtn(), s.rate);
        EXPECT_EQ(PlatformHandler::isShowAboutBtn(), s.about);
        EXPECT_EQ(PlatformHandler::isShowMoreGameBtn(), s.more);
    }
    // The answers go with the host (the last one showed the about button): without it the game sees no host.
    EXPECT_FALSE(PlatformHandler::isShowAboutBtn());
}

TEST_F(HostAnswersTest, AboutBoxHasVersionCreditsAndTheFontLicence) {
    struct Case {
        stage::Language language;
        const char* title;
        const char* licenceButton;
    };
    for (const Case& c : {Case{stage::Language::English, "About ludo-vexal", "Font licence"},
                          Case{stage::Language::Chinese, "关于 ludo-vexal", "字体授权"}}) {
        SCOPED_TRACE(c.title);
        RecordingDialogs dialogs;
        dialogs.choices = {1};  // the licence button
        HostAnswers answers(HostSettings{}, c.language, HostAnswers::Asker::Dialogs, &dialogs);
        answers.registerAnswers();
        stage::LogCapture log;
        PlatformHandler::showAbout();

        ASSERT_EQ(dialogs.shown.size(), 2u) << "the licence button opens the licence";
        const Box& about = dialogs.shown[0];
        EXPECT_EQ(about.title, c.title);
        EXPECT_NE(about.text.find("ludo-vexal " LUDO_VERSION), std::string::npos);
        EXPECT_NE(about.text.find("SIL Open Font License 1.1"), std::string::npos);
        EXPECT_NE(about.text.find("© 2014-2021 Adobe"), std::string::npos) << "the font's copyright notice";
        EXPECT_NE(about.text.find(LUDO_SOURCE_DIR "/resources/fonts/LICENSE-redocn.txt"), std::string::npos);
        EXPECT_EQ(about.buttons[1], c.licenceButton);
        const std::string licence =
            stage::FileUtils::getInstance()->getStringFromFile("fonts/LICENSE-redocn.txt", stage::FileKind::Text);
        ASSERT_FALSE(licence.empty());
        EXPECT_EQ(dialogs.shown[1].text, licence);
        EXPECT_TRUE(log.contains("desktop: showAbout"));
    }
}

TEST_F(HostAnswersTest, AboutBoxClosedWithOkShowsNothingMore) {
    RecordingDialogs dialogs;
    dialogs.choices = {0};
    HostAnswers answers(HostSettings{}, stage::Language::English, HostAnswers::Asker::Dialogs, &dialogs);
    answers.registerAnswers();
    PlatformHandler::showAbout();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(answers.isQuitRequested());
}

TEST_F(HostAnswersTest, ExitViewQuitsOnlyWhenThePlayerSaysSo) {
    struct Case {
        std::vector<int> choices;  // empty: the box closed (Escape)
        bool quits;
    };
    for (const Case& c : {Case{{1}, true}, Case{{0}, false}, Case{{}, false}}) {
        RecordingDialogs dialogs;
        dialogs.choices = c.choices;
        HostAnswers answers(HostSettings{}, stage::Language::English, HostAnswers::Asker::Dialogs, &dialogs);
        answers.registerAnswers();
        PlatformHandler::showExitView();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const Box& box = dialogs.shown[0];
        EXPECT_EQ(box.text, "Quit the game?");
        EXPECT_EQ(box.buttons, (std::vector<std::string>{"Keep playing", "Quit"}));
        EXPECT_EQ(box.cancelChoice, 0) << "Escape keeps playing";
        EXPECT_EQ(answers.isQuitRequested(), c.quits);
        EXPECT_FALSE(answers.isExitViewPending()) << "a box answers at once";
    }
}

TEST_F(HostAnswersTest, UnderTheDriverTheQuestionWaitsForItsAnswer) {
    for (bool yes : {false, true}) {
        HostAnswers answers(HostSettings{}, stage::Language::Chinese, HostAnswers::Asker::Driver, nullptr);
        answers.registerAnswers();
        stage::LogCapture log;
        EXPECT_FALSE(answers.answerExitView(yes)) << "nothing asked yet";
        PlatformHandler::showExitView();
        EXPECT_TRUE(answers.isExitViewPending());
        EXPECT_TRUE(log.contains("确定要退出游戏吗？"));
        EXPECT_TRUE(answers.answerExitView(yes));
        EXPECT_FALSE(answers.isExitViewPending());
        EXPECT_EQ(answers.isQuitRequested(), yes);
    }
}

TEST_F(HostAnswersTest, BannerStripStaysOverTheRunningSceneWhileShown) {
    stage::HeadlessHost host(stage::Size(450, 800));
    stage::Director* director = stage::Director::getInstance();
    director->runWithScene(stage::Scene::create());
    HostAnswers answers(HostSettings{}, stage::Language::English, HostAnswers::Asker::Nobody, nullptr);
    answers.registerAnswers();
    PlatformHandler::setBannerAdVisible(true);
    stage::Node* shown = director->getRunningScene()->getChildByName(HostAnswers::kBannerName);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getContentSize(), stage::Size(750, 75)) << "0.1 W high across the visible width";
    EXPECT_EQ(shown->getPosition(), stage::Vec2(0, 0));
    EXPECT_GT(shown->getLocalZOrder(), 999) << "over the module's toasts";

    // A real banner stays on screen across a change of scene: the strip follows.
    director->replaceScene(stage::Scene::create());
    answers.syncBanner();
    EXPECT_NE(director->getRunningScene()->getChildByName(HostAnswers::kBannerName), nullptr);

    PlatformHandler::setBannerAdVisible(false);
    EXPECT_EQ(director->getRunningScene()->getChildByName(HostAnswers::kBannerName), nullptr);
    EXPECT_FALSE(answers.isBannerShown());
}

}  // namespace

// The native host's answers to the game, in process: what each bridge call answers or does, the about box and
// the quit question drawn over the running scene (their texts, layout, buttons, back key and licence view), and
// the banner strip.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_answers.h"
#include "host/host_boxes.h"
#include "platform/PlatformHandler.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/font_cache.h"  // private: whether the game's font has every character the boxes show
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/ui/menu.h"

namespace {

using host::HostAnswers;
using host::HostBox;
using host::HostSettings;

// Starts each test with a bridge that has no Java VM and no registrations, so what
// `PlatformHandler` hears can only come from the `HostAnswers` the test itself registers. The
// bridge's state is static and outlives a test, which is why it is cleared both before and after.
// The search path points into the source tree, where the licence text and the font are looked up
// by relative names such as "fonts/redocn.ttf".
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
    // An empty age has to come back as empty text.
    everything.age = "";
    everything.banner = everything.holdBanner = everything.notch = everything.rate = everything.more = true;
    everything.about = false;
    // The order matters: the check after the loop needs the last host to have answered true for
    // the about button. With `everything` last, whose `about` is false, that check would pass even
    // if the answers stayed registered. Each `answers` is destroyed at the end of its round,
    // before the next one registers.
    for (const HostSettings& s : {everything, defaults}) {
        HostAnswers answers(s, stage::Language::English, HostAnswers::Asker::Nobody);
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

TEST_F(HostAnswersTest, AboutBoxHasVersionCreditsAndTheWholeLicenceInTheGamesLanguage) {
    const std::string licence =
        stage::FileUtils::getInstance()->getStringFromFile("fonts/LICENSE-redocn.txt", stage::FileKind::Text);
    // Stops here on an unreadable licence, since the comparison with `box.licence` further down
    // would otherwise succeed on two empty strings.
    ASSERT_FALSE(licence.empty());
    struct Case {
        stage::Language language;
        const char* title;
        const char* licenceButton;
        bool englishNotice;  // the licence's English opening sentences stand in the credits
    };
    for (const Case& c : {Case{stage::Language::English, "About ludo-vexal", "Font licence", true},
                          Case{stage::Language::Chinese, "关于 ludo-vexal", "字体授权", false}}) {
        SCOPED_TRACE(c.title);
        const HostAnswers answers(HostSettings{}, c.language, HostAnswers::Asker::Window);
        const host::AboutBox box = answers.aboutBox();
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.version, "ludo-vexal " LUDO_VERSION);
        EXPECT_EQ(box.licenceButton, c.licenceButton);
        EXPECT_NE(box.credits.find("SIL Open Font License 1.1"), std::string::npos);
        EXPECT_NE(box.credits.find("© 2014-2021 Adobe"), std::string::npos) << "the font's copyright notice";
        // Comparing two booleans checks both directions: the English credits must contain the
        // phrase and the Chinese ones must not.
        EXPECT_EQ(box.credits.find("Modified Version") != std::string::npos, c.englishNotice);
        // Searches for "/resources/", which the fixture's search path ends with, so a full file
        // path in the credits would be caught. The `std::string` is needed: a char added to a
        // literal would move the pointer instead of joining the text.
        EXPECT_EQ(box.credits.find('/' + std::string("resources/")), std::string::npos) << "no path of this machine";
        EXPECT_EQ(box.licence, licence) << "the licence whole, in its own English";
        for (const std::string* text : {&box.tagline, &box.ok, &box.licenceTitle, &box.licenceNote, &box.back}) {
            // In UTF-8 every byte of a character beyond ASCII has its high bit set, so a single
            // Chinese character makes a text non-ASCII. English texts must have none and Chinese
            // ones at least one. An empty text counts as ASCII, so it fails for Chinese but passes
            // unnoticed for English.
            const bool ascii = std::all_of(text->begin(), text->end(), [](char ch) { return (ch & 0x80) == 0; });
            EXPECT_EQ(ascii, c.language == stage::Language::English) << *text;
        }
    }
}

// The code points of UTF-8 text.
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0 below 0x80, then 1, 2 or 3.
        // The input must be well-formed UTF-8, as a stray continuation byte would be taken for a
        // lead.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask drops the length marker of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // further bytes. For example 关 is E5 85 B3: 0xE5 & 0x0F gives 5, adding 0x85 gives 0x145,
        // and adding 0xB3 gives U+5173.
        uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        // The bound on `i + k` keeps a sequence cut off at the end of the text from reading past
        // it; `i` then steps beyond the size and the outer loop ends.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Visits a node before its children, depth first. `node` must not be null, and a visitor must
// leave the child lists alone while they are being iterated.
void walk(stage::Node* node, const std::function<void(stage::Node*)>& visit) {
    visit(node);
    for (stage::Node* child : node->getChildren()) walk(child, visit);
}

// Returns the first match in the order of `walk`, the root included, or null when there is none.
// The root itself must exist, so tests assert that `box()` is not null before searching in it.
stage::Node* named(stage::Node* root, const std::string& name) {
    stage::Node* found = nullptr;
    walk(root, [&](stage::Node* n) {
        if (found == nullptr && n->getName() == name) found = n;
    });
    return found;
}

// Takes the node's own rectangle through the transforms of all its ancestors, so boxes of nodes at
// different depths can be compared. A scale still being animated counts too, hence the `settle`
// before measuring a freshly opened box.
stage::Rect worldBox(const stage::Node* node) {
    const stage::Size size = node->getContentSize();
    return node->getNodeToWorldTransform().applyToRect(stage::Rect(0, 0, size.width, size.height));
}

bool inside(const stage::Rect& inner, const stage::Rect& outer) {
    // Half a unit on each side absorbs rounding: an edge at -0.4 against 0 still counts as inside,
    // one at -0.6 does not.
    constexpr float kSlack = 0.5f;
    return inner.minX() >= outer.minX() - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
           inner.minY() >= outer.minY() - kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

// A running scene with what the game's screen would have under the boxes: a touch listener and a back-key
// handler that count what reaches them.
class HostBoxTest : public HostAnswersTest {
protected:
    // Boots a fresh host with a fresh scene, and may be called many times in one test, as the
    // loops over windows and languages do. The counters start at zero again each time.
    void open(stage::Size pixels, stage::Language language, HostAnswers::Asker asker = HostAnswers::Asker::Window) {
        // The answers go before the host, because an open box hangs in the running scene of that
        // host's director.
        answers.reset();
        host.reset();  // before the next one boots: its end resets the director
        host = std::make_unique<stage::HeadlessHost>(pixels);
        gameTouches = gameBacks = 0;
        stage::Director::getInstance()->runWithScene(stage::Scene::create());
        stage::Node* screen = stage::Node::create();
        stage::Director::getInstance()->getRunningScene()->addChild(screen);
        stage::TouchHandlers touches;
        // Counts the touch and returns true to claim it. The listener belongs to `screen`, so
        // whatever the host puts above that node gets its chance at the touch first.
        touches.began = [this](stage::Touch*, stage::Event*) { return ++gameTouches, true; };
        stage::addTouchListener(screen, touches, true);
        auto* keys = stage::EventListenerKeyboard::create();
        // The comparison adds 1 for the back key and 0 for any other.
        keys->onKeyReleased = [this](stage::KeyCode code, stage::Event*) { gameBacks += code == stage::KeyCode::Back; };
        stage::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, screen);
        answers = std::make_unique<HostAnswers>(HostSettings{}, language, asker);
        answers->registerAnswers();
    }
    // Keeps the order of `open`, answers first and then the host, and clears the bridge only when
    // both are gone.
    void TearDown() override {
        answers.reset();
        host.reset();
        HostAnswersTest::TearDown();
    }
    /// Frames past the pop-in, with the host's overlays kept as a host keeps them.
    void settle() {
        // `syncOverlays` comes before each frame, so a box or strip whose scene was replaced is
        // already in the new one when the frame runs.
        for (int i = 0; i < 15; ++i) {
            answers->syncOverlays();
            host->frame();
        }
    }
    // Asked anew at each use instead of being kept in a variable, because the box goes away when
    // it is answered or dismissed, and this then yields null.
    HostBox* box() const { return answers->openBox(); }
    // Buttons are found by their caption, which is also their node name, and tapped in the middle
    // of their world box. A box must be open. The frames afterwards let the tap's effect finish
    // before the caller looks.
    void tapButton(const std::string& caption) {
        stage::Node* item = named(box(), caption);
        // A cast of null gives null, so a missing button and a node that is not a menu item both
        // stop here. The assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(dynamic_cast<stage::MenuItem*>(item), nullptr) << caption;
        const stage::Rect r = worldBox(item);
        host->tap(stage::Vec2(r.midX(), r.midY()));
        settle();
    }
    /// Every node of the box within the visible window, and every text within its picture or panel; the
    /// licence text only within its own (clipped) view. Every character in the game's font.
    void expectLaidOutInside() {
        const stage::Size window = stage::Director::getInstance()->getVisibleSize();
        const stage::Rect visible(stage::Director::getInstance()->getVisibleOrigin(), window);
        std::shared_ptr<stage::Font> font = stage::FontCache::getInstance()->get("fonts/redocn.ttf", 24);
        ASSERT_NE(font, nullptr);
        stage::Node* view = named(box(), "licence-view");
        walk(box(), [&](stage::Node* n) {
            bool clipped = false;
            // The search starts at the parent, so the licence view itself must lie within the
            // window and only what is below it is exempt. If no such view exists, `view` is null,
            // no ancestor equals it, and every node is held to the window.
            for (const stage::Node* up = n->getParent(); up != nullptr; up = up->getParent()) clipped |= up == view;
            if (!clipped) {
                EXPECT_TRUE(inside(worldBox(n), visible)) << n->getName() << " " << n->className();
            }
            auto* label = dynamic_cast<stage::Label*>(n);
            if (label == nullptr) return;
            // Applies to clipped labels as well: scrolled out of the window or not, a piece of the
            // licence must fit its own parent.
            EXPECT_TRUE(inside(worldBox(label), worldBox(label->getParent()))) << label->getString();
            for (uint32_t cp : codePoints(label->getString())) {
                // A line break needs no glyph, so it is the one character let through without one.
                EXPECT_TRUE(cp == '\n' || font->hasGlyph(cp)) << "U+" << std::hex << cp << " in " << label->getString();
            }
        });
    }

    std::unique_ptr<stage::HeadlessHost> host;
    std::unique_ptr<HostAnswers> answers;
    int gameTouches = 0;
    int gameBacks = 0;
};

// 3:4, the default 9:16 and 9:20: the visible window is 750 wide and 1000, 1333 and 1667 high.
const stage::Size kWindows[] = {stage::Size(600, 800), stage::Size(450, 800), stage::Size(720, 1600)};
const stage::Language kLanguages[] = {stage::Language::English, stage::Language::Chinese};

TEST_F(HostBoxTest, AboutBoxAndItsLicenceViewFitTheWindowAndTakeTouchesAndTheBackKey) {
    for (const stage::Size window : kWindows) {
        for (const stage::Language language : kLanguages) {
            SCOPED_TRACE(testing::Message() << window.width << "x" << window.height << " "
                                            << (language == stage::Language::Chinese ? "zh" : "en"));
            open(window, language);
            // The same texts the box shows, used here as the names by which `tapButton` finds its
            // buttons.
            const host::AboutBox texts = answers->aboutBox();
            PlatformHandler::showAbout();
            settle();
            ASSERT_NE(box(), nullptr);
            EXPECT_EQ(box()->getName(), HostBox::kAboutName);
            EXPECT_EQ(box()->getParent(), stage::Director::getInstance()->getRunningScene());
            expectLaidOutInside();
            host->tap(stage::Vec2(20, 20));  // the backdrop
            EXPECT_EQ(gameTouches, 0) << "the game under the box hears no touch";

            tapButton(texts.licenceButton);
            ASSERT_TRUE(box()->isShowingLicence());
            expectLaidOutInside();
            auto* view = dynamic_cast<stage::ClippingNode*>(named(box(), "licence-view"));
            ASSERT_NE(view, nullptr);
            const stage::Rect shown = worldBox(view);
            stage::Node* text = named(box(), "licence-text");
            const std::vector<stage::Node*>& pieces = text->getChildren();
            // The licence is spread over many child nodes, the first at the top and the last at
            // the bottom; the checks of both ends of the scroll rely on that order.
            ASSERT_GT(pieces.size(), 10u);
            EXPECT_NEAR(worldBox(pieces.front()).maxY(), shown.maxY(), 1) << "the text's top at the top";
            const float most = box()->maxLicenceScroll();
            EXPECT_GT(most, 2 * shown.size.height) << "a text many views long";

            // A drag up shows more of the text; a long one stops at its end.
            const stage::Vec2 middle(shown.midX(), shown.midY());
            // World y grows upwards, so moving the finger from the middle to 120 above it scrolls
            // forward by 120, starting from 0.
            host->touchDown(middle);
            host->touchMove(middle + stage::Vec2(0, 120));
            host->touchUp(middle + stage::Vec2(0, 120));
            EXPECT_NEAR(box()->licenceScroll(), 120, 0.5);
            // Each round drags 400 units, so 40 rounds offer 16000, meant to be more than the text
            // has left. A licence with a longer scroll range would need more rounds to reach
            // `most`.
            for (int i = 0; i < 40; ++i) {
                host->touchDown(middle - stage::Vec2(0, 200));
                host->touchMove(middle + stage::Vec2(0, 200));
                host->touchUp(middle + stage::Vec2(0, 200));
            }
            EXPECT_FLOAT_EQ(box()->licenceScroll(), most);
            EXPECT_NEAR(worldBox(pieces.back()).minY(), shown.minY(), 1) << "the text's end at the bottom";
            host->touchDown(middle);
            // One move far larger than the whole scroll range has to stop at exactly 0. The finger
            // is then lifted back at the middle, and that jump upwards must not scroll the text
            // again.
            host->touchMove(middle - stage::Vec2(0, 1e5f));
            host->touchUp(middle);
            EXPECT_EQ(box()->licenceScroll(), 0);
            EXPECT_EQ(gameTouches, 0);

            // The back key leaves the licence view first, then closes the box; the screen's handler never hears it.
            host->back();
            settle();
            ASSERT_NE(box(), nullptr);
            EXPECT_FALSE(box()->isShowingLicence());
            tapButton(texts.licenceButton);
            tapButton(texts.back);
            ASSERT_NE(box(), nullptr);
            EXPECT_FALSE(box()->isShowingLicence()) << "its back button too";
            host->back();
            settle();
            EXPECT_EQ(box(), nullptr);
            EXPECT_EQ(named(stage::Director::getInstance()->getRunningScene(), HostBox::kAboutName), nullptr);
            EXPECT_EQ(gameBacks, 0);
            // Also shows that the screen's key handler works, without which the zero just checked
            // would prove nothing.
            host->back();
            EXPECT_EQ(gameBacks, 1) << "with the box closed the back key is the screen's again";

            PlatformHandler::showAbout();
            settle();
            tapButton(texts.ok);
            EXPECT_EQ(box(), nullptr) << "OK closes it";
            EXPECT_FALSE(answers->isQuitRequested());
        }
    }
}

TEST_F(HostBoxTest, QuitQuestionIsAnsweredByItsButtonsTheBackKeyOrTheDriver) {
    for (const stage::Size window : kWindows) {
        for (const stage::Language language : kLanguages) {
            SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
            // With the driver as the asker the question is drawn and also waits for
            // `answerExitView`, so all three ways of answering can be tried on one host.
            open(window, language, HostAnswers::Asker::Driver);
            const host::ExitQuestion texts = answers->exitQuestion();
            struct Answer {
                const char* how;
                std::function<void()> answer;
                bool quits;
            };
            // The lambdas hold references to this round's `texts`, so the table is rebuilt for
            // each window and language.
            const Answer cases[] = {
                {"stay button", [&] { tapButton(texts.stay); }, false},
                {"back key", [&] { host->back(); }, false},
                {"driver's no", [&] { EXPECT_TRUE(answers->answerExitView(false)); }, false},
                {"quit button", [&] { tapButton(texts.quit); }, true},
                {"driver's yes", [&] { EXPECT_TRUE(answers->answerExitView(true)); }, true},
            };
            for (const Answer& a : cases) {
                SCOPED_TRACE(a.how);
                // A quit request stays until cleared. Without this, "driver's yes" would pass on
                // the request left by "quit button" even if it did nothing itself.
                answers->clearQuitRequest();
                // Begins before the question is shown, so that the line announcing it is caught,
                // and is new for each answer, so an earlier round's line cannot satisfy the check.
                stage::LogCapture log;
                PlatformHandler::showExitView();
                settle();
                ASSERT_NE(box(), nullptr);
                EXPECT_EQ(box()->getName(), HostBox::kQuestionName);
                EXPECT_TRUE(answers->isExitViewPending());
                EXPECT_TRUE(log.contains(texts.question + "\" waits for exit-view yes|no"));
                expectLaidOutInside();
                // A tap on the backdrop must neither answer the question, which the next step
                // still needs open, nor reach the game, as the count below confirms.
                host->tap(stage::Vec2(20, 20));
                a.answer();
                // No frames are run after the back key or the driver's answer: the box has to be
                // gone as soon as the answer is given.
                EXPECT_EQ(box(), nullptr);
                EXPECT_FALSE(answers->isExitViewPending());
                EXPECT_EQ(answers->isQuitRequested(), a.quits);
                EXPECT_FALSE(answers->answerExitView(true)) << "one answer per question";
                EXPECT_EQ(gameTouches, 0);
                EXPECT_EQ(gameBacks, 0);
            }
        }
    }
}

TEST_F(HostBoxTest, BoxesFollowTheRunningSceneAndTheWindowsSizeUntilDismissed) {
    open(stage::Size(450, 800), stage::Language::English);
    PlatformHandler::showExitView();
    settle();
    stage::Director* director = stage::Director::getInstance();
    director->replaceScene(stage::Scene::create());
    settle();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->getParent(), director->getRunningScene());
    host->view()->setFrameSize(720, 1600);
    // With the width fixed at 750, the height follows the frame instead of the 1334 given here:
    // 1600 * 750 / 720 = 1666.7.
    host->view()->setDesignResolutionSize(750, 1334, stage::ResolutionPolicy::FixedWidth);
    settle();
    EXPECT_EQ(box()->laidOutFor(), director->getVisibleSize());
    EXPECT_NEAR(box()->getContentSize().height, 1666.7, 0.5);
    expectLaidOutInside();

    PlatformHandler::showAbout();
    EXPECT_EQ(box()->getName(), HostBox::kQuestionName) << "an open question stays";
    // The game closes under the boxes (a page's quit): the question goes unanswered, the about box too.
    answers->dismissBoxes();
    EXPECT_EQ(box(), nullptr);
    EXPECT_FALSE(answers->isExitViewPending());
    EXPECT_FALSE(answers->isQuitRequested());
    // Opening a box again shows that dismissing leaves the host usable. This one is dismissed
    // without a single frame having run, so during its pop-in.
    PlatformHandler::showAbout();
    ASSERT_NE(box(), nullptr);
    answers->dismissBoxes();
    EXPECT_EQ(box(), nullptr);
}

TEST_F(HostBoxTest, AResizeLaysTheOpenBoxOutAtOnceKeepingItsViewAndScroll) {
    // A frame 750 pixels wide equals the design width, so one unit is one pixel and the sizes
    // below can be read as either.
    open(stage::Size(750, 1000), stage::Language::English);
    PlatformHandler::showAbout();
    settle();
    ASSERT_NE(box(), nullptr);
    box()->showLicence(true);
    const float end = box()->maxLicenceScroll();
    // Standing at the very end is the case that matters: when the taller view shortens the scroll
    // range, the old position lies beyond it and has to be pulled back.
    box()->scrollLicenceBy(end);  // at the text's end
    // No frame between: the director's notice lays the box out. A taller view shows more: the end comes sooner.
    host->view()->setFrameSize(750, 1334);
    EXPECT_EQ(box()->laidOutFor(), stage::Size(750, 1334));
    EXPECT_TRUE(box()->isShowingLicence());
    EXPECT_LT(box()->maxLicenceScroll(), end);
    EXPECT_FLOAT_EQ(box()->licenceScroll(), box()->maxLicenceScroll()) << "the scroll kept within the text";
    expectLaidOutInside();
    // A notch and a home indicator: the box stands in the middle of what they leave.
    host->view()->setSafeAreaInsets({.left = 0, .right = 0, .top = 90, .bottom = 30});
    const stage::Rect body = worldBox(named(box(), "box"));
    // The insets leave 1334 - 90 - 30 = 1214 units, whose middle is 607 above the bottom inset, at
    // 637. Centring on the full window would give 667.
    EXPECT_NEAR(body.midY(), 30 + (1334 - 120) / 2.0f, 0.01f);
    EXPECT_LE(body.maxY(), 1334 - 90);
    EXPECT_GE(body.minY(), 30);
}

// With nobody to answer, a pending question would wait forever, so the call only logs and leaves
// nothing open. The box is looked for straight after the calls, as `openBox` reports a new one
// without any frame.
TEST_F(HostBoxTest, HeadlessWithoutTheDriverNothingIsDrawnAndNothingWaits) {
    open(stage::Size(450, 800), stage::Language::English, HostAnswers::Asker::Nobody);
    stage::LogCapture log;
    PlatformHandler::showAbout();
    PlatformHandler::showExitView();
    EXPECT_EQ(box(), nullptr);
    EXPECT_FALSE(answers->isExitViewPending());
    EXPECT_TRUE(log.contains("showExitView: nobody to ask"));
}

TEST_F(HostAnswersTest, BannerStripStaysOverTheRunningSceneWhileShown) {
    // Declared before `answers`, so it is destroyed after it: the same order that `HostBoxTest`
    // keeps by hand.
    stage::HeadlessHost host(stage::Size(450, 800));
    stage::Director* director = stage::Director::getInstance();
    director->runWithScene(stage::Scene::create());
    HostAnswers answers(HostSettings{}, stage::Language::English, HostAnswers::Asker::Nobody);
    answers.registerAnswers();
    PlatformHandler::setBannerAdVisible(true);
    // Looked up right after the call, with no `syncOverlays` between: showing the strip attaches
    // it at once, and hiding it below removes it just as directly.
    stage::Node* shown = director->getRunningScene()->getChildByName(HostAnswers::kBannerName);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getContentSize(), stage::Size(750, 75)) << "0.1 W high across the visible width";
    EXPECT_EQ(shown->getPosition(), stage::Vec2(0, 0));
    EXPECT_GT(shown->getLocalZOrder(), 999) << "over the module's toasts";

    // A real banner stays on screen across a change of scene: the strip follows.
    director->replaceScene(stage::Scene::create());
    // The strip was a child of the old scene; this call is what brings it into the new one.
    answers.syncOverlays();
    EXPECT_NE(director->getRunningScene()->getChildByName(HostAnswers::kBannerName), nullptr);

    PlatformHandler::setBannerAdVisible(false);
    EXPECT_EQ(director->getRunningScene()->getChildByName(HostAnswers::kBannerName), nullptr);
    EXPECT_FALSE(answers.isBannerShown());
}

}  // namespace

// Going to the background and coming back in the middle of things: the splash, rolls, moves, jumps and
// knock-outs, panels popping in and out. Each test runs the same session twice from the same start, once straight
// through and once with many trips to the background (during which the host keeps ticking), and compares what is
// on screen after every foreground frame: nothing may be lost, doubled or moved in time. While in the background no
// frame, timer or action advances and the music is paused.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reliability_fixture.h"
#include "screens/HelpPanel.h"

namespace reliability {
namespace {

constexpr int kBackgroundTicks = 150;  // three seconds' worth of host ticks each time

class Lifecycle : public AppFixture {
protected:
    struct Step {
        int frame;
        std::function<void()> act;
    };

    /// The application started from scratch on a store that `prepare` writes, as after a kill.
    void launch(const std::function<void(StoreEdit&)>& prepare, bool splash) {
        forgetProcess();
        removeStoreFiles();
        {
            StoreEdit edit(storePath);
            prepare(edit);
        }
        interstitials = 0;
        rolls = 0;
        registerHost(splash);
        boot();
        RandomDice::setSeed(7);  // after the menu was made: both runs roll the same numbers
    }

    /// To the background for kBackgroundTicks host ticks and back; nothing may advance meanwhile.
    void backgroundTrip() {
        stage::Director* director = stage::Director::getInstance();
        const double time = director->getTotalTime();
        const uint64_t frames = director->getFrameCount();
        const int music = OroSoundEngine::getInstance()->getBgmAudioId();
        ludoModuleApplication()->enterBackground();
        for (int i = 0; i < kBackgroundTicks; ++i) host->frame();
        EXPECT_EQ(director->getTotalTime(), time) << "time ran in the background";
        EXPECT_EQ(director->getFrameCount(), frames);
        if (music != stage::AudioEngine::INVALID_AUDIO_ID) {
            EXPECT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Paused);
        }
        ludoModuleApplication()->enterForeground();
        if (music != stage::AudioEngine::INVALID_AUDIO_ID) {
            EXPECT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Playing);
        }
        ++trips;
    }

    /// `frames` foreground frames. Before frame i: the trip to the background when `pause(i)` says so, then the
    /// script's acts for i. What `observe` sees after every frame.
    std::vector<std::string> session(int frames, const std::vector<Step>& script, const std::function<bool(int)>& pause,
                                     const std::function<std::string()>& observe) {
        std::vector<std::string> seen;
        for (int i = 0; i < frames; ++i) {
            if (pause(i)) backgroundTrip();
            for (const Step& step : script) {
                if (step.frame == i) step.act();
            }
            host->frame();
            seen.push_back(observe());
        }
        return seen;
    }

    /// The running scene, the panels and their pop state, the board and its planes where there is one.
    std::string screen() const {
        std::ostringstream out;
        out.precision(4);
        out << (layer<MenuLayer>() ? "menu" : layer<GameLayer>() ? "game" : "other");
        for (stage::Node* child : scene()->getChildren()) {
            if (auto* p = dynamic_cast<BasePanel*>(child)) {
                out << " panel " << p->className() << " removing " << p->isRemoving();
                if (p->getPanelBody()) out << " scale " << p->getPanelBody()->getScale();
            }
        }
        if (LudoBoard* b = board()) {
            out << " seat " << b->getCurPlayerIndex() << " dice " << b->getDiceNumber() << " rolling "
                << b->getDice()->isRounding() << " rolls " << rolls;
            for (int key = 0; key < 16; ++key) {
                const PlanePiece* p = b->getPlane(key);
                if (p == nullptr) continue;
                out << " | " << p->getRouteGridIndex() << (p->getIsMoving() ? "m" : "") << " " << p->getPositionX()
                    << "," << p->getPositionY() << " " << p->getRotation();
            }
        }
        out << " ads " << interstitials;
        return out.str();
    }

    /// Counts the rolls that end: the dice's callback, wrapped around the board's own.
    void countRolls() {
        RandomDice* dice = board()->getDice();
        RandomDice::DiceOverCallback original = dice->getDiceOverCallback();
        dice->setDiceOverCallback([this, original](stage::Ref* sender) {
            ++rolls;
            original(sender);
        });
    }

    /// A finger down on a widget at one frame and up at the next: two steps of a script.
    void fingerOn(std::vector<Step>& script, int frame, std::function<stage::Node*()> widget) {
        auto point = std::make_shared<stage::Vec2>();
        script.push_back({frame, [this, point, widget] {
                              *point = centreOf(widget());
                              host->touchDown(*point);
                          }});
        script.push_back({frame + 1, [this, point] { host->touchUp(*point); }});
    }

    int trips = 0;
    int rolls = 0;
};

TEST_F(Lifecycle, TheSplashLastsThreeAndAHalfSecondsOfForegroundTime) {
    auto run = [this](const std::function<bool(int)>& pause) {
        launch([](StoreEdit& s) { s.fourComputers(); }, true);
        int frames = 0;
        for (; frames < 400 && layer<MenuLayer>() == nullptr; ++frames) {
            if (pause(frames)) backgroundTrip();
            host->frame();
        }
        return frames;
    };
    const int straight = run([](int) { return false; });
    const int interrupted = run([](int i) { return i == 0 || i == 1 || i == 90 || i == 173 || i == 174; });
    EXPECT_EQ(trips, 5);
    EXPECT_EQ(interrupted, straight);
    EXPECT_NEAR(straight * 0.02, 3.5, 0.021) << "frames of 0.02 s until the menu";
}

TEST_F(Lifecycle, RollsMovesAndKnockOutsGoOnExactlyAsWithoutTheTrips) {
    constexpr int kFrames = 15000;  // five minutes of a four-computer game
    auto run = [this](const std::function<bool(int)>& pause) {
        launch([](StoreEdit& s) { s.fourComputers(); }, false);
        EXPECT_TRUE(startFromMenu());
        countRolls();
        return session(kFrames, {}, pause, [this] { return screen(); });
    };
    const std::vector<std::string> straight = run([](int) { return false; });
    // Mid-roll, mid-step, mid-flight, during the pauses after a landing or a knock-out: wherever the frame falls.
    const std::vector<std::string> interrupted = run([this](int i) {
        LudoBoard* b = board();
        bool moving = false;
        for (int key = 0; key < 16; ++key) moving = moving || (b->getPlane(key) && b->getPlane(key)->getIsMoving());
        return i % 97 == 0 || (b->getDice()->isRounding() && i % 5 == 0) || (moving && i % 11 == 0);
    });
    EXPECT_GT(trips, 500);
    ASSERT_EQ(interrupted.size(), straight.size());
    for (std::size_t i = 0; i < straight.size(); ++i) {
        ASSERT_EQ(interrupted[i], straight[i]) << "after foreground frame " << i;
    }
    EXPECT_GT(rolls, 50) << "the session saw real play";
}

TEST_F(Lifecycle, PanelsPopInAndOutOnceWhateverTheTrips) {
    // Menu, start: the settings pop in; OK: the game, with the tutorial popping in 0.1 s later; back: it pops out.
    std::vector<Step> script;
    fingerOn(script, 5, [this] { return findNamed(layer<MenuLayer>(), "start"); });
    fingerOn(script, 30, [this]() -> stage::Node* {
        auto* settings = panel<SettingPanel>();
        stage::Node* body = settings->getPanelBody();
        const stage::Size s = body->getContentSize();
        const stage::Vec2 at = body->convertToWorldSpace(stage::Vec2(0.5f * s.width, 0.1f * s.height));
        stage::MenuItem* ok = nullptr;
        for (stage::MenuItem* item : menuItemsIn(settings)) {
            if (ok == nullptr || centreOf(item).distance(at) < centreOf(ok).distance(at)) ok = item;
        }
        return ok;
    });
    script.push_back({60, [this] { host->back(); }});
    auto run = [this, &script](const std::function<bool(int)>& pause) {
        launch(
            [](StoreEdit& s) {
                s.fourComputers();
                s->setBoolForKey(kGuidedKey, false);
            },
            false);
        return session(120, script, pause, [this] { return screen(); });
    };
    const std::vector<std::string> straight = run([](int) { return false; });
    const std::vector<std::string> interrupted =
        run([](int i) { return i == 6 || i == 7 || i == 9 || i == 31 || i == 34 || i == 36 || i == 61 || i == 63; });
    EXPECT_EQ(trips, 8);
    ASSERT_EQ(interrupted.size(), straight.size());
    for (std::size_t i = 0; i < straight.size(); ++i) {
        ASSERT_EQ(interrupted[i], straight[i]) << "after foreground frame " << i;
    }
    EXPECT_NE(straight[20].find("panel SettingPanel removing 0 scale 1"), std::string::npos) << straight[20];
    EXPECT_NE(straight[50].find("game"), std::string::npos);
    EXPECT_NE(straight[50].find("panel HelpPanel removing 0 scale 1"), std::string::npos) << straight[50];
    EXPECT_EQ(straight.back().find("panel"), std::string::npos) << "the tutorial has gone: " << straight.back();
}

TEST_F(Lifecycle, TheWinningFlightAndTheGameOverPanelHappenOnce) {
    // Seat 0, a computer, has one plane left, on the final square: its next move flies it home and wins.
    auto run = [this](const std::function<bool(int)>& pause) {
        launch([](StoreEdit& s) { s.fourComputers("0#1=0=1=0=1=0#0=1=56=57=57=57#2=1=-1=-1=-1=-1"); }, false);
        EXPECT_TRUE(startFromMenu());
        countRolls();
        return session(300, {}, pause, [this] { return screen(); });
    };
    const std::vector<std::string> straight = run([](int) { return false; });
    const std::vector<std::string> interrupted = run([this](int i) {
        const bool flying = board()->getPlane(0)->getIsMoving();
        return i % 3 == 0 && (board()->getDice()->isRounding() || flying || panel<GameOverPanel>() != nullptr);
    });
    EXPECT_GT(trips, 20);
    ASSERT_EQ(interrupted.size(), straight.size());
    for (std::size_t i = 0; i < straight.size(); ++i) {
        ASSERT_EQ(interrupted[i], straight[i]) << "after foreground frame " << i;
    }
    EXPECT_NE(straight.back().find("panel GameOverPanel removing 0 scale 1"), std::string::npos) << straight.back();
    EXPECT_NE(straight.back().find("rolls 1 "), std::string::npos) << "one roll, then the game was over";
    EXPECT_EQ(interstitials, 1) << "one advertisement asked for";
    EXPECT_EQ(straight.back().find("panel", straight.back().find("panel") + 1), std::string::npos) << "one panel";
}

}  // namespace
}  // namespace reliability

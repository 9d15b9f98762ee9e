/*
 * Checks the game's sound engine on a silent audio device, with a virtual clock and a scratch
 * store, so that sounds can run out without real waiting. Three stored switches, which a new
 * engine instance reads, decide whether music and effects may sound; tests that need other values
 * write them first and release the instance. Music is followed through the audio id the engine
 * remembers for it, while effects are counted by comparing ids taken before and after an action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/OroSoundEngine.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"
#include "utils/module_test_support.h"

namespace {

using stage::AudioEngine;
using stage::UserStore;

constexpr const char* kMusic = "sounds/ludo.mp3";
constexpr const char* kShortSound = "sounds/effect_arrive.wav";
constexpr const char* kEffect = "sounds/effect_button.wav";
constexpr int kInvalid = AudioEngine::INVALID_AUDIO_ID;

bool playing(int id) { return AudioEngine::getState(id) == AudioEngine::State::Playing; }

// Sounds started by `action`. The engine hands ids out in increasing order, so the ids taken by a probe before
// and after tell how many plays happened in between.
int soundsStartedBy(const std::function<void()>& action) {
    // If this probe gets id 7 and the action plays one sound, that sound takes 8 and the second
    // probe 9, so the result is 9 - 7 - 1 = 1. Both probes are stopped at once, and the
    // subtraction leaves them out of the count.
    const int before = AudioEngine::play2d(kEffect);
    AudioEngine::stop(before);
    action();
    const int after = AudioEngine::play2d(kEffect);
    AudioEngine::stop(after);
    return after - before - 1;
}

// The silent device on the director's virtual clock; a fresh sound engine per test reading a fresh store.
class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        storePath_ = (scratch_.path() / "store.sqlite").string();
        ASSERT_TRUE(UserStore::getInstance()->openFile(storePath_));
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        ASSERT_TRUE(AudioEngine::open(AudioEngine::Device::Silent));
        // Sound positions follow the director's clock, so host_.advance() moves a sound towards
        // its end at once, however long it lasts.
        AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
        // Drops an instance an earlier test may have left, so that the first sound() call of this
        // test builds one from the store just opened.
        OroSoundEngine::releaseInstance();
    }
    void TearDown() override {
        // The sound engine goes first, while the audio engine and the store are still open; the
        // time source is cleared only once the audio engine has ended.
        OroSoundEngine::releaseInstance();
        AudioEngine::end();
        AudioEngine::setTimeSource(nullptr);
        UserStore::getInstance()->close();
    }

    // Stored switches as a previous run left them.
    void storeSwitches(bool sound, bool bgm, bool effect) {
        UserStore* store = UserStore::getInstance();
        // The keys must match the engine's own to the letter: a missing key counts as on, so a
        // misspelt one would go unnoticed wherever a test stores true.
        store->setBoolForKey("dalfkalkdga1dlenable", sound);
        store->setBoolForKey("datdajfkladhbe2kjahgyuenable", bgm);
        store->setBoolForKey("datebfakkedh3dgeldenable", effect);
        store->flush();
    }

    // Asks for the instance on each call because tests release it midway; a pointer kept across
    // releaseInstance() would be stale.
    static OroSoundEngine* sound() { return OroSoundEngine::getInstance(); }

    // Declared first and so destroyed last: the director and the scratch directory both outlive
    // TearDown(), which still closes the store file.
    stage::HeadlessHost host_;
    ludo_test::ScratchDir scratch_;
    std::string storePath_;
};

TEST_F(SoundEngineTest, FirstStartPlaysMusicWithEverythingOn) {
    EXPECT_TRUE(sound()->isSoundEnable());
    EXPECT_EQ(sound(), OroSoundEngine::getInstance());
    sound()->playBgm(kMusic, true);
    const int id = sound()->getBgmAudioId();
    EXPECT_TRUE(playing(id));
    EXPECT_TRUE(AudioEngine::isLoop(id));
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
    EXPECT_EQ(sound()->getBgmFile(), kMusic);
    EXPECT_EQ(soundsStartedBy([] { sound()->playEffect(kEffect); }), 1);
}

TEST_F(SoundEngineTest, SameFileWhilePlayingRunsOnAndKeepsItsLoopFlag) {
    sound()->playBgm(kMusic, true);
    const int id = sound()->getBgmAudioId();
    host_.advance(1.0);
    // A repeated request for the file that is sounding takes no new id, and its different loop
    // argument is dropped too.
    EXPECT_EQ(soundsStartedBy([] { sound()->playBgm(kMusic, false); }), 0);
    EXPECT_EQ(sound()->getBgmAudioId(), id);
    EXPECT_TRUE(playing(id));
    EXPECT_TRUE(AudioEngine::isLoop(id));

    // The remembered loop flag is still the first one: music restarted by the switch loops.
    sound()->setSoundEnable(false);
    sound()->setSoundEnable(true);
    const int again = sound()->getBgmAudioId();
    EXPECT_NE(again, id);
    EXPECT_TRUE(playing(again));
    EXPECT_TRUE(AudioEngine::isLoop(again));
}

TEST_F(SoundEngineTest, RememberedMusicThatEndedStartsAgain) {
    sound()->playBgm(kShortSound, false);
    const int first = sound()->getBgmAudioId();
    ASSERT_TRUE(playing(first));
    // A tenth of a second past the end makes sure the unlooped sound is over. The engine still
    // remembers the file at this point, so the next request shows that a remembered name alone
    // does not count as playing.
    host_.advance(AudioEngine::getDuration(first) + 0.1);
    ASSERT_FALSE(playing(first));

    sound()->playBgm(kShortSound, false);
    const int second = sound()->getBgmAudioId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(playing(second));
}

TEST_F(SoundEngineTest, AnotherFileReplacesTheMusic) {
    sound()->playBgm(kMusic, true);
    const int first = sound()->getBgmAudioId();
    sound()->playBgm(kShortSound, false);
    EXPECT_FALSE(playing(first));
    EXPECT_TRUE(playing(sound()->getBgmAudioId()));
    EXPECT_FALSE(AudioEngine::isLoop(sound()->getBgmAudioId()));
    EXPECT_EQ(sound()->getBgmFile(), kShortSound);
}

TEST_F(SoundEngineTest, MusicAskedForWhileOffStartsWhenSoundIsSwitchedOn) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        // The stored values are written afresh in each pass, because the first pass ends by
        // switching the sound on, and releasing the instance makes the next sound() call read
        // them.
        storeSwitches(false, true, true);
        OroSoundEngine::releaseInstance();
        ASSERT_FALSE(sound()->isSoundEnable());
        EXPECT_EQ(soundsStartedBy([loop] { sound()->playBgm(kMusic, loop); }), 0);
        EXPECT_EQ(sound()->getBgmAudioId(), kInvalid);
        EXPECT_EQ(sound()->getBgmFile(), kMusic);

        sound()->setSoundEnable(true);
        const int id = sound()->getBgmAudioId();
        EXPECT_TRUE(playing(id));
        EXPECT_EQ(AudioEngine::isLoop(id), loop);
    }
}

TEST_F(SoundEngineTest, EmptyFileStopsAndForgetsTheMusic) {
    sound()->playBgm(kMusic, true);
    const int id = sound()->getBgmAudioId();
    sound()->playBgm("", false);
    EXPECT_FALSE(playing(id));
    EXPECT_EQ(sound()->getBgmAudioId(), kInvalid);
    EXPECT_EQ(sound()->getBgmFile(), "");

    // Turning the sound off and on restarts remembered music, so a count of 0 here shows that the
    // empty name really cleared it.
    sound()->setSoundEnable(false);
    EXPECT_EQ(soundsStartedBy([] { sound()->setSoundEnable(true); }), 0);
    EXPECT_EQ(sound()->getBgmAudioId(), kInvalid);
}

TEST_F(SoundEngineTest, SwitchingOffStopsTheMusicButNotEffectsAlreadySounding) {
    sound()->playBgm(kMusic, true);
    const int music = sound()->getBgmAudioId();
    // As the sound button does it: its effect first, then the switch, so switching off is heard...
    const int probe = AudioEngine::play2d(kEffect);
    AudioEngine::stop(probe);
    sound()->playEffect(kShortSound);
    // playEffect() gives the test no id, so it is worked out from the probe: a probe of 5 means
    // the effect got 6. This holds only while nothing else is played between the two calls.
    const int effect = probe + 1;  // ids are handed out in increasing order
    ASSERT_TRUE(playing(effect));
    sound()->setSoundEnable(false);
    EXPECT_FALSE(playing(music));
    EXPECT_EQ(sound()->getBgmAudioId(), kInvalid);
    EXPECT_EQ(sound()->getBgmFile(), kMusic);
    EXPECT_TRUE(playing(effect));

    // ...and switching on is not.
    EXPECT_EQ(soundsStartedBy([] { sound()->playEffect(kEffect); }), 0);
    sound()->setSoundEnable(true);
    EXPECT_TRUE(playing(sound()->getBgmAudioId()));
}

TEST_F(SoundEngineTest, EachStoredSwitchSilencesItsOwnKind) {
    struct Case {
        bool bgm, effect;
    };
    // The case with both switches on is left to the first test, where an empty store gives the
    // same result.
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "music " << c.bgm << ", effects " << c.effect);
        storeSwitches(true, c.bgm, c.effect);
        OroSoundEngine::releaseInstance();
        ASSERT_TRUE(sound()->isSoundEnable());
        sound()->playBgm(kMusic, true);
        EXPECT_EQ(playing(sound()->getBgmAudioId()), c.bgm);
        EXPECT_EQ(soundsStartedBy([] { sound()->playEffect(kEffect); }), c.effect ? 1 : 0);
    }
}

TEST_F(SoundEngineTest, SwitchingToTheSameValueWritesNothing) {
    sound()->setSoundEnable(true);
    UserStore* store = UserStore::getInstance();
    EXPECT_FALSE(store->hasKey("dalfkalkdga1dlenable"));
    EXPECT_FALSE(store->hasKey("datdajfkladhbe2kjahgyuenable"));
    EXPECT_FALSE(store->hasKey("datebfakkedh3dgeldenable"));
}

TEST_F(SoundEngineTest, SwitchingStoresAllThreeSwitchesDurably) {
    storeSwitches(true, false, true);
    UserStore::getInstance()->removeKey("datebfakkedh3dgeldenable");  // absent: on
    UserStore::getInstance()->flush();
    // Only the main switch changes. Music keeps its stored off, and the effects switch, which has
    // no key, is written out with its default of on.
    sound()->setSoundEnable(false);

    // Reopening drops anything not flushed.
    ASSERT_TRUE(UserStore::getInstance()->openFile(storePath_));
    UserStore* store = UserStore::getInstance();
    // Each default passed here is the opposite of the expected value, so a key that was never
    // saved fails the check instead of passing by luck.
    EXPECT_FALSE(store->getBoolForKey("dalfkalkdga1dlenable", true));
    EXPECT_FALSE(store->getBoolForKey("datdajfkladhbe2kjahgyuenable", true));
    EXPECT_TRUE(store->hasKey("datebfakkedh3dgeldenable"));
    EXPECT_TRUE(store->getBoolForKey("datebfakkedh3dgeldenable", false));

    OroSoundEngine::releaseInstance();
    EXPECT_FALSE(sound()->isSoundEnable());
}

TEST_F(SoundEngineTest, VolumeAppliesOnlyToMusicSounding) {
    sound()->setBgmVolume(0.3f);  // nothing sounding: ignored
    sound()->playBgm(kMusic, true);
    const int id = sound()->getBgmAudioId();
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
    sound()->setBgmVolume(0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.5f);

    // Not remembered: music started later plays at full volume.
    sound()->setSoundEnable(false);
    // Switching off has stopped the music, so this call finds nothing to act on. Were the value
    // kept, the restarted music would play at 0.2 and not at 1.0.
    sound()->setBgmVolume(0.2f);
    sound()->setSoundEnable(true);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(sound()->getBgmAudioId()), 1.0f);
}

TEST_F(SoundEngineTest, EmptyOrUnplayableFilesPlayNothing) {
    EXPECT_EQ(soundsStartedBy([] { sound()->playEffect(""); }), 0);

    // A file that cannot be played leaves the music wanted; the next request tries again.
    sound()->playBgm("sounds/missing.mp3", true);
    // The name is kept although no id was obtained, so a failed start must not be read as no music
    // wanted.
    EXPECT_EQ(sound()->getBgmAudioId(), kInvalid);
    EXPECT_EQ(sound()->getBgmFile(), "sounds/missing.mp3");
    sound()->playBgm(kMusic, true);
    EXPECT_TRUE(playing(sound()->getBgmAudioId()));
}

}  // namespace

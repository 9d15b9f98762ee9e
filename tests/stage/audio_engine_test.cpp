/*
 * Plays generated WAV files through the audio engine and follows the returned ids until they end.
 * One fixture runs the shared cases decoded on the device, streamed on the device and on the
 * silent back end; two derived fixtures hold cases for exact time and for running out of channels.
 * A test writes a tone with sound(), starts it and lets time go by with pass(), which sleeps or
 * moves a clock to suit the back end. The engine's state belongs to the whole process, so SetUp
 * configures it before opening and TearDown ends it before resetting the configuration. The last
 * test works without the fixture and does its own opening and clean-up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/audio_engine.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using State = AudioEngine::State;

// Writes the low byte first, as WAV requires, whatever the host's byte order: 22050, or 0x5622,
// goes out as 22 56.
void put16(std::ofstream& out, uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}

// The low half goes first, so together with put16 the four bytes run from lowest to highest.
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A 16-bit mono PCM tone of `seconds`.
void writeWav(const fs::path& path, double seconds, uint32_t rate = 22050) {
    // Rounding keeps 0.3 s at 6615 frames even if the product lands just below a whole number.
    // Zero seconds gives a well-formed header with no samples, which the unplayable-file test
    // uses.
    const auto frames = static_cast<uint32_t>(std::lround(seconds * rate));
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format chunk holds 16 bytes. After the sample rate come bytes per second (44100 at the
    // default rate), bytes per frame and bits per sample, which must agree with one another.
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // A 440 Hz sine with a peak of 8000, well inside the 16-bit range. Negative samples go
        // through int16_t first, because converting a negative double straight to an unsigned type
        // is undefined.
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * std::numbers::pi * 440 / rate))));
    }
}

struct Backend {
    const char* name;
    AudioEngine::Device device;
    double streamingThreshold;  // 0: every file streams (one at a time), the rest decode on demand
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }
// The result becomes part of the test's name, so back-end names must keep to letters and digits,
// without spaces.
std::string backendName(const ::testing::TestParamInfo<Backend>& backend) { return backend.param.name; }

// Time passes for real on the device (the dummy driver consumes samples at the device's rate) and on a
// hand-driven clock on the silent back end. The same cases run on both.
class AudioEngineTest : public ::testing::TestWithParam<Backend> {
protected:
    // The final 0 keeps a driver already chosen in the environment; otherwise the dummy one lets
    // the device cases run without sound hardware. It has to be set before the first open.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

    void SetUp() override {
        // The counter separates tests within one process, and the process id separates processes
        // running at the same time.
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("audio_engine_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir_);
        // The lambda reads now_ through this, so each step made by pass() is seen at once.
        // TearDown has to take it out again before the fixture is destroyed.
        AudioEngine::setTimeSource([this] { return now_; });
        AudioEngine::setStreamingThreshold(GetParam().streamingThreshold);
        ASSERT_TRUE(AudioEngine::open(GetParam().device));
        // The engine falls back to silence when no device opens. silent() goes by the parameter,
        // so after such a fallback pass() would sleep while now_ stood still and sounds would not
        // end; the check stops the test here instead.
        ASSERT_EQ(AudioEngine::isSilent(), GetParam().device == AudioEngine::Device::Silent);
    }

    void TearDown() override {
        // The engine ends first, while its time source still points at a live fixture and the
        // sound files still exist.
        AudioEngine::end();
        AudioEngine::setTimeSource(nullptr);
        AudioEngine::setStreamingThreshold(10);
        fs::remove_all(dir_);
    }

    bool silent() const { return GetParam().device == AudioEngine::Device::Silent; }

    std::string sound(const std::string& name, double seconds) {
        const fs::path path = dir_ / name;
        writeWav(path, seconds);
        return path.string();
    }

    // On the device a sleep may last longer than asked, so the shared cases leave wide margins;
    // exact lengths are checked on the silent clock alone.
    void pass(double seconds) {
        if (silent()) {
            now_ += seconds;
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }
    }

    // Lets time pass until `id` ends, at most `bound` seconds (generous: the device may lag under load).
    bool waitForEnd(int id, double bound = 10) {
        // Counts the time asked for, not measured, so on a slow machine the real wait can exceed
        // the bound. An ended id answers Error, and the check after the loop catches a sound that
        // ended during the last step.
        for (double waited = 0; waited < bound; waited += 0.005) {
            if (AudioEngine::getState(id) == State::Error) return true;
            pass(0.005);
        }
        return AudioEngine::getState(id) == State::Error;
    }

    fs::path dir_;
    // In seconds. pass() moves it for the silent back end only.
    double now_ = 100;
};

TEST_P(AudioEngineTest, PlayGivesAPlayingIdThatStopEnds) {
    const std::string tone = sound("tone.wav", 2.0);
    const int id = AudioEngine::play2d(tone);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(id), State::Playing);
    EXPECT_FALSE(AudioEngine::isLoop(id));
    EXPECT_NEAR(AudioEngine::getDuration(id), 2.0, 0.01);

    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), State::Error);
    // A negative duration marks an id the engine no longer knows, so it cannot be confused with a
    // very short sound.
    EXPECT_LT(AudioEngine::getDuration(id), 0) << "a stopped id is forgotten";
    AudioEngine::stop(id);  // twice is harmless

    const int again = AudioEngine::play2d(tone, true);
    EXPECT_NE(again, id);
    EXPECT_EQ(AudioEngine::getState(again), State::Playing);
    EXPECT_TRUE(AudioEngine::isLoop(again));
}

TEST_P(AudioEngineTest, ANonLoopingSoundEndsByItself) {
    const int id = AudioEngine::play2d(sound("blip.wav", 0.4));
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(id), State::Playing);
    EXPECT_TRUE(waitForEnd(id));
}

TEST_P(AudioEngineTest, LoopingFollowsTheFlagWhilePlaying) {
    const std::string blip = sound("blip.wav", 0.3);
    const int looping = AudioEngine::play2d(blip, true);
    // One second is more than three passes of the 0.3 s file, so a sound that ignored the flag
    // would have ended by now.
    pass(1.0);
    EXPECT_EQ(AudioEngine::getState(looping), State::Playing) << "a looping sound plays past its length";
    AudioEngine::setLoop(looping, false);
    EXPECT_FALSE(AudioEngine::isLoop(looping));
    EXPECT_TRUE(waitForEnd(looping, 10)) << "looping off ends it at the end of its pass";

    const int once = AudioEngine::play2d(blip);
    // Set right after the start, well before the 0.3 s run out; an ended id could no longer be
    // made to loop.
    AudioEngine::setLoop(once, true);
    pass(1.0);
    EXPECT_EQ(AudioEngine::getState(once), State::Playing) << "a one-shot turned looping keeps playing";
    EXPECT_TRUE(AudioEngine::isLoop(once));
}

TEST_P(AudioEngineTest, PauseAllHoldsSoundsUntilResumeAll) {
    const std::string tone = sound("tone.wav", 1.0);
    const int held = AudioEngine::play2d(tone);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(held), State::Paused);
    // Longer than the whole tone, so a sound that kept running behind its pause would be over and
    // no longer Paused.
    pass(1.5);
    EXPECT_EQ(AudioEngine::getState(held), State::Paused) << "a paused sound does not run out";

    // pauseAll acts on the sounds present at the call and is not a lasting mode, so a later start
    // plays at once. The second pauseAll then catches this one too, and stopping it must leave the
    // held sound's pause alone.
    const int later = AudioEngine::play2d(tone, true);
    EXPECT_EQ(AudioEngine::getState(later), State::Playing) << "sounds started while paused play";
    AudioEngine::pauseAll();
    AudioEngine::stop(later);

    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(held), State::Playing);
    EXPECT_TRUE(waitForEnd(held)) << "a resumed sound plays on to its end";

    // A stopped paused sound leaves no pause behind on its channel.
    AudioEngine::pauseAll();
    AudioEngine::stopAll();
    AudioEngine::resumeAll();
    const int fresh = AudioEngine::play2d(sound("blip.wav", 0.3));
    EXPECT_TRUE(waitForEnd(fresh));
}

TEST_P(AudioEngineTest, VolumeIsClampedAndKeptPerId) {
    const std::string tone = sound("tone.wav", 2.0);
    const int id = AudioEngine::play2d(tone, false, 0.5f);
    const int other = AudioEngine::play2d(tone, false, 3.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(other), 1.0f);

    struct Case {
        float set;
        float expected;
    };
    // Values outside 0 to 1 go to the nearer end: 2 becomes 1 and -1 becomes 0. NaN needs its own
    // care, since its comparisons are false and an ordinary clamp would let it through; it has to
    // come out as 0.
    for (const Case& c : {Case{0.25f, 0.25f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f}, Case{0.0f, 0.0f},
                          Case{1.0f, 1.0f}}) {
        AudioEngine::setVolume(id, c.set);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), c.expected) << "set " << c.set;
    }
    // The other id plays the same file, so this shows that volume belongs to the id and not to the
    // cached sound.
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(other), 1.0f);
    EXPECT_EQ(AudioEngine::getState(id), State::Playing) << "volume 0 is silence, not a stop";

    AudioEngine::stop(id);
    AudioEngine::setVolume(id, 0.7f);
    // A stopped id reports 0, and the 0.7 set after the stop is not kept.
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
}

TEST_P(AudioEngineTest, UnplayableFilesLogOneLineOnceAndAreNotTriedAgainUntilUncached) {
    const fs::path garbage = dir_ / "garbage.wav";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // engine reads it.
    std::ofstream(garbage) << "this is not a sound at all";
    const fs::path empty = dir_ / "empty.wav";
    writeWav(empty, 0);
    const fs::path folder = dir_ / "folder.wav";
    fs::create_directories(folder);
    // Sparse: 6 GiB that take no disk, refused by their size before a byte is read.
    const fs::path huge = dir_ / "huge.wav";
    writeWav(huge, 0.1);
    // The start is a valid WAV, so size is the one ground for refusal. The ull matters because 6
    // << 30 does not fit an int; the result, 6442450944, is also more than 32 bits can hold.
    fs::resize_file(huge, 6ull << 30);

    const struct {
        fs::path file;
        const char* cause;
    } cases[] = {
        {dir_ / "missing.wav", "cannot find"},
        {garbage, "cannot load"},
        {empty, "no samples"},
        {folder, "cannot find"},
        {huge, "it is 6442450944 bytes, over the 33554432-byte bound for a sound"},
    };
    for (const auto& c : cases) {
        // A new capture for each file starts the count at zero, so the single expected line
        // belongs to this file.
        LogCapture capture;
        EXPECT_EQ(AudioEngine::play2d(c.file.string()), AudioEngine::INVALID_AUDIO_ID) << c.file;
        ASSERT_EQ(capture.lines().size(), 1u) << c.file;
        EXPECT_EQ(capture.count(c.file.string()), 1) << capture.lines()[0];
        EXPECT_EQ(capture.count(c.cause), 1) << capture.lines()[0];
        // Neither three more plays nor a preload may add a line, so a sound asked for repeatedly
        // does not flood the log.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(AudioEngine::play2d(c.file.string()), AudioEngine::INVALID_AUDIO_ID);
        AudioEngine::preload(c.file.string());
        EXPECT_EQ(capture.lines().size(), 1u) << "a file that failed is remembered: " << capture.lines().back();
    }

    // The file is now a good sound, yet it is still refused: the failure is remembered by path,
    // and a change on disk does not clear it. uncache does.
    writeWav(garbage, 0.5);
    EXPECT_EQ(AudioEngine::play2d(garbage.string()), AudioEngine::INVALID_AUDIO_ID) << "not read again";
    AudioEngine::uncache(garbage.string());
    EXPECT_NE(AudioEngine::play2d(garbage.string()), AudioEngine::INVALID_AUDIO_ID) << "uncaching forgets the failure";

    LogCapture capture;
    EXPECT_EQ(AudioEngine::play2d(""), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_P(AudioEngineTest, IdsAreNeverReusedAndOldIdsControlNothing) {
    const std::string blip = sound("blip.wav", 0.3);
    const std::string tone = sound("tone.wav", 2.0);
    const int first = AudioEngine::play2d(blip);
    // The first sound ends while nobody asks; the next one may take over its channel or stream.
    pass(1.0);
    const int second = AudioEngine::play2d(tone);
    ASSERT_NE(second, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(second, first);
    // On the device the first sound may lag, so its end is made certain before its old id is used.
    // The volume, loop and stop calls after it must not reach the second sound, even if that one
    // took over the first one's channel.
    EXPECT_TRUE(waitForEnd(first));
    AudioEngine::setVolume(first, 0.1f);
    AudioEngine::setLoop(first, true);
    AudioEngine::stop(first);
    EXPECT_EQ(AudioEngine::getState(second), State::Playing);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(second), 1.0f);
    EXPECT_FALSE(AudioEngine::isLoop(second));

    std::set<int> ids{first, second};
    std::vector<int> many;
    for (int i = 0; i < 40; ++i) many.push_back(AudioEngine::play2d(tone, true));  // more than the first channels
    for (int id : many) {
        // insert reports false for a value already in the set, so this catches an id repeated
        // among the forty as well as one equal to the first two.
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
        EXPECT_EQ(AudioEngine::getState(id), State::Playing) << id;
    }
    AudioEngine::stopAll();
    for (int id : many) EXPECT_EQ(AudioEngine::getState(id), State::Error);

    AudioEngine::end();
    // end() closed the engine, so it is opened again on the same device. An id handed out before
    // must still not come back, or code holding an old one could control a new sound.
    ASSERT_TRUE(AudioEngine::open(GetParam().device));
    const int afterEnd = AudioEngine::play2d(tone);
    EXPECT_EQ(ids.count(afterEnd), 0u) << "ids stay unique across end()";
}

TEST_P(AudioEngineTest, TheCacheKeepsDecodedFilesUntilUncached) {
    const std::string file = sound("changing.wav", 1.0);
    const int first = AudioEngine::play2d(file, true);
    // Replaces the file on disk while the first sound still plays. The length tells which version
    // was used: 1 s is the cached one, 2 s the one read after uncache.
    writeWav(file, 2.0);
    const int cached = AudioEngine::play2d(file, true);
    EXPECT_NEAR(AudioEngine::getDuration(cached), 1.0, 0.01) << "a cached file is not read again";

    AudioEngine::uncache(file);
    EXPECT_EQ(AudioEngine::getState(first), State::Playing) << "uncaching does not cut sounds playing it";
    const int reloaded = AudioEngine::play2d(file, true);
    EXPECT_NEAR(AudioEngine::getDuration(reloaded), 2.0, 0.01);

    const std::string preloaded = sound("preloaded.wav", 0.5);
    AudioEngine::preload(preloaded);
    // With the file gone, the play below can succeed only from what preload kept.
    fs::remove(preloaded);
    EXPECT_NE(AudioEngine::play2d(preloaded), AudioEngine::INVALID_AUDIO_ID) << "preload keeps the decoded file";
}

TEST_P(AudioEngineTest, TwoLongSoundsPlayAtOnce) {
    // With every file streamed, the second cannot have the single stream and is decoded instead.
    const int music = AudioEngine::play2d(sound("music.wav", 2.0), true);
    const int other = AudioEngine::play2d(sound("other.wav", 2.0), true);
    EXPECT_EQ(AudioEngine::getState(music), State::Playing);
    EXPECT_EQ(AudioEngine::getState(other), State::Playing);
    // In the streaming case this may free the single stream for the third sound. Neither the stop
    // nor the third sound's start and end may disturb the one still playing.
    AudioEngine::stop(music);
    EXPECT_EQ(AudioEngine::getState(other), State::Playing);
    const int third = AudioEngine::play2d(sound("third.wav", 0.3));
    EXPECT_TRUE(waitForEnd(third));
    EXPECT_EQ(AudioEngine::getState(other), State::Playing);
}

TEST_P(AudioEngineTest, PlaysMp3) {
    // The test needs an outside encoder and is skipped, not failed, where there is none.
    if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
    const std::string wav = sound("source.wav", 1.0);
    const std::string mp3 = (dir_ / "effect.mp3").string();
    ASSERT_EQ(std::system(("lame --quiet '" + wav + "' '" + mp3 + "'").c_str()), 0);
    const int id = AudioEngine::play2d(mp3);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(id), State::Playing);
    EXPECT_NEAR(AudioEngine::getDuration(id), 1.0, 0.1) << "the encoder pads by a few frames, no more";
    EXPECT_TRUE(waitForEnd(id));
}

// Thresholds are in seconds: 1e9 is longer than any sound here, so nothing streams, while 0 makes
// every file a candidate for the stream.
INSTANTIATE_TEST_SUITE_P(Backends, AudioEngineTest,
                         ::testing::Values(Backend{"DecodedOnDevice", AudioEngine::Device::Automatic, 1e9},
                                           Backend{"StreamedOnDevice", AudioEngine::Device::Automatic, 0},
                                           Backend{"Silent", AudioEngine::Device::Silent, 1e9}),
                         backendName);

// The silent back end keeps exact time on its clock.
class SilentAudioEngineTest : public AudioEngineTest {};

// Checks both sides of each end: one tick before it the sound still plays, and exactly on it the
// sound is over. The 0.5 s file has exactly 11025 frames, so its length adds no rounding of its
// own.
TEST_P(SilentAudioEngineTest, SoundsLastExactlyTheirDecodedLength) {
    constexpr double tick = 1.0 / 1024;  // binary fractions keep the clock's sums exact
    const std::string half = sound("half.wav", 0.5);
    const int once = AudioEngine::play2d(half);
    pass(0.5 - tick);
    EXPECT_EQ(AudioEngine::getState(once), State::Playing);
    pass(tick);
    EXPECT_EQ(AudioEngine::getState(once), State::Error);

    const int paused = AudioEngine::play2d(half);
    pass(0.25);
    AudioEngine::pauseAll();
    // A minute on the clock while paused. The sound has played 0.25 s and must still have exactly
    // 0.25 s left after the resume.
    pass(60);
    AudioEngine::resumeAll();
    pass(0.25 - tick);
    EXPECT_EQ(AudioEngine::getState(paused), State::Playing) << "paused time does not count";
    pass(tick);
    EXPECT_EQ(AudioEngine::getState(paused), State::Error);

    const int looping = AudioEngine::play2d(half, true);
    // Passes of 0.5 s put this halfway through the third, which runs from 1.0 to 1.5. Switching
    // the loop off lets that pass finish, so 0.25 s remain.
    pass(1.25);
    AudioEngine::setLoop(looping, false);
    pass(0.25 - tick);
    EXPECT_EQ(AudioEngine::getState(looping), State::Playing) << "the third pass plays to its end";
    pass(tick);
    EXPECT_EQ(AudioEngine::getState(looping), State::Error);
}

INSTANTIATE_TEST_SUITE_P(Backends, SilentAudioEngineTest,
                         ::testing::Values(Backend{"Silent", AudioEngine::Device::Silent, 1e9}), backendName);

// On the device, channels run out when sounds start faster than they end.
class DeviceAudioEngineTest : public AudioEngineTest {};

// A refusal that lasts is logged once, not at every sound; again only after a sound has started in between.
TEST_P(DeviceAudioEngineTest, EveryChannelBusyIsLoggedOncePerSpell) {
    // Long and looping, so no channel comes free by itself while the test counts refusals.
    const std::string tone = sound("tone.wav", 5.0);
    std::vector<int> playing;
    for (int i = 0; i < 256; ++i) playing.push_back(AudioEngine::play2d(tone, true));
    for (int id : playing) ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    // Starts after the channels are filled, so it sees the refusals alone. The same capture stays
    // in use to the end, which is why the last count is 2 and not 1.
    LogCapture log;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(AudioEngine::play2d(tone, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(log.count("all 256 channels are busy"), 1);

    AudioEngine::stop(playing.back());
    // This start ends the first spell of refusals and takes the only free channel, so the next
    // play is refused and may log again.
    EXPECT_NE(AudioEngine::play2d(tone, true), AudioEngine::INVALID_AUDIO_ID) << "a freed channel is used again";
    EXPECT_EQ(AudioEngine::play2d(tone, true), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(log.count("all 256 channels are busy"), 2);
}

// With nothing streamed, the 256 looping sounds all count against the channels, and the next one
// has nowhere else to go.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceAudioEngineTest,
                         ::testing::Values(Backend{"DecodedOnDevice", AudioEngine::Device::Automatic, 1e9}),
                         backendName);

TEST(AudioEngineDevice, FallsBackToSilenceWhenNoDeviceOpens) {
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer getenv returned. From then on the
    // pointer only tells whether the variable was set at all.
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture capture;
    EXPECT_TRUE(AudioEngine::open()) << "sounds still decode";
    EXPECT_TRUE(AudioEngine::isSilent());
    EXPECT_EQ(capture.count("no sound device"), 1);

    const fs::path file = fs::temp_directory_path() / ("audio_engine_fallback_" + std::to_string(getpid()) + ".wav");
    // There is no fixture here to make or remove a directory, so the file goes straight into the
    // temporary one under a name with the process id.
    writeWav(file, 0.5);
    const int id = AudioEngine::play2d(file.string());
    EXPECT_EQ(AudioEngine::getState(id), State::Playing);
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.5, 0.01);

    AudioEngine::end();
    fs::remove(file);
    // Puts the environment back as it was, telling an unset variable from a set one. Otherwise the
    // made-up driver would stay for later suites, whose setup does not overwrite an existing
    // value. The checks above are EXPECTs, so this runs even when one fails.
    if (previous) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

}  // namespace
}  // namespace stage

// The audio engine: sound effects and music by file name, each playing sound known by an id.
//
// Two back ends behind the same calls: the sound device (SDL_mixer), or a silent one when no device opens, on
// which a sound still "plays" for its decoded length on a clock that tests can drive. Short sounds are decoded
// once and cached by name; long ones (music) are streamed from their file. A file that is missing, larger than a
// sound may be (FileKind::Sound) or cannot be decoded logs one line naming it and yields INVALID_AUDIO_ID; it
// is remembered as failed, so later plays of it fail at once and log nothing, until it is uncached. Nothing
// reaches the caller. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace stage {

class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    /// Initialising is never reported: a sound is decoded before play2d returns.
    enum class State { Error = -1, Initialising = 0, Playing = 1, Paused = 2 };
    /// Automatic: the sound device, or Silent when none opens (one log line says so).
    enum class Device { Automatic, Silent };

    /// Plays a resource (resolved through FileUtils; decoded and cached on first use) at `volume` (0..1,
    /// clamped). Returns a new id, never one given out before, or INVALID_AUDIO_ID when it cannot be played.
    /// Opens the Automatic back end if none is open.
    static int play2d(const std::string& file, bool loop = false, float volume = 1.0f);
    /// Stops the sound at once; its id is forgotten. Unknown ids are ignored, as in every call below.
    static void stop(int id);
    static void stopAll();
    /// Playing or Paused; Error for an id that is unknown, stopped or has ended by itself.
    static State getState(int id);
    static void setVolume(int id, float volume);  // 0..1, clamped
    /// The volume last set (0 for an unknown id).
    static float getVolume(int id);
    /// Pauses every sound now playing; sounds started afterwards play. resumeAll resumes exactly those.
    static void pauseAll();
    static void resumeAll();
    /// Takes effect on a sound already playing: looping off lets it end at the end of the current pass.
    static void setLoop(int id, bool loop);
    static bool isLoop(int id);
    /// Seconds of one pass of the sound (its decoded length); negative for an unknown id.
    static float getDuration(int id);

    /// Loads a file into the cache without playing it (logs once, like play2d, when it cannot be loaded).
    static void preload(const std::string& file);
    /// Drops the file from the cache, or forgets that it failed (the next play tries it again); sounds playing
    /// it play on until they end.
    static void uncache(const std::string& file);
    /// Stops everything, frees the cache, forgets failed files and closes the device (tests, exit). Ids stay
    /// unique afterwards.
    static void end();

    /// Opens a back end now; one already open on another back end is ended first. False when sounds cannot be
    /// decoded at all (then every play fails with a log line).
    static bool open(Device device = Device::Automatic);
    /// Whether the silent back end is the one open.
    static bool isSilent();
    /// The silent back end's clock, in seconds (default: a steady clock). Set it before playing; null restores.
    static void setTimeSource(std::function<double()> seconds);
    /// Files at least this long (seconds, default kDefaultStreamingThreshold) are streamed from disk instead of
    /// decoded whole; one stream plays at a time, so a second one at once is decoded. Applies to files loaded
    /// from then on.
    static void setStreamingThreshold(double seconds);
    static constexpr double kDefaultStreamingThreshold = 10;
};

}  // namespace stage

// Private to the audio engine: decoded sounds, the mixer device, and the two back ends that play voices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace stage {

/// One file as the cache holds it: decoded samples, or for a long file its encoded bytes, decoded as it plays.
/// Either way the file is read once. Shared by the cache and the voices playing it, so that uncaching never
/// frees samples the device is still reading.
class AudioClip {
public:
    /// Loads `path` (the mixer must be open). Streams it when it lasts at least `streamingThreshold` seconds.
    /// Null, with `error` set, when it cannot be read (or is larger than a sound may be) or decoded or holds no
    /// samples.
    static std::shared_ptr<AudioClip> load(const std::string& path, double streamingThreshold, std::string& error);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    double duration() const { return duration_; }
    /// The stream, or null for a decoded clip.
    Mix_Music* music() const { return music_; }
    /// The decoded samples; a streamed clip decodes them on first call (a second voice while the stream plays).
    /// Null when decoding fails (`error` set).
    Mix_Chunk* chunk(std::string& error);

private:
    AudioClip() = default;

    // SDL counts memory in int: the bound on a sound's file keeps it far below INT_MAX.
    int size() const { return static_cast<int>(bytes_.size()); }

    std::vector<std::uint8_t> bytes_;  // the file, kept only while streamed
    double duration_ = 0;
    Mix_Chunk* chunk_ = nullptr;
    Mix_Music* music_ = nullptr;
};

/// Opens the SDL audio subsystem and the mixer on `driver` (null: SDL's choice). False with `error` set.
bool openMixer(const char* driver, std::string& error);
void closeMixer();
/// SDL's last error, made printable (SDL can leave stray bytes there).
std::string mixerError();

/// Plays voices on a device. Each voice is known by the engine's id; the engine releases a voice (stop) once
/// it is stopped or no longer playing, so a back end never sees an id again after stop.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// Starts `clip`; false (with `error`) when the device cannot play it now.
    virtual bool start(int id, const std::shared_ptr<AudioClip>& clip, bool loop, float volume, std::string& error) = 0;
    /// Still sounding or paused: false once a non-looping voice has played to its end.
    virtual bool isPlaying(int id) = 0;
    /// Halts the voice and frees what it holds.
    virtual void stop(int id) = 0;
    virtual void setVolume(int id, float volume) = 0;
    virtual void setLoop(int id, bool loop) = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    /// Halts and frees every voice.
    virtual void stopAll() = 0;
};

/// The sound device: the mixer must be open.
std::unique_ptr<AudioBackend> makeMixerBackend();
/// Voices that keep time on `now` (seconds) and make no sound.
std::unique_ptr<AudioBackend> makeSilentBackend(std::function<double()> now);

}  // namespace stage

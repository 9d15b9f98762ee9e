// The sound device through SDL_mixer.
//
// Decoded clips play on mixer channels, always looping at the device level: a per-channel effect counts the
// bytes of each pass and, when looping is off, silences the channel from the first byte of the next pass and
// flags the end. That makes the loop flag changeable while a sound plays (the mixer fixes its loop count at
// start) and keeps the end sample-exact. The main thread reads the flag and halts the channel; nothing else is
// shared with the audio thread. Streams play on the mixer's single music slot.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "stage/system/audio_backend.h"

namespace stage {

namespace {

constexpr int kInitialChannels = 16;
constexpr int kMaxChannels = 256;
constexpr int kNoVoice = -1;

int mixerVolume(float volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }

// Written by the main thread (loop) and the audio thread (ended, consumed) under no lock: atomics for the
// flags; `consumed` belongs to the audio thread alone.
struct PassCounter {
    std::atomic<bool> loop{false};
    std::atomic<bool> ended{false};
    Uint32 passBytes = 0;
    Uint32 consumed = 0;
};

// The mixer hands a channel's samples to its effects in pieces that never straddle the rewind, so a pass
// starts exactly when a piece arrives with the whole pass consumed.
void SDLCALL countPasses(int, void* stream, int length, void* data) {
    auto* pass = static_cast<PassCounter*>(data);
    if (!pass->ended.load(std::memory_order_relaxed) && pass->consumed >= pass->passBytes) {
        if (pass->loop.load(std::memory_order_relaxed)) {
            pass->consumed = 0;
        } else {
            pass->ended.store(true, std::memory_order_relaxed);
        }
    }
    if (pass->ended.load(std::memory_order_relaxed)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    pass->consumed += static_cast<Uint32>(length);
}

class MixerBackend final : public AudioBackend {
public:
    MixerBackend() { grow(kInitialChannels); }
    ~MixerBackend() override { stopAll(); }

    bool start(int id, const std::shared_ptr<AudioClip>& clip, bool loop, float volume, std::string& error) override {
        if (clip->music() && takeMusicSlot()) return startStream(id, clip, loop, volume, error);
        Mix_Chunk* chunk = clip->chunk(error);
        if (!chunk) return false;
        return startChannel(id, clip, chunk, loop, volume, error);
    }

    bool isPlaying(int id) override {
        if (id == musicOwner_) return Mix_PlayingMusic() != 0;
        auto it = voices_.find(id);
        return it != voices_.end() && !it->second.pass->ended.load(std::memory_order_relaxed);
    }

    void stop(int id) override {
        if (id == musicOwner_) {
            Mix_HaltMusic();
            musicOwner_ = kNoVoice;
            musicClip_.reset();
            return;
        }
        auto it = voices_.find(id);
        if (it == voices_.end()) return;
        release(it->second.channel);
        voices_.erase(it);
    }

    void setVolume(int id, float volume) override {
        if (id == musicOwner_) {
            Mix_VolumeMusic(mixerVolume(volume));
        } else if (auto it = voices_.find(id); it != voices_.end()) {
            Mix_Volume(it->second.channel, mixerVolume(volume));
        }
    }

    void setLoop(int id, bool loop) override {
        if (id == musicOwner_) {
            restartStream(loop);
        } else if (auto it = voices_.find(id); it != voices_.end()) {
            it->second.pass->loop.store(loop, std::memory_order_relaxed);
        }
    }

    void pause(int id) override {
        if (id == musicOwner_) {
            Mix_PauseMusic();
        } else if (auto it = voices_.find(id); it != voices_.end()) {
            Mix_Pause(it->second.channel);
        }
    }

    void resume(int id) override {
        if (id == musicOwner_) {
            Mix_ResumeMusic();
        } else if (auto it = voices_.find(id); it != voices_.end()) {
            Mix_Resume(it->second.channel);
        }
    }

    void stopAll() override {
        if (musicOwner_ != kNoVoice) stop(musicOwner_);
        for (auto& [id, voice] : voices_) release(voice.channel);
        voices_.clear();
    }

private:
    struct Voice {
        int channel;
        std::shared_ptr<AudioClip> clip;
        std::unique_ptr<PassCounter> pass;
    };

    // The slot is free when no voice owns it or its owner's stream has ended (the engine has not asked yet;
    // the owner then reads as ended because it no longer owns the slot).
    bool takeMusicSlot() {
        if (musicOwner_ != kNoVoice && Mix_PlayingMusic()) return false;
        if (musicOwner_ != kNoVoice) stop(musicOwner_);
        return true;
    }

    bool startStream(int id, const std::shared_ptr<AudioClip>& clip, bool loop, float volume, std::string& error) {
        Mix_VolumeMusic(mixerVolume(volume));
        if (Mix_PlayMusic(clip->music(), loop ? -1 : 0) != 0) {
            error = mixerError();
            return false;
        }
        musicOwner_ = id;
        musicClip_ = clip;
        return true;
    }

    // The mixer fixes a stream's loop count when it starts: start it again where it is, with the new count.
    void restartStream(bool loop) {
        const bool paused = Mix_PausedMusic() != 0;
        const double position = std::max(0.0, Mix_GetMusicPosition(musicClip_->music()));
        Mix_FadeInMusicPos(musicClip_->music(), loop ? -1 : 0, 0, position);
        if (paused) Mix_PauseMusic();
    }

    bool startChannel(int id, const std::shared_ptr<AudioClip>& clip, Mix_Chunk* chunk, bool loop, float volume,
                      std::string& error) {
        if (free_.empty() && !grow(allocated_ * 2)) {
            error = "all " + std::to_string(allocated_) + " channels are busy";
            return false;
        }
        const int channel = free_.back();
        auto pass = std::make_unique<PassCounter>();
        pass->loop.store(loop, std::memory_order_relaxed);
        pass->passBytes = chunk->alen;
        // The effect goes on before the channel starts, so that the counter sees every byte of the first pass.
        Mix_Volume(channel, mixerVolume(volume));
        if (!Mix_RegisterEffect(channel, countPasses, nullptr, pass.get()) || Mix_PlayChannel(channel, chunk, -1) < 0) {
            error = mixerError();
            Mix_UnregisterAllEffects(channel);
            return false;
        }
        free_.pop_back();
        voices_.emplace(id, Voice{channel, clip, std::move(pass)});
        return true;
    }

    // Halting takes the audio lock, so once both calls return the audio thread no longer sees the counter.
    // Unregistering too covers a channel the mixer had already halted (then halting removes nothing).
    void release(int channel) {
        Mix_HaltChannel(channel);
        Mix_UnregisterAllEffects(channel);
        free_.push_back(channel);
    }

    bool grow(int count) {
        count = std::min(count, kMaxChannels);
        if (count <= allocated_) return false;
        Mix_AllocateChannels(count);
        // Highest first, so that the lowest channels are handed out first.
        for (int c = count - 1; c >= allocated_; --c) free_.push_back(c);
        allocated_ = count;
        return true;
    }

    std::unordered_map<int, Voice> voices_;
    std::vector<int> free_;  // taken from the back
    int allocated_ = 0;
    int musicOwner_ = kNoVoice;
    std::shared_ptr<AudioClip> musicClip_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeMixerBackend() { return std::make_unique<MixerBackend>(); }

}  // namespace stage

// No device: each voice keeps the time it has played on the engine's clock and ends at its decoded length.
#include <cmath>
#include <unordered_map>

#include "stage/system/audio_backend.h"

namespace stage {

namespace {

class SilentBackend final : public AudioBackend {
public:
    explicit SilentBackend(std::function<double()> now) : now_(std::move(now)) {}

    bool start(int id, const std::shared_ptr<AudioClip>& clip, bool loop, float, std::string&) override {
        voices_[id] = Voice{clip->duration(), loop, false, 0, now_()};
        return true;
    }

    bool isPlaying(int id) override {
        auto it = voices_.find(id);
        return it != voices_.end() && (it->second.loop || played(it->second) < it->second.duration);
    }

    void stop(int id) override { voices_.erase(id); }
    void setVolume(int, float) override {}

    void setLoop(int id, bool loop) override {
        auto it = voices_.find(id);
        if (it == voices_.end()) return;
        Voice& voice = it->second;
        if (voice.loop && !loop) {
            // Counted from the start of the current pass, it ends at the end of that pass.
            voice.playedBefore = std::fmod(played(voice), voice.duration);
            voice.since = now_();
        }
        voice.loop = loop;
    }

    void pause(int id) override {
        auto it = voices_.find(id);
        if (it == voices_.end() || it->second.paused) return;
        it->second.playedBefore = played(it->second);
        it->second.paused = true;
    }

    void resume(int id) override {
        auto it = voices_.find(id);
        if (it == voices_.end() || !it->second.paused) return;
        it->second.since = now_();
        it->second.paused = false;
    }

    void stopAll() override { voices_.clear(); }

private:
    struct Voice {
        double duration;
        bool loop;
        bool paused;
        double playedBefore;  // seconds played up to `since`
        double since;         // clock time of the last start or resume
    };

    double played(const Voice& voice) const {
        return voice.paused ? voice.playedBefore : voice.playedBefore + (now_() - voice.since);
    }

    std::function<double()> now_;
    std::unordered_map<int, Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSilentBackend(std::function<double()> now) {
    return std::make_unique<SilentBackend>(std::move(now));
}

}  // namespace stage

#include "stage/system/audio_engine.h"

#include <chrono>
#include <climits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/audio_backend.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {

constexpr const char* kTag = "AudioEngine";

struct Voice {
    std::shared_ptr<AudioClip> clip;
    float volume;
    bool loop;
    bool paused;
};

struct Engine {
    std::unique_ptr<AudioBackend> backend;
    bool mixerOpen = false;
    bool silent = false;
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> cache;  // by the name asked for
    // Names that could not be loaded: a game plays the same effect on every move, so that one missing file
    // would otherwise log and search the disk at each play.
    std::unordered_set<std::string> failed;
    std::unordered_map<int, Voice> voices;
    std::vector<int> ended;  // reused by collectEnded, so a play allocates nothing for it
    int nextId = 0;          // survives end(): an id is never given out twice
    std::function<double()> timeSource;
    double streamingThreshold = AudioEngine::kDefaultStreamingThreshold;
    // Why the last sound could not start, once logged: a cause that lasts (every channel busy) would otherwise
    // log at every sound until it goes.
    std::string playFailure;
};

// Never destroyed: sounds may still be asked for while other statics go away at exit.
Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

double steadySeconds() {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

float clampVolume(float volume) {
    if (!(volume > 0)) return 0;  // NaN too
    return volume > 1 ? 1 : volume;
}

void ensureOpen() {
    if (!engine().backend) AudioEngine::open();
}

// A voice that has ended or was stopped is forgotten here, so that its id reads as unknown from then on.
Voice* liveVoice(int id) {
    Engine& e = engine();
    auto it = e.voices.find(id);
    if (it == e.voices.end()) return nullptr;
    if (e.backend->isPlaying(id)) return &it->second;
    e.backend->stop(id);
    e.voices.erase(it);
    return nullptr;
}

// Frees the channels of voices that ended unobserved before a new one needs one.
void collectEnded() {
    Engine& e = engine();
    e.ended.clear();
    for (const auto& [id, voice] : e.voices) {
        if (!e.backend->isPlaying(id)) e.ended.push_back(id);
    }
    for (int id : e.ended) {
        e.backend->stop(id);
        e.voices.erase(id);
    }
}

std::shared_ptr<AudioClip> clipFor(const std::string& file) {
    Engine& e = engine();
    if (auto it = e.cache.find(file); it != e.cache.end()) return it->second;
    if (e.failed.count(file) != 0) return nullptr;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        e.failed.insert(file);
        logTagged(kTag, "cannot find the sound '%s'", file.c_str());
        return nullptr;
    }
    std::string error;
    std::shared_ptr<AudioClip> clip = AudioClip::load(path, e.streamingThreshold, error);
    if (!clip) {
        e.failed.insert(file);
        logTagged(kTag, "cannot load the sound '%s': %s", file.c_str(), error.c_str());
        return nullptr;
    }
    e.cache.emplace(file, clip);
    return clip;
}

}  // namespace

int AudioEngine::play2d(const std::string& file, bool loop, float volume) {
    ensureOpen();
    Engine& e = engine();
    std::shared_ptr<AudioClip> clip = clipFor(file);
    if (!clip) return INVALID_AUDIO_ID;
    collectEnded();
    const int id = e.nextId;
    volume = clampVolume(volume);
    std::string error;
    if (!e.backend->start(id, clip, loop, volume, error)) {
        if (error != e.playFailure) logTagged(kTag, "cannot play the sound '%s': %s", file.c_str(), error.c_str());
        e.playFailure = std::move(error);
        return INVALID_AUDIO_ID;
    }
    e.playFailure.clear();
    e.nextId = e.nextId == INT_MAX ? 0 : e.nextId + 1;
    e.voices.emplace(id, Voice{std::move(clip), volume, loop, false});
    return id;
}

void AudioEngine::stop(int id) {
    Engine& e = engine();
    auto it = e.voices.find(id);
    if (it == e.voices.end()) return;
    e.backend->stop(id);
    e.voices.erase(it);
}

void AudioEngine::stopAll() {
    Engine& e = engine();
    if (e.backend) e.backend->stopAll();
    e.voices.clear();
}

AudioEngine::State AudioEngine::getState(int id) {
    const Voice* voice = liveVoice(id);
    if (!voice) return State::Error;
    return voice->paused ? State::Paused : State::Playing;
}

void AudioEngine::setVolume(int id, float volume) {
    Voice* voice = liveVoice(id);
    if (!voice) return;
    voice->volume = clampVolume(volume);
    engine().backend->setVolume(id, voice->volume);
}

float AudioEngine::getVolume(int id) {
    const Voice* voice = liveVoice(id);
    return voice ? voice->volume : 0.0f;
}

void AudioEngine::pauseAll() {
    Engine& e = engine();
    collectEnded();
    for (auto& [id, voice] : e.voices) {
        if (voice.paused) continue;
        e.backend->pause(id);
        voice.paused = true;
    }
}

void AudioEngine::resumeAll() {
    Engine& e = engine();
    for (auto& [id, voice] : e.voices) {
        if (!voice.paused) continue;
        e.backend->resume(id);
        voice.paused = false;
    }
}

void AudioEngine::setLoop(int id, bool loop) {
    Voice* voice = liveVoice(id);
    if (!voice || voice->loop == loop) return;
    voice->loop = loop;
    engine().backend->setLoop(id, loop);
}

bool AudioEngine::isLoop(int id) {
    const Voice* voice = liveVoice(id);
    return voice && voice->loop;
}

float AudioEngine::getDuration(int id) {
    const Voice* voice = liveVoice(id);
    return voice ? static_cast<float>(voice->clip->duration()) : -1.0f;
}

void AudioEngine::preload(const std::string& file) {
    ensureOpen();
    clipFor(file);
}

void AudioEngine::uncache(const std::string& file) {
    engine().cache.erase(file);
    engine().failed.erase(file);
}

void AudioEngine::end() {
    Engine& e = engine();
    stopAll();
    e.backend.reset();
    e.cache.clear();  // the clips free their samples through the mixer, so before it closes
    e.failed.clear();
    e.playFailure.clear();
    if (e.mixerOpen) closeMixer();
    e.mixerOpen = false;
    e.silent = false;
}

bool AudioEngine::open(Device device) {
    Engine& e = engine();
    if (e.backend && e.silent == (device == Device::Silent)) return e.mixerOpen;
    if (e.backend) end();
    std::string error;
    if (device == Device::Automatic) {
        e.mixerOpen = openMixer(nullptr, error);
        if (e.mixerOpen) {
            e.backend = makeMixerBackend();
            return true;
        }
        logTagged(kTag, "no sound device (%s): sounds play silently", error.c_str());
    }
    // The silent back end still decodes, for the lengths and to refuse what the device would refuse; the
    // dummy driver is SDL's own and plays into nothing. A build without threads (the page) cannot run it: there
    // the decoders open on the real device, on which the silent back end plays nothing.
    e.mixerOpen = openMixer("dummy", error);
    if (!e.mixerOpen && device == Device::Silent) e.mixerOpen = openMixer(nullptr, error);
    if (!e.mixerOpen) logTagged(kTag, "cannot start the sound decoders (%s): no sound can play", error.c_str());
    e.silent = true;
    e.backend = makeSilentBackend([] {
        const Engine& current = engine();
        return current.timeSource ? current.timeSource() : steadySeconds();
    });
    return e.mixerOpen;
}

bool AudioEngine::isSilent() { return engine().silent; }

void AudioEngine::setTimeSource(std::function<double()> seconds) { engine().timeSource = std::move(seconds); }

void AudioEngine::setStreamingThreshold(double seconds) { engine().streamingThreshold = seconds; }

}  // namespace stage

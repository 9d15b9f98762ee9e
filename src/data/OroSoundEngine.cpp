#include "data/OroSoundEngine.h"

#include "stage/system/audio_engine.h"
#include "stage/system/user_store.h"
#include "utils/OroInstance.h"

const char* const data_IsSoundEnable = "dalfkalkdga1dlenable";
const char* const data_IsBGMEnable = "datdajfkladhbe2kjahgyuenable";
const char* const data_IsEffectEnable = "datebfakkedh3dgeldenable";

namespace {
OroSoundEngine* g_instance = nullptr;
}  // namespace

OroSoundEngine* OroSoundEngine::getInstance() {
    return instanceIn(g_instance, [] { return new OroSoundEngine(); });
}

void OroSoundEngine::releaseInstance() { releaseIn(g_instance); }

OroSoundEngine::OroSoundEngine() : bgmAudioId(stage::AudioEngine::INVALID_AUDIO_ID) {
    stage::UserStore* store = stage::UserStore::getInstance();
    soundEnable = store->getBoolForKey(data_IsSoundEnable, true);
    bgmEnable = store->getBoolForKey(data_IsBGMEnable, true);
    effectEnable = store->getBoolForKey(data_IsEffectEnable, true);
}

OroSoundEngine::~OroSoundEngine() { stopBgm(); }

// Leaves bgmFile and bgmLoop alone, so that setSoundEnable(true) can start the same tune again.
void OroSoundEngine::stopBgm() {
    if (bgmAudioId != stage::AudioEngine::INVALID_AUDIO_ID) stage::AudioEngine::stop(bgmAudioId);
    bgmAudioId = stage::AudioEngine::INVALID_AUDIO_ID;
}

void OroSoundEngine::playBgm(const std::string& file, bool loop) {
    // Scenes ask for their music on every entry: the tune already playing must run on without a break.
    if (!file.empty() && file == bgmFile && bgmAudioId != stage::AudioEngine::INVALID_AUDIO_ID &&
        stage::AudioEngine::getState(bgmAudioId) == stage::AudioEngine::State::Playing) {
        return;
    }
    // Also reached when the same file has ended or was kept silent by a switch, so that asking
    // again can start it.
    stopBgm();
    if (!file.empty() && soundEnable && bgmEnable) {
        bgmAudioId = stage::AudioEngine::play2d(file, loop, 1.0f);
    }
    // When setSoundEnable calls in, file refers to bgmFile itself: clearing bgmFile earlier in
    // this method would lose the name before play2d reads it.
    bgmFile = file;
    bgmLoop = loop;
}

void OroSoundEngine::playEffect(const std::string& file) {
    if (!file.empty() && soundEnable && effectEnable) stage::AudioEngine::play2d(file, false, 1.0f);
}

void OroSoundEngine::setSoundEnable(bool on) {
    if (on == soundEnable) return;
    soundEnable = on;
    if (!on) {
        stopBgm();
    } else if (!bgmFile.empty()) {
        playBgm(bgmFile, bgmLoop);
    }
    stage::UserStore* store = stage::UserStore::getInstance();
    // The player's switch goes over the newest record: another program on the folder may have written since
    // (a page hears of it from the browser; a desktop run only by looking), and a flush over an older revision
    // would drop the switch with the rest.
    store->reload();
    store->setBoolForKey(data_IsSoundEnable, soundEnable);
    store->setBoolForKey(data_IsBGMEnable, bgmEnable);
    store->setBoolForKey(data_IsEffectEnable, effectEnable);
    store->flush();
}

void OroSoundEngine::setBgmVolume(float volume) {
    if (bgmAudioId != stage::AudioEngine::INVALID_AUDIO_ID) stage::AudioEngine::setVolume(bgmAudioId, volume);
}

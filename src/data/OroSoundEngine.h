// The one place the game makes sound: the stored sound switches, the background music and the effects.
#pragma once

#include <string>

#include "stage/base/ref.h"

// Store keys of the three switches (booleans, absent reads as on).
extern const char* const data_IsSoundEnable;
extern const char* const data_IsBGMEnable;
extern const char* const data_IsEffectEnable;

/// Music sounds only while the master and music switches are on, effects only while the master and effect
/// switches are on. The music last asked for is remembered whatever the switches say, so switching sound back on
/// starts it. Main thread only.
class OroSoundEngine : public stage::Ref {
public:
    /// The effect every button and switch of the screens plays when pressed.
    static constexpr const char* BUTTON_EFFECT = "sounds/effect_button.wav";

    /// The instance; the first call reads the three switches from the key-value store. Kept until the process
    /// ends.
    static OroSoundEngine* getInstance();
    /// Destroys the instance, stopping its music; the next getInstance reads the switches afresh. Nothing in
    /// the game calls it (tests start from a known store with it).
    static void releaseInstance();
    ~OroSoundEngine() override;

    /// Asks for `file` as the background music; an empty name stops and forgets it. The same file while it is
    /// playing goes on undisturbed.
    void playBgm(const std::string& file, bool loop);
    /// Plays `file` once at full volume, when effects may sound.
    void playEffect(const std::string& file);
    /// Plays BUTTON_EFFECT.
    void playButtonEffect() { playEffect(BUTTON_EFFECT); }
    /// Sets the master switch and stores all three switches; the value it already has changes nothing.
    void setSoundEnable(bool on);
    bool isSoundEnable() const { return soundEnable; }
    /// Volume (0..1) of the music now sounding; not remembered for music started later.
    void setBgmVolume(float volume);

    /// The music asked for (empty: none) and the audio id of the music sounding (INVALID_AUDIO_ID: none).
    const std::string& getBgmFile() const { return bgmFile; }
    int getBgmAudioId() const { return bgmAudioId; }

private:
    OroSoundEngine();
    void stopBgm();

    bool soundEnable = true;
    bool bgmEnable = true;
    bool effectEnable = true;
    std::string bgmFile;
    int bgmAudioId;
    bool bgmLoop = false;
};

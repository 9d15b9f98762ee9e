// The panels' tests: the module booted onto its menu screen (ScreenTest), a panel laid over it, and what the
// player would notice: the sound effects started, the toasts on screen, and what a restart would find stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuScene.h"
#include "screen_fixture.h"
#include "stage/scene/label.h"
#include "stage/system/audio_engine.h"
#include "stage/system/user_store.h"
#include "utils/MessageToast.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"

namespace screens_test {

inline constexpr const char* kButtonSound = "sounds/effect_button.wav";
inline constexpr const char* kAlertSound = "sounds/effect_alert.mp3";

/// The sound effects started, told apart by their decoded lengths: the silent device keeps a sound playing for
/// its length on the virtual clock and hands out ids in increasing order, so the ids given out between two probes
/// are the sounds the game started in between.
class EffectLog {
public:
    /// Learns the lengths of the effects the panels play; the audio engine must be open.
    void measure() {
        lengths_.clear();
        for (const char* file : {kButtonSound, kAlertSound}) {
            const int id = stage::AudioEngine::play2d(file, false, 0.0f);
            ASSERT_NE(id, stage::AudioEngine::INVALID_AUDIO_ID) << file;
            lengths_.emplace_back(file, stage::AudioEngine::getDuration(id));
            stage::AudioEngine::stop(id);
        }
        ASSERT_NE(lengths_[0].second, lengths_[1].second) << "the effects must differ in length to be told apart";
        forget();
    }

    /// Forgets what was started so far.
    void forget() { last_ = probe(); }

    /// The files of the sounds started since the last call, in order, among those still sounding ("?" for a
    /// sound of another length). Call it before an effect could have ended (the button sound lasts 0.12 s).
    std::vector<std::string> take() {
        const int now = probe();
        std::vector<std::string> files;
        for (int id = last_ + 1; id < now; ++id) {
            if (stage::AudioEngine::getState(id) != stage::AudioEngine::State::Playing) continue;
            files.push_back(fileOf(stage::AudioEngine::getDuration(id)));
        }
        last_ = now;
        return files;
    }

private:
    static int probe() {
        const int id = stage::AudioEngine::play2d(kButtonSound, false, 0.0f);
        stage::AudioEngine::stop(id);
        return id;
    }

    std::string fileOf(float seconds) const {
        for (const auto& [file, length] : lengths_) {
            if (length == seconds) return file;
        }
        return "?";
    }

    std::vector<std::pair<std::string, float>> lengths_;
    int last_ = 0;
};

inline std::string textOf(const char* key) { return OroTextManager::getInstance()->getStringByName(key); }

class PanelTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        boot(stage::Size(750, 1334), drawing());
        ASSERT_NE(dynamic_cast<MenuScene*>(scene()), nullptr) << "the panels are tested over the menu";
        effects.measure();
    }

    /// How the host draws; tests that read pixels ask for the off-screen GL renderer.
    virtual stage::HeadlessDrawing drawing() const { return stage::HeadlessDrawing::None; }

    /// Shows `p` over the running scene, lets it pop in and forgets the sounds made so far.
    template <class P>
    P* show(P* p) {
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return nullptr;
        p->showPanel();
        settle();
        effects.forget();
        return p;
    }

    /// The texts of the toasts on the running scene, in the order they were added.
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        if (scene() == nullptr) return texts;
        for (stage::Node* child : scene()->getChildren()) {
            auto* toast = dynamic_cast<MessageToast*>(child);
            if (toast == nullptr || child->getLocalZOrder() != OroToastManager::kToastZOrder) continue;
            const stage::Label* label = findOf<stage::Label>(toast);
            texts.push_back(label ? label->getString() : "");
        }
        return texts;
    }

    /// A second reader of the store's file: what a restart would find (values not yet flushed are not there).
    std::unique_ptr<stage::UserStore> storeOnDisk() const {
        auto disk = std::make_unique<stage::UserStore>();
        disk->openFile(storePath);
        return disk;
    }

    EffectLog effects;
};

}  // namespace screens_test

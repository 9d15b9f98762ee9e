/*
 * All the entry points end in the showToast that takes a position: the key versions first look up
 * the text, and those without a position pass the window's centre. That function fills the toast
 * before adding it to the scene, because the toast starts its timer on entering with the duration
 * stored by then.
 */
#include "utils/OroToastManager.h"

#include "stage/app/director.h"
#include "stage/base/ref.h"
#include "stage/scene/scene.h"
#include "utils/MessageToast.h"
#include "utils/OroTextManager.h"

namespace {
stage::Vec2 windowCentre() {
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    return stage::Vec2(0.5f * window.width, 0.5f * window.height);
}
}  // namespace

void OroToastManager::showToast(std::string text, float duration) {
    showToast(std::move(text), windowCentre(), duration);
}

void OroToastManager::showToast(std::string text, const stage::Vec2& position, float duration) {
    MessageToast* toast = stage::create<MessageToast>();
    // Creation gives null when init fails; the request is then dropped silently.
    if (toast == nullptr) return;
    toast->setData(std::move(text), duration);
    // Without a running scene the autorelease pool discards the toast.
    if (stage::Scene* scene = stage::Director::getInstance()->getRunningScene()) {
        toast->setPosition(position);
        // Comes last, since text, duration and position have to be in place when the toast enters.
        scene->addChild(toast, kToastZOrder);
    }
}

void OroToastManager::showToastWithPlist(std::string key, float duration) {
    showToastWithPlist(std::move(key), windowCentre(), duration);
}

void OroToastManager::showToastWithPlist(std::string key, const stage::Vec2& position, float duration) {
    showToast(OroTextManager::getInstance()->getStringByName(std::move(key)), position, duration);
}

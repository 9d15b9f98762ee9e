/*
 * Turns a text or a text key into a toast on the running scene. The public calls all end in show,
 * which fills and places the toast before adding it, so that its duration is set when it enters
 * the scene. No list of toasts is kept, so calls close together can leave several on screen.
 */
#include "utils/OroToastManager.h"

#include <optional>

#include "stage/app/director.h"
#include "stage/base/ref.h"
#include "stage/scene/scene.h"
#include "utils/MessageToast.h"
#include "utils/OroTextManager.h"

namespace {
/// At `position`, or centred on the window (and kept there) without one.
void show(std::string text, const std::optional<stage::Vec2>& position, float duration) {
    MessageToast* toast = stage::create<MessageToast>();
    if (toast == nullptr) return;
    toast->setData(std::move(text), duration);
    // Without a running scene the autorelease pool discards the toast.
    if (stage::Scene* scene = stage::Director::getInstance()->getRunningScene()) {
        // A given position bypasses centreOnWindow, so the toast's flag stays false and a window
        // change does not move it.
        if (position) {
            toast->setPosition(*position);
        } else {
            toast->centreOnWindow();
        }
        scene->addChild(toast, OroToastManager::kToastZOrder);
    }
}
}  // namespace

void OroToastManager::showToast(std::string text, float duration) { show(std::move(text), std::nullopt, duration); }

void OroToastManager::showToast(std::string text, const stage::Vec2& position, float duration) {
    show(std::move(text), position, duration);
}

void OroToastManager::showToastWithPlist(std::string key, float duration) {
    showToast(OroTextManager::getInstance()->getStringByName(std::move(key)), duration);
}

void OroToastManager::showToastWithPlist(std::string key, const stage::Vec2& position, float duration) {
    showToast(OroTextManager::getInstance()->getStringByName(std::move(key)), position, duration);
}

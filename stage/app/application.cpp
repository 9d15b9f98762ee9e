/*
 * Registers the single application instance and turns host calls into its hooks: launch sets the
 * surface attributes before the launch hook, and background_ filters repeated lifecycle notices so
 * each change reaches its hook once.
 */
#include "stage/app/application.h"

#include <cassert>

namespace stage {

namespace {
Application* g_application = nullptr;
}

Application::Application() {
    assert(g_application == nullptr && "only one Application may exist: destroy the old one first");
    g_application = this;
}

Application::~Application() {
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() { return g_application; }

Language Application::languageFromLocale(const std::string& locale) {
    if (locale.size() >= 2 && (locale[0] == 'z' || locale[0] == 'Z') && (locale[1] == 'h' || locale[1] == 'H')) {
        return Language::Chinese;
    }
    // rfind from position 0 tests only the prefix, so "en_US" matches. An empty name and the C and
    // POSIX locales count as English.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("en", 0) == 0) return Language::English;
    return Language::Other;
}

bool Application::launch() {
    initSurfaceAttributes();
    return onLaunchFinished();
}

void Application::enterBackground() {
    if (background_) return;
    background_ = true;
    onEnterBackground();
}

void Application::enterForeground() {
    if (!background_) return;
    background_ = false;
    onEnterForeground();
}

}  // namespace stage

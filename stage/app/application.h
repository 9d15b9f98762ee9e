// The application hooks: the module derives from Application and the host drives it.
#pragma once

#include <string>

namespace stage {

enum class Language { English, Chinese, Other };

/// Exactly one exists while the module is loaded; the host calls launch() once, then the lifecycle notices.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    /// Asked before the view exists: hand the drawing-surface attributes to the view class.
    virtual void initSurfaceAttributes() {}
    /// Launch finished: create the view if there is none, set the design resolution, run the first scene.
    virtual bool onLaunchFinished() = 0;
    /// The application went to the background / is coming back.
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;

    /// The device language, as the host reports it.
    Language getCurrentLanguage() const { return language_; }
    void setCurrentLanguage(Language language) { language_ = language; }
    /// The language of a locale name such as "zh_CN.UTF-8" or "en_US" ("zh*" is Chinese).
    static Language languageFromLocale(const std::string& locale);

    // Called by the host.
    bool launch();
    void enterBackground();
    void enterForeground();
    bool isInBackground() const { return background_; }

private:
    Language language_ = Language::English;
    bool background_ = false;
};

}  // namespace stage

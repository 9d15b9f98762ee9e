// The desktop host's side of the bridge: its answers to the module's calls into "the host application",
// registered in the engine's in-process transport under the host class path.
#pragma once

#include <string>

#include "desktop/options.h"
#include "stage/app/application.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace desktop {

class Dialogs;

class HostAnswers {
public:
    static constexpr const char* kHostClass = "com/moql/pinebridge/PlatformHandler";
    /// The name of the placeholder strip the host lays over the running scene where a banner would be.
    static constexpr const char* kBannerName = "host-banner";

    /// Who answers the exit view's question: a modal box (`dialogs`), the test driver (it stays pending until
    /// answerExitView), or nobody (headless without a driver: logged only).
    enum class Asker { Dialogs, Driver, Nobody };

    /// `dialogs` is used with Asker::Dialogs and for the about box; not owned, may be null otherwise.
    HostAnswers(HostSettings settings, stage::Language language, Asker asker, Dialogs* dialogs);
    /// Removes the registrations and the banner strip.
    ~HostAnswers();
    HostAnswers(const HostAnswers&) = delete;
    HostAnswers& operator=(const HostAnswers&) = delete;

    /// Registers the fourteen answers (an earlier registration of the same methods is replaced).
    void registerAnswers();

    /// Keeps the banner strip on top of the running scene while the module has the banner shown (call before
    /// each frame is drawn: the strip follows scene changes as a real banner would stay on screen).
    void syncBanner();
    bool isBannerShown() const { return bannerShown_; }

    /// Whether the exit view waits for the driver's answer.
    bool isExitViewPending() const { return exitViewPending_; }
    /// Answers the pending exit view; yes requests the end of the program. False when none is pending.
    bool answerExitView(bool yes);

    /// Set when the player confirmed the quit question: the program ends after the current frame.
    bool isQuitRequested() const { return quitRequested_; }

    /// The about box's title and text (version, credits, the font's licence notice and where its whole text is).
    std::string aboutTitle() const;
    std::string aboutText() const;

private:
    void showAbout();
    void showExitView();
    void setBannerVisible(bool visible);

    HostSettings settings_;
    stage::Language language_;
    Asker asker_;
    Dialogs* dialogs_;
    bool bannerShown_ = false;
    stage::Holder<stage::Node> strip_;
    bool exitViewPending_ = false;
    bool quitRequested_ = false;
};

}  // namespace desktop

// A native host's side of the bridge (the desktop program's, the web page's): its answers to the module's calls
// into "the host application", registered in the engine's in-process transport under the host class path.
#pragma once

#include <string>

#include "host/dialogs.h"
#include "host/host_settings.h"
#include "stage/app/application.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace host {

class HostAnswers {
public:
    static constexpr const char* kHostClass = "com/moql/pinebridge/PlatformHandler";
    /// The name of the placeholder strip the host lays over the running scene where a banner would be.
    static constexpr const char* kBannerName = "host-banner";

    /// Who answers the exit view's question: a modal box (`dialogs`), the test driver (it stays pending until
    /// answerExitView), nobody (headless without a driver: logged only), or a box in the page (`page`: it stays
    /// pending until the player's or the driver's answer).
    enum class Asker { Dialogs, Driver, Nobody, Page };

    /// `dialogs` is used with Asker::Dialogs and for the about box; not owned, may be null otherwise. `tag` names
    /// the host in the log.
    HostAnswers(HostSettings settings, stage::Language language, Asker asker, Dialogs* dialogs,
                const char* tag = "desktop");
    /// Asker::Page: `page` (not owned) shows the about box and the quit question.
    HostAnswers(HostSettings settings, stage::Language language, PageDialogs* page, const char* tag);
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
    /// A host that outlives the quit (a page) takes the request and carries on.
    void clearQuitRequest() { quitRequested_ = false; }

    /// The about box's title and text (version, credits, the font's licence notice and where its whole text is).
    std::string aboutTitle() const;
    std::string aboutText() const;
    /// Every text of the about box (`text` without the licence file's path when `withPath` is false).
    AboutBox aboutBox(bool withPath = true) const;
    ExitQuestion exitQuestion() const;

private:
    void showAbout();
    void showExitView();
    void setBannerVisible(bool visible);

    HostSettings settings_;
    stage::Language language_;
    Asker asker_;
    Dialogs* dialogs_;
    PageDialogs* page_ = nullptr;
    const char* tag_;
    bool bannerShown_ = false;
    stage::Holder<stage::Node> strip_;
    bool exitViewPending_ = false;
    bool quitRequested_ = false;
};

}  // namespace host

// A native host's side of the bridge (the desktop program's, the web page's): its answers to the module's calls
// into "the host application", registered in the engine's in-process transport under the host class path.
#pragma once

#include <string>

#include "host/dialogs.h"
#include "host/host_boxes.h"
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

    /// Who answers the exit view's question and whether the host's boxes are drawn: the player in the window
    /// (`Window`), the player or the test driver (`Driver`: the boxes are drawn too, and the question also takes
    /// answerExitView), nobody (`Nobody`, headless without a driver: logged only), or the player in a page
    /// (`Page`: as `Window`, and the page hears of the question). A drawn question stays pending until answered.
    enum class Asker { Window, Driver, Nobody, Page };

    /// `tag` names the host in the log.
    HostAnswers(HostSettings settings, stage::Language language, Asker asker, const char* tag = "desktop");
    /// Asker::Page: `page` (not owned, may be null) hears when the quit question is asked and answered.
    HostAnswers(HostSettings settings, stage::Language language, ExitViewWatcher* page, const char* tag);
    /// Removes the registrations, the banner strip and an open box.
    ~HostAnswers();
    HostAnswers(const HostAnswers&) = delete;
    HostAnswers& operator=(const HostAnswers&) = delete;

    /// Registers the fourteen answers (an earlier registration of the same methods is replaced).
    void registerAnswers();

    /// Whether the screen itself has a notch where the game's top is (a page's top safe-area inset): answered as
    /// isBangsScreen, as is the settings' notch.
    void setScreenNotch(bool notch) { screenNotch_ = notch; }

    /// Keeps the banner strip (while the module has the banner shown) and an open box on top of the running scene,
    /// at the visible window's size (call before each frame is drawn: they follow scene changes and resizes as a
    /// real banner and the system's boxes would stay on screen).
    void syncOverlays();
    bool isBannerShown() const { return bannerShown_; }

    /// Whether the quit question waits for its answer.
    bool isExitViewPending() const { return exitViewPending_; }
    /// Answers the pending quit question (its box goes); yes requests the end of the program. False when none is
    /// pending.
    bool answerExitView(bool yes);

    /// Set when the player confirmed the quit question: the program ends after the current frame.
    bool isQuitRequested() const { return quitRequested_; }
    /// A host that outlives the quit (a page) takes the request and carries on.
    void clearQuitRequest() { quitRequested_ = false; }

    /// The game closes under the boxes (a page's quit): an open box goes, and a waiting question with it,
    /// unanswered.
    void dismissBoxes();
    /// The box on the running scene (the about box or the quit question), or null.
    HostBox* openBox() const { return box_.get(); }

    /// Every text of the about box and the quit question, in the host's language.
    AboutBox aboutBox() const;
    ExitQuestion exitQuestion() const;

private:
    void showAbout();
    void showExitView();
    void setBannerVisible(bool visible);
    void showBox(HostBox* box);
    void closeBox();

    HostSettings settings_;
    stage::Language language_;
    Asker asker_;
    ExitViewWatcher* page_ = nullptr;
    const char* tag_;
    bool bannerShown_ = false;
    bool screenNotch_ = false;
    stage::Holder<stage::Node> strip_;
    stage::Holder<HostBox> box_;
    // A closed box whose own button may still be running: released at the next syncOverlays.
    stage::Holder<HostBox> closedBox_;
    bool exitViewPending_ = false;
    bool quitRequested_ = false;
};

}  // namespace host

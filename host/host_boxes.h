// The host's boxes drawn in the game's window over the running scene, in the look of the game's own panels: the
// about box (credits, and the font licence's whole text in a view of its own) and the quit question.
#pragma once

#include <functional>
#include <vector>

#include "host/dialogs.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace stage {
class ClippingNode;
class Touch;
}  // namespace stage

namespace host {

/// Covers the visible window with a dimmed backdrop and a box in its middle; takes every touch and the back key
/// while it is on the running scene, so that nothing under it hears them.
class HostBox : public stage::Node {
public:
    static constexpr const char* kAboutName = "host-about";
    static constexpr const char* kQuestionName = "host-exit-view";

    /// The about box; `closed` runs when its OK button or the back key closes it (the box stays where it is:
    /// its owner takes it away).
    static HostBox* createAbout(AboutBox texts, std::function<void()> closed);
    /// The quit question; `answered(quit)` runs when a button or the back key (keep playing) answers it.
    static HostBox* createQuestion(ExitQuestion texts, std::function<void(bool quit)> answered);

    void onEnter() override;
    void onExit() override;

    /// What the back key does: the licence view goes back to the credits, the credits close, the question is
    /// answered "keep playing".
    void back();
    /// Builds the box again for the visible window as it is now (after a resize), centred in its safe area; the
    /// view and its scroll stay (kept within the text).
    void layout();
    /// layout(), at once.
    void onVisibleSizeChanged() override;
    /// The visible window the box was last laid out for.
    stage::Size laidOutFor() const { return laidOutFor_; }

    bool isShowingLicence() const { return showingLicence_; }
    /// Opens or leaves the licence view (its button and the back button do this).
    void showLicence(bool show);
    /// How far the licence text is scrolled (0: its top shows), and how far it can be.
    float licenceScroll() const { return scroll_; }
    float maxLicenceScroll() const;
    /// Scrolls by `dy` design units (positive: further down the text), kept within the text.
    void scrollLicenceBy(float dy);

    HostBox() = default;

private:
    enum class Kind { About, Question };
    bool init(Kind kind, AboutBox about, ExitQuestion question);
    void buildCredits();
    void buildLicence();
    void buildQuestion();
    /// The panel picture of `height` centred in the window; returns it (its children are laid in its space).
    stage::Node* addBody(float width, float height);
    void addButtons(stage::Node* body, float y,
                    const std::vector<std::pair<std::string, std::function<void()>>>& buttons);
    void placeLicenceText();
    void finish(bool quit);

    bool touchBegan(stage::Touch* touch);
    void touchMoved(stage::Touch* touch);
    void touchEnded(stage::Touch* touch);

    Kind kind_ = Kind::About;
    AboutBox about_;
    ExitQuestion question_;
    std::function<void()> closed_;
    std::function<void(bool)> answered_;
    bool finished_ = false;

    stage::Size laidOutFor_;
    stage::Node* body_ = nullptr;  // a child; rebuilt by layout()
    // A body replaced while one of its own buttons runs is kept until the next layout.
    std::vector<stage::Holder<stage::Node>> retired_;
    bool showingLicence_ = false;
    stage::ClippingNode* clip_ = nullptr;  // the licence's view (a descendant of the body)
    stage::Node* text_ = nullptr;          // the licence text inside it
    stage::Node* bar_ = nullptr;           // the scroll bar beside it
    stage::Size viewSize_;
    float textHeight_ = 0;
    float scroll_ = 0;
    bool dragging_ = false;
};

}  // namespace host

// The texts of the host's own boxes over the game (the about box and the quit question), and what a page hears
// of the quit question.
#pragma once

#include <string>

namespace host {

/// The about box's texts, in the host's language.
struct AboutBox {
    std::string title;
    std::string version;  // "ludo-vexal 1.2.3"
    std::string tagline;
    std::string credits;  // the font's credit and its copyright notice
    std::string ok;
    std::string licenceButton;
    // The licence view.
    std::string licenceTitle;
    std::string licenceNote;  // says what the text below is (in Chinese: the licence's own English text)
    std::string licence;      // the font licence's whole text
    std::string back;
};

/// The quit question's texts.
struct ExitQuestion {
    std::string question;
    std::string stay;
    std::string quit;
};

/// A page keeps a back entry of its own in the browser's history while no quit question waits: it hears when one
/// is asked and when it is answered (by a tap, the back key or the driver).
class ExitViewWatcher {
public:
    virtual ~ExitViewWatcher() = default;
    virtual void exitViewAsked() = 0;
    virtual void exitViewClosed() = 0;
};

}  // namespace host

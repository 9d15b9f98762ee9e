// The host's own windows over the game: the about box and the quit question.
#pragma once

#include <string>
#include <vector>

namespace host {

/// Modal boxes: the frames stop until the player answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Shows `text` under `title` with one button per entry of `buttons` (left to right) until the player
    /// presses one; returns its index. Return picks `defaultChoice`; Escape, closing the box or a box that cannot
    /// be shown give `cancelChoice`.
    virtual int choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int defaultChoice, int cancelChoice) = 0;
};

/// The about box's texts, in the host's language.
struct AboutBox {
    std::string title;
    std::string text;  // version, credits and the font licence's opening notice
    std::string licenceTitle;
    std::string licence;  // the font licence's whole text
    std::string ok;
    std::string licenceButton;
};

/// The quit question's texts.
struct ExitQuestion {
    std::string title;
    std::string question;
    std::string stay;
    std::string quit;
};

/// Boxes that stay open while the frames run (a web page's): the quit question's answer comes later, through
/// HostAnswers::answerExitView.
class PageDialogs {
public:
    virtual ~PageDialogs() = default;
    virtual void showAbout(const AboutBox& box) = 0;
    virtual void askExitView(const ExitQuestion& question) = 0;
    /// The question was answered elsewhere (the test driver): the box goes.
    virtual void closeExitView() = 0;
};

}  // namespace host

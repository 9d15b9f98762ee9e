// The two-button question box: its row of buttons, the callbacks, the back key and the message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "screens/ConfirmPanel.h"
#include "screens/MenuLayer.h"
#include "stage/scene/label.h"
#include "stage/ui/menu.h"

namespace screens_test {
namespace {

// Opens the two-button box over the running menu and answers it by tap, by back key or not at all,
// then checks what ran and in which order. open() installs callbacks that count themselves and
// take the effects played so far, which lets a test tell that the sound preceded the answer. An
// answer leaves the box in the scene, marked as removing, and settle() lets the pop-out finish,
// after which panel() is null. The parameterised suite derives from this fixture to use the same
// helpers.
class ConfirmPanelTest : public PanelTest {
protected:
    ConfirmPanel* open() {
        ConfirmPanel* p = show(ConfirmPanel::create("str_continue", "str_renew"));
        if (p != nullptr) {
            p->setConfirmCallback([this] {
                ++confirms;
                // Taken inside the callback, this holds just the effects played up to that moment;
                // a sound that came afterwards would be absent from it.
                soundsBeforeCallback = effects.take();
            });
            p->setCancelCallback([this] {
                ++cancels;
                soundsBeforeCallback = effects.take();
            });
        }
        // May be null when the panel could not be shown, so each test asserts on the result before
        // using it.
        return p;
    }

    /// The confirm and cancel buttons, in the order of the row.
    static std::vector<stage::MenuItem*> buttons(ConfirmPanel* p) { return menuItemsIn(p); }

    int confirms = 0;
    int cancels = 0;
    std::vector<std::string> soundsBeforeCallback;
};

TEST_F(ConfirmPanelTest, ButtonsStandSideBySideAPartOfTheBoxWidthApart) {
    ConfirmPanel* p = open();
    ASSERT_NE(p, nullptr);
    const stage::Node* body = p->getPanelBody();
    const float W = body->getContentSize().width;
    const float H = body->getContentSize().height;
    const std::vector<stage::MenuItem*> row = buttons(p);
    // Fatal, since row[0] and row[1] are read below without any further check.
    ASSERT_EQ(row.size(), 2u);

    // In the body's space: confirm on the left, cancel on the right, the gap between them 0.08 W, the pair centred
    // on (0.5 W, 0.25 H).
    const stage::Vec2 left = body->convertToNodeSpace(centreOf(row[0]));
    const stage::Vec2 right = body->convertToNodeSpace(centreOf(row[1]));
    const float leftWidth = row[0]->getContentSize().width;
    const float rightWidth = row[1]->getContentSize().width;
    EXPECT_LT(left.x, right.x);
    // Measured from the right edge of one button to the left edge of the other, not between
    // centres. In a box 600 wide the gap is 48.
    EXPECT_NEAR((right.x - rightWidth / 2) - (left.x + leftWidth / 2), 0.08f * W, 0.01f);
    // The middle between the two outer edges. It stays at half the width even when the captions
    // make the buttons unequally wide, where the midpoint of the two centres would not.
    EXPECT_NEAR(((left.x - leftWidth / 2) + (right.x + rightWidth / 2)) / 2, 0.5f * W, 0.01f);
    EXPECT_NEAR(left.y, 0.25f * H, 0.01f);
    EXPECT_NEAR(right.y, 0.25f * H, 0.01f);

    // Captions come from the two keys.
    const stage::Label* confirmCaption = findOf<stage::Label>(row[0]);
    const stage::Label* cancelCaption = findOf<stage::Label>(row[1]);
    ASSERT_NE(confirmCaption, nullptr);
    ASSERT_NE(cancelCaption, nullptr);
    EXPECT_EQ(confirmCaption->getString(), textOf("str_continue"));
    EXPECT_EQ(cancelCaption->getString(), textOf("str_renew"));
    // Guards the caption checks: if the lookup gave empty text, an empty caption would equal it
    // and pass.
    EXPECT_FALSE(textOf("str_continue").empty());
}

enum class Answer { ConfirmButton, CancelButton, BackKey };

struct AnswerCase {
    // Also serves as the suffix of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    Answer answer;
    int confirms;
    int cancels;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConfirmAnswerTest : public ConfirmPanelTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConfirmAnswerTest, SoundsRunsItsCallbackThenPopsOut) {
    const AnswerCase& c = GetParam();
    ConfirmPanel* p = open();
    ASSERT_NE(p, nullptr);
    // Keeps the panel alive after the scene lets go of it. Without this reference, p->getParent()
    // after settle() could read a destroyed object.
    stage::Holder<ConfirmPanel> keep(p);
    switch (c.answer) {
        case Answer::ConfirmButton: tapNode(buttons(p)[0]); break;
        case Answer::CancelButton: tapNode(buttons(p)[1]); break;
        case Answer::BackKey: host->back(); break;
    }
    EXPECT_EQ(confirms, c.confirms);
    EXPECT_EQ(cancels, c.cancels);
    // Back runs neither callback, so soundsBeforeCallback stays empty and the sound has to be read
    // from the recorder itself.
    if (c.answer == Answer::BackKey) {
        // As a phone's box: back dismisses the question, answering neither way.
        EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    } else {
        EXPECT_EQ(soundsBeforeCallback, std::vector<std::string>{kButtonSound})
            << "the sound comes before the callback";
    }

    // The callback ran while the box was still there; the pop-out follows.
    EXPECT_EQ(p->getParent(), scene());
    // Removal has begun but the parent is still set; only after settle() may the parent be null.
    EXPECT_TRUE(p->isRemoving());
    settle();
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(panel(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmAnswerTest,
                         ::testing::Values(AnswerCase{"ConfirmButton", Answer::ConfirmButton, 1, 0},
                                           AnswerCase{"CancelButton", Answer::CancelButton, 0, 1},
                                           AnswerCase{"BackKey", Answer::BackKey, 0, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConfirmPanelTest, WithoutCallbacksAPressOnlySoundsAndCloses) {
    // Created without open(), which would install callbacks. The press then meets two unset
    // callbacks and must still sound and close the box.
    ConfirmPanel* p = show(ConfirmPanel::create("str_continue", "str_renew"));
    ASSERT_NE(p, nullptr);
    tapNode(buttons(p)[0]);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    settle();
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(ConfirmPanelTest, APressDuringThePopOutDoesNotAnswerAgain) {
    ConfirmPanel* p = open();
    ASSERT_NE(p, nullptr);
    // Collected before the first tap and used after it. That works because the box stays in the
    // scene until settle().
    const std::vector<stage::MenuItem*> row = buttons(p);
    tapNode(row[0]);
    ASSERT_EQ(confirms, 1);
    // The box is shrinking but still takes touches; neither button may run a callback a second time.
    host->tap(centreOf(row[0]));
    // centreOf() is evaluated again for each tap, so the touch is aimed at where the button is now
    // and not where it stood before the shrinking began.
    host->tap(centreOf(row[1]));
    host->back();
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 0);
    settle();
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(ConfirmPanelTest, MessageIsEmptyUntilSetThenWrapsCentredInTheBox) {
    ConfirmPanel* p = open();
    ASSERT_NE(p, nullptr);
    stage::Label* message = p->getMessageLabel();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "");

    const stage::Node* body = p->getPanelBody();
    const float W = body->getContentSize().width;
    const float H = body->getContentSize().height;
    // Long enough to force a wrap; a text that fitted on one line would leave the line count and
    // the width limit untested.
    const std::string text = "A question long enough that it cannot stand on one line of this box at all";
    p->setMessage(text);
    EXPECT_EQ(message->getString(), text) << "the message is shown verbatim, not looked up";
    EXPECT_GE(message->getLineCount(), 2u);
    // The text may fill 0.8 of the box. The outline adds its size on both sides, and half a unit
    // is left for rounding: for W = 600 that is 480 plus twice the outline plus 0.5.
    EXPECT_LE(message->getContentSize().width, 0.8f * W + 2 * message->getOutlineSize() + 0.5f);
    const stage::Vec2 centre = body->convertToNodeSpace(centreOf(message));
    EXPECT_NEAR(centre.x, 0.5f * W, 0.01f);
    EXPECT_NEAR(centre.y, 0.6f * H, 0.01f);
}

TEST_F(ConfirmPanelTest, TouchesOffTheButtonsReachNothingBeneath) {
    ConfirmPanel* p = open();
    ASSERT_NE(p, nullptr);
    MenuLayer* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    const std::vector<stage::MenuItem*> beneath = menuItemsIn(menu);
    ASSERT_FALSE(beneath.empty());
    // Remembered because a touch that got through to the menu's sound button would flip this
    // setting.
    const bool soundOn = OroSoundEngine::getInstance()->isSoundEnable();
    // Every button of the menu screen, whether under the darkening or under the box, and the bare box itself.
    auto onAButton = [&](stage::Vec2 world) {
        for (stage::MenuItem* own : buttons(p)) {
            // Converting the point into the button's own space makes a plain comparison with its
            // size enough, whatever position or scale the button has on screen. The edges count as
            // inside.
            const stage::Vec2 local = own->convertToNodeSpace(world);
            const stage::Size s = own->getContentSize();
            if (local.x >= 0 && local.y >= 0 && local.x <= s.width && local.y <= s.height) return true;
        }
        return false;
    };
    for (stage::MenuItem* item : beneath) {
        // A menu button whose centre lies under one of the box's own buttons is skipped: a tap
        // there would rightly answer the question and spoil the counts below.
        if (!onAButton(centreOf(item))) host->tap(centreOf(item));
    }
    // At 0.9 of the height this is above both the message at 0.6 and the buttons at 0.25, so it
    // touches the bare box.
    host->tap(pointIn(p->getPanelBody(), 0.5f, 0.9f));
    host->frame();
    // A leaked touch could show itself as a sound, an answer, another panel or a changed setting,
    // so each of these is checked. The frame before gives a late reaction time to appear.
    EXPECT_TRUE(effects.take().empty());
    EXPECT_EQ(confirms + cancels, 0);
    EXPECT_EQ(panel(), p);
    EXPECT_EQ(panelCount(), 1) << "no other panel was opened beneath";
    EXPECT_EQ(OroSoundEngine::getInstance()->isSoundEnable(), soundOn);
}

}  // namespace
}  // namespace screens_test

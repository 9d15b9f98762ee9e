// The rules tutorial: six swipeable pages, each a small copy of the board on which a looping animation shows one
// rule (the last page a still picture), with the tip of the page shown underneath.
#pragma once

#include <cstdint>

#include "screens/BasePanel.h"
#include "stage/ui/page_view.h"

namespace stage {
class Label;
class Sprite;
}  // namespace stage

class HelpPanel : public BasePanel {
public:
    /// The panel with its six pages, page 0 shown; every loop is started. Autoreleased; null on failure.
    static HelpPanel* create();
    bool init() override;

    /// Button sound, then the pop-out.
    void onClose(stage::Ref* sender);
    /// The same as the close button.
    void onKeyBackHandle() override;
    /// Button sound; scrolls to the previous page unless the first is shown.
    void onPreviousHelp(stage::Ref* sender);
    /// Button sound; scrolls to the next page unless the last is shown.
    void onNextHelp(stage::Ref* sender);
    /// The page view turned (by swipe or scroll): the tip and currentPage follow its page. No sound.
    void onPageChanged(stage::Ref* sender, stage::PageView::EventType eventType);

    /// The page shown, as the last page change left it.
    int getCurrentPage() const { return currentPage; }
    int getPageCount() const { return pageCount; }
    stage::PageView* getPageView() const { return pageView; }
    stage::Label* getTipsLabel() const { return tipsLabel; }

    HelpPanel() = default;

private:
    /// Appends a page holding a board with its airports and take-off squares; returns the board, whose content
    /// size the demonstrations' fractions refer to.
    stage::Sprite* initCommonBg();
    /// A darkening over the whole board (and the strip below it); returns the stencil, where whatever is drawn
    /// opaque stays bright.
    stage::Node* initClippingNode(stage::Sprite* board);
    void initRollDice();
    void initSameColor();
    void initBigJump();
    void initZhuangJi();
    void initDieJi();
    void initGameOver();
    /// Pages 1 and 2: three hops from P[0] to P[3], then a flight with a golden trail to P[4].
    void initJumpDemo(const stage::Vec2 (&points)[5]);

    stage::Label* tipsLabel = nullptr;    // a child of the body
    stage::PageView* pageView = nullptr;  // a child of the body
    int32_t pageCount = 0;
    int32_t currentPage = 0;
};

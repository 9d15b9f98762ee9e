/*
 * Builds a paged tutorial whose demonstrations are endless action loops on small copies of the
 * board. init makes the box, the buttons, the tip and the page view first, then calls the page
 * builders, whose order fixes the page numbers and with them the tip that belongs to each. A
 * builder gets its page and board from initCommonBg and places its sprites by fractions of that
 * board. Turning a page, by arrow or swipe, ends in onPageChanged, which keeps the tip and the
 * page number in step. The loops also run on pages out of sight, so each one puts its own sprites
 * back once per round.
 */
#include "screens/HelpPanel.h"

#include <cassert>
#include <string>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "stage/action/basic_actions.h"
#include "stage/scene/animation.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/label.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/OroAnimationManager.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/OroTools.h"

using stage::Vec2;

namespace {
constexpr stage::Color4B kRollColor{0, 186, 255, 255};
constexpr stage::Color3B kTapMarkColor{224, 160, 60};
constexpr stage::Color4B kDarkening{56, 56, 56, 156};
constexpr int kPages = 6;
constexpr float kJumpSeconds = 0.6f;
constexpr float kJumpHeight = 0.03f;  // of the board's width

/// A square's centre, as a fraction of the board.
Vec2 grid(int index) { return {LudoBoard::GRID_POSITIONS[index][0], LudoBoard::GRID_POSITIONS[index][1]}; }

/// A park place, as a fraction of the board.
Vec2 park(int seat, int planeIndex) {
    return {LudoBoard::PARK_POSITIONS[seat][planeIndex][0], LudoBoard::PARK_POSITIONS[seat][planeIndex][1]};
}

/// A fraction of the board as a point in the board's own space.
Vec2 on(const stage::Node* board, Vec2 fraction) {
    // Uses the content size without the scale, because children are placed in the board's unscaled
    // space. On a 600 x 600 picture {0.5, -0.05} gives (300, -30), a point just below the board.
    const stage::Size size = board->getContentSize();
    return {fraction.x * size.width, fraction.y * size.height};
}

stage::Sprite* frameSprite(const std::string& frame) { return stage::Sprite::createWithSpriteFrameName(frame); }

stage::FiniteTimeAction* wait(float seconds) { return stage::DelayTime::create(seconds); }

stage::FiniteTimeAction* call(std::function<void()> f) { return stage::CallFunc::create(std::move(f)); }

/// Every jump of the tutorial: 0.6 s, one hop of 0.03 x the board's width.
stage::FiniteTimeAction* jump(const stage::Node* board, Vec2 fraction) {
    // The landing point is worked out when the action is made, but the hop starts wherever the
    // node stands when it runs. A board 600 wide gives a hop 18 high.
    return stage::JumpTo::create(kJumpSeconds, on(board, fraction), kJumpHeight * board->getContentSize().width, 1);
}

/// Turns the plane from `from` towards `to`, both fractions of the board.
stage::FiniteTimeAction* face(stage::Node* plane, Vec2 from, Vec2 to) {
    // A call takes no time, so the plane turns at once and the length of the sequence does not
    // change.
    return call([plane, from, to] { plane->setRotation(OroTools::oroRotateAngle(from, to)); });
}

/// Pages 3 and 4: a pause, three hops from p[0] to p[3] (facing the way), a breath, and the hop onto p[4].
stage::FiniteTimeAction* hopOnto(const stage::Node* board, stage::Node* plane, const Vec2* p) {
    // Lasts 1.0 + 3 x 0.6 + 0.5 + 0.6 = 3.9 s. The plane is turned only once, so the points after
    // p[1] should lie in the same direction.
    return stage::Sequence::create({
        wait(1.0f),
        face(plane, p[0], p[1]),
        stage::Sequence::create({jump(board, p[1]), jump(board, p[2]), jump(board, p[3])}),
        wait(0.5f),
        jump(board, p[4]),
    });
}

// The callbacks inside these sequences hold bare node pointers. That works because the captured
// sprites are children of the same board as the target and go when it goes; a sprite removed
// earlier would leave its pointer dangling.
void loop(stage::Node* target, stage::FiniteTimeAction* once) { target->runAction(stage::RepeatForever::create(once)); }

/// A trail from one of the store's particle definitions behind the plane, under the tag the loops remove.
void addTrail(stage::Node* plane, const stage::ValueMap& definition) {
    stage::ParticleSystem* trail = stage::ParticleSystem::create(definition);
    assert(trail != nullptr && "a particle system is never null");
    // The tutorial's planes are plain sprites, whose origin is their lower-left corner: the trail starts at the
    // picture's centre, where the board's planes carry theirs.
    const stage::Size size = plane->getContentSize();
    trail->setPosition(size.width / 2, size.height / 2);
    // As a child the trail moves with the plane, and the negative order draws it beneath the
    // picture. A new one is added every round, so each use needs the matching removal by tag, or
    // the trails would pile up.
    plane->addChild(trail, -1, PlanePiece::EFFECT_TAG);
}
}  // namespace

HelpPanel* HelpPanel::create() { return stage::create<HelpPanel>(); }

// The page view has to be complete before the first page builder runs, since initCommonBg reads
// its size and appends to it.
bool HelpPanel::init() {
    if (!BasePanel::init()) return false;
    stage::Menu* menu = buildTallBox("help_title");
    stage::Node* body = panelBody;
    const float W = body->getContentSize().width;
    const float H = body->getContentSize().height;
    const struct {
        stage::MenuItemSprite* item;
        Vec2 at;
        void (HelpPanel::*handler)(stage::Ref*);
    } buttons[] = {
        {OroButtonUtils::createFlashBtn("btn_close.png", "btn_close_light.png", ""),
         {0.93f, 0.95f},
         &HelpPanel::onClose},
        {OroButtonUtils::createScaleBtn("arrow_left.png", ""), {0.02f, 0.5f}, &HelpPanel::onPreviousHelp},
        {OroButtonUtils::createScaleBtn("arrow_right.png", ""), {0.98f, 0.5f}, &HelpPanel::onNextHelp},
    };
    for (const auto& b : buttons) {
        assert(b.item != nullptr && "picture buttons are never null");
        // Copied out of the table because the callback runs long after init has returned and the
        // local table is gone.
        auto handler = b.handler;
        b.item->setCallback([this, handler](stage::Ref* sender) { (this->*handler)(sender); });
        b.item->setPosition(b.at.x * W, b.at.y * H);
        menu->addChild(b.item);
    }

    tipsLabel = OroLabelUtils::createLabelWithFontSizeAndColor(OroTextManager::text("help_tips_0"), 0.04f * W,
                                                               stage::Color4B(0, 0, 0, 255), "");
    tipsLabel->setAnchorPoint(Vec2(0, 0.5f));
    tipsLabel->setPosition(0.12f * W, 0.1f * H);
    tipsLabel->setMaxLineWidth(0.8f * W);
    body->addChild(tipsLabel);

    // The body must have a child of this name: its size and height on the body decide where the
    // pages go.
    const stage::Node* inner = body->getChildByName("inner");
    pageView = stage::PageView::create(inner->getContentSize() * 0.98f);
    assert(pageView != nullptr && "a page view is never null");
    pageView->setIndicatorEnabled(true);
    pageView->setIndicatorPositionAsAnchorPoint(Vec2(0.5f, 0.005f));
    pageView->setIndicatorOpacity(255);
    pageView->setAnchorPoint(Vec2(0.5f, 0.5f));
    pageView->setPosition(0.5f * W, inner->getPositionY());
    body->addChild(pageView);
    pageView->addEventListener(
        [this](stage::Ref* sender, stage::PageView::EventType type) { onPageChanged(sender, type); });

    // The order of these calls is the page order: it must match the help_tips_ texts, and
    // initRollDice must stay first because its toast tests for page 0.
    initRollDice();
    initSameColor();
    initBigJump();
    initZhuangJi();
    initDieJi();
    initGameOver();

    // The constant has to equal the number of builders called above, since onNextHelp takes its
    // limit from it.
    pageCount = kPages;
    pageView->setCurrentPageIndex(0);
    return true;
}

void HelpPanel::onClose(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    removePanel();
}

void HelpPanel::onKeyBackHandle() { onClose(nullptr); }

void HelpPanel::onPreviousHelp(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    const int page = pageView->getCurrentPageIndex();
    if (page > 0) pageView->scrollToPage(page - 1);
}

void HelpPanel::onNextHelp(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    const int page = pageView->getCurrentPageIndex();
    // Indices start at 0, so with six pages the last one is 5; there 5 < 5 fails and only the
    // sound is heard.
    if (page < pageCount - 1) pageView->scrollToPage(page + 1);
}

void HelpPanel::onPageChanged(stage::Ref*, stage::PageView::EventType) {
    const int page = pageView->getCurrentPageIndex();
    // The key comes from the page index, so page 3 shows help_tips_3; every page needs a text
    // under its own index.
    tipsLabel->setString(OroTextManager::text(OroTools::oroFormat("help_tips_%d", page)));
    currentPage = page;
}

stage::Sprite* HelpPanel::initCommonBg() {
    const stage::Size size = pageView->getContentSize();
    stage::Node* page = stage::Node::create();
    stage::Node* holder = stage::Node::create();
    page->setContentSize(size);
    holder->setContentSize(size);
    holder->setPosition(0, 0);
    page->addChild(holder);

    stage::Sprite* board = LudoBoard::createBoardPicture();
    board->setPosition(0.5f * size.width, 0.56f * size.height);
    // Fits the board to the width of the page: a picture 500 wide on a page 400 wide gets 0.8. The
    // sprites added to it later shrink along with it. A picture without width keeps its scale,
    // which avoids a division by zero.
    if (board->getContentSize().width > 0) board->setScale(size.width / board->getContentSize().width);
    holder->addChild(board);
    pageView->addPage(page);
    return board;
}

stage::Node* HelpPanel::initClippingNode(stage::Sprite* board) {
    const stage::Size size = board->getContentSize();
    stage::Node* stencil = stage::Node::create();
    stage::ClippingNode* clip = stage::ClippingNode::create(stencil);
    // Inverted, so the shade is drawn everywhere except where the stencil has visible pixels.
    clip->setInverted(true);
    // With this threshold the nearly transparent pixels around a stencil picture do not cut into
    // the shade, so the hole follows the picture's shape and not its rectangle.
    clip->setAlphaThreshold(0.01f);
    // The node starts a tenth of the height below the board and the shade is 1.1 heights tall. On
    // a board 600 high it runs from -60 up to 600. Stencil positions count from that lower origin,
    // so 0.225 in the stencil is 0.125 on the board.
    clip->setPosition(0, -0.1f * size.height);
    board->addChild(clip, 99);
    stage::ColorLayer* shade = stage::ColorLayer::create(kDarkening, size.width, 1.1f * size.height);
    shade->setPosition(0, 0);
    clip->addChild(shade);
    stencil->setPosition(0, 0);
    return stencil;
}

// The dice's own loop drives the hand, the mark and the caption through callbacks, so a single
// sequence keeps all four sprites in step.
void HelpPanel::initRollDice() {
    stage::Sprite* board = initCommonBg();
    const stage::Size size = board->getContentSize();
    const Vec2 dicePoint = on(board, {0.5f, -0.05f});

    stage::Sprite* dice = frameSprite("dice_roll.png");
    dice->setPosition(dicePoint);
    board->addChild(dice);
    const float diceWidth = dice->getContentSize().width;

    stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(
        OroTextManager::text("str_roll"), 0.25f * diceWidth, kRollColor, 2, stage::Color4B::white(), "");
    caption->setPosition(dicePoint);
    board->addChild(caption);

    stage::Sprite* hand = frameSprite("help_hand.png");
    hand->setAnchorPoint(Vec2(0.1f, 0.9f));  // the fingertip
    // At the same height as the dice, so the hand slides in sideways from the right edge of the
    // board.
    const Vec2 handPoint(size.width - hand->getContentSize().width, -0.05f * size.height);
    hand->setPosition(handPoint);
    board->addChild(hand);

    stage::Sprite* mark = frameSprite("dot.png");
    // Makes the mark 0.3 of the dice's width: for a dice 100 wide and a dot 20 wide the scale is
    // 1.5 and the dot shows 30 wide.
    if (mark->getContentSize().width > 0) mark->setScale(0.3f * diceWidth / mark->getContentSize().width);
    mark->setColor(kTapMarkColor);
    // Transparent until the loop reaches the tap; the mark is hidden by opacity, whereas the hand
    // and the caption are hidden by visibility.
    mark->setOpacity(0);
    mark->setPosition(dicePoint);
    board->addChild(mark, 1);

    stage::Animation* roll = OroAnimationManager::getInstance()->getAnimationByName("dice_roll", 3, 0.08f);
    // The slide of 0.6 s runs as the hand's own action while this sequence waits 0.9 s, so the
    // hand rests on the dice for 0.3 s before the mark appears.
    loop(dice, stage::Sequence::create({
                   wait(0.1f),
                   call([hand, dicePoint] { hand->runAction(stage::MoveTo::create(0.6f, dicePoint)); }),
                   wait(0.9f),
                   call([hand, mark] {
                       hand->setVisible(false);
                       mark->setOpacity(200);
                   }),
                   wait(1.0f),
                   call([mark, caption] {
                       mark->setOpacity(0);
                       caption->setVisible(false);
                   }),
                   stage::Repeat::create(stage::Animate::create(roll), 3),
                   call([this, dice] {
                       // Replaces whatever frame the animation stopped on with a fixed face, so
                       // every round ends on the same result.
                       dice->setSpriteFrame("dice_point_6.png");
                       // Only while the page is the one shown: the loops go on behind the other pages.
                       if (currentPage == 0) OroToastManager::showToastWithPlist("dice_once_more", 2.5f);
                   }),
                   wait(3.0f),
                   call([dice, caption, hand, handPoint] {
                       // Undoes the round for the next one. The mark is not listed because its
                       // opacity went back to 0 before the roll.
                       dice->setSpriteFrame("dice_roll.png");
                       caption->setVisible(true);
                       hand->setVisible(true);
                       hand->setPosition(handPoint);
                   }),
               }));
}

void HelpPanel::initJumpDemo(const Vec2 (&p)[5]) {
    stage::Sprite* board = initCommonBg();
    stage::Sprite* plane = frameSprite("game_plane_0_0.png");
    plane->setPosition(on(board, p[0]));
    board->addChild(plane);
    // The loop keeps a pointer and not a copy, so the dictionary must outlive the panel's actions.
    const stage::ValueMap* trail = &GameData::getInstance()->goldTailParticleDict;
    const Vec2 end = on(board, p[4]);
    // One round takes 1.0 + 3 x 0.6 + 0.5 + 1.5 + 1.0 = 5.8 s; the calls add nothing.
    loop(plane, stage::Sequence::create({
                    call([plane, start = on(board, p[0])] {
                        // The last round left the plane on p[4] and turned towards it. Without
                        // this reset the next hop would start from there.
                        plane->setRotation(0);
                        plane->setPosition(start);
                    }),
                    wait(1.0f),
                    face(plane, p[0], p[1]),
                    jump(board, p[1]),
                    face(plane, p[1], p[2]),
                    jump(board, p[2]),
                    face(plane, p[2], p[3]),
                    jump(board, p[3]),
                    wait(0.5f),
                    face(plane, p[3], p[4]),
                    call([plane, trail] { addTrail(plane, *trail); }),
                    stage::MoveTo::create(1.5f, end),
                    call([plane] { plane->removeChildByTag(PlanePiece::EFFECT_TAG); }),
                    wait(1.0f),
                }));
}

void HelpPanel::initSameColor() {
    // Grids 33, 34, 35, 36, then the same-colour jump to 40.
    static const Vec2 points[5] = {grid(33), grid(34), grid(35), grid(36), grid(40)};
    initJumpDemo(points);
}

void HelpPanel::initBigJump() {
    // Grids 53, 54, 55, 4, then the shortcut across the board to 16.
    static const Vec2 points[5] = {grid(53), grid(54), grid(55), grid(4), grid(16)};
    // The third hop goes from 55 to 4, so these indices do not simply count up as the first four
    // in initSameColor do.
    initJumpDemo(points);
}

void HelpPanel::initZhuangJi() {
    // The point table below is static because callbacks read it in every round, long after this
    // method has returned.
    stage::Sprite* board = initCommonBg();
    // Grids 33..37, then the first park place of yellow.
    static const Vec2 q[6] = {grid(33), grid(34), grid(35), grid(36), grid(37), park(2, 0)};
    stage::Sprite* green = frameSprite("game_plane_0_0.png");
    stage::Sprite* yellow = frameSprite("game_plane_2_0.png");
    green->setPosition(on(board, q[0]));
    yellow->setPosition(on(board, q[4]));
    // Green is drawn above yellow, so it covers the other plane when it lands on the same square.
    board->addChild(green, 5);
    board->addChild(yellow, 4);
    const stage::ValueMap* crash = &GameData::getInstance()->crashParticleDict;
    // A round takes 3.9 s for the hops and 3.0 s of waiting. Yellow's flight home runs on yellow
    // itself for 1.0 s inside that wait; a wait shorter than the flight would let the reset and
    // the flight pull yellow two ways.
    loop(green, stage::Sequence::create({
                    call([board, green, yellow] {
                        green->setRotation(0);
                        green->setPosition(on(board, q[0]));
                        yellow->setPosition(on(board, q[4]));
                    }),
                    hopOnto(board, green, q),
                    call([board, yellow, crash] {
                        LudoBoard::addKnockOutBlast(board, on(board, q[4]));
                        addTrail(yellow, *crash);
                        yellow->runAction(stage::Sequence::create({
                            stage::MoveTo::create(1.0f, on(board, q[5])),
                            call([yellow] { yellow->removeChildByTag(PlanePiece::EFFECT_TAG); }),
                        }));
                    }),
                    wait(3.0f),
                }));
}

void HelpPanel::initDieJi() {
    // Two planes of one seat form a stack on p[4], and a plane of another seat runs up to it and
    // is turned back to where it came from.
    stage::Sprite* board = initCommonBg();
    // Grids 33..37.
    static const Vec2 p[5] = {grid(33), grid(34), grid(35), grid(36), grid(37)};
    stage::Sprite* a = frameSprite("game_plane_0_0.png");
    stage::Sprite* b = frameSprite("game_plane_0_0.png");
    stage::Sprite* c = frameSprite("game_plane_1_0.png");
    a->setPosition(on(board, p[0]));
    b->setPosition(on(board, p[4]));
    c->setPosition(on(board, p[2]));
    board->addChild(a, 5);
    board->addChild(b, 4);
    board->addChild(c, 4);
    // After the 3.9 s of hopOnto and a pause of 1.0 s, the last wait of 4.0 s has to cover the
    // four hops of the other plane, which take 4 x 0.6 = 2.4 s. A round lasts 8.9 s.
    loop(a, stage::Sequence::create({
                call([board, a, b, c] {
                    a->setRotation(0);
                    // Sets absolute places, which also removes the stack offsets; otherwise they
                    // would add up from round to round.
                    a->setPosition(on(board, p[0]));
                    b->setPosition(on(board, p[4]));
                    c->setRotation(0);
                    c->setLocalZOrder(4);
                    c->setPosition(on(board, p[2]));
                }),
                hopOnto(board, a, p),
                call([a, b] {
                    // The stack: the two planes stand apart a little on the square, as on the board.
                    a->setPosition(a->getPosition() + LudoBoard::STACK_OFFSETS[0]);
                    b->setPosition(b->getPosition() + LudoBoard::STACK_OFFSETS[1]);
                }),
                wait(1.0f),
                call([board, c] {
                    // Raised above both planes of the stack, which are at 5 and 4, so it stays
                    // visible when it lands on them. The reset takes it back to 4.
                    c->setLocalZOrder(6);
                    c->setRotation(-90);
                    // Built anew in each round and run on the other plane, because the loop itself
                    // belongs to the first one.
                    c->runAction(stage::Sequence::create({
                        jump(board, p[3]),
                        jump(board, p[4]),
                        call([c] { c->setRotation(90); }),
                        jump(board, p[3]),
                        jump(board, p[2]),
                    }));
                }),
                wait(4.0f),
            }));
}

void HelpPanel::initGameOver() {
    stage::Sprite* board = initCommonBg();
    stage::Node* stencil = initClippingNode(board);
    stage::Sprite* greenPark = frameSprite("airport_0.png");
    greenPark->setScale(1.2f);
    // The green park centre on the board, counted from the clipping node's offset of -0.1 of the board's height
    // (and drawn 0.001 of it lower since the tutorial's first version).
    greenPark->setPosition(on(board, {LudoBoard::AIRPORT_POSITIONS[0][0], 0.225f}));
    // A picture in the stencil is not drawn itself: its shape, enlarged by 1.2, is the part of the
    // board left bright.
    stencil->addChild(greenPark);

    for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) {
        stage::Sprite* plane = frameSprite("game_plane_0_0.png");
        plane->setPosition(on(board, park(0, j)));
        // Order 4 lies under the shade at 99, so these planes are bright only where they stand
        // inside the hole.
        board->addChild(plane, 4);
        stage::Sprite* check = frameSprite("icon_plane_check.png");
        // The helper works for any parent: here the fraction is taken from the plane's own size,
        // which keeps the mark in place on the picture.
        check->setPosition(on(plane, {0.5f, 0.3f}));
        plane->addChild(check);
    }
}

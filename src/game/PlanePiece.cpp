/*
 * Plays a plane's movements as queued animations whose closing callbacks carry control onward. The
 * board plans a dice move; its squares are kept in walkSquares, and moveToNextGrid and
 * stepMoveEndHandle hand over to each other until they run out. The walk then ends in an arrival
 * call to the board or in the flight home. Jumps, the flight home and the knock-out flight each
 * run as one sequence. beforeMove and rest bracket the animated movements and keep the moving flag
 * and the z-order in step.
 */
#include "game/PlanePiece.h"

#include <cassert>
#include <cmath>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "stage/action/basic_actions.h"
#include "stage/event/touch.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/sprite.h"
#include "utils/OroTools.h"

namespace {
// Three z-order levels: resting planes 0..3 take 9..12, a selectable plane 19 and a moving one 99,
// so a plane in motion is drawn above all the others.
constexpr int kSelectableZ = 19;
constexpr int kMovingZ = 99;
constexpr int kRestZBase = 9;  // plus the plane index
constexpr float kPulseScale = 1.3f;
constexpr float kPulseSeconds = 0.5f;
constexpr float kStepSeconds = 0.6f;
constexpr float kHopHeight = 0.3f;        // of the distance
constexpr float kTakeOffSpeed = 80.0f;    // design units a second
constexpr float kJumpTurnSpeed = 360.0f;  // degrees a second
constexpr float kJumpFlightSpeed = 120.0f;
constexpr float kFlightHomeSeconds = 1.0f;
constexpr float kCrashSeconds = 1.0f;
constexpr float kCheckIconOffset = -0.2f;  // of the plane picture's height

void playEffect(const char* file) { OroSoundEngine::getInstance()->playEffect(file); }
}  // namespace

PlanePiece* PlanePiece::create() { return stage::create<PlanePiece>(); }

namespace {
// Shared by all planes; -1 means the stored setting decides.
int roomStyle = -1;
}  // namespace

// A style outside 0..3 becomes -1, so 4 falls back to the setting. Planes already showing a
// picture keep it until setPlaneData runs again.
void PlanePiece::setRoomStyle(int style) { roomStyle = style >= 0 && style <= 3 ? style : -1; }

std::string PlanePiece::pictureName(int seat) {
    return OroTools::oroFormat("game_plane_%d_%d.png", seat,
                               roomStyle >= 0 ? roomStyle : GameData::getInstance()->getPlaneStyle());
}

bool PlanePiece::init() {
    if (!Node::init()) return false;
    planeSprite = stage::Sprite::createWithSpriteFrameName("game_plane_0_0.png");
    planeSprite->setPosition(0, 0);
    addChild(planeSprite);
    const stage::Size size = planeSprite->getContentSize();
    setContentSize(size);
    touchRect = stage::Rect(-size.width / 2, -size.height / 2, size.width, size.height);

    checkIcon = stage::Sprite::createWithSpriteFrameName("icon_plane_check.png");
    checkIcon->setPosition(0, kCheckIconOffset * size.height);
    checkIcon->setVisible(false);
    addChild(checkIcon);
    return true;
}

// Changes identity and picture only; the plane keeps its place and z-order until updatePiece or a
// movement sets them.
void PlanePiece::setPlaneData(int seat, int index) {
    seatIndex = seat;
    planeIndex = index;
    planeSprite->setSpriteFrame(pictureName(seat));
}

void PlanePiece::resetPlane() {
    // A selection pulse or a flight cut short must not leave its flag or its effect behind.
    setSelectable(false);
    // The board callbacks are steps of these sequences, so a movement cut short here never reports
    // an arrival.
    stopAllActions();
    removeEffect();
    isMoving = false;
    routeGridIndex = LudoRules::ROUTE_PARKED;
    walkSquares.clear();
    nextSquare = 0;
    walkFinishes = false;
    updatePiece();
}

void PlanePiece::setRouteGridIndex(int routeIndex) {
    routeGridIndex = routeIndex;
    updatePiece();
}

// Without a board this does nothing, as both the square and the park positions come from it. Index
// -1 and index 57 both lead to the park; only 57 shows the finished mark.
void PlanePiece::updatePiece() {
    if (seatIndex < 0 || planeIndex < 0 || ludoBoard == nullptr) return;
    setPosition(LudoRules::isOnSquare(routeGridIndex) ? ludoBoard->getPiecePosition(seatIndex, routeGridIndex)
                                                      : ludoBoard->getParkPosition(seatIndex, planeIndex));
    checkIcon->setVisible(routeGridIndex > LudoRules::ROUTE_LAST_SQUARE);
    setRotation(0);
    setScale(1);
    setLocalZOrder(planeIndex + kRestZBase);
}

void PlanePiece::setSelectable(bool on) {
    // A repeated call must not start a second pulse. Switching off a plane that is already off
    // also leaves its z-order alone, so a moving plane stays at 99.
    if (on == selectable) return;
    selectable = on;
    if (on) {
        setLocalZOrder(kSelectableZ);
        stage::Action* pulse = stage::RepeatForever::create(stage::Sequence::create({
            stage::ScaleTo::create(kPulseSeconds, kPulseScale),
            stage::ScaleTo::create(kPulseSeconds, 1.0f),
        }));
        pulse->setTag(SELECT_ACTION_TAG);
        runAction(pulse);
    } else {
        stopActionByTag(SELECT_ACTION_TAG);
        // The pulse can stop anywhere between 1 and 1.3, so the scale is put back by hand.
        setScale(1.0f);
        setLocalZOrder(planeIndex + kRestZBase);
    }
}

// ---- touches ----

bool PlanePiece::isBeTouched(stage::Touch* touch) const {
    return touchRect.containsPoint(convertTouchToNodeSpace(touch));
}

bool PlanePiece::onTouchBeganHandle(stage::Touch* touch) {
    if (!selectable || !isBeTouched(touch)) return false;
    touching = true;
    return true;
}

void PlanePiece::onTouchMovedHandle(stage::Touch* touch) {
    // Sliding off the picture drops the touch for good: sliding back on does not raise the flag
    // again.
    if (touching && !isBeTouched(touch)) touching = false;
}

void PlanePiece::onTouchCancelledHandle(stage::Touch*) { touching = false; }

bool PlanePiece::onTouchEndedHandle(stage::Touch* touch) { return touching && isBeTouched(touch); }

// ---- movements ----

void PlanePiece::moveStepByStep(int steps) {
    if (steps < 1) return;
    // Without a board a parked plane still plays its launch sound but stays parked.
    if (ludoBoard == nullptr) {
        if (routeGridIndex < 0) takeOff();
        rest();
        return;
    }
    // The board's rules model plays the move; the plane shows its walk.
    const LudoModel::Outcome& move = ludoBoard->planMove(this, steps);
    if (move.has(LudoModel::EventKind::TAKE_OFF)) takeOff();
    // By walkRoute, a roll of 5 from 54 gives 55, 56 and the flight home; with a strict finish it
    // gives 55, 56, 55, 54, 53 and no flight.
    walkSquares = move.squares();
    walkFinishes = move.has(LudoModel::EventKind::FLOWN_HOME);
    nextSquare = 0;
    if (walkSquares.empty() && walkFinishes) {
        moveToDestination();  // from the final square
        return;
    }
    beforeMove();
    moveToNextGrid();
}

void PlanePiece::takeOff() {
    routeGridIndex = LudoRules::ROUTE_PARKED;
    playEffect("sounds/effect_launch.mp3");
}

void PlanePiece::moveToNextGrid() {
    if (ludoBoard == nullptr) {
        rest();
        return;
    }
    // A walk without squares, such as that of a finished plane, goes straight to the end handler,
    // so the board still gets its arrival call.
    if (nextSquare >= walkSquares.size()) {
        stepMoveEndHandle();
        return;
    }
    const int next = walkSquares[nextSquare++];
    // Both tests are needed: a plane walking backwards can also step onto square 0, but it comes
    // from square 1 and hops like on any other step.
    const bool takeOff = routeGridIndex < 0 && next == LudoRules::ROUTE_TAKE_OFF;
    // The route index changes before the animation, so square tests see the plane where it is going.
    routeGridIndex = next;
    const stage::Vec2 from = getPosition();
    const stage::Vec2 to = ludoBoard->getPiecePosition(seatIndex, next);
    setRotation(OroTools::oroRotateAngle(from, to));
    const float d = from.distance(to);
    // A take-off glides at constant speed, so 160 units take 2 seconds. A hop takes 0.6 seconds at
    // any distance and rises 0.3 of it, 12 units for 40.
    stage::FiniteTimeAction* step =
        takeOff ? static_cast<stage::FiniteTimeAction*>(stage::MoveTo::create(d / kTakeOffSpeed, to))
                : stage::JumpTo::create(kStepSeconds, to, kHopHeight * d, 1);
    runAction(stage::Sequence::create({
        step,
        stage::CallFunc::create([this] {
            playEffect("sounds/effect_move.mp3");
            stepMoveEndHandle();
        }),
    }));
}

void PlanePiece::stepMoveEndHandle() {
    if (ludoBoard == nullptr) {
        rest();
        return;
    }
    if (nextSquare < walkSquares.size()) {
        moveToNextGrid();
        return;
    }
    // The walk is cleared before the flight or the board call below, so whatever follows starts
    // without leftover squares.
    walkSquares.clear();
    nextSquare = 0;
    if (walkFinishes) {
        walkFinishes = false;
        moveToDestination();  // unused steps are dropped
        return;
    }
    // Rest comes before the board call: if the board starts a jump from there, a later rest would
    // undo that jump's moving flag and z-order.
    rest();
    ludoBoard->planePieceArrivedGrid(this, routeGridIndex, true);
}

// Unlike a step or a jump, the flight home changes the route index only on landing, so until then
// the plane still reports the square it left.
void PlanePiece::moveToDestination() {
    if (ludoBoard == nullptr) {
        // Without a board there is no park to fly to: the plane is home at once.
        routeGridIndex = LudoRules::ROUTE_FINISHED;
        rest();
        return;
    }
    beforeMove();
    addEffect(false);
    const stage::Vec2 park = ludoBoard->getParkPosition(seatIndex, planeIndex);
    const float d = getPosition().distance(park);
    runAction(stage::Sequence::create({
        stage::JumpTo::create(kFlightHomeSeconds, park, kHopHeight * d, 1),
        stage::CallFunc::create([this] {
            routeGridIndex = LudoRules::ROUTE_FINISHED;
            rest();
            removeEffect();
            // Runs after the index has become 57, which makes the finished mark appear and clears
            // the rotation left from the walk.
            updatePiece();
            ludoBoard->planeArrivedAirport(seatIndex);
        }),
    }));
    playEffect("sounds/effect_arrive.wav");
}

void PlanePiece::fastMoveTo(int routeIndex) {
    routeGridIndex = routeIndex;
    if (ludoBoard == nullptr) {
        rest();  // without a board there is no square to fly to
        return;
    }
    beforeMove();
    addEffect(false);
    const stage::Vec2 from = getPosition();
    const stage::Vec2 to = ludoBoard->getPiecePosition(seatIndex, routeIndex);
    const float angle = OroTools::oroRotateAngle(from, to);
    const float d = from.distance(to);
    // The turn comes first and its time follows the size of the angle, sign dropped: -90 degrees
    // take 0.25 seconds. The flight then covers 120 units a second. The board is called last, when
    // the plane is at rest and its effect is gone.
    runAction(stage::Sequence::create({
        stage::RotateTo::create(std::fabs(angle) / kJumpTurnSpeed, angle),
        stage::CallFunc::create([] { playEffect("sounds/effect_jump.mp3"); }),
        stage::MoveTo::create(d / kJumpFlightSpeed, to),
        stage::CallFunc::create([this] {
            rest();
            removeEffect();
            // No further jump from the landing square.
            ludoBoard->planePieceArrivedGrid(this, routeGridIndex, false);
        }),
    }));
}

void PlanePiece::crashToPark() {
    // Parked at once, so square tests no longer see it on the square it leaves.
    routeGridIndex = LudoRules::ROUTE_PARKED;
    beforeMove();
    addEffect(true);
    // Without a board the target is the plane's own position, so the sequence runs its full second
    // on the spot and still ends at rest.
    const stage::Vec2 park = ludoBoard != nullptr ? ludoBoard->getParkPosition(seatIndex, planeIndex) : getPosition();
    setRotation(OroTools::oroRotateAngle(getPosition(), park));
    runAction(stage::Sequence::create({
        stage::MoveTo::create(kCrashSeconds, park),
        stage::CallFunc::create([this] {
            rest();
            removeEffect();
            setRotation(0);
            playEffect("sounds/effect_crash.mp3");
        }),
    }));
}

void PlanePiece::beforeMove() {
    isMoving = true;
    setLocalZOrder(kMovingZ);
}

void PlanePiece::moveEnd() { rest(); }

// Leaves position and rotation alone, so after a walk the plane keeps the heading of its last step
// until something sets a new one.
void PlanePiece::rest() {
    isMoving = false;
    setLocalZOrder(planeIndex + kRestZBase);
}

void PlanePiece::addEffect(bool crash) {
    // Clears an earlier effect first, so the plane carries one at a time.
    removeEffect();
    GameData* data = GameData::getInstance();
    stage::ParticleSystem* effect =
        stage::ParticleSystem::create(crash ? data->crashParticleDict : data->goldTailParticleDict);
    assert(effect != nullptr && "a particle system is never null");
    effect->setPosition(0, 0);
    // Behind the picture; it travels with the plane.
    addChild(effect, -1, EFFECT_TAG);
}

// Loops until no child has the tag, so it does nothing when there is no effect.
void PlanePiece::removeEffect() {
    while (Node* effect = getChildByTag(EFFECT_TAG)) removeChild(effect, true);
}

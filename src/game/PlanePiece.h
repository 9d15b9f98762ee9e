// One plane on the board: its seat, plane index and route index, drawn at the matching place. It pulses while the
// player may pick it, reports touches, and performs every movement itself (the walk of a dice move, a jump flight,
// the flight home, the flight back to the park when knocked out), calling back into its board when one ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stage/base/geometry.h"
#include "stage/scene/node.h"

namespace stage {
class Sprite;
class Touch;
}  // namespace stage

class LudoBoard;

class PlanePiece : public stage::Node {
public:
    /// Tag of the pulsing selection action.
    static constexpr int SELECT_ACTION_TAG = 17;
    /// Tag of the particle effect carried during a jump, the flight home and the flight back to the park.
    static constexpr int EFFECT_TAG = 18;

    /// The frame of `seat`'s plane picture in the plane style stored now.
    static std::string pictureName(int seat);
    /// Draws every plane in `style` (0..3) instead of the stored setting: a room's planes look the same on every
    /// device. -1 returns to the setting.
    static void setRoomStyle(int style);
    /// A parked plane of seat 0, plane 0, style 0, without a board. Autoreleased; null when creation fails.
    static PlanePiece* create();
    bool init() override;

    virtual int getSeatIndex() const { return seatIndex; }
    virtual int getPlaneIndex() const { return planeIndex; }
    /// -1 parked, 0..56 on a square of its route, 57 finished.
    virtual int getRouteGridIndex() const { return routeGridIndex; }
    /// True while a movement animates.
    virtual bool getIsMoving() const { return isMoving; }

    /// Seat and plane index; the picture follows the seat and the current plane style.
    void setPlaneData(int seat, int index);
    /// The board that owns the plane (not owned). Null until set: a plane without a board does not move.
    void setLudoBoard(LudoBoard* board) { ludoBoard = board; }
    /// Stops every movement and parks the plane.
    void resetPlane();
    /// Places the plane at a route index at once (parked below 0, finished above 56).
    void setRouteGridIndex(int routeIndex);
    /// Position, finished mark, rotation, scale and z-order from the route index.
    void updatePiece();

    /// The finished mark (shown while the route index is above 56).
    stage::Sprite* getCheckIcon() const { return checkIcon; }

    /// Whether the player may pick the plane now.
    bool isSelectable() const { return selectable; }
    /// Pulses (and rises above the other planes) while on.
    void setSelectable(bool on);

    // Touch handlers, called by the board's listener; points are tested in the plane's own space.
    bool onTouchBeganHandle(stage::Touch* touch);
    void onTouchMovedHandle(stage::Touch* touch);
    void onTouchCancelledHandle(stage::Touch* touch);
    bool onTouchEndedHandle(stage::Touch* touch);
    /// Whether the touch lies on the plane picture, whatever the flags.
    bool isBeTouched(stage::Touch* touch) const;

    /// A dice move of `steps` single steps, walked as the board's rules model plays it (a parked plane only takes
    /// off onto its take-off square). Without a board nothing moves.
    void moveStepByStep(int steps);
    /// A jump flight straight to a route index (same-colour jump or shortcut). Without a board the plane takes the
    /// route index where it stands.
    void fastMoveTo(int routeIndex);
    /// Knocked out: flies straight back to the park; the board is not called back.
    void crashToPark();

    // The steps of a walk, public for the board's flow as the movements above use them. The flight home
    // (moveToDestination) finishes a plane without a board at once.
    void moveToNextGrid();
    void stepMoveEndHandle();
    void moveToDestination();
    void beforeMove();
    void moveEnd();

    PlanePiece() = default;

private:
    /// Carries a particle effect from one of the store's definitions behind the picture.
    void addEffect(bool crash);
    void removeEffect();
    void rest();
    /// Leaves the park: the launch sound, and the route index of the park whatever a stored text said.
    void takeOff();
    bool touchInside(stage::Touch* touch) const;

    int seatIndex = 0;
    int planeIndex = 0;
    int routeGridIndex = -1;
    bool isMoving = false;
    stage::Sprite* planeSprite = nullptr;  // child
    stage::Sprite* checkIcon = nullptr;    // child
    LudoBoard* ludoBoard = nullptr;        // not owning; may be null
    std::vector<int> walkSquares;          // the dice move's route indices still to step on, from nextSquare
    std::size_t nextSquare = 0;
    bool walkFinishes = false;  // the dice move ends in the flight home
    stage::Rect touchRect;
    bool selectable = false;
    bool touching = false;
};

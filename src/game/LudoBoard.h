// The game board. Its static tables fix the geometry every other piece relies on: the seats' colours, the 80
// squares, each seat's route over them, the park places and the airports. Positions are fractions of the board
// picture's content size, measured from its lower-left corner, so the layout follows whatever size that picture has.
//
// Beyond the tables the board is the game on the screen: it builds the board picture with its airports, the dice
// and the planes (a new game from the stored settings, or the stored unfinished game), and runs the turns. What a
// roll offers, where a move goes, what happens where it lands, who moves next, who wins and what the computer
// picks are the rules model's (game/model): the board hands it the game as it stands and animates what it
// answers. Every continuation is an action callback of the board, a plane or the dice; main thread only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/LudoRules.h"
#include "game/model/GameStep.h"
#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace stage {
class Event;
class Sprite;
class Touch;
}  // namespace stage

class PlanePiece;
class RandomDice;

namespace LudoNet {
class RoomSession;
}
namespace LudoServer {
struct Change;
}

class LudoBoard : public stage::Node {
public:
    /// The colour of each seat 0..3 (green, red, yellow, blue), for texts drawn in a seat's colour.
    static const stage::Color4B SEAT_COLORS[4];
    /// The grid index (0..79) of each seat's route positions 0..56: take-off square, 50 ring squares, home column.
    static constexpr const int (&ROUTE_GRID)[4][57] = LudoRules::ROUTE_GRID;
    /// The centre (x, y) of each of the 80 squares, as fractions of the board picture.
    static const float GRID_POSITIONS[80][2];
    /// The park place (x, y) of every plane, by seat and plane index, as fractions of the board picture.
    static const float PARK_POSITIONS[4][4][2];
    /// The centre (x, y) of each seat's airport picture, as fractions of the board picture.
    static const float AIRPORT_POSITIONS[4][2];
    /// Where the planes of a stack stand around their square's point, by place in the stack (board picture units).
    static const stage::Vec2 STACK_OFFSETS[4];

    /// A board with its picture, airports, dice and planes: the stored unfinished game, or a new one from the
    /// settings. Autoreleased; null when the creation step fails.
    static LudoBoard* create();
    /// A board that plays the room `session` holds, from the game as the server last confirmed it: this device
    /// rolls and picks for its own seat by touch, sent to the server; every roll and move, its own too, is shown
    /// as the server's changes arrive (moveArrived). Nothing of it is stored as the local unfinished game.
    /// Autoreleased; null when the room's game cannot be set up.
    static LudoBoard* createForRoom(LudoNet::RoomSession* session);
    /// The board picture "game_board.png" with each seat's airport, take-off marker and chess point on it, as the
    /// game and the tutorial draw it; `airports`, when given, receives the airports by seat. Autoreleased; never
    /// null (a missing picture is an empty sprite).
    static stage::Sprite* createBoardPicture(std::vector<stage::Holder<stage::Sprite>>* airports = nullptr);
    /// The knock-out's blast on a board picture, at a point of the picture's own space, above the planes.
    static void addKnockOutBlast(stage::Node* picture, stage::Vec2 at);
    bool init() override;
    bool init(LudoNet::RoomSession* session);
    ~LudoBoard() override;
    /// Installs the board's touch listener and starts the turns.
    void onEnter() override;
    /// Removes the board's listeners.
    void onExit() override;

    /// The seat whose turn it is; -1 before the first turn.
    virtual int getCurPlayerIndex() const { return curPlayerIndex; }

    // ---- Lookups (LudoBoard.cpp). None changes state. ----

    /// ROUTE_GRID[seat][routeIndex] for seat 0..3 and route index 0..56; otherwise logs "bad logic" and answers -1.
    int getGridIndex(int seat, int routeIndex) const;
    /// The seat colour (gridIndex mod 4) of a ring square 4..55; -1 for every other square.
    int getGridColorIndex(int gridIndex) const;
    /// The point of the square a seat's route index 0..56 stands for, in the board picture's space; (0, 0) otherwise.
    stage::Vec2 getPiecePosition(int seat, int routeIndex) const;
    /// The park place of a plane (seat and plane index 0..3) in the board picture's space; (0, 0) otherwise.
    stage::Vec2 getParkPosition(int seat, int planeIndex) const;
    /// Whether the square of the seat's route index holds two or more planes of other seats (route index first).
    /// Arguments out of range log "bad logic" and answer false.
    bool isGridBlocked(int routeIndex, int seat) const;
    /// Calls `visit` for every plane standing on square `grid` (0..79), in plane key order; for no plane with any
    /// other number.
    void forEachPlaneOnGrid(int grid, const std::function<void(PlanePiece* plane)>& visit) const;
    /// How many planes of seats other than `seat` stand on square `grid`.
    int otherSeatsOn(int grid, int seat) const;

    /// The game as it stands, for the rules model: seats, take-off numbers, the exact finish, every plane's route
    /// index and the current seat, in `phase` (with the current roll when picking).
    LudoModel::GameState modelState(LudoModel::Phase phase = LudoModel::Phase::ROLL) const;
    /// The move of `plane` by `steps` as the model plays it from the game as it stands: a roll's offered pick, or
    /// (moved by hand) the same rules unasked. The board keeps it while the plane and the board animate it.
    const LudoModel::Outcome& planMove(const PlanePiece* plane, int steps);

    /// Moves the dice to a world point (the game screen places it once after creation).
    void setDiceWorldPos(stage::Vec2 worldPoint);

    // ---- Saved board text (LudoBoardSave.cpp). ----

    /// The game in progress as one line of text; empty when no plane stands on a square or the game is over. It is
    /// always a settled game: during a roll or before its pick the game as the roll found it; during a move the
    /// game the move ends in. Never a picture of an animation.
    std::string getBoardData() const;
    /// The dice's generator state that goes with getBoardData's game: resumed with it, the game rolls exactly what
    /// it would have rolled (a roll not yet played again the same number).
    std::string getDiceState() const;
    /// Sets up a board that has no planes yet from a saved text; false (and no plane left over) when rejected,
    /// which includes a text that no seat could still win.
    bool setBoardData(const std::string& text);

    // ---- Turn flow and rules (LudoBoardTurns.cpp). ----

    /// Player types, take-off numbers and planes from the stored settings (a record with no take-off number, or
    /// with every seat empty, takes the first-run ones for that part); the turn is not touched.
    void initNewGame();
    /// Keeps the current seat when it is occupied (else moves on to the next one) and readies it.
    void startGame();
    /// Passes the turn to the next occupied seat.
    void nextPlayer();
    /// A person gets the dice in the seat's colour; the computer rolls at once; an empty seat nothing.
    void readyForPlayer();
    /// Makes `seat` the current seat (marker and sound) unless it already is.
    void setCurPlayer(int seat);
    /// The dice's callback after every roll.
    void onRandomDice(stage::Ref* sender);
    /// Starts the roll's move of a plane the person picked.
    void movePlanePiece(PlanePiece* plane);
    /// A plane's walk or jump flight ended on `routeIndex`: jumps, then a knock-out or a stack, then the turn ends.
    void planePieceArrivedGrid(PlanePiece* plane, int routeIndex, bool jumpAllowed);
    /// Every other plane, of any seat, on the square where `plane` stands (none when it stands on no square).
    std::vector<stage::Holder<PlanePiece>> getOtherPlanesOnGrid(PlanePiece* plane) const;
    /// A plane of `seat` has flown home: its airport bumps, and the game ends with its fourth plane.
    void planeArrivedAirport(int seat);
    /// Ends the current move: the turn passes unless the roll was a six; 0.5 s later the seat is readied.
    void playerFinishedMove();
    /// Announces the winner through the winner callback (the game screen opens its game-over panel); nothing
    /// else starts.
    void showGameOver(int seat);
    /// Run with the winning seat when a seat's fourth plane is home; none set, the game just stops.
    void setWinnerCallback(std::function<void(int seat)> callback) { winnerCallback = std::move(callback); }
    /// Every plane back to its park, and a new game with the same seats and take-off numbers.
    void restartGame();
    /// Run whenever a move or a pass has ended and the game is settled again (the game screen stores it).
    void setSettledCallback(std::function<void()> callback) { settledCallback = std::move(callback); }
    /// Told of every roll's decision as it is made: the seat, its roll and the plane index it moves, or -1 when
    /// the turn passes without a move. For tools that replay or compare games; none set, nobody is told.
    void setMoveRecorder(std::function<void(int seat, int roll, int plane)> recorder) {
        moveRecorder = std::move(recorder);
    }

    // ---- A room's game (LudoBoardRoom.cpp). ----

    /// Whether the board plays a room's game.
    bool isRoomGame() const { return room != nullptr; }
    /// A roll or pick the server accepted, in revision order: shown once the board has shown the ones before.
    void moveArrived(const LudoServer::Change& change);
    /// Run when the board can no longer follow the room (a change that does not fit the game it shows): the game
    /// screen sets the board up again from the room.
    void setLostCallback(std::function<void()> callback) { lostCallback = std::move(callback); }
    /// Seconds since the board came to rest waiting for the current seat's decision; negative while it shows a
    /// roll or a move.
    float restSeconds() const { return roomRest; }

    // ---- Computer player (LudoBoardAi.cpp). ----

    /// The computer's move for the current seat and roll: starts it, or ends the turn when nothing can move.
    void aiMove();
    /// The plane the computer would move with the current roll, without starting it; null when none can move.
    /// Writes the estimate's log lines.
    PlanePiece* aiChoosePlane() const;
    /// The estimated score of moving `plane` by the current roll (the real walk and jump rules on paper).
    int aiEstimateMove(const PlanePiece* plane, bool strict) const;

    // ---- Touch routing (LudoBoardTurns.cpp), installed on the board's listener. ----

    bool onTouchBeganHandle(stage::Touch* touch, stage::Event* event);
    void onTouchMovedHandle(stage::Touch* touch, stage::Event* event);
    void onTouchEndedHandle(stage::Touch* touch, stage::Event* event);
    void onTouchCancelledHandle(stage::Touch* touch, stage::Event* event);

    // ---- Read access for the game screen and tests. ----

    RandomDice* getDice() const { return dice; }
    /// The board picture: parent of the dice, the planes, the airports and the markers.
    stage::Sprite* getBoardSprite() const { return boardSprite; }
    /// The plane stored under a plane key (seat x 4 + plane index), or null.
    PlanePiece* getPlane(int planeKey) const;
    /// The number of the current roll; -1 when none.
    int getDiceNumber() const { return diceNumber; }
    /// The LudoRules::PlayerType of a seat; BOARD_NO_SEAT_PLAYER (empty) for a seat outside 0..3.
    int getPlayerType(int seat) const;
    /// Whether a roll of `number` (1..6) lets a parked plane take off.
    bool isFlyNumber(int number) const;
    /// The mean of the take-off numbers, rounded up: the computer's threshold for taking a plane out.
    int getFlyNumberAverage() const { return flyNumberAverage; }

    LudoBoard() = default;

private:
    /// The next occupied seat after the current one (the first from seat 0 before any turn).
    int nextSeatIndex() const;
    /// Makes one plane of the board from its seat and index, parked or at `routeIndex`.
    PlanePiece* addPlane(int seat, int planeIndex, int routeIndex, bool fromSave);
    /// Player types, take-off numbers and planes from a model state.
    void setUpFrom(const LudoModel::GameState& state, bool fromSave);
    /// Tells the move recorder of the current seat's decision on its roll.
    void recordMove(int plane) const;
    /// Forgets the move shown, once its animation has put every plane where the model said.
    void endMove();
    /// Keeps `state` as the game to save from now on, with the dice's generator as it stands.
    void settle(const LudoModel::GameState& state);
    /// The room's seat at rest: this device's seat may roll or pick; then the next change waiting is shown.
    void readyForRoom();
    /// Shows the next change waiting, unless a roll or a move is being shown.
    void playRoomMoves();
    /// A roll of the room has been shown: this device's own roll offers its planes; a roll that offers nothing
    /// ends the turn; otherwise the pick comes from the server.
    void roomRollShown();
    /// The board cannot follow the room: told once.
    void lostRoom(const char* why);
    /// Whether the board shows the planes and the seat to move of a game in its compact form.
    bool shows(const std::string& compactGame) const;
    /// Players, planes and seat to move from the room's game; false when it cannot be played.
    bool setUpFromRoom();
    /// This device's pick of `plane` (its offer withdrawn), asked of the server: the move comes back as a change.
    void askRoomPick(PlanePiece* plane);
    /// Marks the planes of the current seat in `offer` (bits by plane index) selectable, in the order they rise.
    void offerPlanes(unsigned offer);
    /// No plane of the current seat is selectable any more: its pick is made.
    void withdrawOffer();
    /// Runs `playerFinishedMove` after `seconds` on the board.
    void finishMoveAfter(float seconds);
    /// Moves the planes standing on one square to their stack places around the square's point.
    void stackPlanes(std::vector<stage::Holder<PlanePiece>>& stack, stage::Vec2 square);
    /// Sends every victim back to its park, with the bomb on the square.
    void knockOut(const std::vector<stage::Holder<PlanePiece>>& victims, stage::Vec2 square);

    int curPlayerIndex = -1;
    stage::Sprite* boardSprite = nullptr;                // child; parent of everything below
    RandomDice* dice = nullptr;                          // child of boardSprite
    std::vector<stage::Holder<stage::Sprite>> airports;  // by seat
    std::map<int, stage::Holder<PlanePiece>> planes;     // by plane key
    stage::Sprite* airportSelect = nullptr;              // child of boardSprite
    int diceNumber = -1;
    int playerTypes[4] = {2, 2, 2, 2};
    int flyNumbers[6] = {0, 0, 0, 0, 0, 0};
    int flyNumberAverage = 3;
    bool exactFinish = false;  // the stored setting, as the game was set up
    std::function<void(int seat)> winnerCallback;
    std::function<void(int seat, int roll, int plane)> moveRecorder;
    LudoModel::Outcome move;                      // the move being animated, as the model played it
    int movePlaneKey = -1;                        // whose move that is; -1 when none
    std::optional<LudoModel::GameState> settled;  // the game to save; none before the first turn is readied
    std::string settledDice;                      // the dice's generator state that goes with it
    std::function<void()> settledCallback;

    LudoNet::RoomSession* room = nullptr;   // the room played; null for a local game
    int roomSeat = -1;                      // this device's seat in it
    std::deque<std::shared_ptr<const LudoServer::Change>> roomMoves;  // accepted changes not shown yet
    std::string roomGame;                   // the game the change being shown ends in
    bool roomShowing = false;               // a roll or a move of the room is being shown
    bool roomAwaitsPick = false;            // a roll that offers planes was shown; its pick comes next
    bool roomLost = false;
    bool roomRollMine = false;              // the roll shown is this device's to pick for
    int roomPendingRoll = 0;                // set up between a roll and its pick: that roll
    int roomWinner = -1;                    // set up from a finished game: its winner
    float roomRest = -1;
    std::function<void()> lostCallback;
};

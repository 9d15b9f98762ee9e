// The board's creation, its scene entry and exit, and the lookups over its tables.
#include "game/LudoBoard.h"

#include <cassert>
#include <cstdio>

#include "data/GameData.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "stage/action/basic_actions.h"
#include "stage/base/log.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/sprite.h"

namespace {
// Draw order among the children of the board picture: the selection halo (0) lies under the start
// markers (1), the airports (2) and the grid points (3), and a blast (99) covers them all.
constexpr int kAirportZ = 2;
constexpr int kStartMarkerZ = 1;
constexpr int kChessPointZ = 3;
constexpr int kAirportSelectZ = 0;
constexpr float kSelectSmall = 0.9f;
constexpr float kSelectPulseSeconds = 1.0f;
// A fraction of the picture's size, like the position tables; the negative y puts the dice outside
// the picture, so 600 units of height give y = -120.
constexpr stage::Vec2 kDiceFraction{0.5f, -0.2f};
constexpr int kBombZ = 99;
constexpr float kBombSpeed = 0.03f;  // of the board's width

void logBadLogic(int seat, int routeIndex) { stage::log("bad logic!!!!!!!(%d, %d)", seat, routeIndex); }
}  // namespace

const stage::Vec2 LudoBoard::STACK_OFFSETS[4] = {{-5, 5}, {5, -5}, {5, 5}, {-5, -5}};

LudoBoard* LudoBoard::create() { return stage::create<LudoBoard>(); }

LudoBoard::~LudoBoard() = default;

// Returns the picture without a parent, so the caller has to add it to a node. `airports` may be
// null; otherwise one sprite per seat is appended in seat order, so a vector passed in empty can
// be indexed by seat.
stage::Sprite* LudoBoard::createBoardPicture(std::vector<stage::Holder<stage::Sprite>>* airports) {
    stage::Sprite* picture = stage::Sprite::createWithSpriteFrameName("game_board.png");
    const stage::Size size = picture->getContentSize();
    auto fraction = [size](const float(&xy)[2]) { return stage::Vec2(xy[0] * size.width, xy[1] * size.height); };
    for (int i = 0; i < LudoRules::SEATS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "airport_%d.png", i);
        stage::Sprite* airport = stage::Sprite::createWithSpriteFrameName(name);
        airport->setPosition(fraction(AIRPORT_POSITIONS[i]));
        picture->addChild(airport, kAirportZ);
        if (airports != nullptr) airports->emplace_back(airport);

        std::snprintf(name, sizeof name, "start_%d.png", i);
        stage::Sprite* start = stage::Sprite::createWithSpriteFrameName(name);
        // The first four entries of the grid table are the seats' start squares. Marker and point
        // share this position, and their z orders keep the point on top.
        start->setPosition(fraction(GRID_POSITIONS[i]));
        picture->addChild(start, kStartMarkerZ);

        stage::Sprite* point = stage::Sprite::createWithSpriteFrameName("chess_point.png");
        point->setPosition(fraction(GRID_POSITIONS[i]));
        picture->addChild(point, kChessPointZ);
    }
    return picture;
}

// `at` is in the picture's own coordinates. The particle speed follows the picture's width, 30 for
// a width of 1000, so the blast keeps its proportions at any board size. The system removes itself
// once finished, and no caller has to keep it.
void LudoBoard::addKnockOutBlast(stage::Node* picture, stage::Vec2 at) {
    stage::ParticleSystem* bomb = stage::ParticleSystem::create(GameData::getInstance()->bombParticleDict);
    assert(bomb != nullptr && "a particle system is never null");
    bomb->setSpeed(kBombSpeed * picture->getContentSize().width);
    bomb->setAutoRemoveOnFinish(true);
    bomb->setPosition(at);
    picture->addChild(bomb, kBombZ);
}

// The picture comes first because the halo, the dice and the planes are all its children and take
// their positions from its size. The game is set up last, since adding planes needs the picture.
bool LudoBoard::init() {
    if (!Node::init()) return false;
    boardSprite = createBoardPicture(&airports);
    const stage::Size size = boardSprite->getContentSize();
    setContentSize(size);
    boardSprite->setPosition(0, 0);
    addChild(boardSprite);
    auto fraction = [size](const float(&xy)[2]) { return stage::Vec2(xy[0] * size.width, xy[1] * size.height); };

    airportSelect = stage::Sprite::createWithSpriteFrameName("airport_select.png");
    airportSelect->setColor(stage::Color3B::white());
    airportSelect->setPosition(fraction(AIRPORT_POSITIONS[0]));
    boardSprite->addChild(airportSelect, kAirportSelectZ);
    // Starts at the small end of the pulse, so the first step grows it to full size and each
    // two-second cycle joins the next without a jump.
    airportSelect->setScale(kSelectSmall);
    airportSelect->runAction(stage::RepeatForever::create(stage::Sequence::create({
        stage::ScaleTo::create(kSelectPulseSeconds, 1.0f),
        stage::ScaleTo::create(kSelectPulseSeconds, kSelectSmall),
    })));

    dice = RandomDice::create();
    dice->setDiceOverCallback([this](stage::Ref* sender) { onRandomDice(sender); });
    dice->setPosition(kDiceFraction.x * size.width, kDiceFraction.y * size.height);
    boardSprite->addChild(dice);

    // `room` must be set before this point. A room game takes its position from the room and
    // neither reads nor clears the stored unfinished game.
    if (room != nullptr) return setUpFromRoom();
    GameData* data = GameData::getInstance();
    if (data->isExistIncompleteGame()) {
        // A text the board rejects is forgotten before a new game is dealt, so it is not met again
        // at the next start. An empty or unreadable dice state does not stop the resume: the
        // position stands and the dice carries on from the generator's present state.
        if (!setBoardData(data->getInCompleteGame())) {
            data->cleanIncompleteGame();
            initNewGame();
        } else if (!data->getInCompleteGameDice().empty() &&
                   !RandomDice::restoreGeneratorState(data->getInCompleteGameDice())) {
            stage::log("LudoBoard: the stored dice state is unreadable; the dice goes on from its own");
        }
    } else {
        initNewGame();
    }
    return true;
}

void LudoBoard::onEnter() {
    Node::onEnter();
    // Registered on every entry and removed in onExit, so the lambdas' `this` is not called
    // through these listeners while the board is off the scene.
    stage::addTouchListener(this,
                            {.began = [this](stage::Touch* t, stage::Event* e) { return onTouchBeganHandle(t, e); },
                             .moved = [this](stage::Touch* t, stage::Event* e) { onTouchMovedHandle(t, e); },
                             .ended = [this](stage::Touch* t, stage::Event* e) { onTouchEndedHandle(t, e); },
                             .cancelled = [this](stage::Touch* t, stage::Event* e) { onTouchCancelledHandle(t, e); }},
                            false);
    if (room != nullptr) {
        schedule(
            [this](float dt) {
                // A negative value means that the rest is not being counted: -1 stays -1, while 0
                // grows by each tick's seconds.
                if (roomRest >= 0) roomRest += dt;
            },
            0, "roomRest");
    }
    // Comes last, once touches and the rest counter are in place, and runs on each entry to the
    // scene.
    startGame();
}

void LudoBoard::onExit() {
    stage::removeListenersOf(this);
    Node::onExit();
}

void LudoBoard::setDiceWorldPos(stage::Vec2 worldPoint) {
    // The dice is a child of the picture, so the point has to be in the picture's space, not the
    // board's or the world's.
    dice->setPosition(boardSprite->convertToNodeSpace(worldPoint));
}

// ---- lookups ----

int LudoBoard::getGridIndex(int seat, int routeIndex) const {
    // Route indexes are relative to a seat, grid indexes are shared by all of them. An index that
    // is not on a square is logged and gives -1, which callers must test before using it as a
    // table index.
    if (seat < 0 || seat >= LudoRules::SEATS || !LudoRules::isOnSquare(routeIndex)) {
        logBadLogic(seat, routeIndex);
        return -1;
    }
    return ROUTE_GRID[seat][routeIndex];
}

int LudoBoard::getGridColorIndex(int gridIndex) const { return LudoRules::gridColour(gridIndex); }

stage::Vec2 LudoBoard::getPiecePosition(int seat, int routeIndex) const {
    // Unlike getGridIndex this stays silent on bad input and returns the zero vector, which is
    // also the answer before init has made the picture.
    if (seat < 0 || seat >= LudoRules::SEATS || !LudoRules::isOnSquare(routeIndex) || boardSprite == nullptr) return {};
    const float* xy = GRID_POSITIONS[ROUTE_GRID[seat][routeIndex]];
    const stage::Size size = boardSprite->getContentSize();
    return {xy[0] * size.width, xy[1] * size.height};
}

stage::Vec2 LudoBoard::getParkPosition(int seat, int planeIndex) const {
    if (seat < 0 || seat >= LudoRules::SEATS || planeIndex < 0 || planeIndex >= LudoRules::PLANES_PER_SEAT ||
        boardSprite == nullptr) {
        return {};
    }
    const float* xy = PARK_POSITIONS[seat][planeIndex];
    const stage::Size size = boardSprite->getContentSize();
    return {xy[0] * size.width, xy[1] * size.height};
}

bool LudoBoard::isGridBlocked(int routeIndex, int seat) const {
    const int grid = getGridIndex(seat, routeIndex);
    // Planes are counted, not seats: for seat 0, one plane each of seats 1 and 2 on the square
    // block it, while its own planes never do. An index off the squares gives -1 and so counts as
    // not blocked.
    return grid >= 0 && otherSeatsOn(grid, seat) >= 2;
}

void LudoBoard::forEachPlaneOnGrid(int grid, const std::function<void(PlanePiece* plane)>& visit) const {
    for (const auto& [key, plane] : planes) {
        const int r = plane->getRouteGridIndex();
        // The on-square test goes first so that planes elsewhere are skipped without getGridIndex
        // logging them. `visit` must not add or remove entries of `planes`, which is being
        // iterated.
        if (LudoRules::isOnSquare(r) && getGridIndex(plane->getSeatIndex(), r) == grid) visit(plane.get());
    }
}

int LudoBoard::otherSeatsOn(int grid, int seat) const {
    int count = 0;
    forEachPlaneOnGrid(grid, [&count, seat](const PlanePiece* p) { count += p->getSeatIndex() != seat ? 1 : 0; });
    return count;
}

// ---- read access ----

PlanePiece* LudoBoard::getPlane(int planeKey) const {
    const auto it = planes.find(planeKey);
    return it == planes.end() ? nullptr : it->second.get();
}

int LudoBoard::getPlayerType(int seat) const {
    return seat >= 0 && seat < LudoRules::SEATS ? playerTypes[seat] : LudoRules::BOARD_NO_SEAT_PLAYER;
}

bool LudoBoard::isFlyNumber(int number) const { return number >= 1 && number <= 6 && flyNumbers[number - 1] > 0; }

// ---- planes ----

PlanePiece* LudoBoard::addPlane(int seat, int planeIndex, int routeIndex, bool fromSave) {
    // `routeIndex` takes effect only with `fromSave`; a new game's plane goes wherever resetPlane
    // puts it.
    PlanePiece* plane = PlanePiece::create();
    plane->setPlaneData(seat, planeIndex);
    plane->setLudoBoard(this);
    if (fromSave) {
        plane->setRouteGridIndex(routeIndex);
    } else {
        plane->resetPlane();
    }
    boardSprite->addChild(plane);
    const int key = LudoRules::planeKey(seat, planeIndex);
    if (fromSave) {
        stage::log("insert plane:%d, (%d, %d)->%d", key, seat, planeIndex, routeIndex);
    } else {
        stage::log("insert plane:%d, (%d, %d)", key, seat, planeIndex);
    }
    // A plane stored under that key before leaves the map (and stays on the picture, as it was added there).
    planes[key] = stage::Holder<PlanePiece>(plane);
    return plane;
}

// Copies the rules and adds planes for occupied seats only; an empty seat just gets its type.
// Planes already on the board are not cleared, and the current player is left to the caller.
void LudoBoard::setUpFrom(const LudoModel::GameState& state, bool fromSave) {
    for (int k = 0; k < 6; ++k) flyNumbers[k] = state.flyNumbers[k];
    flyNumberAverage = state.flyNumberAverage();
    exactFinish = state.exactFinish;
    for (int i = 0; i < LudoRules::SEATS; ++i) {
        playerTypes[i] = state.playerTypes[i];
        if (!state.occupied(i)) continue;
        for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) addPlane(i, j, state.routes[i][j], fromSave);
    }
}

// ---- the rules model ----

LudoModel::GameState LudoBoard::modelState(LudoModel::Phase phase) const {
    LudoModel::GameState state;
    for (int i = 0; i < LudoRules::SEATS; ++i) {
        state.playerTypes[i] = playerTypes[i];
        for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) {
            const PlanePiece* plane = getPlane(LudoRules::planeKey(i, j));
            // Seats without planes keep the route values a fresh GameState starts with.
            if (plane != nullptr && playerTypes[i] != LudoRules::PLAYER_EMPTY) {
                state.routes[i][j] = plane->getRouteGridIndex();
            }
        }
    }
    for (int k = 0; k < 6; ++k) state.flyNumbers[k] = flyNumbers[k];
    state.exactFinish = exactFinish;
    state.current = curPlayerIndex;
    state.phase = phase;
    // The rolled number belongs to the state only while a plane is to be picked; in other phases
    // it is -1, whatever `diceNumber` still holds.
    state.dice = phase == LudoModel::Phase::PICK ? diceNumber : -1;
    return state;
}

// Works out the whole move before anything is animated. The plane's own seat and `steps` replace
// the current player and the rolled number, so the result does not depend on whose turn the board
// shows. The returned reference is to the member `move`: it holds until endMove clears it or the
// next plan overwrites it.
const LudoModel::Outcome& LudoBoard::planMove(const PlanePiece* plane, int steps) {
    LudoModel::GameState state = modelState(LudoModel::Phase::PICK);
    state.current = plane->getSeatIndex();
    state.dice = steps;
    const int j = plane->getPlaneIndex();
    LudoModel::StepResult result = LudoModel::step(state, LudoModel::Action::pick(j));
    if (!result.accepted()) {
        // Moved by hand, outside what a roll offers: the same rules, unasked.
        result.outcome = {};
        result.state = LudoModel::movePlane(state, j, result.outcome);
    }
    move = std::move(result.outcome);
    // Saved from here on as the move ends, however its animation is cut short.
    settle(result.state);
    // A key of 0 or more marks a move under way, which endMove checks and resets to -1.
    movePlaneKey = LudoRules::planeKey(plane->getSeatIndex(), j);
    return move;
}

void LudoBoard::endMove() {
    // The planes are the model's picture: a plane the animation left elsewhere would be a fault of the view.
    // Nothing settles between a move's start and its end: the settled game is where the move ends.
    assert(movePlaneKey < 0 || (settled && modelState().routes == settled->routes));
    // Cleared only after the check above, which needs the key. Calling this with no move under way
    // is harmless.
    move = {};
    movePlaneKey = -1;
}

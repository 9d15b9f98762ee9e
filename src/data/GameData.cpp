#include "data/GameData.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iterator>

#include "game/BoardText.h"
#include "game/LudoRules.h"
#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"
#include "utils/OroInstance.h"
#include "utils/OroToastManager.h"

const char* const data_IsGuided = "23u98uedrijshaoiueouio";
const char* const data_IsStrictMove = "dajfahajkddsdtrdductsdtep";
const char* const data_InCompleteGame = "w09ukadf798up09ouije";
const char* const data_InCompleteGameDice = "inCompleteGameDice";
const char* const data_PlaneStyle = "4pflkdmvggtghgslkniu";
const char* const formate_PlayerType = "pqlaaxycefrtvytpge_%d";
const char* const formate_FlyNumber = "2ada30uihjlposfxjjsduj_%d";

namespace {

constexpr const char* kHaveSaveDataKey = "isHaveSaveData";
constexpr const char* kCannotSaveKey = "cannot_save";
constexpr const char* kElsewhereKey = "game_elsewhere";
constexpr const char* kKeptAsideKey = "save_kept_aside";
constexpr const char* kDroppedKey = "save_dropped";
constexpr int kSeats = 4;
constexpr int kFlyNumbers = 6;
constexpr int kPlayerTypes = 3;
constexpr int kPlaneStyles = 4;
constexpr const int (&kDefaultPlayerTypes)[kSeats] = LudoRules::FIRST_RUN_PLAYERS;
constexpr int kDefaultPlaneStyle = 0;

GameData* g_instance = nullptr;

// The patterns are the key holders above, so the format is not a literal at the call.
std::string indexedKey(const char* pattern, int index) {
    char key[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(key, sizeof key, pattern, index);
#pragma GCC diagnostic pop
    return key;
}

// The store met a record it could not read and started empty: the player sees the first run's settings and no
// game to continue, and is told why, once.
void tellOfUnreadableRecord(stage::UserStore::OpenNotice notice) {
    if (notice == stage::UserStore::OpenNotice::None) return;
    const bool kept = notice == stage::UserStore::OpenNotice::KeptAside;
    stage::log("GameData: the stored record could not be read and was %s; telling the player",
               kept ? "kept aside" : "deleted");
    // At the next frame, as the other notices: the first read comes while the menu's scene is being made.
    stage::Director::getInstance()->getScheduler().scheduleOnce(
        [kept](float) { OroToastManager::showToastWithPlist(kept ? kKeptAsideKey : kDroppedKey); }, nullptr, 0,
        "GameData.unreadable");
}

}  // namespace

GameData* GameData::getInstance() {
    return instanceIn(
        g_instance, [] { return new GameData(); }, &GameData::readData);
}

void GameData::releaseInstance() { releaseIn(g_instance); }

GameData::GameData() = default;

GameData::~GameData() = default;

void GameData::readData() {
    readRecord(false);
    // A missing definition reads as an empty dictionary (the file reader logs it); its effect then shows nothing.
    stage::FileUtils* files = stage::FileUtils::getInstance();
    bombParticleDict = files->getValueMapFromFile("particles/particle_bomb.plist");
    crashParticleDict = files->getValueMapFromFile("particles/particle_crash.plist");
    goldTailParticleDict = files->getValueMapFromFile("particles/particle_gold_tail.plist");
}

bool GameData::readRecord(bool late) {
    stage::UserStore* store = stage::UserStore::getInstance();
    if (!store->ensureOpen()) return false;
    tellOfUnreadableRecord(store->takeOpenNotice());
    recordRead = true;
    storeGeneration = store->generation();
    if (!store->getBoolForKey(kHaveSaveDataKey, false)) return true;
    if (late && savedWhileUnread) {
        // The settings the player chose in this run stand; a stored game that can be resumed is kept for the menu
        // to offer, since the player never saw it.
        stage::log("GameData: the store can be read again; keeping this run's settings");
        isGuided = isGuided || store->getBoolForKey(data_IsGuided, false);
        std::string stored = store->getStringForKey(data_InCompleteGame, "");
        if (parseBoardText(stored)) {
            if (!inCompleteGame.empty() && inCompleteGame != stored) {
                stage::log(
                    "GameData: the store holds an unfinished game that was never offered; this run's game "
                    "is not kept");
            }
            inCompleteGame = std::move(stored);
            inCompleteGameDice = store->getStringForKey(data_InCompleteGameDice, "");
            unofferedGame = true;
        }
        return true;
    }
    isGuided = store->getBoolForKey(data_IsGuided, false);
    isStractMove = store->getBoolForKey(data_IsStrictMove, false);
    inCompleteGame = store->getStringForKey(data_InCompleteGame, "");
    inCompleteGameDice = store->getStringForKey(data_InCompleteGameDice, "");
    // The store file can be edited by hand: a style or type the game cannot show falls back to the default.
    planeStyle = store->getIntegerForKey(data_PlaneStyle, 0);
    if (static_cast<unsigned>(planeStyle) >= kPlaneStyles) {
        stage::log("GameData: stored plane style %d out of range, using %d", planeStyle, kDefaultPlaneStyle);
        planeStyle = kDefaultPlaneStyle;
    }
    for (int seat = 0; seat < kSeats; ++seat) {
        const int type = store->getIntegerForKey(indexedKey(formate_PlayerType, seat), 0);
        if (static_cast<unsigned>(type) < kPlayerTypes) {
            playerTypes[seat] = type;
        } else {
            stage::log("GameData: stored player type %d of seat %d out of range, using %d", type, seat,
                       kDefaultPlayerTypes[seat]);
            playerTypes[seat] = kDefaultPlayerTypes[seat];
        }
    }
    for (int index = 0; index < kFlyNumbers; ++index) {
        flyNumberStates[index] = store->getIntegerForKey(indexedKey(formate_FlyNumber, index), 0);
    }
    if (late) {
        stage::log("GameData: the store can be read again");
        unofferedGame = parseBoardText(inCompleteGame).has_value();
    }
    return true;
}

bool GameData::followStore() {
    stage::UserStore* store = stage::UserStore::getInstance();
    if (!recordRead || store->generation() == storeGeneration) return false;
    stage::log("GameData: another run has changed the store; its record stands and this run's is read again");
    // A record that holds no saved data reads as the first run's values, as at start.
    isGuided = false;
    isStractMove = false;
    inCompleteGame.clear();
    inCompleteGameDice.clear();
    planeStyle = kDefaultPlaneStyle;
    std::copy(std::begin(kDefaultPlayerTypes), std::end(kDefaultPlayerTypes), std::begin(playerTypes));
    for (int index = 0; index < kFlyNumbers; ++index) flyNumberStates[index] = index % 2 == 0 ? 1 : 0;
    readRecord(false);
    unofferedGame = parseBoardText(inCompleteGame).has_value();
    // At the next frame, as the other notice: the save often comes just before the scene is replaced.
    stage::Director::getInstance()->getScheduler().scheduleOnce(
        [](float) { OroToastManager::showToastWithPlist(kElsewhereKey); }, nullptr, 0, "GameData.elsewhere");
    return true;
}

bool GameData::refresh() {
    followStore();
    if (recordRead || readRecord(true)) return true;
    noticeCannotSave();
    return false;
}

void GameData::noticeCannotSave() {
    if (cannotSaveNoticed) return;
    cannotSaveNoticed = true;
    stage::log("GameData: games cannot be saved right now; telling the player");
    // At the next frame: a save often comes just before the scene is replaced, and a toast goes with its scene.
    stage::Director::getInstance()->getScheduler().scheduleOnce(
        [](float) { OroToastManager::showToastWithPlist(kCannotSaveKey); }, nullptr, 0, "GameData.cannotSave");
}

void GameData::saveData() {
    if (!recordRead) {
        savedWhileUnread = true;
        if (!readRecord(true)) {
            // Whatever the store holds stays as it is: nothing is written over a record nobody has seen.
            stage::log("GameData: the stored record could not be read; nothing saved");
            noticeCannotSave();
            return;
        }
    }
    // This run's values are older than the store's: they give way, unwritten.
    if (followStore()) return;
    stage::UserStore* store = stage::UserStore::getInstance();
    store->setBoolForKey(kHaveSaveDataKey, true);
    store->setBoolForKey(data_IsGuided, isGuided);
    store->setBoolForKey(data_IsStrictMove, isStractMove);
    store->setStringForKey(data_InCompleteGame, inCompleteGame);
    store->setStringForKey(data_InCompleteGameDice, inCompleteGameDice);
    store->setIntegerForKey(data_PlaneStyle, planeStyle);
    for (int seat = 0; seat < kSeats; ++seat) {
        store->setIntegerForKey(indexedKey(formate_PlayerType, seat), playerTypes[seat]);
    }
    for (int index = 0; index < kFlyNumbers; ++index) {
        store->setIntegerForKey(indexedKey(formate_FlyNumber, index), flyNumberStates[index]);
    }
    // A failed flush keeps the changes pending in the store; the next save writes them. One that found another
    // run's newer record has dropped them.
    if (!store->flush() && !followStore()) noticeCannotSave();
}

void GameData::dataChanged() {
    // A handler may remove listeners: notify the ones registered when the notice began.
    const auto current = listeners;
    for (const auto& entry : current) entry.first->dataChangedHandle(1);
}

bool GameData::getIsGuided() { return isGuided; }

void GameData::setIsGuided(bool guided) { isGuided = guided; }

bool GameData::getIsStractMove() { return isStractMove; }

void GameData::setIsStractMove(bool strict) { isStractMove = strict; }

std::string GameData::getInCompleteGame() { return inCompleteGame; }

int GameData::getPlaneStyle() { return planeStyle; }

void GameData::setPlaneStyle(int style) { planeStyle = style; }

void GameData::setPlayerType(int seat, int type) {
    if (static_cast<unsigned>(seat) < kSeats && static_cast<unsigned>(type) < kPlayerTypes) {
        playerTypes[seat] = type;
    }
}

int GameData::getPlayerType(int seat) {
    return static_cast<unsigned>(seat) < kSeats ? playerTypes[seat] : LudoRules::STORE_NO_SEAT_PLAYER;
}

void GameData::setFlyNumberState(int index, bool enabled) {
    if (static_cast<unsigned>(index) < kFlyNumbers) flyNumberStates[index] = enabled ? 1 : 0;
}

bool GameData::getFlyNumberState(int index) {
    return static_cast<unsigned>(index) < kFlyNumbers && flyNumberStates[index] != 0;
}

void GameData::setInCompleteGame(std::string text) { setInCompleteGame(std::move(text), ""); }

void GameData::setInCompleteGame(std::string text, std::string diceState) {
    if (unofferedGame) {
        stage::log("GameData: an unfinished game not offered yet is kept; this one is not saved");
    } else {
        inCompleteGame = std::move(text);
        inCompleteGameDice = inCompleteGame.empty() ? "" : std::move(diceState);
    }
    saveData();
}

bool GameData::isExistIncompleteGame() { return !inCompleteGame.empty(); }

void GameData::cleanIncompleteGame() {
    if (!unofferedGame) {
        inCompleteGame.clear();
        inCompleteGameDice.clear();
    }
    saveData();
}

void GameData::addAListener(OroDataChangeListener* listener) {
    if (listener == nullptr) return;
    auto* ref = dynamic_cast<stage::Ref*>(listener);
    assert(ref != nullptr && "a data-change listener must also derive from stage::Ref so the store can hold it");
    listener->dataChangedHandle(1);
    listeners.emplace_back(listener, stage::Holder<stage::Ref>(ref));
}

void GameData::removeAListener(OroDataChangeListener* listener) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->first == listener) {
            listeners.erase(it);
            return;
        }
    }
}

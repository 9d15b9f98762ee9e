// The stored game settings, the tutorial flag and the unfinished game, with the plane effects' definitions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/OroDataChangeListener.h"
#include "stage/base/ref.h"
#include "stage/base/value.h"

// Store keys; an indexed key takes the seat or number index in place of %d.
extern const char* const data_IsGuided;
extern const char* const data_IsStrictMove;
extern const char* const data_InCompleteGame;
/// The dice generator's state as the unfinished game left it, beside it under a key of its own.
extern const char* const data_InCompleteGameDice;
extern const char* const data_PlaneStyle;
extern const char* const formate_PlayerType;
extern const char* const formate_FlyNumber;

/// The one in-memory record of what survives a restart. Setters change memory only; `saveData` (directly or
/// through the incomplete-game operations) writes the whole record and flushes the key-value store. A record that
/// another run (another program on the folder, another tab) has written since this one was read wins: this run's
/// save gives way, its values become the other run's, and the player is told that the game goes on there.
///
/// When the store cannot be read at creation (locked by another program, no permission, a full disk), nothing
/// is written over what it may hold: saves are refused until a read succeeds, and each save and `refresh` try
/// again. A record read late keeps this run's settings when the player saved some meanwhile, but an unfinished
/// game found in it wins over this run's game until the menu has offered it. The player is told once per run,
/// with a toast, that games cannot be saved.
class GameData : public stage::Ref {
public:
    /// The instance, created and read from the store on the first call; kept until the process ends.
    static GameData* getInstance();
    /// Destroys the instance (a later getInstance reads the store afresh). Nothing in the game calls it.
    static void releaseInstance();
    ~GameData() override;

    /// Notifies every listener with code 1, in registration order.
    virtual void dataChanged();
    virtual bool getIsGuided();
    virtual void setIsGuided(bool guided);
    virtual bool getIsStractMove();
    virtual void setIsStractMove(bool strict);
    /// The saved board text; empty when there is no unfinished game.
    virtual std::string getInCompleteGame();
    /// Plane picture set 0..3.
    virtual int getPlaneStyle();
    /// Memory only, no range check.
    virtual void setPlaneStyle(int style);

    /// Loads the stored values (when a record was ever saved and the store can be read) and the three particle
    /// dictionaries.
    void readData();
    /// Writes every stored value, then flushes the store; refused while the stored record has not been read.
    void saveData();
    /// Reads the stored record if it could not be read before. False while the store cannot be read.
    bool refresh();
    /// Whether the stored record has been read, so that saves land on what the player has seen.
    bool isRecordRead() const { return recordRead; }
    /// Whether the unfinished game came from a record read late and has not been offered by the menu yet;
    /// until it is, no other game replaces it.
    bool isIncompleteGameUnoffered() const { return unofferedGame; }
    /// The menu has asked the player about the unfinished game.
    void markIncompleteGameOffered() { unofferedGame = false; }

    /// 0 person, 1 computer, 2 empty seat. Seats outside 0..3 and types outside 0..2 are ignored.
    void setPlayerType(int seat, int type);
    /// 0 for a seat outside 0..3.
    int getPlayerType(int seat);
    /// `index` = dice number - 1, 0..5; other indexes are ignored.
    void setFlyNumberState(int index, bool enabled);
    /// False for an index outside 0..5.
    bool getFlyNumberState(int index);

    /// Replaces the unfinished game and saves the whole record.
    void setInCompleteGame(std::string text);
    /// Replaces the unfinished game with the dice's generator state it goes on with (RandomDice::generatorState),
    /// and saves the whole record.
    void setInCompleteGame(std::string text, std::string diceState);
    /// The dice's generator state kept with the unfinished game; empty when none was kept.
    const std::string& getInCompleteGameDice() const { return inCompleteGameDice; }
    bool isExistIncompleteGame();
    /// Forgets the unfinished game and saves the whole record.
    void cleanIncompleteGame();

    /// Calls `listener->dataChangedHandle(1)` once, then keeps it, with a reference, until removed.
    /// The listener must also be a stage::Ref.
    void addAListener(OroDataChangeListener* listener);
    /// Drops the first registration of `listener`; unknown listeners are ignored.
    void removeAListener(OroDataChangeListener* listener);

private:
    GameData();
    /// Reads the record from the store when it can be read; `late` merges it with this run's values.
    bool readRecord(bool late);
    /// Tells the player, once per instance, that games cannot be saved right now.
    void noticeCannotSave();
    /// When another run has written the store since this record was read (two programs on one folder, two tabs):
    /// reads its record in place of this run's values, keeps its unfinished game from being replaced until the
    /// menu has offered it, and tells the player. True when it did.
    bool followStore();

    bool recordRead = false;
    bool savedWhileUnread = false;  // the player saved settings that the store could not take
    bool unofferedGame = false;
    bool cannotSaveNoticed = false;
    std::uint64_t storeGeneration = 0;  // the store's generation when this record was read

    bool isGuided = false;
    bool isStractMove = false;
    std::string inCompleteGame;
    std::string inCompleteGameDice;
    int planeStyle = 0;

public:
    // Particle definitions, read once; the particle system factory takes them as they are.
    stage::ValueMap bombParticleDict;
    stage::ValueMap crashParticleDict;
    stage::ValueMap goldTailParticleDict;

private:
    // The raw listener for identity and calls, the reference that keeps it alive.
    std::vector<std::pair<OroDataChangeListener*, stage::Holder<stage::Ref>>> listeners;
    int playerTypes[4] = {0, 2, 1, 2};
    int flyNumberStates[6] = {1, 0, 1, 0, 1, 0};
};

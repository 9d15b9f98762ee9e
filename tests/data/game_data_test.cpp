/*
 * Drives the saved game record through a real SQLite store in a scratch folder and checks what is
 * kept, refused or lost. GameData and UserStore are both process-wide, so a test fills the store
 * first and then calls getInstance, which reads the record at that moment. To see what reached the
 * file, a test calls restart and goes on with the pointer it returns. Other programs are played by
 * a second SQLite connection that locks the file, or by a second UserStore that writes to it. The
 * final test covers change notices and the reference counts of listeners.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "stage/base/log.h"
#include "stage/base/ref.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"
#include "utils/module_test_support.h"

namespace {

using stage::UserStore;

// The store keys are spelled out here and not taken from GameData, so changing one there fails the
// tests instead of silently orphaning saved games. Seat 2, for example, is stored under the prefix
// followed by "_2".
std::string playerTypeKey(int seat) { return "pqlaaxycefrtvytpge_" + std::to_string(seat); }
// The suffix is the index from 0 to 5, not the fly number itself: index 0 belongs to number 1.
std::string flyNumberKey(int index) { return "2ada30uihjlposfxjjsduj_" + std::to_string(index); }

class GameDataTest : public ::testing::Test {
protected:
    // Opens a new, empty store and sets the resource path before dropping any record left by an
    // earlier test. The record is created again on the next getInstance, so a test can still
    // prepare the store or change the path.
    void SetUp() override {
        storePath_ = (scratch_.path() / "store.sqlite").string();
        ASSERT_TRUE(store()->openFile(storePath_));
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        GameData::releaseInstance();
    }
    // The record goes first, while the store it works on is still open.
    void TearDown() override {
        GameData::releaseInstance();
        store()->close();
    }

    static UserStore* store() { return UserStore::getInstance(); }

    // A restart: the record is dropped and the store read back from its file, losing anything not flushed.
    GameData* restart() {
        // Every GameData pointer taken earlier is dead after this line; callers must use the
        // returned one.
        GameData::releaseInstance();
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(store()->openFile(storePath_));
        return GameData::getInstance();
    }

    ludo_test::ScratchDir scratch_;
    // Kept so that tests can open the same file again, or from a second connection.
    std::string storePath_;
};

// The part of the record that tests compare as a whole. Player types run from 0 to 2, and the fly
// states are held by index.
struct Expected {
    int playerTypes[4];
    bool fly[6];
    int planeStyle;
};

void expectRecord(GameData* data, const Expected& e) {
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(data->getPlayerType(seat), e.playerTypes[seat]) << "seat " << seat;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data->getFlyNumberState(i), e.fly[i]) << "fly number index " << i;
    EXPECT_EQ(data->getPlaneStyle(), e.planeStyle);
}

// What a record holds when nothing was ever saved: numbers 1, 3 and 5 are on, at indexes 0, 2 and
// 4. These are not the values of keys missing from a saved record, which read as 0.
constexpr Expected kBuiltIn{{0, 2, 1, 2}, {true, false, true, false, true, false}, 0};

TEST_F(GameDataTest, EmptyStoreGivesBuiltInDefaultsAndWritesNothing) {
    GameData* data = GameData::getInstance();
    expectRecord(data, kBuiltIn);
    EXPECT_FALSE(data->getIsGuided());
    EXPECT_FALSE(data->getIsStractMove());
    EXPECT_FALSE(data->isExistIncompleteGame());
    EXPECT_EQ(data->getInCompleteGame(), "");
    // Reading defaults must not create a record. If the marker were written here, the next start
    // would take the store for a saved game.
    EXPECT_FALSE(store()->hasKey("isHaveSaveData"));
    EXPECT_FALSE(store()->hasKey(playerTypeKey(0)));
    // The particle definitions come from the resources whether or not a record exists.
    EXPECT_FALSE(data->bombParticleDict.empty());
    EXPECT_FALSE(data->crashParticleDict.empty());
    EXPECT_FALSE(data->goldTailParticleDict.empty());
    // Catches one particle file being loaded into both dictionaries, which the checks for
    // emptiness would miss.
    EXPECT_NE(data->bombParticleDict, data->crashParticleDict);
    EXPECT_EQ(GameData::getInstance(), data);
}

TEST_F(GameDataTest, EverySavedValueComesBackAfterRestartUnderItsKey) {
    GameData* data = GameData::getInstance();
    // Every value set here differs from its built-in default, so a value that was not saved cannot
    // pass by chance.
    const int types[4] = {1, 0, 2, 1};
    for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, types[seat]);
    for (int i = 0; i < 6; ++i) data->setFlyNumberState(i, i % 2 == 1);
    data->setPlaneStyle(3);
    data->setIsGuided(true);
    data->setIsStractMove(true);
    // Has to come last: the setters above change only memory, and this call writes them all out
    // together.
    data->setInCompleteGame("0#1=2=3#-1=-1");  // saves the whole record

    GameData* back = restart();
    expectRecord(back, {{1, 0, 2, 1}, {false, true, false, true, false, true}, 3});
    EXPECT_TRUE(back->getIsGuided());
    EXPECT_TRUE(back->getIsStractMove());
    EXPECT_EQ(back->getInCompleteGame(), "0#1=2=3#-1=-1");

    // The keys are the ones other builds of the game read.
    EXPECT_TRUE(store()->getBoolForKey("isHaveSaveData"));
    EXPECT_TRUE(store()->getBoolForKey("23u98uedrijshaoiueouio"));
    EXPECT_TRUE(store()->getBoolForKey("dajfahajkddsdtrdductsdtep"));
    EXPECT_EQ(store()->getStringForKey("w09ukadf798up09ouije"), "0#1=2=3#-1=-1");
    EXPECT_EQ(store()->getIntegerForKey("4pflkdmvggtghgslkniu"), 3);
    // The fallback of -9 is outside the valid range, so a missing key cannot be mistaken for a
    // stored 0.
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(store()->getIntegerForKey(playerTypeKey(seat), -9), types[seat]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(store()->getIntegerForKey(flyNumberKey(i), -9), i % 2);
}

TEST_F(GameDataTest, SettersIgnoreOutOfRangeArgumentsAndGettersAnswerZero) {
    GameData* data = GameData::getInstance();
    struct PlayerCase {
        int seat, type;
    };
    // Each pair has one bad half, just past an edge or far beyond it, and the other half valid.
    // The call must then change nothing at all, neither clamping the value nor touching another
    // seat.
    for (const PlayerCase& c :
         {PlayerCase{1, 3}, PlayerCase{4, 0}, PlayerCase{0, -1}, PlayerCase{-1, 1}, PlayerCase{INT_MIN, 0}}) {
        data->setPlayerType(c.seat, c.type);
    }
    for (int index : {6, -1, INT_MAX}) data->setFlyNumberState(index, true);
    expectRecord(data, kBuiltIn);

    // An index outside the range has to be caught before the array is read; the answer is then 0
    // or false.
    for (int seat : {7, 4, -1, INT_MIN}) EXPECT_EQ(data->getPlayerType(seat), 0) << "seat " << seat;
    for (int index : {-1, 6, INT_MAX}) EXPECT_FALSE(data->getFlyNumberState(index)) << "index " << index;

    // The edges of the ranges are accepted.
    data->setPlayerType(3, 0);
    data->setPlayerType(0, 2);
    data->setFlyNumberState(5, true);
    data->setFlyNumberState(0, false);
    expectRecord(data, {{2, 2, 1, 0}, {false, false, true, false, true, true}, 0});
}

TEST_F(GameDataTest, ChangesWithoutSaveAreLostAtRestart) {
    GameData* data = GameData::getInstance();
    data->setPlaneStyle(2);
    data->setIsStractMove(true);
    data->setIsGuided(true);
    data->setPlayerType(0, 1);
    data->setFlyNumberState(1, true);

    // Nothing was saved, so the file has no marker either, and the built-in values return rather
    // than zeros.
    GameData* back = restart();
    expectRecord(back, kBuiltIn);
    EXPECT_FALSE(back->getIsStractMove());
    EXPECT_FALSE(back->getIsGuided());
}

TEST_F(GameDataTest, WithoutTheMarkerStrayKeysAreNotRead) {
    // All these values differ from the defaults, so reading any of them without the marker would
    // show.
    store()->setIntegerForKey(playerTypeKey(0), 1);
    store()->setIntegerForKey("4pflkdmvggtghgslkniu", 2);
    store()->setBoolForKey("23u98uedrijshaoiueouio", true);
    store()->setStringForKey("w09ukadf798up09ouije", "stale");
    GameData* data = GameData::getInstance();
    expectRecord(data, kBuiltIn);
    EXPECT_FALSE(data->getIsGuided());
    EXPECT_FALSE(data->isExistIncompleteGame());
}

// The marker and the flags as a person edits them by hand still mark a record, and are written back as before.
TEST_F(GameDataTest, BooleansWrittenByHandReadAsTheyMean) {
    // Case and surrounding white space do not matter: " 1\n" and "tRUE" both read as true, while
    // "0", "FALSE" and "no" read as false. The marker reads as true in every row, so a false flag
    // comes from the flag itself and not from an ignored record.
    const struct {
        const char* marker;
        const char* flag;  // the tutorial and the finish rule
        bool read;
    } cases[] = {
        {"1", "1", true},  {"TRUE", "True", true},   {"true", " true ", true}, {" 1\n", "tRUE", true},
        {"1", "0", false}, {"true", "FALSE", false}, {"1", "no", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("marker \"") + c.marker + "\", flags \"" + c.flag + "\"");
        // The old record must be gone before the store is changed, or getInstance would return it
        // without reading the new text.
        GameData::releaseInstance();
        store()->setStringForKey("isHaveSaveData", c.marker);
        store()->setStringForKey("23u98uedrijshaoiueouio", c.flag);
        store()->setStringForKey("dajfahajkddsdtrdductsdtep", c.flag);
        // A stored game is read only when the marker counts as set, which makes it the test for
        // the marker.
        store()->setStringForKey("w09ukadf798up09ouije", "a game");
        GameData* data = GameData::getInstance();
        EXPECT_TRUE(data->isExistIncompleteGame()) << "the marker reads as set";
        EXPECT_EQ(data->getIsGuided(), c.read);
        EXPECT_EQ(data->getIsStractMove(), c.read);
        // Saving rewrites hand-made spellings in one form, so " 1\n" becomes "true".
        data->saveData();
        EXPECT_EQ(store()->getStringForKey("isHaveSaveData"), "true");
        EXPECT_EQ(store()->getStringForKey("23u98uedrijshaoiueouio"), c.read ? "true" : "false");
    }
}

// Another program holds the store while the record is first read, and lets go later.
TEST_F(GameDataTest, ARecordThatCouldNotBeReadIsNeverWrittenOverAndItsGameWaitsToBeOffered) {
    // Two different games, so that each check can tell the one already in the file from the one
    // this run tries to save.
    const std::string stored = "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1";
    const std::string later = "1#1=1=1=1=1=1#0=1=9=-1=-1=-1#1=1=-1=-1=-1=-1";
    store()->setBoolForKey("isHaveSaveData", true);
    store()->setStringForKey("w09ukadf798up09ouije", stored);
    store()->setIntegerForKey("4pflkdmvggtghgslkniu", 2);
    // The record has to be in the file, and this connection closed, before the other one can
    // change the journal mode and take its lock.
    store()->flush();
    store()->close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath_.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps readers out only with a rollback journal; in WAL mode they
    // could still read. The journal mode is therefore changed before the lock is taken.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(store()->openFile(storePath_));

    GameData* data = GameData::getInstance();
    EXPECT_FALSE(data->isRecordRead());
    EXPECT_FALSE(data->isExistIncompleteGame()) << "nothing read, nothing to offer";
    // Changed while the record is unread. These settings must outlive the later read, unlike the
    // game, where the stored one wins.
    data->setPlayerType(1, 1);
    data->setPlaneStyle(3);
    data->setInCompleteGame(later);  // refused: the record is unread
    // The lock is still held, so another attempt to read fails as well and the record stays
    // unread.
    EXPECT_FALSE(data->refresh());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Now the read succeeds and finds a game the player was never shown. Writing the new one would
    // destroy it, so the stored game is kept and marked as not yet offered.
    data->setInCompleteGame(later);  // reads the record first
    EXPECT_TRUE(data->isRecordRead());
    EXPECT_EQ(data->getInCompleteGame(), stored) << "the game the player never saw wins";
    EXPECT_TRUE(data->isIncompleteGameUnoffered());
    EXPECT_EQ(data->getPlaneStyle(), 3) << "the settings the player chose in this run stand";
    // Clearing is refused for the same reason: finishing the current game must not delete the one
    // still waiting.
    data->cleanIncompleteGame();
    EXPECT_EQ(data->getInCompleteGame(), stored) << "kept until offered";

    // This lifts the protection. The same call that was turned away twice now writes its game,
    // together with the settings chosen while the record was unread.
    data->markIncompleteGameOffered();
    data->setInCompleteGame(later);
    data = restart();
    EXPECT_EQ(data->getInCompleteGame(), later) << "once offered, saves land as always";
    EXPECT_EQ(data->getPlaneStyle(), 3);
    EXPECT_EQ(data->getPlayerType(1), 1);
}

// A store read at start that later refuses writes (another writer, a full disk): the player is told once, and the
// next save once it works writes the newest record.
TEST_F(GameDataTest, SavesThatFailAreToldOnceAndTheNextOneLands) {
    const std::string game = "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1";
    GameData* data = GameData::getInstance();
    ASSERT_TRUE(data->isRecordRead());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath_.c_str(), &other), SQLITE_OK);
    // Taken after the record was read, so only the writes fail. The values set meanwhile stay in
    // memory.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    stage::LogCapture log;
    // This saves, and so does saveData below. Both fail, yet the message appears once, so a long
    // game on a full disk does not repeat it with every move.
    data->setInCompleteGame(game);
    data->setPlaneStyle(2);
    data->saveData();
    EXPECT_EQ(log.count("games cannot be saved right now"), 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    data->setIsGuided(true);
    // The lock is gone and this save writes the whole record, so the game and the plane style from
    // the two failed saves reach the file too, without being set again.
    data->saveData();
    data = restart();
    EXPECT_EQ(data->getInCompleteGame(), game);
    EXPECT_EQ(data->getPlaneStyle(), 2);
    EXPECT_TRUE(data->getIsGuided());
    EXPECT_EQ(log.count("games cannot be saved right now"), 1);
}

// Two programs on one folder: B saves its game and seats after A read the store. A's next save must neither
// write A's older record over B's nor mix the two: it gives way, A takes B's record, and B's game is what the
// menu offers until it has been offered.
TEST_F(GameDataTest, ASaveGivesWayToAnotherRunsNewerRecordAndNeverMixesTheTwo) {
    const std::string gameA = "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1";
    const std::string gameB = "1#0=0=0=0=0=1#1=1=9=-1=-1=-1#3=0=-1=20=-1=-1";
    GameData* a = GameData::getInstance();
    a->setInCompleteGame(gameA);

    // A separate object with its own connection, as a second process would have. It writes raw
    // keys because GameData exists only once in this process.
    UserStore b;  // the other program, writing as its GameData does
    ASSERT_TRUE(b.openFile(storePath_));
    b.setStringForKey("w09ukadf798up09ouije", gameB);
    // Gives seats 2, 0, 2, 0, which differ at every seat from the 0, 2, 1, 2 that A holds, so a
    // mixture of the two records would be seen.
    for (int seat = 0; seat < 4; ++seat) b.setIntegerForKey(playerTypeKey(seat), seat % 2 == 1 ? 0 : 2);
    ASSERT_TRUE(b.flush());

    stage::LogCapture log;
    a->setPlayerType(0, 1);
    // The save finds the store changed and writes nothing. A's new game and the seat type set just
    // above are both dropped for B's record, which is why seat 0 reads 2 and not 1.
    a->setInCompleteGame(gameA + "#3=1=-1=-1=-1=-1");
    EXPECT_TRUE(log.contains("another run has changed the store"));
    EXPECT_EQ(a->getInCompleteGame(), gameB) << "a takes b's record";
    EXPECT_EQ(a->getPlayerType(0), 2);
    EXPECT_EQ(a->getPlayerType(1), 0);
    // Having taken B's record, A is up to date with the store, so only the unoffered mark holds
    // this save back.
    a->setInCompleteGame(gameA);  // a's game screen goes on saving: b's game stays until it is offered
    EXPECT_EQ(a->getInCompleteGame(), gameB);

    // Reads through a fresh connection, so the checks see what is in the file and not what A holds
    // in memory.
    UserStore reader;
    ASSERT_TRUE(reader.openFile(storePath_));
    EXPECT_EQ(reader.getStringForKey("w09ukadf798up09ouije"), gameB);
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(reader.getIntegerForKey(playerTypeKey(seat)), seat % 2 == 1 ? 0 : 2) << "seat " << seat;
    }
    reader.close();

    a->markIncompleteGameOffered();
    // Only the game is replaced. The seats written with it are B's, because A took over the whole
    // record when it gave way.
    a->setInCompleteGame(gameA);
    GameData* again = restart();
    EXPECT_EQ(again->getInCompleteGame(), gameA) << "once offered, the game a plays is saved again";
    EXPECT_EQ(again->getPlayerType(1), 0) << "with b's seats, which a took";
}

TEST_F(GameDataTest, KeysMissingBesideTheMarkerTakeTheReadDefaults) {
    store()->setBoolForKey("isHaveSaveData", true);
    // One key is present among many that are missing, to show that the defaults are applied key by
    // key.
    store()->setIntegerForKey(playerTypeKey(2), 1);
    GameData* data = GameData::getInstance();
    // Not the built-in 0, 2, 1, 2 and 1, 3, 5: a missing key reads as 0.
    expectRecord(data, {{0, 0, 1, 0}, {false, false, false, false, false, false}, 0});
    EXPECT_FALSE(data->getIsGuided());
}

TEST_F(GameDataTest, StoredValuesOutsideTheirRangesFallBackToDefaultsWithALogLine) {
    store()->setBoolForKey("isHaveSaveData", true);
    store()->setIntegerForKey(playerTypeKey(0), 1);
    // A bad value falls back to the built-in type of its own seat: 7 at seat 1 and -1 at seat 3
    // both become 2. The 0 at seat 2 is valid and is kept, although the built-in value there is 1.
    store()->setIntegerForKey(playerTypeKey(1), 7);
    store()->setIntegerForKey(playerTypeKey(2), 0);
    store()->setIntegerForKey(playerTypeKey(3), -1);
    store()->setStringForKey("4pflkdmvggtghgslkniu", "99999999999");  // saturates to INT_MAX
    store()->setIntegerForKey(flyNumberKey(3), 42);                   // non-zero is simply "on"
    // Must exist before getInstance, since the complaints are logged while the record is read.
    stage::LogCapture log;
    GameData* data = GameData::getInstance();

    expectRecord(data, {{1, 2, 0, 2}, {false, false, false, true, false, false}, 0});
    EXPECT_EQ(log.count("GameData: stored player type 7 of seat 1 out of range, using 2"), 1);
    EXPECT_EQ(log.count("GameData: stored player type -1 of seat 3 out of range, using 2"), 1);
    EXPECT_EQ(log.count("GameData: stored plane style 2147483647 out of range, using 0"), 1);
    // Three bad values, three lines. The 42 is accepted as on, and missing keys are not reported
    // as out of range.
    EXPECT_EQ(log.count("out of range"), 3);
}

TEST_F(GameDataTest, IncompleteGameOperationsSaveTheWholeRecord) {
    GameData* data = GameData::getInstance();
    data->setPlaneStyle(1);
    data->cleanIncompleteGame();  // already empty: still writes everything
    EXPECT_TRUE(store()->getBoolForKey("isHaveSaveData"));
    EXPECT_TRUE(store()->hasKey("w09ukadf798up09ouije"));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(store()->hasKey(flyNumberKey(i)));
    // This restart makes data a dangling pointer, so the lines below fetch the record again.
    EXPECT_EQ(restart()->getPlaneStyle(), 1);

    GameData::getInstance()->setIsStractMove(true);
    GameData::getInstance()->setInCompleteGame("board");
    GameData* back = restart();
    EXPECT_TRUE(back->isExistIncompleteGame());
    EXPECT_EQ(back->getInCompleteGame(), "board");
    EXPECT_TRUE(back->getIsStractMove());

    back->cleanIncompleteGame();
    EXPECT_FALSE(back->isExistIncompleteGame());
    // The second check goes through the file: clearing the game in memory alone would bring it
    // back at the next start.
    EXPECT_FALSE(restart()->isExistIncompleteGame());
}

TEST_F(GameDataTest, MissingParticleFilesGiveEmptyDictionariesAndOneLineEach) {
    // The scratch folder holds no particle files. The path must change before getInstance, because
    // the definitions are loaded when the record is created.
    stage::FileUtils::getInstance()->setSearchPaths({scratch_.searchPath()});
    stage::LogCapture log;
    GameData* data = GameData::getInstance();
    EXPECT_TRUE(data->bombParticleDict.empty());
    EXPECT_TRUE(data->crashParticleDict.empty());
    EXPECT_TRUE(data->goldTailParticleDict.empty());
    for (const char* file : {"particle_bomb.plist", "particle_crash.plist", "particle_gold_tail.plist"}) {
        // One line per file: a missing file is reported, but neither repeated nor confused with
        // the others.
        EXPECT_EQ(log.count(file), 1) << file;
    }
}

// A listener that records each notice and, on its first one, makes the store notify everyone: were it already
// in the list, it would hear that second notice too.
class RecordingListener : public stage::Ref, public OroDataChangeListener {
public:
    // The journal is borrowed and shared by several listeners, so their entries show the order
    // across all of them. It has to outlive every listener.
    explicit RecordingListener(std::vector<std::string>* journal, std::string name, bool echo = false)
        : journal_(journal), name_(std::move(name)), echo_(echo) {}
    void dataChangedHandle(int code) override {
        journal_->push_back(name_ + ":" + std::to_string(code));
        if (echo_) {
            // Cleared before the nested call. Otherwise a listener already in the list would be
            // notified again from inside its own handler without end.
            echo_ = false;
            GameData::getInstance()->dataChanged();
        }
    }

private:
    std::vector<std::string>* journal_;
    std::string name_;
    bool echo_;
};

TEST_F(GameDataTest, ListenersHearCodeOneInOrderAndAreHeldWhileRegistered) {
    GameData* data = GameData::getInstance();
    std::vector<std::string> journal;
    // A new listener starts with one reference, which belongs to the test. This one has echo on,
    // so its first notice sets off a second round.
    auto* a = new RecordingListener(&journal, "a", true);
    auto* b = new RecordingListener(&journal, "b");
    auto* c = new RecordingListener(&journal, "c");

    data->addAListener(a);
    // Two entries here would mean that the listener was put in the list before its first notice.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1"})) << "the first notice comes before the listener is listed";
    data->addAListener(b);
    data->addAListener(c);
    // One reference is the test's and one the list's, so a listener stays alive while registered
    // even if its creator lets go.
    EXPECT_EQ(a->referenceCount(), 2u);
    journal.clear();

    data->dataChanged();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "c:1"}));

    data->removeAListener(b);
    EXPECT_EQ(b->referenceCount(), 1u);
    // A second removal must not release again: that would take the test's own reference and
    // destroy b while it is still in use.
    data->removeAListener(b);  // no longer listed: ignored
    journal.clear();
    data->dataChanged();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "c:1"}));

    // Setters do not notify.
    journal.clear();
    data->setPlaneStyle(2);
    data->saveData();
    EXPECT_TRUE(journal.empty());

    // Drops the last reference to b, which has left the list. The other two are still listed and
    // lose their second reference on the next line.
    b->release();
    GameData::releaseInstance();  // the store lets go of the listeners it still holds
    EXPECT_EQ(a->referenceCount(), 1u);
    EXPECT_EQ(c->referenceCount(), 1u);
    // The test's own references go last, after the counts have been read.
    a->release();
    c->release();
}

}  // namespace

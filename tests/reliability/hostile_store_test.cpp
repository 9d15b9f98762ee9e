// A store file edited by hand: every setting out of its range, and unfinished games that no writer produced. Each
// time the application boots, the player presses start (continue when offered) and a game runs: no crash, no hang,
// and within two minutes of play either planes move or the game ends.
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <sqlite3.h>

#include "reliability_fixture.h"

namespace reliability {
namespace {

constexpr double kPlaySeconds = 120;  // a computer rolls every few seconds: plenty of moves in two minutes

/// What a stretch of play must show: frames went on for the whole stretch (or until the game ended), and the game
/// did something.
void expectPlayable(const Outcome& out) {
    if (!out.gameOver) {
        EXPECT_GE(out.seconds, kPlaySeconds) << "play stopped early";
    }
    EXPECT_GE(out.frames + 1, static_cast<uint64_t>(out.seconds / 0.02)) << "frames stopped while time ran";
    EXPECT_TRUE(out.gameOver || out.planeMoves > 0) << "nothing moved in " << out.seconds << " s of play";
}

// ---- Settings out of range ----

struct SettingCase {
    const char* name;
    std::function<void(stage::UserStore&)> edit;  // on top of a whole four-computer record
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

void allPlayerTypes(stage::UserStore& s, const std::string& text) {
    for (int seat = 0; seat < 4; ++seat) s.setStringForKey(playerTypeKey(seat), text);
}

const SettingCase kSettingCases[] = {
    {"player types -1", [](stage::UserStore& s) { allPlayerTypes(s, "-1"); }},
    {"player types 3", [](stage::UserStore& s) { allPlayerTypes(s, "3"); }},
    {"player types 2147483647", [](stage::UserStore& s) { allPlayerTypes(s, "2147483647"); }},
    {"player types beyond the int range", [](stage::UserStore& s) { allPlayerTypes(s, "-99999999999999999999"); }},
    {"player types text", [](stage::UserStore& s) { allPlayerTypes(s, "computer"); }},
    {"every seat empty", [](stage::UserStore& s) { allPlayerTypes(s, "2"); }},
    {"one seat alone",
     [](stage::UserStore& s) {
         allPlayerTypes(s, "2");
         s.setIntegerForKey(playerTypeKey(3), 1);
     }},
    {"plane style -5", [](stage::UserStore& s) { s.setIntegerForKey(kStyleKey, -5); }},
    {"plane style 4", [](stage::UserStore& s) { s.setIntegerForKey(kStyleKey, 4); }},
    {"plane style huge", [](stage::UserStore& s) { s.setStringForKey(kStyleKey, "99999999999999"); }},
    {"fly numbers all 0",
     [](stage::UserStore& s) {
         for (int k = 0; k < 6; ++k) s.setIntegerForKey(flyNumberKey(k), 0);
     }},
    {"fly numbers negative and huge",
     [](stage::UserStore& s) {
         for (int k = 0; k < 6; ++k) s.setStringForKey(flyNumberKey(k), k % 2 ? "-7" : "99999999999");
     }},
    {"strict \"maybe\"", [](stage::UserStore& s) { s.setStringForKey(kStrictKey, "maybe"); }},
    {"tutorial flag binary", [](stage::UserStore& s) { s.setStringForKey(kGuidedKey, std::string("\x01\xff", 2)); }},
    {"the marker with every key missing",
     [](stage::UserStore& s) {
         for (const char* key : {kGuidedKey, kStrictKey, kGameKey, kStyleKey}) s.removeKey(key);
         for (int seat = 0; seat < 4; ++seat) s.removeKey(playerTypeKey(seat));
         for (int k = 0; k < 6; ++k) s.removeKey(flyNumberKey(k));
     }},
    {"the marker itself not a boolean", [](stage::UserStore& s) { s.setStringForKey(kMarkerKey, "yes"); }},
};

class HostileSettings : public AppFixture, public ::testing::WithParamInterface<SettingCase> {};

// Nothing to continue: start opens the settings, preset from the edited record; four computers and OK.
TEST_P(HostileSettings, StartANewGameThroughTheSettings) {
    {
        StoreEdit edit(storePath);
        edit.fourComputers();
        GetParam().edit(*edit);
    }
    registerHost();
    boot();
    ASSERT_TRUE(startFromMenu()) << "no game screen";
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(board()->getPlayerType(seat), 1) << "seat " << seat;
    expectPlayable(play(kPlaySeconds));
}

// An unfinished game the board rejects: it sets up a new game straight from the edited record, without the
// settings panel's checks in between. The seats are whatever the record gives (a person's turn is played by
// finger).
TEST_P(HostileSettings, ContinueARejectedGameIntoANewOneFromTheRecord) {
    {
        StoreEdit edit(storePath);
        edit.fourComputers();
        GetParam().edit(*edit);
        edit->setStringForKey(kGameKey, "not a board");
    }
    registerHost();
    boot();
    ASSERT_TRUE(startFromMenu()) << "no game screen";
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "the rejected text is cleared";
    int occupied = 0;
    for (int seat = 0; seat < 4; ++seat) occupied += board()->getPlayerType(seat) != 2 ? 1 : 0;
    EXPECT_GE(occupied, 1);
    expectPlayable(play(kPlaySeconds));
}

INSTANTIATE_TEST_SUITE_P(Store, HostileSettings, ::testing::ValuesIn(kSettingCases), caseName<SettingCase>);

// ---- Unfinished games no writer produced ----

struct BoardCase {
    const char* name;
    std::string text;
    bool resumed;  // the board takes it (true) or sets up a new game from the record (false)
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

/// A literal with its NUL bytes kept.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

/// Seat 0 on route index 14 and seat 1 on the same square: two seats on one square, which no move produces.
std::string twoSeatsOnOneSquare() {
    const int grid = LudoBoard::ROUTE_GRID[0][14];
    int r1 = -1;
    for (int r = 0; r <= 56; ++r) {
        if (LudoBoard::ROUTE_GRID[1][r] == grid) r1 = r;
    }
    const std::string on = std::to_string(r1);
    return "0#1=0=1=0=1=0#0=1=14=14=-1=-1#1=1=" + on + "=" + on + "=-1=-1";
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kTwoSeats = "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1";

const BoardCase kBoardCases[] = {
    {"huge current seat", "99999999999#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1", false},
    {"huge take-off flags and routes",
     "0#99999999999=0=0=0=0=-99999999999#0=1=99999999999=-99999999999=5=2147483648#2=1=-1=-1=-1=-1", true},
    {"negative current seat", "-2#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1", false},
    {"negative seat item", "0#1=0=1=0=1=0#-1=1=5=-1=-1=-1#2=1=-1=-1=-1=-1", false},
    {"negative routes far below parked", "1#1=0=1=0=1=0#0=1=-50=-2=-1=-99999#1=1=-3=-3=-3=-3", true},
    {"missing seat items", "0#1=0=1=0=1=0#0=1=5=-1=-1=-1", false},
    {"missing take-off item", "0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=-1", false},
    {"missing fields", "0#1=0=1=0=1=0#0=1=5=-1#2=1=-1=-1=-1=-1", false},
    {"empty fields", "0#1=0=1=0=1=0#0=1==5==-1#2=1=-1===-1", true},
    {"empty fields at the end of an item", "0#1=0=1=0=1=0#0=1=5===#2=1====", false},
    {"duplicated seats", "0#1=0=1=0=1=0#2=1=5=-1=-1=-1#2=1=7=-1=-1=-1", false},
    {"binary bytes after the numbers", bytes("0#1=0=1=0=1=0#0=1=5\x01\xfe=-1=-1=-1#2=1=\x80\xff=-1=-1=-1"), true},
    {"a NUL byte inside", bytes("0#1=0=1=0=1=0#0=1=5=-1\0=-1=-1#2=1=-1=-1=-1=-1"), true},
    {"only binary bytes", bytes("\xff\xfe\x00\x01#\x80=\x81#\x7f"), false},
    {"very long text", "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=-1=-1=-1=" + std::string(1 << 20, '7'), false},
    {"a million '=' in one item", "0#1=0=1=0=1=0#0=1=5=-1=-1=-1#2=1=" + std::string(1 << 20, '='), false},
    {"thousands of '#'", std::string(5000, '#'), false},
    {"thousands of '#' after a real game", kTwoSeats + std::string(5000, '#'), false},
    {"a real game and one more item", kTwoSeats + "#0", false},
    {"a real game and 10 MB of '#0'", kTwoSeats + repeat("#0", 5 << 20), false},
    {"thousands of seat items", "0#1=0=1=0=1=0" + repeat("#0=1=5=-1=-1=-1", 5000), false},
    {"persons as stored", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=0=-1=-1=-1=-1", true},
    {"planes resting on the final square", "0#1=0=1=0=1=0#0=1=56=56=56=56#2=1=56=56=56=55", true},
    {"two seats on one square", twoSeatsOnOneSquare(), true},
    {"every seat already home", "0#1=0=1=0=1=0#0=1=57=57=57=57#2=1=57=57=57=57", false},
    {"every plane finished beyond the end", "0#1=0=1=0=1=0#0=1=60=60=60=60#2=1=60=60=60=60", false},
    {"no seat can ever win", "0#1=0=1=0=1=0#0=1=60=-1=-1=-1#2=1=-1=99=-1=-1", false},
    {"one seat can still win", "0#1=0=1=0=1=0#0=1=60=-1=-1=-1#2=1=-1=-1=-1=-1", true},
};

class HostileBoardText : public AppFixture, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(HostileBoardText, ContinueGivesAPlayableGame) {
    const BoardCase& c = GetParam();
    {
        StoreEdit edit(storePath);
        edit.fourComputers(c.text);
    }
    registerHost();
    boot();
    ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame()) << "the store holds the text";
    bool asked = false;
    ASSERT_TRUE(startFromMenu(&asked)) << "no game screen";
    EXPECT_EQ(asked, c.resumed) << "the menu offers to continue exactly the texts that resume";
    LudoBoard* b = board();
    if (c.resumed) {
        EXPECT_TRUE(GameData::getInstance()->isExistIncompleteGame()) << "the board took the text";
    } else {
        EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "a rejected text is cleared";
        for (int key = 0; key < 16; ++key) {
            ASSERT_NE(b->getPlane(key), nullptr) << "a new game of four computers: plane " << key;
        }
        EXPECT_EQ(b->getBoardData(), "") << "every plane of the new game in its park";
    }
    expectPlayable(play(kPlaySeconds));
}

INSTANTIATE_TEST_SUITE_P(Store, HostileBoardText, ::testing::ValuesIn(kBoardCases), caseName<BoardCase>);

// ---- A store that cannot be read at start-up ----

// Another program holds the store through start-up (a second connection here), and lets go later.
struct HeldStore {
    const char* name;
    const char* holdSql;
    bool rollbackJournal;  // the file is switched to a rollback journal first
};

void PrintTo(const HeldStore& c, std::ostream* os) { *os << c.name; }

const HeldStore kHeldStores[] = {
    {"exclusive locking mode", "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", false},
    {"BEGIN EXCLUSIVE on a rollback journal", "BEGIN EXCLUSIVE", true},
};

constexpr const char* kCannotSaveToast = "Toast msg ---> Games cannot be saved right now.";

class HeldAtStartUp : public AppFixture, public ::testing::WithParamInterface<HeldStore> {
protected:
    void hold() {
        ASSERT_EQ(sqlite3_open(storePath.c_str(), &other), SQLITE_OK);
        if (GetParam().rollbackJournal) {
            ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_EQ(sqlite3_exec(other, GetParam().holdSql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void release() {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
    void TearDown() override {
        if (other) release();
        AppFixture::TearDown();
    }
    /// The unfinished game in the file, read as another program would.
    std::string storedGame() {
        stage::UserStore probe;
        probe.openFile(storePath);
        return probe.getStringForKey(kGameKey, "(absent)");
    }
    void leaveTheGame() {
        ASSERT_NE(layer<GameLayer>(), nullptr);
        layer<GameLayer>()->onBackHome(nullptr);
        host->frame();
        ASSERT_NE(layer<MenuLayer>(), nullptr);
    }

    sqlite3* other = nullptr;
};

// Nothing of the held record can be offered, nor is written over; the player is told once; once the store is
// let go the menu offers the stored game, which resumes, and the next save lands.
TEST_P(HeldAtStartUp, TheStoredGameIsOfferedOnceReadableAndNeverOverwritten) {
    {
        StoreEdit edit(storePath);
        edit.fourComputers(kTwoSeats);
    }
    hold();
    stage::LogCapture logs;
    registerHost();
    boot();
    EXPECT_FALSE(GameData::getInstance()->isRecordRead());

    bool asked = true;
    ASSERT_TRUE(startFromMenu(&asked)) << "a new game can still be played";
    EXPECT_FALSE(asked);
    play(10);
    leaveTheGame();
    host->frame();
    EXPECT_EQ(logs.count(kCannotSaveToast), 1) << "the player is told once";

    release();
    EXPECT_EQ(storedGame(), kTwoSeats) << "nothing was written over the stored game";
    ASSERT_TRUE(startFromMenu(&asked));
    EXPECT_TRUE(asked) << "the stored game is offered as soon as it can be read";
    EXPECT_EQ(board()->getPlane(0)->getRouteGridIndex(), 5) << "continue resumes the stored game";
    play(10);
    const std::string playing = board()->getBoardData();
    leaveTheGame();
    EXPECT_FALSE(playing.empty());
    EXPECT_EQ(storedGame(), playing) << "the save after the store came back landed";
    EXPECT_EQ(logs.count(kCannotSaveToast), 1);
}

// Let go while the player picks the settings of a new game: OK asks about the stored game before any new game.
TEST_P(HeldAtStartUp, ReleasedDuringTheSettingsTheStoredGameIsAskedAboutFirst) {
    {
        StoreEdit edit(storePath);
        edit.fourComputers(kTwoSeats);
    }
    hold();
    registerHost();
    boot();
    press(dynamic_cast<stage::MenuItem*>(findNamed(layer<MenuLayer>(), "start")));
    settle();
    auto* settings = panel<SettingPanel>();
    ASSERT_NE(settings, nullptr);
    release();
    pressOk(settings);
    settle();
    EXPECT_NE(layer<MenuLayer>(), nullptr) << "no new game started";
    EXPECT_NE(panel<ConfirmPanel>(), nullptr) << "the question about the stored game";
    EXPECT_EQ(storedGame(), kTwoSeats);
}

INSTANTIATE_TEST_SUITE_P(Store, HeldAtStartUp, ::testing::ValuesIn(kHeldStores), caseName<HeldStore>);

// ---- A store file that is no store ----

struct UnreadableStore {
    const char* name;
    std::size_t fileNameLength;  // 0: the fixture's own; long enough, and ".broken-1" has no room beside it
    const char* toast;
};

void PrintTo(const UnreadableStore& c, std::ostream* os) { *os << c.name; }

const UnreadableStore kUnreadableStores[] = {
    {"kept aside", 0, "Toast msg ---> An unreadable save was set aside."},
    {"deleted where its name leaves no room", 247, "Toast msg ---> An unreadable save was deleted."},
};

class UnreadableAtStartUp : public AppFixture, public ::testing::WithParamInterface<UnreadableStore> {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(storePath + ".broken-1", ignored);
        AppFixture::TearDown();
    }
};

// The player hears once why the game starts afresh, and the new store keeps the next game.
TEST_P(UnreadableAtStartUp, ThePlayerIsToldOnceAndTheNextGameIsKept) {
    if (GetParam().fileNameLength > 0) {
        const std::string name = std::string(GetParam().fileNameLength - 7, 'u') + ".sqlite";
        storePath = (std::filesystem::path(::testing::TempDir()) / name).string();
    }
    {
        std::ofstream out(storePath, std::ios::binary);
        out << std::string(4000, 'Z');
    }
    stage::LogCapture logs;
    registerHost();
    boot();
    host->frame();
    EXPECT_EQ(logs.count("Toast msg ---> An unreadable save"), 1);
    EXPECT_EQ(logs.count(GetParam().toast), 1);
    ASSERT_TRUE(startFromMenu());
    // Until a plane is out: a fresh game with none out has nothing to keep, and the dice are not steered here.
    std::string playing;
    for (int turn = 0; turn < 30 && playing.empty(); ++turn) {
        play(10);
        playing = board()->getBoardData();
    }
    layer<GameLayer>()->onBackHome(nullptr);
    host->frame();

    forgetProcess();
    registerHost();
    boot();
    host->frame();
    EXPECT_EQ(logs.count("Toast msg ---> An unreadable save"), 1) << "told on one visit only";
    EXPECT_FALSE(playing.empty());
    EXPECT_EQ(GameData::getInstance()->getInCompleteGame(), playing) << "the game played after the notice was kept";
}

INSTANTIATE_TEST_SUITE_P(Store, UnreadableAtStartUp, ::testing::ValuesIn(kUnreadableStores), caseName<UnreadableStore>);

}  // namespace
}  // namespace reliability

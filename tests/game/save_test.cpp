// The saved board text: written and read back exactly, and any stored content rejected or taken without harm.
#include "game_fixture.h"

#include "game/BoardText.h"
#include "stage/base/log.h"
#include "stage/scene/sprite.h"

namespace game_test {
namespace {

// Tests the text at board level, mostly without a scene: a text goes in through the store and is
// judged by the planes, the log and the text the board writes back.
class SaveTest : public GameTest {
protected:
    /// A board (not in any scene) made from the stored `text`; the stored copy goes when it is rejected.
    stage::Holder<LudoBoard> boardFrom(const std::string& text) {
        // The store has to be filled first, because creating the board is what reads it and
        // decides between resuming and a new game.
        storeGame(text);
        stage::Holder<LudoBoard> made(LudoBoard::create());
        return made;
    }

    static int planeCount(const LudoBoard& b) {
        int n = 0;
        // A key is seat times 4 plus plane number, so keys 8 to 11 belong to seat 2. Empty seats
        // leave their four keys null.
        for (int key = 0; key < 16; ++key) n += b.getPlane(key) != nullptr ? 1 : 0;
        return n;
    }

    /// Everything the text records and shows, compared board to board.
    static void expectSameGame(const LudoBoard& a, const LudoBoard& b, const std::string& what) {
        EXPECT_EQ(a.getCurPlayerIndex(), b.getCurPlayerIndex()) << what;
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(a.isFlyNumber(n), b.isFlyNumber(n)) << what << " number " << n;
        EXPECT_EQ(a.getFlyNumberAverage(), b.getFlyNumberAverage()) << what;
        for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(a.getPlayerType(seat), b.getPlayerType(seat)) << what;
        for (int key = 0; key < 16; ++key) {
            const PlanePiece* p = a.getPlane(key);
            const PlanePiece* q = b.getPlane(key);
            // A failed ASSERT leaves this helper but not the test that called it. It is needed
            // because the lines below dereference both planes.
            ASSERT_EQ(p == nullptr, q == nullptr) << what << " plane " << key;
            if (p == nullptr) continue;
            EXPECT_EQ(p->getRouteGridIndex(), q->getRouteGridIndex()) << what << " plane " << key;
            // Positions are compared exactly, as both boards place their planes from the same
            // indices.
            EXPECT_EQ(p->getPosition(), q->getPosition()) << what << " plane " << key;
            EXPECT_EQ(p->getCheckIcon()->isVisible(), q->getCheckIcon()->isVisible()) << what << " plane " << key;
        }
    }
};

TEST_F(SaveTest, TheExampleTextStandsForItsGame) {
    // Seat 2 is to move and 1, 3 and 5 take off. Seat 0 is a person with planes parked, on 12,
    // parked and home; seat 2 is a computer with two planes on 30.
    const std::string text = "2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1";
    auto b = boardFrom(text);
    ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame()) << "accepted texts stay stored";
    EXPECT_EQ(b->getCurPlayerIndex(), 2);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(b->isFlyNumber(n), n % 2 == 1);
    EXPECT_EQ(b->getPlayerType(0), 0);
    // Seats 1 and 3 have no item in the text, and a seat without one counts as empty, type 2.
    EXPECT_EQ(b->getPlayerType(1), 2);
    EXPECT_EQ(b->getPlayerType(2), 1);
    EXPECT_EQ(b->getPlayerType(3), 2);
    EXPECT_EQ(planeCount(*b), 8);
    for (int key : {4, 5, 6, 7, 12, 13, 14, 15}) EXPECT_EQ(b->getPlane(key), nullptr);
    EXPECT_TRUE(b->getPlane(1)->getPosition().near(b->getPiecePosition(0, 12), 0.01f));
    EXPECT_TRUE(b->getPlane(3)->getPosition().near(b->getParkPosition(0, 3), 0.01f));
    EXPECT_TRUE(b->getPlane(3)->getCheckIcon()->isVisible());
    EXPECT_FALSE(b->getPlane(0)->getCheckIcon()->isVisible());
    // Loading does not spread a stack: both planes stand on the middle of the square until a move
    // arranges them.
    EXPECT_EQ(b->getPlane(8)->getPosition(), b->getPlane(9)->getPosition()) << "a shared square, placed as read";
    // The text has no place for a rolled number, so a resumed game starts before the roll.
    EXPECT_EQ(b->getDiceNumber(), -1);
}

TEST_F(SaveTest, WriteReadWriteGivesTheSameTextAndTheSameBoard) {
    // Each text has at least one plane out of its parking place. A game with all planes parked is
    // written as an empty text and could not make the round trip.
    const std::string texts[] = {
        "2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1",
        "0#0=1=0=0=1=1#0=1=0=5=56=57#1=0=-1=-1=-1=3#2=0=50=51=52=53#3=1=18=30=46=1",
        "3#1=1=1=1=1=1#1=1=20=-1=-1=-1#3=0=57=57=57=55",
        "1#0=0=0=0=0=1#0=0=-1=-1=-1=-1#1=1=40=41=42=43",
        "0#2=0=0=0=0=7#0=0=60=-3=0=0#2=0=0=0=0=0",  // read as they stand: kept as they stand
    };
    for (const std::string& text : texts) {
        auto first = boardFrom(text);
        ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame()) << text;
        // The first board stays alive while the second is made from its text, so the two can be
        // compared afterwards.
        const std::string written = first->getBoardData();
        EXPECT_EQ(written, text);
        auto second = boardFrom(written);
        EXPECT_EQ(second->getBoardData(), text);
        expectSameGame(*first, *second, text);
    }
}

// The current seat is written as -1 because the board was created but its first turn has not
// begun.
TEST_F(SaveTest, ANewGameFromTheSettingsWritesBackAfterItsFirstMove) {
    settings({1, 2, 0, 2}, {1, 3, 5});
    auto b = stage::Holder<LudoBoard>(LudoBoard::create());
    stage::LogCapture log;
    EXPECT_EQ(b->getBoardData(), "") << "nothing on a square yet";
    EXPECT_TRUE(log.contains("tarnwig board data"));
    // The full text is logged even when the method returns an empty one, which lets the test see
    // the content that was held back.
    EXPECT_TRUE(log.contains("-1#1=0=1=0=1=0#0=1=-1=-1=-1=-1#2=0=-1=-1=-1=-1"));
    EXPECT_TRUE(log.contains("do not need to save"));
    // Key 9 is plane 1 of seat 2. One plane with an index other than -1 is enough for the text to
    // be returned.
    b->getPlane(9)->setRouteGridIndex(4);
    EXPECT_EQ(b->getBoardData(), "-1#1=0=1=0=1=0#0=1=-1=-1=-1=-1#2=0=-1=4=-1=-1");
}

struct AcceptCase {
    const char* what;
    std::string text;
    std::string written;  // what the board writes back
};

class SaveAcceptTest : public SaveTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(SaveAcceptTest, TakenAsItStands) {
    const AcceptCase& c = GetParam();
    // The capture must exist before the board, since the text is logged while the board is being
    // created.
    stage::LogCapture log;
    auto b = boardFrom(c.text);
    EXPECT_TRUE(log.contains("set game data: " + c.text)) << c.what;
    EXPECT_TRUE(GameData::getInstance()->isExistIncompleteGame()) << c.what;
    EXPECT_EQ(b->getBoardData(), c.written) << c.what;
    // Counts the plane nodes in the tree against the planes reachable by key, so a node that was
    // added but never registered is noticed.
    EXPECT_EQ(countNodes(b.get(), "PlanePiece"), planeCount(*b)) << c.what;
}

// The written text shows how each number was read: "abc" becomes 0, "7abc" becomes 7, " +12"
// becomes 12 and "-0" becomes 0. Numbers outside the int range end at its limits, 2147483647 and
// -2147483648, instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Texts, SaveAcceptTest,
    ::testing::Values(AcceptCase{"a trailing #", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1#",
                                 "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
                      AcceptCase{"non-numeric pieces read 0", "x#1=y=1=0=1=0#0=0=abc=-1=-1=-1#2=1=-1=-1=-1=-1",
                                 "0#1=0=1=0=1=0#0=0=0=-1=-1=-1#2=1=-1=-1=-1=-1"},
                      AcceptCase{"leading blanks, signs and trailing junk as atoi reads them",
                                 " 2#1=0=+1=0=1=0#0=0= +12=-1=-1=-1#2=1=7abc=-0=-1=-1",
                                 "2#1=0=1=0=1=0#0=0=12=-1=-1=-1#2=1=7=0=-1=-1"},
                      AcceptCase{"routes beyond the int range saturate",
                                 "0#1=0=1=0=1=0#0=0=5=99999999999999=-99999999999=-1#2=1=-1=-1=-1=-1",
                                 "0#1=0=1=0=1=0#0=0=5=2147483647=-2147483648=-1#2=1=-1=-1=-1=-1"},
                      AcceptCase{"all parked: accepted, but nothing to write",
                                 "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", ""}),
    [](const ::testing::TestParamInfo<AcceptCase>& row) { return "Row" + std::to_string(row.index); });

struct RejectCase {
    const char* what;
    std::string text;
};

class SaveRejectTest : public SaveTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(SaveRejectTest, ClearedAndReplacedByANewGameFromTheSettings) {
    const RejectCase& c = GetParam();
    // These settings differ from the rejected texts in seats and take-off numbers, so anything
    // carried over from a text would stand out in the new game.
    settings({0, 1, 2, 1}, {2, 4});
    stage::LogCapture log;
    auto b = boardFrom(c.text);
    EXPECT_TRUE(log.contains("set game data: " + c.text)) << c.what;
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << c.what << ": the stored copy is cleared";
    // The new game: seats 0, 1 and 3 with every plane parked, take-off on 2 and 4.
    EXPECT_EQ(planeCount(*b), 12) << c.what;
    // Seat 2 is empty in the settings but filled in many of the texts, so a plane here would be a
    // leftover.
    for (int key = 8; key < 12; ++key) EXPECT_EQ(b->getPlane(key), nullptr) << c.what;
    // A text can fail at its last item, after earlier seats were read in order. Nodes are counted
    // as well as keys, so a plane that is still drawn but no longer registered is found too.
    EXPECT_EQ(countNodes(b.get(), "PlanePiece"), 12) << c.what << ": no plane of the rejected text is left over";
    EXPECT_EQ(b->getPlayerType(1), 1) << c.what;
    EXPECT_TRUE(b->isFlyNumber(2) && b->isFlyNumber(4) && !b->isFlyNumber(5)) << c.what;
    // The mean of 2 and 4. The texts' own 1, 3 and 5 also give 3, so the check of the single
    // numbers above is the one that tells them apart.
    EXPECT_EQ(b->getFlyNumberAverage(), 3) << c.what;
    EXPECT_EQ(b->getBoardData(), "") << c.what;
}

// One broken rule spoils the whole text, wherever it stands. The rows with 4294967296 and
// 4294967297 would turn into seat 0 and type 1 if cut to 32 bits, so the range has to be checked
// on the full value. Unlike route indices, which are kept even when they are odd, seats and player
// types must be in range.
INSTANTIATE_TEST_SUITE_P(
    Texts, SaveRejectTest,
    ::testing::Values(
        RejectCase{"three items", "0#1=1=1=1=1=1#0=0=5=-1=-1=-1"}, RejectCase{"only separators", "###"},
        RejectCase{"current seat 4", "4#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"current seat -1", "-1#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"a current seat beyond the int range",
                   "99999999999999999999#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"five take-off flags", "0#1=0=1=0=1#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"seven take-off flags", "0#1=0=1=0=1=0=1#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"no take-off number", "0#0=0=0=0=0=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"negative take-off flags", "0#-1=-1=-1=-1=-1=-1#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"a seat item of five numbers after a valid one", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1"},
        RejectCase{"a seat item of seven numbers", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1=7"},
        RejectCase{"seat 4", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#4=1=-1=-1=-1=-1"},
        RejectCase{"a seat that wraps to 0 in 32 bits", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#4294967296=1=-1=-1=-1=-1"},
        RejectCase{"an empty item between two #", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1##2=1=-1=-1=-1=-1"},
        RejectCase{"player type 2", "0#1=0=1=0=1=0#0=2=5=-1=-1=-1#2=1=-1=-1=-1=-1"},
        RejectCase{"player type 7", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=7=-1=-1=-1=-1"},
        RejectCase{"a player type that wraps to 1 in 32 bits", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=4294967297=-1=-1=-1=-1"},
        RejectCase{"a second item for a seat", "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#0=1=-1=-1=-1=-1"}),
    [](const ::testing::TestParamInfo<RejectCase>& row) { return "Row" + std::to_string(row.index); });

// A real game with 10 MB of "#0" after it: refused on its length alone, and logged in one short line.
TEST_F(SaveTest, AnOverLongTextIsRejectedUnreadWithOneShortLogLine) {
    const std::string game = "0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1";
    std::string text = game;
    while (text.size() < (10u << 20)) text += "#0";
    // The game is valid by itself, so the two refusals below are due to what is appended to it.
    ASSERT_TRUE(parseBoardText(game));
    EXPECT_FALSE(parseBoardText(text));
    // This text is short, so it is the extra item that is refused here and not the length.
    EXPECT_FALSE(parseBoardText(game + "#0")) << "an item after the seats";
    stage::LogCapture log;
    auto b = boardFrom(text);
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame());
    EXPECT_EQ(b->getBoardData(), "") << "a new game";
    EXPECT_TRUE(log.contains("longer than any saved game"));
    // Other texts are logged in full when they are read. This limit proves that an over-long one
    // is not copied into the log.
    for (const std::string& line : log.lines()) EXPECT_LT(line.size(), 200u);
}

TEST_F(SaveTest, TheEmptyTextIsNothingToResumeAndIsRejectedWithoutPlanes) {
    auto b = boardFrom("");
    // No settings are made in this test, so the new game has two occupied seats with four planes
    // each.
    EXPECT_EQ(planeCount(*b), 8) << "the new game of the default settings";
    stage::LogCapture log;
    // Called on a board that already has a game: the refusal must be reported by the return value,
    // and the plane count stays at 8, with none added or lost.
    EXPECT_FALSE(b->setBoardData(""));
    EXPECT_TRUE(log.contains("set game data: "));
    EXPECT_EQ(countNodes(b.get(), "PlanePiece"), 8);
}

// ---- resuming ----

TEST_F(SaveTest, AResumedGameWithAnEmptyCurrentSeatGoesOnWithTheNextOccupiedOne) {
    // Seat 1 is named as current but has no item. The text is still accepted, and the turn moves
    // on to seat 2 when the board starts.
    storeGame("1#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=0=-1=-1=-1=-1");
    startBoard();
    EXPECT_EQ(board->getCurPlayerIndex(), 2);
    EXPECT_TRUE(dice()->isCanClick());
}

TEST_F(SaveTest, APlaneMarkedBeyondTheFinishCannotBePickedAndTheGameGoesOn) {
    // Seat 0 has no plane left to move, but the text is accepted because seat 2 can still win.
    storeGame("0#1=0=1=0=1=0#0=0=60=57=57=57#2=0=-1=-1=-1=-1");
    startBoard();
    // Index 60 is shown like 57, with the check icon and on the parking place, although the stored
    // number itself is kept.
    EXPECT_TRUE(plane(0, 0)->getCheckIcon()->isVisible());
    EXPECT_TRUE(plane(0, 0)->getPosition().near(board->getParkPosition(0, 0), 0.01f));
    roll(1);  // a take-off number, and nothing to take off
    EXPECT_FALSE(plane(0, 0)->isSelectable());
    EXPECT_EQ(board->getCurPlayerIndex(), 2) << "the turn passes instead of waiting for a pick that cannot come";
    EXPECT_TRUE(runUntil([this] { return dice()->isCanClick(); }, 1.0));
}

TEST_F(SaveTest, APlaneStoredOnTheFinalSquareFliesHomeWhenMoved) {
    storeGame("0#1=0=1=0=1=0#0=1=56=57=57=57#2=0=-1=-1=-1=-1");
    stage::LogCapture log;
    // Seat 0 is a computer and rolls without a tap, so the number must be rigged before the board
    // starts.
    rigDice(2);
    startBoard();
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 2.0));
    ASSERT_TRUE(runUntilAtRest());
    // From 56 the plane goes home on a 2 as well: no exact number is needed, and there is no
    // further square to look up.
    EXPECT_EQ(route(0, 0), 57);
    EXPECT_FALSE(log.contains("bad logic"));
    EXPECT_NE(panel(), nullptr) << "its fourth plane home: the game is over";
}

}  // namespace
}  // namespace game_test

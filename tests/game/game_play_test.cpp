// A hello-world of the whole game: four computer seats play a complete game on the virtual clock, and the same seed
// plays the same game again.
#include "game_fixture.h"

#include "screens/GameOverPanel.h"
#include "stage/base/log.h"

namespace game_test {
namespace {

struct Played {
    std::vector<std::string> moves;  // every change of the sixteen route indices, in order
    int winner = -1;
    double seconds = 0;
    long frames = 0;
    int aiLines = 0;
};

class GamePlayTest : public GameTest {
protected:
    /// Plays a four-computer game from `seed` until the game-over panel opens (at most `limit` virtual seconds).
    Played play(unsigned seed, double limit) {
        settings({1, 1, 1, 1}, {1, 3, 5});
        RandomDice::setSeed(seed);
        stage::LogCapture log;
        const double start = host->time();
        startBoard();
        Played game;
        std::string last;
        while (panel() == nullptr && host->time() - start < limit) {
            std::string now;
            for (int key = 0; key < 16; ++key) now += std::to_string(board->getPlane(key)->getRouteGridIndex()) + ",";
            if (now != last) game.moves.push_back(last = now);
            host->frame();
            ++game.frames;
        }
        game.seconds = host->time() - start;
        game.aiLines = log.count("AI: ");
        EXPECT_FALSE(log.contains("bad logic")) << "seed " << seed;
        for (int seat = 0; seat < 4; ++seat) {
            bool home = true;
            for (int j = 0; j < 4; ++j) home = home && route(seat, j) == 57;
            if (home) game.winner = seat;
        }
        return game;
    }
};

TEST_F(GamePlayTest, FourComputersPlayAWholeGameAndTheSameSeedPlaysItAgain) {
    const Played first = play(20240601, 4 * 3600.0);
    auto* panel = this->panel<GameOverPanel>();
    ASSERT_NE(panel, nullptr) << "no winner after " << first.seconds << " s of play";
    ASSERT_GE(first.winner, 0);
    EXPECT_EQ(board->getCurPlayerIndex(), first.winner);
    int homeSeats = 0;
    for (int seat = 0; seat < 4; ++seat) {
        int home = 0;
        for (int j = 0; j < 4; ++j) home += route(seat, j) == 57 ? 1 : 0;
        homeSeats += home == 4 ? 1 : 0;
    }
    EXPECT_EQ(homeSeats, 1) << "the game ends with the first seat home";
    EXPECT_GT(first.moves.size(), 200u);
    EXPECT_GT(first.aiLines, 0);

    // Nothing goes on once the game is over.
    host->advance(10.0);
    EXPECT_FALSE(dice()->isRounding());
    EXPECT_TRUE(noPlaneMoving());

    const Played again = play(20240601, 4 * 3600.0);
    EXPECT_EQ(again.winner, first.winner);
    EXPECT_EQ(again.frames, first.frames);
    EXPECT_EQ(again.aiLines, first.aiLines);
    EXPECT_EQ(again.moves, first.moves);

    const Played other = play(7, 4 * 3600.0);
    EXPECT_NE(other.moves, first.moves) << "another seed, another game";
}

TEST_F(GamePlayTest, AGameLeavesNoNodeBehind) {
    const std::size_t before = stage::Node::liveNodes();
    const Played game = play(99, 4 * 3600.0);
    ASSERT_GE(game.winner, 0);
    stage::Director::getInstance()->reset();
    board = nullptr;
    EXPECT_EQ(stage::Node::liveNodes(), before);
}

}  // namespace
}  // namespace game_test

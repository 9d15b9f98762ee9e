// Hundreds of whole four-computer games in one process, each restarted from the game-over panel's own button, as
// a player who never leaves would. Whatever a game creates must be gone by the next game over: the live nodes, the
// live reference-counted objects and the heap in use stay flat from the tenth game on. Under the address
// sanitizer the same run also proves there is no use after free, and its leak check at exit no leak.
//
// LUDO_SOAK_GAMES sets the number of games (300 when unset).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reliability/reliability_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace reliability {
namespace {

/// Bytes of heap in use: the sanitizer's allocator keeps its own books (glibc's then sees nothing).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

int soakGames() {
    const char* text = std::getenv("LUDO_SOAK_GAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 300;
}

struct Sample {
    std::size_t nodes = 0;
    std::size_t refs = 0;
    std::size_t heap = 0;
};

Sample sampleNow() { return {stage::Node::liveNodes(), stage::Ref::liveObjects(), heapInUse()}; }

using SoakTest = AppFixture;

TEST_F(SoakTest, ThreeHundredComputerGamesRestartedFromTheGameOverPanelLeaveNothingBehind) {
    const int games = soakGames();
    ASSERT_GE(games, 10) << "the baseline is taken after the tenth game";
    {
        StoreEdit edit(storePath);
        edit.fourComputers();
    }
    registerHost();
    boot();
    ASSERT_TRUE(startFromMenu());
    stage::Scene* gameScene = scene();

    const auto began = std::chrono::steady_clock::now();
    Sample baseline;
    Sample last;
    double virtualSeconds = 0;
    for (int game = 1; game <= games; ++game) {
        // A computer game ends within half an hour of play; one that does not has stalled.
        const Outcome out = play(3600);
        virtualSeconds += out.seconds;
        ASSERT_TRUE(out.gameOver) << "game " << game << " did not end: " << out.planeMoves << " plane moves";
        ASSERT_EQ(scene(), gameScene);
        auto* over = panel<GameOverPanel>();
        ASSERT_NE(over, nullptr);
        settle();  // the pop-in

        // Sampled with the panel open and every effect of the last moves burnt out: the same state each game.
        const Sample now = sampleNow();
        if (game == 10) baseline = now;
        last = now;
        if (game % 50 == 0 || game == 10 || game == games) {
            std::printf("soak: game %d: %zu live nodes, %zu live objects, %zu bytes of heap in use\n", game, now.nodes,
                        now.refs, now.heap);
            std::fflush(stdout);
        }

        std::vector<stage::MenuItem*> buttons = menuItemsIn(over);
        ASSERT_EQ(buttons.size(), 2u);
        std::stable_sort(buttons.begin(), buttons.end(),
                         [](stage::MenuItem* a, stage::MenuItem* b) { return centreOf(a).x < centreOf(b).x; });
        press(buttons[0]);  // restart stands on the left
        settle();
        ASSERT_EQ(panel<GameOverPanel>(), nullptr) << "game " << game << ": restart closes the panel";
        ASSERT_EQ(board()->getBoardData(), "") << "game " << game << ": every plane back in its park";
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("soak: %d games, %.0f s of play, %.1f s of wall time\n", games, virtualSeconds, wall);
    EXPECT_EQ(pressesWithoutArea, 0) << "every button was pressed with a finger";

    // The sample point is one fixed state (panel open, board at rest, no effect alive), so the same nodes exist
    // each time: any difference is something a game left behind. No tolerance.
    EXPECT_EQ(last.nodes, baseline.nodes);
    EXPECT_EQ(last.refs, baseline.refs);
    // One plane left behind per game (a piece, its two sprites, their actions: about 3 KB) would add some
    // 870 KB over 290 games; allocator bookkeeping and the store's page cache move by a few kilobytes.
    constexpr std::size_t kHeapGrowthBound = 128 * 1024;
    EXPECT_LT(last.heap, baseline.heap + kHeapGrowthBound)
        << "heap after game 10: " << baseline.heap << " bytes, after game " << games << ": " << last.heap;
}

}  // namespace
}  // namespace reliability

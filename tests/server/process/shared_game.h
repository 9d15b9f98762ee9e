// One game of four friends' devices against real servers, with faults on the way: a phone that loses its network
// until the computer stands in for it, and servers that die. A device whose connection is gone comes back where the
// test says, with its token and the last revision it heard. At the end every device must have heard every change
// once, in order, and agree on the board and the dice.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "device.h"

namespace server_test {

struct SharedGame {
    /// Seat 0 creates; seats 1..3 are friends. `ports[s]` is where seat s connects first.
    std::array<std::optional<TestDevice>, 4> devices;
    /// Where a device whose connection is gone goes back to.
    std::function<std::uint16_t(int seat)> home;
    int moves = 0;

    std::vector<TestDevice*> all() {
        std::vector<TestDevice*> out;
        for (auto& d : devices) out.push_back(&*d);
        return out;
    }
    TestDevice& creator() { return *devices[0]; }

    void seat(const std::array<std::uint16_t, 4>& ports) {
        for (std::size_t s = 0; s < 4; ++s) devices[s].emplace(ports[s]);
        creator().create({"person", "friend", "friend", "friend"}, {1, 2, 3, 4, 5, 6});
        for (std::size_t s = 1; s < 4; ++s) {
            devices[s]->join(creator().code);
            ASSERT_EQ(devices[s]->seat, static_cast<int>(s));
            ASSERT_TRUE(creator().waitForChange(ChangeKind::JOINED, static_cast<int>(s)).is_object());
        }
        creator().sendJson({{"type", "start"}});
        for (TestDevice* d : all()) ASSERT_TRUE(d->waitForChange(ChangeKind::STARTED).is_object());
        for (TestDevice* d : all()) d->sendNonce();
        for (TestDevice* d : all()) ASSERT_TRUE(d->waitForChange(ChangeKind::PLAYING).is_object());
    }

    /// Plays the turns of `who` (all when empty) until `until` holds or the game is over for all of them; a device
    /// whose server went away moves to its home. False when time ran out (60 s) first.
    bool play(const std::function<bool()>& until, std::vector<TestDevice*> who = {}) {
        if (who.empty()) who = all();
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(60'000);
        for (int round = 0; round < 200'000 && std::chrono::steady_clock::now() < deadline; ++round) {
            bool allOver = true;
            for (TestDevice* d : who) {
                while (!d->next(milliseconds(1)).is_null()) {}
                if (d->ws && d->ws->closed()) {
                    // Moves are few (a server killed moves three devices once); more means devices bounce.
                    if (++moves > 40) return false;
                    if (!d->moveTo(home(d->seat))) return false;
                }
                allOver = allOver && d->over();
            }
            if (allOver || (until && until())) return true;
            for (TestDevice* d : who) {
                if (d->myTurn() && d->pending.empty()) d->decide();
            }
        }
        return false;
    }
    bool playUntilRevision(std::int64_t revision) {
        return play([&] { return creator().revision >= revision; });
    }

    /// Seat 3's phone loses its network; the others play on until the computer stands in for it; then it comes
    /// back at `port` (another server, or the same) with what it missed.
    void dropSeat3UntilStoodIn(std::uint16_t port) {
        TestDevice& away = *devices[3];
        away.ws->drop();
        const std::vector<TestDevice*> others = {&*devices[0], &*devices[1], &*devices[2]};
        ASSERT_TRUE(play([&] { return countKind(creator(), ChangeKind::STAND_IN, 3) > 0; }, others))
            << "the computer never stood in for the phone that went";
        ASSERT_TRUE(away.moveTo(port));
        EXPECT_EQ(countKind(away, ChangeKind::STAND_IN, 3), 1u) << "it heard what it missed";
    }

    /// The end: every device followed every move, heard every change once and in order from its first to the
    /// last, the same changes as the others, and ends on the same board; the rolls are the revealed seed's.
    void checkTheEnd() {
        ASSERT_TRUE(play(nullptr)) << "the game did not end in time";
        std::int64_t end = 0;
        for (const auto& [r, c] : creator().heard) {
            if (!c.game.empty() && LudoModel::fromCompact(c.game)->phase == LudoModel::Phase::OVER) end = r;
        }
        ASSERT_GT(end, 0) << "no change ended the game";
        const std::string board = LudoModel::toCompact(creator().game);
        for (TestDevice* d : all()) {
            SCOPED_TRACE("seat " + std::to_string(d->seat));
            EXPECT_TRUE(d->over());
            EXPECT_EQ(LudoModel::toCompact(d->game), board);
            EXPECT_TRUE(d->replayProblems.empty()) << d->replayProblems.front();
            EXPECT_TRUE(d->heardTwice.empty()) << "revision " << d->heardTwice.front() << " heard twice";
            ASSERT_FALSE(d->heard.empty());
            for (std::int64_t r = d->heard.begin()->first; r <= end; ++r) {
                ASSERT_TRUE(d->heard.count(r)) << "revision " << r << " never heard";
                if (creator().heard.count(r)) {
                    EXPECT_EQ(LudoServer::changeToJson(d->heard.at(r)), LudoServer::changeToJson(creator().heard.at(r)))
                        << "revision " << r;
                }
            }
        }
        const std::optional<Bytes32> seed = creator().reveal();
        ASSERT_TRUE(seed.has_value());
        for (TestDevice* d : all()) EXPECT_TRUE(diceCheckOut(*d, *seed)) << "seat " << d->seat;
        EXPECT_GT(creator().rolls().size(), 40u);
    }
};

}  // namespace server_test

// A device as the tests play it: a WebSocket to the server, the protocol spoken on it, and the room as the device
// follows it. Every change is played on the device's own copy of the game with the rules model and must reach the
// change's `game`; every change heard is kept by revision, so that a test can check the dice and compare logs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/model/GameState.h"
#include "game/model/GameStep.h"
#include "server/FairDice.h"
#include "server/Protocol.h"
#include "server/RoomClient.h"

namespace server_test {

using LudoClient::WsClient;
using LudoServer::Bytes32;
using LudoServer::Change;
using LudoServer::ChangeKind;
using nlohmann::json;
using std::chrono::milliseconds;

inline std::unique_ptr<WsClient> connectTo(std::uint16_t port, const WsClient::Options& options = {}) {
    std::string error;
    auto ws = WsClient::connect({"127.0.0.1", port}, options, milliseconds(5000), error);
    EXPECT_TRUE(ws) << error;
    return ws;
}

class TestDevice {
public:
    /// Connected and greeted.
    explicit TestDevice(std::uint16_t port, const WsClient::Options& options = {}) { reconnect(port, options); }

    void reconnect(std::uint16_t port, const WsClient::Options& options = {}) {
        ws = connectTo(port, options);
        if (!ws) return;
        ws->send(R"({"type":"hello","version":1})");
        const json welcome = waitFor([](const json& m) { return m["type"] == "welcome"; });
        EXPECT_EQ(welcome.value("version", 0), 1);
    }

    // ---- Frames ----

    /// The next frame, handled; null on timeout or when closed.
    json next(milliseconds timeout) {
        if (!ws) return nullptr;
        const std::optional<std::string> frame = ws->receive(timeout);
        if (!frame) return nullptr;
        json message = json::parse(*frame, nullptr, false);
        EXPECT_TRUE(message.is_object()) << *frame;
        if (message.is_object()) handle(message);
        return message;
    }
    /// Frames until one that `accept` takes (returned), at most `timeout` and 5000 frames; null when none came.
    json waitFor(const std::function<bool(const json&)>& accept, milliseconds timeout = milliseconds(10'000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (int i = 0; i < 5000 && std::chrono::steady_clock::now() < deadline; ++i) {
            const json m = next(std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (m.is_null() && ws && ws->closed()) break;
            if (!m.is_null() && accept(m)) return m;
        }
        return nullptr;
    }
    json waitForChange(ChangeKind kind, int seatOf = -2, milliseconds timeout = milliseconds(10'000)) {
        return waitFor(
            [&](const json& m) {
                return m["type"] == "change" && m["kind"] == LudoServer::changeKindName(kind) &&
                       (seatOf == -2 || m["seat"] == seatOf);
            },
            timeout);
    }
    void sendJson(const json& message) { ws->send(message.dump()); }

    // ---- Asking ----

    void create(const std::array<const char*, 4>& seats, const std::vector<int>& takeOff) {
        sendJson(
            {{"type", "create"}, {"seats", seats}, {"takeOff", takeOff}, {"exactFinish", false}, {"planeStyle", 0}});
        expectRoom();
    }
    void join(const std::string& roomCode) {
        sendJson({{"type", "join"}, {"code", roomCode}});
        expectRoom();
    }
    /// Takes the seat back; with `since` (the last revision heard), the changes missed come after the room.
    void resume(const std::string& seatToken, std::optional<std::int64_t> since = std::nullopt) {
        json m = {{"type", "resume"}, {"token", seatToken}};
        if (since) m["since"] = *since;
        sendJson(m);
        expectRoom();
    }
    /// A new connection, to this server or another, and the seat taken back with what was missed; false when no
    /// server answered or the resume was refused.
    bool moveTo(std::uint16_t port) {
        reconnect(port);
        if (!ws || ws->closed()) return false;
        const std::int64_t since = revision;
        resume(token, since);
        if (seat < 0 || ::testing::Test::HasFatalFailure()) return false;
        // The changes missed come right after the room.
        const auto caughtUp = [&] {
            for (std::int64_t r = since + 1; r <= revision; ++r) {
                if (!heard.count(r)) return false;
            }
            return true;
        };
        if (!caughtUp()) waitFor([&](const json&) { return caughtUp(); }, milliseconds(5000));
        return caughtUp();
    }
    void sendNonce() {
        Bytes32 nonce{};
        LudoServer::systemEntropy(nonce.data(), nonce.size());
        sendJson({{"type", "nonce"}, {"value", LudoServer::toHex(nonce)}});
    }
    /// The seed, asked for after the game.
    std::optional<Bytes32> reveal() {
        sendJson({{"type", "reveal"}});
        const json answer = waitFor([](const json& m) { return m["type"] == "reveal" || m["type"] == "error"; });
        EXPECT_EQ(answer.value("type", ""), "reveal") << answer.dump();
        if (answer.value("type", "") != "reveal") return std::nullopt;
        return LudoServer::bytes32FromHex(answer["seed"].get<std::string>());
    }
    /// Rolls or picks for the seat, on the revision seen; the frame, so that a test can send it again.
    std::string decide() {
        pending = "a" + std::to_string(seat) + "-" + std::to_string(++actions);
        json m = {{"revision", revision}, {"actionId", pending}};
        if (game.phase == LudoModel::Phase::ROLL) {
            m["type"] = "roll";
        } else {
            m["type"] = "pick";
            const unsigned offered = LudoModel::offeredPlanes(game);
            for (int p = 3; p >= 0; --p) {
                if ((offered >> p) & 1u) m["plane"] = p;
            }
        }
        const std::string frame = m.dump();
        sentIds.insert(pending);
        ws->send(frame);
        return frame;
    }
    bool myTurn() const {
        return seat >= 0 && phase == "playing" && game.current == seat && !standIn[static_cast<std::size_t>(seat)];
    }
    bool over() const { return phase == "over"; }

    /// The rolls of the room in revision order, from every change heard.
    std::vector<int> rolls() const {
        std::vector<int> out;
        for (const auto& [r, change] : heard) {
            if (change.kind == ChangeKind::ROLL) out.push_back(change.value);
        }
        return out;
    }
    std::vector<Bytes32> nonces() const {
        std::vector<Bytes32> out;
        for (const auto& n : nonceOf) {
            if (n) out.push_back(*n);
        }
        return out;
    }

    std::unique_ptr<WsClient> ws;
    std::string code, token, phase;
    int seat = -1;
    std::int64_t revision = 0;
    LudoModel::GameState game;
    Bytes32 commitment{};
    std::array<std::optional<Bytes32>, 4> nonceOf;
    std::array<bool, 4> standIn{};
    /// Every change heard, by revision (a repeat is kept once).
    std::map<std::int64_t, Change> heard;
    /// Revisions heard more than once, but for the first result of an action sent again.
    std::vector<std::int64_t> heardTwice;
    std::set<std::string> sentIds;
    /// Changes whose `game` the device's own play of the move did not reach.
    std::vector<std::string> replayProblems;
    std::vector<json> errors;
    std::string pending;
    std::string endedReason;
    int actions = 0;

private:
    void expectRoom() {
        const json room = waitFor([](const json& m) { return m["type"] == "room" || m["type"] == "error"; });
        ASSERT_EQ(room.value("type", ""), "room") << room.dump();
    }

    void handle(const json& m) {
        const std::string type = m.value("type", "");
        if (type == "room") return onRoom(m);
        if (type == "error") {
            errors.push_back(m);
            pending.clear();
            if (m["code"] == "STALE_REVISION") revision = std::max(revision, m["revision"].get<std::int64_t>());
            return;
        }
        if (type == "ended") endedReason = m["reason"];
        if (type != "change") return;
        json body = m;
        body.erase("type");
        const std::optional<Change> change = LudoServer::changeFromJson(body);
        ASSERT_TRUE(change.has_value()) << m.dump();
        if (!change->actionId.empty() && change->actionId == pending) pending.clear();
        const auto [known, added] = heard.emplace(change->revision, *change);
        if (!added && !(known->second == *change && sentIds.count(change->actionId))) {
            heardTwice.push_back(change->revision);
        }
        if (change->revision <= revision) return;  // a repeat of what is known, or older than the room shown
        EXPECT_EQ(change->revision, revision + 1) << "changes come in revision order, none left out";
        revision = change->revision;
        follow(*change);
    }

    void onRoom(const json& m) {
        // Whatever was on its way is decided again on the room as it stands now.
        pending.clear();
        code = m["code"];
        phase = m["phase"];
        revision = m["revision"];
        const std::optional<LudoModel::GameState> state = LudoModel::fromCompact(m["game"].get<std::string>());
        ASSERT_TRUE(state.has_value());
        game = *state;
        commitment = *LudoServer::bytes32FromHex(m["commitment"].get<std::string>());
        for (std::size_t s = 0; s < 4; ++s) {
            const json& view = m["seats"][s];
            standIn[s] = view["standIn"];
            if (view["nonce"].is_string()) nonceOf[s] = LudoServer::bytes32FromHex(view["nonce"].get<std::string>());
        }
        if (m.contains("you")) {
            seat = m["you"]["seat"];
            token = m["you"]["token"];
        }
    }

    void follow(const Change& change) {
        const std::size_t s = static_cast<std::size_t>(std::max(change.seat, 0));
        switch (change.kind) {
            case ChangeKind::STARTED: phase = "nonces"; break;
            case ChangeKind::NONCE: nonceOf[s] = change.nonce; break;
            case ChangeKind::PLAYING: phase = "playing"; break;
            case ChangeKind::STAND_IN:
            case ChangeKind::LEFT: standIn[s] = phase == "nonces" || phase == "playing" || standIn[s]; break;
            case ChangeKind::CONNECTED: standIn[s] = false; break;
            case ChangeKind::ROLL:
            case ChangeKind::PICK: play(change); break;
            default: break;
        }
    }

    void play(const Change& change) {
        using LudoModel::Action;
        LudoModel::StepResult result = LudoModel::step(
            game, change.kind == ChangeKind::ROLL ? Action::roll(change.value) : Action::pick(change.value));
        if (result.accepted() && change.kind == ChangeKind::ROLL && LudoModel::offeredPlanes(result.state) == 0) {
            result = LudoModel::step(result.state, Action::pass());
        }
        if (!result.accepted() || LudoModel::toCompact(result.state) != change.game) {
            replayProblems.push_back("revision " + std::to_string(change.revision));
        }
        game = *LudoModel::fromCompact(change.game);
        if (game.phase == LudoModel::Phase::OVER) phase = "over";
    }
};

/// Every device plays its turns until each has seen the game end (or `stopWhen`, asked before each decision);
/// at most `limit` of time and 200,000 rounds.
inline void playToEnd(const std::vector<TestDevice*>& devices, milliseconds limit = milliseconds(120'000),
                      const std::function<bool()>& stopWhen = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int round = 0; round < 200'000 && std::chrono::steady_clock::now() < deadline; ++round) {
        bool allOver = true;
        for (TestDevice* d : devices) {
            while (!d->next(milliseconds(1)).is_null()) {}
            allOver = allOver && d->over();
        }
        if (allOver || (stopWhen && stopWhen())) return;
        for (TestDevice* d : devices) {
            if (d->myTurn() && d->pending.empty()) d->decide();
        }
    }
    ADD_FAILURE() << "the game did not end in time";
}

/// How many changes of `kind` for `seat` the device heard.
inline std::size_t countKind(const TestDevice& d, ChangeKind kind, int seat) {
    std::size_t n = 0;
    for (const auto& [r, c] : d.heard) n += c.kind == kind && c.seat == seat;
    return n;
}

/// Whether the seed is the committed one and the rolls heard are its stream's with the nonces given.
inline bool diceCheckOut(const TestDevice& d, const Bytes32& seed) {
    return LudoServer::FairDice::verify(d.commitment, seed, d.nonces(), d.rolls());
}

}  // namespace server_test

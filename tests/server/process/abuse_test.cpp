// What a hostile or broken client tries, against the real server: each case on a connection of its own, and the
// server still answers everyone else afterwards.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "device.h"
#include "server_process.h"

namespace server_test {
namespace {

using LudoClient::httpGet;

// Runs a real server process for each test and speaks to it over WebSocket and plain HTTP on
// 127.0.0.1. A test calls start with its options first, then opens connections with greeted or
// connectTo, sends frames, and reads the answers one at a time or with drain. What is checked is
// what a client can see: error codes, close codes, HTTP statuses and the metrics text. Limits are
// set low by option where the default would make the test slow or large.
struct ServerFixture : ::testing::Test {
    // Declared before the server, which is given its path: members are destroyed in reverse, so
    // the server goes before the folder it works in.
    TempDir dir;
    ServerProcess server{dir.path};
    // ASSERT_TRUE needs a void function and leaves only this one, so a failed start is recorded
    // but the test body runs on.
    void start(const std::vector<std::string>& options = {}) { ASSERT_TRUE(server.start(options)) << server.log(); }
    /// A connection that has said hello.
    std::unique_ptr<WsClient> greeted(const WsClient::Options& options = {}) {
        auto ws = connectTo(server.port(), options);
        if (!ws) return ws;
        ws->send(R"({"type":"hello","version":1})");
        // Takes the answer to the hello off the connection, so the next frame a test reads is the
        // answer to its own.
        EXPECT_NE(ws->receive(milliseconds(5000)).value_or(""), "");
        return ws;
    }
    /// The frames a connection hears until it is closed or quiet for `quiet`; at most 1000.
    static std::vector<json> drain(WsClient& ws, milliseconds quiet = milliseconds(500)) {
        std::vector<json> out;
        for (int i = 0; i < 1000; ++i) {
            // Empty both on a close and on silence; callers tell the two apart with closed().
            const std::optional<std::string> frame = ws.receive(quiet);
            if (!frame) break;
            // With exceptions off, a frame that is not JSON becomes a discarded value in the list
            // instead of ending the test with a throw.
            out.push_back(json::parse(*frame, nullptr, false));
        }
        return out;
    }
    std::optional<LudoClient::HttpAnswer> get(const std::string& target, const std::string& method = "GET") {
        std::string error;
        auto answer = httpGet({"127.0.0.1", server.port()}, target, milliseconds(5000), error, method);
        EXPECT_TRUE(answer) << target << ": " << error;
        return answer;
    }
};

// One bad frame and what must come of it. An error code and a close code can go together: a hello
// with another version is answered VERSION and then closed with 1000.
struct FrameCase {
    const char* name;
    bool hello;  ///< said hello first
    std::string frame;
    bool binary;
    const char* error;  ///< the error code answered, or null when the connection is closed instead
    int closeCode;      ///< the close code, when closed
};

TEST_F(ServerFixture, BadFramesAreAnsweredOrClosedAndNothingElseChanges) {
    start();
    const std::vector<FrameCase> cases = {
        {"over 4 KiB", true, R"({"type":"join","code":")" + std::string(5000, 'A') + R"("})", false, nullptr, 1009},
        {"bad UTF-8", true, "{\"type\":\"join\",\"code\":\"\xff\xfe\"}", false, nullptr, 1007},
        {"binary", true, R"({"type":"start"})", true, "BAD_FRAME", 0},
        {"not JSON", true, "hello there", false, "BAD_JSON", 0},
        {"a key twice", true, R"({"type":"hello","type":"hello"})", false, "BAD_JSON", 0},
        {"wrong type of a field", true, R"({"type":"join","code":123456})", false, "BAD_FIELD", 0},
        {"unknown field", true, R"({"type":"start","plan":2})", false, "BAD_FIELD", 0},
        {"unknown type", true, R"({"type":"teleport"})", false, "UNKNOWN_TYPE", 0},
        {"no hello", false, R"({"type":"join","code":"ABCDEF"})", false, "VERSION", 0},
        {"another version", false, R"({"type":"hello","version":2})", false, "VERSION", 1000},
        {"hello twice", true, R"({"type":"hello","version":1})", false, "WRONG_PHASE", 0},
        {"an intent without a seat", true, R"({"type":"roll","revision":1,"actionId":"x"})", false, "NOT_SEATED", 0},
        {"a token no room holds", true, R"({"type":"resume","token":"00112233445566778899aabbccddeeff"})", false,
         "NO_ROOM", 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WsClient> ws = c.hello ? greeted() : connectTo(server.port());
        ASSERT_TRUE(ws);
        ws->send(c.frame, c.binary);
        // The half second of quiet also gives the server time to close, so the check below that a
        // connection stayed open means something.
        const std::vector<json> heard = drain(*ws);
        if (c.error) {
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front()["type"], "error");
            EXPECT_EQ(heard.front()["code"], c.error);
            // The message must not echo the frame back.
            EXPECT_EQ(heard.front()["message"].get<std::string>().find(c.frame), std::string::npos);
        }
        EXPECT_EQ(ws->closed(), c.closeCode != 0);
        if (c.closeCode != 0) {
            EXPECT_EQ(ws->closeCode(), c.closeCode);
        }
    }
    // Still serving: a room is made after all of it.
    TestDevice device(server.port());
    device.create({"person", "computer", "empty", "empty"}, {6});
    EXPECT_EQ(device.code.size(), 6u);
}

TEST_F(ServerFixture, AFloodIsRateLimitedThenClosed) {
    start();
    auto ws = greeted();
    // Sends far faster than a player would and stops early once the client knows of the close.
    for (int i = 0; i < 300 && !ws->closed(); ++i) ws->send(R"({"type":"start"})");
    const std::vector<json> heard = drain(*ws);
    const auto limited =
        std::count_if(heard.begin(), heard.end(), [](const json& m) { return m["code"] == "RATE_LIMITED"; });
    // Both stages must show: some frames are refused with an error first, and only then is the
    // connection closed.
    EXPECT_GT(limited, 0);
    EXPECT_TRUE(ws->closed());
    EXPECT_EQ(ws->closeCode(), 1008);
}

TEST_F(ServerFixture, GuessingRoomCodesIsLimitedPerAddressNotPerConnection) {
    start();
    auto first = greeted();
    std::vector<std::string> codes;
    for (int i = 0; i < 8; ++i) {
        // Each guess is a different code, ZZZZZ2 to ZZZZZ9, so the limit cannot depend on one code
        // being repeated.
        first->send(R"({"type":"join","code":"ZZZZZ)" + std::string(1, "23456789"[i]) + R"("})");
        const json answer = json::parse(first->receive(milliseconds(5000)).value_or("{}"));
        codes.push_back(answer.value("code", ""));
    }
    // Six guesses are looked up; the seventh and eighth are not, whether or not a room has that
    // code.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NO_ROOM"), 6);
    EXPECT_EQ(codes.back(), "RATE_LIMITED");
    auto second = greeted();
    // The very first guess of a new connection is refused, which shows that the count belongs to
    // the address.
    second->send(R"({"type":"join","code":"ZZZZZZ"})");
    EXPECT_EQ(json::parse(second->receive(milliseconds(5000)).value_or("{}")).value("code", ""), "RATE_LIMITED");
}

TEST_F(ServerFixture, ConnectionsFromOneAddressAreCapped) {
    start({"--max-connections-per-address", "4"});
    std::vector<std::unique_ptr<WsClient>> open;
    // The vector keeps all four open, and greeted waits for each answer, so the server has counted
    // them before the fifth tries.
    for (int i = 0; i < 4; ++i) open.push_back(greeted());
    std::string error;
    EXPECT_FALSE(WsClient::connect({"127.0.0.1", server.port()}, {}, milliseconds(5000), error));
    open.pop_back();
    // The slot comes back once the server has seen the close: a few tries, bounded.
    std::unique_ptr<WsClient> again;
    // At most 50 tries with 20 ms between them, so about one second of waiting besides the
    // connecting itself.
    for (int i = 0; i < 50 && !again; ++i) {
        again = WsClient::connect({"127.0.0.1", server.port()}, {}, milliseconds(5000), error);
        if (!again) std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(again) << error;
}

TEST_F(ServerFixture, AConnectionThatSaysNoHelloIsClosed) {
    start({"--hello-timeout", "0.5"});
    auto ws = connectTo(server.port());
    // Waits up to 5 s for a frame but returns as soon as the connection is closed, so the long
    // wait costs nothing when the timeout works.
    drain(*ws, milliseconds(5000));
    EXPECT_TRUE(ws->closed());
    EXPECT_EQ(ws->closeCode(), 1008);
}

TEST_F(ServerFixture, ADeviceThatNeverReadsIsDroppedAndItsRoomGoesOn) {
    start({"--pace-scale", "0.02"});
    TestDevice creator(server.port());
    creator.create({"person", "friend", "computer", "computer"}, {6});
    WsClient::Options tiny;
    // A small receive buffer fills soon, so unread data backs up to the server within the game's
    // length.
    tiny.receiveBuffer = 1024;
    TestDevice reader(server.port(), tiny);
    reader.join(creator.code);
    // The start is sent only once the friend's seat is known to be taken.
    ASSERT_TRUE(creator.waitForChange(ChangeKind::JOINED, 1).is_object());
    creator.sendJson({{"type", "start"}});
    // From here the friend reads nothing: its nonce's time runs out, its turns are the computer's after 30 s each,
    // and what the room sends it piles up.
    ASSERT_TRUE(creator.waitForChange(ChangeKind::STARTED).is_object());
    creator.sendNonce();
    // Stops at the first DISCONNECTED for seat 1, the friend's, or after two minutes; the two
    // checks below tell a game that ended too early from a drop that never came.
    playToEnd({&creator}, milliseconds(120'000), [&] { return countKind(creator, ChangeKind::DISCONNECTED, 1) > 0; });
    EXPECT_FALSE(creator.over()) << "the game ended before the reader was dropped";
    ASSERT_GT(countKind(creator, ChangeKind::DISCONNECTED, 1), 0u);
    const std::int64_t dropped = creator.revision;
    // Wants at least six more changes: the room must keep moving, not just finish what was under
    // way at the drop.
    playToEnd({&creator}, milliseconds(10'000), [&] { return creator.revision > dropped + 5; });
    EXPECT_GT(creator.revision, dropped + 5) << "the room goes on";
    const auto metrics = get("/metrics");
    ASSERT_TRUE(metrics);
    // The newline makes the match exact: a count of 10 or more would not pass for 1.
    EXPECT_NE(metrics->body.find("ludo_slow_clients_dropped_total 1\n"), std::string::npos) << metrics->body;
}

TEST_F(ServerFixture, WebSocketOriginsAreChecked) {
    struct OriginCase {
        std::vector<std::string> options;
        std::string origin;  ///< "SELF" for this server's own
        bool allowed;
    };
    // An origin is compared whole: the same host on another port is refused, and so is an allowed
    // name with more after it. Giving --origin replaces the server's own origin, which is then
    // refused as well.
    const std::vector<OriginCase> cases = {
        {{}, "", true},  // not a browser
        {{}, "SELF", true},
        {{}, "http://evil.example", false},
        {{}, "http://127.0.0.1:1", false},
        {{"--origin", "https://friends.example"}, "https://friends.example", true},
        {{"--origin", "https://friends.example"}, "SELF", false},
        {{"--origin", "https://friends.example"}, "https://friends.example.evil", false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(c.origin + (c.options.empty() ? "" : " with --origin"));
        TempDir own;
        // Each case has its own server because the allowed origin is a start option; the fixture's
        // server is not started in this test.
        ServerProcess s(own.path);
        ASSERT_TRUE(s.start(c.options)) << s.log();
        WsClient::Options options;
        // Can be filled in only now, since the port is known once the server runs.
        options.origin = c.origin == "SELF" ? "http://127.0.0.1:" + std::to_string(s.port()) : c.origin;
        std::string error;
        const auto ws = WsClient::connect({"127.0.0.1", s.port()}, options, milliseconds(5000), error);
        EXPECT_EQ(ws != nullptr, c.allowed) << error;
        if (!c.allowed) {
            // The refusal must come as an HTTP status during the handshake, not as a close after
            // it.
            EXPECT_NE(error.find("403"), std::string::npos) << error;
        }
    }
}

TEST_F(ServerFixture, ThePageIsServedAndNothingOutsideItsFolder) {
    const fs::path page = dir.path / "page";
    fs::create_directories(page / "sub");
    std::ofstream(page / "index.html") << "<!doctype html>index";
    // The length is given because the bytes include zeros; without it the string would end at the
    // first one and be empty.
    const std::string wasm("\0asm\1\0\0\0", 8);
    std::ofstream(page / "game.wasm", std::ios::binary) << wasm;
    std::ofstream(page / "sub" / "a.js") << "js";
    // Lies right beside the page folder, so a single step up from the page would reach it.
    std::ofstream(dir.path / "secret.txt") << "secret";
    fs::create_symlink(dir.path / "secret.txt", page / "out.txt");
    fs::create_symlink(page / "sub" / "a.js", page / "in.js");
    start({"--page", page.string()});
    struct PathCase {
        std::string target;
        int status;
        const char* type;
    };
    // The escapes hide "." (%2e), "/" (%2f) and "\" (%5c). %252e becomes %2e when decoded once and
    // "." only when decoded twice, so that row catches a second decoding. %00 would cut a C string
    // at index.html, and %zz is no hex at all. A plain GET of /ws gets 426, as it asks for no
    // upgrade.
    const std::vector<PathCase> cases = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/index.html?v=3", 200, "text/html; charset=utf-8"},
        {"/game.wasm", 200, "application/wasm"},
        {"/sub/a.js", 200, "text/javascript; charset=utf-8"},
        {"/in.js", 200, "text/javascript; charset=utf-8"},  // a symlink that stays inside
        {"/../secret.txt", 404, nullptr},
        {"/sub/../../secret.txt", 404, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr},
        {"/%2E%2E%2Fsecret.txt", 404, nullptr},
        {"/..%5csecret.txt", 404, nullptr},
        {"/sub%2f..%2f..%2fsecret.txt", 404, nullptr},
        {"/%252e%252e/secret.txt", 404, nullptr},
        {"/out.txt", 404, nullptr},  // a symlink out
        {"/index.html%00.js", 404, nullptr},
        {"/%zz", 404, nullptr},
        {"//etc/passwd", 404, nullptr},
        {"/missing.html", 404, nullptr},
        {"/ws", 426, nullptr},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.target);
        const auto answer = get(c.target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (c.type) {
            EXPECT_EQ(answer->contentType, c.type);
        }
        // Checked for the 200 answers too, so the secret cannot slip out under any status.
        EXPECT_EQ(answer->body.find("secret"), std::string::npos);
    }
    EXPECT_EQ(get("/game.wasm")->body, wasm);
    const auto head = get("/game.wasm", "HEAD");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->contentType, "application/wasm");
    // HEAD gives the status and type of the GET but no body.
    EXPECT_EQ(head->body, "");
    const auto post = get("/", "POST");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}

TEST_F(ServerFixture, HealthAndMetricsAnswer) {
    start();
    const auto health = get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    TestDevice device(server.port());
    device.create({"person", "computer", "empty", "empty"}, {6});
    const auto metrics = get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->contentType, "text/plain; version=0.0.4; charset=utf-8");
    // The device is still connected, so the gauge must count it alone and not the HTTP request
    // that asks. Each line ends in a newline so that 1 does not match 10.
    for (const char* line :
         {"ludo_rooms 1\n", "ludo_connections 1\n", "ludo_rooms_created_total 1\n",
          "# TYPE ludo_action_broadcast_seconds histogram\n", "ludo_store_up 1\n", "ludo_store_errors_total 0\n"}) {
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    }
}

TEST_F(ServerFixture, HealthIs503WhileTheStoreFileCannotBeUsedAndOkAgainAfter) {
    start();
    ASSERT_EQ(get("/healthz")->status, 200);
    // Another program holds the file's write lock longer than the server waits for it: every move would fail.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(server.store().c_str(), &db), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would hold no lock until its first
    // write, and the server could go on.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    TestDevice device(server.port());
    // Sent as raw JSON because the awaited answer is an error and not a new room.
    device.sendJson({{"type", "create"},
                     {"seats", {"person", "computer", "empty", "empty"}},
                     {"takeOff", {6}},
                     {"exactFinish", false},
                     {"planeStyle", 0}});
    const json refused = device.waitFor([](const json& m) { return m["type"] == "error"; });
    EXPECT_EQ(refused.value("code", ""), "INTERNAL") << refused;
    const auto held = get("/healthz");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 503);
    EXPECT_EQ(held->body, "store unavailable\n");
    const auto metrics = get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("ludo_store_up 0\n"), std::string::npos) << metrics->body;
    // Ends the transaction and so gives up the lock.
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Asked once, with no retries: health has to recover with the first request after the lock is
    // gone.
    EXPECT_EQ(get("/healthz")->status, 200);
}

}  // namespace
}  // namespace server_test

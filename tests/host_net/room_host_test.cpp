// The desktop's RoomHost without a network: its hashes, randomness, invite links and clipboard, each answered at a
// later pump; and the WebSocket URLs the transport reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/desktop_room_host.h"
#include "host/room_url.h"

namespace {

using host::DesktopRoomHost;

// Writes two lowercase digits per byte, high nibble first, so that raw digests can be compared
// with printed ones: byte 0xba gives 11 and 10, "ba". The loop takes each byte as unsigned because
// a plain char may be signed, and a negative value shifted right would index before kDigits.
std::string hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

TEST(DesktopRoomHostTest, Sha256IsAnsweredAtTheNextPump) {
    DesktopRoomHost rooms({}, "", nullptr);
    // FIPS 180-2's examples: "abc", and the empty message.
    std::vector<std::string> digests;
    rooms.sha256("abc", [&](std::string d) { digests.push_back(hex(d)); });
    rooms.sha256("", [&](std::string d) { digests.push_back(hex(d)); });
    EXPECT_TRUE(digests.empty()) << "never from inside the call";
    rooms.pump();
    // Fatal, because the lines below index the vector. They also check that answers come in the
    // order asked.
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digests[1], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The second hash is asked for while the pump is running the first one's callback. The count of 1
// shows that a pump doesn't run what is added during it, so a callback that keeps asking can't
// hold one pump for ever.
TEST(DesktopRoomHostTest, AnAnswerAskedForDuringAPumpWaitsForTheNext) {
    DesktopRoomHost rooms({}, "", nullptr);
    int heard = 0;
    rooms.sha256("a", [&](std::string) {
        ++heard;
        rooms.sha256("b", [&](std::string) { ++heard; });
    });
    rooms.pump();
    EXPECT_EQ(heard, 1);
    rooms.pump();
    EXPECT_EQ(heard, 2);
}

TEST(DesktopRoomHostTest, RandomBytesAreOfTheSizeAskedAndDiffer) {
    DesktopRoomHost rooms({}, "", nullptr);
    const std::string a = rooms.randomBytes(32), b = rooms.randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two honest draws of 32 bytes agree with a chance of 1 in 2^256, so this doesn't fail by
    // luck.
    EXPECT_NE(a, b);
    EXPECT_EQ(rooms.randomBytes(0), "");
}

TEST(DesktopRoomHostTest, ServersInvitesAndTheRoomToStartIn) {
    DesktopRoomHost none({}, "", nullptr);
    EXPECT_TRUE(none.serverUrls().empty());
    EXPECT_EQ(none.inviteLink("ABC234"), "") << "no server, no page to link to";
    EXPECT_EQ(none.takeInvite(), "");
    EXPECT_FALSE(none.beginCodeInput([](const std::string&) {}, [](bool) {})) << "the module reads typed keys";

    // With several servers the link is built from the first one, while serverUrls() keeps them all
    // in the order given.
    DesktopRoomHost rooms({"ws://rooms.example:8080/ws", "ws://127.0.0.1:9000/ws"}, "ABC234", nullptr);
    EXPECT_EQ(rooms.serverUrls(), (std::vector<std::string>{"ws://rooms.example:8080/ws", "ws://127.0.0.1:9000/ws"}));
    EXPECT_EQ(rooms.inviteLink("ABC234"), "http://rooms.example:8080/index.html?room=ABC234");
    EXPECT_EQ(rooms.takeInvite(), "ABC234");
    EXPECT_EQ(rooms.takeInvite(), "") << "once";
}

TEST(DesktopRoomHostTest, InviteLinksPointAtTheServersPage) {
    struct Case {
        const char* ws;
        const char* link;
    };
    const Case cases[] = {
        {"ws://h:1/ws", "http://h:1/index.html?room=ABC234"},
        {"ws://h/ws", "http://h:80/index.html?room=ABC234"},
        {"ws://[::1]:7/games/ws", "http://[::1]:7/games/index.html?room=ABC234"},
        {"wss://h:443/ws", "https://h:443/index.html?room=ABC234"},
        {"http://h:1/", ""},
        {"not a url", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::roomInviteLink(c.ws, "ABC234"), c.link) << c.ws;
}

TEST(DesktopRoomHostTest, ShareCopiesAndSaysSoAtTheNextPump) {
    struct Case {
        const char* name;
        DesktopRoomHost::CopyText copy;
        bool done;
    };
    std::vector<std::string> clipboard;
    // push_back returns nothing, so the comma operator supplies the true that reports success. The
    // nullptr makes an empty CopyText, which must be answered with false like a refusal.
    const Case cases[] = {
        {"copied", [&](const std::string& t) { return clipboard.push_back(t), true; }, true},
        {"the clipboard refused", [](const std::string&) { return false; }, false},
        {"no clipboard", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopRoomHost rooms({}, "", c.copy);
        // Optional, to tell "no answer yet" from an answer of false: the check before the pump
        // asks whether a value is there, and a missing answer fails the comparison after it even
        // where false is expected.
        std::optional<bool> done;
        rooms.share("Join room ABC234", [&](bool d) { done = d; });
        EXPECT_FALSE(done);
        rooms.pump();
        EXPECT_EQ(done, c.done);
    }
    // The vector is shared by all the cases but only the first writes to it, so a single entry
    // shows one copy of the unchanged text.
    EXPECT_EQ(clipboard, std::vector<std::string>{"Join room ABC234"});
}

TEST(RoomUrlTest, WebSocketUrlsAsTheTransportReadsThem) {
    struct Case {
        const char* url;
        bool ok;
        bool secure;
        const char* host;
        const char* port;
        const char* hostHeader;
        const char* target;
    };
    // The scheme is read in any case, but the host keeps its own. An IPv6 host loses its brackets
    // in `host` and keeps them in `hostHeader`, which always carries the port, 80 or 443 by
    // default. A missing path becomes "/", and a query stays in the target. Port 70000 is refused
    // as it exceeds 65535.
    const Case cases[] = {
        {"ws://127.0.0.1:8080/ws", true, false, "127.0.0.1", "8080", "127.0.0.1:8080", "/ws"},
        {"WS://Rooms.Example/ws?x=1", true, false, "Rooms.Example", "80", "Rooms.Example:80", "/ws?x=1"},
        {"ws://[::1]:9/", true, false, "::1", "9", "[::1]:9", "/"},
        {"ws://h:9", true, false, "h", "9", "h:9", "/"},
        {"wss://h/ws", true, true, "h", "443", "h:443", "/ws"},
        {"ws://h:70000/ws", false, false, "", "", "", ""},
        {"ws://user@h/ws", false, false, "", "", "", ""},
        {"http://h/ws", false, false, "", "", "", ""},
        {"ws:///ws", false, false, "", "", "", ""},
        {"", false, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Fresh for each case, so a text found after a refusal comes from this call.
        std::string error;
        const std::optional<host::WsAddress> address = host::parseWsUrl(c.url, error);
        ASSERT_EQ(address.has_value(), c.ok) << error;
        if (!address) {
            EXPECT_FALSE(error.empty());
            // A refused URL has no address, and reading through the empty optional would be
            // undefined.
            continue;
        }
        EXPECT_EQ(address->secure, c.secure);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->hostHeader, c.hostHeader);
        EXPECT_EQ(address->target, c.target);
    }
}

}  // namespace

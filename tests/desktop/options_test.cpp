// The desktop's command line for rooms: the servers and the room to start in, and the values it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/options.h"

namespace {

using desktop::ParsedOptions;
using desktop::parseOptions;
using Args = std::vector<std::string>;

// Each row runs through parseOptions on its own, and the whole server list is compared, so a
// missing, extra or reordered entry fails as well as a wrong URL.
TEST(RoomOptionsTest, ServersAreTakenAsTheirWebSocketUrls) {
    struct Case {
        Args args;
        std::vector<std::string> servers;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--server", "ws://127.0.0.1:8080/ws"}, {"ws://127.0.0.1:8080/ws"}},
        {{"--server=ws://h:1"}, {"ws://h:1/ws"}},
        {{"--server", "ws://h:1/rooms/ws"}, {"ws://h:1/rooms/ws"}},
        // The page's address: its WebSocket is beside it.
        {{"--server", "http://h:8080"}, {"ws://h:8080/ws"}},
        {{"--server", "HTTP://h:8080/"}, {"ws://h:8080/ws"}},
        {{"--server", "http://h/games/index.html"}, {"ws://h:80/games/ws"}},
        {{"--server", "http://[::1]:9"}, {"ws://[::1]:9/ws"}},
        // Several, comma-separated or repeated, in the order given.
        {{"--server", "ws://a:1/ws,http://b:2", "--server", "ws://c:3/ws"},
         {"ws://a:1/ws", "ws://b:2/ws", "ws://c:3/ws"}},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        EXPECT_EQ(parsed.error, "") << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.options.servers, c.servers) << ::testing::PrintToString(c.args);
    }
}

TEST(RoomOptionsTest, TheRoomCodeIsTakenInUpperCase) {
    // Leaving --room out is no error and gives an empty room, whereas an explicit empty value is
    // refused, as the last test checks.
    EXPECT_EQ(parseOptions({}).options.room, "");
    for (const std::string code : {"ABC234", "abc234", "zZ9xY2"}) {
        const ParsedOptions parsed = parseOptions({"--room", code});
        EXPECT_EQ(parsed.error, "") << code;
        std::string upper = code;
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(parsed.options.room, upper);
    }
}

TEST(RoomOptionsTest, BadValuesAreRefusedSayingWhy) {
    struct Case {
        Args args;
        std::string says;  // a part of the error
    };
    const Case cases[] = {
        {{"--server", "wss://h/ws"}, "no TLS"},
        {{"--server", "https://h"}, "no TLS"},
        {{"--server", "ftp://h/ws"}, "neither a ws:// nor an http://"},
        {{"--server", ""}, "not a URL"},
        {{"--server", "h:8080"}, "names no host"},
        {{"--server", "ws://h:0/ws"}, "port must be 1 to 65535"},
        {{"--server", "ws://h:65536/ws"}, "port must be 1 to 65535"},
        {{"--server", "ws://a:1/ws,"}, "not a URL"},
        {{"--server", "http://h/?room=ABC234"}, "no ?query"},
        {{"--server", "ws://me@h/ws"}, "no user name"},
        {{"--server"}, "--server needs a value"},
        {{"--room", "ABC23"}, "--room takes a room code"},
        {{"--room", "ABC2345"}, "--room takes a room code"},
        {{"--room", "ABC23O"}, "--room takes a room code"},  // O is no code's: it reads as 0
        {{"--room", ""}, "--room takes a room code"},
        {{"--room"}, "--room needs a value"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        // Only a fragment has to match, so the rest of the message can be reworded. No fragment is
        // empty, so arguments accepted with an empty error fail here.
        EXPECT_NE(parsed.error.find(c.says), std::string::npos)
            << ::testing::PrintToString(c.args) << ": " << parsed.error;
    }
}

}  // namespace

// The desktop program's rooms wiring, in process: the module finds the program's RoomHost while the game runs,
// and every frame pumps it, also the frames the virtual clock runs for the driver's `advance`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "desktop/game_host.h"
#include "host/desktop_room_host.h"
#include "net/RoomHost.h"

namespace {

TEST(RoomWiringTest, TheModuleFindsTheRoomHostAndEveryFramePumpsIt) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("ludo-room-wiring-" + std::to_string(::getpid()));
    desktop::Options options;
    options.dataDir = data.string();
    options.resourcesDir = LUDO_SOURCE_DIR "/resources";
    options.headless = true;
    options.virtualTime = true;
    options.servers = {"ws://127.0.0.1:9/ws"};
    options.room = "ABC234";
    {
        desktop::GameHost game(options);
        std::string error;
        ASSERT_TRUE(game.start(error)) << error;
        ASSERT_NE(game.rooms(), nullptr);
        EXPECT_EQ(LudoNet::roomHost(), game.rooms());
        EXPECT_EQ(game.rooms()->serverUrls(), options.servers);
        EXPECT_EQ(game.rooms()->inviteLink("ABC234"), "http://127.0.0.1:9/index.html?room=ABC234");

        int answers = 0;
        game.rooms()->sha256("abc", [&](std::string digest) { answers += digest.size() == 32 ? 1 : 100; });
        game.frame();
        EXPECT_EQ(answers, 1);
        game.rooms()->sha256("abc", [&](std::string digest) { answers += digest.size() == 32 ? 1 : 100; });
        game.advance(0.02);
        EXPECT_EQ(answers, 2);
        game.shutdown();
        EXPECT_EQ(LudoNet::roomHost(), nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
}

}  // namespace

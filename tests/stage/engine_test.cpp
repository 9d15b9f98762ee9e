/*
 * Fills the engine's shared services with state, calls resetEngine and then looks into each for
 * leftovers. Objects held by the test itself, a node and an atlas slot, live through the reset, so
 * the checks can tell what the engine let go from what merely died with its owner. A second part
 * uses the user store again and then resets it unused, to see which file it opens and whether it
 * leaves one behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/engine.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/event/event_dispatcher.h"
#include "stage/render/texture.h"
#include "stage/render/texture_atlas.h"
#include "stage/scene/animation.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"

namespace stage {
namespace {

// Every service a test could leave behind, filled, then the one reset: the next test would find none of it.
TEST(Engine, ResetReturnsEveryServiceToItsFirstState) {
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("engine-reset-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    FileUtils* files = FileUtils::getInstance();
    // Taken before the path is changed, since the reset has to bring back this very value.
    const std::string firstWritable = files->getWritablePath();
    files->setWritablePath(folder.string());
    UserStore::getInstance()->openFile((folder / "store.sqlite").string());
    // Nothing flushes the store explicitly before the reset, so a pending write is part of the
    // state to be dealt with.
    UserStore::getInstance()->setStringForKey("unflushed", "yes");
    files->setSearchPaths({folder.string()});
    AudioEngine::open(AudioEngine::Device::Silent);
    HostBridge::registerBoolean("some/Host", "isThere", [] { return true; });

    // Held by pointer so that the host can outlive resetEngine and be destroyed at a chosen point
    // near the end.
    auto host = std::make_unique<HeadlessHost>();
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    Holder<Node> keeper(Node::create());  // outside the scene: only the reset can drop its action and listener
    int ticks = 0;
    director->getScheduler().schedule([&ticks](float) { ++ticks; }, nullptr, 0, "tick");  // no node to clean it up
    keeper->runAction(MoveBy::create(10, Vec2(1, 0)));
    addTouchListener(keeper.get(), {}, true);
    host->advance(0.1);
    // The timer has to have run once; otherwise an unchanged count after the reset would prove
    // nothing.
    ASSERT_GT(ticks, 0);

    // 4 x 4 pixels of four bytes each, 64 in all, every one 255.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    Texture* texture = Texture::createWithPixels(pixels.data(), 4, 4);
    TextureCache::getInstance()->addTexture("white", texture);
    SpriteFrame* frame = SpriteFrame::create(texture);
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "white.png");
    AnimationCache::getInstance()->addAnimation(Animation::create({frame}, 0.1f), "white");
    std::unique_ptr<AtlasSlot> kept = TextureAtlas::forLabels().place(8, 8);  // a label's place, kept outside
    ASSERT_NE(kept, nullptr);

    resetEngine();

    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getView(), nullptr);
    EXPECT_EQ(director->getRenderer(), nullptr);
    EXPECT_EQ(director->getFrameCount(), 0u);
    EXPECT_EQ(director->getTotalTime(), 0);
    const int ticksBefore = ticks;
    // The scheduler is stepped by hand because the reset has taken away the running scene and the
    // view. The timer was set with interval 0, so a survivor would fire in this one step.
    director->getScheduler().update(1.0, director->getActionManager());
    EXPECT_EQ(ticks, ticksBefore) << "a timer outlived the reset";
    // keeper still holds its node, so a count of zero means the reset stopped the action, not that
    // the node went away.
    EXPECT_EQ(keeper->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(director->getEventDispatcher().listenerCount(), 0u);
    EXPECT_EQ(TextureCache::getInstance()->size(), 0u);
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), 0u);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("white"), nullptr);
    // The label atlas forgets its pages while kept still owns a slot. The two checks belong
    // together: new labels start on fresh pages, and the old slot can still reach its texture.
    EXPECT_EQ(TextureAtlas::forLabels().pageCount(), 0u)
        << "labels made after the reset share no page with those before";
    EXPECT_NE(kept->texture(), nullptr) << "a label kept through the reset keeps its page";
    kept.reset();
    EXPECT_FALSE(AudioEngine::isSilent()) << "the audio device is still open";
    EXPECT_TRUE(files->getSearchPaths().empty());
    EXPECT_EQ(files->getWritablePath(), firstWritable);
    {
        LogCapture log;
        EXPECT_FALSE(HostBridge::findStaticMethod("some/Host", "isThere", "()Z")) << "a registered answer survived";
    }
    // The store is as before its first use: its next use opens the default file of the writable folder set by
    // then, and resetting it unused makes no file.
    files->setWritablePath((folder / "later").string());
    UserStore* store = UserStore::getInstance();
    EXPECT_EQ(store->getFilePath(), (folder / "later" / "UserDefault.sqlite").string());
    EXPECT_FALSE(store->hasKey("unflushed"));
    // Puts the store back to unused after the two queries above. resetInstance then acts on a
    // store that has opened nothing, and the default path must stay empty.
    resetEngine();
    files->setWritablePath((folder / "unused").string());
    UserStore::resetInstance();
    EXPECT_FALSE(std::filesystem::exists(UserStore::defaultFilePath())) << "resetting an unused store made its file";
    files->setWritablePath("");

    // The node is released while the host still exists, and the folder goes last, after the checks
    // that look for files in it.
    keeper.reset();
    host.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace stage

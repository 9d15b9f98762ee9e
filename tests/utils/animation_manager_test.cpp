/*
 * Checks how the animation manager builds an animation from numbered sprite frames, when it stores
 * the result in the shared animation cache and what a repeated request returns. Each test puts
 * frames into the sprite frame cache, either made one by one or loaded from the game's sheet, asks
 * the manager for a series by name, then compares the frames by identity. Both caches are
 * process-wide, so the fixture clears the names in use before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/base/log.h"
#include "stage/scene/animation.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/file_utils.h"
#include "utils/OroAnimationManager.h"
#include "utils/module_test_support.h"
#include "utils/widget_test_support.h"

namespace {

using stage::Animation;
using stage::AnimationCache;
using stage::SpriteFrame;

// Returns bare pointers, so comparing two lists tests for the very same frame objects in the same
// order. The list owns nothing and is good only while the frames are alive.
std::vector<SpriteFrame*> framesOf(const Animation* animation) {
    std::vector<SpriteFrame*> frames;
    for (const auto& frame : animation->getFrames()) frames.push_back(frame.get());
    return frames;
}

// The caches live for the process: each test starts without the names it uses.
class OroAnimationManagerTest : public ::testing::Test {
protected:
    // Clearing before the test rather than after it also covers whatever an earlier test left
    // behind. Indexes 0 to 3 match the largest series made here, t_spin with four frames.
    void SetUp() override {
        AnimationCache::getInstance()->removeAnimation("dice_roll");
        stage::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("res/game.plist");
        for (const char* name : {"t_spin", "t_gap"}) {
            AnimationCache::getInstance()->removeAnimation(name);
            for (int i = 0; i < 4; ++i) {
                stage::SpriteFrameCache::getInstance()->removeSpriteFrameByName(std::string(name) + "_" +
                                                                                std::to_string(i) + ".png");
            }
        }
    }
};

TEST_F(OroAnimationManagerTest, BuildsFromFramesNumberedFromZeroAndCachesByName) {
    std::vector<SpriteFrame*> frames;
    // One frame more than the first request asks for, so the count of 3 is seen to leave
    // t_spin_3.png out.
    for (int i = 0; i < 4; ++i) frames.push_back(ludo_test::addFrame("t_spin_" + std::to_string(i) + ".png", 8, 8));
    // An animation already cached under this name would be handed back as it is, and nothing below
    // would test the building.
    ASSERT_EQ(AnimationCache::getInstance()->getAnimation("t_spin"), nullptr);

    Animation* animation = OroAnimationManager::getInstance()->getAnimationByName("t_spin", 3, 0.08f);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(framesOf(animation), (std::vector<SpriteFrame*>{frames[0], frames[1], frames[2]}));
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.08f);
    EXPECT_EQ(animation->getLoops(), 1u);
    EXPECT_FALSE(animation->getRestoreOriginalFrame());
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("t_spin"), animation);

    // A second request gets the very same object, whatever count and delay it passes.
    EXPECT_EQ(OroAnimationManager::getInstance()->getAnimationByName("t_spin", 4, 0.5f), animation);
    // Still three, although the second call asked for four and the fourth frame exists: the cached
    // object is not rebuilt or changed.
    EXPECT_EQ(animation->getFrames().size(), 3u);
    EXPECT_EQ(OroAnimationManager::getInstance(), OroAnimationManager::getInstance());
}

TEST_F(OroAnimationManagerTest, SeriesWithAMissingFrameIsNotCachedUntilItIsWhole) {
    SpriteFrame* first = ludo_test::addFrame("t_gap_0.png", 8, 8);
    SpriteFrame* last = ludo_test::addFrame("t_gap_2.png", 8, 8);
    // The capture has to exist before the request, or the message naming the absent frame would be
    // missed.
    stage::LogCapture log;
    Animation* partial = OroAnimationManager::getInstance()->getAnimationByName("t_gap", 3, 0.1f);
    ASSERT_NE(partial, nullptr);
    // The gap is skipped and the remaining frames keep their order, so the caller still gets a
    // usable animation.
    EXPECT_EQ(framesOf(partial), (std::vector<SpriteFrame*>{first, last}));
    EXPECT_TRUE(log.contains("t_gap_1.png"));
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("t_gap"), nullptr);

    // As the partial result was not cached, the same request now builds again and finds all three;
    // this time the result is stored.
    SpriteFrame* middle = ludo_test::addFrame("t_gap_1.png", 8, 8);
    Animation* whole = OroAnimationManager::getInstance()->getAnimationByName("t_gap", 3, 0.1f);
    EXPECT_EQ(framesOf(whole), (std::vector<SpriteFrame*>{first, middle, last}));
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("t_gap"), whole);
}

TEST_F(OroAnimationManagerTest, DiceRollComesFromTheGameSheet) {
    // The sheet is named relative to the resources folder, so the search path must be set before
    // it is loaded.
    stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
    ASSERT_TRUE(stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/game.plist"));
    Animation* roll = OroAnimationManager::getInstance()->getAnimationByName("dice_roll", 3, 0.08f);
    ASSERT_NE(roll, nullptr);
    stage::SpriteFrameCache* cache = stage::SpriteFrameCache::getInstance();
    EXPECT_EQ(framesOf(roll), (std::vector<SpriteFrame*>{cache->getSpriteFrameByName("dice_roll_0.png"),
                                                         cache->getSpriteFrameByName("dice_roll_1.png"),
                                                         cache->getSpriteFrameByName("dice_roll_2.png")}));
    EXPECT_NEAR(roll->getDuration(), 0.24, 1e-9);
}

}  // namespace

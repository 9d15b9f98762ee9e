// Frame animations on sprites under the virtual clock (0.02 s a frame), and the animation cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/render/texture.h"
#include "stage/scene/animation.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"

namespace stage {
namespace {

// The host is declared first, so it exists before the constructor body talks to the director, and
// it is destroyed last, after the frame holders have let go.
class AnimationTest : public testing::Test {
protected:
    AnimationTest() {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        Texture* t = Texture::createWithPixels(pixels.data(), 8, 8);
        // Four 2 x 2 cells side by side across the 8-pixel picture, at x = 0, 2, 4 and 6. The
        // fourth is the sprite's starting picture and is in none of the animations, so a shown
        // index of 3 means the original is back.
        for (int i = 0; i < 4; ++i)
            frames.emplace_back(SpriteFrame::create(t, Rect(static_cast<float>(i) * 2, 0, 2, 2)));
        sprite = Sprite::createWithSpriteFrame(frames[3].get());
        scene->addChild(sprite);
    }
    // The cache is shared by the whole process, so names left in it would reach the next test.
    void TearDown() override { AnimationCache::getInstance()->removeAllAnimations(); }

    std::vector<SpriteFrame*> firstThree() const { return {frames[0].get(), frames[1].get(), frames[2].get()}; }
    // Which of our frames the sprite shows (-1: another picture).
    int shown() const {
        // Compared by pointer, not by rectangle: an equal frame made elsewhere counts as another
        // picture.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (sprite->getSpriteFrame() == frames[i].get()) return static_cast<int>(i);
        }
        return -1;
    }
    // The frame shown after each of `count` frames of the main loop.
    std::vector<int> timeline(int count) {
        std::vector<int> out;
        // The sample is taken after the frame has run, so entry k holds the picture at (k + 1) x
        // 0.02 s; what shows at time 0 is not in the list.
        for (int i = 0; i < count; ++i) {
            host.frame();
            out.push_back(shown());
        }
        return out;
    }

    HeadlessHost host;
    Scene* scene = nullptr;
    Sprite* sprite = nullptr;
    std::vector<Holder<SpriteFrame>> frames;
};

TEST_F(AnimationTest, EachFrameShowsForItsDelayAndTheLastOneStays) {
    // The dice roll: three frames of 0.08 s played three times, 0.72 s in all.
    Animation* roll = Animation::create(firstThree(), 0.08f);
    Animate* animate = Animate::create(roll);
    // The comparison is tight enough that 0.08f merely widened to double and tripled (about
    // 0.239999995) would fail.
    EXPECT_DOUBLE_EQ(animate->getDuration(), 0.24);
    double endedAt = -1;
    sprite->runAction(Sequence::create({Repeat::create(animate, 3), CallFunc::create([&] { endedAt = host.time(); })}));
    EXPECT_EQ(shown(), 0) << "the first frame shows as soon as the animation starts";

    // Four frames of 0.02 s per picture: 0 0 0 1 1 1 1 2 2 2 2 0 ... (the first frame showed from time 0).
    const std::vector<int> seen = timeline(40);
    std::vector<int> expected;
    // Sample i is taken at i x 0.02 s: i = 3 gives picture 0, i = 4 picture 1, i = 12 picture 0
    // again. From i = 36 (0.72 s) the formula would wrap to 0, but the action has ended on picture
    // 2.
    for (int i = 1; i <= 40; ++i) expected.push_back(i >= 36 ? 2 : (i / 4) % 3);
    EXPECT_EQ(seen, expected);
    EXPECT_NEAR(endedAt, 0.72, 1e-9);
    EXPECT_EQ(shown(), 2) << "the sprite keeps the last frame";
}

TEST_F(AnimationTest, FramesOfTheCacheKeepTheirNamesWhileAnAnimationShowsThem) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (std::size_t i = 0; i < 3; ++i) {
        cache->addSpriteFrame(frames[i].get(), std::string("roll_").append(std::to_string(i)));
    }
    // A second name for the same frame: the animation below must still report the first one,
    // roll_0.
    cache->addSpriteFrame(frames[0].get(), "alias_of_roll_0");
    sprite->runAction(Animate::create(Animation::create(firstThree(), 0.04f)));
    std::vector<std::string> names;
    // The name is read before the frame runs, so samples start at time 0 and each 0.04 s picture
    // is seen twice.
    for (int i = 0; i < 6; ++i) {
        names.push_back(sprite->getSpriteFrameName());
        host.frame();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"roll_0", "roll_0", "roll_1", "roll_1", "roll_2", "roll_2"}));
    sprite->setSpriteFrame("alias_of_roll_0");
    EXPECT_EQ(sprite->getSpriteFrameName(), "alias_of_roll_0") << "a frame set by name keeps that name";
    sprite->setSpriteFrame(frames[3].get());
    EXPECT_EQ(sprite->getSpriteFrameName(), "") << "a frame the cache never held has none";
    for (const char* name : {"roll_0", "roll_1", "roll_2", "alias_of_roll_0"}) cache->removeSpriteFrameByName(name);
}

TEST_F(AnimationTest, LoopsPlayTheListAgainAndRestoringGoesBackToTheOriginal) {
    Animation* twice = Animation::create({frames[0].get(), nullptr, frames[1].get()}, 0.04f, 2);
    ASSERT_EQ(twice->getFrames().size(), 2u) << "a missing frame is left out";
    twice->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(twice);
    EXPECT_DOUBLE_EQ(animate->getDuration(), 0.16);
    sprite->runAction(animate);
    // Samples run from 0.02 to 0.16 s. The last one falls on the end of the second loop, where the
    // original picture, 3, replaces picture 1.
    EXPECT_EQ(timeline(8), (std::vector<int>{0, 1, 1, 0, 0, 1, 1, 3}));
}

TEST_F(AnimationTest, OnANodeThatIsNotASpriteItOnlyWaits) {
    Node* plain = Node::create();
    scene->addChild(plain);
    bool ended = false;
    plain->runAction(Sequence::create(
        {Animate::create(Animation::create(firstThree(), 0.1f)), CallFunc::create([&] { ended = true; })}));
    // Three pictures of 0.1 s last 0.3 s: 14 frames reach 0.28 s, and the fifteenth completes the
    // wait.
    host.advance(0.28);
    EXPECT_FALSE(ended);
    host.advance(0.02);
    EXPECT_TRUE(ended);
    EXPECT_EQ(Animate::create(nullptr), nullptr);
}

TEST_F(AnimationTest, TheCacheSharesOneAnimationPerName) {
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache->getAnimation("dice_roll"), nullptr);
    Animation* roll = Animation::create(firstThree(), 0.08f);
    cache->addAnimation(roll, "dice_roll");
    AutoreleasePool::current().drain();  // the cache's reference keeps it
    EXPECT_EQ(cache->getAnimation("dice_roll"), roll);
    EXPECT_EQ(roll->getFrames().size(), 3u);
    // With the pool drained this may drop the last reference, so roll must not be used below.
    cache->removeAnimation("dice_roll");
    EXPECT_EQ(cache->getAnimation("dice_roll"), nullptr);
}

}  // namespace
}  // namespace stage

// The driver's `tree`: what each node reports, in world units, and which picture or text it shows.
#include <gtest/gtest.h>

#include "host/node_tree.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/file_utils.h"

namespace {

class NodeTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage::FileUtils::getInstance()->setSearchPaths({LUDO_SOURCE_DIR "/resources/"});
        ASSERT_TRUE(stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/ludo.plist"));
        stage::Director::getInstance()->runWithScene(stage::Scene::create());
        scene = stage::Director::getInstance()->getRunningScene();
    }
    stage::HeadlessHost host{stage::Size(450, 800)};
    stage::Scene* scene = nullptr;
};

TEST_F(NodeTreeTest, GeometryIsInWorldDesignUnits) {
    // A 100 x 40 node in a parent that is moved, doubled and turned a quarter clockwise.
    stage::Node* parent = stage::Node::create();
    parent->setPosition(300, 400);
    parent->setScale(2);
    parent->setRotation(90);
    scene->addChild(parent, 5);
    stage::Node* child = stage::Node::create();
    child->setContentSize(stage::Size(100, 40));
    child->setTag(7);
    child->setVisible(false);
    child->setOpacity(128);
    parent->addChild(child);
    parent->setOpacity(128);

    const auto tree = host::nodeTree(scene);
    const auto& p = tree["children"][0];
    EXPECT_EQ(p["z"], 5);
    EXPECT_EQ(p["rotation"], 90);
    EXPECT_EQ(p["scale"], 2);
    const auto& c = p["children"][0];
    EXPECT_EQ(c["class"], "Node");
    EXPECT_EQ(c["tag"], 7);
    EXPECT_EQ(c["visible"], false);
    EXPECT_EQ(c["opacity"], 64) << "as displayed: its own times its parent's";
    // Turned clockwise, the child's box runs down from the parent's origin: 80 wide, 200 high.
    EXPECT_EQ(c["w"], 80);
    EXPECT_EQ(c["h"], 200);
    EXPECT_EQ(c["x"], 340);
    EXPECT_EQ(c["y"], 300);
}

TEST_F(NodeTreeTest, PicturesNameTheirFrameOrFileAndLabelsTheirText) {
    stage::Sprite* fromFile = stage::Sprite::create("imgs/game_bg.png");
    stage::Sprite* fromFrame = stage::Sprite::createWithSpriteFrameName("plane2.png");
    stage::Label* label = stage::Label::createWithTTF("Roll", "fonts/redocn.ttf", 30);
    scene->addChild(fromFile);
    scene->addChild(fromFrame);
    scene->addChild(label);

    auto child = [&](int i) { return host::nodeTree(scene)["children"][static_cast<std::size_t>(i)]; };
    EXPECT_EQ(child(0)["file"], "imgs/game_bg.png");
    EXPECT_FALSE(child(0).contains("frame"));
    EXPECT_EQ(child(1)["frame"], "plane2.png");
    EXPECT_FALSE(child(1).contains("file"));
    EXPECT_EQ(child(2)["text"], "Roll");

    // Frames are named whether set by name or by pointer (as an animation does); a frame the cache never held
    // has no name to give.
    fromFrame->setSpriteFrame("icon_start.png");
    EXPECT_EQ(child(1)["frame"], "icon_start.png");
    fromFrame->setSpriteFrame(stage::SpriteFrameCache::getInstance()->getSpriteFrameByName("btn_green.png"));
    EXPECT_EQ(child(1)["frame"], "btn_green.png");
    stage::SpriteFrame* cached = stage::SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_start.png");
    fromFrame->setSpriteFrame(stage::SpriteFrame::create(cached->getTexture(), cached->getRect()));
    EXPECT_FALSE(child(1).contains("frame"));
    // A picture that replaced the file's drops the file's name.
    fromFile->setSpriteFrame("plane2.png");
    EXPECT_EQ(child(0)["frame"], "plane2.png");
    EXPECT_FALSE(child(0).contains("file"));
}

TEST_F(NodeTreeTest, ChildrenComeInDrawOrder) {
    for (int z : {3, -1, 3, 0}) {
        stage::Node* n = stage::Node::create();
        n->setTag(z * 10 + static_cast<int>(scene->getChildrenCount()));
        scene->addChild(n, z);
    }
    const auto tree = host::nodeTree(scene);
    std::vector<int> tags;
    for (const auto& c : tree["children"]) tags.push_back(c["tag"]);
    EXPECT_EQ(tags, (std::vector<int>{-9, 3, 30, 32})) << "by z-order, then order of arrival";
}

}  // namespace

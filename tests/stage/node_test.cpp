/*
 * Checks the scene tree: draw order, transforms, cascading opacity and colour, enter and exit
 * events, ownership and class names. The tests build small trees under an AutoreleasePool or a
 * HeadlessHost and compare what the nodes report with values worked out by hand. Enter and exit
 * only run for nodes under the Director's running scene, so that test starts a scene first.
 * Ownership is checked through a process-wide count of live nodes, which makes the difference
 * matter and not the number itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/scene/node.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

// Writes its name to a shared journal when it enters and exits. It keeps a plain pointer, so the
// journal must live for as long as the node can still receive events.
class Recorder : public Node {
public:
    static Recorder* make(std::vector<std::string>* journal, std::string name) {
        Recorder* r = stage::create<Recorder>();
        r->journal_ = journal;
        r->setName(std::move(name));
        return r;
    }
    void onEnter() override {
        // The base call passes the event on to the children, so their entries come before this
        // node's own.
        Node::onEnter();
        journal_->push_back("enter " + getName());
    }
    void onExit() override {
        // The other way round from onEnter: written before the base call, so a parent's entry
        // comes before those of its children.
        journal_->push_back("exit " + getName());
        Node::onExit();
    }

private:
    std::vector<std::string>* journal_ = nullptr;
};

// Lists the names in the order of the visit, with the root itself among them.
std::vector<std::string> drawOrder(Node* root) {
    std::vector<std::string> names;
    root->visitInDrawOrder([&](Node* n) { names.push_back(n->getName()); });
    return names;
}

TEST(Node, DrawOrderIsZThenArrivalWithNegativeChildrenFirst) {
    AutoreleasePool pool;
    Node* root = Node::create();
    root->setName("root");
    const std::pair<const char*, int> children[] = {{"a", 0}, {"b", -1}, {"c", 0}, {"d", 5}, {"e", -1}, {"f", 0}};
    for (auto [name, z] : children) {
        Node* n = Node::create();
        n->setName(name);
        root->addChild(n, z);
    }
    // The children at -1, b and e, come before the root; then those at 0 in order of arrival, a, c
    // and f; then d at 5.
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"b", "e", "root", "a", "c", "f", "d"}));

    // Reordering counts as a new arrival: "a" now comes after the other z-0 children.
    root->getChildByName("a")->setLocalZOrder(0);
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"b", "e", "root", "c", "f", "a", "d"}));
}

TEST(Node, TransformsComposeAnchorScaleRotationAndParents) {
    AutoreleasePool pool;
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 0);
    child->setRotation(90);  // clockwise: local +y turns to world +x
    parent->addChild(child);

    // The anchor (5, 10) sits on the position; local (5, 20) is 10 above the anchor, so it lands 10 to the right,
    // doubled by the parent's scale.
    EXPECT_TRUE(child->convertToWorldSpace(Vec2(5, 10)).near(Vec2(120, 50)));
    // In numbers: x is (10 + 10) * 2 + 100 = 140 and y is 0 * 2 + 50 = 50.
    EXPECT_TRUE(child->convertToWorldSpace(Vec2(5, 20)).near(Vec2(140, 50)));
    // The way back inverts the same transform, with a wider tolerance for the rounding this adds.
    EXPECT_TRUE(child->convertToNodeSpace(Vec2(140, 50)).near(Vec2(5, 20), 1e-3f));

    // The box is in the parent's coordinates, so the parent's scale of 2 does not show in it.
    const Rect box = child->getBoundingBox();  // rotated: 20 wide, 10 high, centred on (10, 0)
    EXPECT_NEAR(box.size.width, 20, 1e-3);
    EXPECT_NEAR(box.size.height, 10, 1e-3);
    EXPECT_NEAR(box.midX(), 10, 1e-3);
    EXPECT_NEAR(box.midY(), 0, 1e-3);
}

TEST(Node, LayersPlaceTheirCornerAndPivotOnTheAnchor) {
    HeadlessHost host(Size(750, 1334));
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(750, 1334));
    layer->setPosition(-30, 40);
    EXPECT_TRUE(layer->convertToWorldSpace(Vec2(0, 0)).near(Vec2(-30, 40)));
    layer->setScale(0.5f);  // shrinks towards its centre
    // (375, 667) is the middle of the 750 by 1334 layer and so stays put under any scale: -30 +
    // 375 = 345 and 40 + 667 = 707.
    EXPECT_TRUE(layer->convertToWorldSpace(Vec2(375, 667)).near(Vec2(345, 707)));
}

TEST(Node, OpacityAndColourCascade) {
    AutoreleasePool pool;
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    parent->setColor(Color3B{255, 0, 128});
    // 128 * 128 / 255 is 64.25, shown as 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
    // Set on the child, this stops it from taking in the parent's opacity, so its own 128 shows.
    child->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

TEST(Node, EnterAndExitRunDownTheTreeWhenJoiningTheRunningScene) {
    HeadlessHost host;
    std::vector<std::string> journal;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);

    Recorder* parent = Recorder::make(&journal, "parent");
    parent->addChild(Recorder::make(&journal, "child"));
    EXPECT_TRUE(journal.empty()) << "not in the running scene yet";
    scene->addChild(parent);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter child", "enter parent"}));
    EXPECT_TRUE(parent->getChildByName("child")->isRunning());

    journal.clear();
    parent->removeFromParent();
    EXPECT_EQ(journal, (std::vector<std::string>{"exit parent", "exit child"}));
}

TEST(Node, ChildrenAreOwnedByTheirParent) {
    const std::size_t before = Node::liveNodes();
    {
        AutoreleasePool pool;
        Node* root = Node::create();
        root->retain();
        for (int i = 0; i < 10; ++i) root->addChild(Node::create(), 0, i);
        // Drops the pool's references. The root lives on through the retain above, and the ten
        // children only through their parent, which makes 11 nodes.
        pool.drain();
        EXPECT_EQ(Node::liveNodes(), before + 11);
        EXPECT_EQ(root->getChildByTag(7)->getTag(), 7);
        EXPECT_EQ(root->getChildByTag(70), nullptr);
        root->removeChildByTag(3);
        EXPECT_EQ(Node::liveNodes(), before + 10);
        // Gives up the last reference to the root, and the nine children that are left must go
        // with it.
        root->release();
    }
    EXPECT_EQ(Node::liveNodes(), before);
}

TEST(Node, ClassNameIsTheMostDerivedTypeWithoutNamespace) {
    AutoreleasePool pool;
    std::vector<std::string> journal;
    EXPECT_EQ(Node::create()->className(), "Node");
    // Recorder does not override className, so the name has to come from the object's actual type.
    EXPECT_EQ(Recorder::make(&journal, "r")->className(), "Recorder");
}

}  // namespace
}  // namespace stage

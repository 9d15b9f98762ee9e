/*
 * Checks who hears touches, keys and typed text, and in what order. The fixture runs a scene on a
 * headless host, addTarget() hangs journalling nodes into it, and the tests compare the journal
 * with the expected order after simulated input. Listeners are bound to nodes, so the drawing
 * order decides who is asked first, and a node outside the running scene hears nothing. A touch
 * listener claims a touch by returning true from onTouchBegan, and later phases go to claimants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

class EventTest : public ::testing::Test {
protected:
    // The host is a member and so already exists when this runs; the scene has to be running
    // before input is sent, or its listeners stay inactive.
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }

    /// A node covering `area` (in world units) whose listener claims touches inside it and records every phase.
    Node* addTarget(Node* parent, const std::string& name, Rect area, int z, bool swallow) {
        Node* n = Node::create();
        n->setName(name);
        // Positions are relative to the parent, so `area` is in world units only as long as the
        // parents sit at the origin, as the scene and "panel" do here.
        n->setPosition(area.origin);
        n->setContentSize(area.size);
        parent->addChild(n, z);
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // The lambdas hold the bare node pointer, so the node must live as long as its listener
        // can be called.
        l->onTouchBegan = [this, n](Touch* t, Event*) {
            const Vec2 p = n->convertTouchToNodeSpace(t);
            const bool inside = Rect(0, 0, n->getContentSize().width, n->getContentSize().height).containsPoint(p);
            // A refusal is written down as well, so the journal shows who was asked and not just
            // who claimed.
            journal.push_back(n->getName() + (inside ? " began" : " declined"));
            return inside;
        };
        l->onTouchMoved = [this, n](Touch*, Event*) { journal.push_back(n->getName() + " moved"); };
        l->onTouchEnded = [this, n](Touch*, Event*) { journal.push_back(n->getName() + " ended"); };
        dispatcher().addEventListenerWithSceneGraphPriority(l, n);
        return n;
    }

    static EventDispatcher& dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    HeadlessHost host;
    Scene* scene = nullptr;
    std::vector<std::string> journal;
};

TEST_F(EventTest, NodeDrawnLastIsAskedFirstAndSwallowingStopsTheTouch) {
    addTarget(scene, "below", Rect(0, 0, 750, 1334), 0, false);
    Node* panel = addTarget(scene, "panel", Rect(0, 0, 750, 1334), 900, true);
    addTarget(panel, "button", Rect(100, 100, 200, 100), 1, true);  // a child: drawn after the panel

    host.tap(Vec2(150, 150));
    EXPECT_EQ(journal, (std::vector<std::string>{"button began", "button ended"}));

    journal.clear();
    host.tap(Vec2(500, 500));  // misses the button: the panel takes it and nothing below hears it
    EXPECT_EQ(journal, (std::vector<std::string>{"button declined", "panel began", "panel ended"}));
}

TEST_F(EventTest, NonSwallowingClaimantsAllHearTheirTouch) {
    addTarget(scene, "board", Rect(0, 0, 750, 1334), 0, false);
    addTarget(scene, "overlay", Rect(0, 0, 750, 1334), 1, false);
    host.touchDown(Vec2(10, 10));
    host.touchMove(Vec2(20, 20));
    host.touchUp(Vec2(20, 20));
    EXPECT_EQ(journal, (std::vector<std::string>{"overlay began", "board began", "overlay moved", "board moved",
                                                 "overlay ended", "board ended"}));
}

TEST_F(EventTest, OnlyTheClaimantHearsMovedAndEnded) {
    addTarget(scene, "left", Rect(0, 0, 300, 1334), 0, true);
    // Both targets have z 0, so the one added later is drawn later and asked first. The touch at x
    // = 100 lies outside its range of 400 to 750, so it declines and "left" claims.
    addTarget(scene, "right", Rect(400, 0, 350, 1334), 0, true);
    host.touchDown(Vec2(100, 100));
    host.touchMove(Vec2(600, 100));  // dragged over "right": still left's touch
    host.touchUp(Vec2(600, 100));
    EXPECT_EQ(journal, (std::vector<std::string>{"right declined", "left began", "left moved", "left ended"}));
}

TEST_F(EventTest, ListenersAreInactiveOutsideTheRunningSceneAndGoWithTheirNode) {
    Node* n = addTarget(scene, "n", Rect(0, 0, 750, 1334), 0, true);
    // This reference keeps n usable while it has no parent; the release at the end of the test
    // gives it back.
    n->retain();
    n->removeFromParent();
    host.tap(Vec2(10, 10));
    EXPECT_TRUE(journal.empty());
    scene->addChild(n);
    host.tap(Vec2(10, 10));
    EXPECT_EQ(journal.size(), 2u);

    const std::size_t count = dispatcher().listenerCount();
    dispatcher().removeEventListenersForTarget(n);
    EXPECT_EQ(dispatcher().listenerCount(), count - 1);
    host.tap(Vec2(10, 10));
    EXPECT_EQ(journal.size(), 2u);
    n->release();
}

TEST(Events, TouchesArriveInDesignUnitsThroughTheViewsPixelConversion) {
    HeadlessHost small(Size(375, 750));  // twice as high as wide: 750 x 1500 design units at scale 0.5
    EventDispatcher& dispatcher = Director::getInstance()->getEventDispatcher();
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Node* n = Node::create();
    s->addChild(n);
    Vec2 seen;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        seen = t->getLocation();
        return true;
    };
    dispatcher.addEventListenerWithSceneGraphPriority(l, n);
    // A real click: window pixel (100, 50) from the top-left is design (200, 1400).
    Director::getInstance()->getView()->handleTouchBegan(0, Vec2(100, 50));
    // The scale is 375 / 750 = 0.5, so x is 100 / 0.5 = 200, and y, counted from the bottom, is
    // (750 - 50) / 0.5 = 1400.
    EXPECT_TRUE(seen.near(Vec2(200, 1400)));
    // The host takes design units, so this point must arrive unchanged, whereas the view's own
    // handler above takes window pixels.
    small.touchDown(Vec2(600, 30), 1);
    EXPECT_TRUE(seen.near(Vec2(600, 30)));
}

TEST_F(EventTest, KeyboardListenersHearPressAndReleaseWithTheBackKey) {
    Node* layer = Node::create();
    scene->addChild(layer);
    std::vector<std::string> keys;
    auto* l = EventListenerKeyboard::create();
    l->onKeyReleased = [&](KeyCode code, Event*) { keys.push_back("released " + std::to_string(int(code))); };
    l->onKeyPressed = [&](KeyCode code, Event*) { keys.push_back("pressed " + std::to_string(int(code))); };
    dispatcher().addEventListenerWithSceneGraphPriority(l, layer);
    host.back();
    EXPECT_EQ(keys, (std::vector<std::string>{"pressed 6", "released 6"}));
}

TEST_F(EventTest, TypedTextGoesToTheTopmostTakerAndBackspaceDeletesOnlyWhereTextIsTaken) {
    Node* below = Node::create();
    Node* input = Node::create();
    scene->addChild(below, 0);
    scene->addChild(input, 1);
    std::vector<std::string> heard;
    auto* keys = EventListenerKeyboard::create();
    // This listener handles keys but has no onTextTyped, so it does not count as a taker of text,
    // and Backspace reaches it as code 6, the back key.
    keys->onKeyPressed = [&](KeyCode code, Event*) { heard.push_back("below " + std::to_string(int(code))); };
    dispatcher().addEventListenerWithSceneGraphPriority(keys, below);

    // No taker of text: typed text goes nowhere, and Backspace is the back key.
    dispatcher().textTyped("a");
    dispatcher().keyPressed(KeyCode::Backspace);
    EXPECT_FALSE(dispatcher().takesText());
    EXPECT_EQ(heard, (std::vector<std::string>{"below 6"}));

    heard.clear();
    auto* text = EventListenerKeyboard::create();
    text->onTextTyped = [&](const std::string& t, Event* e) {
        heard.push_back("input " + t);
        // Without this the text would go on to `lower`, and "below k7" would be heard too.
        e->stopPropagation();
    };
    text->onKeyPressed = [&](KeyCode code, Event* e) {
        heard.push_back("input " + std::to_string(int(code)));
        e->stopPropagation();
    };
    auto* lower = EventListenerKeyboard::create();
    lower->onTextTyped = [&](const std::string& t, Event*) { heard.push_back("below " + t); };
    // Registered before the topmost taker, so the expected order can come only from the nodes' z
    // order and not from the order of registration.
    dispatcher().addEventListenerWithSceneGraphPriority(lower, below);
    dispatcher().addEventListenerWithSceneGraphPriority(text, input);
    EXPECT_TRUE(dispatcher().takesText());
    dispatcher().textTyped("k7");
    dispatcher().textTyped("");
    // With a taker of text present, Backspace keeps its own code, 67, while the real back key
    // still arrives as 6.
    dispatcher().keyPressed(KeyCode::Backspace);
    dispatcher().keyPressed(KeyCode::Back);
    EXPECT_EQ(heard, (std::vector<std::string>{"input k7", "input 67", "input 6"}))
        << "the topmost taker first, stopping the rest; nothing typed is no text";

    // A taker off the running scene takes nothing.
    heard.clear();
    // Both nodes carry a listener for text, so both have to leave the scene before takesText() can
    // turn false.
    input->removeFromParent();
    below->removeFromParent();
    EXPECT_FALSE(dispatcher().takesText());
    dispatcher().textTyped("x");
    EXPECT_TRUE(heard.empty());
}

TEST_F(EventTest, AHandlerMayReplaceTheSceneMidDispatch) {
    Node* top = Node::create();
    scene->addChild(top, 1);
    addTarget(scene, "below", Rect(0, 0, 750, 1334), 0, false);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [](Touch*, Event*) {
        Director::getInstance()->replaceScene(Scene::create());
        return true;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, top);
    // Top has z 1 and is asked before "below" at z 0, so the scene is already replaced when the
    // turn of "below" would come.
    host.tap(Vec2(10, 10));
    EXPECT_TRUE(journal.empty()) << "listeners of the old scene are not asked after it was replaced";
    EXPECT_NE(Director::getInstance()->getRunningScene(), scene);
    host.frame();  // the old scene is freed at the end of the frame without trouble
}

}  // namespace
}  // namespace stage

/*
 * Drives menus, a toggle, radio buttons and a page view with simulated touches and checks what
 * they select, report and move. The base fixture runs an empty scene and registers one picture
 * frame from which buttons are built. Tests hang widgets on that scene and, except for the layout
 * check, send touches through the headless host at points worked out from where each widget was
 * placed. Callbacks append to vectors, so the expectations cover order as well as number. The page
 * view fixture extends the base one with drags spread over frames, since a finger's speed matters
 * there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/event/event_dispatcher.h"
#include "stage/render/texture.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/ui/menu.h"
#include "stage/ui/page_view.h"
#include "stage/ui/radio_button.h"

namespace stage {
namespace {

/// A running scene on the virtual clock, and a 100 x 60 picture frame named "box.png".
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // Four bytes for each of the 100 x 60 pixels, 24000 in all.
        std::vector<uint8_t> pixels(100 * 60 * 4, 255);
        Texture* texture = Texture::createWithPixels(pixels.data(), 100, 60);
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(texture), "box.png");
    }
    // The frame cache is a singleton that outlives the fixture, so the name has to be taken out
    // again or it would still be registered when the next test starts.
    void TearDown() override { SpriteFrameCache::getInstance()->removeSpriteFrameByName("box.png"); }

    /// A 100 x 60 item centred on `at` in a menu at the scene's origin.
    MenuItemSprite* addButton(Vec2 at, std::vector<std::string>* journal, const std::string& name) {
        // The first button creates the menu and later ones join it, so a test can align them
        // together. Its z of 1 puts it above the touch catchers that one test adds at 0 and -1.
        if (!menu) {
            menu = Menu::create();
            scene->addChild(menu, 1);
        }
        // The handler keeps the journal's pointer but its own copy of the name, so the journal
        // must outlive every tap on the item.
        auto* item = MenuItemSprite::create(Sprite::createWithSpriteFrameName("box.png"),
                                            Sprite::createWithSpriteFrameName("box.png"), nullptr,
                                            [journal, name](Ref*) { journal->push_back(name); });
        item->setPosition(at);
        menu->addChild(item);
        return item;
    }

    HeadlessHost host;
    Scene* scene = nullptr;
    // Null at the start of each test, because every test gets a new fixture object; addButton
    // relies on that.
    Menu* menu = nullptr;
};

TEST_F(WidgetTest, MenuItemActivatesOnReleaseInsideOnly) {
    std::vector<std::string> journal;
    MenuItemSprite* ok = addButton(Vec2(200, 300), &journal, "ok");
    EXPECT_EQ(ok->getContentSize(), Size(100, 60)) << "the item is as large as its normal picture";

    // Centred on (200, 300), the item covers x 150..250 and y 270..330, so this point is inside
    // and x = 400 is outside.
    host.touchDown(Vec2(220, 310));
    EXPECT_TRUE(ok->getSelectedImage()->isVisible()) << "pressed picture while held";
    EXPECT_FALSE(ok->getNormalImage()->isVisible());
    host.touchMove(Vec2(400, 310));
    EXPECT_FALSE(ok->getSelectedImage()->isVisible()) << "the touch left: back to normal";
    host.touchUp(Vec2(400, 310));
    EXPECT_TRUE(journal.empty()) << "released outside: not activated";

    // Leaving the item does not end the press: what counts is where the finger lifts, and (240,
    // 320) is back inside.
    host.touchDown(Vec2(160, 280));
    host.touchMove(Vec2(500, 500));
    host.touchMove(Vec2(240, 320));  // and back onto the item
    host.touchUp(Vec2(240, 320));
    EXPECT_EQ(journal, (std::vector<std::string>{"ok"}));

    ok->setEnabled(false);
    host.tap(Vec2(200, 300));
    EXPECT_EQ(journal.size(), 1u) << "a disabled item takes no touch";
}

TEST_F(WidgetTest, UntakenTouchReachesASwallowingListenerBelowAndGoesNoFurther) {
    std::vector<std::string> journal;
    addButton(Vec2(200, 300), &journal, "button");
    int below = 0, bottom = 0;
    // Counters are passed by pointer, so each listener writes to the test's own variable after
    // this lambda has returned.
    auto addCatcher = [&](int z, bool swallow, int* counter) {
        Node* n = Node::create();
        scene->addChild(n, z);
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [counter](Touch*, Event*) {
            ++*counter;
            // Returning true claims the touch; swallowing then keeps a claimed touch from
            // listeners further down.
            return true;
        };
        Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(l, n);
    };
    addCatcher(0, true, &below);
    addCatcher(-1, false, &bottom);
    // This point misses the button, so the menu at z 1 lets it pass. The catcher at 0 claims and
    // swallows it, and the one at -1 sees nothing.
    host.tap(Vec2(600, 900));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(below, 1);
    EXPECT_EQ(bottom, 0);
    host.tap(Vec2(200, 300));
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(below, 1) << "the menu swallowed the touch it took";
}

TEST_F(WidgetTest, MenuLaysItsItemsOutInACentredRow) {
    std::vector<std::string> journal;
    for (int i = 0; i < 3; ++i) addButton(Vec2(0, 0), &journal, "b");
    // Three widths of 100 and two gaps of 20 make 340, so the row starts at -170 and its centres
    // fall at -120, 0 and 120.
    menu->alignItemsHorizontallyWithPadding(20);
    const auto& items = menu->getChildren();
    EXPECT_FLOAT_EQ(items[0]->getPositionX(), -120);
    EXPECT_FLOAT_EQ(items[1]->getPositionX(), 0);
    EXPECT_FLOAT_EQ(items[2]->getPositionX(), 120);
}

TEST_F(WidgetTest, ToggleAdvancesBeforeItsHandlerAndWraps) {
    std::vector<unsigned> seen;
    auto sub = [] {
        return MenuItemSprite::create(Sprite::createWithSpriteFrameName("box.png"),
                                      Sprite::createWithSpriteFrameName("box.png"));
    };
    MenuItemToggle* toggle = MenuItemToggle::create(
        sub(), [&](Ref* sender) { seen.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); });
    toggle->addSubItem(sub());
    toggle->addSubItem(sub());
    toggle->setPosition(375, 600);
    menu = Menu::create();
    menu->addChild(toggle);
    scene->addChild(menu);

    // Starting on the last of three sub-items makes the first tap wrap from 2 to 0. The handler
    // reads the index itself, so recording 0 rather than 2 shows that the toggle advanced first.
    toggle->setSelectedIndex(2);
    EXPECT_TRUE(seen.empty()) << "setting the index directly calls nothing";
    for (int i = 0; i < 3; ++i) host.tap(Vec2(375, 600));
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(toggle->getSelectedItem()->getParent(), toggle);
    EXPECT_EQ(toggle->getChildrenCount(), 1u) << "only the selected sub-item is shown";
}

TEST_F(WidgetTest, RadioGroupKeepsExactlyOneSelectedAndReportsRealChanges) {
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    std::vector<std::string> events;
    std::vector<RadioButton*> buttons;
    for (int k = 0; k < 4; ++k) {
        RadioButton* b = RadioButton::create("box.png", "box.png");
        ASSERT_NE(b, nullptr);
        b->setTag(k);
        // Centres at x 150, 300, 450 and 600 leave 50 between neighbours that are 100 wide, so a
        // tap hits one button.
        b->setPosition(150.0f + 150 * k, 500);
        b->addEventListener([&events](RadioButton* sender, RadioButton::EventType type) {
            events.push_back(std::to_string(sender->getTag()) +
                             (type == RadioButton::EventType::Selected ? " selected" : " unselected"));
        });
        scene->addChild(b);
        group->addRadioButton(b);
        buttons.push_back(b);
    }
    group->setSelectedButtonWithoutEvent(2);
    EXPECT_EQ(group->getSelectedButtonIndex(), 2);
    EXPECT_TRUE(events.empty());

    host.tap(Vec2(450, 500));  // the selected one again
    EXPECT_TRUE(events.empty()) << "tapping the selected button sends nothing new";
    host.tap(Vec2(150, 500));
    // The newly selected button reports before the one that loses the selection.
    EXPECT_EQ(events, (std::vector<std::string>{"0 selected", "2 unselected"}));
    int selected = 0;
    // Counts the buttons' own states, which the group's index alone would not prove to be in step.
    for (RadioButton* b : buttons) selected += b->isSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
}

class PageViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        view = PageView::create(Size(600, 400));
        // The base setup has to run first, since the view is added to the scene it creates.
        view->setPosition(75, 400);  // covers x 75..675, y 400..800
        for (int i = 0; i < 6; ++i) view->addPage(Node::create());
        view->setIndicatorEnabled(true);
        // Reads the index from inside the callback, so `changes` also proves that the view has
        // moved to the new page before it notifies.
        view->addEventListener([this](Ref*, PageView::EventType) { changes.push_back(view->getCurrentPageIndex()); });
        scene->addChild(view);
    }

    /// A drag from `from` by `dx`, spread over `frames` frames.
    void drag(Vec2 from, float dx, int frames) {
        host.touchDown(from);
        for (int i = 1; i <= frames; ++i) {
            // The clock advances before each move, so `frames` sets the speed: 60 over 2 frames is
            // 30 a frame, over 30 frames only 2.
            host.frame();
            host.touchMove(Vec2(from.x + dx * float(i) / float(frames), from.y));
        }
        host.touchUp(Vec2(from.x + dx, from.y));
        // Runs past the scroll time so that the page has settled before the caller checks
        // positions.
        host.advance(PageView::kScrollSeconds + 0.1);
    }

    PageView* view = nullptr;
    std::vector<int> changes;
};

TEST_F(PageViewTest, SwipeAndScrollChangePagesAndCallBackEachTime) {
    drag(Vec2(500, 600), -300, 20);  // past a quarter of the width, slowly
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_NEAR(view->getPage(1)->convertToWorldSpace(Vec2(0, 0)).x, 75, 1e-3) << "page 1 fills the view";

    // Jumping from page 1 to 4 adds a single entry to `changes`, with none for pages 2 and 3.
    view->scrollToPage(4);
    host.advance(PageView::kScrollSeconds + 0.02);
    EXPECT_EQ(view->getCurrentPageIndex(), 4);

    drag(Vec2(200, 600), 60, 2);  // short but quick: a fling back
    EXPECT_EQ(view->getCurrentPageIndex(), 3);
    EXPECT_EQ(changes, (std::vector<int>{1, 4, 3}));
}

TEST_F(PageViewTest, AShortSlowDragSpringsBack) {
    // 60 is a tenth of the 600 width, short of the quarter that turns a page, and 2 a frame is too
    // slow for a fling.
    drag(Vec2(400, 600), -60, 30);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_NEAR(view->getPage(0)->convertToWorldSpace(Vec2(0, 0)).x, 75, 1e-3);
    drag(Vec2(400, 600), 400, 20);  // before the first page: stays on it
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace stage

// A host that answers nothing: no method of the host class is there, so every query reads false or empty and every
// call goes nowhere. The menu comes first, offers no rate, about or more-games button, the game leaves no room for a
// banner, and a whole game with its game-over panel (whose advertisement request goes nowhere) plays through.
#include <string>

#include "app/SplashScene.h"
#include "reliability_fixture.h"
#include "stage/scene/label.h"

namespace reliability {
namespace {

class SilentHost : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        {
            StoreEdit edit(storePath);
            edit.fourComputers();
        }
        boot();  // no registerHost(): the bridge has no answer at all
    }
};

TEST_F(SilentHost, TheMenuComesFirstWithOnlyTheSoundAndHelpButtons) {
    ASSERT_NE(layer<MenuLayer>(), nullptr) << "no splash without a host that asks for it";
    stage::Node* bottom = findNamed(layer<MenuLayer>(), "bottomMenu");
    ASSERT_NE(bottom, nullptr);
    std::vector<std::string> names;
    for (stage::Node* item : bottom->getChildren()) names.push_back(item->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"sound", "help"}));

    // The back key asks the host for its exit view: nothing answers, and the menu stays.
    stage::Scene* menu = scene();
    host->back();
    host->advance(0.5);
    EXPECT_EQ(scene(), menu);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(SilentHost, AWholeGameWithoutBannerRoomPlaysThroughTheGameOverPanel) {
    ASSERT_TRUE(startFromMenu());
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    EXPECT_FLOAT_EQ(board()->getPositionY(), 0.54f * visible.height) << "no room kept for a banner";

    const Outcome out = play(3600);
    ASSERT_TRUE(out.gameOver);
    settle();
    std::vector<stage::MenuItem*> buttons = menuItemsIn(panel<GameOverPanel>());
    ASSERT_EQ(buttons.size(), 2u);
    press(buttons[1]);  // home
    ASSERT_NE(layer<MenuLayer>(), nullptr);
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "a finished game is not offered again";
}

TEST_F(SilentHost, ASplashAskedForAnywayShowsTheDefaultAgeAndEnds) {
    stage::Director::getInstance()->replaceScene(SplashScene::create());
    host->frame();
    stage::Node* age = findNode(scene(), [](stage::Node* n) {
        auto* label = dynamic_cast<stage::Label*>(n);
        return label != nullptr && label->getString() == "8+";
    });
    EXPECT_NE(age, nullptr) << "the empty age text from the host falls back to 8+";
    host->advance(3.6);
    EXPECT_NE(layer<MenuLayer>(), nullptr);
}

}  // namespace
}  // namespace reliability

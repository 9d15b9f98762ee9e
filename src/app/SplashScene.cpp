/*
 * Builds a timed splash whose pieces are made once in init and positioned separately by layout, so
 * a change of window size only moves them. Entering the scene starts a delay action, and its end
 * replaces the scene with the menu. The age picture's cached texture is released when the splash
 * is destroyed.
 */
#include "app/SplashScene.h"

#include <string>

#include "app/MenuScene.h"
#include "platform/PlatformHandler.h"
#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/scene/texture_cache.h"
#include "utils/OroLabelUtils.h"

const char* const img_game_age = "res/game_age.png";
const char* const splash_font = "fonts/redocn.ttf";

namespace {
constexpr float kSplashSeconds = 3.5f;
const stage::Color4B kNoticeBrown(83, 51, 38, 255);
const char* const kTitle = "健康游戏忠告";
const char* const kNotice =
    "抵制不良游戏，拒绝盗版游戏。\n\n注意自我保护，谨防受骗上当。\n\n适度游戏益脑，沉迷游戏伤身。\n\n"
    "合理安排时间，享受健康生活。";
}  // namespace

SplashScene* SplashScene::create() { return stage::create<SplashScene>(); }

bool SplashScene::init() {
    if (!stage::Scene::init()) return false;
    const float W = stage::Director::getInstance()->getVisibleSize().width;

    // Added first, so that it is drawn behind everything that follows.
    addChild(stage::ColorLayer::create(stage::Color4B(255, 255, 255, 255)));

    std::string age = PlatformHandler::getGameAgeStr();
    if (age.empty()) age = "8+";

    agePicture = stage::Sprite::create(img_game_age);
    addChild(agePicture);
    const stage::Size picture = agePicture->getContentSize();

    stage::Label* ageLabel = OroLabelUtils::createLabelWithFontSizeAndColor(age, 0.56f * picture.width,
                                                                            stage::Color4B(255, 255, 255, 255), "");
    // Placed in the picture's own coordinates: as its children, both labels move with it when
    // layout repositions it.
    ageLabel->setPosition(0.5f * picture.width, 0.56f * picture.height);
    agePicture->addChild(ageLabel);

    stage::Label* ageCaption = OroLabelUtils::createLabelWithFontSizeAndColor(
        "适龄提示", 0.2f * picture.width, stage::Color4B(0, 0, 0, 255), splash_font);
    ageCaption->setPosition(0.5f * picture.width, 0.14f * picture.height);
    agePicture->addChild(ageCaption);

    // At the design width of 750 this gives a size of 48, and the notice below gets 32.25.
    title = OroLabelUtils::createLabelWithFontSizeAndColor(kTitle, 0.064f * W, kNoticeBrown, splash_font);
    addChild(title);

    notice = OroLabelUtils::createLabelWithFontSizeAndColor(kNotice, 0.043f * W, kNoticeBrown, splash_font);
    addChild(notice);
    // Has to come after all three members are set, since layout uses them without a null check.
    layout();
    return true;
}

void SplashScene::layout() {
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    const float W = visible.width;
    const float H = visible.height;
    // For a visible area of 750 by 1334 this is about (600, 1067).
    agePicture->setPosition(0.8f * W, 0.8f * H);
    title->setPosition(0.5f * W, 0.725f * H);
    notice->setPosition(0.5f * W, 0.45f * H);
}

void SplashScene::onVisibleSizeChanged() {
    stage::Scene::onVisibleSizeChanged();
    layout();
}

void SplashScene::onEnter() {
    stage::Scene::onEnter();
    // The scene itself runs the sequence, and the callback uses this scene through the captured
    // pointer.
    runAction(stage::Sequence::create(
        {stage::DelayTime::create(kSplashSeconds), stage::CallFunc::create([this] { showEndCallback(); })}));
}

// The menu is created only once the wait is over, so its sprite sheets are not loaded by this
// class any earlier.
void SplashScene::showEndCallback() { stage::Director::getInstance()->replaceScene(MenuScene::create()); }

SplashScene::~SplashScene() { stage::TextureCache::getInstance()->removeTextureForKey(img_game_age); }

// Screenshots of every screen, drawn off screen by the GL renderer and written to <build>/screenshots/<language>/
// for the default 450x800 window and to <language>-600x800/ and <language>-720x1600/ for the squat and tall ones:
// the splash, the menu, the settings, the question, the game in play, each tutorial page and the game-over panel,
// and the rooms' panels (the menu with its friends button, the friends panel, the room form, the code's input and
// a refusal, the lobby) against the server's rooms in process.
// Each picture is checked for what a player must see there: never blank, pictures at their widgets' places, the
// panels' backdrop, and text drawn in its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "app/SplashScene.h"
#include "game/LudoBoard.h"
#include "game/RandomDice.h"
#include "net/fake_room_host.h"
#include "screen_fixture.h"
#include "screens/ConfirmPanel.h"
#include "screens/FriendsPanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/HelpPanel.h"
#include "screens/JoinPanel.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "stage/event/event_dispatcher.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/file_utils.h"

namespace screens_test {
namespace {

constexpr float W = 750;
// Tolerances, per channel out of 255.
constexpr int kPictureTolerance = 10;  // a picture drawn 1:1 against its own texel: filtering and rounding only
constexpr int kBackdropTolerance = 4;  // black at alpha 180 over a known pixel: blending rounding only
constexpr int kTextTolerance = 48;     // glyph pixels: anti-aliasing and the outline pull them off the fill colour

int channelDistance(stage::Color4B a, stage::Color3B b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string rgb(stage::Color4B c) {
    return std::string("(")
        .append(std::to_string(c.r))
        .append(", ")
        .append(std::to_string(c.g))
        .append(", ")
        .append(std::to_string(c.b))
        .append(")");
}

/// The screenshot's pixel under a design point (one pixel per design unit; the image's rows run top down).
stage::Color4B pixelAt(const stage::Image& image, stage::Vec2 p) {
    return image.at(static_cast<int>(std::floor(p.x)), image.height - 1 - static_cast<int>(std::floor(p.y)));
}

/// A texel of a texture at a fraction of a region of it (y up, as in a node), straight alpha.
stage::Color4B texel(const stage::Texture* texture, const stage::Rect& region, float fx, float fy) {
    const int x = static_cast<int>(region.origin.x + fx * region.size.width);
    const int y = static_cast<int>(region.origin.y + (1 - fy) * region.size.height);
    return straightTexel(texture, x, y);
}

stage::Color4B frameTexel(const std::string& frameName, float fx, float fy) {
    stage::SpriteFrame* frame = stage::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    EXPECT_NE(frame, nullptr) << frameName;
    EXPECT_FALSE(frame->isRotated()) << frameName;
    return texel(frame->getTexture(), frame->getRect(), fx, fy);
}

stage::Color4B fileTexel(const std::string& file, float fx, float fy) {
    stage::Texture* texture = stage::TextureCache::getInstance()->addImage(file);
    EXPECT_NE(texture, nullptr) << file;
    return texel(texture, stage::Rect(stage::Vec2(), texture->getContentSize()), fx, fy);
}

/// The screens' background picture's texel under a design point: the picture is centred and scaled to the window,
/// so its texel is found through the sprite that shows it.
stage::Color4B backgroundTexel(stage::Node* root, stage::Vec2 p) {
    stage::Texture* picture = stage::TextureCache::getInstance()->addImage("imgs/game_bg.png");
    stage::Node* background = ludo_test::findNode(root, [picture](stage::Node* n) {
        auto* sprite = dynamic_cast<stage::Sprite*>(n);
        return sprite != nullptr && sprite->getTexture() == picture;
    });
    EXPECT_NE(background, nullptr) << "no background";
    if (background == nullptr) return {};
    const stage::Rect box = worldBox(background);
    return fileTexel("imgs/game_bg.png", (p.x - box.origin.x) / box.size.width, (p.y - box.origin.y) / box.size.height);
}

/// Pixels within `box` that are `colour` give or take `tolerance`.
int countNear(const stage::Image& image, const stage::Rect& box, stage::Color3B colour, int tolerance) {
    int n = 0;
    for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(box.origin.y + box.size.height); ++y) {
        for (int x = static_cast<int>(box.origin.x); x < static_cast<int>(box.origin.x + box.size.width); ++x) {
            n += channelDistance(pixelAt(image, stage::Vec2(x + 0.5f, y + 0.5f)), colour) <= tolerance ? 1 : 0;
        }
    }
    return n;
}

/// A real screen: many colours, and no one colour covering almost everything (the white splash of a tall screen
/// has 96 % of one colour).
::testing::AssertionResult notBlank(const stage::Image& image) {
    std::map<uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        ++counts[(uint32_t{image.rgba[i]} << 16) | (uint32_t{image.rgba[i + 1]} << 8) | image.rgba[i + 2]];
    }
    int most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    const double share = static_cast<double>(most) / (image.width * image.height);
    if (counts.size() >= 64 && share < 0.975) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << counts.size() << " colours, the commonest on " << share * 100
                                         << " % of the picture";
}

::testing::AssertionResult near(stage::Color4B actual, stage::Color3B expected, int tolerance, const char* what) {
    if (channelDistance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << rgb(actual) << ", expected "
                                         << rgb(stage::Color4B(expected, 255)) << " within " << tolerance;
}

/// Black at alpha 180 over `under`.
stage::Color3B darkened(stage::Color4B under) {
    auto d = [](int v) { return static_cast<uint8_t>(std::lround(v * (255.0 - 180.0) / 255.0)); };
    return {d(under.r), d(under.g), d(under.b)};
}

struct LanguageCase {
    stage::Language language;
    const char* folder;
    const char* textsFile;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.folder; }

/// A window shape the desktop allows, as the design units it shows (750 wide): the default 450x800, the squat
/// 600x800 (3:4) and the tall 720x1600 (9:20).
struct ShapeCase {
    const char* window;  // names the folder; empty for the default shape
    float height;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << (*c.window ? c.window : "450x800"); }

class Screenshots : public ScreenTest, public ::testing::WithParamInterface<std::tuple<LanguageCase, ShapeCase>> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The texts load once per text manager: start one for this language, and leave none behind.
        OroTextManager::releaseInstance();
        std::string name = language().folder;
        if (*shape().window) name.append("-").append(shape().window);
        folder = std::filesystem::path(LUDO_SCREENSHOT_DIR) / name;
        std::filesystem::create_directories(folder);
    }
    const LanguageCase& language() const { return std::get<0>(GetParam()); }
    const ShapeCase& shape() const { return std::get<1>(GetParam()); }
    void TearDown() override {
        ScreenTest::TearDown();
        OroTextManager::releaseInstance();
    }

    /// Draws the running scene, writes it as <name>.png and hands the picture back for checking.
    stage::Image shoot(const std::string& name) {
        stage::Image image;
        EXPECT_TRUE(host->capture(image)) << name;
        EXPECT_EQ(image.width, 750) << name;
        EXPECT_TRUE(image.savePng((folder / (name + ".png")).string())) << name;
        EXPECT_TRUE(notBlank(image)) << name;
        return image;
    }

    /// The text of `key` in this test's language, read from the dictionary itself.
    std::string expectedText(const std::string& key) {
        stage::ValueMap texts = stage::FileUtils::getInstance()->getValueMapFromFile(language().textsFile);
        std::string text = texts[key].asString();
        OroTextManager::replaceAll(text, "\\", "\n");
        OroTextManager::replaceAll(text, "#", "\t");
        return text;
    }

    /// Some of the label's own pixels show `colour` (the fill of its glyphs).
    void expectText(const stage::Image& image, const stage::Label* label, stage::Color3B colour, const char* what) {
        ASSERT_NE(label, nullptr) << what;
        const int n = countNear(image, worldBox(label), colour, kTextTolerance);
        EXPECT_GE(n, 20) << what << ": too few glyph pixels in " << rgb(stage::Color4B(colour, 255));
    }

    /// Pixels outside the panel's box are the screen beneath darkened by the backdrop.
    void expectBackdrop(const stage::Image& shot, const stage::Image& beneath, stage::Vec2 at) {
        EXPECT_TRUE(near(pixelAt(shot, at), darkened(pixelAt(beneath, at)), kBackdropTolerance, "backdrop"));
    }

    std::filesystem::path folder;
};

stage::Label* labelWithText(stage::Node* root, const std::string& text) {
    return dynamic_cast<stage::Label*>(findNode(root, [&text](stage::Node* n) {
        auto* label = dynamic_cast<stage::Label*>(n);
        return label && label->getString() == text;
    }));
}

TEST_P(Screenshots, EveryScreen) {
    const float H = shape().height;
    answers.splash = true;
    registerHost();
    start(stage::Size(W, H), stage::HeadlessDrawing::Offscreen, language().language);
    if (host->renderer() == nullptr || !host->renderer()->drawsPixels()) {
        GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    }
    ASSERT_EQ(OroTextManager::getInstance()->getStringByName("str_help"), expectedText("str_help"))
        << "the texts are not those of " << language().folder;
    const stage::Color4B white = stage::Color4B::white();

    // Splash: white, the age picture at (0.8 W, 0.8 H) and the brown title.
    host->advance(0.5);
    ASSERT_NE(dynamic_cast<SplashScene*>(scene()), nullptr);
    const stage::Image splash = shoot("01_splash");
    EXPECT_TRUE(near(pixelAt(splash, {5, 5}), white.rgb(), 0, "splash background"));
    EXPECT_TRUE(near(pixelAt(splash, {0.8f * W - 0.3f * 150, 0.8f * H + 0.4f * 180}),
                     fileTexel(img_game_age, 0.2f, 0.9f).rgb(), kPictureTolerance, "age picture"));
    expectText(splash, labelWithText(scene(), "健康游戏忠告"), {83, 51, 38}, "title");
    expectText(splash, labelWithText(scene(), "8+"), white.rgb(), "age");

    // Menu.
    host->advance(3.5);
    auto* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    host->advance(0.5);
    const stage::Image menuShot = shoot("02_menu");
    EXPECT_TRUE(near(pixelAt(menuShot, {5, 5}), backgroundTexel(menu, {5.5f, 5.5f}).rgb(), kPictureTolerance,
                     "menu background"));
    auto [startItem, startDistance] = itemNearest(menu, {0.5f * W, 0.46f * H});
    ASSERT_NE(startItem, nullptr);
    EXPECT_TRUE(near(pixelAt(menuShot, pointIn(startItem, 0.5f, 0.12f)), frameTexel("btn_start.png", 0.5f, 0.12f).rgb(),
                     kPictureTolerance, "start button"));
    expectText(menuShot, labelWithText(menu, expectedText("str_help")), white.rgb(), "help caption");
    expectText(menuShot, labelWithText(menu, expectedText("str_sound_on")), white.rgb(), "sound caption");

    // Settings over the menu: backdrop outside the box, the box's own picture inside it.
    tapNode(startItem);
    settle();
    auto* settings = panel<SettingPanel>();
    ASSERT_NE(settings, nullptr);
    const stage::Image settingsShot = shoot("03_settings");
    expectBackdrop(settingsShot, menuShot, {5, 5});
    EXPECT_TRUE(near(pixelAt(settingsShot, pointIn(settings->getPanelBody(), 0.5f, 0.02f)),
                     fileTexel("imgs/setting_bg.png", 0.5f, 0.02f).rgb(), kPictureTolerance, "settings box"));
    expectText(settingsShot, labelWithText(settings, expectedText("setting_title")), white.rgb(), "settings title");

    // A game of two computers: the tutorial opens first (its six pages), then the game plays on.
    tapNode(settings->getPlayerToggles()[0].get());
    tapPanelItem(settings, 0.5f, 0.1f);
    auto* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    host->advance(0.3);
    auto* help = panel<HelpPanel>();
    ASSERT_NE(help, nullptr);
    stage::Image previous;
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        host->advance(1.2);  // the page's animation under way
        ASSERT_EQ(help->getCurrentPage(), page);
        const stage::Image shot = shoot("04_help_" + std::to_string(page));
        EXPECT_EQ(help->getTipsLabel()->getString(), expectedText("help_tips_" + std::to_string(page)));
        expectText(shot, help->getTipsLabel(), {0, 0, 0}, "tip");
        EXPECT_TRUE(near(pixelAt(shot, {5, 5}), darkened(backgroundTexel(game, {5.5f, 5.5f})), kBackdropTolerance,
                         "backdrop over the game"));
        if (page > 0) {
            // The page area shows another page.
            const stage::Rect box = worldBox(help->getPageView());
            int changed = 0;
            for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(box.origin.y + box.size.height); y += 2) {
                for (int x = static_cast<int>(box.origin.x); x < static_cast<int>(box.origin.x + box.size.width);
                     x += 2) {
                    const stage::Vec2 p(x + 0.5f, y + 0.5f);
                    changed += channelDistance(pixelAt(shot, p), pixelAt(previous, p).rgb()) > 24 ? 1 : 0;
                }
            }
            EXPECT_GT(changed, 500) << "the page did not change";
        }
        previous = shot;
        if (page < 5) tapPanelItem(help, 0.98f, 0.5f);  // the next arrow
    }
    host->back();
    settle();
    ASSERT_EQ(panelCount(), 0);

    // In play: the board picture where no plane ever goes, the turn text in the seat's colour.
    LudoBoard* board = game->getBoard();
    for (int i = 0; i < 600 && board->getBoardData().empty(); ++i) host->advance(0.5);
    host->advance(0.3);
    const stage::Image gameShot = shoot("05_game");
    EXPECT_TRUE(near(pixelAt(gameShot, pointIn(board->getBoardSprite(), 0.36f, 0.36f)),
                     frameTexel("game_board.png", 0.36f, 0.36f).rgb(), kPictureTolerance, "board"));
    const int seat = board->getCurPlayerIndex();
    ASSERT_GE(seat, 0);
    EXPECT_EQ(game->getTurnLabel()->getString(), expectedText("turn_seat_" + std::to_string(seat)));
    expectText(gameShot, game->getTurnLabel(), LudoBoard::SEAT_COLORS[seat].rgb(), "turn text");
    EXPECT_TRUE(near(pixelAt(gameShot, pointIn(findNamed(game, "home"), 0.5f, 0.12f)),
                     frameTexel("btn_green.png", 0.5f, 0.12f).rgb(), kPictureTolerance, "home button"));

    // Home, start: the question over the menu.
    tapNode(findNamed(game, "home"));
    host->advance(0.5);
    const stage::Image menuAgain = shoot("06_menu_again");
    tapNode(itemNearest(layer<MenuLayer>(), {0.5f * W, 0.46f * H}).first);
    settle();
    auto* question = panel<ConfirmPanel>();
    ASSERT_NE(question, nullptr);
    const stage::Image questionShot = shoot("07_question");
    expectBackdrop(questionShot, menuAgain, {5, 5});
    expectText(questionShot, question->getMessageLabel(), {93, 62, 50}, "question");
    expectText(questionShot, labelWithText(question, expectedText("str_continue")), white.rgb(), "continue");
    expectText(questionShot, labelWithText(question, expectedText("str_renew")), white.rgb(), "renew");

    // Continue, then the end of the game as the board announces it.
    std::vector<stage::MenuItem*> answersRow = menuItemsIn(question);
    ASSERT_EQ(answersRow.size(), 2u);
    tapNode(centreOf(answersRow[0]).x < centreOf(answersRow[1]).x ? answersRow[0] : answersRow[1]);
    game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    host->advance(0.5);
    const stage::Image resumed = shoot("08_game_resumed");
    game->getBoard()->showGameOver(2);
    settle();
    auto* over = panel<GameOverPanel>();
    ASSERT_NE(over, nullptr);
    const stage::Image overShot = shoot("09_game_over");
    expectBackdrop(overShot, resumed, {5, 5});
    expectText(overShot, labelWithText(over, expectedText("str_game_over")), white.rgb(), "game over");
    expectText(overShot, labelWithText(over, expectedText("str_restart")), white.rgb(), "restart");
}

class RoomScreenshots : public Screenshots {
protected:
    void TearDown() override {
        LudoNet::RoomSession::getInstance()->setListener(nullptr);
        LudoNet::RoomSession::getInstance()->forget();
        Screenshots::TearDown();
        LudoNet::setRoomHost(nullptr);
    }
    /// Frames of the host and the server until `done` holds (at most 200 of them).
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            server.pump();
            LudoNet::RoomSession::getInstance()->update(0.05f);
            host->advance(0.05);
        }
        return done();
    }
    net_test::FakeHost server;
};

TEST_P(RoomScreenshots, EveryRoomPanel) {
    ASSERT_TRUE(server.serveRooms());
    LudoNet::setRoomHost(&server);
    registerHost();
    start(stage::Size(W, shape().height), stage::HeadlessDrawing::Offscreen, language().language);
    if (host->renderer() == nullptr || !host->renderer()->drawsPixels()) {
        GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    }
    const stage::Color3B white = stage::Color4B::white().rgb();
    host->advance(4);
    auto* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    const stage::Image menuShot = shoot("11_menu_with_friends");
    stage::Node* friendsButton = findNamed(menu, "friends");
    ASSERT_NE(friendsButton, nullptr);
    EXPECT_TRUE(near(pixelAt(menuShot, pointIn(friendsButton, 0.5f, 0.12f)),
                     frameTexel("btn_green.png", 0.5f, 0.12f).rgb(), kPictureTolerance, "friends button"));
    expectText(menuShot, labelWithText(menu, expectedText("str_friends")), white, "friends caption");

    tapNode(friendsButton);
    settle();
    auto* friends = panel<FriendsPanel>();
    ASSERT_NE(friends, nullptr);
    const stage::Image friendsShot = shoot("12_friends");
    expectBackdrop(friendsShot, menuShot, {5, 5});
    expectText(friendsShot, labelWithText(friends, expectedText("friends_title")), white, "friends title");
    expectText(friendsShot, labelWithText(friends, expectedText("friends_create")), white, "create");

    friends->removeFromParent();
    for (int seat = 0; seat < 4; ++seat) GameData::getInstance()->setPlayerType(seat, seat == 0 ? 0 : 1);
    SettingPanel* form = SettingPanel::createForRoom();
    form->showPanel();
    settle();
    tapNode(form->getPlayerToggles()[1].get());  // a friend's seat
    host->advance(4.5);                          // the toast goes
    const stage::Image formShot = shoot("13_room_settings");
    expectText(formShot, labelWithText(form, expectedText("setting_room_title")), white, "room form title");

    form->removeFromParent();
    JoinPanel* join = JoinPanel::create();
    join->showPanel();
    settle();
    stage::Director::getInstance()->getEventDispatcher().textTyped("k7mp2q");
    host->frame();
    const stage::Image joinShot = shoot("14_join");
    expectText(joinShot, labelWithText(join, expectedText("join_title")), white, "join title");
    expectText(joinShot, labelWithText(join, "K"), white, "typed code");
    join->onJoin(nullptr);
    ASSERT_TRUE(runUntil([] { return LudoNet::RoomSession::getInstance()->link() == LudoNet::Link::FAILED; }));
    host->frame();
    const stage::Image refusedShot = shoot("15_join_refused");
    expectText(refusedShot, join->getStatusLabel(), {255, 214, 90}, "the refusal");

    join->removeFromParent();
    LudoServer::Setup setup;
    setup.seats = {LudoServer::SeatKind::PERSON, LudoServer::SeatKind::FRIEND, LudoServer::SeatKind::COMPUTER,
                   LudoServer::SeatKind::EMPTY};
    LudoNet::RoomSession::getInstance()->create(setup);
    RoomPanel* lobby = RoomPanel::create();
    lobby->showPanel();
    ASSERT_TRUE(runUntil([] { return LudoNet::RoomSession::getInstance()->inRoom(); }));
    host->frame();
    const stage::Image lobbyShot = shoot("16_lobby");
    expectText(lobbyShot, lobby->getCodeLabel(), white, "room code");
    expectText(lobbyShot, labelWithText(lobby, expectedText("room_title")), white, "lobby title");
    expectText(lobbyShot, lobby->getSeatCaption(0), white, "your seat");
}

// A squat 3 : 4 screen with a notch: the top row comes down to its limit above the board and still shows whole.
class ShortScreenshot : public Screenshots {};

TEST_P(ShortScreenshot, GameWithANotch) {
    answers.bangs = true;
    registerHost();
    GameData::getInstance()->setIsGuided(true);
    start(stage::Size(W, shape().height), stage::HeadlessDrawing::Offscreen, language().language);
    if (host->renderer() == nullptr || !host->renderer()->drawsPixels()) {
        GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    }
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->advance(0.5);
    auto* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    const stage::Image shot = shoot("10_game_short_screen");
    ASSERT_EQ(shot.height, 1000);
    for (const char* name : {"home", "sound", "reset"}) {
        const stage::Rect box = worldBox(findNamed(game, name));
        EXPECT_GE(box.origin.y, 0) << name;
        EXPECT_LE(box.origin.y + box.size.height, 1000) << name << " leaves the screen";
    }
    EXPECT_TRUE(near(pixelAt(shot, pointIn(findNamed(game, "home"), 0.2f, 0.6f)),
                     frameTexel("btn_green.png", 0.2f, 0.6f).rgb(), kPictureTolerance, "home button"));
    EXPECT_TRUE(near(pixelAt(shot, pointIn(findNamed(game, "reset"), 0.5f, 0.12f)),
                     frameTexel("btn_green.png", 0.5f, 0.12f).rgb(), kPictureTolerance, "reset button's foot"));
}

const auto kLanguages = ::testing::Values(LanguageCase{stage::Language::English, "en", "strings/gameinfo_en.plist"},
                                          LanguageCase{stage::Language::Chinese, "zh", "strings/gameinfo_zh.plist"});

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots,
                         ::testing::Combine(kLanguages,
                                            ::testing::Values(ShapeCase{"", 1334}, ShapeCase{"600x800", 1000},
                                                              ShapeCase{"720x1600", 1667})),
                         [](const ::testing::TestParamInfo<std::tuple<LanguageCase, ShapeCase>>& p) {
                             const ShapeCase& shape = std::get<1>(p.param);
                             return std::string(std::get<0>(p.param).folder) +
                                    (*shape.window ? std::string("_") + shape.window : "");
                         });

INSTANTIATE_TEST_SUITE_P(Languages, ShortScreenshot,
                         ::testing::Combine(kLanguages, ::testing::Values(ShapeCase{"", 1000})),
                         [](const ::testing::TestParamInfo<std::tuple<LanguageCase, ShapeCase>>& p) {
                             return std::string(std::get<0>(p.param).folder);
                         });

INSTANTIATE_TEST_SUITE_P(Languages, RoomScreenshots,
                         ::testing::Combine(kLanguages,
                                            ::testing::Values(ShapeCase{"", 1334}, ShapeCase{"600x800", 1000},
                                                              ShapeCase{"720x1600", 1667})),
                         [](const ::testing::TestParamInfo<std::tuple<LanguageCase, ShapeCase>>& p) {
                             const ShapeCase& shape = std::get<1>(p.param);
                             return std::string(std::get<0>(p.param).folder) +
                                    (*shape.window ? std::string("_") + shape.window : "");
                         });

}  // namespace
}  // namespace screens_test

// Screenshots of every screen, drawn off screen by the GL renderer and written to <build>/screenshots/<language>/
// for the default 450x800 window and to <language>-600x800/ and <language>-720x1600/ for the squat and tall ones:
// the splash, the menu, the settings, the question, the game in play, each tutorial page and the game-over panel,
// and the rooms against the server's rooms in process: the menu with its friends button, the friends panel, the
// room form, the code's input with each refusal, the lobby empty, filled and as a friend sees it, the game's turn
// line in each state (our turn, a friend's seconds, offline, the computer standing in, reconnecting, gone), the
// game-over panel with the dice being checked, verified, mismatched and incomplete, and the way back into a room.
// Each picture is checked for what a player must see there: never blank, pictures at their widgets' places, the
// panels' backdrop, and text drawn in its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "app/SplashScene.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "game/model/GameStep.h"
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
#include "server/Room.h"
#include "stage/event/event_dispatcher.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/scene/label.h"
#include "stage/scene/rich_text.h"
#include "stage/scene/sprite.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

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
stage::Node* spriteShowing(stage::Node* root, const std::string& file) {
    stage::Texture* picture = stage::TextureCache::getInstance()->addImage(file);
    return ludo_test::findNode(root, [picture](stage::Node* n) {
        auto* sprite = dynamic_cast<stage::Sprite*>(n);
        return sprite != nullptr && sprite->getTexture() == picture;
    });
}

stage::Color4B backgroundTexel(stage::Node* root, stage::Vec2 p) {
    stage::Node* background = spriteShowing(root, "imgs/game_bg.png");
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

/// Stands between a connection and its session: the server's frames reach the session as `rewrite` gives them
/// back, as from a server that says something else than the one in process.
class RewritingLink final : public LudoNet::RoomTransport::Listener {
public:
    RewritingLink(net_test::FakeTransport* link, std::function<std::string(const net_test::json&)> how)
        : to(link->listener), rewrite(std::move(how)) {
        link->listener = this;
    }
    void transportOpened() override { to->transportOpened(); }
    void transportText(const std::string& text) override { to->transportText(rewrite(net_test::json::parse(text))); }
    void transportClosed(int code, const std::string& reason) override { to->transportClosed(code, reason); }

private:
    LudoNet::RoomTransport::Listener* to;
    std::function<std::string(const net_test::json&)> rewrite;
};

/// Whoever's turn it is in `session` decides: the roll, else the first plane offered.
void decideFor(LudoNet::RoomSession& session) {
    if (!session.myTurn()) return;
    const LudoModel::GameState game = session.game();
    if (game.phase == LudoModel::Phase::ROLL) {
        session.roll();
        return;
    }
    const unsigned offered = LudoModel::offeredPlanes(game);
    for (int p = 0; p < 4; ++p) {
        if ((offered >> p) & 1u) {
            session.pick(p);
            return;
        }
    }
}

LudoServer::Setup roomSetup(std::array<LudoServer::SeatKind, 4> seats) {
    LudoServer::Setup setup;
    setup.seats = seats;
    setup.flyNumbers = {1, 1, 1, 1, 1, 1};  // every roll takes off: turns with something to pick, shorter games
    return setup;
}

::testing::AssertionResult inside(const stage::Rect& inner, const stage::Rect& outer, const char* what) {
    if (inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
        inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
        inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " (" << inner.origin.x << ", " << inner.origin.y << ") "
                                         << inner.size.width << " x " << inner.size.height << " leaves ("
                                         << outer.origin.x << ", " << outer.origin.y << ") " << outer.size.width
                                         << " x " << outer.size.height;
}

::testing::AssertionResult apart(const stage::Rect& a, const stage::Rect& b, const char* what) {
    const bool overlap = a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
                         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
    if (!overlap) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " overlap";
}

/// The box of the picture `file` under `root` (a panel's inner panel, where its texts stand).
stage::Rect pictureBox(stage::Node* root, const std::string& file) {
    stage::Node* picture = spriteShowing(root, file);
    EXPECT_NE(picture, nullptr) << file;
    return picture != nullptr ? worldBox(picture) : stage::Rect();
}

/// A text with its plate, whose round ends stand out beside it by half its height.
stage::Rect platedBox(const stage::Node* text) {
    stage::Rect box = worldBox(text);
    box.origin.x -= box.size.height / 2;
    box.size.width += box.size.height;
    return box;
}

class RoomScreenshots : public Screenshots {
protected:
    /// A friend's device: a session of its own on a store of its own.
    struct Friend {
        explicit Friend(const std::filesystem::path& file) : store(file) {}
        net_test::TestStore store;
        LudoNet::RoomSession session{&store.store};
        net_test::FakeTransport* link = nullptr;  // its first connection, while it holds
        bool away = false;                        // the device is off: its session runs no more
    };

    void TearDown() override {
        LudoNet::RoomSession::getInstance()->setListener(nullptr);
        LudoNet::RoomSession::getInstance()->forget();
        for (auto& f : devices) f->session.forget();
        Screenshots::TearDown();
        LudoNet::setRoomHost(nullptr);
    }
    /// The module on this test's window with the server's rooms behind its host, at the menu; false (the test
    /// skipped) where nothing can be drawn off screen.
    bool bootWithRooms() {
        EXPECT_TRUE(server.serveRooms());
        LudoNet::setRoomHost(&server);
        registerHost();
        start(stage::Size(W, shape().height), stage::HeadlessDrawing::Offscreen, language().language);
        if (host->renderer() == nullptr || !host->renderer()->drawsPixels()) return false;
        host->advance(4);
        return true;
    }
    Friend& addFriend() {
        devices.push_back(std::make_unique<Friend>(server.dir / ("friend" + std::to_string(devices.size()))));
        return *devices.back();
    }
    /// A friend's device joins `code`; true once it sits in the room.
    bool join(Friend& f, const std::string& code) {
        f.session.join(code);
        f.link = server.last();
        return runUntil([&f] { return f.session.inRoom() && f.session.link() == LudoNet::Link::ONLINE; });
    }
    /// Frames of the host, the server and the friends' devices still on until `done` holds (at most `frames` of
    /// them); the server's clock moves by `serverMs` a frame (its computer moves then).
    bool runUntil(const std::function<bool()>& done, int frames = 200, LudoServer::TimeMs serverMs = 0) {
        for (int i = 0; i < frames && !done(); ++i) {
            if (serverMs > 0) server.advance(serverMs);
            server.pump();
            LudoNet::RoomSession::getInstance()->update(0.05f);
            for (auto& f : devices) {
                if (!f->away) f->session.update(0.05f);
            }
            host->advance(0.05);
        }
        return done();
    }
    /// The text of `key` with its number.
    std::string expectedText(const std::string& key, int number) {
        std::string text = Screenshots::expectedText(key);
        OroTextManager::replaceAll(text, "%d", std::to_string(number));
        return text;
    }
    using Screenshots::expectedText;

    net_test::FakeHost server;
    std::deque<RewritingLink> rewrites;
    std::vector<std::unique_ptr<Friend>> devices;  // the friends' devices
};

TEST_P(RoomScreenshots, EveryRoomPanel) {
    if (!bootWithRooms()) GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    const stage::Color3B white = stage::Color4B::white().rgb();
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

TEST_P(RoomScreenshots, TheLobbyFilledAsItsCreatorAndAsAFriendSeeIt) {
    if (!bootWithRooms()) GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    const stage::Color3B white = stage::Color4B::white().rgb();
    using LudoServer::SeatKind;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    stage::Image menuShot;  // what the backdrop darkens: 11_menu_with_friends
    ASSERT_TRUE(host->capture(menuShot));

    // The creator's lobby once both friends came: every seat held, Start beside Invite.
    session->create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::FRIEND, SeatKind::COMPUTER}));
    RoomPanel* lobby = RoomPanel::create();
    lobby->showPanel();
    ASSERT_TRUE(runUntil([session] { return session->inRoom(); }));
    const std::string code = session->room().code;
    ASSERT_TRUE(join(addFriend(), code));
    ASSERT_TRUE(join(addFriend(), code));
    ASSERT_TRUE(runUntil([session] { return session->room().seats[1].taken && session->room().seats[2].taken; }));
    host->advance(0.3);
    const stage::Image fullShot = shoot("17_lobby_friends_joined");
    expectBackdrop(fullShot, menuShot, {5, 5});
    for (int seat : {1, 2}) {
        SCOPED_TRACE(seat);
        EXPECT_EQ(lobby->getSeatCaption(seat)->getString(), expectedText("room_seat_friend"));
        expectText(fullShot, lobby->getSeatCaption(seat), white, "a friend's seat");
    }
    stage::MenuItemSprite* startButton = lobby->getStartButton();
    ASSERT_TRUE(startButton->isVisible());
    EXPECT_TRUE(near(pixelAt(fullShot, pointIn(startButton, 0.12f, 0.5f)),
                     frameTexel("btn_purple.png", 0.12f, 0.5f).rgb(), kPictureTolerance, "Start, not faded"));
    expectText(fullShot, labelWithText(startButton, expectedText("room_start")), white, "Start");
    expectText(fullShot, labelWithText(findNamed(lobby, "share"), expectedText("room_share")), white, "Invite");
    EXPECT_TRUE(apart(worldBox(startButton), worldBox(findNamed(lobby, "share")), "Start and Invite"));
    EXPECT_EQ(lobby->getStatusLabel()->getString(), "") << "nothing left to wait for";

    // A friend's lobby: the room another device made, joined by its code; Invite alone, no Start.
    lobby->onClose(nullptr);
    settle();
    Friend& creator = addFriend();
    creator.session.create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::FRIEND, SeatKind::EMPTY}));
    ASSERT_TRUE(runUntil([&creator] { return creator.session.inRoom(); }));
    JoinPanel* joinPanel = JoinPanel::create();
    joinPanel->showPanel();
    settle();
    stage::Director::getInstance()->getEventDispatcher().textTyped(creator.session.room().code);
    joinPanel->onJoin(nullptr);
    ASSERT_TRUE(runUntil([this] { return panel<RoomPanel>() != nullptr && panel<JoinPanel>() == nullptr; }));
    lobby = panel<RoomPanel>();
    host->advance(0.5);
    const stage::Image friendShot = shoot("18_lobby_as_a_friend");
    EXPECT_FALSE(lobby->getStartButton()->isVisible());
    stage::Node* share = findNamed(lobby, "share");
    EXPECT_NEAR(centreOf(share).x, centreOf(lobby->getPanelBody()).x, 1) << "Invite alone, in the middle";
    expectText(friendShot, labelWithText(share, expectedText("room_share")), white, "Invite");
    EXPECT_EQ(lobby->getSeatCaption(1)->getString(), expectedText("room_seat_you"));
    EXPECT_EQ(lobby->getSeatCaption(2)->getString(), expectedText("room_seat_waiting"));
    expectText(friendShot, lobby->getSeatCaption(0), white, "the creator's seat");
    EXPECT_EQ(lobby->getStatusLabel()->getString(), expectedText("room_wait_creator"));
    expectText(friendShot, lobby->getStatusLabel(), white, "waiting for the creator");
    EXPECT_TRUE(
        inside(worldBox(lobby->getStatusLabel()), pictureBox(lobby, "imgs/setting_inner_bg.png"), "the waiting line"));
}

TEST_P(RoomScreenshots, TheTurnLineOfARoomsGame) {
    if (!bootWithRooms()) GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    const stage::Color3B white = stage::Color4B::white().rgb();
    using LudoServer::SeatKind;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    session->create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY}));
    ASSERT_TRUE(runUntil([session] { return session->inRoom(); }));
    Friend& buddy = addFriend();
    ASSERT_TRUE(join(buddy, session->room().code));
    ASSERT_TRUE(runUntil([session] { return session->room().seats[1].taken; }));
    session->start();
    ASSERT_TRUE(runUntil([session] { return session->room().phase == LudoNet::RoomPhase::PLAYING; }));
    stage::Director::getInstance()->replaceScene(GameScene::createInRoom());
    host->frame();
    auto* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    LudoBoard* board = game->getBoard();
    stage::Label* line = game->getRoomStatusLabel();
    ASSERT_NE(line, nullptr);

    // What the line must do in every state: read, in white on its plate, on the screen and clear of the dice.
    auto expectLine = [&](const stage::Image& shot, const std::string& text, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(line->getString(), text);
        expectText(shot, line, white, what);
        const stage::Rect box = platedBox(line);
        EXPECT_TRUE(inside(box, stage::Rect(0, 0, W, shape().height), "the turn line"));
        EXPECT_TRUE(apart(box, worldBox(board->getDice()), "the turn line and the dice"));
        EXPECT_TRUE(apart(box, worldBox(game->getTurnLabel()), "the turn line and the turn text"));
    };
    // Our seat decides by taps, as the player does; the board's rest clock starts once the last move is shown.
    auto play = [&] {
        if (!session->myTurn() || board->restSeconds() < 0) return;
        if (board->getDice()->isCanClick()) {
            tapNode(board->getDice());
            return;
        }
        for (int j = 0; j < 4; ++j) {
            PlanePiece* plane = board->getPlane(LudoRules::planeKey(session->mySeat(), j));
            if (plane != nullptr && plane->isSelectable()) {
                // A plane's picture is centred on its position (its content box is not): the finger lands there.
                host->tap(plane->getParent()->convertToWorldSpace(plane->getPosition()));
                host->frame();
                return;
            }
        }
    };
    auto atRestFor = [&](int seat) { return board->getCurPlayerIndex() == seat && board->restSeconds() >= 0; };

    ASSERT_TRUE(runUntil([&] { return atRestFor(0) && board->getDice()->isCanClick(); }));
    host->advance(0.2);
    const stage::Image yours = shoot("20_room_your_turn");
    EXPECT_EQ(game->getTurnLabel()->getString(), expectedText("room_your_turn"));
    expectText(yours, game->getTurnLabel(), LudoBoard::SEAT_COLORS[0].rgb(), "your turn");
    EXPECT_TRUE(near(pixelAt(yours, pointIn(board->getBoardSprite(), 0.36f, 0.36f)),
                     frameTexel("game_board.png", 0.36f, 0.36f).rgb(), kPictureTolerance, "board"));
    expectLine(yours, expectedText("room_seconds_left", 30), "your seconds");

    // The friend's turn, their clock running: about two seconds of their thirty gone.
    ASSERT_TRUE(runUntil(
        [&] {
            play();
            return atRestFor(1);
        },
        2000));
    host->advance(2.1);
    const stage::Image theirs = shoot("21_room_friends_turn");
    EXPECT_EQ(game->getTurnLabel()->getString(), expectedText("turn_seat_1"));
    expectText(theirs, game->getTurnLabel(), LudoBoard::SEAT_COLORS[1].rgb(), "the friend's turn");
    expectLine(theirs, expectedText("room_seconds_left", 28), "the friend's seconds");

    // Their device goes: offline while their grace runs, then the computer plays their seat.
    buddy.link->drop(1006);
    buddy.away = true;
    ASSERT_TRUE(runUntil([session] { return !session->room().seats[1].connected; }));
    host->advance(0.2);
    const stage::Image offline = shoot("22_room_friend_offline");
    expectLine(offline, expectedText("room_offline"), "offline");
    server.advance(LudoServer::GRACE_MS);
    ASSERT_TRUE(runUntil(
        [&] {
            play();
            return session->room().seats[1].standIn && board->getCurPlayerIndex() == 1 &&
                   line->getString() == expectedText("room_stand_in");
        },
        2000, 100));
    const stage::Image standIn = shoot("23_room_stand_in");
    expectLine(standIn, expectedText("room_stand_in"), "the computer plays for the friend");
    EXPECT_EQ(game->getTurnLabel()->getString(), expectedText("turn_seat_1")) << "the seat is still the friend's";

    // Our own connection goes: tried again.
    const int made = server.made;
    net_test::FakeTransport* ours = nullptr;  // the one connection open: the friend's is gone
    for (net_test::FakeTransport* t : server.transports) {
        if (t->isOpen) ours = t;
    }
    ASSERT_NE(ours, nullptr);
    ours->drop(1006);
    host->advance(0.15);
    ASSERT_EQ(session->link(), LudoNet::Link::RETRYING);
    const stage::Image retrying = shoot("24_room_reconnecting");
    expectLine(retrying, expectedText("room_reconnecting"), "reconnecting");

    // The try reaches a server that no longer seats this device: the room is gone for good.
    for (int i = 0; i < 100 && server.made == made; ++i) host->frame();
    ASSERT_GT(server.made, made) << "no new try";
    rewrites.emplace_back(server.last(), [](const net_test::json& frame) {
        return frame["type"] == "room" ? LudoServer::writeError(LudoServer::ErrorCode::BAD_TOKEN, "unknown token")
                                       : frame.dump();
    });
    ASSERT_TRUE(runUntil([session] { return session->link() == LudoNet::Link::FAILED; }));
    host->advance(0.2);
    const stage::Image gone = shoot("25_room_gone");
    expectLine(gone, expectedText("failure_gone"), "the room is gone");
}

TEST_P(RoomScreenshots, TheGameOverPanelOfARoomChecksTheDice) {
    if (!bootWithRooms()) GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    const stage::Color3B white = stage::Color4B::white().rgb();
    using LudoServer::SeatKind;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    session->create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::FRIEND, SeatKind::EMPTY}));
    ASSERT_TRUE(runUntil([session] { return session->inRoom(); }));
    // One friend's device is away for most of the game (it comes back to a whole room: rolls missed); the
    // other's hears a seed that is not the one committed to.
    Friend& away = addFriend();
    Friend& lied = addFriend();
    ASSERT_TRUE(join(away, session->room().code));
    ASSERT_TRUE(join(lied, session->room().code));
    rewrites.emplace_back(lied.link, [](net_test::json frame) {
        if (frame["type"] == "reveal") {
            std::string seed = frame["seed"];
            seed[0] = seed[0] == '0' ? '1' : '0';
            frame["seed"] = seed;
        }
        return frame.dump();
    });
    session->start();
    ASSERT_TRUE(runUntil([session] { return session->room().phase == LudoNet::RoomPhase::PLAYING; }));
    away.link->drop(1006);
    away.away = true;

    // The game played out between the devices at once (the computer plays the absent seat after its grace).
    auto over = [session] { return session->room().phase == LudoNet::RoomPhase::OVER; };
    for (int i = 0; i < 6000 && !over(); ++i) {
        decideFor(*session);
        decideFor(lied.session);
        server.advance(1'500);
        server.pump();
        session->update(0.016f);
        lied.session.update(0.016f);
    }
    ASSERT_TRUE(over()) << "the game did not end";
    ASSERT_EQ(session->diceCheck(), LudoNet::DiceCheck::PENDING) << "the seed's hashes answer at a later frame";
    const int winner = session->game().winner;

    // The game screen of the room set up from its end: the panel, the dice still being checked.
    stage::Director::getInstance()->replaceScene(GameScene::createInRoom());
    host->advance(0.5);
    auto* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    auto* overPanel = panel<GameOverPanel>();
    ASSERT_NE(overPanel, nullptr);
    auto expectPanel = [&](const stage::Image& shot, const char* key) {
        SCOPED_TRACE(key);
        GameOverPanel* p = panel<GameOverPanel>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getDiceCheckLabel()->getString(), expectedText(key));
        expectText(shot, p->getDiceCheckLabel(), white, key);
        // Both lines on the inner panel, one above the other.
        const stage::Rect inner = pictureBox(p, "imgs/prompt_inner_bg.png");
        const stage::Rect diceLine = platedBox(p->getDiceCheckLabel());
        EXPECT_TRUE(inside(diceLine, inner, "the dice line"));
        auto* winnerLine = findOf<stage::RichText>(p);
        ASSERT_NE(winnerLine, nullptr);
        EXPECT_TRUE(inside(platedBox(winnerLine), inner, "the winner line"));
        EXPECT_TRUE(apart(platedBox(winnerLine), diceLine, "the winner line and the dice line"));
        EXPECT_TRUE(near(pixelAt(shot, {5, 5}), darkened(backgroundTexel(game, {5.5f, 5.5f})), kBackdropTolerance,
                         "backdrop over the game"));
        stage::Label* digest = labelWithText(p, expectedText("str_digest"));
        expectText(shot, digest, white, "the digest's button");
        expectText(shot, labelWithText(p, expectedText("str_backhome")), white, "home");
        EXPECT_EQ(labelWithText(p, expectedText("str_restart")), nullptr) << "a room's game is not played again";
        EXPECT_TRUE(apart(diceLine, worldBox(digest), "the dice line and the digest"));
    };
    const stage::Image checking = shoot("30_room_over_checking");
    expectPanel(checking, "dice_checking");
    EXPECT_EQ(game->getRoomStatusLabel()->getString(), "") << "a finished game's clock runs under the panel";
    expectText(checking, labelWithText(overPanel, expectedText("str_game_over")), white, "game over");

    ASSERT_TRUE(runUntil([&] {
        return session->diceCheck() != LudoNet::DiceCheck::PENDING &&
               lied.session.diceCheck() != LudoNet::DiceCheck::PENDING;
    }));
    host->advance(0.3);
    ASSERT_EQ(session->diceCheck(), LudoNet::DiceCheck::VERIFIED);
    expectPanel(shoot("31_room_over_verified"), "dice_verified");

    // The same end on the friends' devices.
    ASSERT_EQ(lied.session.diceCheck(), LudoNet::DiceCheck::MISMATCH);
    overPanel->removeFromParent();
    GameOverPanel::showForRoom(&lied.session, winner);
    settle();
    expectPanel(shoot("32_room_over_mismatch"), "dice_mismatch");

    away.away = false;
    ASSERT_TRUE(runUntil([&away] { return away.session.diceCheck() != LudoNet::DiceCheck::PENDING; }));
    ASSERT_EQ(away.session.diceCheck(), LudoNet::DiceCheck::INCOMPLETE);
    panel<GameOverPanel>()->removeFromParent();
    GameOverPanel::showForRoom(&away.session, winner);
    settle();
    expectPanel(shoot("33_room_over_incomplete"), "dice_incomplete");
}

TEST_P(RoomScreenshots, BackToTheRoomAndEveryRefusal) {
    if (!bootWithRooms()) GTEST_SKIP() << "no OpenGL off screen on this machine: nothing to take pictures with";
    const stage::Color3B white = stage::Color4B::white().rgb();
    const stage::Color3B refusalColour{255, 214, 90};
    using LudoServer::SeatKind;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();

    // A room left from its lobby: the menu's start button asks first.
    session->create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY}));
    RoomPanel::create()->showPanel();
    ASSERT_TRUE(runUntil([session] { return session->inRoom(); }));
    host->back();
    settle();
    ASSERT_EQ(panelCount(), 0);
    ASSERT_TRUE(session->savedRoomLeft());
    stage::Image menuShot;  // what the backdrop darkens
    ASSERT_TRUE(host->capture(menuShot));
    tapNode(findNamed(layer<MenuLayer>(), "start"));
    settle();
    auto* question = panel<ConfirmPanel>();
    ASSERT_NE(question, nullptr);
    const stage::Image questionShot = shoot("41_back_to_the_room");
    expectBackdrop(questionShot, menuShot, {5, 5});
    EXPECT_EQ(question->getMessageLabel()->getString(), expectedText("room_back_question"));
    expectText(questionShot, question->getMessageLabel(), {93, 62, 50}, "the question");
    EXPECT_TRUE(inside(worldBox(question->getMessageLabel()), pictureBox(question, "imgs/prompt_inner_bg.png"),
                       "the question"));
    for (const char* key : {"room_back", "room_forget"}) {
        expectText(questionShot, labelWithText(question, expectedText(key)), white, key);
    }

    // Back: the server no longer knows this seat (the room was dropped meanwhile): said under the lobby.
    stage::UserStore::getInstance()->setStringForKey("roomToken", std::string(32, 'f'));
    question->onConfirm(nullptr);
    settle();
    auto* lobby = panel<RoomPanel>();
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([session] { return session->link() == LudoNet::Link::FAILED; }));
    host->advance(0.3);
    const stage::Image goneShot = shoot("42_lobby_room_gone");
    EXPECT_EQ(lobby->getStatusLabel()->getString(), expectedText("failure_gone"));
    expectText(goneShot, lobby->getStatusLabel(), refusalColour, "the room is gone");
    EXPECT_TRUE(
        inside(worldBox(lobby->getStatusLabel()), pictureBox(lobby, "imgs/setting_inner_bg.png"), "the lobby's line"));
    lobby->onClose(nullptr);
    settle();

    // The code's refusals, each under the code in the same label (the unknown code is 15_join_refused): the
    // two that take two lines are kept as pictures, every one is checked where it is drawn.
    Friend& creator = addFriend();
    creator.session.create(roomSetup({SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY}));
    ASSERT_TRUE(runUntil([&creator] { return creator.session.inRoom(); }));
    const std::string code = creator.session.room().code;
    JoinPanel* joinPanel = JoinPanel::create();
    joinPanel->showPanel();
    settle();
    events.textTyped(code);
    host->frame();
    stage::Node* body = joinPanel->getPanelBody();
    stage::Node* firstSlot = findNamed(joinPanel, "slot");
    stage::Node* slotCard = findNode(body, [firstSlot](stage::Node* n) {
        return dynamic_cast<stage::Sprite*>(n) != nullptr && n->getPosition() == firstSlot->getPosition();
    });
    ASSERT_NE(slotCard, nullptr);
    const struct {
        const char* name;              // of its picture; null for none
        std::function<void()> before;  // what makes the refusal
        std::function<void()> after;
        const char* key;
    } refusals[] = {
        {"43_join_no_server", [this] { server.urls.clear(); }, [this] { server.urls = {"ws://one.test/ws"}; },
         "failure_no_server"},
        {"44_join_other_version", {}, {}, "failure_version"},
        {nullptr, [&] { ASSERT_TRUE(join(addFriend(), code)); }, {}, "failure_room_full"},
        {nullptr,
         [&] {
             creator.session.start();
             ASSERT_TRUE(runUntil([&] { return creator.session.room().phase != LudoNet::RoomPhase::LOBBY; }));
         },
         {},
         "failure_started"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.key);
        if (r.before) r.before();
        joinPanel->onJoin(nullptr);
        if (std::string(r.key) == "failure_version") {
            // A server of the protocol's next version.
            rewrites.emplace_back(server.last(), [](net_test::json frame) {
                if (frame["type"] == "welcome") frame["version"] = LudoServer::PROTOCOL_VERSION + 1;
                return frame.dump();
            });
        }
        ASSERT_TRUE(runUntil([session] { return session->link() == LudoNet::Link::FAILED; }));
        host->frame();
        if (r.after) r.after();
        stage::Image shot;
        if (r.name != nullptr) {
            shot = shoot(r.name);
        } else {
            ASSERT_TRUE(host->capture(shot));
        }
        stage::Label* status = joinPanel->getStatusLabel();
        EXPECT_EQ(status->getString(), expectedText(r.key));
        expectText(shot, status, refusalColour, r.key);
        const stage::Rect box = worldBox(status);
        EXPECT_TRUE(inside(box, pictureBox(body, "imgs/setting_inner_bg.png"), "the refusal"));
        EXPECT_TRUE(apart(box, worldBox(slotCard), "the refusal and the code"));
        EXPECT_TRUE(apart(box, worldBox(findNamed(joinPanel, "join")), "the refusal and Join"));
    }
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

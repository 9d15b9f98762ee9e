/*
 * Announces a winner and offers what can follow, in two forms that share build(): a local game
 * gets restart and home, a room gets digest and home plus a line that tracks the dice check. The
 * room pointer decides the form, so it is set before build() runs and stays null for a local game.
 * Both show functions create the panel, then fill in the winner, then show it. The session is held
 * as a plain pointer and must outlive the panel, while the local board is kept alive by the
 * restart callback.
 */
#include "screens/GameOverPanel.h"

#include "app/MenuScene.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "net/RoomHost.h"
#include "net/RoomSession.h"
#include "platform/PlatformHandler.h"
#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/scene/label.h"
#include "stage/scene/rich_text.h"
#include "stage/scene/sprite.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/OroTools.h"
#include "utils/TextPlate.h"

namespace {
constexpr stage::Color4B kTitleOutline{0, 178, 255, 255};
constexpr const char* kWinnerFont = "fonts/redocn.ttf";
// A room's panel has two lines on its inner panel: the winner, and the dice check under it.
constexpr float kRoomWinnerLineY = 0.68f;
constexpr float kRoomDiceLineY = 0.48f;

}  // namespace

GameOverPanel* GameOverPanel::create() { return stage::create<GameOverPanel>(); }

void GameOverPanel::showForBoard(LudoBoard* board, int seat) {
    GameOverPanel* panel = create();
    if (panel == nullptr) return;
    // The winner line goes into the box made during creation, so this can only follow a successful
    // create().
    panel->setWinner(seat);
    // The panel keeps the board alive for as long as it can restart it.
    panel->setRestartCallback([keep = stage::Holder<LudoBoard>(board)] { keep->restartGame(); });
    panel->showPanel();
}

void GameOverPanel::showForRoom(LudoNet::RoomSession* session, int seat) {
    GameOverPanel* panel = stage::create<GameOverPanel>(session);
    if (panel == nullptr) return;
    panel->setWinner(seat);
    panel->showPanel();
}

bool GameOverPanel::init() { return BasePanel::init() && build(); }

bool GameOverPanel::init(LudoNet::RoomSession* session) {
    if (session == nullptr || !BasePanel::init()) return false;
    // Must come before build(), which picks the buttons by it; setWinner() later picks the line's
    // height by it too.
    room = session;
    return build();
}

bool GameOverPanel::build() {
    stage::Sprite* body = buildPromptBox();
    const stage::Size box = body->getContentSize();

    stage::Label* title = OroLabelUtils::createLabelWithSizeColorAndOutline(
        OroTextManager::text("str_game_over"), 0.1f * box.width, stage::Color4B::white(), 4, kTitleOutline, "");
    title->setPosition(0.5f * box.width, box.height);
    TextPlate::addUnder(body, title, TextPlate::kTitleBlue, TextPlate::kTitleOpacity);

    if (room != nullptr) {
        if (!addPromptButtons(0.23f, {{"str_digest", [this](stage::Ref*) { shareDigest(); }},
                                      {"str_backhome", [this](stage::Ref* sender) { onBackHome(sender); }}})) {
            return false;
        }
        diceCheckLabel = OroLabelUtils::createLabelWithSizeColorAndOutline(
            "", 0.045f * box.width, stage::Color4B::white(), 3, stage::Color4B(40, 40, 40, 255), "");
        // Under the winner line, both clear of the edges of the inner panel (0.39 to 0.81 of the box).
        diceCheckLabel->setPosition(0.5f * box.width, kRoomDiceLineY * box.height);
        TextPlate::addUnder(body, diceCheckLabel, TextPlate::kDark, TextPlate::kDarkOpacity);
        // Called directly once, so the label has its text before the panel is shown; the call
        // plans its own repeats.
        followDiceCheck();
        // Leaving here skips the clearing below, which is how a room's end spares the stored local
        // game.
        return true;
    }
    if (!addPromptButtons(0.23f, {{"str_restart", [this](stage::Ref* sender) { onRestart(sender); }},
                                  {"str_backhome", [this](stage::Ref* sender) { onBackHome(sender); }}})) {
        return false;
    }

    // A finished game is never resumed, even if the player goes home from here. Logged first: a log read after a
    // kill must not miss a clear that reached the store.
    stage::log("game over: the stored game is cleared");
    GameData::getInstance()->cleanIncompleteGame();
    return true;
}

void GameOverPanel::onEnter() {
    BasePanel::onEnter();
    PlatformHandler::showInterstitialAd();
}

void GameOverPanel::setWinner(int seat) {
    const stage::Size box = panelBody->getContentSize();
    stage::RichText* line = stage::RichText::create();
    // In a room the line moves up from 0.6 to 0.68 of the box, leaving space for the dice line at
    // 0.48.
    line->setPosition(0.5f * box.width, (room != nullptr ? kRoomWinnerLineY : 0.6f) * box.height);
    // The seats' colours and white would not all read on the blue: the line stands on a dark plate.
    TextPlate::addUnder(panelBody, line, TextPlate::kDark, TextPlate::kDarkOpacity);

    const float fontSize = 0.06f * box.width;
    // Only the colour falls back, to white, for a seat out of range; the text key and the picture
    // name use the seat as given, so callers pass 0 to 3. Seat 2, for example, takes
    // SEAT_COLORS[2] and the key str_seat_2.
    const stage::Color3B seatColor =
        seat >= 0 && seat < LudoRules::SEATS ? LudoBoard::SEAT_COLORS[seat].rgb() : stage::Color3B::white();

    const stage::Color3B white = stage::Color3B::white();
    // The elements are pushed in reading order: congratulation, seat name, plane, closing words.
    line->pushBackElement(
        stage::RichElement::text(0, white, 255, OroTextManager::text("str_congratulate"), kWinnerFont, fontSize));
    line->pushBackElement(stage::RichElement::text(1, seatColor, 255,
                                                   OroTextManager::text(OroTools::oroFormat("str_seat_%d", seat)),
                                                   kWinnerFont, fontSize)
                              .withOutline(stage::Color4B::white(), 2));
    stage::Sprite* plane = stage::Sprite::createWithSpriteFrameName(PlanePiece::pictureName(seat));
    line->pushBackElement(stage::RichElement::node(2, white, 255, plane));
    line->pushBackElement(
        stage::RichElement::text(3, white, 255, OroTextManager::text("result_win"), kWinnerFont, fontSize));
}

// Shows the present state of the check and looks again 0.2 s later while it is pending. Any other
// answer is final: its text stays and no further look is planned. A new state needs its own case,
// or the label would go on saying dice_checking after the polling had ended.
void GameOverPanel::followDiceCheck() {
    const char* key = "dice_checking";
    switch (room->diceCheck()) {
        case LudoNet::DiceCheck::PENDING: break;
        case LudoNet::DiceCheck::VERIFIED: key = "dice_verified"; break;
        case LudoNet::DiceCheck::MISMATCH: key = "dice_mismatch"; break;
        case LudoNet::DiceCheck::INCOMPLETE: key = "dice_incomplete"; break;
    }
    diceCheckLabel->setString(OroTextManager::text(key));
    if (room->diceCheck() != LudoNet::DiceCheck::PENDING) return;
    scheduleOnce([this](float) { followDiceCheck(); }, 0.2f, "followDiceCheck");
}

void GameOverPanel::shareDigest() {
    OroSoundEngine::getInstance()->playButtonEffect();
    const std::string digest = room->digestText();
    // Logged ahead of the test below, so the digest reaches the log even with no host to share it.
    stage::log("game over: the dice digest\n%s", digest.c_str());
    LudoNet::RoomHost* host = LudoNet::roomHost();
    if (host == nullptr || digest.empty()) return;
    // The callback captures nothing of the panel, so it does not matter whether the panel still
    // exists when the host answers.
    host->share(digest, [](bool done) {
        if (done) OroToastManager::showToastWithPlist("digest_copied");
    });
}

void GameOverPanel::onRestart(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    if (isRemoving()) return;  // one restart per panel
    removePanel();
    if (restartCallback) {
        // The local copy keeps the function, and the board held inside it, alive until the call
        // returns, even if the restart destroys this panel and its member.
        const std::function<void()> callback = restartCallback;
        callback();
    }
}

void GameOverPanel::onBackHome(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    // A finished room has nothing to go back to.
    if (room != nullptr) room->forget();
    stage::Director::getInstance()->replaceScene(MenuScene::create());
}

// A room has no restart, so the back key leads home there; in a local game it means play again.
void GameOverPanel::onKeyBackHandle() {
    if (room != nullptr) {
        onBackHome(nullptr);
    } else {
        onRestart(nullptr);
    }
}

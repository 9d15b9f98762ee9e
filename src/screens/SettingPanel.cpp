#include "screens/SettingPanel.h"

#include <cassert>
#include <new>
#include <string>

#include "app/GameScene.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoRules.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "stage/app/director.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/OroTools.h"
#include "utils/TextPlate.h"

namespace {
constexpr const char* kAlertSound = "sounds/effect_alert.mp3";
constexpr float kToastSeconds = 4.0f;

constexpr stage::Color4B kOkOutline{250, 76, 126, 255};
constexpr stage::Color4B kNumberOutlineOn{40, 117, 0, 255};
constexpr stage::Color4B kNumberOutlineOff{167, 167, 167, 255};
constexpr float kNumberFontSize = 42;

constexpr int kNumbers = 6;
constexpr int kStyles = 4;
constexpr const char* kSeatColourNames[LudoRules::SEATS] = {"green", "red", "yellow", "blue"};
// The computer caption's outline: this panel's own seat colours, not the board's.
constexpr stage::Color4B kAiOutline[LudoRules::SEATS] = {
    {0, 167, 46, 255}, {255, 23, 41, 255}, {255, 126, 0, 255}, {0, 150, 255, 255}};
// Its letters: a deep shade of the same colour, for white would not read on the card, its white rim or the blue
// area under it.
constexpr stage::Color4B kAiText[LudoRules::SEATS] = {
    {0, 56, 16, 255}, {96, 0, 8, 255}, {90, 30, 0, 255}, {0, 44, 96, 255}};
// Column centres as fractions of the body's width. Each array is read by toggle index, so it needs
// one entry per toggle of its row. The six number columns step by 0.13 and mirror about the
// middle: 0.175 + 0.825 = 1.
constexpr float kSeatX[LudoRules::SEATS] = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr float kNumberX[kNumbers] = {0.175f, 0.305f, 0.435f, 0.565f, 0.695f, 0.825f};
constexpr float kStyleX[kStyles] = {0.2f, 0.4f, 0.6f, 0.8f};

// These values are the item order in createNumberToggle and are compared directly with the
// selected index, so the two have to change together.
enum NumberState : unsigned { kEnabled = 0, kDisabled = 1 };

void play(const char* file) { OroSoundEngine::getInstance()->playEffect(file); }

/// A seat toggle's item index is the seat's player type.
int playerTypeOf(const stage::MenuItemToggle& toggle) { return static_cast<int>(toggle.getSelectedIndex()); }

std::string frameName(const char* prefix, int seat) { return std::string(prefix) + kSeatColourNames[seat] + ".png"; }

// The position is in the parent's own coordinates, so half its size is its middle wherever the
// parent stands. The parent must have its final size by now.
void addCentred(stage::Node* parent, stage::Node* child) {
    const stage::Size size = parent->getContentSize();
    child->setPosition(size.width / 2, size.height / 2);
    parent->addChild(child);
}

/// The looks of a seat, in player-type order: person, computer (with its caption), empty (covered, crossed), and
/// in the room form a friend's (the person's card with its caption).
stage::MenuItemToggle* createSeatToggle(int seat, bool withFriend) {
    stage::MenuItemSprite* person = OroButtonUtils::createScaleBtn(frameName("setting_player_", seat), "");

    stage::MenuItemSprite* computer = OroButtonUtils::createScaleBtn(frameName("icon_ai_", seat), "");
    const stage::Size size = computer->getContentSize();
    stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(
        OroTextManager::text("str_ai"), 0.3f * size.width, kAiText[seat], 4, kAiOutline[seat], "");
    caption->setPosition(0.5f * size.width, 0.1f * size.height);
    computer->addChild(caption);

    stage::MenuItemSprite* empty = OroButtonUtils::createScaleBtn(frameName("setting_player_", seat), "");
    addCentred(empty, stage::Sprite::createWithSpriteFrameName("setting_player_cover.png"));
    addCentred(empty, stage::Sprite::createWithSpriteFrameName(frameName("icon_x_", seat)));

    stage::MenuItemToggle* toggle = stage::MenuItemToggle::create(person);
    assert(toggle != nullptr && "a toggle of a button is never null");
    toggle->addSubItem(computer);
    toggle->addSubItem(empty);
    if (withFriend) {
        // On the card's own colour no letters read (a yellow card takes white ones, a red one dark ones): white ones on
        // the dark plate of the menu's captions.
        stage::MenuItemSprite* friendSeat = OroButtonUtils::createScaleBtn(frameName("setting_player_", seat), "");
        stage::Label* friendCaption = OroLabelUtils::createLabelWithSizeColorAndOutline(
            OroTextManager::text("str_friend_seat"), 0.24f * size.width, stage::Color4B::white(), 4, kAiText[seat], "");
        friendCaption->setPosition(0.5f * size.width, 0.1f * size.height);
        TextPlate::addUnder(friendSeat, friendCaption, TextPlate::kDark, TextPlate::kDarkOpacity);
        toggle->addSubItem(friendSeat);
    }
    return toggle;
}

stage::MenuItemToggle* createNumberToggle(int number) {
    const std::string caption = OroTools::oroFormat("%d", number);
    stage::MenuItemToggle* toggle = stage::MenuItemToggle::create(
        OroButtonUtils::createScaleBtnWithLabel("numbg_nor.png", caption, kNumberFontSize, stage::Color4B::white(), 3,
                                                kNumberOutlineOn, stage::Vec2(0.5f, 0.5f)));
    assert(toggle != nullptr && "a toggle of a button is never null");
    // Added second, so it gets index 1, kDisabled. Only the background and the outline differ; the
    // number stays readable.
    toggle->addSubItem(OroButtonUtils::createScaleBtnWithLabel("numbg_dis.png", caption, kNumberFontSize,
                                                               stage::Color4B::white(), 3, kNumberOutlineOff,
                                                               stage::Vec2(0.5f, 0.5f)));
    return toggle;
}

// Anchored at the middle of its left edge, so x is where the text begins and headings line up
// whatever their length.
stage::Label* createHeading(const char* key, float fontSize, float x, float y) {
    stage::Label* heading = OroLabelUtils::createLabelWithFontSizeAndColor(OroTextManager::text(key), fontSize,
                                                                           stage::Color4B::white(), "");
    heading->setAnchorPoint(stage::Vec2(0, 0.5f));
    heading->setPosition(x, y);
    return heading;
}
}  // namespace

SettingPanel* SettingPanel::create() { return stage::create<SettingPanel>(); }

SettingPanel* SettingPanel::createForRoom() {
    auto* panel = new (std::nothrow) SettingPanel();
    if (panel == nullptr) return nullptr;
    panel->roomMode = true;
    if (!panel->init()) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

bool SettingPanel::init() {
    if (!BasePanel::init()) return false;
    stage::Menu* menu = buildTallBox(roomMode ? "setting_room_title" : "setting_title");
    const stage::Size box = panelBody->getContentSize();

    stage::MenuItemSprite* close = OroButtonUtils::createFlashBtn("btn_close.png", "btn_close_light.png", "");
    close->setCallback([this](stage::Ref* sender) { onClose(sender); });
    close->setPosition(0.93f * box.width, 0.95f * box.height);
    menu->addChild(close);

    stage::MenuItemSprite* ok = GameLogic::createLabelLightBtn(
        "btn_purple.png", "btn_purple_light.png", OroTextManager::text(roomMode ? "room_create" : "str_ok"),
        stage::Color4B::white(), kOkOutline);
    ok->setName("ok");
    ok->setCallback([this](stage::Ref* sender) { onOk(sender); });
    ok->setPosition(0.5f * box.width, 0.1f * box.height);
    menu->addChild(ok);

    addSeatRow(menu);
    addTakeOffRow(menu);
    addPlaneRow();
    addFinishSwitch(menu);
    presetFromStore();
    return true;
}

// Scales with the body, so text keeps its proportion to the box: a body 600 wide gives 30, and the
// finish text at 0.75 of that gives 22.5.
float SettingPanel::headingSize() const { return 0.05f * panelBody->getContentSize().width; }

// Appends the toggles in index order, so the vector must start empty for playerToggles[seat] to be
// that seat. All measures in the row are fractions and are turned into positions here.
void SettingPanel::addToggleRow(stage::Menu* menu, const ToggleRow& row) {
    const float W = panelBody->getContentSize().width;
    const float H = panelBody->getContentSize().height;
    panelBody->addChild(createHeading(row.headingKey, headingSize(), 0.12f * W, row.headingY * H));
    for (int index = 0; index < row.count; ++index) {
        stage::MenuItemToggle* toggle = row.create(index);
        assert(toggle != nullptr && "the rows' toggles are never null");
        toggle->setTag(index);
        toggle->setCallback(row.handler);
        toggle->setPosition(row.x[index] * W, row.y * H);
        menu->addChild(toggle);
        row.toggles->emplace_back(toggle);
    }
}

void SettingPanel::addSeatRow(stage::Menu* menu) {
    const bool withFriend = roomMode;
    addToggleRow(menu, {"setting_role", 0.82f, 0.725f, LudoRules::SEATS, kSeatX,
                        [withFriend](int seat) { return createSeatToggle(seat, withFriend); },
                        [this](stage::Ref* sender) { onChoosePlayer(sender); }, &playerToggles});
}

// Indices run from 0 while the captions run from 1: index 0 creates the toggle that shows 1, and
// flyNumberToggles[5] is the number 6.
void SettingPanel::addTakeOffRow(stage::Menu* menu) {
    addToggleRow(menu, {"setting_fly_num", 0.61f, 0.54f, kNumbers, kNumberX,
                        [](int index) { return createNumberToggle(index + 1); },
                        [this](stage::Ref* sender) { onChooseFlyNumber(sender); }, &flyNumberToggles});
}

// Each button is registered twice: the body displays it, and the group ties it to the others as
// one choice. That is why this row does not go through addToggleRow.
void SettingPanel::addPlaneRow() {
    const float W = panelBody->getContentSize().width;
    const float H = panelBody->getContentSize().height;
    panelBody->addChild(createHeading("setting_plane", headingSize(), 0.12f * W, 0.45f * H));
    planeGroup = stage::RadioButtonGroup::create();
    panelBody->addChild(planeGroup);
    for (int style = 0; style < kStyles; ++style) {
        stage::RadioButton* button = stage::RadioButton::create(OroTools::oroFormat("plane_dis_%d.png", style),
                                                                OroTools::oroFormat("plane_%d.png", style));
        // The tag carries the style number: onChoosePlane stores it and presetFromStore searches
        // for it.
        button->setTag(style);
        button->setPosition(kStyleX[style] * W, 0.36f * H);
        button->addEventListener(
            [this](stage::RadioButton* sender, stage::RadioButton::EventType type) { onChoosePlane(sender, type); });
        panelBody->addChild(button);
        planeGroup->addRadioButton(button);
    }
}

void SettingPanel::addFinishSwitch(stage::Menu* menu) {
    const float W = panelBody->getContentSize().width;
    const float H = panelBody->getContentSize().height;
    stage::Label* finishText = OroLabelUtils::createLabelWithFontSizeAndColor(
        OroTextManager::text("setting_move_end"), 0.75f * headingSize(), stage::Color4B::white(), "");
    // The width limit has to be set before the height is read below, because wrapping decides how
    // tall the block is.
    finishText->setMaxLineWidth(0.5f * W);
    // Anchored at its top left corner, so further lines grow downwards from y. In a body 1000
    // high, a block 60 high runs from 280 down to 220 and the switch sits at 250.
    finishText->setAnchorPoint(stage::Vec2(0, 1));
    finishText->setPosition(0.12f * W, 0.28f * H);
    panelBody->addChild(finishText);

    endSwitch = GameLogic::createSwitchBtn();
    endSwitch->setCallback([this](stage::Ref* sender) { onEndSwitch(sender); });
    // Centred beside the text block however many lines it wraps onto.
    endSwitch->setPosition(0.8f * W, 0.28f * H - finishText->getContentSize().height / 2);
    menu->addChild(endSwitch);
}

void SettingPanel::presetFromStore() {
    // No sound, no handler.
    GameData* data = GameData::getInstance();
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        playerToggles[seat]->setSelectedIndex(static_cast<unsigned>(data->getPlayerType(seat)));
    }
    for (int index = 0; index < kNumbers; ++index) {
        flyNumberToggles[index]->setSelectedIndex(data->getFlyNumberState(index) ? kEnabled : kDisabled);
    }
    for (int i = 0; i < planeGroup->getNumberOfRadioButtons(); ++i) {
        stage::RadioButton* button = planeGroup->getRadioButtonByIndex(i);
        if (button->getTag() == data->getPlaneStyle()) planeGroup->setSelectedButtonWithoutEvent(button);
    }
    endSwitch->setSelectedIndex(data->getIsStractMove() ? 1 : 0);
    if (roomMode) presetRoomSeats();
}

void SettingPanel::presetRoomSeats() {
    int person = -1;
    for (int seat = 0; seat < LudoRules::SEATS && person < 0; ++seat) {
        if (playerTypeOf(*playerToggles[seat]) == LudoRules::PLAYER_PERSON) person = seat;
    }
    if (person < 0) person = 0;
    roomSeatIndex.assign(LudoRules::SEATS, LudoRules::PLAYER_COMPUTER);
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        const int type = playerTypeOf(*playerToggles[seat]);
        unsigned index = static_cast<unsigned>(type);
        if (seat == person) {
            index = LudoRules::PLAYER_PERSON;
        } else if (type == LudoRules::PLAYER_PERSON) {
            index = FRIEND_INDEX;  // another player at this table plays from a device of their own
        }
        playerToggles[seat]->setSelectedIndex(index);
        roomSeatIndex[static_cast<std::size_t>(seat)] = index;
    }
    // A single seat with someone in it would make no game.
    if (occupiedSeats() < 2) {
        const int other = person == 0 ? 1 : 0;
        playerToggles[other]->setSelectedIndex(LudoRules::PLAYER_COMPUTER);
        roomSeatIndex[static_cast<std::size_t>(other)] = LudoRules::PLAYER_COMPUTER;
    }
}

LudoServer::Setup SettingPanel::roomSetup() const {
    LudoServer::Setup setup;
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        const unsigned index = playerToggles[seat]->getSelectedIndex();
        setup.seats[static_cast<std::size_t>(seat)] = index == FRIEND_INDEX               ? LudoNet::SeatKind::FRIEND
                                                      : index == LudoRules::PLAYER_PERSON ? LudoNet::SeatKind::PERSON
                                                      : index == LudoRules::PLAYER_COMPUTER
                                                          ? LudoNet::SeatKind::COMPUTER
                                                          : LudoNet::SeatKind::EMPTY;
    }
    for (int index = 0; index < kNumbers; ++index) {
        setup.flyNumbers[static_cast<std::size_t>(index)] =
            flyNumberToggles[index]->getSelectedIndex() == kEnabled ? 1 : 0;
    }
    setup.exactFinish = endSwitch->getSelectedIndex() == 1;
    const int selected = planeGroup->getSelectedButtonIndex();
    if (selected >= 0) setup.planeStyle = planeGroup->getRadioButtonByIndex(selected)->getTag();
    return setup;
}

// Seat and number choices not confirmed with OK go with the toggles, since they are held nowhere
// else.
void SettingPanel::onClose(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    removePanel();
}

// Null is fine here because onClose ignores its sender.
void SettingPanel::onKeyBackHandle() { onClose(nullptr); }

void SettingPanel::onChooseRoomSeat(stage::MenuItemToggle* toggle) {
    const auto seat = static_cast<std::size_t>(toggle->getTag());
    const unsigned before = roomSeatIndex[seat];
    if (before == LudoRules::PLAYER_PERSON) {
        // This device's seat: the only person of the room.
        toggle->setSelectedIndex(before);
        OroSoundEngine::getInstance()->playButtonEffect();
        OroToastManager::showToastWithPlist("room_your_seat", kToastSeconds);
        return;
    }
    const unsigned next = before == LudoRules::PLAYER_COMPUTER ? FRIEND_INDEX
                          : before == FRIEND_INDEX             ? static_cast<unsigned>(LudoRules::PLAYER_EMPTY)
                                                               : static_cast<unsigned>(LudoRules::PLAYER_COMPUTER);
    toggle->setSelectedIndex(next);
    if (next == static_cast<unsigned>(LudoRules::PLAYER_EMPTY) && occupiedSeats() < 2) {
        play(kAlertSound);
        OroToastManager::showToast(OroTextManager::text("least_two_player"), kToastSeconds);
        toggle->setSelectedIndex(LudoRules::PLAYER_COMPUTER);
        roomSeatIndex[seat] = LudoRules::PLAYER_COMPUTER;
        return;
    }
    OroSoundEngine::getInstance()->playButtonEffect();
    roomSeatIndex[seat] = next;
}

// Counts from the toggles, not the store, so the tap being handled is already included.
int SettingPanel::occupiedSeats() const {
    int count = 0;
    for (const auto& toggle : playerToggles) {
        if (playerTypeOf(*toggle) != LudoRules::PLAYER_EMPTY) ++count;
    }
    return count;
}

int SettingPanel::enabledNumbers() const {
    int count = 0;
    for (const auto& toggle : flyNumberToggles) {
        if (toggle->getSelectedIndex() == kEnabled) ++count;
    }
    return count;
}

void SettingPanel::onChoosePlayer(stage::Ref* sender) {
    auto* toggle = dynamic_cast<stage::MenuItemToggle*>(sender);
    if (toggle == nullptr) return;
    if (roomMode) {
        onChooseRoomSeat(toggle);
        return;
    }
    if (playerTypeOf(*toggle) == LudoRules::PLAYER_PERSON || occupiedSeats() >= 2) {
        OroSoundEngine::getInstance()->playButtonEffect();
        return;
    }
    play(kAlertSound);
    OroToastManager::showToast(OroTextManager::text("least_two_player"), kToastSeconds);
    toggle->setSelectedIndex(LudoRules::PLAYER_COMPUTER);
}

// Enabling a number is accepted at once; disabling needs another number still enabled. If 6 is the
// only one enabled, tapping it gives a count of 0 and it is switched back on.
void SettingPanel::onChooseFlyNumber(stage::Ref* sender) {
    auto* toggle = dynamic_cast<stage::MenuItemToggle*>(sender);
    if (toggle == nullptr) return;
    if (toggle->getSelectedIndex() == kEnabled || enabledNumbers() >= 1) {
        OroSoundEngine::getInstance()->playButtonEffect();
        return;
    }
    OroToastManager::showToastWithPlist("least_one_fly_num", kToastSeconds);
    play(kAlertSound);
    toggle->setSelectedIndex(kEnabled);
}

void SettingPanel::onChoosePlane(stage::RadioButton* radioButton, stage::RadioButton::EventType eventType) {
    if (radioButton == nullptr || eventType != stage::RadioButton::EventType::Selected) return;
    OroSoundEngine::getInstance()->playButtonEffect();
    // A room's style goes with the room; the local game's stays.
    if (!roomMode) GameData::getInstance()->setPlaneStyle(radioButton->getTag());
}

void SettingPanel::onEndSwitch(stage::Ref* sender) {
    auto* toggle = dynamic_cast<stage::MenuItemToggle*>(sender);
    if (toggle == nullptr) return;
    OroSoundEngine::getInstance()->playButtonEffect();
    if (!roomMode) GameData::getInstance()->setIsStractMove(toggle->getSelectedIndex() == 1);
}

void SettingPanel::onOk(stage::Ref*) {
    bool tooFewPlayers = false;
    if (occupiedSeats() < 2) {
        OroToastManager::showToastWithPlist("least_two_player", kToastSeconds);
        tooFewPlayers = true;
    }
    if (enabledNumbers() == 0) {
        OroToastManager::showToastWithPlist("least_one_fly_num", kToastSeconds);
        play(kAlertSound);
        return;
    }
    if (tooFewPlayers) {
        play(kAlertSound);
        return;
    }
    OroSoundEngine::getInstance()->playButtonEffect();

    if (roomMode) {
        LudoNet::RoomSession::getInstance()->create(roomSetup());
        removePanel();
        if (RoomPanel* room = RoomPanel::create()) room->showPanel();
        return;
    }
    GameData* data = GameData::getInstance();
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        data->setPlayerType(seat, playerTypeOf(*playerToggles[seat]));
    }
    for (int index = 0; index < kNumbers; ++index) {
        data->setFlyNumberState(index, flyNumberToggles[index]->getSelectedIndex() == kEnabled);
    }
    data->saveData();
    if (data->isIncompleteGameUnoffered()) {
        // The store has just become readable and holds a game the menu could not offer: ask before a new one.
        removePanel();
        MenuLayer::askAboutIncompleteGame();
        return;
    }
    // The panel is not popped out: it goes with the menu scene.
    stage::Director::getInstance()->replaceScene(GameScene::create());
}

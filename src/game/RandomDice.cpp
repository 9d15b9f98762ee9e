/*
 * Turns a tap or a given number into an animated dice roll, and keeps the one random generator
 * that every dice in the process draws from. A press must begin, stay and end on the picture. The
 * release then draws a number here, or asks the roll request and spins until rollTo brings the
 * answer. Either way rollTo plays the number, in an action sequence that runs showFace and then
 * rollEnded. The flag `rounding` spans that sequence and blocks new presses until the callback has
 * returned.
 */
#include "game/RandomDice.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "stage/action/basic_actions.h"
#include "stage/base/random.h"
#include "stage/event/touch.h"
#include "stage/scene/animation.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "utils/OroAnimationManager.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"

namespace {
constexpr int kRollFrames = 3;
constexpr float kRollFrameDelay = 0.08f;
constexpr unsigned kRollRepeats = 3;
constexpr float kFacePause = 0.8f;
constexpr stage::Color4B kRollLabelColor{0, 186, 255, 255};

struct DiceGenerator {
    stage::Random random{stage::entropySeed()};
    std::optional<uint64_t> requested;
};

// Built on the first call, which is when the entropy seed is read; later calls share the same
// generator and pending request.
DiceGenerator& generator() {
    static DiceGenerator instance;
    return instance;
}
}  // namespace

int RandomDice::drawNumber() { return generator().random.between(1, 6); }

void RandomDice::requestSeed(uint64_t seed) { generator().requested = seed; }

void RandomDice::reseed() {
    DiceGenerator& g = generator();
    if (!g.requested) return;
    g.random.reseed(*g.requested);
    g.requested.reset();
}

void RandomDice::setSeed(uint64_t seed) { generator().random.reseed(seed); }

std::string RandomDice::generatorState() {
    std::string text;
    for (const uint64_t word : generator().random.state()) {
        // Sixteen digits and the terminator. The zero padding keeps every word the same length,
        // which restoreGeneratorState relies on.
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016" PRIx64, word);
        if (!text.empty()) text += '-';
        text += digits;
    }
    return text;
}

bool RandomDice::restoreGeneratorState(const std::string& text) {
    // The text comes back from the store, which a user can edit: exactly four words of sixteen digits.
    constexpr std::size_t kWordDigits = 16;
    if (text.size() != 4 * kWordDigits + 3) return false;
    uint64_t words[4] = {};
    for (std::size_t w = 0; w < 4; ++w) {
        // Words start at 0, 17, 34 and 51, so the separators checked below sit at 16, 33 and 50.
        const std::size_t at = w * (kWordDigits + 1);
        if (w > 0 && text[at - 1] != '-') return false;
        for (std::size_t k = 0; k < kWordDigits; ++k) {
            const char c = text[at + k];
            // Capitals are refused, since generatorState writes lower case only.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            words[w] = words[w] << 4 | static_cast<uint64_t>(digit);
        }
    }
    // An all-zero state would draw zeros for ever.
    if ((words[0] | words[1] | words[2] | words[3]) == 0) return false;
    // Assigned only after every check has passed, so a rejected text leaves the running sequence
    // as it was.
    generator().random = stage::Random(words[0], words[1], words[2], words[3]);
    return true;
}

RandomDice* RandomDice::create() { return stage::create<RandomDice>(); }

bool RandomDice::init() {
    if (!Node::init()) return false;
    diceSprite = stage::Sprite::createWithSpriteFrameName("dice_roll.png");
    diceSprite->setPosition(0, 0);
    addChild(diceSprite);
    const stage::Size size = diceSprite->getContentSize();
    // Centred on the node's origin, where the sprite is placed: a picture 100 wide is touched from
    // x -50 to 50.
    touchRect = stage::Rect(-size.width / 2, -size.height / 2, size.width, size.height);

    rollLabel = OroLabelUtils::createLabelWithSizeColorAndOutline(
        OroTextManager::getInstance()->getStringByName("str_roll"), 0.25f * size.width, kRollLabelColor, 2,
        stage::Color4B::white(), "");
    rollLabel->setPosition(0.02f * size.width, -0.02f * size.height);
    addChild(rollLabel);
    return true;
}

void RandomDice::setDiceOwner(int seat) {
    diceSprite->stopAllActions();  // a spin that waited for a room's answer that did not come
    rollLabel->setVisible(true);
    diceSprite->setSpriteFrame("dice_roll.png");
    // Any other seat number keeps the label's earlier colour.
    if (seat >= 0 && seat < 4) rollLabel->setTextColor(LudoBoard::SEAT_COLORS[seat]);
}

void RandomDice::withdraw() {
    canClick = false;
    rollLabel->setVisible(false);
}

void RandomDice::randomADiceNumber() { rollTo(drawNumber()); }

void RandomDice::rollTo(int number) {
    // A spin that waited for the number, if any, gives way to the roll's own.
    diceSprite->stopAllActions();
    OroSoundEngine::getInstance()->playEffect("sounds/effect_dice.mp3");
    rounding = true;
    diceNumber = number;
    rollLabel->setVisible(false);

    stage::Animation* animation =
        OroAnimationManager::getInstance()->getAnimationByName("dice_roll", kRollFrames, kRollFrameDelay);
    assert(animation != nullptr && "the animation manager's animations are never null");
    stage::FiniteTimeAction* spin = stage::Animate::create(animation);
    diceSprite->runAction(stage::Sequence::create({
        stage::Repeat::create(spin, kRollRepeats),
        stage::CallFunc::create([this] { showFace(); }),
        stage::DelayTime::create(kFacePause),
        stage::CallFunc::create([this] { rollEnded(); }),
    }));
}

void RandomDice::showFace() {
    char frame[50];
    std::snprintf(frame, sizeof frame, "dice_point_%d.png", diceNumber);
    diceSprite->setSpriteFrame(frame);
    if (diceNumber == 6) OroSoundEngine::getInstance()->playEffect("sounds/effect_six.mp3");
}

// The holder keeps the dice alive to the end of this method: the callback may drop the last other
// reference, and `rounding` is still written after it.
void RandomDice::rollEnded() {
    // The callback runs while `rounding` is still set, so a tap during it is refused; it may replace itself.
    stage::Holder<RandomDice> keep(this);
    DiceOverCallback callback = diceOverCallback;
    if (callback) callback(this);
    rounding = false;
}

bool RandomDice::isBeTouched(stage::Touch* touch) const {
    return touchRect.containsPoint(convertTouchToNodeSpace(touch));
}

bool RandomDice::onTouchBeganHandle(stage::Touch* touch) {
    if (!canClick || rounding || !isBeTouched(touch)) return false;
    touching = true;
    return true;
}

void RandomDice::onTouchMovedHandle(stage::Touch* touch) {
    // Sliding off drops the press for good; sliding back on does not revive it, so the release
    // does nothing.
    if (touching && !isBeTouched(touch)) touching = false;
}

void RandomDice::onTouchCancelledHandle(stage::Touch*) { touching = false; }

bool RandomDice::onTouchEndedHandle(stage::Touch* touch) {
    if (!touching || !isBeTouched(touch)) return false;
    touching = false;
    if (!rollRequest) {
        randomADiceNumber();
        return true;
    }
    // Withdrawn before the request goes out, so a second tap cannot send another while the answer
    // is pending.
    withdraw();
    const std::function<bool()> request = rollRequest;  // the request may replace itself
    // A request that calls rollTo before it returns has already set `rounding`; an endless spin
    // started then would run alongside that roll.
    if (!request() || rounding) return true;
    stage::Animation* animation =
        OroAnimationManager::getInstance()->getAnimationByName("dice_roll", kRollFrames, kRollFrameDelay);
    assert(animation != nullptr && "the animation manager's animations are never null");
    // This spin leaves `rounding` unset and has no end of its own: stopAllActions in rollTo or
    // setDiceOwner stops it.
    diceSprite->runAction(stage::RepeatForever::create(stage::Animate::create(animation)));
    return true;
}

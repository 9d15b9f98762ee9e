// The dice: a node on the board picture that shows the dice and, for a person whose turn it is, a "roll" label in
// that seat's colour. A roll animates, draws 1..6 from the dice's generator, shows the face, waits a moment and
// calls the callback the board has set. The dice knows nothing of turns: the board says when it may be tapped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "stage/base/geometry.h"
#include "stage/scene/node.h"

namespace stage {
class Label;
class Sprite;
class Touch;
}  // namespace stage

class RandomDice : public stage::Node {
public:
    /// Called with the dice as the sender when a roll has ended.
    using DiceOverCallback = std::function<void(stage::Ref* sender)>;

    /// Shows "dice_roll.png" with a hidden-until-owned label. Autoreleased; null when creation fails.
    static RandomDice* create();
    bool init() override;

    /// The number of the last roll, 1..6 (0 before the first).
    virtual int getDiceNumber() const { return diceNumber; }
    /// A copy of the callback.
    virtual DiceOverCallback getDiceOverCallback() const { return diceOverCallback; }
    /// Replaces the callback.
    virtual void setDiceOverCallback(DiceOverCallback callback) { diceOverCallback = std::move(callback); }

    /// Shows the roll label in the seat's colour over the unrolled dice.
    void setDiceOwner(int seat);
    /// Not this device's to roll (any more): no label, no tap.
    void withdraw();
    void setCanClick(bool on) { canClick = on; }
    bool isCanClick() const { return canClick; }
    /// True from the start of a roll until its callback has returned.
    bool isRounding() const { return rounding; }
    /// Rolls: the number is drawn now, shown after 0.72 s of animation, reported 0.8 s later (1.52 s in all).
    void randomADiceNumber();
    /// The same roll with a number drawn elsewhere (a room's server): shown and reported as randomADiceNumber's.
    void rollTo(int number);
    /// When set, a tap on the dice asks this instead of rolling, and the dice spins until rollTo gives the number
    /// (a room's roll is drawn by its server); a request that answers false was not taken, and the dice stays
    /// still, withdrawn. Empty: a tap rolls here.
    void setRollRequest(std::function<bool()> request) { rollRequest = std::move(request); }
    /// The invitation label (hidden while rolling).
    stage::Label* getRollLabel() const { return rollLabel; }

    // The dice's generator, one for the process (xoshiro256**). It is seeded once from the operating system's
    // entropy, so that no roll can be foretold and no two programs share their dice; a seed given for a replay
    // (--seed, the driver's seed, tests) makes every roll of a game reproducible.

    /// The next number 1..6: uniform, without modulo bias, with no weighting and no memory of earlier rolls.
    static int drawNumber();
    /// Asks for `seed` to restart the sequence at the next reseed point (the menu's creation or a game's start).
    static void requestSeed(uint64_t seed);
    /// The reseed point: restarts the sequence from a requested seed, once; without one it leaves it alone.
    static void reseed();
    /// Restarts the sequence from `seed` at once.
    static void setSeed(uint64_t seed);
    /// The generator's whole state as text (four 16-digit hexadecimal words joined by '-'): kept beside a saved
    /// game, so that the game resumed rolls exactly what it would have rolled.
    static std::string generatorState();
    /// Goes on from a state that generatorState wrote; false (the generator untouched) for any other text.
    static bool restoreGeneratorState(const std::string& text);

    // Touch handlers, called by the board's listener; points are tested in the dice's own space.
    bool onTouchBeganHandle(stage::Touch* touch);
    void onTouchMovedHandle(stage::Touch* touch);
    void onTouchCancelledHandle(stage::Touch* touch);
    bool onTouchEndedHandle(stage::Touch* touch);
    /// Whether the touch lies on the dice picture, whatever the flags.
    bool isBeTouched(stage::Touch* touch) const;

    RandomDice() = default;

private:
    void showFace();
    void rollEnded();

    int diceNumber = 0;
    DiceOverCallback diceOverCallback;
    std::function<bool()> rollRequest;
    stage::Sprite* diceSprite = nullptr;  // child
    stage::Label* rollLabel = nullptr;    // child
    stage::Rect touchRect;
    bool touching = false;
    bool rounding = false;
    bool canClick = false;
};

// Joining a room with its code: six characters of the rooms' alphabet, typed on the page's own input (a phone's
// keyboard comes with it) or as keys on a desktop, then Join. The panel waits for the session's answer: a seat opens
// the lobby (or the game, when it has begun), a refusal is said under the code.
#pragma once

#include <string>

#include "net/RoomSession.h"
#include "screens/BasePanel.h"

namespace stage {
class EventListenerKeyboard;
class Label;
class Sprite;
}  // namespace stage

class JoinPanel : public BasePanel, public LudoNet::RoomSession::Listener {
public:
    /// The characters a code has; RoomSession::join takes them in upper case.
    static constexpr std::size_t CODE_LENGTH = 6;

    /// The empty input. Autoreleased; null when creation fails.
    static JoinPanel* create();
    /// The input holding `code` (an invite's), joining at once.
    static JoinPanel* createJoining(const std::string& code);
    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// `code` with `typed` appended as the input takes it: lower case raised, characters outside the rooms'
    /// alphabet dropped, nothing past CODE_LENGTH.
    static std::string appendTyped(std::string code, const std::string& typed);

    /// Typed text (the desktop's keys) and the page's input both come here.
    void typeText(const std::string& typed);
    /// Backspace: the last character goes.
    void deleteLast();
    /// Replaces the whole code (the page's input tells its text as a whole).
    void setCode(const std::string& text);
    const std::string& getCode() const { return code; }
    /// The line under the code: the hint, "Joining…", or why the room could not be had.
    stage::Label* getStatusLabel() const { return statusLabel; }

    /// A short code is refused with a toast; a whole one is asked of the session.
    void onJoin(stage::Ref* sender);
    void onClose(stage::Ref* sender);
    void onKeyBackHandle() override;
    void roomUpdated() override;

    JoinPanel() = default;

private:
    void showCode();
    void showStatus(const std::string& text, bool failure);
    void listenToKeys();

    std::string code;
    bool joining = false;
    bool pageInput = false;   // the page shows its own input, whose text this panel mirrors
    std::string pendingCode;  // an invite's, joined on entering
    stage::Label* slots[CODE_LENGTH] = {};
    stage::Sprite* slotCards[CODE_LENGTH] = {};
    stage::Label* statusLabel = nullptr;
};

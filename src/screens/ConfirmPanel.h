// The two-button question box: a message with a confirming button on the left and a cancelling one on the right,
// each running the opener's callback before the box pops out.
#pragma once

#include <functional>
#include <string>

#include "screens/BasePanel.h"

namespace stage {
class Label;
}  // namespace stage

class ConfirmPanel : public BasePanel {
public:
    /// The box with the two buttons captioned by the texts of `confirmKey` and `cancelKey` and an empty message.
    /// Autoreleased; null when creation fails.
    static ConfirmPanel* create(std::string confirmKey, std::string cancelKey);
    /// The creation step (the base step keeps the plain panel's): backdrop, box, message and button row.
    bool initPanel(std::string confirmKey, std::string cancelKey);

    /// Shown verbatim (not a text key); lines wider than 0.8 x the box wrap.
    void setMessage(const std::string& text);
    void setConfirmCallback(const std::function<void()>& callback) { confirmCallback = callback; }
    void setCancelCallback(const std::function<void()>& callback) { cancelCallback = callback; }

    /// Button sound, the confirm callback if set, then the pop-out. A press once the pop-out has started only
    /// sounds.
    void onConfirm(stage::Ref* sender);
    /// Button sound, the cancel callback if set, then the pop-out.
    void onCancel(stage::Ref* sender);
    /// The back key dismisses the question with the button sound, answering neither way.
    void onKeyBackHandle() override;

    /// The message label (a child of the body).
    stage::Label* getMessageLabel() const { return messageLabel; }

    ConfirmPanel() = default;

private:
    void answer(const std::function<void()>& callback);

    std::function<void()> confirmCallback;
    std::function<void()> cancelCallback;
    stage::Label* messageLabel = nullptr;
};

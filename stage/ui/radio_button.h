// Radio buttons: a background picture with a selected picture over it, kept exclusive by a group.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stage/scene/node.h"

namespace stage {

class RadioButtonGroup;
class Sprite;
class Touch;

class RadioButton : public Node {
public:
    enum class EventType { Selected, Unselected };
    using Callback = std::function<void(RadioButton* sender, EventType type)>;

    /// Both pictures are sprite frames; centred on its position, as large as the background. Never null (a
    /// missing frame leaves that picture empty).
    static RadioButton* create(const std::string& backgroundFrame, const std::string& selectedFrame);
    bool init(const std::string& backgroundFrame, const std::string& selectedFrame);
    void onEnter() override;
    void onExit() override;

    /// Called when a tap or the group changes the selection (never for the initial state set in code).
    void addEventListener(Callback callback) { callback_ = std::move(callback); }
    bool isSelected() const { return selected_; }
    /// Sets the look without sending an event.
    void setSelected(bool selected);
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

private:
    friend class RadioButtonGroup;
    void notify(EventType type);
    void onTapped();
    bool hits(const Touch* touch) const;

    Sprite* background_ = nullptr;
    Sprite* check_ = nullptr;
    Callback callback_;
    RadioButtonGroup* group_ = nullptr;
    bool selected_ = false;
    bool enabled_ = true;
    bool touching_ = false;
};

/// Keeps exactly one of its buttons selected. The buttons stay children of their own parents.
class RadioButtonGroup : public Node {
public:
    using Callback = std::function<void(RadioButton* selected, int index)>;

    /// Never null.
    static RadioButtonGroup* create();
    bool init() override;
    ~RadioButtonGroup() override;

    /// The first button added becomes the selected one.
    void addRadioButton(RadioButton* button);
    int getNumberOfRadioButtons() const { return static_cast<int>(buttons_.size()); }
    RadioButton* getRadioButtonByIndex(int index) const;
    int getSelectedButtonIndex() const;
    /// Selects without sending events (initial states).
    void setSelectedButtonWithoutEvent(RadioButton* button);
    void setSelectedButtonWithoutEvent(int index);
    /// Told after every change made by a tap.
    void addEventListener(Callback callback) { callback_ = std::move(callback); }

private:
    friend class RadioButton;
    void select(RadioButton* button, bool sendEvents);

    std::vector<Holder<RadioButton>> buttons_;
    Callback callback_;
};

}  // namespace stage

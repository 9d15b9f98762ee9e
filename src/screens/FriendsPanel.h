// The way into rooms from the menu: create one (the settings in their room form) or join one with its code.
#pragma once

#include "screens/BasePanel.h"

class FriendsPanel : public BasePanel {
public:
    /// Autoreleased; null when creation fails.
    static FriendsPanel* create();
    bool init() override;

    /// Closes this panel and opens the settings for a new room.
    void onCreate(stage::Ref* sender);
    /// Closes this panel and opens the code's input.
    void onJoin(stage::Ref* sender);
    /// Button sound, then the pop-out.
    void onClose(stage::Ref* sender);
    void onKeyBackHandle() override;

    FriendsPanel() = default;
};

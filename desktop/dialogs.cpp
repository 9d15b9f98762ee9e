/*
 * Shows a blocking SDL message box and turns its outcome into an index into the caller's button
 * list, with the cancel index standing in when no button was chosen.
 */
#include "desktop/dialogs.h"

#include <SDL.h>

#include "stage/base/log.h"

namespace desktop {

int SdlDialogs::choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int defaultChoice, int cancelChoice) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The id is the button's position, so SDL's answer needs no lookup: with {"Quit", "Stay"},
        // pressing "Stay" yields 1.
        const int id = static_cast<int>(i);
        Uint32 flags = 0;
        if (id == defaultChoice) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (id == cancelChoice) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // Only the pointer is stored, so the strings in buttons must stay unchanged until the box
        // closes.
        data.push_back({flags, id, buttons[i].c_str()});
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    // Null when no GL context is current; the box then has no parent window.
    box.window = SDL_GL_GetCurrentWindow();
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = cancelChoice;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        // Without a box the player cannot answer: the harmless choice stands.
        stage::logTagged("desktop", "cannot show the \"%s\" box: %s", title.c_str(), SDL_GetError());
        return cancelChoice;
    }
    // Closing the box by its frame reports -1.
    return chosen < 0 ? cancelChoice : chosen;
}

}  // namespace desktop

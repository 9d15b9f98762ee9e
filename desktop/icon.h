// The program's icon, drawn from the game's own title plane.
#pragma once

#include "stage/render/image.h"

namespace desktop {

/// A `side` x `side` picture: the menu's title plane ("plane2.png" of res/ludo.plist) on a rounded sky-blue
/// square. Needs the resources on the file search path; empty (the sheet logged why) when the frame is missing.
stage::Image makeIcon(int side);

}  // namespace desktop

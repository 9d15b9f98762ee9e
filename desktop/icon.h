// The program's icon, drawn from the game's own title plane.
#pragma once

#include "stage/render/image.h"

namespace desktop {

/// How the icon meets its edge. Maskable: the launcher cuts its own shape (a circle, a squircle) from the icon, so
/// the sky fills every pixel and the plane keeps within the middle circle of 80 % of the side that every mask
/// shows.
enum class IconShape { Rounded, Maskable };

/// A `side` x `side` picture: the menu's title plane ("plane2.png" of res/ludo.plist) on a sky-blue square, rounded
/// or maskable. Needs the resources on the file search path; empty (the sheet logged why) when the frame is missing.
stage::Image makeIcon(int side, IconShape shape = IconShape::Rounded);

}  // namespace desktop

// The GL functions the renderer calls: epoxy's loader on the desktop, the browser's WebGL 2 (OpenGL ES 3) on the
// web. Private to stage/render; SDL's GL header must not meet it.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

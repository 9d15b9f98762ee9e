// The engine as a whole: one call that returns every process-wide service to its first state.
#pragma once

namespace stage {

/// Ends the running scene and forgets the view, the renderer, the clock and the frame count (the director's
/// reset); every timer, action and listener; the texture, sprite-frame, animation and font caches; the audio
/// engine (closed, its time source and streaming threshold back to their defaults); the search paths and the
/// writable folder; the host bridge's registered answers; the log's stderr and file settings. Log captures stay
/// with their owners and a Java VM stays set. The process store is closed without a flush (unflushed changes are
/// dropped) and opens its default file again at its next first use; a store never used stays so, and no file is
/// made. For tests and tools that run one engine after another in a process; a host calls it at most on its way
/// out.
void resetEngine();

}  // namespace stage

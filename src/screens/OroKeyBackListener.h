// The back-key interface through which an open panel answers the device back key before the screen beneath it.
#pragma once

/// Implemented by panels (which are also engine nodes); the screen's key handler finds the open panel by its tag
/// and calls it.
class OroKeyBackListener {
public:
    virtual ~OroKeyBackListener() = default;
    /// The back key was released while this is the open panel.
    virtual void onKeyBackHandle() = 0;
};

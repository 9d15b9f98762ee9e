// The desktop host: boots the engine and the game module, owns the window (or the off-screen surface), turns
// window events into touches, keys and lifecycle notices, and runs the frames.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/options.h"
#include "host/driver.h"
#include "host/host_answers.h"
#include "stage/base/geometry.h"

namespace host {
class DesktopRoomHost;
}  // namespace host

namespace stage {
class Application;
class GLView;
class Renderer;
}  // namespace stage

namespace desktop {

using host::HostAnswers;

class GameHost : public host::DriverTarget {
public:
    explicit GameHost(Options options);
    /// Shuts down when start() succeeded and shutdown() was not called.
    ~GameHost() override;
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    /// Data folder, log file, store, resources, audio, host answers, drawing, then the module's launch (its first
    /// scene runs). False with `error` set when the game cannot start.
    bool start(std::string& error);
    /// The interactive loop: paced frames until the window closes, the player quits or a signal arrives.
    void run();
    /// Ends the game as closing the window does: the scene ends, the store is flushed, sound and module go.
    void shutdown();

    /// One frame: window events, then the director's frame (drawn and shown when drawing every frame).
    void frame() override;
    /// Frames until `seconds` more have passed (whole frames of the virtual clock; real time on the real one,
    /// paced). Stops early when the program is asked to end. Returns the director's total time.
    double advance(double seconds);
    bool advance(double seconds, std::string& error) override;

    void enterBackground() override;
    void enterForeground() override;
    /// Resizes the real window as a player's drag would (kept portrait); false with `error` set without one.
    bool resizeWindow(int width, int height, std::string& error) override;
    /// Draws the running scene now and writes it as a PNG, whole or not at all; false with `error` (the
    /// reason, not naming the path) set when it cannot.
    bool screenshot(const std::string& path, std::string& error);
    bool screenshot(const std::string& path, nlohmann::ordered_json& answer, std::string& error) override;
    /// The running scene as JSON (see nodeTree); null without one.
    nlohmann::ordered_json sceneTree() const override;
    /// The visible window in design units.
    stage::Size visibleSize() const override;

    HostAnswers& answers() override { return *answers_; }
    /// The window was closed, the quit question answered yes, or SIGINT / SIGTERM arrived.
    bool shouldQuit() const override;
    /// Asks the loop to end (the driver's `quit`).
    void requestQuit() override { quitRequested_ = true; }
    const std::string& dataDir() const { return dataDir_; }
    /// The rooms' host the module was given (set from start() to shutdown()).
    host::DesktopRoomHost* rooms() { return rooms_.get(); }

private:
    bool openDrawing(std::string& error);
    void pumpWindowEvents();
    void handleResize(stage::Vec2 pixels);
    void sleepUntilNextFrame(double& next) const;

    Options options_;
    std::string dataDir_;
    std::string resourcesDir_;
    stage::Language language_ = stage::Language::English;
    std::unique_ptr<HostAnswers> answers_;
    std::unique_ptr<host::DesktopRoomHost> rooms_;
    std::unique_ptr<stage::Renderer> renderer_;
    stage::GLView* window_ = nullptr;  // the director's view when it is a real window; not owned
    stage::Application* app_ = nullptr;
    stage::Size loggedFrame_;  // the window size last reported in the log
    bool drawEveryFrame_ = true;
    bool pointerDown_ = false;
    bool closed_ = false;
    bool quitRequested_ = false;
    bool started_ = false;
};

}  // namespace desktop

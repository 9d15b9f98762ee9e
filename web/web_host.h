// The web host: boots the engine and the game module in the page, owns the canvas's view, turns the page's
// events into touches, keys and lifecycle notices, and runs a frame on the browser's animation frames.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/dialogs.h"
#include "host/driver.h"
#include "host/host_answers.h"
#include "stage/app/application.h"
#include "web/page_options.h"
#include "web/page_room_host.h"
#include "web/room_probe.h"

namespace stage {
class GLView;
class Renderer;
}  // namespace stage

namespace web {

class WebHost : public host::DriverTarget, public host::ExitViewWatcher {
public:
    /// `browserLanguage` serves when the address names none.
    WebHost(PageOptions options, stage::Language browserLanguage);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    /// Store, resources, audio, host answers, the canvas, then the module's launch. False with `error` set when
    /// the game cannot start (no WebGL 2 above all).
    bool start(std::string& error);
    /// One animation frame of the page: a frame of the game when the frame interval has passed (never on the
    /// virtual clock: there only the driver advances time).
    void tick();

    // The page's own events.
    /// The browser's back button or the phone's back gesture.
    void pageBack();
    void pageVisibility(bool hidden);
    /// The page is being left (closed, reloaded, navigated away): the store is written now, and a pending quit
    /// question counts as answered yes.
    void pageLeaving();
    /// Another tab wrote the store: its record is read again, so that this tab never writes an older one over it.
    void pageStorageChanged();
    /// The page's safe-area insets changed (the phone turned, a notch appeared): they are read again.
    void pageSafeAreaChanged();
    /// One driver command line and its answer (one line of JSON).
    std::string driverAnswer(const std::string& line);
    bool hasDriver() const { return driver_ != nullptr; }
    /// One line of the room host's self-check (web/room_probe.h) and its answer; only with ?driver.
    std::string roomProbeAnswer(const std::string& line);

    // host::DriverTarget
    bool advance(double seconds, std::string& error) override;
    void frame() override;
    void enterBackground() override;
    void enterForeground() override;
    bool resizeWindow(int width, int height, std::string& error) override;
    bool screenshot(const std::string& path, nlohmann::ordered_json& answer, std::string& error) override;
    bool screenshotPathOptional() const override { return true; }
    nlohmann::ordered_json sceneTree() const override;
    stage::Size visibleSize() const override;
    host::HostAnswers& answers() override { return *answers_; }
    bool shouldQuit() const override { return false; }
    void requestQuit() override;

    // host::ExitViewWatcher
    void exitViewAsked() override;
    void exitViewClosed() override;

private:
    void launchModule();
    void pumpWindowEvents();
    void handleResize();
    /// The device's safe-area insets over the canvas (the address's, else the page's own) to the view, and the
    /// notch (a top inset) to the host's answers.
    void applySafeArea();
    /// The canvas shows the running scene as it stands (virtual time draws only on demand).
    void drawNow();
    /// The page learns when the canvas first shows the game (a performance mark, for the start-up budget).
    void markFirstFrame();
    /// "Quit" was chosen: the game ends as a closed app does and starts again as a reopened one.
    void closeAndReopen();

    PageOptions options_;
    stage::Language language_;
    std::unique_ptr<host::HostAnswers> answers_;
    std::unique_ptr<host::Driver> driver_;
    std::unique_ptr<PageRoomHost> roomHost_;
    std::unique_ptr<RoomProbe> roomProbe_;  // after the host it asks: it goes first
    std::unique_ptr<stage::Renderer> renderer_;
    stage::GLView* window_ = nullptr;  // the director's view; not owned
    stage::Application* app_ = nullptr;
    stage::Size loggedFrame_;
    stage::EdgeInsets loggedInsets_;
    double nextFrame_ = 0;
    bool pointerDown_ = false;
    bool hidden_ = false;
    bool redraw_ = true;
    bool started_ = false;
    bool firstFrameMarked_ = false;
};

}  // namespace web

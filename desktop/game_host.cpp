/*
 * Brings the game up on the desktop, steps it frame by frame and takes it down again. start()
 * settles folders, language, sound, host answers and room networking before it opens the drawing
 * and launches the application; shutdown() undoes this in an order that lets the scene save first
 * and the renderer go last. Both run() and advance() work through frame(), which takes in window
 * events and network traffic, then runs one director loop. Signals, a closed window and quit
 * requests only set state that shouldQuit() reads, so the loops end between frames. Without a
 * window, window_ stays null and the steps that need one are skipped or refused.
 */
#include "desktop/game_host.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "app/LudoApplication.h"
#include "app/ModuleEntry.h"
#include "desktop/icon.h"
#include "desktop/paths.h"
#include "game/RandomDice.h"
#include "host/desktop_room_host.h"
#include "host/host_answers.h"
#include "host/node_tree.h"
#include "net/RoomHost.h"
#include "stage/app/application.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/gl_renderer.h"
#include "stage/render/gl_view.h"
#include "stage/scene/scene.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

namespace desktop {

namespace {

// Seconds of scene time per frame on the virtual clock: advance(0.5) there runs 0.5 / 0.02 = 25
// frames.
constexpr double kVirtualStep = 0.02;
// In the background nothing is drawn: wake up less often.
constexpr double kBackgroundInterval = 0.1;
constexpr int kWindowIconSide = 128;

// A signal handler may portably do little more than write an object of this type, so it only
// raises the flag and shouldQuit() polls it. Nothing here lowers it again: once signalled, the
// process stays on its way out.
volatile std::sig_atomic_t g_signalled = 0;

extern "C" void onTerminate(int) { g_signalled = 1; }

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a driver blocked reading standard input wakes up and ends cleanly.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal: the program ends as for a closed window, the game stored.
    sigaction(SIGHUP, &action, nullptr);
}

// Steady time, so that a change of the system's date neither stalls nor rushes the frame pacing.
// Only differences between two readings mean anything.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string windowTitle(stage::Language language) {
    return language == stage::Language::Chinese ? "ludo-vexal · 飞行棋" : "ludo-vexal · Aeroplane Chess";
}

}  // namespace

GameHost::GameHost(Options options) : options_(std::move(options)) {}

// Harmless after an explicit shutdown() or when start() failed early: shutdown() returns at once
// unless started_ is set.
GameHost::~GameHost() { shutdown(); }

// On false, error is for the caller to show. A failure before started_ is set leaves shutdown()
// nothing to do; a later one, such as a window that cannot open, is undone by shutdown() or the
// destructor.
bool GameHost::start(std::string& error) {
    // Installed first, so a signal that arrives during the rest of the start is remembered and
    // run() returns without drawing a frame.
    installSignalHandlers();
    dataDir_ = options_.dataDir.empty() ? defaultDataDir(error) : options_.dataDir;
    if (dataDir_.empty()) return false;
    if (!makeDataDir(dataDir_, error)) return false;
    const std::string logFile = dataDir_ + "/ludo-vexal.log";
    // Neither an unwritable log file nor a store that cannot persist stops the start: each is
    // logged and the game runs on. Only the data folder, the resources and the drawing are
    // required.
    if (!stage::setLogFile(logFile)) stage::logTagged("desktop", "cannot write the log file %s", logFile.c_str());
    resourcesDir_ = findResources(options_.resourcesDir, error);
    if (resourcesDir_.empty()) return false;
    language_ = options_.language.value_or(languageFromEnvironment());
    stage::logTagged("desktop", "ludo-vexal %s: resources %s, saved data %s, %s", LUDO_VERSION, resourcesDir_.c_str(),
                     dataDir_.c_str(), language_ == stage::Language::Chinese ? "Chinese" : "English");

    stage::FileUtils* files = stage::FileUtils::getInstance();
    files->setSearchPaths({resourcesDir_});
    files->setWritablePath(dataDir_);
    if (!stage::UserStore::getInstance()->isPersistent()) {
        stage::logTagged("desktop", "the saved game cannot be kept in %s: this run keeps it in memory only",
                         dataDir_.c_str());
    }

    stage::Director* director = stage::Director::getInstance();
    // From here on shutdown() undoes what was set up, also when a later step fails.
    started_ = true;
    // A device plays in real time, which the virtual clock outruns: its sounds would pile up on the channels.
    if (options_.headless || options_.virtualTime) {
        stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
    } else {
        stage::AudioEngine::open(stage::AudioEngine::Device::Automatic);
    }
    // Silent sounds last as long as scene time: paused with the game, and exact on the virtual clock.
    stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });

    // The driver takes precedence over headless: with both options set the asker is Driver, with
    // headless alone it is Nobody, and with neither it is Window.
    HostAnswers::Asker asker = HostAnswers::Asker::Window;
    if (options_.driver) {
        asker = HostAnswers::Asker::Driver;
    } else if (options_.headless) {
        asker = HostAnswers::Asker::Nobody;
    }
    answers_ = std::make_unique<HostAnswers>(options_.host, language_, asker);
    answers_->registerAnswers();

    if (options_.seed) RandomDice::requestSeed(*options_.seed);  // the menu's creation applies it
    // SDL's clipboard needs its video, up once the drawing is open (also the off-screen driver's, which keeps
    // the text in the process); without it the invitation is only in the log.
    rooms_ = std::make_unique<host::DesktopRoomHost>(options_.servers, options_.room, [](const std::string& text) {
        return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
    });
    // Only a raw pointer is handed over; rooms_ keeps the ownership. That is why shutdown() sets
    // the room host back to null before it destroys rooms_.
    LudoNet::setRoomHost(rooms_.get());
    std::string servers;
    for (const std::string& url : options_.servers) servers += (servers.empty() ? "" : ", ") + url;
    if (!servers.empty()) stage::logTagged("desktop", "room servers: %s", servers.c_str());
    if (!options_.room.empty() && servers.empty()) {
        stage::logTagged("desktop", "--room %s without --server: no server to find the room on", options_.room.c_str());
    }
    // Paired with ludoModuleExit() in shutdown(). The room host is already registered here and is
    // withdrawn only after the exit, so the module has it for its whole life.
    ludoModuleEntry();
    app_ = stage::Application::getInstance();
    app_->setCurrentLanguage(language_);
    // The view is ours, so the surface attributes are asked for before it opens; launch() keeps our view.
    app_->initSurfaceAttributes();
    if (!openDrawing(error)) return false;
    if (options_.virtualTime) director->setClock(std::make_unique<stage::VirtualClock>(kVirtualStep));
    // False only when headless and virtual time are combined, where frames just advance the game.
    // Pictures are still possible then, because screenshot() passes the running scene to the
    // renderer itself.
    drawEveryFrame_ = !(options_.headless && options_.virtualTime);
    director->setDrawEveryFrame(drawEveryFrame_);
    app_->launch();
    return true;
}

// Needs language_ to be set already, for the window's title. keepPortrait() adjusts width and
// height in place, so comparing with the options afterwards tells whether the requested size was
// narrowed.
bool GameHost::openDrawing(std::string& error) {
    int width = options_.windowWidth, height = options_.windowHeight;
    keepPortrait(width, height);
    if (width != options_.windowWidth) {
        stage::logTagged("desktop", "window %dx%d is too wide for the game: %dx%d", options_.windowWidth,
                         options_.windowHeight, width, height);
    }
    const stage::Size pixels(static_cast<float>(width), static_cast<float>(height));
    stage::DrawingSurface surface = stage::openDrawingSurface(
        "ludo-vexal", pixels, options_.headless ? stage::DrawingKind::Offscreen : stage::DrawingKind::Window,
        !options_.headless);
    // Null when the view is of another kind. Headless runs accept that and leave window_ null; a
    // windowed run treats it as a failure, as it does a GL view without a real window.
    auto* glView = dynamic_cast<stage::GLView*>(surface.view);
    if (!options_.headless) {
        if (glView == nullptr || glView->getSurface() != stage::GLView::Surface::Window) {
            error =
                "no window could be opened (is there a display?); run it under xvfb-run, or without a "
                "window: --headless --virtual-time --driver";
            return false;
        }
        window_ = glView;
        window_->setTitle(windowTitle(language_));
        const stage::Image icon = makeIcon(kWindowIconSide);
        window_->setIcon(icon.rgba, icon.width, icon.height);
    }
    renderer_ = std::move(surface.renderer);
    stage::Director* director = stage::Director::getInstance();
    // The director gets plain pointers while renderer_ owns the renderer, so the director has to
    // be reset before the renderer is destroyed.
    director->setView(surface.view);
    director->setRenderer(renderer_.get());
    return true;
}

// Runs its body once for each start: started_ is cleared first, so a second call, for instance
// from the destructor, does nothing.
void GameHost::shutdown() {
    if (!started_) return;
    started_ = false;
    stage::Director* director = stage::Director::getInstance();
    // The scene ends first: whatever its exit steps write is in the store before the store is flushed.
    director->reset();
    stage::UserStore* store = stage::UserStore::getInstance();
    // The result is kept for the closing message, which is logged only after everything else has
    // been taken down.
    const bool flushed = store->flush();
    stage::AudioEngine::end();
    answers_.reset();
    ludoModuleExit();
    // After the module: its sessions have closed their transports, whose closing handshakes get a moment here.
    LudoNet::setRoomHost(nullptr);
    rooms_.reset();
    app_ = nullptr;
    window_ = nullptr;
    // The renderer holds the GL context's view: it goes last.
    renderer_.reset();
    if (!store->getFilePath().empty()) {
        // Asked before the flush result, so a store that another program has overtaken gets its
        // own message whatever flush() returned.
        if (store->wasSuperseded()) {
            stage::logTagged("desktop", "ended; another program saved to %s since this one read it: its game is kept",
                             store->getFilePath().c_str());
        } else if (flushed) {
            stage::logTagged("desktop", "ended; the saved game is in %s", store->getFilePath().c_str());
        } else {
            stage::logTagged("desktop",
                             "ended; the last changes could not be written to %s, which keeps the ones "
                             "before",
                             store->getFilePath().c_str());
        }
    } else if (!store->getRequestedFilePath().empty()) {
        stage::logTagged("desktop", "ended; %s could not be opened, so nothing of this run was saved",
                         store->getRequestedFilePath().c_str());
    } else {
        stage::logTagged("desktop", "ended; nothing was saved (no store file)");
    }
    // Left until last so that the closing message above is logged while the log file is still set.
    stage::setLogFile("");
}

// answers_ is null before start() has created it and after shutdown(), hence the test before it is
// asked.
bool GameHost::shouldQuit() const {
    return closed_ || quitRequested_ || g_signalled != 0 || (answers_ && answers_->isQuitRequested());
}

// Call only between a successful start() and shutdown(), as answers_ is used without a null test.
// A quit noticed while pumping events does not cut the frame short; the callers' loops check
// afterwards.
void GameHost::frame() {
    pumpWindowEvents();
    // Before the director's frame, so that this frame shows what the network brought.
    if (rooms_) rooms_->pump();
    stage::Director* director = stage::Director::getInstance();
    answers_->syncOverlays();
    // Decided before the main loop, which may itself change whether the director is animating; the
    // swap then follows the state the frame began with.
    const bool draws = drawEveryFrame_ && director->isAnimating();
    director->mainLoop();
    if (draws && window_ != nullptr) window_->swapBuffers();
}

// next is the caller's running deadline, moved on by one interval per call so that small delays do
// not add up. With an interval of 0.1 and next at 10.0, the deadline becomes 10.1: at 10.04 it
// sleeps 0.06; at 10.15 it does not sleep but keeps 10.1, so the following frame catches up; at
// 10.25 it gives up the lost time and restarts from 10.25. An unpaced clock returns at once.
void GameHost::sleepUntilNextFrame(double& next) const {
    stage::Director* director = stage::Director::getInstance();
    if (!director->getClock().paced()) return;
    const double interval =
        app_ != nullptr && app_->isInBackground() ? kBackgroundInterval : director->getAnimationInterval();
    next += interval;
    const double now = nowSeconds();
    // Fallen behind (a slow frame, a stopped process): start afresh rather than rush frames to catch up.
    if (next < now - interval) next = now;
    if (next > now) std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
}

void GameHost::run() {
    double next = nowSeconds();
    while (!shouldQuit()) {
        frame();
        sleepUntilNextFrame(next);
    }
}

// Returns the director's total time, not the time advanced. With an unpaced clock the seconds are
// rounded to whole steps, so at a step of 0.02 a request for 0.005 runs no frame at all. With a
// paced clock the end is checked between frames, so the last one may overrun it. A quit request
// stops either loop early.
double GameHost::advance(double seconds) {
    stage::Director* director = stage::Director::getInstance();
    if (!director->getClock().paced()) {
        const auto* clock = dynamic_cast<const stage::VirtualClock*>(&director->getClock());
        const long frames = std::lround(seconds / (clock != nullptr ? clock->step() : kVirtualStep));
        for (long i = 0; i < frames && !shouldQuit(); ++i) frame();
    } else {
        const double end = nowSeconds() + seconds;
        double next = nowSeconds();
        while (!shouldQuit() && nowSeconds() < end) {
            frame();
            sleepUntilNextFrame(next);
        }
    }
    return director->getTotalTime();
}

// The error text is never filled in, and the answer is true even if a quit request ended the
// advance early.
bool GameHost::advance(double seconds, std::string&) {
    advance(seconds);
    return true;
}

void GameHost::enterBackground() {
    if (app_ != nullptr) app_->enterBackground();
}

void GameHost::enterForeground() {
    if (app_ != nullptr) app_->enterForeground();
}

// Refuses when there is no renderer, as before start() or after shutdown(), or when the renderer
// draws no pixels. Otherwise it syncs the overlays as frame() does, since the picture is taken
// outside a frame.
bool GameHost::screenshot(const std::string& path, std::string& error) {
    if (!renderer_ || !renderer_->drawsPixels()) {
        error = "no pixels to write: there is no OpenGL here (the null renderer draws nothing)";
        return false;
    }
    answers_->syncOverlays();
    if (!renderer_->saveScreenshot(stage::Director::getInstance()->getRunningScene(), path)) {
        error = "it cannot be written whole (the log says why)";
        return false;
    }
    return true;
}

bool GameHost::screenshot(const std::string& path, nlohmann::ordered_json&, std::string& error) {
    return screenshot(path, error);
}

// With no running scene the result is a JSON null rather than an empty object.
nlohmann::ordered_json GameHost::sceneTree() const {
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    return scene != nullptr ? host::nodeTree(scene) : nlohmann::ordered_json();
}

stage::Size GameHost::visibleSize() const { return stage::Director::getInstance()->getVisibleSize(); }

// The pointer is passed on as a single touch with id 0. pointerDown_ ties its events together:
// moves count only between a press and its release, so plain hovering never reaches the game.
void GameHost::pumpWindowEvents() {
    if (window_ == nullptr) return;
    stage::WindowEvent e;
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();
    while (window_->pollEvent(e)) {
        switch (e.type) {
            case stage::WindowEvent::Type::Quit: closed_ = true; break;
            case stage::WindowEvent::Type::Resized: handleResize(e.pixel); break;
            case stage::WindowEvent::Type::PointerDown:
                pointerDown_ = true;
                window_->handleTouchBegan(0, e.pixel);
                break;
            case stage::WindowEvent::Type::PointerMove:
                if (pointerDown_) window_->handleTouchMoved(0, e.pixel);
                break;
            case stage::WindowEvent::Type::PointerUp:
                // A release whose press went elsewhere (outside the window) is no touch.
                if (pointerDown_) window_->handleTouchEnded(0, e.pixel);
                pointerDown_ = false;
                break;
            case stage::WindowEvent::Type::KeyDown:
                // Other keys are dropped here; typed characters arrive separately as TextInput
                // events.
                if (e.key == stage::KeyCode::Back || e.key == stage::KeyCode::Backspace) events.keyPressed(e.key);
                break;
            case stage::WindowEvent::Type::KeyUp:
                if (e.key == stage::KeyCode::Back || e.key == stage::KeyCode::Backspace) events.keyReleased(e.key);
                break;
            case stage::WindowEvent::Type::TextInput: events.textTyped(e.text); break;
            case stage::WindowEvent::Type::Hidden: enterBackground(); break;
            case stage::WindowEvent::Type::Shown: enterForeground(); break;
            case stage::WindowEvent::Type::None: break;
        }
        // After a quit the remaining events are left unread, so nothing queued behind it reaches
        // the game.
        if (shouldQuit()) return;
    }
}

// The size is read back from the window after it is set, so the layout follows what the window
// reports rather than what was asked for. handleResize() is called directly, without waiting for
// the window's own event.
bool GameHost::resizeWindow(int width, int height, std::string& error) {
    if (window_ == nullptr) {
        error = "there is no window to resize (headless)";
        return false;
    }
    keepPortrait(width, height);
    window_->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    handleResize(stage::Vec2(window_->getFrameSize().width, window_->getFrameSize().height));
    return true;
}

void GameHost::handleResize(stage::Vec2 pixels) {
    int width = static_cast<int>(pixels.x), height = static_cast<int>(pixels.y);
    // A size with no area is ignored and the previous layout stays. The cast truncates, so a
    // fraction below one pixel counts as zero too.
    if (width <= 0 || height <= 0) return;
    keepPortrait(width, height);
    if (width != static_cast<int>(pixels.x)) {
        // Too wide for a fixed-width layout: the window is narrowed back (its resize comes as the next event).
        window_->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    }
    // Applied on every resize, even one that repeats the last size; the comparison below only
    // keeps the same log line from appearing twice.
    window_->setDesignResolutionSize(LudoApplication::DESIGN_WIDTH, LudoApplication::DESIGN_HEIGHT,
                                     stage::ResolutionPolicy::FixedWidth);
    const stage::Size frame(static_cast<float>(width), static_cast<float>(height));
    if (frame == loggedFrame_) return;  // our own resize comes back as an event
    loggedFrame_ = frame;
    stage::logTagged("desktop", "window %dx%d: the game sees %.0fx%.0f", width, height, window_->getVisibleSize().width,
                     window_->getVisibleSize().height);
}

}  // namespace desktop

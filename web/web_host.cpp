#include "web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/ModuleEntry.h"
#include "game/RandomDice.h"
#include "host/node_tree.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/gl_renderer.h"
#include "stage/render/gl_view.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/system/audio_engine.h"
#include "stage/system/codec.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

// The page's side (web/page.js): its back entry while the quit question waits, and its own notices.
EM_JS(void, ludo_page_exit_asked, (), { window.ludoPage.exitAsked(); });
EM_JS(void, ludo_page_exit_closed, (), { window.ludoPage.exitClosed(); });
EM_JS(void, ludo_page_show_closed, (const char* json), { window.ludoPage.showClosed(JSON.parse(UTF8ToString(json))); });
// The page's notices use the game's font: one copy downloaded, in the packed resources.
EM_JS(void, ludo_page_font, (const unsigned char* bytes, int size),
      { window.ludoPage.font(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, ludo_page_first_frame, (), { window.ludoPage.firstFrame(); });
EM_JS(void, ludo_page_frame_done, (double workMs, double gameTime), { window.ludoPage.frameDone(workMs, gameTime); });
// The device's safe-area insets (CSS's env(safe-area-inset-*)), the canvas's place and the window's size, in CSS
// pixels, as JSON; the caller frees the text.
EM_JS(char*, ludo_page_geometry, (), {
    var text = JSON.stringify(window.ludoPage.geometry());
    var size = lengthBytesUTF8(text) + 1;
    var bytes = _malloc(size);
    stringToUTF8(text, bytes, size);
    return bytes;
});

namespace web {

namespace {

constexpr float kDesignWidth = 750;
constexpr float kDesignHeight = 1334;
constexpr double kVirtualStep = 0.02;
// A little early is on time: animation frames arrive with a jitter of a millisecond or so.
constexpr double kFrameTolerance = 0.002;
constexpr const char* kTag = "web";
// Preloaded into the module's file system by the build (--preload-file).
constexpr const char* kResourcesDir = "/resources/";
// The store's name in localStorage is its path; the folder itself holds only screenshots in memory.
constexpr const char* kDataDir = "/data";
constexpr const char* kScreenshotPath = "/tmp/ludo-screenshot.png";
constexpr const char* kPageFont = "fonts/redocn.ttf";

double nowSeconds() { return emscripten_get_now() / 1000.0; }

struct ClosedTexts {
    const char* message;
    const char* button;
};

ClosedTexts closedTexts(stage::Language language) {
    if (language == stage::Language::Chinese) return {"游戏已保存，现在可以关闭此页面。", "继续游戏"};
    return {"The game is saved. You can close this page now.", "Play on"};
}

/// Element `i` of a JSON array of numbers, 0 when it is not one.
float numberAt(const nlohmann::json& array, std::size_t i) {
    if (!array.is_array() || i >= array.size() || !array[i].is_number()) return 0;
    const double v = array[i].get<double>();
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// A replay seed steers the dice from the menu's creation on, as --seed does; the particle effects follow it too.
void applySeed(unsigned seed) {
    RandomDice::requestSeed(seed);
    stage::ParticleSystem::restartSeedSequence(seed);
}

}  // namespace

WebHost::WebHost(PageOptions options, stage::Language browserLanguage)
    : options_(std::move(options)), language_(options_.language.value_or(browserLanguage)) {}

WebHost::~WebHost() { LudoNet::setRoomHost(nullptr); }

bool WebHost::start(std::string& error) {
    // The driver listens to the log before the game starts, so that its first `log` has the start-up lines.
    if (options_.driver) driver_ = std::make_unique<host::Driver>(*this);
    for (const std::string& problem : options_.problems) {
        stage::logTagged(kTag, "the address: %s (ignored)", problem.c_str());
    }
    stage::logTagged(kTag, "ludo-vexal %s in the page: %s%s%s", LUDO_VERSION,
                     language_ == stage::Language::Chinese ? "Chinese" : "English",
                     options_.virtualTime ? ", virtual time" : "", options_.driver ? ", driver" : "");
    stage::FileUtils* files = stage::FileUtils::getInstance();
    files->setSearchPaths({kResourcesDir});
    files->setWritablePath(kDataDir);
    const stage::ValueData font = files->getDataFromFile(kPageFont, stage::FileKind::Font);
    if (!font.empty()) ludo_page_font(font.data(), static_cast<int>(font.size()));
    if (!stage::UserStore::getInstance()->isPersistent()) {
        stage::logTagged(kTag,
                         "the browser keeps no storage for this page: the saved game lives until the page "
                         "closes");
    }
    started_ = true;
    // The browser starts sound on the first touch (the page resumes its audio context then). No device keeps pace
    // with the virtual clock, and a page driven by tests is never touched: there every sound would stay on its
    // channel until all were taken. Silent sounds last their length in game time.
    stage::AudioEngine::open(options_.virtualTime ? stage::AudioEngine::Device::Silent
                                                  : stage::AudioEngine::Device::Automatic);
    stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });

    answers_ = std::make_unique<host::HostAnswers>(options_.host, language_, this, kTag);
    answers_->registerAnswers();
    if (options_.seed) applySeed(*options_.seed);
    roomHost_ = std::make_unique<PageRoomHost>(options_);
    LudoNet::setRoomHost(roomHost_.get());
    if (options_.driver) roomProbe_ = std::make_unique<RoomProbe>(*roomHost_);

    ludoModuleEntry();
    app_ = stage::Application::getInstance();
    app_->setCurrentLanguage(language_);
    app_->initSurfaceAttributes();
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const stage::Size css(static_cast<float>(std::max(1.0, cssWidth)), static_cast<float>(std::max(1.0, cssHeight)));
    // SDL gives the page the window's title.
    const char* title = language_ == stage::Language::Chinese ? "ludo-vexal · 飞行棋" : "ludo-vexal · Aeroplane Chess";
    stage::DrawingSurface surface = stage::openDrawingSurface(title, css, stage::DrawingKind::Window, true);
    window_ = dynamic_cast<stage::GLView*>(surface.view);
    if (window_ == nullptr) {
        error = "no WebGL 2 context (the log says why)";
        return false;
    }
    renderer_ = std::move(surface.renderer);
    stage::logTagged(kTag, "drawing with %s", window_->describeContext().c_str());
    launchModule();
    nextFrame_ = nowSeconds();
    return true;
}

void WebHost::launchModule() {
    stage::Director* director = stage::Director::getInstance();
    director->setView(window_);
    director->setRenderer(renderer_.get());
    if (options_.virtualTime) director->setClock(std::make_unique<stage::VirtualClock>(kVirtualStep));
    // On the virtual clock frames come in bursts (the driver's advance): only the last one needs pixels.
    director->setDrawEveryFrame(!options_.virtualTime);
    // The first screen is laid out clear of the notch already.
    applySafeArea();
    app_->launch();
    handleResize();
    redraw_ = true;
}

void WebHost::tick() {
    if (!started_) return;
    if (options_.virtualTime) {
        pumpWindowEvents();
        // A tap on the quit question's "Quit" ends the game at once; on the virtual clock no frame follows.
        if (answers_->isQuitRequested()) closeAndReopen();
        if (redraw_) drawNow();
        markFirstFrame();
        return;
    }
    const double now = nowSeconds();
    if (now + kFrameTolerance < nextFrame_) return;
    const double interval = stage::Director::getInstance()->getAnimationInterval();
    nextFrame_ += interval;
    // Fallen behind (a slow frame, a hidden page): start afresh rather than rush frames to catch up.
    if (nextFrame_ < now - interval) nextFrame_ = now;
    // The page's own clock around the module's work, for the page's budget (the browser's compositing is not in it).
    const double started = emscripten_get_now();
    frame();
    ludo_page_frame_done(emscripten_get_now() - started, stage::Director::getInstance()->getTotalTime());
    markFirstFrame();
}

void WebHost::markFirstFrame() {
    if (firstFrameMarked_) return;
    firstFrameMarked_ = true;
    ludo_page_first_frame();
}

void WebHost::frame() {
    pumpWindowEvents();
    answers_->syncOverlays();
    stage::Director::getInstance()->mainLoop();
    if (answers_->isQuitRequested()) closeAndReopen();
}

void WebHost::drawNow() {
    redraw_ = false;
    answers_->syncOverlays();
    stage::Director::getInstance()->drawScene();
}

void WebHost::pumpWindowEvents() {
    if (window_ == nullptr) return;
    stage::WindowEvent e;
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();
    while (window_->pollEvent(e)) {
        redraw_ = true;
        switch (e.type) {
            case stage::WindowEvent::Type::Resized: handleResize(); break;
            case stage::WindowEvent::Type::PointerDown:
                pointerDown_ = true;
                window_->handleTouchBegan(0, e.pixel);
                break;
            case stage::WindowEvent::Type::PointerMove:
                if (pointerDown_) window_->handleTouchMoved(0, e.pixel);
                break;
            case stage::WindowEvent::Type::PointerUp:
                if (pointerDown_) window_->handleTouchEnded(0, e.pixel);
                pointerDown_ = false;
                break;
            case stage::WindowEvent::Type::KeyDown:
                if (e.key == stage::KeyCode::Back) events.keyPressed(e.key);
                break;
            case stage::WindowEvent::Type::KeyUp:
                if (e.key == stage::KeyCode::Back) events.keyReleased(e.key);
                break;
            // The page's visibility arrives through pageVisibility at once: SDL's copy of it would come only
            // with the next animation frame, which a hidden page does not get.
            case stage::WindowEvent::Type::Hidden:
            case stage::WindowEvent::Type::Shown:
            case stage::WindowEvent::Type::Quit:
            case stage::WindowEvent::Type::None: break;
        }
    }
}

void WebHost::handleResize() {
    if (window_ == nullptr) return;
    window_->setDesignResolutionSize(kDesignWidth, kDesignHeight, stage::ResolutionPolicy::FixedWidth);
    applySafeArea();
    const stage::Size frame = window_->getFrameSize();
    redraw_ = true;
    if (frame == loggedFrame_) return;
    loggedFrame_ = frame;
    stage::logTagged(kTag, "canvas %.0fx%.0f pixels: the game sees %.0fx%.0f", frame.width, frame.height,
                     window_->getVisibleSize().width, window_->getVisibleSize().height);
}

void WebHost::applySafeArea() {
    if (window_ == nullptr) return;
    char* text = ludo_page_geometry();
    const nlohmann::json page = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
    std::free(text);
    if (!page.is_object()) return;
    const nlohmann::json none = nlohmann::json::array();
    const nlohmann::json& measured = page.contains("insets") ? page["insets"] : none;
    const nlohmann::json& canvas = page.contains("canvas") ? page["canvas"] : none;
    const nlohmann::json& window = page.contains("window") ? page["window"] : none;
    // CSS's order: top, right, bottom, left; the address's insets stand for the device's.
    const stage::EdgeInsets device = options_.insets.value_or(stage::EdgeInsets{.left = numberAt(measured, 3),
                                                                                .right = numberAt(measured, 1),
                                                                                .top = numberAt(measured, 0),
                                                                                .bottom = numberAt(measured, 2)});
    const float left = numberAt(canvas, 0), top = numberAt(canvas, 1);
    const float width = numberAt(canvas, 2), height = numberAt(canvas, 3);
    if (width <= 0 || height <= 0) return;
    // What the device covers of the canvas: the page's margins round the canvas already keep the rest clear.
    const stage::EdgeInsets css{.left = std::max(0.0f, device.left - left),
                                .right = std::max(0.0f, device.right - (numberAt(window, 0) - left - width)),
                                .top = std::max(0.0f, device.top - top),
                                .bottom = std::max(0.0f, device.bottom - (numberAt(window, 1) - top - height))};
    const float perCss = window_->getFrameSize().width / width;
    // The notch is asked at each layout: told before the new insets lay the screens out again.
    answers_->setScreenNotch(css.top > 0);
    window_->setSafeAreaInsets({.left = css.left * perCss,
                                .right = css.right * perCss,
                                .top = css.top * perCss,
                                .bottom = css.bottom * perCss});
    redraw_ = true;
    if (css == loggedInsets_) return;
    loggedInsets_ = css;
    stage::logTagged(kTag,
                     "safe area: the device covers %.0f, %.0f, %.0f, %.0f CSS pixels of the canvas (top, right, "
                     "bottom, left)%s",
                     css.top, css.right, css.bottom, css.left, options_.insets ? ", as the address says" : "");
}

void WebHost::pageSafeAreaChanged() { applySafeArea(); }

void WebHost::closeAndReopen() {
    answers_->clearQuitRequest();
    answers_->dismissBoxes();  // the reopened game starts at its menu, as a next visit does
    stage::logTagged(kTag, "quit: the game closes as an app does, and opens again as on the next visit");
    stage::Director* director = stage::Director::getInstance();
    // As the desktop's shutdown: the scene's exit steps write the store before it is flushed.
    director->reset();
    stage::UserStore::getInstance()->flush();
    // The sound device stays open (the browser's audio context would not start again without a touch).
    stage::AudioEngine::stopAll();
    ludoModuleExit();
    ludoModuleEntry();
    app_ = stage::Application::getInstance();
    app_->setCurrentLanguage(language_);
    launchModule();
    const ClosedTexts t = closedTexts(language_);
    const nlohmann::ordered_json notice{{"message", t.message}, {"button", t.button}};
    ludo_page_show_closed(notice.dump().c_str());
}

void WebHost::pageBack() {
    back();
    redraw_ = true;
}

void WebHost::pageVisibility(bool hidden) {
    if (hidden == hidden_) return;
    if (hidden) {
        enterBackground();
        stage::UserStore::getInstance()->flush();
    } else {
        enterForeground();
        nextFrame_ = nowSeconds();
    }
}

void WebHost::pageLeaving() {
    // A reload or a closed tab: the game goes to the background first, which stores it.
    if (!hidden_) enterBackground();
    if (answers_ && answers_->isExitViewPending()) answers_->answerExitView(true);
    if (answers_ && answers_->isQuitRequested()) {
        answers_->clearQuitRequest();
        stage::Director::getInstance()->reset();
    }
    stage::UserStore::getInstance()->flush();
}

void WebHost::pageStorageChanged() { stage::UserStore::getInstance()->reload(); }

std::string WebHost::driverAnswer(const std::string& line) {
    if (!driver_) return R"({"ok":false,"error":"the page runs without ?driver"})";
    std::string text = driver_->answer(line);
    if (answers_->isQuitRequested()) closeAndReopen();
    if (options_.virtualTime) drawNow();
    return text;
}

std::string WebHost::roomProbeAnswer(const std::string& line) {
    if (!roomProbe_) return R"({"ok":false,"error":"the page runs without ?driver"})";
    return roomProbe_->answer(line);
}

bool WebHost::advance(double seconds, std::string& error) {
    stage::Director* director = stage::Director::getInstance();
    if (director->getClock().paced()) {
        error = "advance needs the page's virtual clock (?virtual-time): the real one follows the browser's frames";
        return false;
    }
    const long frames = std::lround(seconds / kVirtualStep);
    for (long i = 0; i < frames; ++i) frame();
    return true;
}

void WebHost::enterBackground() {
    hidden_ = true;
    if (app_ != nullptr) app_->enterBackground();
}

void WebHost::enterForeground() {
    hidden_ = false;
    if (app_ != nullptr) app_->enterForeground();
}

bool WebHost::resizeWindow(int, int, std::string& error) {
    error = "the page's canvas follows the browser's window: resize that (or emulate a device) instead";
    return false;
}

bool WebHost::screenshot(const std::string& path, nlohmann::ordered_json& answer, std::string& error) {
    if (!renderer_ || !renderer_->drawsPixels()) {
        error = "no pixels to write: there is no WebGL 2 here";
        return false;
    }
    const std::string file = path.empty() ? kScreenshotPath : path;
    answers_->syncOverlays();
    if (!renderer_->saveScreenshot(stage::Director::getInstance()->getRunningScene(), file)) {
        error = "it cannot be written whole (the log says why)";
        return false;
    }
    const stage::ValueData png = stage::FileUtils::getInstance()->getDataFromFile(file, stage::FileKind::Picture);
    if (png.empty()) {
        error = "it cannot be read back";
        return false;
    }
    answer["path"] = file;
    answer["url"] = "data:image/png;base64," + stage::base64Encode(png);
    return true;
}

nlohmann::ordered_json WebHost::sceneTree() const {
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    return scene != nullptr ? host::nodeTree(scene) : nlohmann::ordered_json();
}

stage::Size WebHost::visibleSize() const { return stage::Director::getInstance()->getVisibleSize(); }

void WebHost::requestQuit() {
    // A page cannot close itself: `quit` ends the game as closing the tab would, and the page opens it again.
    closeAndReopen();
}

void WebHost::exitViewAsked() { ludo_page_exit_asked(); }

void WebHost::exitViewClosed() {
    redraw_ = true;
    ludo_page_exit_closed();
}

}  // namespace web

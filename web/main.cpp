// ludo-vexal in a web page: the module starts once the page has loaded it, and runs on the browser's animation
// frames. The page (web/page.js) calls the entry points below.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "stage/app/application.h"
#include "web/page_options.h"
#include "web/web_host.h"

namespace {

std::unique_ptr<web::WebHost> g_host;

}  // namespace

EM_JS(char*, ludo_page_text, (int which), {
    var text = which == 0 ? window.location.search : (navigator.language || "");
    var size = lengthBytesUTF8(text) + 1;
    var bytes = _malloc(size);
    stringToUTF8(text, bytes, size);
    return bytes;
});
EM_JS(void, ludo_page_started, (int ok, const char* error), { window.ludoPage.started(ok, UTF8ToString(error)); });

namespace {

std::string pageText(int which) {
    char* text = ludo_page_text(which);
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void ludo_web_back() {
    if (g_host) g_host->pageBack();
}

EMSCRIPTEN_KEEPALIVE void ludo_web_visibility(int hidden) {
    if (g_host) g_host->pageVisibility(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void ludo_web_leaving() {
    if (g_host) g_host->pageLeaving();
}

EMSCRIPTEN_KEEPALIVE void ludo_web_storage() {
    if (g_host) g_host->pageStorageChanged();
}

EMSCRIPTEN_KEEPALIVE void ludo_web_insets() {
    if (g_host) g_host->pageSafeAreaChanged();
}

/// The answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* ludo_web_driver(const char* line) {
    static std::string answer;
    answer = g_host ? g_host->driverAnswer(line != nullptr ? line : "")
                    : std::string(R"({"ok":false,"error":"the game has not started"})");
    return answer.c_str();
}

/// The answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* ludo_web_room_probe(const char* line) {
    static std::string answer;
    answer = g_host ? g_host->roomProbeAnswer(line != nullptr ? line : "")
                    : std::string(R"({"ok":false,"error":"the game has not started"})");
    return answer.c_str();
}

}  // extern "C"

int main() {
    const stage::Language browser = stage::Application::languageFromLocale(pageText(1)) == stage::Language::Chinese
                                        ? stage::Language::Chinese
                                        : stage::Language::English;
    g_host = std::make_unique<web::WebHost>(web::parsePageOptions(pageText(0)), browser);
    std::string error;
    if (!g_host->start(error)) {
        ludo_page_started(0, error.c_str());
        g_host.reset();
        return 1;
    }
    ludo_page_started(1, "");
    // Frames follow the browser's animation frames; the host keeps the game's own frame interval.
    emscripten_set_main_loop([] { g_host->tick(); }, 0, false);
    return 0;
}

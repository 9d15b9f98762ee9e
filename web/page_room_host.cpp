/*
 * Carries room traffic between C++ and the page's JavaScript. Requests go out through the EM_JS
 * functions, and answers come back through the exported `ludo_web_*` functions, which find a
 * transport by its socket id or go to the current host in `g_roomHost`. Sockets, digests and
 * shares cross the border as plain numbers, each looked up in a map; an event whose number is no
 * longer there is dropped. An entry leaves its map before its final callback runs, so that
 * callback may start new work. Constructing a `PageRoomHost` is what hands the page its entry
 * points.
 */
#include "web/page_room_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "stage/base/log.h"

// The page's side (web/page.js, window.ludoPage.room). It is handed the module's entry points once: the module's
// memory and exports are seen from here, not from page.js.
// clang-format off
EM_JS(void, ludo_page_room_connect, (), {
    function withText(text, call) {
        // `lengthBytesUTF8` leaves out the terminating zero, hence the 1 added here and taken off
        // again for the callback. The buffer lives only as long as the call, so an entry point
        // must copy what it wants to keep.
        var size = lengthBytesUTF8(text) + 1;
        var bytes = _malloc(size);
        stringToUTF8(text, bytes, size);
        try {
            call(bytes, size - 1);
        } finally {
            _free(bytes);
        }
    }
    window.ludoPage.room.connect({
        opened: function(id) { _ludo_web_socket_opened(id); },
        text: function(id, text) { withText(text, function(bytes, size) { _ludo_web_socket_text(id, bytes, size); }); },
        closed: function(id, code, reason) {
            withText(reason, function(bytes) { _ludo_web_socket_closed(id, code, bytes); });
        },
        digest: function(id, hash) {
            // A missing hash is passed on as size 0, so the waiting callback still runs, with an
            // empty digest. At least one byte is allocated because `malloc(0)` may give null.
            var size = hash ? hash.length : 0;
            var bytes = _malloc(Math.max(1, size));
            if (size) HEAPU8.set(hash, bytes);
            try {
                _ludo_web_digest(id, bytes, size);
            } finally {
                _free(bytes);
            }
        },
        shared: function(id, done) { _ludo_web_shared(id, done ? 1 : 0); },
        codeChanged: function(text) { withText(text, function(bytes) { _ludo_web_code_changed(bytes); }); },
        codeFinished: function(confirmed) { _ludo_web_code_finished(confirmed ? 1 : 0); }
    });
});
// clang-format on
EM_JS(void, ludo_page_socket_open, (int id, const char* url), { window.ludoPage.room.open(id, UTF8ToString(url)); });
EM_JS(int, ludo_page_socket_send, (int id, const char* text, int size),
      { return window.ludoPage.room.send(id, UTF8ToString(text, size)) ? 1 : 0; });
EM_JS(void, ludo_page_socket_close, (int id), { window.ludoPage.room.close(id); });
// `slice` copies the bytes out of the module's memory, so the page can go on hashing after the C++
// string is gone; a view would show whatever is written there next.
EM_JS(void, ludo_page_sha256, (int id, const unsigned char* bytes, int size),
      { window.ludoPage.room.digest(id, HEAPU8.slice(bytes, bytes + size)); });
// Gives 0 and leaves `out` untouched when the page has no random bytes to offer.
EM_JS(int, ludo_page_random, (unsigned char* out, int size), {
    var bytes = window.ludoPage.room.random(size);
    if (!bytes) return 0;
    HEAPU8.set(bytes, out);
    return 1;
});
EM_JS(void, ludo_page_share, (int id, const char* text), { window.ludoPage.room.share(id, UTF8ToString(text)); });
EM_JS(int, ludo_page_code_begin, (), { return window.ludoPage.room.codeBegin() ? 1 : 0; });
EM_JS(void, ludo_page_code_end, (), { window.ludoPage.room.codeEnd(); });
// The location's protocol (0), host (1), or the invite link of a code (2, the code in `code`); the caller frees it.
EM_JS(char*, ludo_page_room_text, (int which, const char* code), {
    var text = which == 0   ? location.protocol
               : which == 1 ? location.host
                            : window.ludoPage.room.inviteLink(UTF8ToString(code));
    var size = lengthBytesUTF8(text) + 1;
    var bytes = _malloc(size);
    stringToUTF8(text, bytes, size);
    return bytes;
});

namespace web {

namespace {

constexpr const char* kTag = "web";

// The host that receives the page's answers: the one constructed last, or null once that one is
// destroyed. The entry points that use it check for null first.
PageRoomHost* g_roomHost = nullptr;

// The page's text is allocated with the module's `malloc`, so it is copied and then freed here.
// `code` counts only when `which` is 2.
std::string roomText(int which, const std::string& code = {}) {
    char* text = ludo_page_room_text(which, code.c_str());
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

/// One browser WebSocket, known to the page by its id.
class PageTransport final : public LudoNet::RoomTransport {
public:
    // Takes the transport out of the map, so no later event can reach a destroyed object.
    ~PageTransport() override { close(); }

    void open(const std::string& url, Listener* listener) override;
    bool send(const std::string& text) override {
        // The size is in bytes, not characters. With no open id the page is not asked at all.
        return id_ != 0 && ludo_page_socket_send(id_, text.data(), static_cast<int>(text.size())) != 0;
    }
    void close() override;

    // The page's events.
    static void opened(int id);
    static void text(int id, std::string text);
    static void closed(int id, int code, const std::string& reason);

private:
    static PageTransport* find(int id);

    // 0 while there is no connection. `listener_` is set and cleared together with it and is not
    // owned, so it must outlive the connection.
    int id_ = 0;
    Listener* listener_ = nullptr;
};

// Every open transport by its id: an event for an id not here (closed by the module) is dropped.
std::unordered_map<int, PageTransport*>& openTransports() {
    static std::unordered_map<int, PageTransport*> transports;
    return transports;
}

void PageTransport::open(const std::string& url, Listener* listener) {
    // A call on a transport already in use, or without a listener, does nothing and reports
    // nothing.
    if (id_ != 0 || listener == nullptr) return;
    static int nextId = 0;
    // The counter is shared by all transports and starts at 1. A transport that is opened again
    // gets a new number, so a late event of its former socket does not reach the new one.
    id_ = ++nextId;
    listener_ = listener;
    // Registered before the page is called, so that even an event raised during that call finds
    // the transport.
    openTransports()[id_] = this;
    ludo_page_socket_open(id_, url.c_str());
}

void PageTransport::close() {
    // Makes a repeated close harmless, also after the page has reported the end itself.
    if (id_ == 0) return;
    // Erased before the page is told: events that follow are dropped, so the listener gets no
    // `transportClosed` for a close the module asked for.
    openTransports().erase(id_);
    ludo_page_socket_close(id_);
    id_ = 0;
    listener_ = nullptr;
}

PageTransport* PageTransport::find(int id) {
    const auto found = openTransports().find(id);
    return found != openTransports().end() ? found->second : nullptr;
}

void PageTransport::opened(int id) {
    // Nothing of the transport is used after this call, so the listener may close or destroy it
    // from inside. The same holds for `text`.
    if (PageTransport* transport = find(id)) transport->listener_->transportOpened();
}

void PageTransport::text(int id, std::string text) {
    if (PageTransport* transport = find(id)) transport->listener_->transportText(text);
}

void PageTransport::closed(int id, int code, const std::string& reason) {
    PageTransport* transport = find(id);
    if (transport == nullptr) return;
    // Gone before the listener hears it: it may drop the transport, or open another, from inside.
    Listener* listener = transport->listener_;
    // The socket has already ended, so the page is not asked to close it. With the id at 0, a
    // close from inside the listener does nothing and an open starts afresh.
    openTransports().erase(id);
    transport->id_ = 0;
    transport->listener_ = nullptr;
    listener->transportClosed(code, reason);
}

}  // namespace

PageRoomHost::PageRoomHost(const PageOptions& options) : servers_(options.servers), invite_(options.room) {
    g_roomHost = this;
    ludo_page_room_connect();
}

PageRoomHost::~PageRoomHost() {
    endCodeInput();
    // A newer host may have taken the place already, and then it keeps it.
    if (g_roomHost == this) g_roomHost = nullptr;
}

std::unique_ptr<LudoNet::RoomTransport> PageRoomHost::makeTransport() { return std::make_unique<PageTransport>(); }

std::vector<std::string> PageRoomHost::serverUrls() { return roomServers(servers_, roomText(0), roomText(1)); }

// The answer comes through `digestDone` with the same id. Digests and shares draw on one counter,
// so their ids do not overlap.
void PageRoomHost::sha256(const std::string& bytes, std::function<void(std::string digest)> done) {
    const int id = nextCall_++;
    // Stored before the page is called, or an answer given during the call would find no entry.
    digests_[id] = std::move(done);
    ludo_page_sha256(id, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string PageRoomHost::randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    if (size == 0) return bytes;
    // An empty string for a size above 0 means failure, never a shorter run of bytes.
    if (ludo_page_random(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size)) == 0) return {};
    return bytes;
}

std::string PageRoomHost::inviteLink(const std::string& code) { return roomText(2, code); }

void PageRoomHost::share(const std::string& text, std::function<void(bool done)> done) {
    const int id = nextCall_++;
    shares_[id] = std::move(done);
    ludo_page_share(id, text.c_str());
}

// Gives the invite once; later calls return an empty string.
std::string PageRoomHost::takeInvite() {
    if (!invite_) return {};
    std::string code = std::move(*invite_);
    // Needed because moving the text out leaves the optional still holding a value.
    invite_.reset();
    stage::logTagged(kTag, "the address's room %s is taken", code.c_str());
    return code;
}

bool PageRoomHost::beginCodeInput(std::function<void(const std::string& text)> changed,
                                  std::function<void(bool confirmed)> finished) {
    // Set before the page is asked, so input that arrives at once is not lost. If the page
    // refuses, both are dropped again and neither is kept for a later event.
    codeChanged_ = std::move(changed);
    codeFinished_ = std::move(finished);
    if (ludo_page_code_begin() != 0) return true;
    codeChanged_ = nullptr;
    codeFinished_ = nullptr;
    return false;
}

void PageRoomHost::endCodeInput() {
    // Cleared before the page removes the input: a loss of focus caused by that removal then finds
    // no callback and is not reported as a cancel.
    codeChanged_ = nullptr;
    codeFinished_ = nullptr;
    ludo_page_code_end();
}

void PageRoomHost::digestDone(int id, std::string digest) {
    const auto found = digests_.find(id);
    if (found == digests_.end()) return;
    // Moved out and erased first, because the callback may ask for another digest and so change
    // the map. `shareDone` follows the same order.
    const std::function<void(std::string)> done = std::move(found->second);
    digests_.erase(found);
    if (done) done(std::move(digest));
}

void PageRoomHost::shareDone(int id, bool shared) {
    const auto found = shares_.find(id);
    if (found == shares_.end()) return;
    const std::function<void(bool)> done = std::move(found->second);
    shares_.erase(found);
    if (done) done(shared);
}

void PageRoomHost::codeChanged(const std::string& text) {
    // A copy: the callback may end the input, which drops the original.
    if (const std::function<void(const std::string&)> changed = codeChanged_) changed(text);
}

void PageRoomHost::codeFinished(bool confirmed) {
    // Copied for the same reason as in `codeChanged`: finishing usually leads to `endCodeInput`,
    // which clears the member while it would be running.
    if (const std::function<void(bool)> finished = codeFinished_) finished(confirmed);
}

}  // namespace web

extern "C" {

EMSCRIPTEN_KEEPALIVE void ludo_web_socket_opened(int id) { web::PageTransport::opened(id); }

EMSCRIPTEN_KEEPALIVE void ludo_web_socket_text(int id, const char* text, int size) {
    // Uses the given size instead of looking for a terminating zero, and copies the text before
    // the page frees its buffer.
    web::PageTransport::text(id, std::string(text, static_cast<std::size_t>(size)));
}

EMSCRIPTEN_KEEPALIVE void ludo_web_socket_closed(int id, int code, const char* reason) {
    web::PageTransport::closed(id, code, reason != nullptr ? reason : "");
}

EMSCRIPTEN_KEEPALIVE void ludo_web_digest(int id, const unsigned char* bytes, int size) {
    if (web::g_roomHost == nullptr) return;
    // Digest bytes are binary and may contain zeros, so the length has to come along. Size 0
    // becomes the empty digest.
    web::g_roomHost->digestDone(id, std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}

EMSCRIPTEN_KEEPALIVE void ludo_web_shared(int id, int done) {
    if (web::g_roomHost != nullptr) web::g_roomHost->shareDone(id, done != 0);
}

EMSCRIPTEN_KEEPALIVE void ludo_web_code_changed(const char* text) {
    if (web::g_roomHost != nullptr) web::g_roomHost->codeChanged(text != nullptr ? text : "");
}

EMSCRIPTEN_KEEPALIVE void ludo_web_code_finished(int confirmed) {
    if (web::g_roomHost != nullptr) web::g_roomHost->codeFinished(confirmed != 0);
}

}  // extern "C"

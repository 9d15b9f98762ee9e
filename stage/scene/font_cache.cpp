#include "stage/scene/font_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "stage/base/log.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {
// Fonts are opened at a quarter of the wanted size and four times fewer dots per inch than the 72 at which a
// point is a pixel: the pixel size comes out exact to a quarter, where SDL_ttf's whole point sizes would round
// 33.75 (0.045 x 750) to 34.
constexpr int kSizeSteps = 4;
constexpr unsigned kDpi = 72 / kSizeSteps;
constexpr int kMaxOutline = 64;

/// "name#3" -> ("name", 3); anything else -> (name, -1).
std::pair<std::string, int> splitFaceIndex(const std::string& file) {
    const auto hash = file.rfind('#');
    if (hash == std::string::npos || hash + 1 >= file.size() || file.size() - hash > 4) return {file, -1};
    for (std::size_t i = hash + 1; i < file.size(); ++i) {
        if (file[i] < '0' || file[i] > '9') return {file, -1};
    }
    return {file.substr(0, hash), std::atoi(file.c_str() + hash + 1)};
}
}  // namespace

struct Font::Handle {
    TTF_Font* font = nullptr;
    std::shared_ptr<const ValueData> bytes;  // FreeType reads the face from these while it is open

    ~Handle() {
        if (font != nullptr) TTF_CloseFont(font);
    }
};

Font::Font(std::unique_ptr<Handle> handle, int outline) : handle_(std::move(handle)), outline_(outline) {}

Font::~Font() = default;

int Font::lineSkip() const { return TTF_FontLineSkip(handle_->font); }

int Font::lineHeight() const { return TTF_FontHeight(handle_->font); }

bool Font::hasGlyph(uint32_t codePoint) const { return TTF_GlyphIsProvided32(handle_->font, codePoint) != 0; }

int Font::measure(std::string_view utf8) const {
    if (utf8.empty()) return 0;
    const std::string text(utf8);
    int width = 0, height = 0;
    if (TTF_SizeUTF8(handle_->font, text.c_str(), &width, &height) != 0) return 0;
    return width;
}

void Font::renderCoverage(std::string_view utf8, int x, int y, uint8_t* mask, int maskWidth, int maskHeight) const {
    if (utf8.empty() || mask == nullptr) return;
    const std::string text(utf8);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(handle_->font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) return;  // nothing visible (only spaces, or glyphs the face lacks)
    SDL_Surface* surface = rendered;
    if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (surface == nullptr) return;
    }
    SDL_LockSurface(surface);
    const int x0 = std::max(0, -x), x1 = std::min(surface->w, maskWidth - x);
    const int y0 = std::max(0, -y), y1 = std::min(surface->h, maskHeight - y);
    for (int row = y0; row < y1; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<std::ptrdiff_t>(row) * surface->pitch);
        uint8_t* dst = mask + static_cast<std::ptrdiff_t>(row + y) * maskWidth + x;
        for (int col = x0; col < x1; ++col) {
            const auto coverage = static_cast<uint8_t>(src[col] >> 24);
            if (coverage > dst[col]) dst[col] = coverage;
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
}

FontCache* FontCache::getInstance() {
    // Never destroyed: labels released during static destruction still close their fonts.
    static FontCache* cache = new FontCache();
    return cache;
}

FontCache::FontCache() {
    // SDL_ttf counts its initialisations, so another user of it in the process does not clash.
    ready_ = TTF_Init() == 0;
    if (!ready_) log("FontCache: cannot start the font engine: %s", TTF_GetError());
}

FontCache::FontFile FontCache::readFile(const std::string& file, std::string& error) {
    if (auto it = files_.find(file); it != files_.end()) return it->second;
    FileUtils* files = FileUtils::getInstance();
    std::string name = file;
    int face = 0;
    if (!files->isFileExist(file)) {
        if (auto [base, index] = splitFaceIndex(file); index >= 0) {
            name = base;
            face = index;
        }
    }
    ValueData data = files->getDataFromFile(name, FileKind::Font, &error);
    if (data.empty()) {
        if (error.empty()) error = "it is empty";
        return {};
    }
    FontFile read{std::make_shared<const ValueData>(std::move(data)), face};
    files_[file] = read;
    return read;
}

std::shared_ptr<Font> FontCache::get(const std::string& file, float size, int outline) {
    const int steps = static_cast<int>(std::lround(size * kSizeSteps));
    if (!ready_ || steps <= 0 || !std::isfinite(size)) return nullptr;
    outline = std::clamp(outline, 0, kMaxOutline);
    const auto key = std::make_tuple(file, steps, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (reportedBroken_.count(file) != 0) return nullptr;

    std::string why;
    FontFile read = readFile(file, why);
    if (read.bytes == nullptr) {
        reportedBroken_.insert(file);
        log("FontCache: cannot read font file \"%s\": %s", file.c_str(), why.c_str());
        return nullptr;
    }
    // The stream borrows the bytes; SDL_ttf frees the stream (not the bytes) when the font closes.
    SDL_RWops* stream = SDL_RWFromConstMem(read.bytes->data(), static_cast<int>(read.bytes->size()));
    TTF_Font* opened = stream == nullptr ? nullptr : TTF_OpenFontIndexDPIRW(stream, 1, steps, read.face, kDpi, kDpi);
    if (opened == nullptr) {
        reportedBroken_.insert(file);
        files_.erase(file);
        log("FontCache: \"%s\" is not a usable font: %s", file.c_str(), TTF_GetError());
        return nullptr;
    }
    if (outline > 0) TTF_SetFontOutline(opened, outline);
    auto handle = std::make_unique<Font::Handle>();
    handle->font = opened;
    handle->bytes = std::move(read.bytes);
    auto font = std::shared_ptr<Font>(new Font(std::move(handle), outline));
    fonts_[key] = font;
    return font;
}

void FontCache::clear() {
    fonts_.clear();
    files_.clear();
    reportedBroken_.clear();
}

}  // namespace stage

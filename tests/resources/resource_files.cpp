/*
 * Turns image files and sprite-sheet property lists under the resource directory into plain
 * values, with an empty optional when a file cannot be read or has the wrong shape. Pictures are
 * converted to one tightly packed RGBA layout on loading, and the pixel accessors depend on that
 * layout. Sheets are read by looking up each key's following element and parsing the
 * brace-delimited text found there. Loading a sheet does not open its texture; the caller passes
 * the texture's name on to the picture loader.
 */
#include "resource_files.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <pugixml.hpp>

namespace ludo_test {

std::string resourcePath(const std::string& relative) { return std::string(LUDO_RESOURCES_DIR) + "/" + relative; }

Picture::Pixel Picture::at(int x, int y) const {
    // Four bytes per pixel with no row padding: at width 10, (3, 2) starts at byte (2 * 10 + 3) *
    // 4 = 92. Both coordinates must lie inside the picture.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The whole square must lie inside the picture; r = 0 reads the single pixel. Division truncates,
// so a mean alpha of 255 means that every pixel in the square is opaque.
Picture::Pixel Picture::mean(int x, int y, int r) const {
    int sum[4] = {0, 0, 0, 0}, n = 0;
    for (int j = y - r; j <= y + r; ++j) {
        for (int i = x - r; i <= x + r; ++i) {
            Pixel p = at(i, j);
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
            ++n;
        }
    }
    return {sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
}

std::optional<Picture> loadPicture(const std::string& relative) {
    SDL_Surface* loaded = IMG_Load(resourcePath(relative).c_str());
    if (!loaded) return std::nullopt;
    // RGBA32 fixes the byte order in memory as R, G, B, A on any endianness. The result is a
    // separate surface, so the decoded one is freed at once, even if conversion failed.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!surface) return std::nullopt;
    Picture picture;
    picture.width = surface->w;
    picture.height = surface->h;
    picture.rgba.resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h) * 4);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        // The pitch may be larger than four times the width, so rows are copied one by one to drop
        // the padding.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        std::copy(row, row + surface->w * 4, picture.rgba.begin() + static_cast<ptrdiff_t>(y) * surface->w * 4);
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return picture;
}

std::optional<FrameRect> parseRect(const std::string& text) {
    // sscanf counts conversions only and would not report a missing final brace, so that brace is
    // read as a fifth one: "{{2,3},{40,50}}" gives 5, "{{2,3},{40,50}" gives 4.
    FrameRect r{};
    char tail = 0;
    if (std::sscanf(text.c_str(), "{{%d,%d},{%d,%d}%c", &r.x, &r.y, &r.w, &r.h, &tail) != 5 || tail != '}') {
        return std::nullopt;
    }
    return r;
}

std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "{%d,%d%c", &w, &h, &tail) != 3 || tail != '}') return std::nullopt;
    return std::make_pair(w, h);
}

namespace {

// The value element that follows <key>name</key> in a property-list dict.
pugi::xml_node valueOf(pugi::xml_node dict, const char* name) {
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        if (std::string(key.text().get()) == name) return key.next_sibling();
    }
    // A null node has an empty name and empty text, so callers can chain on a missing key.
    return {};
}

// Strings as they stand, booleans as "true"/"false", integers as their digits.
std::string asText(pugi::xml_node value) {
    // A property-list boolean is an empty element whose value is its tag name.
    std::string tag = value.name();
    if (tag == "true" || tag == "false") return tag;
    return value.text().get();
}

}  // namespace

std::optional<Sheet> loadSheet(const std::string& relative) {
    pugi::xml_document doc;
    if (!doc.load_file(resourcePath(relative).c_str())) return std::nullopt;
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node frames = valueOf(root, "frames");
    pugi::xml_node metadata = valueOf(root, "metadata");
    // This also catches a missing section, whose name is empty.
    if (std::string(frames.name()) != "dict" || std::string(metadata.name()) != "dict") return std::nullopt;

    Sheet sheet;
    sheet.plist = relative;
    sheet.format = valueOf(metadata, "format").text().as_int();
    sheet.textureFileName = valueOf(metadata, "textureFileName").text().get();
    sheet.realTextureFileName = valueOf(metadata, "realTextureFileName").text().get();
    auto size = parseSize(valueOf(metadata, "size").text().get());
    if (!size) return std::nullopt;
    sheet.width = size->first;
    sheet.height = size->second;
    for (pugi::xml_node key = frames.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node fields = key.next_sibling();
        std::map<std::string, std::string>& out = sheet.frameFields[key.text().get()];
        for (pugi::xml_node k = fields.child("key"); k; k = k.next_sibling("key")) {
            out[k.text().get()] = asText(k.next_sibling());
        }
        // An absent "frame" reads as empty text and fails to parse. One bad frame rejects the
        // whole sheet, so a returned sheet has a rectangle for every entry in frameFields.
        auto rect = parseRect(out["frame"]);
        if (!rect) return std::nullopt;
        sheet.frames[key.text().get()] = *rect;
    }
    return sheet;
}

}  // namespace ludo_test

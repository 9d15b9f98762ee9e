// Reading the committed resources for the tests: pictures as RGBA pixels, sprite sheets as frame rectangles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ludo_test {

/// The path of a resource under resources/.
std::string resourcePath(const std::string& relative);

/// A decoded picture, 8-bit RGBA, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    struct Pixel {
        int r, g, b, a;
    };
    /// The pixel at (x, y), y counted from the top.
    Pixel at(int x, int y) const;
    /// The mean of the (2 r + 1)^2 pixels round (x, y).
    Pixel mean(int x, int y, int r) const;
};

/// The picture in the file, or nothing when it is missing or does not decode.
std::optional<Picture> loadPicture(const std::string& relative);

struct FrameRect {
    int x, y, w, h;
};

/// One sprite sheet as its property list describes it.
struct Sheet {
    std::string plist;  // relative path, "res/game.plist"
    int format = 0;
    std::string textureFileName, realTextureFileName;
    int width = 0, height = 0;  // metadata "size"
    std::map<std::string, FrameRect> frames;
    std::map<std::string, std::map<std::string, std::string>> frameFields;  // every string/bool field, as text
};

/// The sheet, or nothing when the file is missing or not a property list of the packers' layout.
std::optional<Sheet> loadSheet(const std::string& relative);

/// "{{x,y},{w,h}}" or "{w,h}" read as numbers; nothing when the text has another shape.
std::optional<FrameRect> parseRect(const std::string& text);
std::optional<std::pair<int, int>> parseSize(const std::string& text);

}  // namespace ludo_test

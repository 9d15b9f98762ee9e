// Shared by the render tests: temporary resource folders, pictures and sheets made on the fly, pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/value.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/file_utils.h"
#include "stage/system/property_list.h"

namespace stage::test {

/// A fresh folder put first on the resource search path; removed (with its files) at the end.
class ResourceDir {
public:
    ResourceDir() {
        char pattern[] = "/tmp/render_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
        saved_ = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(path_.string(), true);
    }
    ~ResourceDir() {
        FileUtils::getInstance()->setSearchPaths(saved_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ResourceDir(const ResourceDir&) = delete;
    ResourceDir& operator=(const ResourceDir&) = delete;

    std::string path(const std::string& name) const { return (path_ / name).string(); }
    void writePng(const std::string& name, const Image& image) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        ASSERT_TRUE(image.savePng(path(name))) << name;
    }
    void writeText(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    void writePlist(const std::string& name, const ValueMap& root) const {
        writeText(name, writePropertyList(Value(root)));
    }

private:
    std::filesystem::path path_;
    std::vector<std::string> saved_;
};

inline Image filled(int width, int height, Color4B color) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = color.r;
        image.rgba[i + 1] = color.g;
        image.rgba[i + 2] = color.b;
        image.rgba[i + 3] = color.a;
    }
    return image;
}

inline void setPixel(Image& image, int x, int y, Color4B c) {
    uint8_t* p =
        &image
             .rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) *
                   4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

/// Copies `src` into `dst` at (x, y) (top-left origin), turned 90 degrees clockwise when `clockwise`.
inline void blit(Image& dst, const Image& src, int x, int y, bool clockwise = false) {
    for (int sy = 0; sy < src.height; ++sy) {
        for (int sx = 0; sx < src.width; ++sx) {
            // Clockwise: source column sx becomes row sx; source row sy becomes column (h - 1 - sy).
            const int dx = clockwise ? src.height - 1 - sy : sx;
            const int dy = clockwise ? sx : sy;
            setPixel(dst, x + dx, y + dy, src.at(sx, sy));
        }
    }
}

/// Every channel within `tolerance` of the expected one (alpha ignored: frames are opaque).
inline testing::AssertionResult colorNear(Color4B actual, Color3B expected, int tolerance) {
    const int d =
        std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g), std::abs(actual.b - expected.b)});
    if (d <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                       << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                                       << int(expected.b) << ") within " << tolerance;
}

/// The frame's pixel under a design point (one design unit per pixel; y up in design, down in the image).
inline Color4B pixelAt(const Image& frame, Vec2 design) {
    return frame.at(static_cast<int>(std::floor(design.x)), frame.height - 1 - static_cast<int>(std::floor(design.y)));
}

inline std::string rectText(float x, float y, float w, float h) {
    auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
    return std::string("{{")
        .append(n(x))
        .append(",")
        .append(n(y))
        .append("},{")
        .append(n(w))
        .append(",")
        .append(n(h))
        .append("}}");
}

inline std::string pairText(float a, float b) {
    auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
    return std::string("{").append(n(a)).append(",").append(n(b)).append("}");
}

/// A 200 x 200 scene drawn off screen by GL, with a resource folder of its own; skipped where there is no GL.
/// The caches are emptied after each test, so that no picture outlives the files it came from.
class OffscreenTest : public testing::Test {
protected:
    OffscreenTest() : host(Size(200, 200), 200, 200, HeadlessDrawing::Offscreen) {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void SetUp() override {
        if (host.renderer() == nullptr || !host.renderer()->drawsPixels()) GTEST_SKIP() << "no GL context here";
    }
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeAllSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
    }

    ResourceDir dir;
    HeadlessHost host;
    Scene* scene = nullptr;
};

}  // namespace stage::test

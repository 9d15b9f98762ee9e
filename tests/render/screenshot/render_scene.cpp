// Draws one test scene and writes its screenshot, in a window or off screen; or compares two screenshots.
//   render_scene draw window|offscreen OUT.png
//   render_scene compare A.png B.png TOLERANCE
// The scene uses every kind of draw: colour layers, a turned and tinted sprite, a sprite of a texture region,
// translucency, additive quads and an inverted clip with an alpha threshold.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/render/gl_renderer.h"
#include "stage/render/gl_view.h"
#include "stage/render/image.h"
#include "stage/render/texture.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"

namespace {

using namespace stage;

// A picture made from a function of the pixel (straight RGBA).
template <class F>
Texture* picture(int w, int h, F colourAt) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color4B c = colourAt(x, y);
            uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return Texture::createWithPixels(rgba.data(), w, h);
}

void buildScene(Scene* scene) {
    scene->addChild(ColorLayer::create(Color4B(30, 60, 90, 255)));
    scene->addChild(ColorLayer::create(Color4B(240, 200, 40, 128), 150, 400));

    Texture* checker = picture(32, 32, [](int x, int y) {
        // Squares of 8 pixels: (0, 0) sums to 0 and is red, (8, 0) sums to 1 and is white, (8, 8)
        // sums to 2 and is red again.
        return ((x / 8 + y / 8) % 2) ? Color4B(255, 255, 255, 255) : Color4B(200, 30, 30, 255);
    });
    Sprite* turned = Sprite::createWithTexture(checker);
    turned->setPosition(90, 300);
    turned->setRotation(30);
    turned->setScale(2.5f, 1.5f);
    turned->setColor(Color3B{180, 255, 200});
    scene->addChild(turned);

    // The region starts one square in, so its first square is white; 16 x 24 pixels at scale 3
    // make 48 x 72 units.
    Sprite* region = Sprite::createWithTexture(checker, Rect(8, 0, 16, 24));
    region->setPosition(220, 320);
    region->setScale(3);
    region->setOpacity(160);
    scene->addChild(region);

    Texture* glow = picture(16, 16, [](int x, int y) {
        // 7.5 is the middle of pixels 0 to 15. Pixel (7, 7) gets alpha 232; the corner, at 10.6 /
        // 8 = 1.33, would go below zero, which the clamp stops before the cast to an unsigned
        // byte.
        const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 8.0f;
        const auto a = static_cast<uint8_t>(255 * std::max(0.0f, 1.0f - d));
        return Color4B(255, 160, 60, a);
    });
    // Twelve steps of 0.52 radians make 6.24, just under a full turn: a ring of radius 60.
    // Neighbours lie about 31 apart and are 32 wide, so their quads overlap.
    for (int i = 0; i < 12; ++i) {
        Sprite* spark = Sprite::createWithTexture(glow);
        spark->setBlendFunc(BlendFunc::additive());
        spark->setPosition(150 + 60 * std::cos(static_cast<float>(i) * 0.52f),
                           200 + 60 * std::sin(static_cast<float>(i) * 0.52f));
        spark->setScale(2);
        scene->addChild(spark);
    }

    // The tutorial's overlay: darkened everywhere but a round hole.
    ClippingNode* clip = ClippingNode::create();
    clip->setInverted(true);
    // The disc's sprite is a square; the threshold keeps its alpha-0 corners from counting as
    // stencil, which would make the hole square.
    clip->setAlphaThreshold(0.01f);
    clip->addChild(ColorLayer::create(Color4B(56, 56, 56, 156), 300, 180));
    Texture* disc = picture(40, 40, [](int x, int y) {
        const float d = std::hypot(static_cast<float>(x) - 19.5f, static_cast<float>(y) - 19.5f);
        // Opaque within 16 pixels of the middle; scaled by 1.5 the hole has a radius of 24,
        // halfway up the 180-high overlay.
        return Color4B(255, 255, 255, d < 16 ? 255 : 0);
    });
    Node* stencil = Node::create();
    Sprite* hole = Sprite::createWithTexture(disc);
    hole->setPosition(200, 90);
    hole->setScale(1.5f);
    stencil->addChild(hole);
    clip->setStencil(stencil);
    scene->addChild(clip);
}

int draw(const std::string& where, const std::string& out) {
    const DrawingKind kind = where == "window" ? DrawingKind::Window : DrawingKind::Offscreen;
    DrawingSurface surface = openDrawingSurface("render_scene", Size(300, 400), kind);
    auto* gl = dynamic_cast<GLView*>(surface.view);
    const bool windowed = gl != nullptr && gl->getSurface() == GLView::Surface::Window;
    // Null when the view is no GLView. A surface of the other kind is refused too, so that a shot
    // asked for from a window cannot silently come from off screen.
    if (gl == nullptr || windowed != (kind == DrawingKind::Window)) {
        std::fprintf(stderr, "render_scene: could not get the %s surface asked for\n", where.c_str());
        return 1;
    }
    std::printf("render_scene: %s, %s\n", where.c_str(), gl->describeContext().c_str());
    surface.view->setDesignResolutionSize(300, 400, ResolutionPolicy::FixedWidth);
    Director* director = Director::getInstance();
    director->setView(surface.view);
    // The director gets bare pointers; surface, a local, keeps the renderer, so the director must
    // let go before this function returns.
    director->setRenderer(surface.renderer.get());
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    buildScene(scene);
    // The result is kept, not returned at once, so that the swap and the reset also run when
    // saving fails.
    const bool ok = surface.renderer->saveScreenshot(scene, out);
    if (windowed) gl->swapBuffers();  // and show it, as a host would
    director->reset();
    return ok ? 0 : 1;
}

int compare(const std::string& a, const std::string& b, int tolerance) {
    const Image x = Image::load(a), y = Image::load(b);
    // The loop below indexes both pictures by x's size, so equal sizes must be settled first.
    if (x.empty() || x.width != y.width || x.height != y.height) {
        std::fprintf(stderr, "render_scene: %s and %s differ in size or could not be read\n", a.c_str(), b.c_str());
        return 1;
    }
    int worst = 0;
    long over = 0;
    for (std::size_t i = 0; i < x.rgba.size(); ++i) {
        const int d = std::abs(x.rgba[i] - y.rgba[i]);
        worst = std::max(worst, d);
        // Adds 0 or 1: a difference equal to the tolerance passes. Channels are counted, not
        // pixels, so one pixel can add up to four.
        over += d > tolerance;
    }
    std::printf("render_scene: largest channel difference %d, %ld channels over %d\n", worst, over, tolerance);
    return over == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "draw" && (args[1] == "window" || args[1] == "offscreen")) {
        return draw(args[1], args[2]);
    }
    if (args.size() == 4 && args[0] == "compare") return compare(args[1], args[2], std::atoi(args[3].c_str()));
    std::fprintf(stderr, "usage: render_scene draw window|offscreen OUT.png | compare A.png B.png TOLERANCE\n");
    // 2 marks a wrong command line; 1 is a failed draw or comparison.
    return 2;
}

#include "stage/render/renderer.h"

#include <algorithm>

#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/image.h"
#include "stage/render/texture.h"
#include "stage/scene/scene.h"

namespace stage {

namespace {
constexpr unsigned kOne = 1;
constexpr unsigned kSrcAlpha = 770;

// Our textures are premultiplied: SRC_ALPHA on them would weigh by alpha twice.
BlendFunc effectiveBlend(BlendFunc blend) {
    if (blend.src == kSrcAlpha) blend.src = kOne;
    return blend;
}

uint8_t scaleByte(uint8_t value, uint8_t alpha) {
    return static_cast<uint8_t>((static_cast<unsigned>(value) * alpha + 127) / 255);
}
}  // namespace

QuadVertices QuadVertices::rect(const Rect& r, const Rect& uv) {
    // v grows downwards, so the node's bottom edge shows the region's bottom row (uv.maxY).
    return {{{r.minX(), r.minY()}, {uv.minX(), uv.maxY()}},
            {{r.maxX(), r.minY()}, {uv.maxX(), uv.maxY()}},
            {{r.minX(), r.maxY()}, {uv.minX(), uv.minY()}},
            {{r.maxX(), r.maxY()}, {uv.maxX(), uv.minY()}}};
}

Renderer::Renderer() {
    vertices_.reserve(4 * 2048);
    commands_.reserve(128);
    clipStack_.reserve(maxClipDepth() * 2);
}

Renderer::~Renderer() = default;

void Renderer::setProjection(Size designArea, Rect viewport) {
    designArea_ = designArea;
    viewport_ = viewport;
}

void Renderer::renderScene(Scene* scene, const View* view) {
    vertices_.clear();
    commands_.clear();
    clipStack_.clear();
    clipDepth_ = 0;
    droppingStencil_ = 0;
    frameView_ = view;
    if (view != nullptr) {
        setProjection(view->getVisibleSize(), view->getViewport());
    } else {
        setProjection(frameSize_, Rect(Vec2(), frameSize_));
    }
    beginFrame();
    if (scene != nullptr) scene->visit(*this, AffineTransform::identity());
    assert(clipStack_.empty() && "a clip was begun and not ended: pair beginClip with endClip");
    while (!clipStack_.empty()) endClip();

    lastStats_ = FrameStats{};
    lastStats_.quads = static_cast<int>(vertices_.size() / 4);
    for (const Command& c : commands_) {
        if (c.kind == Command::Kind::Quads) ++lastStats_.drawCalls;
    }
    submit(vertices_, commands_);
    frameView_ = nullptr;
}

const Renderer::ClipFrame* Renderer::stencilBeingWritten() const {
    // Ignored clips draw into whatever the clip around them is drawing.
    for (auto it = clipStack_.rbegin(); it != clipStack_.rend(); ++it) {
        if (!it->ignored) return it->writingStencil ? &*it : nullptr;
    }
    return nullptr;
}

Renderer::Vertex* Renderer::appendQuad(Texture* texture, BlendFunc blend) {
    const ClipFrame* stencilFrame = stencilBeingWritten();
    const bool stencil = stencilFrame != nullptr;
    // The stencil pass writes no colour: blending plays no part in it.
    const BlendFunc effective = stencil ? BlendFunc::premultiplied() : effectiveBlend(blend);
    const float threshold = stencil ? stencilFrame->alphaThreshold : 1.0f;
    const auto quadIndex = static_cast<uint32_t>(vertices_.size() / 4);
    Command* last = commands_.empty() ? nullptr : &commands_.back();
    const bool extends = last != nullptr && last->kind == Command::Kind::Quads && last->texture == texture &&
                         last->blend == effective && last->stencilPass == stencil &&
                         last->alphaThreshold == threshold && quadIndex % kQuadsPerChunk != 0;
    if (extends) {
        ++last->quadCount;
    } else {
        Command c;
        c.kind = Command::Kind::Quads;
        c.stencilPass = stencil;
        c.clipDepth = clipDepth_;
        c.alphaThreshold = threshold;
        c.texture = texture;
        c.blend = effective;
        c.firstQuad = quadIndex;
        c.quadCount = 1;
        commands_.push_back(c);
    }
    vertices_.resize(vertices_.size() + 4);
    return &vertices_[vertices_.size() - 4];
}

void Renderer::drawQuad(Texture* texture, const QuadVertices& quad, const AffineTransform& world, Color4B color,
                        BlendFunc blend) {
    if (droppingStencil_ > 0) return;
    if (texture != nullptr && texture->getPixelsWide() == 0) return;
    // A fully transparent quad changes no pixel; in a stencil it still counts.
    if (color.a == 0 && stencilBeingWritten() == nullptr) return;
    Vertex* v = appendQuad(texture, blend);
    const uint8_t r = scaleByte(color.r, color.a), g = scaleByte(color.g, color.a), b = scaleByte(color.b, color.a);
    const QuadCorner* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = world.apply(corners[i]->position);
        v[i] = Vertex{p.x, p.y, corners[i]->texCoord.x, corners[i]->texCoord.y, r, g, b, color.a};
    }
}

void Renderer::drawQuads(Texture* texture, std::span<const ColoredQuad> quads, const AffineTransform& world,
                         BlendFunc blend) {
    const std::size_t needed = vertices_.size() + quads.size() * 4;
    if (vertices_.capacity() < needed) vertices_.reserve(std::max(needed, vertices_.capacity() * 2));
    for (const ColoredQuad& q : quads) drawQuad(texture, q.corners, world, q.color, blend);
}

void Renderer::drawSolidRect(const Rect& rect, const AffineTransform& world, Color4B color) {
    drawQuad(nullptr, QuadVertices::rect(rect), world, color, BlendFunc::premultiplied());
}

void Renderer::beginClip(bool inverted, float alphaThreshold) {
    const bool nestedInStencil = stencilBeingWritten() != nullptr;
    if (droppingStencil_ > 0 || nestedInStencil || clipDepth_ >= maxClipDepth()) {
        // Too deep for the stencil bits (or a clip inside a stencil): its content draws unclipped and its own
        // stencil is dropped.
        if (clipDepth_ >= maxClipDepth())
            log("Renderer: clipping nested deeper than %d levels is drawn unclipped", maxClipDepth());
        clipStack_.push_back(ClipFrame{true, true, inverted, alphaThreshold});
        ++droppingStencil_;
        return;
    }
    ++clipDepth_;
    clipStack_.push_back(ClipFrame{false, true, inverted, alphaThreshold});
    Command c;
    c.kind = Command::Kind::ClipBegin;
    c.inverted = inverted;
    c.clipDepth = clipDepth_;
    c.alphaThreshold = alphaThreshold;
    commands_.push_back(c);
}

void Renderer::beginClipContent() {
    assert(!clipStack_.empty() && clipStack_.back().writingStencil && "beginClipContent needs a beginClip first");
    if (clipStack_.empty() || !clipStack_.back().writingStencil) return;
    ClipFrame& top = clipStack_.back();
    top.writingStencil = false;
    if (top.ignored) {
        --droppingStencil_;
        return;
    }
    Command c;
    c.kind = Command::Kind::ClipContent;
    c.inverted = top.inverted;
    c.clipDepth = clipDepth_;
    commands_.push_back(c);
}

void Renderer::endClip() {
    assert(!clipStack_.empty() && "endClip without beginClip");
    if (clipStack_.empty()) return;
    if (clipStack_.back().writingStencil) beginClipContent();
    const bool ignored = clipStack_.back().ignored;
    clipStack_.pop_back();
    if (ignored) return;
    --clipDepth_;
    Command c;
    c.kind = Command::Kind::ClipEnd;
    c.clipDepth = clipDepth_;
    commands_.push_back(c);
}

bool Renderer::captureFrame(Scene*, Image&) { return false; }

bool Renderer::saveScreenshot(Scene* scene, const std::string& pngPath) {
    Image image;
    if (!captureFrame(scene, image)) {
        log("Renderer: no screenshot \"%s\": this renderer draws no pixels", pngPath.c_str());
        return false;
    }
    return image.savePng(pngPath);
}

NullRenderer::NullRenderer(Size framePixels) { setFrameSize(framePixels); }

void NullRenderer::beginFrame() {
    if (const View* view = frameView()) setFrameSize(view->getFrameSize());
}

void NullRenderer::submit(std::span<const Vertex>, std::span<const Command>) {}

}  // namespace stage

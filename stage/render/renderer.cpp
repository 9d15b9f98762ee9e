/*
 * Turns one visit of a scene into an ordered list of draw commands and hands it to the back end's
 * submit. Nodes call the draw and clip methods during the visit; appendQuad stores each quad's
 * vertices in submission order and links the quad into a run, while clip calls add steps that
 * quads are not moved across. Two pairs of vectors must stay in step until finishBatches: runs_[i]
 * describes commands_[i], and quads_[q] describes the four vertices from vertices_[4 * q].
 * finishBatches then puts the vertices in run order, after which those pairings no longer hold.
 */
#include "stage/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // {770, 771} becomes {1, 771}, equal to premultiplied(), so quads given either blend can share
    // a run.
    if (blend.src == kSrcAlpha) blend.src = kOne;
    return blend;
}

// Adding 127 rounds to the nearest step: 255 at alpha 128 gives (32640 + 127) / 255 = 128. Alpha
// 255 returns the value unchanged.
uint8_t scaleByte(uint8_t value, uint8_t alpha) {
    return static_cast<uint8_t>((static_cast<unsigned>(value) * alpha + 127) / 255);
}

// Closer than this (design units) counts as touching, and touching as overlapping: a sample on a shared edge
// could be drawn by either quad, and rounding in the projection must not turn "apart" into "touching".
constexpr float kTouching = 1.0f / 64;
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
    quads_.reserve(2048);
    commands_.reserve(128);
    runs_.reserve(128);
    // Ignored clips take a stack entry too, so the stack may grow beyond maxClipDepth().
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
    runs_.clear();
    quads_.clear();
    joinedEarlierRun_ = false;
    clipStack_.clear();
    clipDepth_ = 0;
    droppingStencil_ = 0;
    // Set before beginFrame and the visit, since a back end's beginFrame may read it through
    // frameView().
    frameView_ = view;
    if (view != nullptr) {
        setProjection(view->getVisibleSize(), view->getViewport());
    } else {
        setProjection(frameSize_, Rect(Vec2(), frameSize_));
    }
    beginFrame();
    if (scene != nullptr) scene->visit(*this, AffineTransform::identity());
    // Where asserts are compiled out, the loop below closes the clips left open, so that each
    // ClipBegin still gets its ClipEnd before submit.
    assert(clipStack_.empty() && "a clip was begun and not ended: pair beginClip with endClip");
    while (!clipStack_.empty()) endClip();
    finishBatches();

    // Counted after finishBatches, so a run cut at a chunk's end counts as the several calls it
    // costs.
    lastStats_ = FrameStats{};
    lastStats_.quads = static_cast<int>(vertices_.size() / 4);
    for (const Command& c : commands_) {
        if (c.kind == Command::Kind::Quads) ++lastStats_.drawCalls;
    }
    submit(vertices_, commands_);
    frameView_ = nullptr;
}

void Renderer::finishBatches() {
    // While quads have only joined the newest run, each run already lies in one piece and
    // firstQuad is right. Otherwise the linked lists are followed: for states A, B, A with the
    // third quad joining the first run, quads 0, 1, 2 are copied as 0, 2, 1, and B's firstQuad
    // changes from 1 to 2.
    if (joinedEarlierRun_) {
        ordered_.resize(vertices_.size());
        uint32_t at = 0;
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            Command& c = commands_[i];
            if (c.kind != Command::Kind::Quads) continue;
            c.firstQuad = at;
            for (uint32_t q = runs_[i].first; q != kNoQuad; q = quads_[q].next) {
                std::copy_n(&vertices_[static_cast<std::size_t>(q) * 4], 4,
                            &ordered_[static_cast<std::size_t>(at) * 4]);
                ++at;
            }
        }
        vertices_.swap(ordered_);
    }
    // One draw call reads one chunk of vertices (16-bit indices): a run across a chunk's end is two calls.
    auto crosses = [](const Command& c) {
        // The test for quadCount > 0 keeps the unsigned subtraction below from wrapping.
        return c.kind == Command::Kind::Quads && c.quadCount > 0 &&
               c.firstQuad / kQuadsPerChunk != (c.firstQuad + c.quadCount - 1) / kQuadsPerChunk;
    };
    if (std::none_of(commands_.begin(), commands_.end(), crosses)) return;
    splitCommands_.clear();
    for (const Command& c : commands_) {
        if (!crosses(c)) {
            splitCommands_.push_back(c);
            continue;
        }
        Command part = c;
        uint32_t left = c.quadCount;
        while (left > 0) {
            // Each part stops at its chunk's end: a run of 1000 quads from quad 16000 becomes 384
            // quads from 16000 and 616 from 16384.
            part.quadCount = std::min(left, kQuadsPerChunk - part.firstQuad % kQuadsPerChunk);
            splitCommands_.push_back(part);
            left -= part.quadCount;
            part.firstQuad += part.quadCount;
        }
    }
    // From here commands_ may be longer than runs_, so runs_ must not be indexed by command any
    // more.
    commands_.swap(splitCommands_);
}

bool Renderer::overlapsRun(const QuadInfo& b, const Run& run, int& quadsLeft) const {
    // Written as "not apart", so that a comparison with a NaN counts as meeting.
    auto overlap = [&b](const QuadInfo& o) {
        // With b.minX = 10, a quad ending at maxX = 10 still overlaps; it counts as apart once the
        // gap reaches 1/64.
        return !(b.minX >= o.maxX + kTouching || o.minX >= b.maxX + kTouching || b.minY >= o.maxY + kTouching ||
                 o.minY >= b.maxY + kTouching);
    };
    // The run's joint bounds rule out a distant run in one test, without spending any of the
    // budget.
    if (!overlap(run.bounds)) return false;
    for (uint32_t q = run.first; q != kNoQuad; q = quads_[q].next) {
        // Past the budget, it is taken to overlap: a quad never costs more than a few tests.
        if (--quadsLeft < 0 || overlap(quads_[q])) return true;
    }
    return false;
}

// Walks back from the newest command to find a run of the same state. Joining run i draws the quad
// before the runs after it, so it must overlap none of those; run i itself needs no test, because
// the quad goes to its end. The quad budget is shared by the whole search, not renewed for each
// run.
std::size_t Renderer::runToJoin(const Command& state, const QuadInfo& bounds) const {
    auto sameState = [&state](const Command& c) {
        // clipDepth need not be compared: it changes only together with a clip command, and the
        // search stops at those.
        return c.kind == Command::Kind::Quads && c.texture == state.texture && c.blend == state.blend &&
               c.stencilPass == state.stencilPass && c.alphaThreshold == state.alphaThreshold;
    };
    const std::size_t none = commands_.size();
    if (commands_.empty()) return none;
    if (sameState(commands_.back())) return commands_.size() - 1;
    int quadsLeft = kQuadsTested;
    const std::size_t stop = commands_.size() > kRunsLookedBack ? commands_.size() - kRunsLookedBack : 0;
    for (std::size_t i = commands_.size(); i-- > stop;) {
        const Command& c = commands_[i];
        // Clip steps change what later quads draw into: nothing moves across them.
        if (c.kind != Command::Kind::Quads) return none;
        if (sameState(c)) return i;
        if (overlapsRun(bounds, runs_[i], quadsLeft)) return none;
    }
    return none;
}

// The pointer leads into clipStack_, so it must not be kept across a beginClip or endClip.
const Renderer::ClipFrame* Renderer::stencilBeingWritten() const {
    // Ignored clips draw into whatever the clip around them is drawing.
    for (auto it = clipStack_.rbegin(); it != clipStack_.rend(); ++it) {
        if (!it->ignored) return it->writingStencil ? &*it : nullptr;
    }
    return nullptr;
}

// Expects corners already in world space and returns room for the quad's four vertices, which the
// caller must fill. The pointer holds only until the next quad is appended, as vertices_ may then
// move.
Renderer::Vertex* Renderer::appendQuad(Texture* texture, BlendFunc blend, const Vec2 (&corners)[4]) {
    const ClipFrame* stencilFrame = stencilBeingWritten();
    const bool stencil = stencilFrame != nullptr;
    Command state;
    state.kind = Command::Kind::Quads;
    state.stencilPass = stencil;
    state.clipDepth = clipDepth_;
    // The stencil pass writes no colour: blending plays no part in it.
    state.blend = stencil ? BlendFunc::premultiplied() : effectiveBlend(blend);
    // Content quads all carry 1, so the threshold never keeps two of them from sharing a run.
    state.alphaThreshold = stencil ? stencilFrame->alphaThreshold : 1.0f;
    state.texture = texture;

    QuadInfo info{corners[0].x, corners[0].y, corners[0].x, corners[0].y, kNoQuad};
    for (const Vec2& p : corners) {
        info.minX = std::min(info.minX, p.x);
        info.minY = std::min(info.minY, p.y);
        info.maxX = std::max(info.maxX, p.x);
        info.maxY = std::max(info.maxY, p.y);
    }
    if (!std::isfinite(info.minX + info.minY + info.maxX + info.maxY)) {
        // Where such a quad lands is anyone's guess: it meets everything, and nothing moves past it.
        constexpr float kEverywhere = std::numeric_limits<float>::infinity();
        info = QuadInfo{-kEverywhere, -kEverywhere, kEverywhere, kEverywhere, kNoQuad};
    }
    const auto quadIndex = static_cast<uint32_t>(quads_.size());
    const std::size_t target = runToJoin(state, info);
    if (target < commands_.size()) {
        Run& run = runs_[target];
        // quadIndex is the place this quad takes in quads_ at the push below; the link is made
        // first.
        quads_[run.last].next = quadIndex;
        run.last = quadIndex;
        // The bounds must grow with each quad, or overlapsRun would dismiss the run for later
        // quads that do meet it.
        run.bounds.minX = std::min(run.bounds.minX, info.minX);
        run.bounds.minY = std::min(run.bounds.minY, info.minY);
        run.bounds.maxX = std::max(run.bounds.maxX, info.maxX);
        run.bounds.maxY = std::max(run.bounds.maxY, info.maxY);
        ++commands_[target].quadCount;
        // Joining the last run leaves the vertices contiguous; joining any other means
        // finishBatches has to reorder them.
        if (target + 1 != commands_.size()) joinedEarlierRun_ = true;
    } else {
        state.firstQuad = quadIndex;
        state.quadCount = 1;
        commands_.push_back(state);
        runs_.resize(commands_.size());
        runs_.back() = Run{info, quadIndex, quadIndex};
    }
    quads_.push_back(info);
    vertices_.resize(vertices_.size() + 4);
    return &vertices_[vertices_.size() - 4];
}

void Renderer::drawQuad(Texture* texture, const QuadVertices& quad, const AffineTransform& world, Color4B color,
                        BlendFunc blend) {
    // The stencil of an ignored clip must not be drawn, or its shape would show up as ordinary
    // content.
    if (droppingStencil_ > 0) return;
    if (texture != nullptr && texture->getPixelsWide() == 0) return;
    // A fully transparent quad changes no pixel; in a stencil it still counts.
    if (color.a == 0 && stencilBeingWritten() == nullptr) return;
    const QuadCorner* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
    Vec2 placed[4];
    // The same placed points serve the overlap test and the vertices, so the bounds describe what
    // is submitted.
    for (int i = 0; i < 4; ++i) placed[i] = world.apply(corners[i]->position);
    Vertex* v = appendQuad(texture, blend, placed);
    // The colour is premultiplied to match the textures: (255, 128, 0) at alpha 128 becomes (128,
    // 64, 0).
    const uint8_t r = scaleByte(color.r, color.a), g = scaleByte(color.g, color.a), b = scaleByte(color.b, color.a);
    for (int i = 0; i < 4; ++i) {
        v[i] = Vertex{placed[i].x, placed[i].y, corners[i]->texCoord.x, corners[i]->texCoord.y, r, g, b, color.a};
    }
}

void Renderer::drawQuads(Texture* texture, std::span<const ColoredQuad> quads, const AffineTransform& world,
                         BlendFunc blend) {
    const std::size_t needed = vertices_.size() + quads.size() * 4;
    // Growing to at least double keeps many small calls from reallocating each time, which
    // reserving the exact size could cause.
    if (vertices_.capacity() < needed) vertices_.reserve(std::max(needed, vertices_.capacity() * 2));
    if (quads_.capacity() < needed / 4) quads_.reserve(std::max(needed / 4, quads_.capacity() * 2));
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
        // An ignored clip is still pushed, so that its beginClipContent and endClip find their own
        // frame. With eight clips open, a ninth leaves clipDepth_ at 8 and raises droppingStencil_
        // until its content begins; that content is then clipped by the eighth.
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
    // Adds an unused entry, so that runs_ keeps the same indices as commands_.
    runs_.resize(commands_.size());
}

void Renderer::beginClipContent() {
    assert(!clipStack_.empty() && clipStack_.back().writingStencil && "beginClipContent needs a beginClip first");
    if (clipStack_.empty() || !clipStack_.back().writingStencil) return;
    ClipFrame& top = clipStack_.back();
    top.writingStencil = false;
    if (top.ignored) {
        // Quads are accepted again once this is back to 0. No command is added, so the clip around
        // this one stays in force.
        --droppingStencil_;
        return;
    }
    Command c;
    c.kind = Command::Kind::ClipContent;
    c.inverted = top.inverted;
    c.clipDepth = clipDepth_;
    commands_.push_back(c);
    runs_.resize(commands_.size());
}

void Renderer::endClip() {
    assert(!clipStack_.empty() && "endClip without beginClip");
    if (clipStack_.empty()) return;
    // A clip ended without content still passes through the content step: a back end gets begin,
    // content and end in order, and an ignored clip gives back its count in droppingStencil_.
    if (clipStack_.back().writingStencil) beginClipContent();
    const bool ignored = clipStack_.back().ignored;
    clipStack_.pop_back();
    if (ignored) return;
    --clipDepth_;
    Command c;
    c.kind = Command::Kind::ClipEnd;
    // This is the depth left after the clip closes: the outermost clip begins with 1 and ends with
    // 0.
    c.clipDepth = clipDepth_;
    commands_.push_back(c);
    runs_.resize(commands_.size());
}

bool Renderer::captureFrame(Scene*, Image&) { return false; }

bool Renderer::saveScreenshot(Scene* scene, const std::string& pngPath) {
    Image image;
    if (!captureFrame(scene, image)) {
        log("Renderer: no screenshot \"%s\": this renderer draws no pixels", pngPath.c_str());
        return false;
    }
    // savePng logs its own failures, so none is logged here.
    return image.savePng(pngPath);
}

NullRenderer::NullRenderer(Size framePixels) { setFrameSize(framePixels); }

// Without a view, the size given to the constructor stays, and renderScene has already used it as
// the design area.
void NullRenderer::beginFrame() {
    if (const View* view = frameView()) setFrameSize(view->getFrameSize());
}

// Dropping the frame loses no statistics, as renderScene fills lastStats_ before it calls submit.
void NullRenderer::submit(std::span<const Vertex>, std::span<const Command>) {}

}  // namespace stage

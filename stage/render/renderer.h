// What nodes draw into: a batching quad renderer shared by every back end (OpenGL, off screen, null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stage/base/color.h"
#include "stage/base/geometry.h"

namespace stage {

class Scene;
class Texture;
class View;
struct Image;

/// GL blend factors (enum values): {1, 771} premultiplied alpha (the default), {770, 771} straight alpha,
/// {770, 1} additive. Textures hold premultiplied alpha, so a source factor of 770 (SRC_ALPHA) is drawn as 1:
/// a blend written for straight-alpha pictures (as particle designers write them) looks as intended.
struct BlendFunc {
    unsigned src = 1;
    unsigned dst = 771;
    constexpr bool operator==(const BlendFunc&) const = default;

    static constexpr BlendFunc premultiplied() { return {1, 771}; }
    static constexpr BlendFunc straightAlpha() { return {770, 771}; }
    static constexpr BlendFunc additive() { return {770, 1}; }
};

/// One corner of a quad: a point in node space and its texture coordinate (0..1, origin at the picture's
/// top-left corner, v growing downwards as the rows are stored).
struct QuadCorner {
    Vec2 position;
    Vec2 texCoord;
};

/// The four corners of a textured quad: bottom-left, bottom-right, top-left, top-right.
struct QuadVertices {
    QuadCorner bl, br, tl, tr;

    /// An upright rectangle of node space showing the part `uv` of the texture (0..1, top-left origin).
    static QuadVertices rect(const Rect& nodeRect, const Rect& uv = Rect(0, 0, 1, 1));
};

/// A quad with its own colour, for nodes that submit many at once (particles).
struct ColoredQuad {
    QuadVertices corners;
    Color4B color;
};

/// Draws scenes: a visit in draw order emits quads, which are batched into one draw call per run of quads
/// sharing texture, blend function and clip state. A quad whose state differs from the run before it joins an
/// earlier run of its state when it overlaps none of the quads drawn since that run (their bounding rectangles,
/// touching counted as overlapping, and never across a clip step): where nothing overlaps, the order cannot show,
/// so the picture is the one the visit's order gives. Per-frame buffers are reused.
class Renderer {
public:
    struct FrameStats {
        int drawCalls = 0;
        int quads = 0;
    };

    virtual ~Renderer();

    /// Draws one frame of `scene` (null: just clears): visits it, batches what the nodes emit and submits it.
    /// Textures are kept by pointer until then: nodes hold them for the frame. `view` (not owned; its owner
    /// passes it, the director its own) gives the frame's design area and viewport; without one the frame shows
    /// its pixels one design unit each. A back end with a view of its own draws on that one.
    void renderScene(Scene* scene, const View* view = nullptr);

    /// One textured quad: corners in node space, placed by `world`; `color` is straight RGBA that tints
    /// (multiplies) the texture, its alpha the displayed opacity. A null texture draws solid `color`.
    virtual void drawQuad(Texture* texture, const QuadVertices& quad, const AffineTransform& world, Color4B color,
                          BlendFunc blend);
    /// Many quads of one texture at once; each carries its colour.
    virtual void drawQuads(Texture* texture, std::span<const ColoredQuad> quads, const AffineTransform& world,
                           BlendFunc blend);
    /// A rectangle of one colour in node space, placed by `world`.
    void drawSolidRect(const Rect& rect, const AffineTransform& world, Color4B color);

    /// Clipping, used by the clipping node. Between beginClip and beginClipContent the quads drawn are the
    /// stencil: they mark where content may show (only where their alpha exceeds `alphaThreshold`; a threshold
    /// of 1 or more counts the whole quad), and draw no colour. Content then shows inside the marks, or outside
    /// them when `inverted`. Clips nest up to maxClipDepth(); deeper ones draw their content unclipped.
    void beginClip(bool inverted, float alphaThreshold);
    void beginClipContent();
    void endClip();
    static constexpr int maxClipDepth() { return 8; }

    /// Draw calls and quads submitted for the last frame (stencil quads included).
    FrameStats lastFrameStats() const { return lastStats_; }
    /// The drawable's size in pixels, as of the last frame.
    Size getFrameSize() const { return frameSize_; }

    /// Whether frames reach real pixels (false on the null renderer).
    virtual bool drawsPixels() const { return false; }
    /// Draws `scene` now and reads the frame back (straight RGBA, rows top to bottom). False on the null renderer.
    virtual bool captureFrame(Scene* scene, Image& out);
    /// Draws `scene` now and writes the frame as a PNG. One log line and false when it cannot.
    bool saveScreenshot(Scene* scene, const std::string& pngPath);

protected:
    /// A run of quads to draw with one call, or a clip step.
    struct Command {
        enum class Kind : uint8_t { Quads, ClipBegin, ClipContent, ClipEnd };
        Kind kind = Kind::Quads;
        bool stencilPass = false;  // quads that write the stencil only
        bool inverted = false;
        int clipDepth = 0;  // 1 for the outermost clip
        float alphaThreshold = 1;
        Texture* texture = nullptr;
        BlendFunc blend;
        uint32_t firstQuad = 0;
        uint32_t quadCount = 0;
    };
    /// One vertex as submitted: world position in design units, texture coordinate, premultiplied colour.
    struct Vertex {
        float x, y;
        float u, v;
        uint8_t r, g, b, a;
    };
    /// Quads per vertex-buffer chunk: 16-bit indices (the ES 2 subset) reach 65536 vertices.
    static constexpr uint32_t kQuadsPerChunk = 16384;

    Renderer();
    /// The frame's size and projection, set by the back end before each frame.
    void setFrameSize(Size pixels) { frameSize_ = pixels; }
    /// The design area drawn and where it lies on the drawable (pixels, lower-left origin).
    void setProjection(Size designArea, Rect viewport);
    Size designArea() const { return designArea_; }
    Rect viewport() const { return viewport_; }
    /// The view the frame being drawn was given (null: none), for beginFrame.
    const View* frameView() const { return frameView_; }

    /// Back ends: prepare the frame (clear), then draw the batched frame.
    virtual void beginFrame() {}
    virtual void submit(std::span<const Vertex> vertices, std::span<const Command> commands) = 0;

private:
    struct ClipFrame {
        bool ignored;         // drawn unclipped: too deep, or begun inside a stencil
        bool writingStencil;  // between beginClip and beginClipContent
        bool inverted;
        float alphaThreshold;
    };

    /// A quad's bounding rectangle in world space, and its place in the run it joined.
    struct QuadInfo {
        float minX, minY, maxX, maxY;
        uint32_t next;  // the run's next quad, in the order submitted (kNoQuad: the last)
    };
    /// What joining a run needs to know of it besides its command.
    struct Run {
        QuadInfo bounds;  // of all its quads (next unused)
        uint32_t first;   // its first and last quads, in the order submitted
        uint32_t last;
    };
    static constexpr uint32_t kNoQuad = ~0u;
    /// How far back a quad looks for a run to join: runs passed over, and quads tested against.
    static constexpr int kRunsLookedBack = 16;
    static constexpr int kQuadsTested = 64;

    std::vector<Vertex> vertices_;  // in the order submitted until the frame ends, then in run order
    std::vector<Command> commands_;
    std::vector<Run> runs_;  // one for each command (clip steps' unused)
    std::vector<QuadInfo> quads_;
    bool joinedEarlierRun_ = false;
    std::vector<Vertex> ordered_;         // reused for the reordering
    std::vector<Command> splitCommands_;  // reused when runs cross a chunk
    std::vector<ClipFrame> clipStack_;
    int clipDepth_ = 0;        // clips that use stencil bits
    int droppingStencil_ = 0;  // ignored clips whose stencil is being drawn
    Size frameSize_;
    const View* frameView_ = nullptr;  // during renderScene only
    Size designArea_;
    Rect viewport_;
    FrameStats lastStats_;

    Vertex* appendQuad(Texture* texture, BlendFunc blend, const Vec2 (&corners)[4]);
    /// The run a quad of this state and these bounds may join; commands_.size() when none.
    std::size_t runToJoin(const Command& state, const QuadInfo& bounds) const;
    bool overlapsRun(const QuadInfo& bounds, const Run& run, int& quadsLeft) const;
    /// At the frame's end: vertices in run order, and runs cut where a vertex chunk ends.
    void finishBatches();
    const ClipFrame* stencilBeingWritten() const;
};

/// Draws nothing but batches and counts as the GL renderer does; pictures are still decoded.
class NullRenderer : public Renderer {
public:
    explicit NullRenderer(Size framePixels = Size());

protected:
    void beginFrame() override;
    void submit(std::span<const Vertex> vertices, std::span<const Command> commands) override;
};

}  // namespace stage

// Our GL header only: SDL's would clash with it.
#include "stage/render/gl_renderer.h"

#include "stage/render/gl_api.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "stage/base/log.h"
#include "stage/render/gl_view.h"
#include "stage/render/image.h"
#include "stage/render/texture_device.h"

namespace stage {

namespace {

// One body for GL 3.3 core and GLES 3.0; the version line (and ES precision) is put in front at run time.
constexpr const char* kVertexShader = R"(
in vec2 a_position;
in vec2 a_texCoord;
in vec4 a_color;
uniform vec4 u_projection;  // scale x, scale y, offset x, offset y
out vec2 v_texCoord;
out vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

constexpr const char* kFragmentShader = R"(
in vec2 v_texCoord;
in vec4 v_color;
uniform sampler2D u_texture;
uniform float u_alphaThreshold;
out vec4 fragColor;
void main() {
    vec4 color = texture(u_texture, v_texCoord) * v_color;
#ifdef ALPHA_TEST
    if (color.a <= u_alphaThreshold) discard;
#endif
    fragColor = color;
}
)";

enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

uint64_t g_nextDeviceId = 1;

GLuint compile(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::array<char, 1024> buffer{};
        glGetShaderInfoLog(shader, static_cast<GLsizei>(buffer.size()), nullptr, buffer.data());
        error = buffer.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

struct Program {
    GLuint id = 0;
    GLint projection = -1;
    GLint alphaThreshold = -1;
};

Program link(const std::string& header, bool alphaTest, std::string& error) {
    const std::string defines = alphaTest ? "#define ALPHA_TEST 1\n" : "";
    const GLuint vs = compile(GL_VERTEX_SHADER, header + kVertexShader, error);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, header + defines + kFragmentShader, error) : 0;
    Program p;
    if (vs == 0 || fs == 0) {
        if (vs) glDeleteShader(vs);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glBindAttribLocation(p.id, kPosition, "a_position");
    glBindAttribLocation(p.id, kTexCoord, "a_texCoord");
    glBindAttribLocation(p.id, kColor, "a_color");
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::array<char, 1024> buffer{};
        glGetProgramInfoLog(p.id, static_cast<GLsizei>(buffer.size()), nullptr, buffer.data());
        error = buffer.data();
        glDeleteProgram(p.id);
        return Program{};
    }
    p.projection = glGetUniformLocation(p.id, "u_projection");
    p.alphaThreshold = glGetUniformLocation(p.id, "u_alphaThreshold");
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "u_texture"), 0);
    return p;
}

GLint roundPixels(float v) { return static_cast<GLint>(std::lround(v)); }

// Errors are sticky until read: one left by an earlier call would be blamed on the next one checked.
GLenum takeErrors() {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

}  // namespace

struct GLRenderer::Impl : TextureDeviceReleaser {
    Holder<GLView> view;
    uint64_t id = g_nextDeviceId++;
    Program plain;
    Program alphaTest;
    GLuint vao = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizeiptr vertexBufferBytes = 0;
    GLuint white = 0;
    GLuint clear = 0;  // drawn instead of a picture the device refused
    GLint maxTextureSize = 0;
    bool reportedStrayError = false;
    // State of the frame being submitted, so that unchanged state is not set again.
    const Program* program = nullptr;
    GLuint boundTexture = 0;
    BlendFunc blend{0, 0};
    std::array<float, 4> projection{};

    uint64_t deviceId() const override { return id; }
    void releaseTexture(unsigned name) override {
        view->makeCurrent();
        glDeleteTextures(1, &name);
    }

    bool setUp(std::string& error);
    /// Reads and forgets errors left by earlier calls; the first time, says so in one line.
    void clearStrayErrors(const char* where);
    GLuint textureName(Texture* texture);
    void use(const Program& p, float threshold);
    void upload(std::span<const Vertex> vertices, uint32_t chunk);
    // The steps of submit.
    void startFrame(Rect viewport, Size designArea);
    void drawRun(std::span<const Vertex> vertices, const Command& c, uint32_t& chunk);
    static void beginStencil(const Command& c);
    static void clipContentTo(const Command& c);
};

bool GLRenderer::Impl::setUp(std::string& error) {
    // highp: texture coordinates into a large sheet need more than mediump's 11 bits (ES 3 guarantees highp).
    const std::string header = view->isGLES() ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    plain = link(header, false, error);
    if (plain.id == 0) return false;
    alphaTest = link(header, true, error);
    if (alphaTest.id == 0) return false;

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(kTexCoord);
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));

    // The same two triangles for every quad of a chunk: written once.
    std::vector<uint16_t> indices(static_cast<std::size_t>(kQuadsPerChunk) * 6);
    for (uint32_t q = 0; q < kQuadsPerChunk; ++q) {
        const auto base = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {base,
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 3)};
        std::memcpy(&indices[static_cast<std::size_t>(q) * 6], quad, sizeof(quad));
    }
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);

    const uint8_t opaqueWhite[4] = {255, 255, 255, 255};
    const uint8_t transparent[4] = {0, 0, 0, 0};
    const std::pair<GLuint*, const uint8_t*> solids[] = {{&white, opaqueWhite}, {&clear, transparent}};
    for (auto [name, pixel] : solids) {
        glGenTextures(1, name);
        glBindTexture(GL_TEXTURE_2D, *name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const GLenum status = takeErrors();
    if (status != GL_NO_ERROR) {
        error = "GL error " + std::to_string(status) + " while setting up";
        return false;
    }
    return true;
}

GLuint GLRenderer::Impl::textureName(Texture* texture) {
    if (texture == nullptr) return white;
    TextureDeviceCopy& copy = TextureDevice::copyOf(*texture);
    if (copy.device != id || copy.name == 0) {
        // First use here, or a copy on a device that has gone: its name means nothing in this context.
        copy = TextureDeviceCopy{};
        copy.device = id;
        glGenTextures(1, &copy.name);
    }
    if (copy.revision != texture->getRevision()) {
        if (copy.revision != 0) {
            // Changed since it was last sent: into a new texture object. Writing into the old one, which frames
            // still in flight may read, makes drivers wait for them (llvmpipe for every frame it has queued).
            glDeleteTextures(1, &copy.name);
            glGenTextures(1, &copy.name);
        }
        copy.revision = texture->getRevision();
        copy.failed = false;
        const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
        clearStrayErrors("before a texture upload");
        GLenum status = GL_NO_ERROR;
        glBindTexture(GL_TEXTURE_2D, copy.name);
        boundTexture = copy.name;
        if (w > maxTextureSize || h > maxTextureSize) {
            status = GL_INVALID_VALUE;  // what the upload would raise; nothing is sent
        } else {
            const GLint filter = texture->isSmooth() ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->getPixels().data());
            status = takeErrors();
        }
        if (status != GL_NO_ERROR) {
            // Once per revision: the copy stays marked, so later frames neither retry nor log again.
            copy.failed = true;
            const std::string& name = texture->getName();
            log("GLRenderer: cannot make a texture of %s (%d x %d pixels, at most %d a side): GL error 0x%x; "
                "it is not shown",
                name.empty() ? "a picture" : ("\"" + name + "\"").c_str(), w, h, maxTextureSize, status);
        }
    }
    return copy.failed ? clear : copy.name;
}

void GLRenderer::Impl::clearStrayErrors(const char* where) {
    const GLenum status = takeErrors();
    if (status == GL_NO_ERROR || reportedStrayError) return;
    reportedStrayError = true;
    log("GLRenderer: GL error 0x%x %s (reported once)", status, where);
}

void GLRenderer::Impl::use(const Program& p, float threshold) {
    if (program != &p) {
        glUseProgram(p.id);
        glUniform4f(p.projection, projection[0], projection[1], projection[2], projection[3]);
        program = &p;
    }
    if (&p == &alphaTest) glUniform1f(p.alphaThreshold, threshold);
}

void GLRenderer::Impl::upload(std::span<const Vertex> vertices, uint32_t chunk) {
    const std::size_t first = static_cast<std::size_t>(chunk) * kQuadsPerChunk * 4;
    const std::size_t count = std::min(vertices.size() - first, static_cast<std::size_t>(kQuadsPerChunk) * 4);
    const auto bytes = static_cast<GLsizeiptr>(count * sizeof(Vertex));
    // Grows only. Respecifying the storage each time lets the driver hand us fresh memory instead of waiting
    // for the GPU to finish reading the previous frame's vertices.
    if (bytes > vertexBufferBytes) vertexBufferBytes = std::max<GLsizeiptr>(bytes, vertexBufferBytes * 2);
    glBufferData(GL_ARRAY_BUFFER, vertexBufferBytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data() + first);
}

GLRenderer::GLRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    TextureDevice::setReleaser(impl_.get());
    Texture::setMaxSide(impl_->maxTextureSize);
}

GLRenderer::~GLRenderer() {
    TextureDevice::setReleaser(nullptr);
    Texture::setMaxSide(Texture::kDefaultMaxSide);
    impl_->view->makeCurrent();
    glDeleteTextures(1, &impl_->white);
    glDeleteTextures(1, &impl_->clear);
    glDeleteBuffers(1, &impl_->vertexBuffer);
    glDeleteBuffers(1, &impl_->indexBuffer);
    glDeleteVertexArrays(1, &impl_->vao);
    glDeleteProgram(impl_->plain.id);
    glDeleteProgram(impl_->alphaTest.id);
}

std::unique_ptr<GLRenderer> GLRenderer::create(GLView* view) {
    if (view == nullptr) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->view.reset(view);
    view->makeCurrent();
    std::string error;
    if (!impl->setUp(error)) {
        log("GLRenderer: cannot draw with %s: %s", view->describeContext().c_str(), error.c_str());
        return nullptr;
    }
    return std::unique_ptr<GLRenderer>(new GLRenderer(std::move(impl)));
}

GLView* GLRenderer::getView() const { return impl_->view.get(); }

void GLRenderer::beginFrame() {
    Impl& s = *impl_;
    s.view->makeCurrent();
    const Size frame = s.view->getFrameSize();
    setFrameSize(frame);
    // The view the frame was given is normally ours; when it is not, ours decides what is drawn where.
    if (frameView() != s.view.get()) {
        setProjection(s.view->getVisibleSize(), s.view->getViewport());
    }
    glViewport(0, 0, roundPixels(frame.width), roundPixels(frame.height));
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The frame's fixed state: where it lands, its projection, and nothing yet bound.
void GLRenderer::Impl::startFrame(Rect vp, Size area) {
    glViewport(roundPixels(vp.origin.x), roundPixels(vp.origin.y), roundPixels(vp.size.width),
               roundPixels(vp.size.height));
    const float w = area.width > 0 ? area.width : 1, h = area.height > 0 ? area.height : 1;
    projection = {2.0f / w, 2.0f / h, -1.0f, -1.0f};
    program = nullptr;
    boundTexture = 0;
    blend = BlendFunc{0, 0};
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
}

// One run of quads: its chunk of vertices uploaded when another one is there, state set where it changed.
void GLRenderer::Impl::drawRun(std::span<const Vertex> vertices, const Command& c, uint32_t& chunk) {
    const uint32_t wanted = c.firstQuad / kQuadsPerChunk;
    if (wanted != chunk) {
        upload(vertices, wanted);
        chunk = wanted;
    }
    const GLuint name = textureName(c.texture);
    if (name != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture = name;
    }
    const bool alphaTested = c.stencilPass && c.alphaThreshold < 1.0f;
    use(alphaTested ? alphaTest : plain, c.alphaThreshold);
    if (!(c.blend == blend)) {
        glBlendFunc(c.blend.src, c.blend.dst);
        blend = c.blend;
    }
    const auto offset = static_cast<std::size_t>(c.firstQuad % kQuadsPerChunk) * 6 * sizeof(uint16_t);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.quadCount * 6), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(offset));
}

// Each level owns one stencil bit, 1 meaning "content shows": cleared to 0 (to 1 when inverted), then the
// stencil's pixels write the other value.
void GLRenderer::Impl::beginStencil(const Command& c) {
    const GLuint bit = 1u << (c.clipDepth - 1);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(bit);
    glClearStencil(c.inverted ? 0xFF : 0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_NEVER, c.inverted ? 0 : static_cast<GLint>(bit), bit);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
}

// Colour again, shown where the clip at `c.clipDepth` and every clip around it let it (depth 0: everywhere).
void GLRenderer::Impl::clipContentTo(const Command& c) {
    const auto levels = static_cast<GLuint>((1u << c.clipDepth) - 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (c.clipDepth == 0) {
        glDisable(GL_STENCIL_TEST);
    } else {
        glStencilFunc(GL_EQUAL, static_cast<GLint>(levels), levels);
    }
}

void GLRenderer::submit(std::span<const Vertex> vertices, std::span<const Command> commands) {
    Impl& s = *impl_;
    s.startFrame(viewport(), designArea());
    constexpr uint32_t kNoChunk = ~0u;
    uint32_t chunk = kNoChunk;
    for (const Command& c : commands) {
        switch (c.kind) {
            case Command::Kind::Quads: s.drawRun(vertices, c, chunk); break;
            case Command::Kind::ClipBegin: Impl::beginStencil(c); break;
            case Command::Kind::ClipContent:
            case Command::Kind::ClipEnd: Impl::clipContentTo(c); break;
        }
    }
    glStencilMask(0xFF);
    glDisable(GL_STENCIL_TEST);
    // A failed call in this frame must not be read as the failure of whatever GL work comes next.
    s.clearStrayErrors("after drawing a frame");
}

bool GLRenderer::captureFrame(Scene* scene, Image& out) {
    renderScene(scene, impl_->view.get());
    const Size frame = getFrameSize();
    out.width = roundPixels(frame.width);
    out.height = roundPixels(frame.height);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<std::size_t>(out.height));
    impl_->clearStrayErrors("before reading the frame back");
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (glGetError() != GL_NO_ERROR) {
        log("GLRenderer: cannot read the frame back");
        out = Image{};
        return false;
    }
    // GL's rows start at the bottom; the frame is opaque, whatever alpha the blending left.
    out.rgba.resize(bottomUp.size());
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row],
                    &bottomUp[static_cast<std::size_t>(out.height - 1 - y) * row], row);
    }
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

// Here rather than beside the view: it needs GL calls, and the view's file must not see the GL header.
std::string GLView::describeContext() const {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " on " + (renderer ? renderer : "?");
}

DrawingSurface openDrawingSurface(const std::string& name, Size pixels, DrawingKind kind, bool resizable) {
    DrawingSurface result;
    auto tryGL = [&](GLView::Surface surface) {
        GLView* view = GLView::create(name, pixels, surface, resizable);
        if (view == nullptr) return false;
        std::unique_ptr<GLRenderer> renderer = GLRenderer::create(view);
        if (!renderer) return false;
        result.view = view;
        result.renderer = std::move(renderer);
        return true;
    };
    if (kind == DrawingKind::Window && tryGL(GLView::Surface::Window)) return result;
    if (kind != DrawingKind::Null && tryGL(GLView::Surface::Offscreen)) {
        if (kind == DrawingKind::Window) log("Drawing: no window could be opened; drawing off screen");
        return result;
    }
    if (kind != DrawingKind::Null) log("Drawing: no OpenGL context; drawing nothing (the null renderer)");
    result.view = View::create(name, Rect(Vec2(), pixels), 1.0f);
    result.renderer = std::make_unique<NullRenderer>(pixels);
    return result;
}

}  // namespace stage

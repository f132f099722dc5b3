// The OpenGL 4.5 back end: context, objects and one state cache that filters redundant GL calls.
#include "gl_backend.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace btgl {
namespace {

struct GlFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
    uint32_t bytes;
};

// Indexed by TexelFormat; upload, read-back and storage use the same layout.
constexpr std::array<GlFormat, 7> kFormats{{
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 2},
    {GL_R32F, GL_RED, GL_FLOAT, 4},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2},
}};

const GlFormat& Gl(TexelFormat f) { return kFormats[static_cast<size_t>(f)]; }

GLenum GlTarget(TexKind kind) {
    switch (kind) {
    case TexKind::Tex2D: return GL_TEXTURE_2D;
    case TexKind::Cube: return GL_TEXTURE_CUBE_MAP;
    case TexKind::Volume: return GL_TEXTURE_3D;
    }
    return GL_TEXTURE_2D;
}

GLenum GlCompare(Compare c) { return GL_NEVER + static_cast<GLenum>(c); }  // GL_NEVER..GL_ALWAYS are in D3D order

GLenum GlBlend(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcColor: return GL_SRC_COLOR;
    case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::InvDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DstColor: return GL_DST_COLOR;
    case BlendFactor::InvDstColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::Constant: return GL_CONSTANT_COLOR;
    case BlendFactor::InvConstant: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

GLenum GlBlendOp(BlendOp op) {
    switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum GlAddress(Address a) {
    switch (a) {
    case Address::Wrap: return GL_REPEAT;
    case Address::Mirror: return GL_MIRRORED_REPEAT;
    case Address::Clamp: return GL_CLAMP_TO_EDGE;
    case Address::Border: return GL_CLAMP_TO_BORDER;
    case Address::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return GL_REPEAT;
}

GLenum GlPrimitive(Primitive p) {
    switch (p) {
    case Primitive::Points: return GL_POINTS;
    case Primitive::Lines: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::Triangles: return GL_TRIANGLES;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

struct AttribFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// Indexed by AttribType. Bgra8Norm uses the GL_BGRA size so bytes B, G, R, A arrive as (R, G, B, A).
constexpr std::array<AttribFormat, 15> kAttribs{{
    {1, GL_FLOAT, GL_FALSE},
    {2, GL_FLOAT, GL_FALSE},
    {3, GL_FLOAT, GL_FALSE},
    {4, GL_FLOAT, GL_FALSE},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},
    {4, GL_UNSIGNED_BYTE, GL_FALSE},
    {2, GL_SHORT, GL_FALSE},
    {4, GL_SHORT, GL_FALSE},
    {4, GL_UNSIGNED_BYTE, GL_TRUE},
    {2, GL_SHORT, GL_TRUE},
    {4, GL_SHORT, GL_TRUE},
    {2, GL_UNSIGNED_SHORT, GL_TRUE},
    {4, GL_UNSIGNED_SHORT, GL_TRUE},
    {2, GL_HALF_FLOAT, GL_FALSE},
    {4, GL_HALF_FLOAT, GL_FALSE},
}};

constexpr const char* kUniformNames[] = {"vs_c",      "ps_c",   "bt_posFixup",   "bt_fogColor", "bt_alphaRef",
                                         "bt_tfactor", "bt_wvp", "bt_ffFogDepth", "bt_ffFog"};

// One triangle over the whole target at depth 0.5.
constexpr const char* kOffsetProbeVs = R"(#version 450 core
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
}
)";
constexpr const char* kOffsetProbeFs = "#version 450 core\nvoid main() {}\n";

// Present's passes draw one rectangle (a four-vertex strip). Clip control puts y = -1 on a
// target's last row: a framebuffer object's row 0 is the image's top, so its passes read the image
// bottom up (TO_OBJECT); a window's row 0 is its bottom, so its pass reads it as it is.
constexpr const char* kPresentVs = R"(
out vec2 uv;
void main() {
    vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);
#ifdef TO_OBJECT
    uv = vec2(p.x, 1.0 - p.y);
#else
    uv = p;
#endif
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// A plain copy (opaque): the identity ramp and the window pass. Being one texture read, llvmpipe
// runs it on its fast linear path.
constexpr const char* kPresentCopyFs = R"(#version 450 core
in vec2 uv;
layout(binding = 0) uniform sampler2D image;
layout(location = 0) out vec4 color;
void main() { color = vec4(texture(image, uv).rgb, 1.0); }
)";
// Any other ramp: each channel's 8-bit value picks its entry of bt_ramp, which holds the ramp's
// 8-bit results (red, green, blue in bits 0-23): three array reads, no dependent texture fetch.
constexpr const char* kPresentRampFs = R"(#version 450 core
layout(binding = 0) uniform sampler2D image;
uniform uint bt_ramp[256];
layout(location = 0) out vec4 color;
void main() {
    vec4 c = texelFetch(image, ivec2(gl_FragCoord.xy), 0);
    uvec3 i = uvec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    uvec3 v = uvec3(bt_ramp[i.r], bt_ramp[i.g] >> 8, bt_ramp[i.b] >> 16) & 0xFFu;
    color = vec4(vec3(v) / 255.0, 1.0);
}
)";

struct ProgramInfo {
    std::array<GLint, static_cast<size_t>(Uniform::Count)> locations{};
    // Active elements of each array: the linker drops those past the last one the code reads,
    // and a write past them would land on another uniform.
    std::array<GLint, static_cast<size_t>(Uniform::Count)> sizes{};
};

struct LayoutInfo {
    struct Stream {
        Handle buffer = 0;
        uint32_t offset = 0, stride = 0;
    };
    std::array<Stream, 16> streams{};
    Handle indices = 0;
};

struct SamplerKeyHash {
    size_t operator()(const SamplerState& s) const {
        return (size_t(s.minFilter) | size_t(s.magFilter) << 2 | size_t(s.mipFilter) << 4 | size_t(s.u) << 6 |
                size_t(s.v) << 9 | size_t(s.w) << 12) ^ (size_t(s.borderColor) << 16);
    }
};

// Owners of the SDL handles; GL objects go first, in the destructor body, while the context lives.
struct VideoSubsystem {
    bool started = false;
    ~VideoSubsystem() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct ContextDeleter {
    void operator()(void* c) const { SDL_GL_DeleteContext(c); }
};

struct FboKey {
    ColorTarget color;
    Handle depth;
    bool operator==(const FboKey&) const = default;
};
struct FboKeyHash {
    size_t operator()(const FboKey& k) const {
        return size_t(k.color.texture) * 31 + size_t(k.color.face) * 7 + size_t(k.color.level) + (size_t(k.depth) << 24);
    }
};

// The framebuffer config of every GL window and of the context (they must match, or making the
// context current on a window fails): 8-bit colour and alpha and a 24-bit depth with stencil, so
// a window can hold the back buffer and the automatic depth surface themselves.
void RequestWindowConfig() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

class GlBackend final : public Backend {
public:
    ~GlBackend() override {
        Current();
        if (context_) {
            Current();
            for (auto& [key, fbo] : fbos_) glDeleteFramebuffers(1, &fbo);
            for (auto& [key, s] : samplers_) glDeleteSamplers(1, &s);
            for (auto& [id, info] : programs_) glDeleteProgram(id);
            for (auto& [id, info] : layouts_) glDeleteVertexArrays(1, &id);
            glDeleteTextures(1, &front_);
            glDeleteFramebuffers(1, &frontFbo_);
            glDeleteVertexArrays(1, &emptyVao_);
        }
    }

    bool Init(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        video_.started = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        RequestWindowConfig();
        window_.reset(SDL_CreateWindow("BrineTide GL", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN));
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        context_.reset(SDL_GL_CreateContext(window_.get()));
        if (!context_) {
            error = SDL_GetError();
            return false;
        }
        if (epoxy_gl_version() < 45) {
            error = "OpenGL 4.5 is not available";
            return false;
        }
        // Direct3D conventions: top-left origin and depth in [0, 1].
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // the default D3DCULL_CCW, see SetRaster
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glCreateVertexArrays(1, &emptyVao_);
        std::string log;
        const std::string objectVs = std::string("#version 450 core\n#define TO_OBJECT\n") + kPresentVs;
        const std::string windowVs = std::string("#version 450 core\n") + kPresentVs;
        presentCopy_ = CreateProgram(objectVs, kPresentCopyFs, log);
        presentRamp_ = presentCopy_ ? CreateProgram(objectVs, kPresentRampFs, log) : 0;
        presentWindow_ = presentRamp_ ? CreateProgram(windowVs, kPresentCopyFs, log) : 0;
        if (!presentWindow_) {
            error = "present program: " + log;
            return false;
        }
        rampLocation_ = glGetUniformLocation(presentRamp_, "bt_ramp");
        glCreateFramebuffers(1, &frontFbo_);
        return MeasureOffsetScales(error);
    }

    // GL leaves the depth step of one glPolygonOffset unit to the driver (llvmpipe's is twice the
    // format's resolution), so the units that move depth by 1.0 are measured once per depth format:
    // a triangle at depth 0.5 drawn with and without an offset, its depth read back.
    bool MeasureOffsetScales(std::string& error) {
        std::string log;
        GLuint program = CreateProgram(kOffsetProbeVs, kOffsetProbeFs, log);
        if (!program) {
            error = "depth offset probe: " + log;
            return false;
        }
        glUseProgram(program);
        glBindVertexArray(emptyVao_);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_ALWAYS);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glViewport(0, 0, 4, 4);
        for (TexelFormat format : {TexelFormat::Depth24S8, TexelFormat::Depth16}) {
            const bool stencil = format == TexelFormat::Depth24S8;
            const float nominal = stencil ? 16777216.0f : 65536.0f;  // 2^bits: the units GL's wording suggests
            GLuint tex = 0, fbo = 0;
            glCreateTextures(GL_TEXTURE_2D, 1, &tex);
            glTextureStorage2D(tex, 1, Gl(format).internal, 4, 4);
            glCreateFramebuffers(1, &fbo);
            glNamedFramebufferTexture(fbo, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, tex, 0);
            glNamedFramebufferDrawBuffer(fbo, GL_NONE);
            glNamedFramebufferReadBuffer(fbo, GL_NONE);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            auto depthWith = [&](float units) {
                const float one = 1.0f;
                glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &one);
                glPolygonOffset(0.0f, units);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                float d = -1.0f;
                glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
                return d;
            };
            const float units = nominal / 8.0f;  // nominally an eighth of the range
            const float moved = depthWith(units) - depthWith(0.0f);
            offsetScale_[static_cast<size_t>(format)] = moved > 0.0f ? units / moved : nominal;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &tex);
        }
        // Back to the state Init set, which the cache (raster_) describes.
        glPolygonOffset(0.0f, 0.0f);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glUseProgram(0);
        glBindVertexArray(0);
        DestroyProgram(program);
        return true;
    }

    std::string Renderer() override {
        Current();
        const GLubyte* r = glGetString(GL_RENDERER);
        return r ? reinterpret_cast<const char*>(r) : "OpenGL";
    }

    Handle CreateTexture(const TextureRecipe& r) override {
        Current();
        GLuint t = 0;
        glCreateTextures(GlTarget(r.kind), 1, &t);
        const GlFormat& f = Gl(r.format);
        if (r.kind == TexKind::Volume)
            glTextureStorage3D(t, r.levels, f.internal, r.width, r.height, r.depth);
        else
            glTextureStorage2D(t, r.levels, f.internal, r.width, r.height);
        glTextureParameteri(t, GL_TEXTURE_MAX_LEVEL, r.levels - 1);
        switch (r.swizzle) {
        case Swizzle::Rgba: break;
        case Swizzle::RgbOne: glTextureParameteri(t, GL_TEXTURE_SWIZZLE_A, GL_ONE); break;
        case Swizzle::RedOneOneOne:
            glTextureParameteri(t, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            glTextureParameteri(t, GL_TEXTURE_SWIZZLE_B, GL_ONE);
            glTextureParameteri(t, GL_TEXTURE_SWIZZLE_A, GL_ONE);
            break;
        }
        counts_.issued += 3;
        return t;
    }

    void DestroyTexture(Handle t) override {
        Current();
        if (direct_.back && (t == direct_.back || t == direct_.depth)) LeaveWindow(false);
        if (refused_ == t) refused_ = 0;
        for (auto it = fbos_.begin(); it != fbos_.end();) {
            if (it->first.color.texture == t || it->first.depth == t) {
                if (boundFbo_ == it->second) boundFbo_ = ~0u;
                glDeleteFramebuffers(1, &it->second);
                it = fbos_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& unit : units_)
            if (unit.texture == t) unit = {};
        if (target_.texture == t || targetDepth_ == t) {
            target_ = {};
            targetDepth_ = ~0u;
        }
        glDeleteTextures(1, &t);
        ++counts_.issued;
    }

    void UploadTexture(Handle t, const TextureRecipe& r, uint32_t face, uint32_t level, const void* texels) override {
        Current();
        const GlFormat& f = Gl(r.format);
        uint32_t w = std::max(1u, r.width >> level), h = std::max(1u, r.height >> level);
        if (r.kind == TexKind::Tex2D)
            glTextureSubImage2D(t, level, 0, 0, w, h, f.format, f.type, texels);
        else if (r.kind == TexKind::Cube)
            glTextureSubImage3D(t, level, 0, 0, face, w, h, 1, f.format, f.type, texels);
        else
            glTextureSubImage3D(t, level, 0, 0, 0, w, h, std::max(1u, r.depth >> level), f.format, f.type, texels);
        ++counts_.issued;
    }

    void ReadTexture(Handle t, const TextureRecipe& r, uint32_t face, uint32_t level, void* out) override {
        Current();
        const GlFormat& f = Gl(r.format);
        uint32_t w = std::max(1u, r.width >> level), h = std::max(1u, r.height >> level);
        uint32_t d = r.kind == TexKind::Volume ? std::max(1u, r.depth >> level) : 1;
        uint32_t z = r.kind == TexKind::Cube ? face : 0;
        if (direct_.back && t == direct_.back && direct_.holdsImage) {
            ReadWindowRows(out);
            return;
        }
        glGetTextureSubImage(t, level, 0, 0, z, w, h, d, f.format, f.type, w * h * d * f.bytes, out);
        ++counts_.issued;
    }

    Handle CreateBuffer(uint32_t size, bool dynamic) override {
        Current();
        GLuint b = 0;
        glCreateBuffers(1, &b);
        glNamedBufferData(b, size, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        counts_.issued += 2;
        return b;
    }

    void DestroyBuffer(Handle b) override {
        Current();
        for (auto& [id, layout] : layouts_) {
            for (auto& s : layout.streams)
                if (s.buffer == b) s = {};
            if (layout.indices == b) layout.indices = 0;
        }
        glDeleteBuffers(1, &b);
        ++counts_.issued;
    }

    void UploadBuffer(Handle b, uint32_t offset, uint32_t size, const void* data, bool discard,
                      uint32_t wholeSize) override {
        Current();
        if (discard && offset == 0 && size == wholeSize) {
            glInvalidateBufferData(b);
            ++counts_.issued;
        }
        glNamedBufferSubData(b, offset, size, data);
        ++counts_.issued;
    }

    Handle CreateProgram(const std::string& vs, const std::string& fs, std::string& log) override {
        Current();
        GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
        GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, log) : 0;
        if (!v || !f) {
            glDeleteShader(v);
            glDeleteShader(f);
            return 0;
        }
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[4096];
            glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
            log = buf;
            glDeleteProgram(p);
            return 0;
        }
        ProgramInfo info;
        for (size_t i = 0; i < info.locations.size(); ++i) {
            info.locations[i] = glGetUniformLocation(p, kUniformNames[i]);
            info.sizes[i] = info.locations[i] < 0 ? 0 : 1;
            GLuint index = GL_INVALID_INDEX;
            const char* name = kUniformNames[i];
            glGetUniformIndices(p, 1, &name, &index);
            if (index == GL_INVALID_INDEX) {
                std::string element = std::string(kUniformNames[i]) + "[0]";
                const char* elementName = element.c_str();
                glGetUniformIndices(p, 1, &elementName, &index);
            }
            if (index != GL_INVALID_INDEX) glGetActiveUniformsiv(p, 1, &index, GL_UNIFORM_SIZE, &info.sizes[i]);
        }
        programs_[p] = info;
        ++counts_.programsLinked;
        counts_.issued += 8;
        return p;
    }

    void DestroyProgram(Handle p) override {
        Current();
        programs_.erase(p);
        if (program_ == p) program_ = ~0u;
        glDeleteProgram(p);
        ++counts_.issued;
    }

    void SetUniform(Handle p, Uniform which, uint32_t first, uint32_t count, const float* values) override {
        Current();
        auto it = programs_.find(p);
        if (it == programs_.end()) return;
        GLint loc = it->second.locations[static_cast<size_t>(which)];
        GLint size = it->second.sizes[static_cast<size_t>(which)];
        if (loc < 0 || GLint(first) >= size) return;
        count = std::min(count, uint32_t(size) - first);
        if (which == Uniform::AlphaRef)
            glProgramUniform1f(p, loc, values[0]);
        else if (which == Uniform::FfTransform)
            glProgramUniformMatrix4fv(p, loc, 1, GL_FALSE, values);
        else
            glProgramUniform4fv(p, loc + first, count, values);
        ++counts_.issued;
    }

    Handle CreateLayout(std::span<const VertexAttrib> attribs) override {
        Current();
        GLuint vao = 0;
        glCreateVertexArrays(1, &vao);
        for (const VertexAttrib& a : attribs) {
            const AttribFormat& f = kAttribs[static_cast<size_t>(a.type)];
            glEnableVertexArrayAttrib(vao, a.location);
            glVertexArrayAttribFormat(vao, a.location, f.size, f.type, f.normalized, a.offset);
            glVertexArrayAttribBinding(vao, a.location, a.stream);
        }
        layouts_[vao] = {};
        counts_.issued += 1 + 3 * attribs.size();
        return vao;
    }

    void DestroyLayout(Handle vao) override {
        Current();
        layouts_.erase(vao);
        if (layout_ == vao) {
            layout_ = ~0u;
            layoutInfo_ = nullptr;
        }
        glDeleteVertexArrays(1, &vao);
        ++counts_.issued;
    }

    void SetTarget(const ColorTarget& color, Handle depth, bool depthHasStencil) override {
        Current();
        if (color == target_ && depth == targetDepth_) {
            ++counts_.filtered;
            return;
        }
        if (direct_.back) {
            const bool back = color == ColorTarget{direct_.back, 0, 0};
            if (back && (depth == direct_.depth || depth == 0) && WindowFits(direct_.window, direct_.width, direct_.height)) {
                target_ = color;
                targetDepth_ = depth;
                if (boundFbo_ != 0) {
                    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                    boundFbo_ = 0;
                    ++counts_.issued;
                }
                SetWindowConventions(true);
                direct_.holdsImage = true;
                return;
            }
            if (back || (depth && depth == direct_.depth)) {
                // A depth surface that cannot go with the window's keeps this back buffer on
                // framebuffer objects from here on; a resized window until it fits again.
                if (!(back && (depth == direct_.depth || depth == 0))) refused_ = direct_.back;
                LeaveWindow(true);
            }
        }
        SetWindowConventions(false);
        target_ = color;
        targetDepth_ = depth;
        GLuint fbo = Fbo(color, depth, depthHasStencil);
        if (fbo != boundFbo_) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
            boundFbo_ = fbo;
            ++counts_.issued;
        }
    }

    GLuint Fbo(const ColorTarget& color, Handle depth, bool depthHasStencil) {
        FboKey key{color, depth};
        auto it = fbos_.find(key);
        GLuint fbo;
        if (it == fbos_.end()) {
            glCreateFramebuffers(1, &fbo);
            if (color.texture) {
                GLint layered = 0;
                glGetTextureParameteriv(color.texture, GL_TEXTURE_IMMUTABLE_LEVELS, &layered);
                GLenum target = 0;
                glGetTextureParameteriv(color.texture, GL_TEXTURE_TARGET, reinterpret_cast<GLint*>(&target));
                if (target == GL_TEXTURE_CUBE_MAP)
                    glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, color.texture, color.level, color.face);
                else
                    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color.texture, color.level);
            }
            if (depth)
                glNamedFramebufferTexture(fbo, depthHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                          depth, 0);
            glNamedFramebufferDrawBuffer(fbo, color.texture ? GL_COLOR_ATTACHMENT0 : GL_NONE);
            fbos_[key] = fbo;
            counts_.issued += 4;
        } else {
            fbo = it->second;
        }
        return fbo;
    }

    void SetViewport(const Viewport& v) override {
        Current();
        if (v == viewport_) {
            ++counts_.filtered;
            return;
        }
        if (v.x != viewport_.x || v.y != viewport_.y || v.width != viewport_.width || v.height != viewport_.height) {
            glViewport(v.x, ViewportY(v.y, v.height), v.width, v.height);
            counts_.issued += 1;
        }
        if (v.minZ != viewport_.minZ || v.maxZ != viewport_.maxZ) {
            glDepthRangef(v.minZ, v.maxZ);
            ++counts_.issued;
        }
        viewport_ = v;
    }

    void SetRaster(const RasterState& r, bool haveDepth) override {
        Current();
        RasterState want = r;
        if (!haveDepth) {  // no depth surface: no depth test and no depth write
            want.depthTest = false;
            want.depthWrite = false;
        }
        if (want == raster_) {
            ++counts_.filtered;
            return;
        }
        const RasterState& o = raster_;
        if (want.depthTest != o.depthTest) Enable(GL_DEPTH_TEST, want.depthTest);
        if (want.depthWrite != o.depthWrite) Issue(glDepthMask, GLboolean(want.depthWrite));
        if (want.depthFunc != o.depthFunc) Issue(glDepthFunc, GlCompare(want.depthFunc));
        if (want.cull != o.cull) {
            if ((want.cull == CullFaces::None) != (o.cull == CullFaces::None))
                Enable(GL_CULL_FACE, want.cull != CullFaces::None);
            if (want.cull != CullFaces::None) Issue(glFrontFace, FrontFace(want.cull));
        }
        if (want.wireframe != o.wireframe) Issue(glPolygonMode, GLenum(GL_FRONT_AND_BACK), want.wireframe ? GLenum(GL_LINE) : GLenum(GL_FILL));
        if (want.blend != o.blend) Enable(GL_BLEND, want.blend);
        if (want.srcBlend != o.srcBlend || want.dstBlend != o.dstBlend)
            Issue(glBlendFunc, GlBlend(want.srcBlend), GlBlend(want.dstBlend));
        if (want.blendOp != o.blendOp) Issue(glBlendEquation, GlBlendOp(want.blendOp));
        if (want.colorMask != o.colorMask)
            Issue(glColorMask, GLboolean(want.colorMask & 1), GLboolean((want.colorMask >> 1) & 1),
                  GLboolean((want.colorMask >> 2) & 1), GLboolean((want.colorMask >> 3) & 1));
        bool on = want.depthBias != 0.0f || want.slopeBias != 0.0f;
        bool wasOn = o.depthBias != 0.0f || o.slopeBias != 0.0f;
        if (on != wasOn) Enable(GL_POLYGON_OFFSET_FILL, on);
        if (on && (want.depthBias != o.depthBias || want.slopeBias != o.slopeBias ||
                   (want.depthBias != 0.0f && want.depthFormat != o.depthFormat)))
            Issue(glPolygonOffset, want.slopeBias, want.depthBias * offsetScale_[static_cast<size_t>(want.depthFormat)]);
        if (want.blendColor != o.blendColor) {
            uint32_t c = want.blendColor;
            Issue(glBlendColor, ((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
                  (c >> 24) / 255.0f);
        }
        if (want.scissor != o.scissor) Enable(GL_SCISSOR_TEST, want.scissor);
        if (want.scissor && (want.scissorX != o.scissorX || want.scissorY != o.scissorY ||
                             want.scissorWidth != o.scissorWidth || want.scissorHeight != o.scissorHeight || !o.scissor))
            Issue(glScissor, GLint(want.scissorX), ViewportY(GLint(want.scissorY), GLint(want.scissorHeight)),
                  GLsizei(want.scissorWidth), GLsizei(want.scissorHeight));
        raster_ = want;
    }

    void UseProgram(Handle p) override {
        Current();
        if (p == program_) {
            ++counts_.filtered;
            return;
        }
        glUseProgram(p);
        program_ = p;
        ++counts_.issued;
    }

    void BindTexture(uint32_t unit, TexKind kind, Handle t) override {
        Current();
        Unit& u = units_[unit];
        if (u.texture == t && u.kind == kind && u.valid) {
            ++counts_.filtered;
            return;
        }
        if (t) {
            glBindTextureUnit(unit, t);
        } else {
            // Unit 0 of a target is the default texture, which is incomplete and samples (0, 0, 0, 1).
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GlTarget(kind), 0);
        }
        u = {t, kind, true};
        ++counts_.issued;
    }

    void SetSampler(uint32_t unit, const SamplerState& s) override {
        Current();
        auto it = samplers_.find(s);
        GLuint obj;
        if (it == samplers_.end()) {
            glCreateSamplers(1, &obj);
            GLenum min;
            if (s.mipFilter == MipFilter::None)
                min = s.minFilter == Filter::Linear ? GL_LINEAR : GL_NEAREST;
            else if (s.mipFilter == MipFilter::Point)
                min = s.minFilter == Filter::Linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else
                min = s.minFilter == Filter::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(obj, GL_TEXTURE_MIN_FILTER, min);
            glSamplerParameteri(obj, GL_TEXTURE_MAG_FILTER, s.magFilter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(obj, GL_TEXTURE_WRAP_S, GlAddress(s.u));
            glSamplerParameteri(obj, GL_TEXTURE_WRAP_T, GlAddress(s.v));
            glSamplerParameteri(obj, GL_TEXTURE_WRAP_R, GlAddress(s.w));
            uint32_t c = s.borderColor;
            float border[4] = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
                               (c >> 24) / 255.0f};
            glSamplerParameterfv(obj, GL_TEXTURE_BORDER_COLOR, border);
            samplers_[s] = obj;
            counts_.issued += 7;
        } else {
            obj = it->second;
        }
        if (unitSamplers_[unit] == obj) {
            ++counts_.filtered;
            return;
        }
        glBindSampler(unit, obj);
        unitSamplers_[unit] = obj;
        ++counts_.issued;
    }

    void BindLayout(Handle vao) override {
        Current();
        if (vao == layout_) {
            ++counts_.filtered;
            return;
        }
        glBindVertexArray(vao);
        layout_ = vao;
        auto it = layouts_.find(vao);
        layoutInfo_ = it == layouts_.end() ? nullptr : &it->second;
        ++counts_.issued;
    }

    void BindVertexBuffer(uint32_t stream, Handle b, uint32_t offset, uint32_t stride) override {
        Current();
        if (!layoutInfo_) return;
        LayoutInfo::Stream& s = layoutInfo_->streams[stream];
        if (s.buffer == b && s.offset == offset && s.stride == stride) {
            ++counts_.filtered;
            return;
        }
        glVertexArrayVertexBuffer(layout_, stream, b, offset, stride);
        s = {b, offset, stride};
        ++counts_.issued;
    }

    void BindIndexBuffer(Handle b) override {
        Current();
        if (!layoutInfo_) return;
        if (layoutInfo_->indices == b) {
            ++counts_.filtered;
            return;
        }
        glVertexArrayElementBuffer(layout_, b);
        layoutInfo_->indices = b;
        ++counts_.issued;
    }

    void Clear(const Viewport& rect, bool color, const float rgba[4], bool depth, float z, bool stencil,
               uint8_t s) override {
        Current();
        // Clear covers its rectangle only and is not masked by the draw states.
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x, ViewportY(rect.y, rect.height), rect.width, rect.height);
        counts_.issued += 2;
        if (color) {
            if (raster_.colorMask != 0xF) Issue(glColorMask, GLboolean(1), GLboolean(1), GLboolean(1), GLboolean(1));
            Issue(glClearBufferfv, GLenum(GL_COLOR), GLint(0), rgba);
            if (raster_.colorMask != 0xF)
                Issue(glColorMask, GLboolean(raster_.colorMask & 1), GLboolean((raster_.colorMask >> 1) & 1),
                      GLboolean((raster_.colorMask >> 2) & 1), GLboolean((raster_.colorMask >> 3) & 1));
        }
        if (depth || stencil) {
            if (depth && !raster_.depthWrite) Issue(glDepthMask, GLboolean(GL_TRUE));
            if (depth && stencil)
                Issue(glClearBufferfi, GLenum(GL_DEPTH_STENCIL), GLint(0), z, GLint(s));
            else if (depth)
                Issue(glClearBufferfv, GLenum(GL_DEPTH), GLint(0), &z);
            else {
                GLint sv = s;
                Issue(glClearBufferiv, GLenum(GL_STENCIL), GLint(0), static_cast<const GLint*>(&sv));
            }
            if (depth && !raster_.depthWrite) Issue(glDepthMask, GLboolean(GL_FALSE));
        }
        // Back to the draws' own scissor state.
        if (raster_.scissor)
            glScissor(raster_.scissorX, ViewportY(raster_.scissorY, raster_.scissorHeight), raster_.scissorWidth,
                      raster_.scissorHeight);
        else
            glDisable(GL_SCISSOR_TEST);
        ++counts_.issued;
    }

    void Draw(Primitive p, uint32_t first, uint32_t count) override {
        Current();
        glDrawArrays(GlPrimitive(p), first, count);
        ++counts_.issued;
        ++counts_.draws;
    }

    void DrawIndexed(Primitive p, uint32_t firstIndex, uint32_t count, int32_t baseVertex) override {
        Current();
        glDrawElementsBaseVertex(GlPrimitive(p), count, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(firstIndex) * 2), baseVertex);
        ++counts_.issued;
        ++counts_.draws;
    }

    void Present(Handle back, TexelFormat backFormat, uint32_t w, uint32_t h, const uint16_t* ramp,
                 SDL_Window* window, int swapInterval, Handle autoDepth, TexelFormat autoDepthFormat,
                 bool discard) override {
        Current();
        const bool glWindow = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
        const bool fits = glWindow && UploadRamp(ramp) && backFormat == TexelFormat::Bgra8 && refused_ != back &&
                          (!autoDepth || autoDepthFormat == TexelFormat::Depth24S8) && WindowFits(window, w, h);
        if (direct_.back) {
            if (fits && direct_.back == back && direct_.depth == autoDepth && direct_.window == window) {
                if (direct_.holdsImage) {
                    // The frame is in the window already: the swap is the present. A headless
                    // window's swap (a pbuffer's) is no flush, and llvmpipe drops a frame nothing
                    // flushed at the next clear: the flush makes the frame exist, as a display's would.
                    SDL_GL_SetSwapInterval(swapInterval);
                    SDL_GL_SwapWindow(window);
                    glFlush();
                    counts_.issued += 3;
                    frontFromWindow_ = true;
                    frontW_ = w;
                    frontH_ = h;
                    return;
                }
            }
            LeaveWindow(true);
        }
        PresentPasses(back, backFormat, w, h, ramp, window, swapInterval);
        if (fits && SDL_GetWindowFromID(SDL_GetWindowID(window)) == window)
            EnterWindow(window, back, autoDepth, w, h, discard);
    }

    // From the next frame on the back buffer is the window's framebuffer: the window gets the back
    // buffer's image and depth (flipped) once, so nothing is lost between the two.
    // A double-buffered window's back buffer is undefined after a swap, so it holds only a back
    // buffer whose content the application lets go at each present.
    void EnterWindow(SDL_Window* window, Handle back, Handle depth, uint32_t w, uint32_t h, bool discard) {
        if (SDL_GL_MakeCurrent(window, context_.get()) != 0) {
            SDL_GL_MakeCurrent(window_.get(), context_.get());
            return;
        }
        // A headless window (an EGL pbuffer) is single-buffered, yet its framebuffer's draw buffer
        // starts as GL_BACK, and Mesa then drops glClearBuffer* on colour buffer 0 (glClear, draws
        // and blits still land): the frames' clears would never reach the window. Naming the
        // buffer the window has makes them land.
        GLint doubled = 0;
        glGetIntegerv(GL_DOUBLEBUFFER, &doubled);
        const GLenum buffer = doubled ? GL_BACK : GL_FRONT;
        if ((doubled && !discard) || !WindowConfigFits(buffer)) {
            SDL_GL_MakeCurrent(window_.get(), context_.get());
            return;
        }
        direct_ = {window, SDL_GetWindowID(window), back, depth, int32_t(w), int32_t(h), true, buffer};
        glNamedFramebufferDrawBuffer(0, buffer);
        counts_.issued += 3;
        GLuint fbo = Fbo({back, 0, 0}, depth, true);
        GLbitfield mask = GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
        glBlitNamedFramebuffer(fbo, 0, 0, 0, int32_t(w), int32_t(h), 0, int32_t(h), int32_t(w), 0, mask, GL_NEAREST);
        ++counts_.issued;
        target_ = {};
        targetDepth_ = ~0u;
    }

    bool BackBufferIsWindow() const override { return direct_.back != 0; }

    // The window's framebuffer, top row first, as B, G, R, A bytes (context current on it).
    void ReadWindowRows(void* out) {
        const size_t stride = size_t(direct_.width) * 4;
        std::vector<uint8_t> rows(stride * size_t(direct_.height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(direct_.buffer);
        glReadPixels(0, 0, direct_.width, direct_.height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        counts_.issued += 3;
        auto* bytes = static_cast<uint8_t*>(out);
        for (int32_t y = 0; y < direct_.height; ++y)
            std::copy_n(&rows[size_t(direct_.height - 1 - y) * stride], stride, &bytes[size_t(y) * stride]);
    }

    // The passes leave unit 0's sampler as they found it: the device sends a sampler only when the
    // application changes its states, so a draw after a present would otherwise sample with the
    // present's (clamped, and linear for a scaled window).
    void PresentPasses(Handle back, TexelFormat backFormat, uint32_t w, uint32_t h, const uint16_t* ramp,
                       SDL_Window* window, int swapInterval) {
        frontFromWindow_ = false;
        const GLuint sampler = unitSamplers_[0];
        PresentPassesWith(back, backFormat, w, h, ramp, window, swapInterval);
        Current();
        if (unitSamplers_[0] != sampler) {
            glBindSampler(0, sampler);
            unitSamplers_[0] = sampler;
            ++counts_.issued;
        }
    }

    void PresentPassesWith(Handle back, TexelFormat backFormat, uint32_t w, uint32_t h, const uint16_t* ramp,
                           SDL_Window* window, int swapInterval) {
        if (!front_ || frontW_ != w || frontH_ != h) {
            glDeleteTextures(1, &front_);
            glCreateTextures(GL_TEXTURE_2D, 1, &front_);
            glTextureStorage2D(front_, 1, GL_RGBA8, w, h);
            glNamedFramebufferTexture(frontFbo_, GL_COLOR_ATTACHMENT0, front_, 0);
            frontW_ = w;
            frontH_ = h;
        }
        const bool identity = UploadRamp(ramp);
        const bool glWindow = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
        SetWindowConventions(false);
        // With the identity ramp on an 8-bit back buffer the front image is the back buffer itself;
        // a GL window then takes it straight from the back buffer, and the front image becomes a
        // plain copy (no pass of its own, its alpha read as opaque).
        const bool copyFront = identity && glWindow && backFormat == TexelFormat::Bgra8;
        SamplerState point;  // point sampling at texel centres: each texel exactly once
        point.u = point.v = point.w = Address::Clamp;
        if (!copyFront) {
            // The gamma pass runs with its own state; the cache is told what it leaves behind.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo_);
            boundFbo_ = frontFbo_;
            target_ = {};
            targetDepth_ = ~0u;
            ++counts_.issued;
            SetViewport({0, 0, int32_t(w), int32_t(h), 0.0f, 1.0f});
            PresentState(identity ? presentCopy_ : presentRamp_, back, point);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);  // not one of the application's draws
            ++counts_.issued;
        }
        frontAlphaRaw_ = copyFront;
        if (!window) return;
        if (glWindow) {
            // The context moves to the presentation window for the window pass and back to its own
            // hidden window at once, so a window destroyed later never holds it.
            if (SDL_GL_MakeCurrent(window, context_.get()) == 0) {
                visiting_ = window;
                int ww = 0, wh = 0;
                SDL_GL_GetDrawableSize(window, &ww, &wh);
                // The window's own framebuffer; linear filtering where the image is scaled.
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                boundFbo_ = 0;
                target_ = {};
                targetDepth_ = ~0u;
                ++counts_.issued;
                SetViewport({0, 0, ww, wh, 0.0f, 1.0f});
                SamplerState scale = point;
                if (uint32_t(ww) != w || uint32_t(wh) != h) scale.minFilter = scale.magFilter = Filter::Linear;
                PresentState(presentWindow_, copyFront ? back : front_, scale);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                SDL_GL_SetSwapInterval(swapInterval);
                SDL_GL_SwapWindow(window);
                counts_.issued += 3;
                visiting_ = nullptr;
            }
            SDL_GL_MakeCurrent(window_.get(), context_.get());
            if (copyFront) {
                glCopyImageSubData(back, GL_TEXTURE_2D, 0, 0, 0, 0, front_, GL_TEXTURE_2D, 0, 0, 0, 0, GLsizei(w),
                                   GLsizei(h), 1);
                ++counts_.issued;
            }
            return;
        }
        // A window made without OpenGL: copy the front image through the CPU to its surface.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) return;
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        glGetTextureImage(front_, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
        ++counts_.issued;
        SDL_Surface* image =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(w), int(h), 32, int(w * 4), SDL_PIXELFORMAT_ARGB8888);
        if (image) {
            SDL_BlitScaled(image, nullptr, surface, nullptr);
            SDL_FreeSurface(image);
            SDL_UpdateWindowSurface(window);
        }
    }

    bool ReadFrontImage(uint32_t width, uint32_t height, void* out) override {
        Current();
        if (!front_ || width != frontW_ || height != frontH_) return false;
        if (frontFromWindow_ && direct_.back) {
            // Swapped, not copied: the window's buffer keeps it until the next frame draws (Mesa's
            // front buffer of a double-buffered X11 window reads back empty).
            ReadWindowRows(out);
            auto* bytes = static_cast<uint8_t*>(out);
            for (size_t i = 3; i < size_t(frontW_) * frontH_ * 4; i += 4) bytes[i] = 255;
            return true;
        }
        glGetTextureImage(front_, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(frontW_ * frontH_ * 4), out);
        ++counts_.issued;
        if (frontAlphaRaw_) {
            auto* bytes = static_cast<uint8_t*>(out);
            for (size_t i = 3; i < size_t(frontW_) * frontH_ * 4; i += 4) bytes[i] = 255;
        }
        return true;
    }

    std::vector<uint8_t> ReadWindow(SDL_Window* window, uint32_t& width, uint32_t& height) override {
        width = height = 0;
        std::vector<uint8_t> out;
        if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return out;
        if (SDL_GL_MakeCurrent(window, context_.get()) == 0) {
            int ww = 0, wh = 0;
            SDL_GL_GetDrawableSize(window, &ww, &wh);
            std::vector<uint8_t> rows(size_t(ww) * size_t(wh) * 4);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(direct_.back && direct_.window == window ? direct_.buffer : GLenum(GL_BACK));
            glReadPixels(0, 0, ww, wh, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
            counts_.issued += 3;
            // GL's row 0 is the window's bottom.
            out.resize(rows.size());
            const size_t stride = size_t(ww) * 4;
            for (int y = 0; y < wh; ++y)
                std::copy_n(&rows[size_t(wh - 1 - y) * stride], stride, &out[size_t(y) * stride]);
            width = uint32_t(ww);
            height = uint32_t(wh);
        }
        // Back to the drawable the context belongs on; staying on a window that holds the back
        // buffer keeps its back buffer (X11 gives a double-buffered window a fresh one when the
        // context comes back after a swap).
        Current();
        return out;
    }

    // The state of one present pass: no depth, no culling, the program, the image on unit 0.
    void PresentState(Handle program, Handle image, const SamplerState& sampler) {
        RasterState plain;
        plain.depthTest = false;
        plain.depthWrite = false;
        plain.cull = CullFaces::None;
        SetRaster(plain, false);
        UseProgram(program);
        BindTexture(0, TexKind::Tex2D, image);
        SetSampler(0, sampler);
        BindLayout(emptyVao_);
        layoutInfo_ = nullptr;
    }

    // The ramp's entries as the 8-bit values an RGBA16 texel gives on an 8-bit target: the nearest
    // of v / 257 (never a tie for whole v). Sent only when the ramp changed; true when every entry
    // gives its own index, so the pass is a plain copy.
    bool UploadRamp(const uint16_t* ramp) {
        if (rampSet_ && std::equal(ramp, ramp + 256 * 3, lastRamp_.begin())) return rampIdentity_;
        std::copy(ramp, ramp + 256 * 3, lastRamp_.begin());
        rampSet_ = true;
        auto byte = [](uint16_t v) { return (uint32_t(v) * 255u + 32767u) / 65535u; };
        std::array<GLuint, 256> packed;
        bool identity = true;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t r = byte(ramp[i]), g = byte(ramp[256 + i]), b = byte(ramp[512 + i]);
            packed[i] = r | g << 8 | b << 16;
            identity = identity && r == i && g == i && b == i;
        }
        rampIdentity_ = identity;
        if (!identity) {
            glProgramUniform1uiv(presentRamp_, rampLocation_, 256, packed.data());
            ++counts_.issued;
        }
        return identity;
    }

    CallCounts Counts() const override { return counts_; }
    void Finish() override {
        Current();
        glFinish();
    }

private:
    // Another device's context, or a short-lived one, may have been made current on this thread.
    // While the back buffer is the presentation window's framebuffer the context stays on that
    // window (a move between drawables flushes); a window destroyed meanwhile drops that state.
    void Current() {
        if (direct_.back && SDL_GetWindowFromID(direct_.windowId) != direct_.window) {
            direct_ = {};  // its image went with it; the context is current nowhere now
            target_ = {};
            targetDepth_ = ~0u;
            boundFbo_ = ~0u;
            frontFromWindow_ = false;
        }
        SDL_Window* drawable = visiting_ ? visiting_ : direct_.back ? direct_.window : window_.get();
        if (SDL_GL_GetCurrentContext() != context_.get() || SDL_GL_GetCurrentWindow() != drawable)
            SDL_GL_MakeCurrent(drawable, context_.get());
        if (onWindow_ && !direct_.back) SetWindowConventions(false);
    }

    // The back buffer's frame, as the window holds it, into its texture and the depth surface's
    // (the window is bottom up), then back to framebuffer objects for everything.
    void LeaveWindow(bool keepImage) {
        if (!direct_.back) return;
        if (keepImage && direct_.holdsImage) {
            GLuint fbo = Fbo({direct_.back, 0, 0}, direct_.depth, true);
            GLbitfield mask = GL_COLOR_BUFFER_BIT | (direct_.depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
            glBlitNamedFramebuffer(0, fbo, 0, 0, direct_.width, direct_.height, 0, direct_.height, direct_.width, 0,
                                   mask, GL_NEAREST);
            ++counts_.issued;
        }
        ForgetWindow();
        Current();
    }

    void ForgetWindow() {
        SetWindowConventions(false);
        direct_ = {};
        target_ = {};
        targetDepth_ = ~0u;
        boundFbo_ = ~0u;
        frontFromWindow_ = false;
    }

    // Framebuffer 0 is stored bottom up: its own clip origin keeps clip space (and so every
    // program, pixel-centre fix-up included) and the facing of faces as they are; the viewport and
    // the clear and scissor rectangles turn with it.
    void SetWindowConventions(bool on) {
        if (on == onWindow_) return;
        onWindow_ = on;
        glClipControl(on ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        ++counts_.issued;
        if (viewport_.width >= 0) {
            const Viewport v = viewport_;
            glViewport(v.x, ViewportY(v.y, v.height), v.width, v.height);
            ++counts_.issued;
        }
        if (raster_.scissor) {
            const RasterState& r = raster_;
            glScissor(r.scissorX, ViewportY(r.scissorY, r.scissorHeight), r.scissorWidth, r.scissorHeight);
            ++counts_.issued;
        }
    }

    int32_t ViewportY(int32_t y, int32_t height) const { return onWindow_ ? direct_.height - y - height : y; }

    // GL culls its back faces; a face GL calls clockwise is clockwise on screen (y down), so making
    // clockwise the front culls the counter-clockwise ones. Clip control's origin flips GL's window
    // y and its facing rule together, so the window's lower-left origin keeps this.
    GLenum FrontFace(CullFaces cull) const {
        return cull == CullFaces::CounterClockwise ? GLenum(GL_CW) : GLenum(GL_CCW);
    }

    // The window holds the back buffer while its drawable keeps the back buffer's size.
    bool WindowFits(SDL_Window* window, uint32_t w, uint32_t h) const {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(window, &ww, &wh);
        return uint32_t(ww) == w && uint32_t(wh) == h;
    }

    // Whether the window's framebuffer has the channels and depth the back buffer and a 24-bit
    // depth surface need (context current on it).
    bool WindowConfigFits(GLenum buffer) {
        GLint a = 0, d = 0, st = 0;
        glGetNamedFramebufferAttachmentParameteriv(0, buffer == GL_FRONT ? GL_FRONT_LEFT : GL_BACK_LEFT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
        glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &d);
        glGetNamedFramebufferAttachmentParameteriv(0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &st);
        counts_.issued += 3;
        return a == 8 && d == 24 && st == 8;
    }

    struct Unit {
        Handle texture = 0;
        TexKind kind = TexKind::Tex2D;
        bool valid = false;
    };

    template <class F, class... A>
    void Issue(F f, A... args) {
        f(args...);
        ++counts_.issued;
    }
    void Enable(GLenum cap, bool on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
        ++counts_.issued;
    }

    GLuint Compile(GLenum stage, const std::string& src, std::string& log) {
        GLuint s = glCreateShader(stage);
        const char* text = src.c_str();
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[4096];
            glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
            log = std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "pixel: ") + buf + "\n" + src;
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    VideoSubsystem video_;  // declared first: released last
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<void, ContextDeleter> context_;
    CallCounts counts_;

    // The state cache: what GL has now (~0u = unknown).
    ColorTarget target_{};
    Handle targetDepth_ = ~0u;
    GLuint boundFbo_ = ~0u;
    Viewport viewport_{-1, -1, -1, -1, -1.0f, -1.0f};
    RasterState raster_{};  // matches the GL state set in Init
    Handle program_ = ~0u;
    std::array<Unit, 16> units_{};
    std::array<GLuint, 16> unitSamplers_{};
    Handle layout_ = ~0u;
    LayoutInfo* layoutInfo_ = nullptr;

    std::unordered_map<FboKey, GLuint, FboKeyHash> fbos_;
    std::unordered_map<SamplerState, GLuint, SamplerKeyHash> samplers_;
    std::unordered_map<Handle, ProgramInfo> programs_;
    std::unordered_map<Handle, LayoutInfo> layouts_;

    GLuint emptyVao_ = 0, presentCopy_ = 0, presentRamp_ = 0, presentWindow_ = 0, front_ = 0, frontFbo_ = 0;
    GLint rampLocation_ = -1;
    bool rampIdentity_ = true;
    bool frontAlphaRaw_ = false;  // the front image is a raw copy: its alpha reads as 255
    std::array<uint16_t, 256 * 3> lastRamp_{};
    bool rampSet_ = false;
    std::array<float, 7> offsetScale_{};  // per TexelFormat (depth formats): glPolygonOffset units per 1.0 of depth
    uint32_t frontW_ = 0, frontH_ = 0;

    // The back buffer as the presentation window's framebuffer (back 0: not in use).
    struct Direct {
        SDL_Window* window = nullptr;
        Uint32 windowId = 0;
        Handle back = 0, depth = 0;
        int32_t width = 0, height = 0;
        bool holdsImage = false;  // the window, not the texture, has the back buffer's image
        GLenum buffer = GL_BACK;  // the window's colour buffer the frame is drawn into and read from
    };
    Direct direct_;
    bool onWindow_ = false;         // framebuffer 0 bound, its bottom-up conventions in force
    bool frontFromWindow_ = false;  // the last present swapped the window
    Handle refused_ = 0;            // a back buffer whose depth surfaces cannot go with a window
    SDL_Window* visiting_ = nullptr;  // the window the present's window pass draws into
};

}  // namespace

uint32_t TexelBytes(TexelFormat format) { return Gl(format).bytes; }

std::unique_ptr<Backend> Backend::Create(std::string& error) {
    auto backend = std::make_unique<GlBackend>();
    if (!backend->Init(error)) return nullptr;
    return backend;
}

}  // namespace btgl

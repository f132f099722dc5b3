// The headless GL harness of the translator tests: SDL offscreen video, GL 4.5 core, one FBO.
#include "gl_harness.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace shader_test {
namespace {

// Holds the one window and GL context that all draws share. A failed step leaves gl null and its
// reason in why, and the functions below test gl before they make any GL call.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::string why;
    Context() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // The window stays hidden and exists only to carry the context. Its 16 x 16 size does not
        // limit a draw, which renders into its own framebuffer.
        window = SDL_CreateWindow("shader tests", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            why = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        gl = SDL_GL_CreateContext(window);
        if (!gl) why = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    }
    // Takes things down in reverse order of creation. The null tests cover a constructor that
    // returned early.
    ~Context() {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The static is built on the first call and kept until the process exits. A failed start is kept
// as well, so later calls report the same reason without trying again.
Context& Gl() {
    static Context context;
    return context;
}

// Owners of the GL objects of one draw.
struct Objects {
    std::vector<GLuint> shaders, buffers, textures;
    // Zero means not created, since GL does not hand out 0 as the name of a new object.
    GLuint program = 0, vao = 0, fbo = 0, rbo = 0;
    // Runs on each way out of Draw and CompileGlsl, and needs the context to be current. Deleting
    // a shader that is still attached only marks it, and GL frees it along with the program. A
    // program still in use likewise lives on until another one replaces it.
    ~Objects() {
        for (GLuint s : shaders) glDeleteShader(s);
        if (program) glDeleteProgram(program);
        if (!buffers.empty()) glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
        if (vao) glDeleteVertexArrays(1, &vao);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (rbo) glDeleteRenderbuffers(1, &rbo);
    }
};

// The shader is stored in o before it is compiled, so one that fails is deleted too. On failure
// the error carries the source after the log, so that the line numbers in the log can be looked
// up.
bool Compile(Objects& o, GLenum kind, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(kind);
    o.shaders.push_back(s);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " GLSL: " + log + "\n" + source;
    return false;
}

// Splits each 0xRRGGBBAA texel from the top byte down, so 0xFF800040 becomes FF 80 00 40 whatever
// the byte order of the machine. That is the order GL_RGBA with GL_UNSIGNED_BYTE expects.
std::vector<unsigned char> Bytes(const std::vector<uint32_t>& texels) {
    std::vector<unsigned char> b;
    for (uint32_t t : texels)
        for (int s = 24; s >= 0; s -= 8) b.push_back((unsigned char)(t >> s));
    return b;
}

// Leaves the texture bound to the unit numbered t.stage for the draw that follows. texels must
// hold width * height entries, times depth for a volume or times six for a cube, because GL reads
// that many from the buffer without knowing its size.
void Upload(Objects& o, const Texture& t) {
    GLuint id;
    glGenTextures(1, &id);
    o.textures.push_back(id);
    glActiveTexture(GL_TEXTURE0 + t.stage);
    std::vector<unsigned char> b = Bytes(t.texels);
    GLenum target = t.type == shader::SamplerType::Cube     ? GL_TEXTURE_CUBE_MAP
                    : t.type == shader::SamplerType::Volume ? GL_TEXTURE_3D
                                                            : GL_TEXTURE_2D;
    glBindTexture(target, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target == GL_TEXTURE_2D) {
        glTexImage2D(target, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
    } else if (target == GL_TEXTURE_3D) {
        glTexImage3D(target, 0, GL_RGBA8, t.width, t.height, t.depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
    } else {
        // Faces lie one after another in the order of GL's face enums. With 2 x 2 faces each takes
        // 16 bytes, so face 3 (-Y) starts at byte 48.
        size_t face = size_t(t.width) * t.height * 4;
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, b.data() + face * f);
    }
    // Nearest filtering returns whole texels, so a probe sees an exact value and not a blend.
    // Level 0 is the only one uploaded, and MAX_LEVEL ends the chain there.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    GLenum wrap = target == GL_TEXTURE_CUBE_MAP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
}

// The corner order matches the triangle strip in Draw. With u running from 0 to 1, the centre of
// the first pixel in a row of four has u = 0.125.
std::vector<Attribute> DefaultAttributes() {
    Attribute pos{0, 0, {{{-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}, {-1, -1, 0.5f, 1}, {1, -1, 0.5f, 1}}}};
    Attribute uv{5, 0, {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}}};
    Attribute white{10, 0, {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}}};
    return {pos, uv, white};
}

// glUniform4fv writes to the current program, so glUseProgram must come first. Names are built per
// register, such as "vs_c[8]". A register the linked program does not use has location -1 and is
// passed over, so a setup may give more constants than the shader reads.
void SetConstants(GLuint program, const char* file,
                  const std::vector<std::pair<int, std::array<float, 4>>>& values) {
    for (const auto& [reg, v] : values) {
        GLint loc =
            glGetUniformLocation(program, (std::string(file) + "[" + std::to_string(reg) + "]").c_str());
        if (loc >= 0) glUniform4fv(loc, 1, v.data());
    }
}

}  // namespace

// The first call creates the context. On success why comes back empty.
bool Available(std::string& why) {
    why = Gl().why;
    return Gl().gl != nullptr;
}

bool Draw(const std::string& vsGlsl, const shader::Program& vs, const std::string& psGlsl,
          const DrawSetup& setup, std::vector<uint32_t>& rgba, std::string& error) {
    // The comma stores the reason and then returns false.
    if (!Gl().gl) return error = Gl().why, false;
    // Made current before o exists, so that the deletes in its destructor also reach this context.
    SDL_GL_MakeCurrent(Gl().window, Gl().gl);
    Objects o;
    // A failed vertex stage skips the fragment stage, so error describes the first failure only.
    if (!Compile(o, GL_VERTEX_SHADER, vsGlsl, error) || !Compile(o, GL_FRAGMENT_SHADER, psGlsl, error))
        return false;
    o.program = glCreateProgram();
    for (GLuint s : o.shaders) glAttachShader(o.program, s);
    glLinkProgram(o.program);
    GLint ok = 0;
    glGetProgramiv(o.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(o.program, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        return false;
    }
    glGenFramebuffers(1, &o.fbo);
    glGenRenderbuffers(1, &o.rbo);
    glBindRenderbuffer(GL_RENDERBUFFER, o.rbo);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, setup.width, setup.height);
    glBindFramebuffer(GL_FRAMEBUFFER, o.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.rbo);
    // Sets Direct3D's conventions: depth runs from 0 to 1 and row 0 is the top of the image. A
    // vertex at y = 1 lands on row 0, so glReadPixels returns the rows top first.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glViewport(0, 0, setup.width, setup.height);
    // With culling, depth test and blending off, a pixel changes unless the shader discards it.
    // Discarded pixels keep the clear colour.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(setup.clear[0], setup.clear[1], setup.clear[2], setup.clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    glUseProgram(o.program);
    SetConstants(o.program, "vs_c", setup.vsConstants);
    SetConstants(o.program, "ps_c", setup.psConstants);
    // The location is negative when the shader was generated without this uniform, and then there
    // is nothing to set.
    if (GLint loc = glGetUniformLocation(o.program, "bt_fogColor"); loc >= 0)
        glUniform4fv(loc, 1, setup.fogColor.data());
    if (GLint loc = glGetUniformLocation(o.program, "bt_alphaRef"); loc >= 0)
        glUniform1f(loc, setup.alphaRef);
    for (const Texture& t : setup.textures) Upload(o, t);

    glGenVertexArrays(1, &o.vao);
    glBindVertexArray(o.vao);
    std::vector<Attribute> attributes = setup.attributes;
    // A default is added only if the setup gives no attribute with the same usage and index, so
    // the setup's own data wins.
    for (const Attribute& d : DefaultAttributes()) {
        bool given = false;
        for (const Attribute& a : attributes) given |= a.usage == d.usage && a.usageIndex == d.usageIndex;
        if (!given) attributes.push_back(d);
    }
    // Walks the inputs the shader declares, so attributes it does not declare are ignored. If two
    // attributes share a usage and index, the later one is taken.
    for (const shader::VertexInput& in : shader::VertexInputs(vs)) {
        const Attribute* found = nullptr;
        for (const Attribute& a : attributes)
            if (a.usage == in.usage && a.usageIndex == in.usageIndex) found = &a;
        // The register number is the attribute location, so v4 is fed through location 4.
        GLuint loc = GLuint(in.reg);
        if (!found) {
            // The array for this location is still disabled in the new vertex array object, so all
            // four corners read this constant.
            glVertexAttrib4f(loc, 0, 0, 0, 1);
            continue;
        }
        GLuint vbo;
        glGenBuffers(1, &vbo);
        o.buffers.push_back(vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // corners is an array of four vectors of four floats, so its size is 64 bytes. The stride
        // of 0 below means tightly packed, 16 bytes per corner.
        glBufferData(GL_ARRAY_BUFFER, sizeof found->corners, found->corners.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(loc);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The buffer needs its full size before glReadPixels writes into it. The bytes arrive as R, G,
    // B, A, so on a little-endian machine the colour 255, 128, 0, 255 reads as 0xFF0080FF, the
    // reverse of the order in Texture.
    rgba.assign(size_t(setup.width) * setup.height, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, setup.width, setup.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL keeps an error flag until it is read, so one check at the end covers the calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return error = "GL error " + std::to_string(e), false;
    return true;
}

bool CompileGlsl(bool vertex, const std::string& source, std::string& error) {
    if (!Gl().gl) return error = Gl().why, false;
    SDL_GL_MakeCurrent(Gl().window, Gl().gl);
    Objects o;
    return Compile(o, vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, error);
}

// Goes into the current directory of the test run, and a file of the same name is overwritten.
// Rows are width * 4 bytes apart with no padding.
void WritePng(const std::string& name, int width, int height, const std::vector<uint32_t>& rgba) {
    std::filesystem::path dir = std::filesystem::current_path() / "shader-frames";
    std::filesystem::create_directories(dir);
    stbi_write_png((dir / (name + ".png")).c_str(), width, height, 4, rgba.data(), width * 4);
}

}  // namespace shader_test

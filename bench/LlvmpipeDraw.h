#pragma once

// Mesa's llvmpipe through an OSMesa core context, set up to draw what UV Rewrap draws: a mesh in world
// space through a view and a projection matrix, depth-tested, textured bilinearly from an RGBA float
// texture, into an RGBA float target of the output's size. The context, target and program are made
// once; texture and mesh are uploaded once per scene; draw() is the part to time.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1 // libOSMesa exports the core entry points themselves
#endif
#include <GL/osmesa.h>
#include <GL/glext.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Vertices as world positions (x, y, z) and texture coordinates (u, v); three indices per triangle.
struct GLMesh {
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<unsigned> indices;
};

class LlvmpipeDraw {
public:
    // Our matrices are row-major for row vectors (p' = p * m, translation in row 3). Uploaded as they
    // are, GLSL reads them as their transposes, so m * p in the shader is p * m in ours.
    static constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
uniform mat4 view;
uniform mat4 projection;
uniform vec2 texelScale;
uniform vec2 texelOffset;
out vec2 texCoord;
void main() {
    gl_Position = projection * (view * vec4(position, 1.0));
    texCoord = uv * texelScale + texelOffset;
}
)";
    static constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D image;
out vec4 colour;
void main() {
    colour = vec4(texture(image, texCoord).rgb, 1.0);
}
)";

    LlvmpipeDraw(int width, int height) : width_(width), height_(height)
    {
        const int attributes[] = {OSMESA_FORMAT,
                                  OSMESA_RGBA,
                                  OSMESA_DEPTH_BITS,
                                  0,
                                  OSMESA_STENCIL_BITS,
                                  0,
                                  OSMESA_ACCUM_BITS,
                                  0,
                                  OSMESA_PROFILE,
                                  OSMESA_CORE_PROFILE,
                                  OSMESA_CONTEXT_MAJOR_VERSION,
                                  3,
                                  OSMESA_CONTEXT_MINOR_VERSION,
                                  3,
                                  0};
        context_ = OSMesaCreateContextAttribs(attributes, nullptr);
        if (context_ == nullptr)
            throw std::runtime_error("OSMesa could not create a 3.3 core context");
        // The window-system buffer is never drawn to: everything goes to the framebuffer object.
        if (!OSMesaMakeCurrent(context_, windowBuffer_.data(), GL_UNSIGNED_BYTE, 4, 4)) {
            OSMesaDestroyContext(context_);
            throw std::runtime_error("OSMesa could not make its context current");
        }
        try {
            makeTarget();
            makeProgram();
        } catch (...) {
            release();
            throw;
        }
    }
    ~LlvmpipeDraw() { release(); }
    LlvmpipeDraw(const LlvmpipeDraw&) = delete;
    LlvmpipeDraw& operator=(const LlvmpipeDraw&) = delete;

    std::string renderer() const
    {
        const GLubyte* name = glGetString(GL_RENDERER);
        return name != nullptr ? reinterpret_cast<const char*>(name) : "";
    }

    // Texel (i, j) at rows * width + i (row 0 at t = 0), four floats each. UV Rewrap samples texel
    // positions (W - 1) u, with texel i at i; GL samples u W - 0.5: the vertex shader feeds GL
    // ((W - 1) u + 0.5) / W so both sample the same point.
    void setTexture(int width, int height, const float* rgba)
    {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glUseProgram(program_);
        glUniform2f(uniform("texelScale"), float(width - 1) / float(width), float(height - 1) / float(height));
        glUniform2f(uniform("texelOffset"), 0.5f / float(width), 0.5f / float(height));
        glUniform1i(uniform("image"), 0);
        check("texture upload");
    }

    void setMesh(const GLMesh& mesh)
    {
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions.size() * sizeof(float)), mesh.positions.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.uvs.size() * sizeof(float)), mesh.uvs.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(unsigned)), mesh.indices.data(),
                     GL_STATIC_DRAW);
        indexCount_ = GLsizei(mesh.indices.size());
        check("mesh upload");
    }

    void setMatrices(const float (&view)[16], const float (&projection)[16])
    {
        glUseProgram(program_);
        glUniformMatrix4fv(uniform("view"), 1, GL_FALSE, view);
        glUniformMatrix4fv(uniform("projection"), 1, GL_FALSE, projection);
        check("matrices");
    }

    // One frame: target cleared, the mesh drawn, and the draw finished.
    void draw()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
        glFinish();
    }

    // The target, rows bottom first, four floats a pixel.
    std::vector<float> readBack() const
    {
        std::vector<float> pixels(std::size_t(width_) * std::size_t(height_) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data());
        check("read back");
        return pixels;
    }

private:
    void makeTarget()
    {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_.data());
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width_, height_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the RGBA32F + depth framebuffer is incomplete");
        glViewport(0, 0, width_, height_);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // UV Rewrap has no near or far plane (it drops triangles with a corner behind the camera, as
        // the mesh given here already does): clamp depth instead of clipping.
        glEnable(GL_DEPTH_CLAMP);
        glDisable(GL_CULL_FACE);
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(3, buffers_.data());
        glGenTextures(1, &texture_);
        glActiveTexture(GL_TEXTURE0);
        check("target");
    }

    static GLuint compile(GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            std::array<char, 1024> log{};
            glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
            glDeleteShader(shader);
            throw std::runtime_error(std::string("shader compile failed: ") + log.data());
        }
        return shader;
    }

    void makeProgram()
    {
        const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint ok = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE)
            throw std::runtime_error("shader program link failed");
        glUseProgram(program_);
        check("program");
    }

    GLint uniform(const char* name) const { return glGetUniformLocation(program_, name); }

    static void check(const char* step)
    {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            throw std::runtime_error(std::string("GL error in ") + step + ": " + std::to_string(error));
    }

    void release()
    {
        if (context_ == nullptr)
            return;
        // Zero names are ignored by the delete calls, so a half-made set-up releases what it made.
        glDeleteProgram(program_);
        glDeleteTextures(1, &texture_);
        glDeleteBuffers(3, buffers_.data());
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(2, renderbuffers_.data());
        OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        OSMesaDestroyContext(context_);
        context_ = nullptr;
    }

    int width_;
    int height_;
    OSMesaContext context_ = nullptr;
    std::array<unsigned char, 4 * 4 * 4> windowBuffer_{};
    GLuint framebuffer_ = 0;
    std::array<GLuint, 2> renderbuffers_{}; // colour, depth
    GLuint vertexArray_ = 0;
    std::array<GLuint, 3> buffers_{}; // positions, texture coordinates, indices
    GLuint texture_ = 0;
    GLuint program_ = 0;
    GLsizei indexCount_ = 0;
};

} // namespace bench

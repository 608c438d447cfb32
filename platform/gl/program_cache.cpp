// Generated programs kept by key for the process's life: a key drawn again (another frame, another display
// mode, another device) links nothing new.
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "platform/gl/gl_internal.h"

namespace gl::detail {
namespace {

// Gives back the shader object, or 0 once it has deleted a shader that failed and put up to 2047
// characters of the driver's message in `log`. On success `log` is left as it was.
GLuint Compile(GLenum type, const std::string& source, std::string& log) {
    const GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
        log = buffer;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

Program Link(const ProgramKey& key) {
    Program p;
    const ShaderSource source = GenerateShaders(key);
    std::string log;
    const GLuint vs = Compile(GL_VERTEX_SHADER, source.vertex, log);
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, source.fragment, log) : 0;
    if (vs && fs) {
        p.id = glCreateProgram();
        glAttachShader(p.id, vs);
        glAttachShader(p.id, fs);
        glLinkProgram(p.id);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            glGetProgramInfoLog(p.id, sizeof buffer, nullptr, buffer);
            log = buffer;
            glDeleteProgram(p.id);
            p.id = 0;
        }
    }
    // A shader still attached to a program is merely marked for deletion and goes when the program
    // does, so both can be let go here whether or not the link worked.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!p.id) {
        std::fprintf(stderr, "OpenGL: a generated program does not link: %s\n", log.c_str());
        return p;
    }
    ++LiveObjects().programs;
    ++LiveObjects().programsCompiled;
    p.vertexValues = glGetUniformLocation(p.id, "V");
    p.pixelValues = glGetUniformLocation(p.id, "P");
    // glUniform1i writes to the program in use, so this has to come first. Sampler T0 reads unit
    // 0, T1 unit 1 and so on; a sampler the linker dropped reports -1 and is skipped.
    glUseProgram(p.id);
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage) {
        const std::string name = "T" + std::to_string(stage);
        const GLint at = glGetUniformLocation(p.id, name.c_str());
        if (at >= 0) glUniform1i(at, stage);
    }
    return p;
}

}  // namespace

// Looks the key up by its raw bytes. A failed link is stored as well, with id 0, so it costs one
// attempt and one message. The pointers handed out stay good as the map grows, because
// unordered_map does not move its elements.
Program* ProgramFor(const ProgramKey& key) {
    static std::unordered_map<std::string, Program> programs;
    std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
    auto it = programs.find(bytes);
    if (it == programs.end()) it = programs.emplace(std::move(bytes), Link(key)).first;
    return it->second.id ? &it->second : nullptr;
}

}  // namespace gl::detail

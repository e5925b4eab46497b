/*
 * Builds a linked GL program from two GLSL sources. BuildProgram compiles the vertex stage first
 * and the fragment stage only if that succeeds, so the log names a single failing step. Whatever
 * object a step created is deleted on its failure path, after its log has been read.
 */
#include "runtime/opengl/program.h"

#include <vector>

namespace loom::opengl {
namespace {

// GL's log of a shader or a program, through that object's pair of queries.
std::string InfoLog(GLuint object, void(APIENTRY* get_value)(GLuint, GLenum, GLint*),
                    void(APIENTRY* get_log)(GLuint, GLsizei, GLsizei*, GLchar*)) {
  GLint length = 0;
  get_value(object, GL_INFO_LOG_LENGTH, &length);
  // At least one byte, so an object without a log yields an empty string. GL counts the
  // terminating null in the length.
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
  get_log(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.data();
}

// Returns a shader the caller must delete, or 0 with the shader already gone.
GLuint CompileStage(GLenum stage, std::string_view source, std::string* log) {
  const GLuint shader = glCreateShader(stage);
  const char* text = source.data();
  // The length is passed because a string_view need not end in a null.
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_FALSE) {
    if (log != nullptr) {
      *log = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
             " stage does not compile: " + InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    }
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint BuildProgram(std::string_view vertex_source, std::string_view fragment_source,
                    std::string* log) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertex_source, log);
  if (vertex == 0) {
    return 0;
  }
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragment_source, log);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // GL only marks an attached shader for deletion; it goes away with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_FALSE) {
    if (log != nullptr)
      *log = "program does not link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    program = 0;
  }
  return program;
}

}  // namespace loom::opengl

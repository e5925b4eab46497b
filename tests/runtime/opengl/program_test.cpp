// GLSL programs built from source in a headless context: what is built, and what each failing
// step reports.
#include "runtime/opengl/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/gpu/gl/gl_context.h"

namespace loom::opengl {
namespace {

constexpr const char* kVertex = R"(#version 450 core
out vec2 v_uv;
void main() { v_uv = vec2(0.0); gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
constexpr const char* kFragment = R"(#version 450 core
in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(v_uv, 0.0, 1.0); }
)";
// Compiles, but reads an input no vertex stage writes, so the pair does not link.
constexpr const char* kUnmatchedFragment = R"(#version 450 core
in vec3 v_normal_unwritten;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(v_normal_unwritten, 1.0); }
)";
constexpr const char* kBroken = "#version 450 core\nvoid main() { this is not GLSL }\n";

TEST(BuildProgramTest, BuildsAPairOrNamesTheStepThatFailed) {
  std::unique_ptr<gpu::gl::GlContext> context = gpu::gl::CreateSurfacelessContext();
  if (!context || !context->MakeCurrent()) {
    GTEST_SKIP() << "no OpenGL 4.5 core context (EGL surfaceless) on this machine";
  }
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* log_start;  // null: the program builds
  } const cases[] = {
      {"matching pair", kVertex, kFragment, nullptr},
      {"broken vertex stage", kBroken, kFragment, "vertex stage does not compile: "},
      {"broken fragment stage", kVertex, kBroken, "fragment stage does not compile: "},
      {"stages that do not match", kVertex, kUnmatchedFragment, "program does not link: "},
  };
  for (const Case& c : cases) {
    std::string log;
    const GLuint program = BuildProgram(c.vertex, c.fragment, &log);
    if (c.log_start == nullptr) {
      EXPECT_NE(program, 0u) << c.name << ": " << log;
      EXPECT_EQ(glIsProgram(program), GL_TRUE) << c.name;
      glDeleteProgram(program);
      continue;
    }
    EXPECT_EQ(program, 0u) << c.name;
    EXPECT_EQ(log.rfind(c.log_start, 0), 0u) << c.name << ": " << log;
    // GL's own words follow the step.
    EXPECT_GT(log.size(), std::string(c.log_start).size()) << c.name;
  }
  EXPECT_EQ(BuildProgram(kBroken, kFragment), 0u);  // no log asked for
}

}  // namespace
}  // namespace loom::opengl

// game/auxlib/compile_error.h: how a compilation is abandoned. The error code is stored in the
// compiler's error word and thrown; `ShaderCompiler::Run` is the landing point that catches it.
#pragma once

namespace game::auxlib {

class ShaderCompiler;

enum CompileErrorCode : int {
  kCompileOk = 0,
  // A bounded symbol's index at or past the shader's limit, by register type 2, 1 and 3.
  kTooManyRegisterType2 = 28,
  kTooManyRegisterType1 = 29,
  kTooManyRegisterType3 = 30,
  // Ours: an arena whose owner cannot give a chunk, and a class or register type whose number
  // lies outside the library's tables.
  kOutOfMemory = 100,
  kBadTable = 101,
};

struct CompileError {
  int code;
};

// Records the code in the compiler's error word (when there is a compiler) and throws.
[[noreturn]] void RaiseCompileError(ShaderCompiler* compiler, int code);

}  // namespace game::auxlib

/*
 * Wires up a compiler and its shader context and gives compile errors one way out:
 * RaiseCompileError throws the code, and Run turns it into a return value. PrepareContext draws on
 * the arena, which can raise, so it belongs inside Run.
 */
#include "game/auxlib/compiler.h"

#include "game/auxlib/binding.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {

void RaiseCompileError(ShaderCompiler* compiler, int code) {
  if (compiler != nullptr) compiler->errorWord = code;
  throw CompileError{code};
}

void RequireInTable(ShaderCompiler* compiler, bool inside, const char* condition, const char* file,
                    int line) {
  if (inside) return;
  ReportCheck(compiler->tables, condition, file, line);
  RaiseCompileError(compiler, kBadTable);
}

ShaderCompiler::ShaderCompiler(const Tables& tables, AllocationHook chunks) : tables(tables) {
  // The pointers stored here lead into this object and to the caller's tables, so neither may move
  // or end while the compiler is in use.
  arenaOwner.allocation = chunks;
  arenaOwner.compiler = this;
  arena.owner = &arenaOwner;
  log.tables = &tables;
  log.buffer = logText.data();
  context.compiler = this;
}

int ShaderCompiler::Run(const std::function<void()>& work) {
  try {
    work();
  } catch (const CompileError& error) {
    return error.code;
  }
  return kCompileOk;
}

void ShaderCompiler::PrepareContext(uint8_t stage) {
  context.stage = stage;
  context.entryBlock = context.currentBlock = NewOnArena<IrBlock>(&arena);
  context.symbols = SymbolTable::New(this);
  context.copies = PointerArray::New(&arena);
  // Keeps an array that AppendInstruction may already have made and filled.
  if (context.instructions == nullptr) context.instructions = PointerArray::New(&arena);
}

void ShaderContext::AppendInstruction(IrInstruction* instruction) {
  if (instructions == nullptr) instructions = PointerArray::New(&compiler->arena);
  PointerArray::Append(instructions, instruction);
}

void ClearRegisterBit(ShaderContext* context, uint32_t index) {
  if (!Check(context->compiler->tables, index < kRegisterBitCount, "index < kRegisterBitCount",
             "shader_context.cpp", 0)) {
    return;
  }
  // Index 37, for example, clears bit 5 of word 1.
  context->registerBits[index / 32] &= ~(1u << (index % 32));
}

}  // namespace game::auxlib

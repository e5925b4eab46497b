#include "game/foundation/background_job.h"

#include "runtime/cpu/ppc_context.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

// Calls a game function by console address through the running title's function table; an
// address without an entry is logged by the table and gives 0.
uint32_t CallJobFunction(uint32_t address, uint32_t argument) {
  loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  loom::cpu::PPCFunc* function =
      kernel != nullptr ? kernel->function_table().Find(address) : nullptr;
  if (function == nullptr) return 0;
  loom::cpu::PPCContext ctx;
  ctx.r3 = argument;
  function(ctx, kernel->memory_base());
  return static_cast<uint32_t>(ctx.r3);
}

}  // namespace

void BackgroundJob::SetState(State state) {
  lock.Enter();
  state_.store(state, std::memory_order_release);
  lock.Leave();
}

bool BackgroundJob::Start(uint32_t function, uint32_t argument) {
  namespace kernel = loom::kernel;
  if (state() != kIdle || thread_) return false;
  function_ = function;
  argument_ = argument;
  state_.store(kRunning, std::memory_order_release);

  thread_ = kernel::CreateThread(
      stackSize, [this] { return ThreadProc(); }, kernel::kCreateSuspended);
  const bool ready = thread_ && kernel::XSetThreadProcessor(thread_.get(), hardwareThread) != -1 &&
                     kernel::SetThreadPriority(thread_.get(), priority);
  if (!ready) {
    // The thread has not run: nothing else can see the record yet.
    kernel::CloseHandle(thread_);
    function_ = 0;
    argument_ = 0;
    state_.store(kIdle, std::memory_order_release);
    return false;
  }
  kernel::ResumeThread(thread_.get());
  return true;
}

uint32_t BackgroundJob::ThreadProc() {
  const uint32_t result = CallJobFunction(function_, argument_);
  SetState(kFinished);
  return result;
}

bool BackgroundJob::Poll() {
  namespace kernel = loom::kernel;
  if (state() == kRunning) return false;
  if (thread_) {
    // A thread that has set the state but not yet returned is closed all the same: it keeps
    // its own reference until it ends.
    uint32_t exitCode = 0;
    kernel::GetExitCodeThread(thread_.get(), &exitCode);
    kernel::CloseHandle(thread_);
  }
  function_ = 0;
  argument_ = 0;
  SetState(kIdle);
  return true;
}

}  // namespace game

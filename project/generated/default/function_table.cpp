#include "project/generated/default/function_table.h"

#include "game/flow/game_main.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/online/song_content.h"
#include "project/generated/default/guest_longjmp.h"
#include "project/generated/default/ppc_trap.h"

namespace {

// Called by address, the trap reporter takes its trap type from the low 16 bits of r5; r3 and
// r4 stay what a service trap reads.
void TrapReporterThunk(loom::cpu::PPCContext& ctx, uint8_t* base) {
  ppc_trap(ctx, base, static_cast<uint16_t>(ctx.r5));
}

// The module start-up calls the entry with argc in r3 and the argument vector in r4.
void GameMainThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  game::GameMain(static_cast<int32_t>(ctx.r3), static_cast<uint32_t>(ctx.r4));
}

// The job thread runs the start-up job with its argument in r3; r3 carries its result back.
void RunInitJobThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  ctx.r3 = game::RunInitJob(static_cast<uint32_t>(ctx.r3));
}

// The console longjmp's arguments: r3 the jump buffer, r4 the value.
void GuestLongjmpThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  GuestLongjmp(static_cast<uint32_t>(ctx.r3), static_cast<int>(ctx.r4));
}

// Background-job bodies: the argument in r3, the result in r3.
template <uint32_t (*Job)(uint32_t)>
void JobThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  ctx.r3 = Job(static_cast<uint32_t>(ctx.r3));
}

constexpr loom::cpu::PPCFuncMapping kGuestFunctionMappings[] = {
    {game::kGameEntryAddress, GameMainThunk},
    {kTrapReporterAddress, TrapReporterThunk},
    {kGuestLongjmpAddress, GuestLongjmpThunk},
    {game::kRunInitJobAddress, RunInitJobThunk},
    {game::kProfileLoadJobAddress, JobThunk<&game::ProfileSave::LoadJob>},
    {game::kProfileSaveJobAddress, JobThunk<&game::ProfileSave::SaveJob>},
    {game::kContentJobAddress, JobThunk<&game::ContentJob>},
    {0, nullptr},
};

}  // namespace

std::span<const loom::cpu::PPCFuncMapping> GuestFunctionTable() { return kGuestFunctionMappings; }

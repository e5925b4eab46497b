/*
 * Takes a Runtime through its three steps and checks what each accepts, refuses and leaves behind.
 * Setup takes the image description and the configuration, LoadXexImage maps a module, and
 * PrepareModuleLaunch returns a main thread that runs only once it is resumed. The order is fixed,
 * and each step succeeds once per runtime, so tests that need several attempts build a new one
 * each time. RuntimeLoadTest starts after the first step and ModuleStartupTest after the second.
 * Where a result alone does not give the reason for a refusal, the tests read it from the core
 * log.
 */
#include "runtime/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/audio_system.h"
#include "runtime/cpu/function_table.h"
#include "runtime/cvar/cvar.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_api.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/kernel/xthread.h"
#include "runtime/memory/memory.h"
#include "runtime/system/function_dispatcher.h"
#include "runtime/system/graphics_system.h"
#include "runtime/system/launch_arguments.h"
#include "runtime/xex/xex_module.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_title.h"

namespace loom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sets only the game data root; the other paths keep the defaults of PathConfig.
std::unique_ptr<Runtime> MakeRuntime(const std::filesystem::path& game_data) {
  PathConfig paths;
  paths.game_data_root = game_data;
  return std::make_unique<Runtime>(paths);
}

// One way to spoil a valid image description. The change is applied to a fresh copy, so cases
// cannot affect each other.
struct ImageInfoCase {
  const char* name;
  std::function<void(PPCImageInfo&)> change;
  Status expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const ImageInfoCase& c, std::ostream* os) { *os << c.name; }

class RuntimeSetupRefusal : public ::testing::TestWithParam<ImageInfoCase> {};

void OutOfOrderThunk(cpu::PPCContext&, uint8_t*) {}
// The addresses descend, 82060010 before 82060000, and the zero entry ends the table. Setup must
// refuse the order, so the empty function is never called.
constexpr cpu::PPCFuncMapping kOutOfOrderTable[] = {
    {0x82060010u, OutOfOrderThunk}, {0x82060000u, OutOfOrderThunk}, {0, nullptr}};

TEST_P(RuntimeSetupRefusal, RefusesAndStaysUnset) {
  PPCImageInfo info = fwk::test::TestTitleImageInfo();
  GetParam().change(info);
  auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
  EXPECT_EQ(runtime->Setup(info, RuntimeConfig{}), GetParam().expected);
  EXPECT_EQ(runtime->kernel_state(), nullptr);
  // A refused set-up leaves nothing to load into.
  EXPECT_TRUE(Failed(runtime->LoadXexImage("game:\\default.xex")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeSetupRefusal,
    ::testing::Values(
        ImageInfoCase{"EmptyImage", [](PPCImageInfo& i) { i.image_size = 0; },
                      status::kInvalidParameter},
        ImageInfoCase{"CodeBeforeImage", [](PPCImageInfo& i) { i.code_base = i.image_base - 4; },
                      status::kInvalidParameter},
        ImageInfoCase{"CodePastImageEnd", [](PPCImageInfo& i) { i.code_size = i.image_size; },
                      status::kInvalidParameter},
        ImageInfoCase{"ImagePastAddressSpace",
                      [](PPCImageInfo& i) {
                        // Only 0x10000 bytes lie between this base and the end of a 32-bit address
                        // space. The code range moves along and shrinks to 0x100 bytes, ending at
                        // 0xFFFF0100, so it is the image and not the code that runs past the end.
                        i.image_base = 0xFFFF0000u;
                        i.code_base = i.image_base;
                        i.code_size = 0x100;
                      },
                      status::kInvalidParameter},
        ImageInfoCase{"NoFunctionTable", [](PPCImageInfo& i) { i.function_table = nullptr; },
                      status::kInvalidParameter},
        ImageInfoCase{"TableOutOfOrder",
                      [](PPCImageInfo& i) { i.function_table = kOutOfOrderTable; },
                      status::kInvalidParameter},
        ImageInfoCase{"ImageOverLaunchArguments",
                      [](PPCImageInfo& i) {
                        // The code base moves with the image so that the range checks still pass.
                        // What remains is the overlap with the launch arguments, which has its own
                        // status.
                        i.image_base = system::kLaunchArgumentsAddress;
                        i.code_base = i.image_base;
                      },
                      status::kConflictingAddresses}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeTest, SetupHandsTheFactoriesWhatTheyNeedAndRunsTheKernelInitialiser) {
  auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
  system::FunctionDispatcher* dispatcher_seen = nullptr;
  // A list rather than a single flag, so that the match below also proves the factory was called
  // exactly once.
  std::vector<bool> headless_seen;
  kernel::KernelState* kernel_seen = nullptr;
  RuntimeConfig config;
  config.audio_system_factory =
      [&](system::FunctionDispatcher* d) -> std::unique_ptr<audio::AudioSystem> {
    dispatcher_seen = d;
    // A factory may return no audio system: the set-up still succeeds and audio_system() stays
    // null.
    return nullptr;
  };
  config.input_system_factory = [&](bool headless) {
    headless_seen.push_back(headless);
    return std::make_unique<input::InputSystem>();
  };
  config.kernel_initialiser = [&](Runtime& r, kernel::KernelState& k) {
    // The initialiser gets the runtime being set up and its kernel state, before Setup has
    // returned.
    EXPECT_EQ(&r, runtime.get());
    kernel_seen = &k;
    return status::kSuccess;
  };
  ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), std::move(config)), status::kSuccess);
  ASSERT_NE(runtime->kernel_state(), nullptr);
  EXPECT_EQ(kernel_seen, runtime->kernel_state());
  EXPECT_NE(dispatcher_seen, nullptr);
  // No window was given: the input system is made for a headless run.
  EXPECT_THAT(headless_seen, ElementsAre(true));
  EXPECT_NE(runtime->input_system(), nullptr);
  EXPECT_EQ(runtime->audio_system(), nullptr);
  // The function table of the image description has reached the kernel state, since the title's
  // entry can be looked up by address.
  EXPECT_NE(runtime->kernel_state()->function_table().Find(fwk::test::kTestTitleEntry), nullptr);
  // A runtime that is already set up refuses a second set-up.
  EXPECT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), RuntimeConfig{}),
            status::kInvalidParameter);
}

// The runtime's input tells the title of a controller plugged in or pulled out through the
// system notification, with the ports connected now.
TEST(RuntimeTest, AControllerChangeReachesTheTitlesListeners) {
  auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
  input::ScriptedInputDriver* pads = nullptr;
  RuntimeConfig config;
  config.input_system_factory = [&](bool) {
    auto system = std::make_unique<input::InputSystem>();
    auto driver = std::make_unique<input::ScriptedInputDriver>();
    // The input system takes ownership of the driver in the next line. This plain pointer lets the
    // test plug pads in and out while the runtime keeps the driver alive.
    pads = driver.get();
    system->AddDriver(std::move(driver));
    return system;
  };
  ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), std::move(config)), status::kSuccess);
  // The listener has to exist before the pads change in order to hear of it.
  kernel::object_ref<kernel::NotifyListener> listener(
      new kernel::NotifyListener(*runtime->kernel_state(), kernel::kNotifyAreaSystem));
  input::XInputState state;
  // Pad 0 is connected before its port is first polled, and the first poll of either port
  // announces nothing. A later change is noticed when the title polls the port, so each change of
  // port 1 is followed by a poll.
  pads->Connect(0);
  input::XInputGetState(0, &state);
  input::XInputGetState(1, &state);
  pads->Connect(1);
  input::XInputGetState(1, &state);
  pads->Disconnect(1);
  input::XInputGetState(1, &state);

  // Takes notifications until none is left, so an unexpected extra one fails the match as well.
  std::vector<std::pair<uint32_t, uint32_t>> heard;
  uint32_t id = 0, param = 0;
  while (listener->Take(0, &id, &param)) heard.emplace_back(id, param);
  // The parameter has one bit per port, port 0 lowest. With both pads in it is 0b11, and after
  // port 1 is pulled out it is 0b01.
  EXPECT_THAT(heard, ElementsAre(std::pair{kernel::kNotifyInputDevicesChanged, 0b11u},
                                 std::pair{kernel::kNotifyInputDevicesChanged, 0b01u}));
}

TEST(RuntimeTest, AFailingKernelInitialiserFailsTheSetup) {
  auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
  RuntimeConfig config;
  // The initialiser's own status must come out of Setup unchanged, not as a general failure.
  config.kernel_initialiser = [](Runtime&, kernel::KernelState&) { return status::kNoMemory; };
  EXPECT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), std::move(config)), status::kNoMemory);
}

// The least that the interface demands: a set-up that succeeds, and no presenter or drawer. The
// test below compares only the object's address.
class CountingGraphicsSystem final : public system::GraphicsSystem {
 public:
  Status Setup(ui::WindowedAppContext&) override { return status::kSuccess; }
  ui::Presenter* presenter() const override { return nullptr; }
  system::ImmediateDrawerProvider* immediate_drawer_provider() override { return nullptr; }
  uint64_t frame_count() const override { return 7; }
  void InitializeShaderStorage(const std::filesystem::path&, uint32_t, bool) override {}
};

TEST(RuntimeTest, TakesTheGraphicsSystemOfTheConfiguration) {
  auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
  RuntimeConfig config;
  auto graphics = std::make_unique<CountingGraphicsSystem>();
  // The address is taken before the move, which leaves the unique_ptr empty.
  system::GraphicsSystem* expected = graphics.get();
  config.graphics_system = std::move(graphics);
  ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), std::move(config)), status::kSuccess);
  EXPECT_EQ(runtime->graphics_system(), expected);
}

class RuntimeLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = MakeRuntime(fwk::test::SyntheticGameData());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
    // runtime that is set up.
    ASSERT_EQ(runtime_->Setup(fwk::test::TestTitleImageInfo(), RuntimeConfig{}), status::kSuccess);
  }
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(RuntimeLoadTest, LoadsTheModuleThroughTheGameDeviceAndTakesItsTitleId) {
  ASSERT_EQ(runtime_->LoadXexImage("game:\\default.xex"), status::kSuccess);
  ASSERT_NE(runtime_->module(), nullptr);
  EXPECT_EQ(runtime_->module()->execution.titleId, 0x4E4D2017u);
  // The load passes the title id from the module's execution data on to the kernel state.
  EXPECT_EQ(runtime_->kernel_state()->title_id(), 0x4E4D2017u);
  EXPECT_TRUE(runtime_->memory()->IsMapped(tools::kSyntheticCodeBase, 4));
  // One module per run.
  EXPECT_TRUE(Failed(runtime_->LoadXexImage("game:\\default.xex")));
}

TEST_F(RuntimeLoadTest, ConsolePathsCompareWithoutCaseAndTheDriveNamesTheGameData) {
  for (const char* path : {"GAME:\\DEFAULT.XEX", "d:\\default.xex"}) {
    // A runtime takes one module, so each spelling of the path gets its own. Both the game device
    // and drive d lead to the game data root.
    auto runtime = MakeRuntime(fwk::test::SyntheticGameData());
    ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), RuntimeConfig{}), status::kSuccess);
    EXPECT_EQ(runtime->LoadXexImage(path), status::kSuccess) << path;
  }
}

TEST_F(RuntimeLoadTest, PathsOutsideTheDevicesAreRefused) {
  // Each path fails for its own reason: one climbs above the device's root, one names an unknown
  // device, and one names a file that does not exist. None may leave a module behind.
  EXPECT_EQ(runtime_->LoadXexImage("game:\\..\\default.xex"), status::kAccessDenied);
  EXPECT_EQ(runtime_->LoadXexImage("nowhere:\\default.xex"), status::kObjectPathNotFound);
  EXPECT_TRUE(Failed(runtime_->LoadXexImage("game:\\missing.xex")));
  EXPECT_EQ(runtime_->module(), nullptr);
}

TEST(RuntimeTest, AnEncryptedModuleLoadsWithTheKeySetting) {
  fwk::test::TempFolder folder;
  const xex::ImageKey key = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                             0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
  // The module is stored encrypted with this key but not compressed, so decryption is the one
  // extra step of the load.
  fwk::test::WriteTestModule(folder.path(), {}, "default.xex",
                             tools::XexStorage{xex::Compression::kNone, key});
  // The second setting spells the key's sixteen bytes in order, two hexadecimal digits each, so
  // 0x10, 0x21 begins as 1021. Lower-case digits are accepted.
  for (const char* setting : {"", "102132435465768798a9bacbdcedfe0f"}) {
    SCOPED_TRACE(setting);
    ASSERT_TRUE(cvar::SetFlagByName("xex_image_key", setting));
    auto runtime = MakeRuntime(folder.path());
    ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), RuntimeConfig{}), status::kSuccess);
    const Status result = runtime->LoadXexImage("game:\\default.xex");
    EXPECT_EQ(Succeeded(result), *setting != '\0') << std::hex << result;
  }
}

TEST(RuntimeTest, AModuleOutsideTheTitlesImageIsRefusedAndUnmapped) {
  fwk::test::TempFolder folder;
  fwk::test::WriteTestModule(folder.path(), [](tools::XexModuleLayout& layout) {
    // The same module one image further up: the function table's addresses would be wrong.
    const uint32_t shift = layout.imageSize;
    // The load address, entry point, sections and import entries all move by the same amount. The
    // module stays consistent in itself, so its place outside the title's image is the only thing
    // left to refuse.
    layout.loadAddress += shift;
    layout.entryPoint += shift;
    for (auto& section : layout.sections) {
      section.address += shift;
    }
    for (auto& library : layout.imports) {
      for (auto& entry : library.entries) {
        entry.address += shift;
      }
    }
  });
  auto runtime = MakeRuntime(folder.path());
  ASSERT_EQ(runtime->Setup(fwk::test::TestTitleImageInfo(), RuntimeConfig{}), status::kSuccess);
  // Starts after the set-up, so the captured lines come from the load alone.
  fwk::test::CategoryCapture core("core");
  EXPECT_EQ(runtime->LoadXexImage("game:\\default.xex"), status::kInvalidImageFormat);
  EXPECT_EQ(runtime->module(), nullptr);
  // One image size above the usual load address is where the shifted module would begin. The
  // refused load must leave nothing mapped there.
  EXPECT_FALSE(
      runtime->memory()->IsMapped(tools::kSyntheticLoadAddress + tools::kSyntheticImageSize));
  EXPECT_THAT(core.Texts(), ::testing::Contains(HasSubstr("not in the title's image")));
}

TEST(RuntimeTest, NoMainThreadWithoutATitleEntry) {
  fwk::test::TempFolder folder;
  // A module like the usual one except that its entry point is zero, which stands for no entry.
  fwk::test::WriteTestModule(
      folder.path(), [](tools::XexModuleLayout& layout) { layout.entryPoint = 0; }, "no_entry.xex");
  struct Case {
    const char* name;
    const cpu::PPCFuncMapping* table;
    const char* module;
    const char* line;
  };
  // The launch needs three things in turn: a loaded module, an entry point named by it, and a
  // function in the table at that address. Each case takes away one of them and expects the log
  // line that says so.
  const Case cases[] = {
      {"NoModule", fwk::test::kTestTitleFunctions, nullptr, "No game module is loaded"},
      {"NoFunctionAtEntry", fwk::test::kNoEntryFunctions, "game:\\default.xex",
       "No title entry at the module's entry point 82060000"},
      {"ModuleNamesNoEntry", fwk::test::kTestTitleFunctions, "game:\\no_entry.xex",
       "names no entry point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round copies to the same path, and copy_file reports an error for an existing target
    // unless it is told to overwrite.
    std::filesystem::copy_file(fwk::test::SyntheticGameData() / "default.xex",
                               folder.path() / "default.xex",
                               std::filesystem::copy_options::overwrite_existing);
    auto runtime = MakeRuntime(folder.path());
    PPCImageInfo info = fwk::test::TestTitleImageInfo();
    info.function_table = c.table;
    ASSERT_EQ(runtime->Setup(info, RuntimeConfig{}), status::kSuccess);
    if (c.module != nullptr) {
      ASSERT_EQ(runtime->LoadXexImage(c.module), status::kSuccess);
    }
    fwk::test::CategoryCapture core("core");
    EXPECT_FALSE(runtime->PrepareModuleLaunch());
    EXPECT_THAT(core.Texts(), ::testing::Contains(HasSubstr(c.line)));
  }
}

class ModuleStartupTest : public RuntimeLoadTest {
 protected:
  void SetUp() override {
    // The base class builds the runtime and sets it up, which must come before the load.
    RuntimeLoadTest::SetUp();
    ASSERT_EQ(runtime_->LoadXexImage("game:\\default.xex"), status::kSuccess);
  }
  // Runs the prepared thread to its end and returns its exit code.
  uint32_t RunToEnd(kernel::object_ref<kernel::XThread>& thread) {
    EXPECT_EQ(thread->Resume(nullptr), status::kSuccess);
    // The exit code is read only after the wait has shown that the thread ended.
    EXPECT_EQ(thread->Wait(0, 0, false, nullptr), status::kSuccess);
    return thread->exit_code();
  }
};

TEST_F(ModuleStartupTest, RunsTheInitialisersInOrderThenTheEntryWithTheModulePath) {
  // The test and the title's entry function share this record. The entry returns the exit code set
  // here and notes its call and its arguments.
  fwk::test::TestTitleRecord& title = fwk::test::TestTitle();
  title.exit_code = 0x2A;
  // Set before the launch is prepared. They run on the title's main thread, in list order, ahead
  // of the entry.
  runtime_->SetStaticInitialisers({[&] { title.Record("init:catalogue"); },
                                   [&] { title.Record("init:records"); },
                                   [&] { title.Record("init:presets"); }});
  kernel::object_ref<kernel::XThread> thread = runtime_->PrepareModuleLaunch();
  ASSERT_TRUE(thread);
  // Created, not running: nothing of the start-up has run before the resume.
  EXPECT_THAT(title.Calls(), ::testing::IsEmpty());
  EXPECT_EQ(RunToEnd(thread), 0x2Au);
  EXPECT_THAT(title.Calls(),
              ElementsAre("init:catalogue", "init:records", "init:presets", "entry"));
  // No command line was set, so the path the module was loaded from is the only argument.
  EXPECT_THAT(title.arguments, ElementsAre("game:\\default.xex"));
  // One main thread per loaded module.
  EXPECT_FALSE(runtime_->PrepareModuleLaunch());
}

TEST_F(ModuleStartupTest, TheEntryGetsAtMostSixteenArguments) {
  std::string line = "game:\\default.xex";
  // The path and eighteen words make nineteen arguments. The first sixteen are kept, the path and
  // a1 to a15, and a16 to a18 are dropped.
  for (int i = 1; i <= 18; ++i) {
    line += " a" + std::to_string(i);
  }
  runtime_->SetLaunchCommandLine(line);
  kernel::object_ref<kernel::XThread> thread = runtime_->PrepareModuleLaunch();
  ASSERT_TRUE(thread);
  RunToEnd(thread);
  const std::vector<std::string>& arguments = fwk::test::TestTitle().arguments;
  // Fatal on a wrong count, so front() and back() are never called on an empty list.
  ASSERT_EQ(arguments.size(), 16u);
  EXPECT_EQ(arguments.front(), "game:\\default.xex");
  EXPECT_EQ(arguments.back(), "a15");
}

}  // namespace
}  // namespace loom

/*
 * Runs one application from the command line to the exit status. Flags and logging are set up
 * before the context, so that later steps can use both. The context, the platform hooks and the
 * application are then brought up in that order, and the scopes take them down so that the
 * platform goes last.
 */
#include "sdk/share/loomwork/app_main.h"

#include "runtime/cvar/cvar.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/windowed_app.h"
#include "sdk/share/loomwork/loom_app.h"

namespace loom {

int RunApp(const std::vector<std::string>& arguments, AppFactory factory,
           const PlatformHooks& platform) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    // These pointers borrow the text of `arguments`, and the closing null keeps to the form of a C
    // argv.
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  const std::vector<std::string> positional =
      cvar::Init(static_cast<int>(arguments.size()), argv.data());
  cvar::ApplyEnvironment();
  logging::InitLoggingEarly();

  // Starts as a failure, so a factory that makes nothing ends the process with 1.
  int exit_code = 1;
  bool platform_initialised = false;
  {
    ui::SDLWindowedAppContext app_context;
    // What went wrong is written out before the process returns, as after a normal run.
    if (!app_context.Initialize()) {
      logging::FlushLogging();
      return 1;
    }
    // If this fails, `uninitialise` is not called, since there is nothing to take down.
    if (platform.initialise && !platform.initialise()) {
      logging::FlushLogging();
      return 1;
    }
    platform_initialised = true;

    std::unique_ptr<ui::WindowedApp> app;
    if (factory != nullptr) {
      factory(app, app_context);
    }
    if (!app) {
      LOOM_LOG_ERROR("core", "The application factory made no application");
    } else {
      app->SetPositionalArguments(positional);
      exit_code = app->OnInitialize() ? app_context.RunMainMessageLoop() : 1;
      // Work posted to the UI thread runs while the application still exists.
      app_context.ExecutePendingFunctionsFromUIThread(false);
      app->OnDestroy();
      // A failure after OnInitialize (the launch) ends the loop like a normal end; it must not
      // report success.
      if (const auto* loom_app = dynamic_cast<const LoomApp*>(app.get());
          loom_app != nullptr && loom_app->start_up_failed()) {
        exit_code = loom_app->start_up_status();
      }
      // The application was made with a reference to the context, so it is destroyed first.
      app.reset();
    }
  }
  if (platform_initialised && platform.uninitialise) {
    platform.uninitialise();
  }
  logging::FlushLogging();
  return exit_code;
}

}  // namespace loom

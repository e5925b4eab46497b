# Targets by folder:
#   runtime/<folder>/**   -> loom_<folder>  (one static library per runtime layer, see below)
#   runtime/*.cpp         -> loomruntime    (the runtime object; links every layer for its users)
#   game/foundation/**, game/module_data.cpp
#                         -> flarewickfoundation (the game's lowest layer, over runtime layers)
#   game/**               -> flarewickgame  (the game's subsystems, over the foundation)
#   sdk/**                -> loomwork       (the application framework)
#   project/**            -> flarewickport  (the port), less project/src/entry.cpp
#   project/src/entry.cpp -> flarewick      (the executable)
#   tools/<name>/*.cpp    -> <name>         (data builders)
#   tests/<dir>/*.cpp     -> test_<dir>     (one GoogleTest binary per folder)
#   tests/support/*.cpp   -> fwk_test_main  (the main every test binary runs)
#   tests/fuzz/*.cpp      -> fuzz_<name>    (libFuzzer targets, clang only)
#   bench/*.cpp           -> bench_<name>   (Google Benchmark programs)
# Files ending in _win.cpp build on Windows only, files ending in _posix.cpp elsewhere.

function(fwk_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${FWK_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
      $<$<BOOL:${FWK_WERROR}>:-Werror> -ffp-contract=off -fno-fast-math)
  endif()
endfunction()

function(fwk_sanitize target)
  if(FWK_SANITIZE AND NOT MSVC)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(FWK_SANITIZE_THREAD AND NOT MSVC)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

function(fwk_collect out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(fwk_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;SOURCES;EXCLUDE;LINK" ${ARGN})
  fwk_collect(sources ${ARG_DIRS})
  foreach(source IN LISTS ARG_SOURCES)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A layer with no code yet still exists as a target so that others may link it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  fwk_warnings(${name})
  fwk_sanitize(${name})
  if(FWK_FUZZ_INSTRUMENT)
    # The fuzz targets' coverage reaches into the library code they drive.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# The runtime's layers, lowest first: each folder of runtime/ is a static library that links
# the layers and packages its own code uses, and nothing else. A test of one layer links that
# layer alone, so a call into a layer or package that is not listed is an undefined symbol.
function(fwk_add_runtime_layers)
  fwk_library(loom_memory DIRS runtime/memory LINK fmt::fmt)
  fwk_library(loom_logging DIRS runtime/logging LINK Threads::Threads fmt::fmt spdlog::spdlog fwk_toml)
  fwk_library(loom_filesystem DIRS runtime/filesystem LINK fmt::fmt loom_logging)
  fwk_library(loom_cvar DIRS runtime/cvar LINK loom_filesystem loom_logging fwk_toml)
  fwk_library(loom_cpu DIRS runtime/cpu LINK loom_logging loom_memory)
  fwk_library(loom_xex DIRS runtime/xex
    LINK loom_filesystem loom_logging loom_memory OpenSSL::Crypto fwk_mspack_lzxd)
  fwk_library(loom_kernel DIRS runtime/kernel
    LINK loom_cpu loom_cvar loom_logging loom_memory loom_xex Threads::Threads)
  fwk_library(loom_achievements DIRS runtime/achievements
    LINK loom_filesystem loom_logging fwk_toml)
  fwk_library(loom_image DIRS runtime/image LINK loom_filesystem PNG::PNG JPEG::JPEG)
  fwk_library(loom_opengl DIRS runtime/opengl LINK OpenGL::OpenGL)
  fwk_library(loom_ui DIRS runtime/ui
    LINK loom_cvar loom_image loom_logging loom_memory loom_opengl SDL2::SDL2 PkgConfig::IMGUI
    ${CMAKE_DL_LIBS})
  fwk_library(loom_input DIRS runtime/input LINK loom_logging loom_memory SDL2::SDL2)
  fwk_library(loom_audio DIRS runtime/audio
    LINK loom_kernel loom_logging PkgConfig::FFMPEG SDL2::SDL2)
  # The GPU's recording front end, its null back end and its OpenGL back end; only the last
  # reaches OpenGL.
  fwk_library(loom_gpu DIRS runtime/gpu EXCLUDE "/runtime/gpu/gl/" "/null_backend\\.cpp$"
    LINK loom_filesystem loom_image loom_logging loom_memory)
  fwk_library(loom_gpu_null SOURCES runtime/gpu/null_backend.cpp LINK loom_gpu)
  fwk_library(loom_gpu_gl DIRS runtime/gpu/gl LINK loom_gpu loom_opengl OpenGL::EGL)
  fwk_library(loom_system DIRS runtime/system
    LINK loom_cpu loom_cvar loom_gpu loom_gpu_gl loom_image loom_input loom_kernel loom_logging
    loom_memory loom_ui)
  fwk_library(loom_profile DIRS runtime/profile
    LINK loom_filesystem loom_kernel loom_logging loom_memory loom_system)
  fwk_library(loom_content DIRS runtime/content
    LINK loom_filesystem loom_kernel loom_logging loom_system)
  fwk_library(loom_online DIRS runtime/online
    LINK loom_achievements loom_filesystem loom_kernel loom_logging loom_system SQLite::SQLite3)
  set(FWK_RUNTIME_LAYERS loom_memory loom_logging loom_filesystem loom_cvar loom_cpu loom_xex
    loom_kernel loom_achievements loom_image loom_opengl loom_ui loom_input loom_audio loom_gpu
    loom_gpu_null loom_gpu_gl loom_system loom_profile loom_content loom_online PARENT_SCOPE)
endfunction()

# Each layer's objects, all of them, linked into a shared object that may leave nothing
# undefined: a layer that calls what it does not link (the GPU front end calling OpenGL, the
# kernel calling the window layer) fails the build here, whichever test happens to link it.
function(fwk_check_layer_closure layer)
  if(MSVC OR APPLE OR FWK_FUZZ_INSTRUMENT)
    return()
  endif()
  get_target_property(type ${layer} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  add_library(${layer}_closure SHARED ${CMAKE_SOURCE_DIR}/cmake/layer_closure.c)
  target_link_libraries(${layer}_closure PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  target_link_options(${layer}_closure PRIVATE -Wl,--no-undefined)
  fwk_sanitize(${layer}_closure)
endfunction()

function(fwk_add_libraries)
  fwk_add_runtime_layers()
  foreach(layer IN LISTS FWK_RUNTIME_LAYERS)
    fwk_check_layer_closure(${layer})
  endforeach()
  # The runtime object itself, over every layer; the game, the framework and the port link it
  # whole, with the packages they call themselves.
  fwk_library(loomruntime SOURCES runtime/*.cpp LINK ${FWK_RUNTIME_LAYERS}
    ZLIB::ZLIB PkgConfig::SOUNDTOUCH PkgConfig::FFMPEG SDL2::SDL2 fwk_toml ${CMAKE_DL_LIBS})
  set(FWK_RUNTIME_LAYERS ${FWK_RUNTIME_LAYERS} PARENT_SCOPE)
  # The game's foundation and its module data: the game's lowest layer, over the runtime layers
  # it calls and nothing else, checked as the runtime's layers are.
  fwk_library(flarewickfoundation DIRS game/foundation SOURCES game/module_data.cpp
    LINK loom_cpu loom_filesystem loom_gpu loom_kernel loom_logging loom_memory fwk_lua)
  fwk_check_layer_closure(flarewickfoundation)
  fwk_library(flarewickgame DIRS game EXCLUDE "/game/foundation/" "/game/module_data\\.cpp$"
    LINK flarewickfoundation loomruntime fwk_lua)
  fwk_library(loomwork DIRS sdk LINK loomruntime)
  fwk_library(flarewickport DIRS project EXCLUDE "project/src/entry\\.cpp$"
    LINK loomwork flarewickgame loomruntime $<$<NOT:$<PLATFORM_ID:Windows>>:PkgConfig::FONTCONFIG>)

  add_executable(flarewick ${CMAKE_SOURCE_DIR}/project/src/entry.cpp)
  target_link_libraries(flarewick PRIVATE flarewickport)
  if(WIN32)
    # A GUI program entered through wWinMain (project/src/entry_win.cpp, in flarewickport).
    set_target_properties(flarewick PROPERTIES WIN32_EXECUTABLE ON)
    if(MSVC)
      target_link_options(flarewick PRIVATE /ENTRY:wWinMainCRTStartup)
    else()
      target_link_options(flarewick PRIVATE -municode)
    endif()
  endif()
  fwk_warnings(flarewick)
  fwk_sanitize(flarewick)
endfunction()

function(fwk_add_tools)
  file(GLOB tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(dir IN LISTS tool_dirs)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_executable(${name} ${sources})
    if(name STREQUAL "make_icon")
      # The port embeds what it makes, so it builds from the runtime alone.
      target_link_libraries(${name} PRIVATE loomruntime)
    else()
      # The data builders rasterise the UI font.
      target_link_libraries(${name} PRIVATE flarewickport Freetype::Freetype)
      target_compile_definitions(${name} PRIVATE FWK_GAMEDATA_DIR="${CMAKE_BINARY_DIR}/gamedata"
        FWK_SCRIPT_CHUNK_DIR="${CMAKE_BINARY_DIR}/script_chunks")
    endif()
    fwk_warnings(${name})
    fwk_sanitize(${name})
  endforeach()
  fwk_add_window_icon()
endfunction()

# The window icon: made by make_icon from the port's picture, embedded in the port (a generated
# source on every system; on Windows also the executable's RCDATA resource 102).
function(fwk_add_window_icon)
  if(NOT TARGET make_icon)
    return()
  endif()
  set(picture ${CMAKE_SOURCE_DIR}/project/res/window_icon.txt)
  set(ico ${CMAKE_BINARY_DIR}/generated/flarewick.ico)
  set(cpp ${CMAKE_BINARY_DIR}/generated/window_icon_data.cpp)
  add_custom_command(
    OUTPUT ${ico} ${cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND make_icon --in ${picture} --ico ${ico} --cpp ${cpp}
    DEPENDS make_icon ${picture}
    COMMENT "Making the window icon"
    VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(flarewickport PRIVATE ${cpp})
  if(WIN32)
    file(WRITE ${CMAKE_BINARY_DIR}/generated/flarewick_icon.rc
      "102 RCDATA \"${ico}\"\n")
    target_sources(flarewick PRIVATE ${CMAKE_BINARY_DIR}/generated/flarewick_icon.rc)
  endif()
endfunction()

# What a test folder links: a runtime layer's tests that layer (and what their fixtures drive),
# the runtime object's tests the runtime, everything else the port with all below it.
function(fwk_test_links out rel)
  set(links)
  if(rel MATCHES "^runtime/([a-z_]+)$")
    set(folder ${CMAKE_MATCH_1})
    if(folder STREQUAL "runtime" OR folder STREQUAL "system")
      # Whole runtimes on the synthetic module, which the game's module data lays out.
      set(links loomruntime flarewickgame)
    elseif(folder STREQUAL "gpu")
      set(links loom_gpu loom_gpu_null loom_gpu_gl)
    elseif(folder STREQUAL "opengl")
      # The headless context the cases draw in is the GL back end's.
      set(links loom_opengl loom_gpu_gl)
    elseif(TARGET loom_${folder})
      set(links loom_${folder})
    endif()
  endif()
  if(rel STREQUAL "game/foundation" OR rel STREQUAL "game/module_data")
    # The device the fixtures draw on is the null back end.
    set(links flarewickfoundation loom_gpu_null)
  endif()
  if(NOT links)
    # FreeType: the font tests compare the built font with the outlines it came from. libsndfile
    # writes the music files the Visualiser's player decodes.
    set(links flarewickport Freetype::Freetype PkgConfig::SNDFILE)
  endif()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

function(fwk_add_tests)
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(fwk_test_main STATIC ${support_sources})
  target_link_libraries(fwk_test_main PUBLIC loom_cvar loom_image loom_logging GTest::gtest
    GTest::gmock)
  target_compile_definitions(fwk_test_main PRIVATE FWK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  fwk_warnings(fwk_test_main)
  fwk_sanitize(fwk_test_main)

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  list(FILTER test_sources EXCLUDE REGEX "/tests/(fuzz|fixtures|support)/")
  set(test_dirs)
  foreach(src IN LISTS test_sources)
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND test_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES test_dirs)
  foreach(dir IN LISTS test_dirs)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" name "test_${rel}")
    # The song the thread sanitizer watches; the other builds play songs in test_project_app.
    if(name STREQUAL "test_project_threads" AND NOT FWK_SANITIZE_THREAD)
      continue()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_executable(${name} ${sources})
    fwk_test_links(links ${rel})
    target_link_libraries(${name} PRIVATE ${links} fwk_test_main)
    target_compile_definitions(${name} PRIVATE
      FWK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FWK_BINARY_DIR="${CMAKE_BINARY_DIR}"
      FWK_GAMEDATA_DIR="${CMAKE_BINARY_DIR}/gamedata")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    fwk_warnings(${name})
    fwk_sanitize(${name})
    if(TARGET gamedata)
      add_dependencies(${name} gamedata)
    endif()
    # The executable's tests build damaged copies of the screen scripts.
    if(name STREQUAL "test_project_app")
      target_compile_definitions(${name} PRIVATE FWK_LUAC="${FWK_LUAC}")
    endif()
    # The tools' tests run the tool over the built data.
    if(name STREQUAL "test_tools" AND TARGET play_chart)
      add_dependencies(${name} play_chart)
    endif()
    if(name STREQUAL "test_tools" AND TARGET auxlib_probe)
      add_dependencies(${name} auxlib_probe)
    endif()
    if(name STREQUAL "test_tools" AND TARGET fireworks_script)
      add_dependencies(${name} fireworks_script)
    endif()
    # ctest lists the binary's cases when it starts and adds a test a suite
    # (cmake/add_gtest_suites.cmake), with the environment every case runs in.
    set(env_file ${CMAKE_BINARY_DIR}/${name}_tests.cmake)
    set(test_env_head "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
    set(test_env_tail "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    # Every binary's file is included in one scope: what one sets for its game cases is unset
    # before the next.
    string(CONCAT env_text "unset(FWK_GAME_ENV_HEAD)\nunset(FWK_GAME_ENV_TAIL)\n"
      "unset(FWK_GAME_PROCESSORS)\nunset(FWK_GAME_ENV)\n"
      "set(FWK_TEST_BINARY [==[$<TARGET_FILE:${name}>]==])\n"
      "set(FWK_TEST_LABEL ${name})\n"
      "set(FWK_TEST_ENV [==[${test_env_head};LP_NUM_THREADS=1;${test_env_tail}]==])\n")
    if(name STREQUAL "test_project_app" OR name STREQUAL "test_project_threads")
      # The cases that run the real executable: their rasteriser threads and job slots are
      # chosen when ctest starts, from the processors it may use (cmake/add_gtest_suites.cmake).
      string(APPEND env_text
        "set(FWK_GAME_ENV_HEAD [==[${test_env_head}]==])\n"
        "set(FWK_GAME_ENV_TAIL [==[${test_env_tail}]==])\n")
    endif()
    string(APPEND env_text "include([==[${CMAKE_SOURCE_DIR}/cmake/add_gtest_suites.cmake]==])\n")
    file(GENERATE OUTPUT ${env_file} CONTENT "${env_text}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endforeach()

  # The build's own rules: the tree configured (not built) with the Unix Makefiles generator
  # gives every made file one target that makes it, so a parallel build never makes one twice.
  add_test(NAME BuildRules.EveryMadeFileHasOneTarget
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
      -DOUT=${CMAKE_BINARY_DIR}/rule_owners_check
      -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_rule_owners.cmake)
  set_tests_properties(BuildRules.EveryMadeFileHasOneTarget PROPERTIES LABELS build_rules)

  fwk_add_fuzz_targets()
endfunction()

# Fuzz targets. The fuzz preset (clang) links each with libFuzzer over libraries built with
# coverage instrumentation. The test build links each with a replay main instead and runs it over
# its seeds as one case (FuzzSmoke.<name>), so CI smokes every target in its one build.
function(fwk_add_fuzz_targets)
  set(libfuzzer OFF)
  if(FWK_FUZZ_INSTRUMENT AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(libfuzzer ON)
  elseif(NOT FWK_SANITIZE)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(base ${src} NAME_WE)
    set(name fuzz_${base})
    if(libfuzzer)
      add_executable(${name} ${src})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay/replay_main.cpp)
      add_test(NAME FuzzSmoke.${base}
        COMMAND ${name} ${CMAKE_BINARY_DIR}/fuzz_seeds/${base})
      set_tests_properties(FuzzSmoke.${base} PROPERTIES ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    endif()
    target_link_libraries(${name} PRIVATE flarewickport)
    fwk_warnings(${name})
    # The libraries are built with the sanitizers; the target must link their run-times.
    fwk_sanitize(${name})
    if(TARGET fuzz_seeds)
      add_dependencies(${name} fuzz_seeds)
    endif()
  endforeach()
endfunction()

function(fwk_add_benchmarks)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src IN LISTS benches)
    get_filename_component(base ${src} NAME_WE)
    add_executable(bench_${base} ${src})
    target_link_libraries(bench_${base} PRIVATE flarewickport benchmark::benchmark
      PkgConfig::SNDFILE)
    target_compile_definitions(bench_${base} PRIVATE FWK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    fwk_warnings(bench_${base})
  endforeach()
endfunction()

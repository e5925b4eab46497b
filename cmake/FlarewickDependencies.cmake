# Every dependency is a Debian package installed by scripts/install-deps.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Lua51 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Lua built as C++: an error raised inside a binding unwinds the C++ frames it leaves (their
# destructors run), where the C build's longjmp would skip them. Same headers and C symbols.
find_library(FWK_LUA_CXX_LIBRARY NAMES lua5.1-c++ REQUIRED)
find_program(FWK_LUAC luac5.1 REQUIRED)
add_library(fwk_lua INTERFACE)
target_include_directories(fwk_lua INTERFACE ${LUA_INCLUDE_DIR})
target_link_libraries(fwk_lua INTERFACE ${FWK_LUA_CXX_LIBRARY} m)

# toml++ is used header-only; its own CMake target would force the compiled mode.
add_library(fwk_toml INTERFACE)
target_include_directories(fwk_toml INTERFACE ${TOMLPP_INCLUDE_DIRS})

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
find_package(Freetype REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Lua51 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
if(NOT WIN32)
  # The port finds the title font among the system's fonts.
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()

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

# --- libmspack's LZX decoder (runtime/xex/lzx_decoder_mspack.cpp) ------------------------------
# The decoder is not in libmspack's public header and not exported by its shared library, but it
# is a global symbol of the packaged static archive: link the archive, and check here that the
# symbols the adapter declares (runtime/xex/lzx_mspack_api.h) resolve, so that a changed package
# fails the configure step rather than a run. The check runs again at every configure.
pkg_check_modules(MSPACK REQUIRED libmspack>=0.5)
find_library(FWK_MSPACK_ARCHIVE NAMES libmspack.a HINTS ${MSPACK_LIBDIR} REQUIRED)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${CMAKE_SOURCE_DIR} ${MSPACK_INCLUDE_DIRS})
set(CMAKE_REQUIRED_LIBRARIES ${FWK_MSPACK_ARCHIVE})
set(CMAKE_REQUIRED_QUIET ON)
unset(FWK_MSPACK_LZXD_LINKS CACHE)
check_cxx_source_compiles([[
#include "runtime/xex/lzx_mspack_api.h"
int main(int argc, char**) {
  // Calls the compiler cannot drop, so that the link needs every symbol.
  if (argc > 1000) {
    lzxd_stream* lzx = lzxd_init(nullptr, nullptr, nullptr, 15, 0, 2, 0, 0);
    argc = lzxd_decompress(lzx, 0);
    lzxd_free(lzx);
  }
  return argc > 1000;
}
]] FWK_MSPACK_LZXD_LINKS)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_QUIET)
if(NOT FWK_MSPACK_LZXD_LINKS)
  message(FATAL_ERROR "libmspack's static archive ${FWK_MSPACK_ARCHIVE} does not provide "
    "lzxd_init, lzxd_decompress and lzxd_free as runtime/xex/lzx_mspack_api.h declares them")
endif()
add_library(fwk_mspack_lzxd INTERFACE)
target_include_directories(fwk_mspack_lzxd INTERFACE ${MSPACK_INCLUDE_DIRS})
target_link_libraries(fwk_mspack_lzxd INTERFACE ${FWK_MSPACK_ARCHIVE})

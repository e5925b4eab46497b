// runtime/xex/lzx_mspack_api.h: the part of libmspack's LZX decoder interface that the adapter
// uses. libmspack keeps these functions out of its public header and its shared library's
// exports; they are global symbols of its static archive, which the build links. The build
// checks at configure time that they resolve (cmake/FlarewickDependencies.cmake).
#pragma once

#include <mspack.h>
#include <sys/types.h>

extern "C" {

struct lzxd_stream;

// window_bits 15 to 21; reset_interval in frames, 0 for a stream that never resets;
// output_length the whole decoded length (it ends the last frame early); is_delta 0.
lzxd_stream* lzxd_init(mspack_system* system, mspack_file* input, mspack_file* output,
                       int window_bits, int reset_interval, int input_buffer_size,
                       off_t output_length, char is_delta);
// Decodes the next out_bytes bytes to the output file; MSPACK_ERR_OK or an error code, after
// which the stream is unusable.
int lzxd_decompress(lzxd_stream* lzx, off_t out_bytes);
void lzxd_free(lzxd_stream* lzx);

}  // extern "C"

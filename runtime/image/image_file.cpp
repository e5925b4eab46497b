/*
 * Decodes PNG and JPEG data to tightly packed RGBA pixels and encodes such pixels as PNG. Reading
 * a file bounds its size first, then picks the decoder from the leading bytes. Both decoders learn
 * the picture's size from the library and check it before allocating the pixels. PNG goes through
 * libpng's simplified interface, which reports failure by return value; libjpeg reports errors
 * through a callback, which here jumps back into the decoder.
 */
#include "runtime/image/image_file.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/read_file.h"

namespace loom::image {
namespace {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and JpegFail
// casts that pointer to the whole struct.
struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error_exit handler does not return. The message is formatted before
// the jump, while the decoder's state still exists.
void JpegFail(j_common_ptr info) {
  auto* self = reinterpret_cast<JpegErrorJump*>(info->err);
  (*info->err->format_message)(info, self->message);
  std::longjmp(self->jump, 1);
}

// No object with a destructor lives between setjmp and the calls that may jump back to it.
bool DecodeJpegInto(const std::vector<uint8_t>& bytes, uint32_t max_side, RgbaImage& image,
                    char* message) {
  jpeg_decompress_struct info;
  JpegErrorJump errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.message[0] = '\0';
  // setjmp gives 0 when first called and 1 when JpegFail jumps back, so this branch is the shared
  // exit for libjpeg errors. The pixels belong to the caller's image, so the jump does not skip
  // their release.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output sizes are set by jpeg_start_decompress, so they cannot be tested sooner. The
  // spreading loop below depends on exactly three components.
  if (info.output_width == 0 || info.output_height == 0 || info.output_width > max_side ||
      info.output_height > max_side || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "unsupported JPEG layout");
    return false;
  }
  image.width = info.output_width;
  image.height = info.output_height;
  image.rgba.resize(size_t{image.width} * image.height * 4);
  uint8_t* row = image.rgba.data();
  // jpeg_read_scanlines advances output_scanline, which is what ends this loop.
  while (info.output_scanline < info.output_height) {
    // Decode RGB into the end of the row's RGBA space, then spread it out front to back.
    uint8_t* rgb = row + image.width;
    JSAMPROW rows[1] = {rgb};
    jpeg_read_scanlines(&info, rows, 1);
    // Front to back is required, as source and target overlap. With a width of 2 the RGB bytes lie
    // at 2 to 7: pixel 0 reads 2 to 4 and fills 0 to 3, then pixel 1 reads 5 to 7 and fills 4 to
    // 7, so no byte is overwritten before it is read.
    for (uint32_t x = 0; x < image.width; ++x) {
      row[x * 4 + 0] = rgb[x * 3 + 0];
      row[x * 4 + 1] = rgb[x * 3 + 1];
      row[x * 4 + 2] = rgb[x * 3 + 2];
      row[x * 4 + 3] = 255;
    }
    row += size_t{image.width} * 4;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool IsPng(std::span<const uint8_t> bytes) {
  // The length test comes first because the comparison reads 8 bytes; png_sig_cmp gives 0 on a
  // match.
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

std::optional<RgbaImage> DecodePng(std::span<const uint8_t> bytes, uint32_t max_side,
                                   std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
  };
  if (!IsPng(bytes)) {
    return fail("not a PNG stream");
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Reads only as far as the header, so the size is known before pixel memory is taken.
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    std::string reason = png.message;
    png_image_free(&png);
    return fail(std::move(reason));
  }
  if (png.width == 0 || png.height == 0 || png.width > max_side || png.height > max_side) {
    const std::string reason = "image size out of range: " + std::to_string(png.width) + "x" +
                               std::to_string(png.height) + " pixels";
    png_image_free(&png);
    return fail(reason);
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: four bytes per
  // pixel here.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    std::string reason = png.message;
    png_image_free(&png);
    return fail(std::move(reason));
  }
  // No free is needed on this path, since png_image_finish_read releases libpng's state itself.
  return image;
}

std::optional<RgbaImage> ReadImageFile(const std::filesystem::path& path, std::string* error,
                                       uint32_t max_side) {
  std::string scratch;
  // Bound to a scratch string when the caller wants no reason, so the code below can write it
  // without a null check.
  std::string& why = error != nullptr ? *error : scratch;
  // No file of a picture within `max_side` comes near this (its RGBA pixels stored without any
  // compression, with room for the format's framing), so a larger file is refused before it is
  // read, which would otherwise take the whole of it into memory first.
  const uint64_t max_bytes = uint64_t{max_side} * max_side * 4 / 8 * 9 + (uint64_t{1} << 20);
  // For a max_side of 8192 the limit is 268435456 / 8 * 9 + 1048576 = 303038464 bytes, or 289 MiB.
  const filesystem::FileContents read = filesystem::ReadRegularFile(path, max_bytes);
  if (!read.ok()) {
    why = read.problem();
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes(read.bytes.begin(), read.bytes.end());
  if (IsPng(bytes)) {
    return DecodePng(bytes, max_side, &why);
  }
  // A JPEG stream opens with the marker FF D8, and the next marker starts with FF.
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    RgbaImage image;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegInto(bytes, max_side, image, message)) {
      why = message;
      return std::nullopt;
    }
    return image;
  }
  why = "not a PNG or JPEG file";
  return std::nullopt;
}

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return std::vector<uint8_t>{};
  };
  // libpng gets a bare pointer and would read width * height * 4 bytes from it, so the span must
  // match exactly.
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
    return fail("the picture's size and pixels disagree");
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the size needed; the second call does the writing and
  // sets size to the bytes used.
  if (png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
    return fail(png.message);
  }
  std::vector<uint8_t> bytes(size);
  if (png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
    return fail(png.message);
  }
  bytes.resize(size);
  return bytes;
}

bool WritePngFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  std::span<const uint8_t> rgba, std::string* error) {
  const std::vector<uint8_t> bytes = EncodePng(width, height, rgba, error);
  // Empty means the encoding failed and the reason is already in error. The path has not been
  // touched yet, so an existing file stays as it was.
  if (bytes.empty()) return false;
  return filesystem::WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace loom::image

/*
 * Holds one process-wide decoder factory behind a mutex and sends each creation to it, or to
 * libavcodec's decoder when none is set.
 */
#include "runtime/audio/xma_decoder.h"

#include <mutex>
#include <utility>

namespace loom::audio {
namespace {

std::mutex g_factoryMutex;
XmaDecoderFactory g_factory;

}  // namespace

void SetXmaDecoderFactory(XmaDecoderFactory factory) {
  std::lock_guard lock(g_factoryMutex);
  g_factory = std::move(factory);
}

std::unique_ptr<XmaDecoder> CreateXmaDecoder(const XmaStreamLayout& layout,
                                             std::span<const uint8_t> data) {
  XmaDecoderFactory factory;
  {
    // Copied out so the factory runs unlocked; one that called SetXmaDecoderFactory would
    // otherwise deadlock.
    std::lock_guard lock(g_factoryMutex);
    factory = g_factory;
  }
  return factory ? factory(layout, data) : CreateLibavXmaDecoder(layout, data);
}

}  // namespace loom::audio

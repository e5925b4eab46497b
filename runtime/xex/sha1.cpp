#include "runtime/xex/sha1.h"

#include <openssl/evp.h>

namespace loom::xex {

bool Sha1(std::span<const uint8_t> data, Sha1Digest& digest) {
  unsigned int size = 0;
  return EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha1(), nullptr) == 1 &&
         size == digest.size();
}

}  // namespace loom::xex

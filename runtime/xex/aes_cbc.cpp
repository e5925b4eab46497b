#include "runtime/xex/aes_cbc.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace loom::xex {
namespace {

bool RunAes128Cbc(const std::array<uint8_t, 16>& key, std::span<uint8_t> data, bool encrypt) {
  if (data.size() % 16 != 0 || data.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  if (data.empty()) {
    return true;
  }
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  const uint8_t iv[16] = {};
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    return false;
  }
  int produced = 0;
  if (EVP_CipherUpdate(context.get(), data.data(), &produced, data.data(),
                       static_cast<int>(data.size())) != 1) {
    return false;
  }
  int tail = 0;
  return EVP_CipherFinal_ex(context.get(), data.data() + produced, &tail) == 1 &&
         static_cast<size_t>(produced + tail) == data.size();
}

}  // namespace

bool Aes128CbcDecrypt(const std::array<uint8_t, 16>& key, std::span<uint8_t> data) {
  return RunAes128Cbc(key, data, false);
}

bool Aes128CbcEncrypt(const std::array<uint8_t, 16>& key, std::span<uint8_t> data) {
  return RunAes128Cbc(key, data, true);
}

}  // namespace loom::xex

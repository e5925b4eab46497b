// runtime/memory/endian.h: values in console (big-endian) byte order.
// Readers and writers copy bytes with memcpy and never cast pointers, so unaligned
// addresses and strict aliasing are never an issue.
#pragma once

#include <fmt/core.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace loom::memory {

template <typename T, bool = std::is_enum_v<T>>
struct UnderlyingOf {
  using type = T;
};
template <typename T>
struct UnderlyingOf<T, true> {
  using type = std::underlying_type_t<T>;
};

template <typename T>
constexpr T ByteSwap(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    using U = std::make_unsigned_t<typename UnderlyingOf<T>::type>;
    U u = static_cast<U>(value);
    if constexpr (sizeof(T) == 2) {
      u = static_cast<U>((u >> 8) | (u << 8));
    } else if constexpr (sizeof(T) == 4) {
      u = __builtin_bswap32(u);
    } else {
      static_assert(sizeof(T) == 8);
      u = __builtin_bswap64(u);
    }
    return static_cast<T>(u);
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else {
    static_assert(std::is_same_v<T, double>);
    return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }
}

// A value of T stored in the given byte order.
template <typename T, std::endian Order>
inline T LoadOrdered(const void* source) {
  T raw;
  std::memcpy(&raw, source, sizeof(T));
  if constexpr (std::endian::native != Order) {
    raw = ByteSwap(raw);
  }
  return raw;
}

template <typename T, std::endian Order>
inline void StoreOrdered(void* dest, T value) {
  if constexpr (std::endian::native != Order) {
    value = ByteSwap(value);
  }
  std::memcpy(dest, &value, sizeof(T));
}

template <typename T>
inline T LoadBE(const void* source) {
  return LoadOrdered<T, std::endian::big>(source);
}

template <typename T>
inline void StoreBE(void* dest, T value) {
  StoreOrdered<T, std::endian::big>(dest, value);
}

inline uint16_t ReadBE16(const void* p) { return LoadBE<uint16_t>(p); }
inline uint32_t ReadBE32(const void* p) { return LoadBE<uint32_t>(p); }
inline uint64_t ReadBE64(const void* p) { return LoadBE<uint64_t>(p); }
inline float ReadBEFloat(const void* p) { return LoadBE<float>(p); }
inline double ReadBEDouble(const void* p) { return LoadBE<double>(p); }
inline void WriteBE16(void* p, uint16_t v) { StoreBE(p, v); }
inline void WriteBE32(void* p, uint32_t v) { StoreBE(p, v); }
inline void WriteBE64(void* p, uint64_t v) { StoreBE(p, v); }
inline void WriteBEFloat(void* p, float v) { StoreBE(p, v); }
inline void WriteBEDouble(void* p, double v) { StoreBE(p, v); }

// Little-endian fields, for the few little-endian structures inside console formats (the PE
// headers inside the game module).
template <typename T>
inline T LoadLE(const void* source) {
  return LoadOrdered<T, std::endian::little>(source);
}

template <typename T>
inline void StoreLE(void* dest, T value) {
  StoreOrdered<T, std::endian::little>(dest, value);
}

inline uint16_t ReadLE16(const void* p) { return LoadLE<uint16_t>(p); }
inline uint32_t ReadLE32(const void* p) { return LoadLE<uint32_t>(p); }
inline void WriteLE16(void* p, uint16_t v) { StoreLE(p, v); }
inline void WriteLE32(void* p, uint32_t v) { StoreLE(p, v); }

// A value stored in console order. It keeps the raw bytes privately and converts on every
// read and assignment, so a record made of be<> fields has the exact console layout.
template <typename T>
class be {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);

 public:
  be() = default;
  be(T value) { *this = value; }  // NOLINT(google-explicit-constructor): reads like the value
  be& operator=(T value) {
    StoreBE(raw_, value);
    return *this;
  }
  operator T() const { return LoadBE<T>(raw_); }  // NOLINT(google-explicit-constructor)
  T value() const { return LoadBE<T>(raw_); }

 private:
  unsigned char raw_[sizeof(T)]{};
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);

}  // namespace loom::memory

// A be<T> formats as its value, with the same format options as T: fmt::format("{:08X}", word).
template <typename T>
struct fmt::formatter<loom::memory::be<T>> : fmt::formatter<T> {
  template <typename FormatContext>
  auto format(const loom::memory::be<T>& value, FormatContext& ctx) const {
    return fmt::formatter<T>::format(value.value(), ctx);
  }
};

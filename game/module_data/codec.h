// game/module_data/codec.h: how a value of the module data is laid out in console order.
//
// Numbers are stored big-endian at their own size; arrays (std::array or built-in) are their
// elements back to back; a record is its fields back to back, in the order its field codec
// lists them. A record type declares its codec next to itself, found by argument-dependent
// lookup:
//   constexpr auto ConsoleFields(std::type_identity<Tier>) {
//     return md::Fields(&Tier::count, &Tier::speed, &Tier::padding);
//   }
// so its value in the image, its decoding and its synthetic value are all written with field
// names. Text has a fixed capacity in the image and is handled by the entry, not here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "runtime/memory/endian.h"

namespace game::md {

// The fields of a record in console order, as member pointers.
template <typename... Members>
constexpr std::tuple<Members...> Fields(Members... members) {
  return {members...};
}

template <typename T>
concept ConsoleRecord = requires {
  ConsoleFields(std::type_identity<T>{});
};

template <typename T>
struct IsStdArray : std::false_type {};
template <typename T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <typename Member>
struct MemberType;
template <typename Class, typename T>
struct MemberType<T Class::*> {
  using type = T;
};

// Bytes a value of T occupies in the image.
template <typename T>
constexpr uint32_t ConsoleSize() {
  if constexpr (std::is_arithmetic_v<T>) {
    return sizeof(T);
  } else if constexpr (std::is_array_v<T>) {
    return static_cast<uint32_t>(std::extent_v<T>) * ConsoleSize<std::remove_extent_t<T>>();
  } else if constexpr (IsStdArray<T>::value) {
    return static_cast<uint32_t>(std::tuple_size_v<T>) * ConsoleSize<typename T::value_type>();
  } else {
    static_assert(ConsoleRecord<T>, "a record needs a ConsoleFields codec");
    return std::apply(
        [](auto... members) {
          return (uint32_t{0} + ... + ConsoleSize<typename MemberType<decltype(members)>::type>());
        },
        ConsoleFields(std::type_identity<T>{}));
  }
}

// Calls visit(element or field, its bytes) for each element of an array or field of a record,
// in console order. `Value` and `Byte` are const for encoding, the other way round for decoding.
template <typename Value, typename Byte, typename Visit>
void VisitParts(Value& value, Byte* bytes, Visit visit) {
  using T = std::remove_const_t<Value>;
  if constexpr (std::is_array_v<T> || IsStdArray<T>::value) {
    using Element = std::remove_cvref_t<decltype(value[0])>;
    for (size_t i = 0; i < std::size(value); ++i) {
      visit(value[i], bytes + i * ConsoleSize<Element>());
    }
  } else {
    std::apply(
        [&](auto... members) {
          Byte* p = bytes;
          ((visit(value.*members, p),
            p += ConsoleSize<typename MemberType<decltype(members)>::type>()),
           ...);
        },
        ConsoleFields(std::type_identity<T>{}));
  }
}

template <typename T>
void EncodeValue(const T& value, uint8_t* out) {
  if constexpr (std::is_arithmetic_v<T>) {
    loom::memory::StoreBE(out, value);
  } else {
    VisitParts(value, out, [](const auto& part, uint8_t* p) { EncodeValue(part, p); });
  }
}

template <typename T>
void DecodeValue(T& value, const uint8_t* in) {
  if constexpr (std::is_arithmetic_v<T>) {
    value = loom::memory::LoadBE<T>(in);
  } else {
    VisitParts(value, in, [](auto& part, const uint8_t* p) { DecodeValue(part, p); });
  }
}

// Text fills its capacity of `size` bytes: the characters, then zeros. Text as long as the
// capacity has no terminator, as in the image.
inline void EncodeText(const std::string& text, uint8_t* out, uint32_t size) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min<size_t>(text.size(), size));
}
inline void EncodeText(const std::u16string& text, uint8_t* out, uint32_t size) {
  std::memset(out, 0, size);
  const size_t units = std::min<size_t>(text.size(), size / 2);
  for (size_t i = 0; i < units; ++i) {
    loom::memory::StoreBE(out + 2 * i, static_cast<uint16_t>(text[i]));
  }
}

// Text ends at its terminator or at the end of its capacity, whichever comes first.
inline void DecodeText(std::string& text, const uint8_t* in, uint32_t size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(in, 0, size));
  text.assign(reinterpret_cast<const char*>(in), end ? static_cast<size_t>(end - in) : size);
}
inline void DecodeText(std::u16string& text, const uint8_t* in, uint32_t size) {
  text.clear();
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const uint16_t unit = loom::memory::ReadBE16(in + i);
    if (unit == 0) {
      break;
    }
    text.push_back(static_cast<char16_t>(unit));
  }
}

}  // namespace game::md

// runtime/status.h: the console's 32-bit status codes as the runtime returns them.
#pragma once

#include <cstdint>

namespace loom {

using Status = uint32_t;

// Values at or above 0x40000000 are failures (warnings, errors); below it, success.
constexpr bool Succeeded(Status status) { return status < 0x40000000u; }
constexpr bool Failed(Status status) { return status >= 0x40000000u; }

namespace status {
constexpr Status kSuccess = 0x00000000u;
constexpr Status kTimeout = 0x00000102u;
constexpr Status kPending = 0x00000103u;
constexpr Status kUnsuccessful = 0xC0000001u;
constexpr Status kNotImplemented = 0xC0000002u;
constexpr Status kInvalidHandle = 0xC0000008u;
constexpr Status kInvalidParameter = 0xC000000Du;
constexpr Status kNoSuchFile = 0xC000000Fu;
constexpr Status kEndOfFile = 0xC0000011u;
constexpr Status kNoMemory = 0xC0000017u;
constexpr Status kConflictingAddresses = 0xC0000018u;
constexpr Status kAccessDenied = 0xC0000022u;
constexpr Status kObjectNameNotFound = 0xC0000034u;
constexpr Status kObjectPathNotFound = 0xC000003Au;
constexpr Status kInvalidImageFormat = 0xC000007Bu;
constexpr Status kInsufficientResources = 0xC000009Au;
constexpr Status kInvalidAddress = 0xC0000141u;
constexpr Status kDecryptionFailed = 0xC000028Bu;
constexpr Status kNotSupported = 0xC00000BBu;
constexpr Status kBufferTooSmall = 0xC0000023u;
constexpr Status kDataError = 0xC000003Eu;
constexpr Status kBadData = 0xC000090Bu;
}  // namespace status

}  // namespace loom

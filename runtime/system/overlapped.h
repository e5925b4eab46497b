// runtime/system/overlapped.h: the completion block of the console's asynchronous service calls
// and the system calls that read and cancel it, with the Win32 error numbers those services
// answer in.
//
// A service that accepts a request with a block marks it pending (kErrorIoPending) and hands it
// to the runtime's ServiceWorker, which completes it later: result and extended error first, then
// the status (stored with release ordering, so a poller that reads it with acquire sees the other
// fields), then the event when one is given. Game code polls the status or asks the calls below.
#pragma once

#include <atomic>
#include <cstdint>

namespace loom::kernel {
class XEvent;
}

namespace loom::system {

class ServiceWorker;

// Win32 error numbers as the console's services answer them.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorAccessDenied = 5;  // the services' "any other failure"
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorIoIncomplete = 996;
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorCancelled = 1223;
inline constexpr uint32_t kErrorNoSuchUser = 1317;

// The console's 28-byte block as a native record; the game zeroes it before each call. Callers
// read `status` (kErrorIoPending while the request runs) and, once it has left kErrorIoPending,
// `result` and `extended_error`. A block may be freed or reused only when it is no longer pending
// or after XCancelOverlapped has returned.
struct XOverlapped {
  std::atomic<uint32_t> status{0};
  uint32_t result = 0;              // what the request produced (the console's length word)
  uint32_t extended_error = 0;      // non-zero for every status but kErrorSuccess
  kernel::XEvent* event = nullptr;  // set once the request completes; not owned

  // The worker that accepted the block's last request (kept after it completes; asking it about a
  // completed request answers at once). For waits and XCancelOverlapped.
  std::atomic<ServiceWorker*> worker{nullptr};
};

// The request's status, and its result in *result. While the request is pending: with `wait`
// false kErrorIoIncomplete, with `wait` true it waits for the completion first.
uint32_t XGetOverlappedResult(XOverlapped* overlapped, uint32_t* result, bool wait);

// The extended error of a completed request; kErrorIoIncomplete while it is pending.
uint32_t XGetOverlappedExtendedError(const XOverlapped* overlapped);

// Cancels the request. When it returns the request can no longer write the block or the buffers
// it was given: a queued request is dropped (its block completes with kErrorCancelled), a running
// one is waited for and completes as it would have. kErrorInvalidParameter for no block;
// otherwise kErrorSuccess, also for a block that has nothing pending.
uint32_t XCancelOverlapped(XOverlapped* overlapped);

}  // namespace loom::system

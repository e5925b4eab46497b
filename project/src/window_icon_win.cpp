/*
 * Hands out the icon as a view of a resource inside the running executable, without copying it.
 */
#include <windows.h>

#include "project/src/window_icon.h"

namespace fwk {

// The executable's RCDATA resource 102.
std::span<const uint8_t> WindowIcon() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(10));
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const DWORD size = SizeofResource(module, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return {};
  // The bytes belong to the loaded module, so nothing is freed here.
  return {static_cast<const uint8_t*>(data), size};
}

}  // namespace fwk

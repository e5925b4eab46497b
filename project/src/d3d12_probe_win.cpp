// Whether a hardware adapter can run Direct3D 12 at feature level 11_0, asked without making a
// device. The libraries are loaded by name so that a system without them still starts.
#include <d3d12.h>
#include <dxgi1_4.h>
#include <windows.h>

#include "project/src/display_settings.h"

namespace fwk {

bool IsD3D12Available() {
  HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
  HMODULE d3d12 = LoadLibraryW(L"d3d12.dll");
  bool available = false;
  if (dxgi && d3d12) {
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    auto create_factory =
        reinterpret_cast<CreateFactory>(GetProcAddress(dxgi, "CreateDXGIFactory1"));
    auto create_device =
        reinterpret_cast<PFN_D3D12_CREATE_DEVICE>(GetProcAddress(d3d12, "D3D12CreateDevice"));
    IDXGIFactory1* factory = nullptr;
    if (create_factory && create_device &&
        SUCCEEDED(create_factory(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
      IDXGIAdapter1* adapter = nullptr;
      for (UINT index = 0; !available && factory->EnumAdapters1(index, &adapter) == S_OK; ++index) {
        DXGI_ADAPTER_DESC1 desc{};
        if (SUCCEEDED(adapter->GetDesc1(&desc)) && !(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) {
          available = SUCCEEDED(
              create_device(adapter, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), nullptr));
        }
        adapter->Release();
      }
      factory->Release();
    }
  }
  if (d3d12) FreeLibrary(d3d12);
  if (dxgi) FreeLibrary(dxgi);
  return available;
}

}  // namespace fwk

// runtime/gpu/texture_loader.h: the texture-from-file loader, on libpng and libjpeg.
// Files are PNG or JPEG whatever their name; names go through the device's path resolver.
// Textures are 8:8:8:8 (the asked format when it is one, else 0x18280186), with the full
// mip chain unless fewer levels are asked. A cube file holds six square faces stacked top
// to bottom (+x, -x, +y, -y, +z, -z), or one square picture used for all six faces.
// A file that cannot be opened or used (a name the resolver refuses, a damaged picture, one
// larger than the device's textures, a cube picture of neither layout) fails with
// kFileNotFound; kOutOfMemory when the texture cannot be made.
#pragma once

#include <cstdint>

#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/device.h"

namespace loom::gpu {

HResult D3DXCreateTextureFromFile(D3DDevice* device, const char* file, D3DTexture** texture);
// Width or height 0 take the file's size; mipLevels 0 the full chain. The filters, the
// colour key and the optional outputs are not used by the game and are ignored.
HResult D3DXCreateTextureFromFileEx(D3DDevice* device, const char* file, uint32_t width,
                                    uint32_t height, uint32_t mipLevels, uint32_t usage,
                                    uint32_t format, uint32_t pool, uint32_t filter,
                                    uint32_t mipFilter, uint32_t colourKey, void* sourceInfo,
                                    void* palette, D3DTexture** texture);
HResult D3DXCreateCubeTextureFromFile(D3DDevice* device, const char* file,
                                      D3DCubeTexture** texture);

}  // namespace loom::gpu

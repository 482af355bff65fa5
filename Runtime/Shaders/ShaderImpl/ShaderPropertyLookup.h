#pragma once
// How a program parameter finds its value: the draw's own sheet, then the global sheet,
// then the device's built-in values, then a default; the preparation of a texture
// property for binding; and the per-frame built-in time vectors.
//
// InstallShaderPropertyLookup gives the device layer's parameter-stream writer its view
// of property sheets (GpuProgramParamRecord.h); the shader module installs it at start-up.
// Threading: the lookups only read; SetShaderTimeValues runs on the main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class ShaderPropertySheet;
struct ShaderTextureProperty;
struct TextureBinding;

enum ShaderValueSource : uint8_t
{
    kValueSourceLocal = 0,
    kValueSourceGlobal = 1,
    kValueSourceBuiltin = 2,
    kValueSourceNoName = 3,
    kValueSourceDefault = 4,
};

struct ShaderPropertyValueRef
{
    const void* value = nullptr;
    int32_t offset = -1;
    int32_t arraySize = 1;
    uint8_t source = kValueSourceDefault;
};

ShaderPropertyValueRef FindShaderFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId);
ShaderPropertyValueRef FindShaderVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        int nameId);
ShaderPropertyValueRef FindShaderMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        int nameId);
ShaderPropertyValueRef FindShaderTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         int nameId, int dimension, bool alternativeDefault = false);
ShaderPropertyValueRef FindShaderConstantBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                                int nameId);
ShaderPropertyValueRef FindShaderBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        int nameId);

// Prepares a texture for binding; a multisample mismatch logs and binds the default texture.
void ResolveTextureForBinding(const ShaderTextureProperty& property, int textureSlot, int samplerSlot,
                              bool samplerIsMultisampled, TextureBinding& out);

// Writes "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime" and "kolvi_DeltaTime"
// into the device's built-in values; a negative time means the time manager's.
void SetShaderTimeValues(float time);
// std::fmod(x, 3.1415927f), bit for bit, without the library's bit-by-bit loop for the
// times a frame sees (0 to 2^21); other arguments go to std::fmod.
float RemainderOfPi(float x);

// The device layer's view of the sheets (installed / removed by the shader module).
void InstallShaderPropertyLookup();
void UninstallShaderPropertyLookup();

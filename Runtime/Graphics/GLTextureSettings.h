#pragma once
// GLTextureSettings: how a texture is filtered, how much anisotropy it asks for, its mip
// bias and how each coordinate wraps; `Apply` turns the record plus the texture's
// properties into the sampler description the current graphics device applies to a
// texture ID. Also the process-wide anisotropic limits.
//
// Storage: a plain value record (six 32-bit fields) held by every texture; stored as
// "GLTextureSettings" version 2. The limits are process globals.
// Threading: main thread (the limits too).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

#include <cstdint>

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Filter into 0..2 and each wrap into 0..3; aniso and mip bias stay.
    void CheckConsistency();
    // Sets the filter to point when the device cannot filter the format linearly.
    void InvalidateFilterForFormat(TextureFormat format);
    void InvalidateFilterForFormat(GraphicsFormat format);
    // Builds the sampler description (see the .cpp) and sends it to GetGfxDevice().
    void Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace, int shadowSamplingMode,
               bool isNPOT) const;
    // The description Apply sends (exposed for the kinds that apply to several IDs).
    GfxSamplerDesc MakeSamplerDesc(int dimension, bool hasMipMap, int shadowSamplingMode, bool isNPOT) const;

    bool operator==(const GLTextureSettings& o) const
    {
        return m_FilterMode == o.m_FilterMode && m_Aniso == o.m_Aniso && m_MipBias == o.m_MipBias &&
               m_WrapU == o.m_WrapU && m_WrapV == o.m_WrapV && m_WrapW == o.m_WrapW;
    }

    // Process-wide anisotropic limits, initially (1, 16). Values outside 1..16 are stored
    // anyway after an error is logged.
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);
};

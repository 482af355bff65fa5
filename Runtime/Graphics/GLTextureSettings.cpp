/*
 * Stores a texture's filter, wrap, anisotropy and mip bias settings, and turns them into the
 * sampler description sent to the graphics device. Transfer reads or writes the record, and
 * CheckConsistency and InvalidateFilterForFormat alter it in place. MakeSamplerDesc leaves the
 * record alone and resolves what the device cannot do in local copies, so a setting survives for a
 * device that supports it. Apply sends the result. The anisotropic limits are shared by all
 * textures and are read only when a description is built, so changing them does not touch samplers
 * already sent.
 */
#include "Runtime/Graphics/GLTextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

namespace
{
    int s_MinAniso = 1;
    int s_MaxAniso = 16;

    int ClampSetting(int value, int low, int high)
    {
        return std::min(std::max(value, low), high);
    }
} // namespace

template <class TransferFunction> void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // The first layout kept one wrap mode for all three coordinates.
        int32_t wrap = m_WrapU;
        transfer.Transfer(wrap, "m_WrapMode");
        // When the old property is absent, the three wraps keep the values they had before the
        // read.
        if (transfer.DidReadLastProperty())
            m_WrapU = m_WrapV = m_WrapW = wrap;
        // Data of the first layout has no per-coordinate wraps, so the reads below are skipped.
        return;
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

INSTANTIATE_TEMPLATE_TRANSFER(GLTextureSettings)

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = ClampSetting(m_FilterMode, kTexFilterNearest, kTexFilterTrilinear);
    m_WrapU = ClampSetting(m_WrapU, kTexWrapRepeat, kTexWrapMirrorOnce);
    m_WrapV = ClampSetting(m_WrapV, kTexWrapRepeat, kTexWrapMirrorOnce);
    m_WrapW = ClampSetting(m_WrapW, kTexWrapRepeat, kTexWrapMirrorOnce);
}

void GLTextureSettings::InvalidateFilterForFormat(TextureFormat format)
{
    InvalidateFilterForFormat(GetTextureGraphicsFormat(format, 0));
}

void GLTextureSettings::InvalidateFilterForFormat(GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The support test runs on the compatible format the device substitutes, not on the one asked
    // for.
    GraphicsFormat sampled = caps.GetCompatibleFormat(format, 0);
    // Usage 1 is linear filtering.
    if (!caps.IsFormatSupported(sampled, 1, 0))
        m_FilterMode = kTexFilterNearest;
}

GfxSamplerDesc GLTextureSettings::MakeSamplerDesc(int dimension, bool hasMipMap, int shadowSamplingMode,
                                                  bool isNPOT) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Wraps are clamped again here because the record may not have passed through
    // CheckConsistency.
    int wraps[3] = {ClampSetting(m_WrapU, 0, 3), ClampSetting(m_WrapV, 0, 3), ClampSetting(m_WrapW, 0, 3)};
    // This runs before the mirror-once test, so a texture forced to clamp never triggers the
    // warning below.
    if (isNPOT && caps.npotSupport == 1 && dimension == kTexDim2D)
        wraps[0] = wraps[1] = wraps[2] = kTexWrapClamp;
    if (!caps.hasMirrorClampToEdge)
    {
        // Collected over the three coordinates so that one call warns at most once.
        bool mirrorOnce = false;
        for (int& wrap : wraps)
        {
            mirrorOnce |= wrap == kTexWrapMirrorOnce;
            if (wrap == kTexWrapMirrorOnce)
                wrap = kTexWrapMirror;
        }
        if (mirrorOnce)
            WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror "
                          "wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
    }
    GfxSamplerDesc desc;
    desc.dimension = TextureDimension(dimension);
    // Trilinear blends between mip levels; with no mips it falls back to bilinear.
    desc.filter = (m_FilterMode == kTexFilterTrilinear && !hasMipMap) ? kTexFilterBilinear : m_FilterMode;
    desc.wrapU = wraps[0];
    desc.wrapV = wraps[1];
    desc.wrapW = wraps[2];
    // Point filtering or an aniso of 0 opts out of the process-wide minimum. With limits (4, 8),
    // aniso 0 gives 1, aniso 1 gives 4 and aniso 16 gives 8.
    if (m_FilterMode == kTexFilterNearest || m_Aniso == 0)
        desc.anisoLevel = 1;
    else if (m_Aniso < s_MinAniso)
        desc.anisoLevel = s_MinAniso;
    else
        desc.anisoLevel = std::min(m_Aniso, s_MaxAniso);
    desc.mipBias = m_MipBias;
    desc.hasMipMaps = hasMipMap ? 1 : 0;
    desc.compareMode = uint8_t(shadowSamplingMode);
    return desc;
}

void GLTextureSettings::Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace, int shadowSamplingMode,
                              bool isNPOT) const
{
    // The device keeps sRGB decoding with the texture's format; the colour space is not
    // part of the sampler state it takes.
    (void)colorSpace;
    GfxSamplerDesc desc = MakeSamplerDesc(dimension, hasMipMap, shadowSamplingMode, isNPOT);
    GetGfxDevice().SetTextureParams(texture, desc);
}

void GLTextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
    s_MinAniso = minimum;
    s_MaxAniso = maximum;
}

void GLTextureSettings::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = s_MinAniso;
    maximum = s_MaxAniso;
}

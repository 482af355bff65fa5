#pragma once
// The engine's serialized pixel-format enumerations as scripts name them, with the
// engine's numeric values unchanged: TextureFormat (CPU textures), RenderTextureFormat
// (render targets) and RenderTextureReadWrite (the colour-space choice of a render
// target). Which values a device supports is asked through SystemInfo.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    enum class TextureFormat : int32_t
    {
        Alpha8 = 1,
        BGRA4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        ARGBFloat = 6,
        RGB565 = 7,
        BGR24 = 8,
        R16 = 9,
        DXT1 = 10,
        DXT3 = 11,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
        YUY2 = 21,
        RGB9e5Float = 22,
        RGBFloat = 23,
        BC6H = 24,
        BC7 = 25,
        BC4 = 26,
        BC5 = 27,
        DXT1Crunched = 28,
        DXT5Crunched = 29,
        PVRTC_RGB2 = 30,
        PVRTC_RGBA2 = 31,
        PVRTC_RGB4 = 32,
        PVRTC_RGBA4 = 33,
        ETC_RGB4 = 34,
        EAC_R = 41,
        EAC_R_SIGNED = 42,
        EAC_RG = 43,
        EAC_RG_SIGNED = 44,
        ETC2_RGB = 45,
        ETC2_RGBA1 = 46,
        ETC2_RGBA8 = 47,
        ASTC_4x4 = 48,
        ASTC_5x5 = 49,
        ASTC_6x6 = 50,
        ASTC_8x8 = 51,
        ASTC_10x10 = 52,
        ASTC_12x12 = 53,
        ETC_RGB4_Legacy = 60,
        ETC2_RGBA8_Legacy = 61,
        RG16 = 62,
        R8 = 63,
        ETC_RGB4Crunched = 64,
        ETC2_RGBA8Crunched = 65,
        ASTC_HDR_4x4 = 66,
        ASTC_HDR_5x5 = 67,
        ASTC_HDR_6x6 = 68,
        ASTC_HDR_8x8 = 69,
        ASTC_HDR_10x10 = 70,
        ASTC_HDR_12x12 = 71,
    };

    enum class RenderTextureFormat : int32_t
    {
        RGBA32 = 0,
        Depth = 1,
        RGBAHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        BGRA4444 = 5,
        BGRA5551 = 6,
        Default = 7,
        RGB10A2 = 8,
        DefaultHDR = 9,
        RGBA64 = 10,
        RGBAFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        RGBAInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        Video = 21,
        RG11B10Float = 22,
        RG32 = 23,
        RGBAUShort = 24,
        RG16 = 25,
        BGRA10XR = 26,
        BGR10XR = 27,
        R16 = 28,
    };

    // Default follows the project's colour space.
    enum class RenderTextureReadWrite : int32_t
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    };

    // Not a managed member: the name of a value as messages show it ("RGBA32"; the number
    // for a value the enumeration does not define), and whether it defines the value.
    Ref<System::String> TextureFormatName(TextureFormat format);
    Ref<System::String> RenderTextureFormatName(RenderTextureFormat format);
    bool IsDefinedTextureFormat(TextureFormat format);
    bool IsDefinedRenderTextureFormat(RenderTextureFormat format);
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::TextureFormat)
XK_ENUM_DECL(KolviEngine::RenderTextureFormat)
XK_ENUM_DECL(KolviEngine::RenderTextureReadWrite)

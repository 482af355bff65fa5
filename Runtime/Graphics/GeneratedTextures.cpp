/*
 * Builds the small textures the engine makes for itself (solid colours, lookup tables, dither
 * masks and one neutral default per texture dimension) and publishes them to shaders.
 * InitializeGeneratedTextures fills each image on the CPU, uploads it and records its instance ID
 * by name. The defaults are also copied into per-dimension records, and the named textures into
 * the device's builtin parameters once all of them exist. The getters look up this shared state,
 * and give null or an empty ID for a texture that was not built. CleanupGeneratedTextures destroys
 * the objects, and a second initialization runs it first.
 */
#include "Runtime/Graphics/GeneratedTextures.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace
{
    constexpr uint32_t kHiddenFilled = 125;
    constexpr uint32_t kHiddenOther = 61;
    constexpr uint32_t kGeneratedCaps2DArray = 0x400;
    constexpr uint32_t kGeneratedCapsCubeArray = 0x2000;

    struct GeneratedState
    {
        bool initialized = false;
        std::map<std::string, int32_t> byName; // name -> instance ID
        // Instance IDs indexed by texture dimension; 0 means there is no default for it.
        int32_t defaults[7] = {};
        DefaultTexEnv defaultEnvs[7];
        DefaultTexEnv flagged2D;
        DefaultTexEnv flagged2DArray;
        // The same records as texture property values (what a shader lookup falls back to).
        ShaderTextureValue defaultValues[7];
        ShaderTextureValue flaggedValues[2]; // 2D, 2D array
        // Generator words for NextRandom. Cleanup does not reset them, so textures built again
        // continue the sequence and KolviRandomRotation gets different contents.
        uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    };

    GeneratedState& State()
    {
        static GeneratedState state;
        return state;
    }

    ShaderTextureValue ToTextureValue(const DefaultTexEnv& env)
    {
        ShaderTextureValue value;
        value.texture.textureID = int32_t(env.textureID.m_ID);
        value.texture.dimension = env.dimension;
        return value;
    }

    // The texture values are copies of the environment records, so this has to run after each
    // change to those records.
    void PublishDefaultValues()
    {
        GeneratedState& s = State();
        for (int d = 0; d < 7; ++d)
            s.defaultValues[d] = ToTextureValue(s.defaultEnvs[d]);
        s.flaggedValues[0] = ToTextureValue(s.flagged2D);
        s.flaggedValues[1] = ToTextureValue(s.flagged2DArray);
    }

    // A xorshift generator over four words: the oldest word is mixed into the newest and the
    // others move down one place. The words must not all be 0, or it would return 0 forever.
    uint32_t NextRandom()
    {
        GeneratedState& s = State();
        const uint32_t t = s.x ^ (s.x << 11);
        s.x = s.y;
        s.y = s.z;
        s.z = s.w;
        s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
        return s.w;
    }

    uint8_t Quantize(float v)
    {
        // Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
        // 255.
        return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
    }

    GraphicsFormat ColorFormat()
    {
        return GetActiveColorSpace() == 1 ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    }

    // Names must be unique. A second texture under the same name would replace the first ID, and
    // cleanup, which walks this map, would no longer reach the first object.
    void Remember(const char* name, Texture* texture)
    {
        if (texture != nullptr)
            State().byName[name] = texture->GetInstanceID();
    }

    void ClampWrap(Texture& texture)
    {
        GLTextureSettings& s = texture.GetSettings();
        s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
        texture.ApplySettings();
    }

    typedef std::function<void(uint8_t* pixel, int x, int y, int width, int height)> FillFunction;
    // Fills a whole image: its first byte, its size and the bytes of one texel.
    typedef std::function<void(uint8_t* data, int width, int height, size_t bpp)> ImageFillFunction;

    // Creates, fills and uploads a 2D texture, then records it under its name. Returns null, with
    // the object destroyed and nothing recorded, when the storage cannot be set up. The fill
    // receives only the base level's size.
    Texture2D* Build2DImage(const char* name, int width, int height, GraphicsFormat format, bool mips, bool clamp,
                            const ImageFillFunction& fill)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->SetHideFlags(kHiddenFilled);
        texture->SetName(name);
        if (!texture->InitTextureFromGraphicsFormat(
                width, height, format, mips ? kTextureCreationMipChain : kTextureCreationNone, 1, mips ? -1 : 1))
        {
            Object::DestroyAndFree(texture);
            return nullptr;
        }
        // An aniso of 0 keeps the sampler at level 1 even when the process-wide minimum is higher
        // (see GLTextureSettings::MakeSamplerDesc).
        texture->GetSettings().m_Aniso = 0;
        SharedTextureData* data = texture->GetWritableImageData();
        // The texel size comes from the format the image data really has, not from the format
        // requested.
        fill(data->GetData(), width, height, GetBytesFromTextureFormat(data->GetFormat()));
        texture->Apply(mips, false);
        if (clamp)
            ClampWrap(*texture);
        Remember(name, texture);
        return texture;
    }

    // Adapts a per-texel fill to Build2DImage by walking the rows in order, with no padding
    // between them. The lambda may hold the fill by reference because it is used only during this
    // call.
    Texture2D* Build2D(const char* name, int width, int height, GraphicsFormat format, bool mips, bool clamp,
                       const FillFunction& fill)
    {
        return Build2DImage(name, width, height, format, mips, clamp,
                            [&fill](uint8_t* p, int w, int h, size_t bpp)
                            {
                                for (int y = 0; y < h; ++y)
                                    for (int x = 0; x < w; ++x, p += bpp)
                                        fill(p, x, y, w, h);
                            });
    }

    // The returned fill writes four bytes for each texel, so it suits only four-byte formats; with
    // a one-byte format it would run over the following texels.
    FillFunction Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return [=](uint8_t* p, int, int, int, int)
        {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        };
    }

    Cubemap* BuildCube(const char* name, const ColorRGBA32& color)
    {
        Cubemap* cube = Object::Produce<Cubemap>();
        cube->SetHideFlags(kHiddenOther);
        cube->SetName(name);
        if (!cube->InitTextureFromGraphicsFormat(1, 1, ColorFormat(), 0, 1))
        {
            Object::DestroyAndFree(cube);
            return nullptr;
        }
        for (int face = 0; face < 6; ++face)
        {
            ImageReference view;
            // A face that gives no image view is skipped, and the others are still cleared.
            if (cube->GetImageReference(view, face, 0))
                view.ClearImage(color, 3);
        }
        cube->Apply(false, false);
        ClampWrap(*cube);
        Remember(name, cube);
        return cube;
    }

    // Fills every slice of a layered texture with one RGBA8 colour.
    void ClearLayers(CPUStorageTexture& texture, const ColorRGBA32& color)
    {
        // Each step views four bytes as a 1x1 RGBA32 image, so the texture must use a four-byte
        // format. The layout of slices and faces does not matter: 24 bytes of data take six steps.
        // The bound stops before an incomplete last texel.
        for (uint64_t offset = 0; offset + 4 <= texture.GetDataSize(); offset += 4)
        {
            ImageReference view(1, 1, 4, kTexFormatRGBA32, texture.GetData() + offset);
            view.ClearImage(color, 3);
        }
    }

    // Shared path for the volume and array defaults. `init` allocates the storage and reports
    // success; on failure the object is destroyed and null is returned, so the caller stores 0 as
    // its default.
    template <class T, class Init> T* BuildLayered(const char* name, const Init& init, const ColorRGBA32& color)
    {
        T* texture = Object::Produce<T>();
        texture->SetHideFlags(kHiddenOther);
        texture->SetName(name);
        if (!init(*texture))
        {
            Object::DestroyAndFree(texture);
            return nullptr;
        }
        ClearLayers(*texture, color);
        texture->UploadTexture();
        Remember(name, texture);
        return texture;
    }

    const uint8_t kDitherBayer[16] = {0, 12, 3, 15, 8, 4, 11, 7, 2, 14, 1, 13, 10, 6, 9, 5};
    // The values 0 to 7 appear once each and the other eight cells hold 9, which is above every
    // threshold DitherLevelPixel uses.
    const uint8_t kDitherLevels[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

    // Gives texel i (0..15) of a 4x4 pattern for a level of 0..15. Below 8, level n lights n
    // texels: level 3 lights the cells holding 0, 1 and 2. From 8 up the test is inverted, so
    // level 12 darkens those same three cells and lights 13. Levels n and 15 - n are therefore
    // exact opposites, and the count goes from 7 at level 7 to 9 at level 8.
    uint8_t DitherLevelPixel(int level, int i)
    {
        if (level < 8)
            return kDitherLevels[i] < level ? 255 : 0;
        return kDitherLevels[i] < 15 - level ? 0 : 255;
    }

    // Picks the format of the attenuation lookup: the device's own choice when it names one,
    // otherwise 16-bit if it can be sampled, else 8-bit. The accepted cases are those
    // WriteAttenuation can encode, and its default writes a single byte, so a wider format added
    // here needs a case there too.
    GraphicsFormat AttenuationFormat()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        switch (caps.attenuationFormat)
        {
        case kFormatNone:
            return caps.IsFormatSupported(kFormatR16_UNorm, kUsageSample) ? kFormatR16_UNorm : kFormatR8_UNorm;
        case kFormatR16_UNorm:
        case kFormatR16_SFloat:
        case kFormatRGBA16_SFloat:
        case kFormatR8_UNorm:
        case kFormatAlpha8_UNorm:
            return caps.attenuationFormat;
        default:
            WarningString(Format("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8",
                                 int(caps.attenuationFormat))
                              .c_str());
            return kFormatAlpha8_UNorm;
        }
    }

    // One attenuation texel: f in the format's own encoding, every channel alike.
    void WriteAttenuation(uint8_t* p, GraphicsFormat format, float f)
    {
        switch (format)
        {
        case kFormatR16_UNorm:
        {
            // f must lie in 0..1, since a larger value would overflow the word. Adding 0.5 rounds
            // to nearest: 0.5 becomes 32768.
            const uint16_t v = uint16_t(f * 65535.0f + 0.5f);
            std::memcpy(p, &v, 2);
            break;
        }
        case kFormatR16_SFloat:
        case kFormatRGBA16_SFloat:
        {
            const uint16_t v = FloatToHalf(f);
            // The single-channel format gets one half (2 bytes) and the four-channel format the
            // same half four times (8 bytes).
            for (int c = 0, n = format == kFormatR16_SFloat ? 1 : 4; c < n; ++c)
                std::memcpy(p + 2 * c, &v, 2);
            break;
        }
        default:
            p[0] = uint8_t(f * 255.0f + 0.5f);
            break;
        }
    }

    // The lookup's column term (from N.H) and row terms (from roughness), worked out once
    // for the fill instead of once a texel; each is the same expression on the same value.
    struct SpecularTerms
    {
        float n[256];
        float r[64];
        float s[64];
    };

    void MakeSpecularTerms(SpecularTerms& t)
    {
        for (int x = 0; x < 256; ++x)
            t.n[x] = std::pow(float(x) / 255.0f, 0.25f);
        for (int y = 0; y < 64; ++y)
        {
            // Dividing by 63.5 keeps r below 1; the last row has about 0.992.
            const float r = float(y) / 63.5f;
            // The argument stays between about 0.038 and 0.998, so the logarithm is negative and
            // never 0, and the divisions below are defined.
            const float l = std::log2((1.0f - r) * 0.968f + 0.03f);
            t.r[y] = r;
            // The exponent falls from about 3 million in row 0 to about 1.1 in row 63, so the
            // highlight widens from row to row.
            t.s[y] = 0.25f * (10.0f / l) * (10.0f / l);
        }
    }

    // Computes a normalized power highlight for one column and row, clamps it to 0..1 and encodes
    // it with the sRGB curve. In the last column n is 1, so only the scale is left: row 63 gives
    // about 3.1 / 2800 = 0.0011, which the linear part of the curve turns into about 0.014.
    float SpecularLookup(const SpecularTerms& t, int x, int y)
    {
        const float n = t.n[x];
        const float r = t.r[y];
        const float s = t.s[y];
        float v = std::pow(n, s) * (s + 2.0f) / 6.2831855f / 445.72195f;
        v = std::min(std::max(v, 0.0f), 1.0f);
        float e;
        if (v <= 0.0f)
            e = 0.0f;
        else if (v <= 0.0031308f)
            e = 12.92f * v;
        else if (v < 1.0f)
            e = 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        else
            e = 1.0f;
        // Fades the brightest column on the smoothest rows, 0 to 3: row 0 drops to 0, row 1 is
        // scaled by about 0.31 and row 3 by about 0.94. Row 4 has r of about 0.063 and is
        // untouched.
        if (x == 255 && r <= 0.05f)
            e *= r / 0.05f;
        return e;
    }

    // One lookup texel in the format's own encoding; returns whether it quantized to 0.
    bool WriteSpecular(uint8_t* p, GraphicsFormat format, float v)
    {
        if (format == kFormatR16_UNorm)
        {
            const uint16_t word = uint16_t(v * 65535.0f + 0.5f);
            std::memcpy(p, &word, 2);
            return word == 0;
        }
        p[0] = uint8_t(v * 255.0f + 0.5f);
        return p[0] == 0;
    }

    // Left of the last column (the only one faded) a row's value grows with the column, as N.H
    // does, so once a texel quantizes to 0 every texel left of it is 0 too: the dark end of
    // the smooth rows (over a third of the texels) is cleared without being worked out.
    void FillSpecularLookup(uint8_t* data, int width, int height, size_t bpp, GraphicsFormat format,
                            const SpecularTerms& terms)
    {
        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = data + size_t(y) * size_t(width) * bpp;
            // The last column is written apart from the scan because its fade breaks the
            // left-to-right growth the scan relies on.
            WriteSpecular(row + size_t(width - 1) * bpp, format, SpecularLookup(terms, width - 1, y));
            int x = width - 2;
            // The texel that ends the loop has already been written as 0, so x texels remain to
            // its left. If the scan stops at column 90, the memset clears columns 0 to 89.
            while (x >= 0 && !WriteSpecular(row + size_t(x) * bpp, format, SpecularLookup(terms, x, y)))
                --x;
            if (x > 0)
                std::memset(row, 0, size_t(x) * bpp);
        }
    }

    void PublishBuiltins()
    {
        if (!HasGfxDevice())
            return;
        // The position in this table is the builtin texture parameter's number, so the order must
        // follow that enumeration. Several parameters share one texture.
        static const char* const kTable[24] = {
            "KolviWhite",        "KolviBlack",          "KolviRed",           "KolviGrey",          "KolviGrey",
            "KolviLinearGrey",   "KolviLinearGrey",     "KolviGrayscaleRamp", "KolviGrayscaleRamp", "KolviNormalMap",
            "KolviBlackCube",    "KolviBlack",          "KolviBlack",         "KolviBlack",         "KolviWhite",
            "KolviBlack",        "KolviBlack",          "KolviBlack",         "KolviDitherMask",    "KolviDitherMask3D",
            "KolviDitherMask2D", "KolviRandomRotation", "KolviNHxRoughness",  "KolviBlackCube",
        };
        BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        for (int i = 0; i < 24; ++i)
        {
            Texture* texture = FindGeneratedTexture(kTable[i]);
            BuiltinTextureValue& slot = values.GetWritableTexParam(BuiltinShaderTexParam(i));
            // A texture that was not built, such as the 3D dither mask on a device without volume
            // textures, leaves an empty ID and dimension 0, so no stale value stays in the slot.
            slot.textureID = texture != nullptr ? texture->GetTextureID() : TextureID();
            slot.samplingWords[0] = texture != nullptr ? texture->GetDimension() : 0;
        }
        values.SetDirty();
    }
} // namespace

void InitializeGeneratedTextures()
{
    GeneratedState& s = State();
    // Building again over a live set would replace the recorded IDs and leave the earlier objects
    // beyond the reach of cleanup.
    if (s.initialized)
        CleanupGeneratedTextures();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat color = ColorFormat();
    // Stored without sRGB in either colour space, because the texels are directions: 127, 127, 255
    // must reach the shader undecoded.
    Build2D("KolviNormalMap", 4, 4, kFormatRGBA8_UNorm, false, false, Solid(127, 127, 255, 255));
    Build2D("KolviWhite", 4, 4, color, false, false, Solid(255, 255, 255, 255));
    Build2D("KolviBlack", 4, 4, color, false, false, Solid(0, 0, 0, 0));
    Build2D("KolviRandomRotation", 16, 16, kFormatRGBA8_UNorm, false, false,
            [](uint8_t* p, int, int, int, int)
            {
                const uint32_t n = NextRandom();
                float step;
                const uint32_t bits = 0x34000001u;
                std::memcpy(&step, &bits, 4);
                // The step is a float just above 2^-23, so the low 23 bits of the draw are mapped
                // to a fraction of a full turn, then to radians.
                const float angle = float(n & 0x7FFFFF) * step * 6.2831855f;
                const float c = std::cos(angle), sn = std::sin(angle);
                // The four channels hold the 2x2 rotation matrix cos, -sin, sin, cos, moved from
                // -1..1 to 0..1. An angle of 0 gives 255, 128, 128, 255.
                p[0] = Quantize(c / 2.0f + 0.5f);
                p[1] = Quantize(0.5f - sn / 2.0f);
                p[2] = Quantize(sn / 2.0f + 0.5f);
                p[3] = Quantize(c / 2.0f + 0.5f);
            });
    Build2D("KolviRed", 4, 4, color, true, false, Solid(255, 0, 0, 0));
    Build2D("KolviGrey", 4, 4, color, false, false, Solid(127, 127, 127, 127));
    Build2D("KolviLinearGrey", 4, 4, kFormatRGBA8_UNorm, false, false, Solid(127, 127, 127, 127));
    // The width of 256 makes the column number the texel value, running from 0 to 255 exactly.
    Build2D("KolviGrayscaleRamp", 256, 2, kFormatRGBA8_UNorm, false, true,
            [](uint8_t* p, int x, int, int, int) { p[0] = p[1] = p[2] = p[3] = uint8_t(x); });
    Build2D("KolviHalo", 64, 64, kFormatAlpha8_UNorm, false, true,
            [](uint8_t* p, int x, int y, int, int)
            {
                // Texel centres are used, so the disc is symmetric about the middle of the image.
                // Brightness falls with the squared distance: the four middle texels round to 255
                // and the corners, beyond distance 1, are 0.
                const float dx = (float(x) - 32.0f + 0.5f) / 32.0f;
                const float dy = (float(y) - 32.0f + 0.5f) / 32.0f;
                p[0] = uint8_t((1.0f - std::min(dx * dx + dy * dy, 1.0f)) * 255.0f + 0.5f);
            });
    const GraphicsFormat attenuation = AttenuationFormat();
    Build2D("KolviAttenuation", 1024, 1, attenuation, false, true,
            [attenuation](uint8_t* p, int x, int, int width, int)
            {
                // The last texel is forced to 0. With clamped wrapping, lookups past the end then
                // read no light, where 1023/1024 would still give a small positive value.
                const float f = x < width - 1 ? LightAttenuationFalloff(float(x) / float(width)) : 0.0f;
                WriteAttenuation(p, attenuation, f);
            });
    BuildCube("KolviBlackCube", ColorRGBA32(0, 0, 0, 0));
    const ColorRGBA32 neutral(128, 128, 128, 128);
    Texture2D* default2D = Build2D("KolviDefault2D", 16, 16, color, false, false, Solid(128, 128, 128, 128));
    s.defaults[kTexDim2D] = default2D != nullptr ? default2D->GetInstanceID() : 0;
    // Kinds the device lacks keep a default of 0, and GetDefaultTexture then returns null for
    // them.
    if (caps.supports3DTextures)
    {
        Texture3D* volume = BuildLayered<Texture3D>(
            "KolviDefault3D", [&](Texture3D& t) { return t.InitTexture(1, 1, 1, color, 0, 1); }, neutral);
        s.defaults[kTexDim3D] = volume != nullptr ? volume->GetInstanceID() : 0;
    }
    if ((caps.shaderCaps & kGeneratedCaps2DArray) != 0)
    {
        Texture2DArray* array = BuildLayered<Texture2DArray>(
            "KolviDefault2DArray", [&](Texture2DArray& t) { return t.InitTexture(1, 1, 1, color, 0, 1); }, neutral);
        s.defaults[kTexDim2DArray] = array != nullptr ? array->GetInstanceID() : 0;
    }
    if ((caps.shaderCaps & kGeneratedCapsCubeArray) != 0)
    {
        CubemapArray* cubes = BuildLayered<CubemapArray>(
            "KolviDefaultCubeArray", [&](CubemapArray& t) { return t.InitTexture(1, 1, 1, color, 0, 1); }, neutral);
        s.defaults[kTexDimCubeArray] = cubes != nullptr ? cubes->GetInstanceID() : 0;
    }
    Cubemap* cube = BuildCube("KolviDefaultCube", neutral);
    s.defaults[kTexDimCUBE] = cube != nullptr ? cube->GetInstanceID() : 0;

    for (int d = 0; d < 7; ++d)
    {
        Texture* texture = GetDefaultTexture(d);
        s.defaultEnvs[d] = DefaultTexEnv();
        // Dimensions 0 and 1 are left with empty records, whatever texture is found for them.
        if (texture != nullptr && d >= 2)
        {
            s.defaultEnvs[d].textureID = texture->GetTextureID();
            s.defaultEnvs[d].dimension = d;
        }
    }
    // The flagged records are copies of the ordinary ones, so they are empty when the matching
    // default was not built.
    s.flagged2D = s.defaultEnvs[kTexDim2D];
    s.flagged2DArray = s.defaultEnvs[kTexDim2DArray];
    PublishDefaultValues();

    // The dither masks are hidden as the non-filled kinds are, though they are filled like the others.
    for (Texture2D* mask :
         {Build2D("KolviDitherMask", 4, 4, kFormatAlpha8_UNorm, false, false,
                  [](uint8_t*p, int x, int y, int, int) { p[0] = uint8_t(16 * kDitherBayer[4 * y + x]); }),
          Build2D("KolviDitherMask2D", 4, 64, kFormatAlpha8_UNorm, false, false,
                  [](uint8_t*p, int x, int y, int, int) { p[0] = DitherLevelPixel(y / 4, 4 * (y % 4) + x); })})
        if (mask != nullptr)
            mask->SetHideFlags(kHiddenOther);
    if (caps.supports3DTextures)
    {
        Texture3D* mask = Object::Produce<Texture3D>();
        mask->SetHideFlags(kHiddenOther);
        mask->SetName("KolviDitherMask3D");
        if (mask->InitTexture(4, 4, 16, kFormatAlpha8_UNorm, 0, 1))
        {
            // The 4x4x16 volume has one level per slice. Texel (1, 2, 5) is byte 89, which is
            // level 5, cell 9; the 2D strip holds the same value at column 1, row 22.
            for (int i = 0; i < 256; ++i)
                mask->GetData()[i] = DitherLevelPixel(i / 16, i % 16);
            // The mask holds only 0 and 255; linear filtering would blend neighbouring cells and
            // slices into values between them.
            mask->GetSettings().m_FilterMode = kTexFilterNearest;
            mask->UploadTexture();
            // Recorded only on success, so a failed mask is published as an empty slot.
            Remember("KolviDitherMask3D", mask);
        }
        else
            Object::DestroyAndFree(mask);
    }
    const GraphicsFormat specular = caps.IsFormatSupported(kFormatR16_UNorm, 0) ? kFormatR16_UNorm : kFormatR8_UNorm;
    SpecularTerms terms;
    // The terms are local, which is enough because the fill runs before Build2DImage returns.
    MakeSpecularTerms(terms);
    Build2DImage("KolviNHxRoughness", 256, 64, specular, false, true,
                 [specular, &terms](uint8_t* data, int width, int height, size_t bpp)
                 { FillSpecularLookup(data, width, height, bpp, specular, terms); });
    // The "any" dimension reuses the 2D default's ID and owns no object of its own. It is set
    // after the record loop above.
    s.defaults[kTexDimAny] = s.defaults[kTexDim2D];
    // Runs after the builds because it finds the textures by name.
    PublishBuiltins();
    s.initialized = true;
}

void CleanupGeneratedTextures()
{
    GeneratedState& s = State();
    // The module made these hidden objects and nothing else owns them: they go with it.
    for (const auto& entry : s.byName)
        Object::DestroyAndFree(Object::IDToPointer(entry.second));
    s.byName.clear();
    for (int d = 0; d < 7; ++d)
    {
        s.defaults[d] = 0;
        s.defaultEnvs[d] = DefaultTexEnv();
    }
    PublishDefaultValues();
    s.initialized = false;
}

bool AreGeneratedTexturesInitialized()
{
    return State().initialized;
}

// The name must not be null, as it is converted to a std::string for the lookup. Returns null for
// an unknown name, and also when the recorded ID no longer leads to a texture.
Texture* FindGeneratedTexture(const char* name)
{
    const GeneratedState& s = State();
    auto it = s.byName.find(name);
    if (it == s.byName.end())
        return nullptr;
    Object* object = Object::IDToPointer(it->second);
    return object != nullptr && object->IsDerivedFrom<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

Texture2D* GetWhiteTexture()
{
    // The unchecked downcast here and in the getters like it relies on the name being registered
    // by the builder of that type.
    return static_cast<Texture2D*>(FindGeneratedTexture("KolviWhite"));
}

Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(FindGeneratedTexture("KolviBlack"));
}

namespace
{
    // The single-precision numbers just above 0.64 and just below 0.36.
    constexpr float kAttenuationFadeStart = 0.64000005f;
    constexpr float kAttenuationFadeLength = 0.35999995f;
} // namespace

float LightAttenuationFalloff(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < kAttenuationFadeStart)
        return a;
    // Past 1 the fade factor would turn negative.
    if (x > 1.0f)
        return 0.0f;
    return a * ((x - kAttenuationFadeStart) / -kAttenuationFadeLength + 1.0f);
}

Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(FindGeneratedTexture("KolviAttenuation"));
}

Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(FindGeneratedTexture("KolviHalo"));
}

Cubemap* GetBlackCubeTexture()
{
    return static_cast<Cubemap*>(FindGeneratedTexture("KolviBlackCube"));
}

TextureID GetBlackTextureID()
{
    Texture* texture = GetBlackTexture();
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

TextureID GetBlackCubeTextureID()
{
    Texture* texture = GetBlackCubeTexture();
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

Texture* GetDefaultTexture(int dimension)
{
    // The range test comes first because the dimension indexes the array.
    if (dimension < 0 || dimension > 6 || State().defaults[dimension] == 0)
        return nullptr;
    Object* object = Object::IDToPointer(State().defaults[dimension]);
    return object != nullptr && object->IsDerivedFrom<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

TextureID GetDefaultTextureID(int dimension)
{
    Texture* texture = GetDefaultTexture(dimension);
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

// Returns a reference into the shared state, so its contents change when the textures are rebuilt
// or cleaned up. With `flagged`, any dimension other than 2D array, even one out of range, gets
// the 2D record.
const DefaultTexEnv& GetDefaultTexEnv(int dimension, bool flagged)
{
    const GeneratedState& s = State();
    if (flagged)
        return dimension == kTexDim2DArray ? s.flagged2DArray : s.flagged2D;
    // Static so that the reference returned for an out-of-range dimension stays valid.
    static const DefaultTexEnv kEmpty;
    return dimension >= 0 && dimension <= 6 ? s.defaultEnvs[dimension] : kEmpty;
}

// The counterpart of GetDefaultTexEnv for property values, with the same choice of record and the
// same handling of out-of-range dimensions. It returns the prepared copies, so a lookup converts
// nothing.
const ShaderTextureValue& GetDefaultTextureValue(int dimension, bool alternative)
{
    const GeneratedState& s = State();
    if (alternative)
        return s.flaggedValues[dimension == kTexDim2DArray ? 1 : 0];
    static const ShaderTextureValue kEmpty;
    return dimension >= 0 && dimension <= 6 ? s.defaultValues[dimension] : kEmpty;
}

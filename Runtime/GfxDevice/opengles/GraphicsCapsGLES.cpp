/*
 * Works out what the current OpenGL or OpenGL ES context can do and writes it into two records,
 * the general GraphicsCaps and the OpenGL-specific GraphicsCapsGLES. InitGraphicsCapsGLES lowers
 * the requested level to the driver's version, then runs detection steps that share one
 * CapsDetection object, and near the end derives the per-format usage words and default formats.
 * The order of the steps matters, because later ones read flags and shaderCaps bits that earlier
 * ones wrote. AddMultisampleUsage is a separate pass that adds sample-count bits to the finished
 * usage words. The level and a pointer to the current GraphicsCapsGLES stay in file-wide variables
 * behind small accessors.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StereoRenderingPath.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Gives GetGraphicsCapsGLES a record to return before InitGraphicsCapsGLES has run.
    GraphicsCapsGLES s_DefaultCaps;
    // Not an owner: after InitGraphicsCapsGLES it points at the caller's record, which must then
    // outlive every use of GetGraphicsCapsGLES.
    GraphicsCapsGLES* s_CurrentCaps = &s_DefaultCaps;
    GfxContextLevelGLES s_Level = kLevelNone;

    bool Ext(GLExtension e)
    {
        return HasExtension(e);
    }

    bool Contains(const std::string& text, const char* needle)
    {
        return text.find(needle) != std::string::npos;
    }

    // Returns 0 when the entry point is missing or the driver rejects the parameter, since a
    // failed query leaves the output untouched. Callers therefore have to treat 0 as "unknown" and
    // bound it themselves where a minimum is needed.
    int GetInt(ApiGLES& api, GLenum parameter)
    {
        GLint value = 0;
        if (api.gl.glGetIntegerv)
            api.gl.glGetIntegerv(parameter, &value);
        return value;
    }

    std::string GetString(ApiGLES& api, GLenum name)
    {
        // glGetString returns null on an error, and a std::string must not be built from null, so
        // both a missing entry point and a failed query end as an empty string.
        const GLubyte* s = api.gl.glGetString ? api.gl.glGetString(name) : nullptr;
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    }

    // Splits at blanks into at most `limit` parts, empty pieces skipped; the last part is the
    // whole rest of the text.
    std::vector<std::string> SplitWords(const std::string& text, size_t limit)
    {
        std::vector<std::string> parts;
        size_t i = 0;
        while (i < text.size() && parts.size() < limit)
        {
            // Only the space character separates words; tabs stay inside a part.
            while (i < text.size() && text[i] == ' ')
                ++i;
            // Blanks at the end of the text lead here; without this exit an empty last part would
            // be added.
            if (i >= text.size())
                break;
            // One part short of the limit, the rest is taken unsplit. With limit 4, "OpenGL ES 3.2
            // build 7" gives "OpenGL", "ES", "3.2" and "build 7".
            if (parts.size() + 1 == limit)
            {
                parts.push_back(text.substr(i));
                break;
            }
            size_t end = text.find(' ', i);
            if (end == std::string::npos)
                end = text.size();
            parts.push_back(text.substr(i, end - i));
            i = end;
        }
        return parts;
    }

    // Callers pass plain numbers of the level enumeration, 3 to 5 being the OpenGL ES 3.1 to 3.2
    // levels, so renumbering the enumeration means changing those lists too.
    bool InLevels(int level, std::initializer_list<int> levels)
    {
        for (int l : levels)
            if (l == level)
                return true;
        return false;
    }
} // namespace

GfxContextLevelGLES GetGfxContextLevelGLES()
{
    return s_Level;
}

// Changes only this variable; the level fields in the two caps records are written separately by
// DetectVersionAndLevel.
void SetGfxContextLevelGLES(GfxContextLevelGLES level)
{
    s_Level = level;
}

GraphicsCapsGLES& GetGraphicsCapsGLES()
{
    return *s_CurrentCaps;
}

// Desktop levels are turned down first, so the extension names count only on OpenGL ES. From ES
// 3.0 on the call is core and holds even in a clamped context; below that an extension is needed
// and clamping rules it out.
bool HasInvalidateFramebufferGLES(int level, bool clamped)
{
    if (!IsESLevelGLES(level))
        return false;
    if (IsES3LevelGLES(level))
        return true;
    return !clamped && (Ext(kGL_ARB_invalidate_subdata) || Ext(kGL_EXT_discard_framebuffer));
}

// Reads gles.versionStringMajor, so the driver strings must have been parsed before the call.
bool HasTextureStorageGLES(const GraphicsCapsGLES& gles, int level, bool clamped)
{
    if ((level >= kLevelCore42 && level <= kLevelCore45) || IsES3LevelGLES(level))
        return true;
    if (clamped)
        return false;
    if (Ext(kGL_ARB_texture_storage))
        return true;
    // On the ES 2.0 level the EXT extension alone is not enough: either the mip-level limit
    // extension must be there too, or the version string must show that the driver is really newer
    // than ES 2.
    if (Ext(kGL_EXT_texture_storage))
        return level != kLevelES20 || Ext(kGL_APPLE_texture_max_level) || gles.versionStringMajor > 2;
    return false;
}

// The range test relies on the enumeration running from ES 3.0 through the last desktop level
// without other values between. On ES 2.0 either the WebGL extension or both NV extensions
// together are required.
bool HasMRTGLES(int level)
{
    if (level >= kLevelES30 && level <= kLevelCore45)
        return true;
    if (level == kLevelES20)
        return HasWebGLExtension(kWebGL_WEBGL_draw_buffers) ||
               (Ext(kGL_NV_draw_buffers) && Ext(kGL_NV_fbo_color_attachments));
    return false;
}

// The GPU family flags must be filled before the call. For the listed families the extension is
// ignored even when the driver reports it.
bool HasDisjointTimerQueryGLES(const GraphicsCapsGLES& gles, bool clamped)
{
    if (gles.isNvidia || gles.isTegra || gles.isAdreno || clamped)
        return false;
    return Ext(kGL_EXT_disjoint_timer_query);
}

// Gives the starting word for caps.shaderCaps, which the detection steps then raise or cut bit by
// bit. For example 0x13FEFF is 0x133EFF plus 0xC000, that is the compute bit 0x4000 and the
// random-write bit 0x8000 that DetectCompute handles. An unknown level gives 0.
uint32_t ShaderCapsForLevelGLES(int level)
{
    if (level == kLevelES20)
        return 0xE3;
    if (level == kLevelES30)
        return 0xEEB;
    if (level >= kLevelES31 && level <= kLevelES32)
        return 0x10CEEB;
    if (level >= kLevelCore32 && level <= kLevelCore40)
        return 0x1EFF;
    if (level == kLevelCore41 || level == kLevelCore42)
        return 0x133EFF;
    if (level >= kLevelCore43 && level <= kLevelCore45)
        return 0x13FEFF;
    return 0;
}

int LowerContextLevelGLES(int requested, int major, int minor)
{
    // Versions not matched below, such as 0.0 from a failed query or ES 3.2, leave the request as
    // it is.
    int allowed = requested;
    if (IsESLevelGLES(requested))
    {
        if (major == 3 && minor == 0)
            allowed = kLevelES30;
        else if (major == 3 && minor == 1)
            allowed = kLevelES31;
        else if (major == 2)
            allowed = kLevelES20;
    }
    else if (IsDesktopLevelGLES(requested))
    {
        // Adding the minor version works only while the levels from 4.0 upwards have consecutive
        // values.
        if (major == 4)
            allowed = kLevelCore40 + minor;
        else if (major == 3)
            allowed = minor > 2 ? kLevelCore33 : kLevelCore32;
    }
    return std::min(requested, allowed);
}

namespace
{
    // Per-format usage bits and default formats.
    void InitFormatUsage(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int level)
    {
        // Short names keep the format table readable: D is a desktop level, E3 an OpenGL ES 3.x
        // level and E1 the OpenGL ES 2.0 level. Below, c is the clamped flag, under which most
        // extensions are not counted.
        const bool D = IsDesktopLevelGLES(level), E3 = IsES3LevelGLES(level), E1 = level == kLevelES20;
        const bool c = g.forceClamped;
        const bool rg = g.hasTextureRG;
        // Half-float and float textures are core above ES 2.0, but linear filtering of them is a
        // separate question, so each has a sampling flag and a filtering flag. On ES 3.x, for
        // instance, ft is true while ftl still depends on its extension.
        const bool hf = !E1 || (!c && Ext(kGL_OES_texture_half_float));
        const bool hfl = D || E3 || (E1 && Ext(kGL_OES_texture_half_float_linear));
        const bool ft = !E1 || (!c && Ext(kGL_OES_texture_float));
        const bool ftl = D || (IsESLevelGLES(level) && Ext(kGL_OES_texture_float_linear));
        const bool l5 = level == kLevelES32;
        const bool cbf = D || l5 || (!c && Ext(kGL_EXT_color_buffer_float));
        const bool cbf2 =
            D || l5 || (!c && (HasWebGLExtension(kWebGL_WEBGL_color_buffer_float) || Ext(kGL_EXT_color_buffer_float)));
        // Decides rendering to the one- and two-channel half-float rows 45 and 46; row 48 uses the
        // looser cbh2, which takes either extension at any level.
        bool cbh = D || l5;
        if (!cbh && !c)
        {
            // An ES 2.0 context on a renderer whose name contains "Adreno (TM) 3" is refused
            // although it lists the extension. The test reads caps.rendererString, so the driver
            // strings have to be in place.
            if (Ext(kGL_EXT_color_buffer_float))
                cbh = !(E1 && g.isAdreno && Contains(caps.rendererString.c_str(), "Adreno (TM) 3"));
            else if (Ext(kGL_EXT_color_buffer_half_float))
                cbh = E3 || (E1 && Ext(kGL_EXT_texture_rg) && Ext(kGL_OES_texture_half_float));
        }
        const bool cbh2 = D || l5 || (!c && (Ext(kGL_EXT_color_buffer_float) || Ext(kGL_EXT_color_buffer_half_float)));
        // Blending into 32-bit float targets is separate from rendering to them. On ES 3.2 without
        // this extension row 52 still gets the render bit but not the blend bit.
        const bool fblend = D || Ext(kGL_EXT_float_blend);
        const bool snr = D || Ext(kGL_EXT_render_snorm);
        const bool norm16 = D || Ext(kGL_EXT_texture_norm16);
        const bool norm16s = D || (E3 && Ext(kGL_EXT_texture_norm16));
        const bool pf = !E1 || (!c && (Ext(kGL_APPLE_texture_packed_float) || Ext(kGL_NV_packed_float)));
        // Rendering to packed float: granted outright on desktop, ES 3.1 AEP and ES 3.2. ES 2.0
        // needs the APPLE texture and color-buffer extensions together, or the single NV one that
        // covers both; ES 3.0 and 3.1 need just a color-buffer extension.
        bool pfr = D || level == kLevelES31AEP || l5;
        if (!pfr && !c)
        {
            if (E1)
                pfr = (Ext(kGL_APPLE_texture_packed_float) && Ext(kGL_APPLE_color_buffer_packed_float)) ||
                      Ext(kGL_NV_packed_float);
            else if (level == kLevelES30 || level == kLevelES31)
                pfr = Ext(kGL_EXT_color_buffer_float) || Ext(kGL_APPLE_color_buffer_packed_float);
        }
        const bool pfr2 = !c && Ext(kGL_APPLE_color_buffer_packed_float) && (E3 || Ext(kGL_APPLE_texture_packed_float));
        const bool bgra = D || g.hasTextureSwizzle || Ext(kGL_APPLE_texture_format_BGRA8888) ||
                          Ext(kGL_EXT_texture_format_BGRA8888) || Ext(kGL_IMG_texture_format_BGRA8888);
        const bool r10 = !E1 || Ext(kGL_EXT_texture_type_2_10_10_10_REV);
        const bool s3tc = D || (!c && (Ext(kGL_EXT_texture_compression_s3tc) ||
                                       HasWebGLExtension(kWebGL_WEBGL_compressed_texture_s3tc) ||
                                       HasWebGLExtension(kWebGL_WEBKIT_WEBGL_compressed_texture_s3tc)));
        const bool s3tcs = D || (!c && (Ext(kGL_EXT_sRGB) || Ext(kGL_NV_sRGB_formats) ||
                                        HasWebGLExtension(kWebGL_WEBGL_compressed_texture_s3tc_srgb) || g.isIntel));
        const bool rgtc = D || (!c && (Ext(kGL_ARB_texture_compression_rgtc) || Ext(kGL_EXT_texture_compression_rgtc)));
        const bool bptc =
            (level >= kLevelCore42 && level <= kLevelCore45) || (!c && Ext(kGL_ARB_texture_compression_bptc));
        const bool pvrtc =
            !c && (Ext(kGL_IMG_texture_compression_pvrtc) || HasWebGLExtension(kWebGL_WEBGL_compressed_texture_pvrtc));
        const bool pvrtcs = !c && Ext(kGL_EXT_pvrtc_sRGB);
        const bool astc = level == kLevelES31AEP || l5 ||
                          (!c && (Ext(kGL_KHR_texture_compression_astc_ldr) ||
                                  HasWebGLExtension(kWebGL_WEBGL_compressed_texture_astc_ldr)));
        const bool astch = !c && Ext(kGL_KHR_texture_compression_astc_hdr);
        // GPUs flagged as AMD get no ETC2 rows at any level, even where the level would grant
        // them. ETC1 can still come from its own extensions there, because etc1 tests them after
        // etc2.
        bool etc2 = false;
        if (!g.isAMD)
            etc2 = (level >= kLevelCore43 && level <= kLevelCore45) || E3 ||
                   (!c && (Ext(kGL_ARB_ES3_compatibility) || HasWebGLExtension(kWebGL_WEBGL_compressed_texture_es3)));
        const bool etc1 = etc2 || (!c && (Ext(kGL_OES_compressed_ETC1_RGB8_texture) ||
                                          HasWebGLExtension(kWebGL_WEBGL_compressed_texture_etc1)));

        // One bit per kind of use, so a format's row becomes a single word that callers test with
        // a mask.
        const uint32_t S = 1u << kUsageSample, L = 1u << kUsageLinear, Rn = 1u << kUsageRender, Bl = 1u << kUsageBlend;
        // The four answers are independent: a row may carry the linear bit without the sample bit,
        // so filtering support means something only together with sampling.
        auto word = [&](bool sample, bool linear, bool render, bool blend)
        { return (sample ? S : 0) | (linear ? L : 0) | (render ? Rn : 0) | (blend ? Bl : 0); };
        // Indexed by the numeric GraphicsFormat value. Rows that no call names, such as 77 and
        // 144, stay zero, meaning no use at all.
        uint32_t usage[kGraphicsFormatCount] = {};
        // Assigns rather than adds, so a row named twice would keep only the last call's word. As
        // an example, on ES 3.0 with no extensions row 45 gets sample and linear; with
        // EXT_color_buffer_half_float cbh turns true and render and blend join them.
        auto set = [&](std::initializer_list<int> rows, bool sample, bool linear, bool render, bool blend)
        {
            for (int r : rows)
                usage[r] = word(sample, linear, render, blend);
        };
        set({1}, Ext(kGL_EXT_texture_sRGB_R8), true, false, false);
        set({2}, Ext(kGL_EXT_texture_sRGB_RG8), true, false, false);
        set({3}, D || E3, true, D, D);
        set({4}, D || E3, true, D || E3, D || E3);
        set({5}, true, true, rg, rg);
        set({6}, rg, true, rg, rg);
        set({7, 8}, true, true, true, true);
        set({9, 10, 12}, !E1, true, snr, snr);
        set({11}, !E1, true, D, D);
        set({13, 14, 16, 17, 18, 20, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 42, 44}, !E1, false, !E1, false);
        set({15, 19, 31, 35, 39, 43}, !E1, false, D, false);
        set({21, 22, 24}, norm16s, true, norm16, norm16);
        set({23, 27}, norm16s, true, D, D);
        set({25, 26, 28}, norm16s, true, snr, snr);
        set({45, 46}, rg && hf, hfl, cbh, cbh);
        set({47}, hf, hfl, D, D);
        set({48}, hf, hfl, cbh2, cbh2);
        set({49, 50}, rg && ft, ftl, cbf, cbf && fblend);
        set({51}, ft, ftl, D, D);
        set({52}, ft, ftl, cbf2, cbf2 && fblend);
        set({53}, E1, true, false, false);
        set({54}, E1 || (rg && g.hasTextureSwizzle), true, false, false);
        set({55}, norm16s && g.hasTextureSwizzle, true, false, false);
        set({56, 58}, g.hasTextureSwizzle, true, false, false);
        set({57, 59}, bgra, true, false, false);
        set({60, 61}, !E1, true, false, false);
        set({62, 63, 64, 65}, !E1, false, false, false);
        set({66, 69, 71}, true, true, true, false);
        set({67}, false, true, true, false);
        set({68}, D, true, true, false);
        set({70}, !D, true, true, false);
        set({72}, D, true, D, false);
        set({73}, pf, true, pfr2, pfr2);
        set({74}, pf, true, pfr, pfr);
        set({75}, r10, true, r10, r10);
        set({76}, D, true, D, false);
        set({78, 79}, !E1, true, false, false);
        set({87}, false, true, D || (E3 && bgra), D || (E3 && bgra));
        set({88}, false, true, bgra, bgra);
        set({90}, true, D, true, true);
        set({91}, g.hasDepth24, D, g.hasDepth24, g.hasDepth24);
        set({92}, g.hasPackedDepthStencil, D, true, g.hasPackedDepthStencil);
        set({93, 94}, !E1, D, !E1, !E1);
        set({95}, !E1, true, !E1, !E1);
        set({96, 98, 100}, s3tcs, true, false, false);
        set({97, 99, 101}, s3tc, true, false, false);
        set({102, 103, 104, 105}, rgtc, true, false, false);
        set({106, 107, 108, 109}, bptc, true, false, false);
        set({110, 112, 114, 116}, pvrtcs, true, false, false);
        set({111, 113, 115, 117}, pvrtc, true, false, false);
        set({118}, etc1, true, false, false);
        for (int r = 119; r <= 128; ++r)
            usage[r] = word(etc2, true, false, false);
        for (int r = 129; r <= 140; ++r)
            usage[r] = word(astc, true, false, false);
        set({141}, false, true, false, false);
        set({142}, false, D, caps.hasDepthTextures, false);
        set({143}, false, true, caps.hasNativeShadowMaps, false);
        for (int r = 145; r <= 150; ++r)
            usage[r] = word(astch, true, false, false);

        // Sparse use is added only to listed formats that can already be sampled or rendered, so
        // this has to follow the table above.
        if (caps.hasSparseTextures)
        {
            for (int r : {5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 32, 33,
                          34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 52, 68, 73, 74, 75, 76})
                if (usage[r] & (S | Rn))
                    usage[r] |= 1u << kUsageSparse;
        }
        // Bit 0x4000 is the compute bit settled by DetectCompute. The first list holds for both
        // API families, the second is added on desktop only.
        if (caps.shaderCaps & 0x4000)
        {
            for (int r : {8, 12, 16, 20, 32, 36, 37, 40, 41, 44, 48, 49, 52})
                usage[r] |= 1u << kUsageLoadStore;
            if (D)
                for (int r : {5,  6,  9,  10, 13, 14, 17, 18, 21, 22, 24, 25, 26,
                              28, 29, 30, 33, 34, 38, 42, 45, 46, 50, 74, 75, 76})
                    usage[r] |= 1u << kUsageLoadStore;
        }
        // Last pass: CPU pixel access is derived from the finished words. Reading and writing a
        // texture's pixels requires the sample bit, reading back from a target the render bit.
        for (uint32_t r = 0; r < kGraphicsFormatCount; ++r)
        {
            const GraphicsFormat f = GraphicsFormat(r);
            uint32_t u = usage[r];
            if (u & S)
            {
                if (IsFormatUsableForGetPixels(f))
                    u |= 1u << kUsageGetPixels;
                if (IsFormatUsableForSetPixels(f))
                    u |= 1u << kUsageSetPixels;
                if (IsFormatUsableForSetPixels32(f))
                    u |= 1u << kUsageSetPixels32;
            }
            if ((u & Rn) && IsFormatUsableForReadPixels(caps, f))
                u |= 1u << kUsageReadPixels;
            // Overwrites the whole word, so bits added from outside, such as those of
            // AddMultisampleUsage, must come after this function.
            caps.formatUsage[r] = u;
        }
        caps.renderFormat29Allowed = true;

        caps.hasTextureStreaming = true;

        // Default formats.
        caps.ldrFormatByColorSpace[0] = kFormatRGBA8_UNorm;
        caps.ldrFormatByColorSpace[1] = kFormatRGBA8_UNorm;
        // The sRGB format is chosen for color space 1 only if it can be rendered to; otherwise the
        // plain format assigned just before stays.
        if (caps.formatUsage[kFormatRGBA8_SRGB] & Rn)
            caps.ldrFormatByColorSpace[1] = kFormatRGBA8_SRGB;
        // On OpenGL ES the window itself may be 16 bits deep. When its red, green and blue sizes
        // are 5, 6 and 5, color space 0 uses the matching format. The zeroed array cannot match if
        // the query fills nothing in.
        if (IsESLevelGLES(level))
        {
            int bits[10] = {};
            api.QueryFramebufferFormat(bits);
            if (bits[0] == 5 && bits[1] == 6 && bits[2] == 5)
                caps.ldrFormatByColorSpace[0] = kFormatB5G6R5_UNorm;
        }
        ShellServices& shell = ShellServices::Get();
        // Comes after the 5-6-5 check on purpose of precedence: when gamut 3 is active and
        // supported, color space 0 goes back to eight bits per channel.
        if (shell.ActiveColorGamut() == 3 && shell.IsColorGamutSupported(3))
            caps.ldrFormatByColorSpace[0] = kFormatRGBA8_UNorm;
        // Only the value 1 selects index 1; any other setting falls back to index 0, which keeps
        // the two-entry array in bounds.
        const int colorSpace = api.GetOptions().activeColorSpace == 1 ? 1 : 0;
        caps.defaultFormats[kDefaultFormatLDR] = caps.ldrFormatByColorSpace[colorSpace];
        // Preference runs from half float to full float to the LDR format chosen above, so the HDR
        // entry is filled even where no float format is renderable.
        if (caps.formatUsage[kFormatRGBA16_SFloat] & Rn)
            caps.defaultFormats[kDefaultFormatHDR] = kFormatRGBA16_SFloat;
        else if (caps.formatUsage[kFormatRGBA32_SFloat] & Rn)
            caps.defaultFormats[kDefaultFormatHDR] = kFormatRGBA32_SFloat;
        else
            caps.defaultFormats[kDefaultFormatHDR] = caps.defaultFormats[kDefaultFormatLDR];
        caps.defaultFormats[kDefaultFormatDepthStencil] = kFormatD24_UNorm_S8_UInt;
        caps.defaultFormats[kDefaultFormatShadow] = kFormatD16_UNorm;
        caps.defaultFormats[kDefaultFormatVideo] = kFormatYUV;
        // Here the sample bit decides, not the render bit: 16-bit normalized first, then half
        // float, then eight bits as the last resort.
        if (caps.formatUsage[kFormatR16_UNorm] & S)
            caps.defaultR16Format = kFormatR16_UNorm;
        else if (caps.formatUsage[kFormatR16_SFloat] & S)
            caps.defaultR16Format = kFormatR16_SFloat;
        else
            caps.defaultR16Format = kFormatR8_UNorm;
    }
} // namespace

namespace
{
    // What the detection steps share: the records it fills, the final level and its kind,
    // the clamped flag and the driver's strings.
    struct CapsDetection
    {
        // The level is copied into a const member and the family flags are derived from it once,
        // so the object must be built after DetectVersionAndLevel has lowered the level. The
        // remaining arguments are kept by reference and must outlive the object.
        CapsDetection(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int level,
                      const std::vector<std::string_view>& extensions)
            : api(api), caps(caps), g(g), level(level), D(IsDesktopLevelGLES(level)), ES(IsESLevelGLES(level)),
              E3(IsES3LevelGLES(level)), E1(level == kLevelES20), extensions(extensions)
        {
        }
        ApiGLES& api;
        GraphicsCaps& caps;
        GraphicsCapsGLES& g;
        const int level;
        const bool D, ES, E3, E1;
        // Used only for the log; the detection steps ask Ext and HasWebGLExtension instead.
        const std::vector<std::string_view>& extensions;
        // Holds false, and the strings below are empty, until ReadDriverStrings runs, so steps
        // that test them must come later.
        bool c = false;
        std::string vendor, renderer, version;

        void SetLevelDefaults();
        void ReadDriverStrings();
        void SetClipDepthConvention();
        void DetectGpuFamily();
        void SetFramebufferLoadWorkaround();
        void DetectMipRenderingAndMemory();
        void DetectCompute();
        void DetectIndirectDrawing();
        void LogDeviceDescription();
        void DetectMultisampling();
        void DetectTextureFeatures();
        void DetectTextureLimits();
        void DetectDepthAndFramebufferFeatures();
        void DetectVertexAndDrawFeatures();
        void DetectProgramFeatures();
        void DetectBlendAndQueryFeatures();
        void DetectLimitsAndFeatures();
    };

    // The context's version, and the level lowered to what the version supports.
    void DetectVersionAndLevel(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int& level)
    {
        // GL_MAJOR_VERSION and GL_MINOR_VERSION do not exist in OpenGL ES 2.0, so the version is
        // written directly instead of asked for.
        if (level == kLevelES20)
        {
            g.majorVersion = 2;
            g.minorVersion = 0;
        }
        else
        {
            g.majorVersion = GetInt(api, GL_MAJOR_VERSION);
            g.minorVersion = GetInt(api, GL_MINOR_VERSION);
        }
        // The level parameter is a reference, so the caller sees the lowered value too, and
        // everything after this line works with it.
        level = LowerContextLevelGLES(level, g.majorVersion, g.minorVersion);
        g.level = level;
        SetGfxContextLevelGLES(GfxContextLevelGLES(level));
        caps.glesLevel = level;
        caps.glMajorVersion = g.majorVersion;
        caps.glMinorVersion = g.minorVersion;
    }

    // What the level alone decides.
    void CapsDetection::SetLevelDefaults()
    {
        caps.isESLevel = ES;
        caps.shaderCaps = ShaderCapsForLevelGLES(level);
        caps.deviceID = 0;
        caps.vendorID = 0;
    }

    // The driver's vendor, renderer and version strings, and the version the strings give.
    void CapsDetection::ReadDriverStrings()
    {
        vendor = GetString(api, GL_VENDOR);
        renderer = GetString(api, GL_RENDERER);
        version = GetString(api, GL_VERSION);
        caps.vendorString = vendor.c_str();
        caps.rendererString = renderer.c_str();
        caps.driverVersionString = version.c_str();
        g.forceClamped = api.GetOptions().forceClampedContext;
        c = g.forceClamped;
        caps.driverBuildString = "n/a";
        g.versionStringMajor = 0;
        // At most four parts, so that all text after the version number stays together as the
        // build string. "OpenGL ES 3.2 build 7" gives major version 3, because atoi stops at the
        // dot, and build string "build 7". A desktop string, which does not begin with "OpenGL
        // ES", leaves the major version at 0 and the build string at "n/a".
        const std::vector<std::string> parts = SplitWords(version, 4);
        if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
        {
            g.versionStringMajor = std::atoi(parts[2].c_str());
            if (parts.size() == 4)
                caps.driverBuildString = parts[3].c_str();
        }
        // Makes the text start with "OpenGL" in both families: a desktop version string such as
        // "4.5.0" becomes "OpenGL 4.5.0", while one that already starts so is kept.
        if (!parts.empty() && parts[0] == "OpenGL")
            caps.fixedVersionString = version.c_str();
        else
            caps.fixedVersionString = ("OpenGL " + version).c_str();
    }

    // Clip depth from -1 to 1.
    void CapsDetection::SetClipDepthConvention()
    {
        caps.hasMinusOneToOneClipDepth = true;
        caps.clipDepthConvention = 1;
    }

    // The GPU family by its renderer string, and the tile-based workaround.
    void CapsDetection::DetectGpuFamily()
    {
        // Plain, case-sensitive substring tests that do not exclude each other, so one renderer
        // string can set several flags.
        g.isVideoCore = Contains(renderer, "VideoCore");
        g.isPowerVR = Contains(renderer, "PowerVR");
        g.isMali = Contains(renderer, "Mali");
        g.isAdreno = Contains(renderer, "Adreno");
        g.isTegra = Contains(renderer, "Tegra");
        g.isIntel = Contains(renderer, "Intel");
        g.isNvidia = Contains(renderer, "NVIDIA");
        g.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
        {
            std::string lower = renderer;
            // Lower-cased because this name is matched in any spelling. The lambda takes an
            // unsigned char since std::tolower is undefined for negative values.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return char(std::tolower(ch)); });
            g.isAMDVega = Contains(lower, "vega");
        }
        // Taken from the vendor string, unlike the tests around it.
        g.isVivante = Contains(vendor, "Vivante");
        g.isSoftwareRasterizer = Contains(renderer, "llvmpipe");
        // Names are matched as substrings, so an entry ending in a series digit covers that
        // series: "Adreno (TM) 2" matches every name that continues from there. The flag is set
        // only on the ES 2.0 level.
        if (E1)
        {
            for (const char* name :
                 {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2", "Tegra 3",
                  "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"})
                if (Contains(renderer, name))
                {
                    g.isLegacyES2GPU = true;
                    break;
                }
        }
        caps.isTileBased = g.isPowerVR || g.isAdreno || g.isMali || g.isVivante;
        caps.hasHiddenSurfaceRemoval = g.isPowerVR;
        caps.allowsDynamicIndexing = E1 ? !(g.isVivante || g.isTegra) : true;
        caps.canClearPartialViewport = false;
        g.isPowerVR = true;
        caps.isTileBased = true;
        caps.hasHiddenSurfaceRemoval = true;
    }

    // Framebuffer load workaround (every GPU counts as PowerVR).
    void CapsDetection::SetFramebufferLoadWorkaround()
    {
        g.clearAllDontCareAttachments = true;
        g.invalidateDontCareAttachments = false;
    }

    // Rendering into mip levels, the video memory estimate, stereo, debug labels.
    void CapsDetection::DetectMipRenderingAndMemory()
    {
        g.canRenderToMipLevels = E1 ? Ext(kGL_OES_fbo_render_mipmap) : true;
        caps.videoMemoryMB = float(ShellServices::Get().EstimateGraphicsMemoryMB());
        // The family test comes first so that OpenGL ES contexts are never asked for a parameter
        // they do not have.
        caps.hasStereo = D && GetInt(api, 0x0C33 /* GL_STEREO */) == 1;
        g.hasDebugLabel = Ext(kGL_EXT_debug_label);
        g.hasNonlinearDepth = !c && Ext(kGL_NV_depth_nonlinear);
        g.hasCoverageSample = !c && Ext(kGL_NV_coverage_sample);
    }

    // Compute shaders, storage buffers, atomic counters and random-write targets.
    void CapsDetection::DetectCompute()
    {
        // Compute counts as present on the levels that include it, or when all three ARB
        // extensions are there together, since shaders need image access and storage buffers as
        // well as the compute stage itself.
        const bool compute = InLevels(level, {3, 4, 5, 11, 12, 13}) ||
                             (!c && Ext(kGL_ARB_compute_shader) && Ext(kGL_ARB_shader_image_load_store) &&
                              Ext(kGL_ARB_shader_storage_buffer_object));
        if (compute)
        {
            caps.shaderCaps |= 0x4000;
            // The upper limits 24 and 8 hold whatever the driver reports.
            g.maxShaderStorageBufferBindings = std::min(GetInt(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
            g.maxAtomicCounterBufferBindings = std::min(GetInt(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
            // A random-write target may be a buffer or an image, so the smaller limit counts. With
            // 24 buffer bindings and 8 image units the result is 8.
            caps.maxRandomWriteTargets = std::min(g.maxShaderStorageBufferBindings, GetInt(api, GL_MAX_IMAGE_UNITS));
            // The level's starting word may already carry bit 0x8000, so it has to be cleared
            // explicitly when the driver offers no target.
            if (caps.maxRandomWriteTargets >= 1)
                caps.shaderCaps |= 0x8000;
            else
                caps.shaderCaps &= ~0x8000u;
        }
        else
            caps.maxRandomWriteTargets = 0;
    }

    // Indirect draws and base-vertex draws.
    void CapsDetection::DetectIndirectDrawing()
    {
        g.hasDrawIndirect = InLevels(level, {3, 4, 5}) || (level >= kLevelCore40 && level <= kLevelCore45) ||
                            (!c && Ext(kGL_ARB_draw_indirect));
        g.hasDrawBaseVertex =
            D || level == kLevelES32 ||
            (!c && (Ext(kGL_EXT_draw_elements_base_vertex) || Ext(kGL_OES_draw_elements_base_vertex) ||
                    Ext(kGL_ARB_draw_elements_base_vertex)));
    }

    // The device description in the log.
    void CapsDetection::LogDeviceDescription()
    {
        LogPrintf("Renderer: %s\n", renderer.c_str());
        LogPrintf("Vendor:   %s\n", vendor.c_str());
        LogPrintf("Version:  %s\n", version.c_str());
        LogPrintf("GLES:     %d\n", g.versionStringMajor);
        // An empty list is logged as a failed query.
        if (extensions.empty())
            LogPrintf("%s", "glGetString(GL_EXTENSIONS) - failure");
        else
        {
            std::string joined;
            for (std::string_view e : extensions)
            {
                joined += ' ';
                // A string_view need not end in a zero byte, so the length is passed along with
                // the pointer.
                joined.append(e.data(), e.size());
            }
            // The joined list can be very long, so it goes through the long-text printer instead
            // of LogPrintf.
            PrintLongText(joined.c_str(), int(joined.size()));
        }
    }

    // Staging buffers and multisampling.
    void CapsDetection::DetectMultisampling()
    {
        g.bufferStagingTarget = (D || E3 || (E1 && !c && Ext(kGL_ARB_copy_buffer))) ? 2 : 1;
        caps.hasMultisampledRenderToTexture =
            !c && (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture));
        // Desktop and ES 3.x have multisampled framebuffers in core. ES 2.0 needs one of the
        // listed extensions, and the two NV ones count only as a pair, because samples that cannot
        // be resolved by a blit are of no use.
        caps.hasMSAA = D || E3 ||
                       (E1 && !c &&
                        (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture) ||
                         Ext(kGL_ARB_framebuffer_object) || Ext(kGL_APPLE_framebuffer_multisample) ||
                         (Ext(kGL_NV_framebuffer_multisample) && Ext(kGL_NV_framebuffer_blit))));
        // A maxSamples of 1 stands for no multisampling, and AddMultisampleUsage tests for exactly
        // that value.
        if (!caps.hasMSAA && !caps.hasMultisampledRenderToTexture)
            g.maxSamples = 1;
        else
        {
            // The IMG extension has its own enumerant for the sample limit, so the parameter
            // depends on which extension is present.
            g.maxSamples = GetInt(api, Ext(kGL_IMG_multisampled_render_to_texture) ? 0x9135 /* MAX_SAMPLES_IMG */
                                                                                   : GL_MAX_SAMPLES);
            // A zero means the query failed or nothing is supported. Both flags are withdrawn and
            // the count becomes 1, so later code can rely on at least one sample.
            if (g.maxSamples == 0)
            {
                caps.hasMSAA = false;
                caps.hasMultisampledRenderToTexture = false;
                g.maxSamples = 1;
            }
        }
    }

    // Textures.
    void CapsDetection::DetectTextureFeatures()
    {
        g.hasSRGBDecode = InLevels(level, {4, 5}) || (!c && Ext(kGL_EXT_texture_sRGB_decode));
        caps.hasSRGBTextures = level != kLevelES20 || (Ext(kGL_EXT_sRGB) && Ext(kGL_EXT_pvrtc_sRGB));
        g.hasTextureView =
            (level >= kLevelCore43 && level <= kLevelCore45) ||
            (!c && (Ext(kGL_ARB_texture_view) || Ext(kGL_OES_texture_view) || Ext(kGL_EXT_texture_view)));
        caps.hasTextureLodBias = D;
        caps.hasMipMaxLevel = !E1 || (!c && Ext(kGL_APPLE_texture_max_level));
        g.isAboveES2 = !E1;
        // Core OpenGL ES 2.0 allows textures with sizes that are not powers of two only with
        // clamped wrapping and without mip levels. The value is 2 where the level or the extension
        // lifts those limits and 1 otherwise.
        if (!E1)
            caps.npotSupport = 2;
        else if (c || g.isVideoCore)
            caps.npotSupport = 1;
        else
            caps.npotSupport = Ext(kGL_OES_texture_npot) ? 2 : 1;
        caps.hasMirrorClampToEdge =
            InLevels(level, {12, 13}) ||
            (!c && (Ext(kGL_EXT_texture_mirror_clamp_to_edge) || Ext(kGL_ARB_texture_mirror_clamp_to_edge) ||
                    Ext(kGL_EXT_texture_mirror_clamp) || Ext(kGL_ATI_texture_mirror_once)));
        g.hasTextureStorage = HasTextureStorageGLES(g, level, c);
        caps.hasSparseTextures = c ? 0 : (Ext(kGL_ARB_sparse_texture) ? 1 : (Ext(kGL_EXT_sparse_texture) ? 1 : 0));
        g.hasTextureBuffer =
            InLevels(level, {4, 5, 11, 12, 13}) || (level == kLevelES31 && !c && Ext(kGL_EXT_texture_buffer));
        // Renderers with these names get no swizzle even at a level that includes it.
        // InitFormatUsage reads the flag for the rows that depend on swizzling.
        if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
            g.hasTextureSwizzle = false;
        else
            g.hasTextureSwizzle =
                (level >= kLevelCore33 && level <= kLevelCore45) || E3 ||
                ((E1 || level == kLevelCore32) && !c && (Ext(kGL_ARB_texture_swizzle) || Ext(kGL_EXT_texture_swizzle)));
        g.hasTextureRG = D || E3 || (E1 && !c && Ext(kGL_EXT_texture_rg));
        caps.supports3DTextures = E1 ? Ext(kGL_OES_texture_3D) : true;
        caps.hasDepthCubemaps = !E1;
        if (!E1 && !g.isVivante)
            caps.shaderCaps |= 0x400;
        // Cube map arrays are part of ES 3.2 and desktop 4.0. Lower levels other than ES 2.0 need
        // an extension, and then only in a context that is not clamped.
        if (InLevels(level, {4, 5}) || (level >= kLevelCore40 && level <= kLevelCore45) ||
            (!E1 && !c &&
             (Ext(kGL_ARB_texture_cube_map_array) || Ext(kGL_OES_texture_cube_map_array) ||
              Ext(kGL_EXT_texture_cube_map_array))))
            caps.shaderCaps |= 0x2000;
        g.hasDirectStateAccess =
            level == kLevelCore45 || (!c && (Ext(kGL_EXT_direct_state_access) || Ext(kGL_ARB_direct_state_access)));
        caps.copyTextureSupport =
            (InLevels(level, {4, 5, 11, 12, 13}) ||
             (!c && (Ext(kGL_ARB_copy_image) || Ext(kGL_OES_copy_image) || Ext(kGL_EXT_copy_image))))
                ? 31u
                : 0u;
        g.hasSeamlessCubemaps = D || (ES && api.GetOptions().forceDesktopContext);
        g.hasSamplerObjects = (level >= kLevelCore33 && level <= kLevelCore45) || E3 ||
                              ((E1 || level == kLevelCore32) && !c && Ext(kGL_ARB_sampler_objects));
    }

    // Texture units, sizes, array slices and anisotropy.
    void CapsDetection::DetectTextureLimits()
    {
        // Runs after DetectTextureFeatures, whose 0x400 bit and 3D texture flag are read further
        // down. The unit count is held to 32 even where the driver offers more.
        caps.maxTextureUnits = std::min(GetInt(api, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
        g.hasVertexTextures = GetInt(api, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1 : 0;
        caps.maxTextureSize = GetInt(api, GL_MAX_TEXTURE_SIZE);
        caps.maxCubemapSize = GetInt(api, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
        // Without the array texture bit the limit is not asked for and a single slice is reported.
        caps.maxTextureArraySlices = (caps.shaderCaps & 0x400) ? GetInt(api, GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
        // The anisotropy parameter is defined by the extension, so without it the query is skipped
        // and 1.0, meaning none, is stored.
        if (!c && (Ext(kGL_EXT_texture_filter_anisotropic) ||
                   HasWebGLExtension(kWebGL_WEBKIT_EXT_texture_filter_anisotropic)))
        {
            GLfloat a = 0;
            if (api.gl.glGetIntegerv)
            {
                GLint v = 0;
                api.gl.glGetIntegerv(0x84FF /* MAX_TEXTURE_MAX_ANISOTROPY */, &v);
                a = GLfloat(v);
            }
            caps.maxAnisotropy = a;
        }
        else
            caps.maxAnisotropy = 1.0f;
        // Both 1.0 from the missing extension and 0 from a failed query end up as no anisotropic
        // filtering.
        caps.hasAnisotropicFiltering = caps.maxAnisotropy > 1.0f;
        caps.hasRenderTo3DTextures = caps.supports3DTextures && (caps.shaderCaps & 0x400) != 0;
    }

    // Depth textures, framebuffer operations and render targets.
    void CapsDetection::DetectDepthAndFramebufferFeatures()
    {
        // Needs isLegacyES2GPU from DetectGpuFamily. The flag takes depth-stencil textures away a
        // few lines below, even when the extensions are listed.
        g.isAdrenoLegacyES2 = E1 && g.isAdreno && g.isLegacyES2GPU;
        caps.hasDepthTextures = !E1 || Ext(kGL_OES_depth_texture) || Ext(kGL_GOOGLE_depth_texture) ||
                                Ext(kGL_WEBGL_depth_texture) || Ext(kGL_ARB_depth_texture) ||
                                HasWebGLExtension(kWebGL_WEBGL_depth_texture);
        g.hasPackedDepthStencil = !E1 || Ext(kGL_OES_packed_depth_stencil) || Ext(kGL_EXT_packed_depth_stencil);
        caps.hasDepthStencilTextures = caps.hasDepthTextures && g.hasPackedDepthStencil && !g.isAdrenoLegacyES2;
        g.hasInvalidateFramebuffer = HasInvalidateFramebufferGLES(level, c);
        g.hasBlitFramebuffer =
            D || E3 ||
            (E1 && !c && ((Ext(kGL_NV_framebuffer_blit) && Ext(kGL_NV_read_buffer)) || Ext(kGL_ARB_framebuffer_blit)));
        // The APPLE multisample extension also defines separate read and draw bindings, so it
        // counts here although it brings no general blit.
        g.hasSeparateReadDrawFramebuffers = g.hasBlitFramebuffer || Ext(kGL_APPLE_framebuffer_multisample);
        g.hasMultisampleBlitScaled = !c && Ext(kGL_EXT_framebuffer_multisample_blit_scaled);
        // Desktop drivers without ES2 compatibility treat a framebuffer as incomplete when its
        // draw buffer names an attachment that is absent, so a depth-only target needs the draw
        // buffer set to none. Intel and AMD renderers get the same treatment regardless of the
        // extension.
        g.needsDrawBufferNone = D && (!Ext(kGL_ARB_ES2_compatibility) || g.isIntel || g.isAMD);
        g.hasMRT = HasMRTGLES(level);
        g.hasDepth24 = E1 ? Ext(kGL_OES_depth24) : true;
        // The clamp covers both ends: a failed query returning 0 gives 1 target, and a driver
        // reporting 16 gives 8.
        if (g.hasMRT)
            caps.maxRenderTargets = std::clamp(GetInt(api, GL_MAX_COLOR_ATTACHMENTS), 1, 8);
        else
            caps.maxRenderTargets = 1;
        // Four or more targets set bit 0x8 and exactly eight add 0x10 through 0x18. With six
        // targets only 0x8 is set by this step.
        if (caps.maxRenderTargets >= 4)
            caps.shaderCaps |= 0x8;
        if (caps.maxRenderTargets == 8)
            caps.shaderCaps |= 0x18;
        // The deferred paths draw their geometry buffer into four targets at once.
        caps.deviceSupportsDeferred = !E1 && caps.maxRenderTargets >= 4;
        caps.isES2 = E1;
        caps.isDesktopGL = D;
        // Only Vivante GPUs with separate bindings draw through the draw-only target; elsewhere
        // the combined one is used, which binds for reading as well.
        g.drawFramebufferTarget =
            (g.isVivante && g.hasSeparateReadDrawFramebuffers) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
        g.hasClearDepthf =
            ES || (level >= kLevelCore41 && level <= kLevelCore45) || (!c && Ext(kGL_ARB_ES2_compatibility));
        caps.maxRenderTextureSize = GetInt(api, GL_MAX_RENDERBUFFER_SIZE);
        // Comparison sampling of depth textures is core from OpenGL ES 3.0 on; contexts of those
        // levels need not list the ES 2 extension as well.
        caps.hasShadows = caps.hasShadowSamplers = caps.hasNativeShadowMaps = !E1 || Ext(kGL_EXT_shadow_samplers);
    }

    // Vertex formats, indices, buffer mapping, precision, multiview and instancing.
    void CapsDetection::DetectVertexAndDrawFeatures()
    {
        {
            // Only the second entry of the table depends on the context: it becomes 0 where
            // half-float vertex data is not available.
            const uint8_t half = (D || E3 || (E1 && !c && Ext(kGL_OES_vertex_half_float))) ? 10 : 0;
            const uint8_t dims[12] = {15, half, 8, 8, 8, 8, 10, 10, 10, 10, 15, 15};
            // Copies twelve bytes, so the array in the caps record must keep at least that many
            // entries in the same order.
            std::memcpy(caps.vertexFormatDimensions, dims, sizeof(dims));
        }
        caps.builtinBufferFlags = 5;
        caps.hasIndex32 = D || E3 || (E1 && !c && Ext(kGL_OES_element_index_uint));
        // Attribute divisors are core from OpenGL ES 3.0 on.
        caps.hasInstancedVertexStreams = (D || E3) && api.gl.glVertexAttribDivisor != nullptr;
        g.hasMapBufferRange = D || E3 || (E1 && !c && (Ext(kGL_EXT_map_buffer_range) || Ext(kGL_ARB_map_buffer_range)));
        g.hasCopyBuffer = D || E3 || (E1 && !c && Ext(kGL_ARB_copy_buffer));
        g.hasProgramInterfaceQuery = level >= kLevelES31;
        {
            const int generation = ShellServices::Get().DeviceGeneration();
            caps.activeTier = generation > 17 ? 1 : 0;
        }
        if (E1)
        {
            // High precision in fragment shaders is optional in OpenGL ES 2.0. The driver reports
            // zero for range and precision when it is absent, and since the variables start at
            // zero a missing entry point also reads as absent.
            GLint range[2] = {0, 0}, precision = 0;
            if (api.gl.glGetShaderPrecisionFormat)
                api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
            g.hasHighPrecisionFragment = range[0] != 0 || range[1] != 0 || precision != 0;
        }
        else
            g.hasHighPrecisionFragment = true;
        caps.isGLES = ES;
        g.hasShaderTextureLod = E1 ? Ext(kGL_EXT_shader_texture_lod) : true;
        g.hasSyncObjects = level >= kLevelES30;
        // 2D textures read back through a pixel-pack buffer and a fence (AsyncReadbackGLES).
        caps.supportsAsyncGPUReadback = level >= kLevelES30;
        caps.hasLayerFromVertexShader =
            Ext(kGL_NV_viewport_array2) || Ext(kGL_AMD_vertex_shader_layer) || Ext(kGL_ARB_shader_viewport_layer_array);
        g.hasOVRMultiview = E3 && !c && Ext(kGL_OVR_multiview);
        caps.hasOVRMultiviewMultisample = E3 && !c && Ext(kGL_OVR_multiview_multisampled_render_to_texture);
        caps.hasMultisampledTextureArrays = level >= kLevelES31AEP || caps.hasOVRMultiviewMultisample;
        g.vivanteS3TCWorkaround = g.isVivante;
        g.instancingBatchLimit = g.isAdreno ? 128 : -1;
        g.instancingArraySize = g.isAdreno ? 128 : 2;
        g.hasTextureMaxLevel = !E1 || (!c && Ext(kGL_APPLE_texture_max_level));
    }

    // Program types, geometry and tessellation stages, uniforms and vertex attributes.
    void CapsDetection::DetectProgramFeatures()
    {
        g.gpuProgramTypeCount = 0;
        // Appends and counts in one step, so the order of the calls is the order of the list. A
        // desktop 4.3 context ends with 6, 7, 8 and a count of 3, an ES 3.2 context with 4, 3, 2.
        auto addType = [this](int type) { g.gpuProgramTypes[g.gpuProgramTypeCount++] = type; };
        if (D)
        {
            addType(6);
            if (level >= kLevelCore41)
                addType(7);
            if (level >= kLevelCore43)
                addType(8);
        }
        else if (E1)
            addType(5);
        else if (E3)
        {
            addType(4);
            if (level >= kLevelES31)
                addType(3);
            if (level >= kLevelES31AEP)
                addType(2);
        }
        const bool levels3to5 = level >= kLevelES31 && level <= kLevelES32;
        // Every level from ES 3.1 AEP on passes by comparison alone. For plain ES 3.1 the
        // extensions count even in a clamped context, while lower levels also need the context not
        // to be clamped.
        if (level >= kLevelES31AEP ||
            ((levels3to5 || !c) &&
             (Ext(kGL_ARB_geometry_shader4) || Ext(kGL_OES_geometry_shader) || Ext(kGL_EXT_geometry_shader))))
            caps.shaderCaps |= 0x1000;
        g.hasProgramPointSize = D;
        // Unlike geometry shaders, tessellation is not part of desktop 3.2 and 3.3, which need an
        // extension. Both bits of 0x30000 are set together, and hasTessellation later requires
        // both.
        if (InLevels(level, {4, 5}) || (level >= kLevelCore40 && level <= kLevelCore45) ||
            ((levels3to5 || !c) && (Ext(kGL_ARB_tessellation_shader) || Ext(kGL_OES_tessellation_shader) ||
                                    Ext(kGL_EXT_tessellation_shader))))
            caps.shaderCaps |= 0x30000;
        // The limit is asked for only above desktop 3.3; the levels between ES 3.0 and desktop 3.3
        // are given one buffer, higher ones at most four.
        if (E1)
            g.maxTransformFeedbackBuffers = 0;
        else if (level <= kLevelCore33)
            g.maxTransformFeedbackBuffers = 1;
        else
            g.maxTransformFeedbackBuffers = std::min(GetInt(api, 0x8E70 /* MAX_TRANSFORM_FEEDBACK_BUFFERS */), 4);
        g.minBufferPoolSize = 64;
        // OpenGL ES 2.0 reports this limit in vectors of four components, so it is multiplied: 256
        // vectors become 1024 components.
        g.maxVertexUniformComponents =
            E1 ? GetInt(api, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : GetInt(api, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
        g.hasUniformBuffers = D || E3 || (E1 && !c && Ext(kGL_ARB_uniform_buffer_object));
        // Without uniform buffers these fields keep the values from the reset in
        // InitGraphicsCapsGLES, and the constant buffer fields below copy them.
        if (g.hasUniformBuffers)
        {
            g.maxUniformBufferBindings = std::min(GetInt(api, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
            g.maxUniformBlockSize = GetInt(api, GL_MAX_UNIFORM_BLOCK_SIZE);
            g.uniformBufferOffsetAlignment = GetInt(api, GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT);
        }
        caps.maxConstantBufferSize = g.maxUniformBlockSize;
        caps.supportsConstantBuffers = g.hasUniformBuffers;
        caps.minConstantBufferOffsetAlignment = g.uniformBufferOffsetAlignment;
        // Starting words from ShaderCapsForLevelGLES can already contain the instancing bit. It is
        // cleared first so that it ends up set only when uniform buffers, which hold the
        // per-instance values, and instanced draws are both available.
        caps.shaderCaps &= ~0x800u;
        if (g.hasUniformBuffers &&
            (D || E3 ||
             (E1 && !c &&
              (Ext(kGL_NV_draw_instanced) || Ext(kGL_EXT_draw_instanced) || Ext(kGL_ARB_draw_instanced) ||
               HasWebGLExtension(kWebGL_ANGLE_instanced_arrays)))))
            caps.shaderCaps |= 0x800;
        // An instance's values take at least one vector of a uniform block; no draw can read
        // more instances than the largest block holds.
        caps.maxInstancesPerBatch = (caps.shaderCaps & 0x800u) != 0 ? std::max(g.maxUniformBlockSize / 16, 0) : 0;
        // One below the 16 attributes that many drivers report: 16 becomes 15.
        g.maxVertexAttributes = std::min(GetInt(api, GL_MAX_VERTEX_ATTRIBS), 15);
        g.bindBuffersToOwnTargets = g.isMali;
    }

    // Blending, timer queries, clipping and the level's core features the wrappers read.
    void CapsDetection::DetectBlendAndQueryFeatures()
    {
        caps.supportsSeparateRenderTargetBlend =
            InLevels(level, {5}) || (level >= kLevelCore40 && level <= kLevelCore45) ||
            ((level == kLevelCore32 || level == kLevelCore33) && Ext(kGL_ARB_draw_buffers_blend));
        caps.supportsBlendMinMax = E1 ? Ext(kGL_EXT_blend_minmax) : true;
        caps.supportsAdvancedBlendOps =
            InLevels(level, {4, 5}) ||
            (!c && (Ext(kGL_KHR_blend_equation_advanced) || Ext(kGL_NV_blend_equation_advanced)));
        // Coherent blending is a separate extension; no level grants it, unlike the plain advanced
        // operations above.
        caps.supportsAdvancedBlendOpsCoherent =
            !c && (Ext(kGL_KHR_blend_equation_advanced_coherent) || Ext(kGL_NV_blend_equation_advanced_coherent));
        g.hasPolygonMode = D;
        // Must be stored before the next statement, which counts the disjoint query as one way to
        // have timer queries.
        g.hasDisjointTimerQuery = HasDisjointTimerQueryGLES(g, c);
        caps.hasTimerQuery = (level >= kLevelCore33 && level <= kLevelCore45) ||
                             (!c && (Ext(kGL_ARB_timer_query) || Ext(kGL_NV_timer_query) || g.hasDisjointTimerQuery));
        g.hasClipDistance = D || (!c && Ext(kGL_EXT_clip_cull_distance));
        g.hasDepthClamp = D || (!c && Ext(kGL_ARB_depth_clamp));
        if (level >= kLevelES31)
            caps.shaderCaps |= 0x100000;
        g.hasExplicitLocations = InLevels(level, {3, 4, 5, 11, 12, 13});
        caps.hasGPUFences = true;

        // The level's core features the wrappers read.
        g.hasTransformFeedback = !E1;
        g.hasMultisampleTextures = level >= kLevelES31;
        g.hasImmutableFormatQuery = !E1;
        g.hasTextureBaseLevel = !E1;
        g.hasTexture3DWrap = !E1 || caps.supports3DTextures;
        // These three flags are read back from shaderCaps, so they are right only after
        // DetectCompute and DetectProgramFeatures have finished changing it.
        g.hasGeometryShaders = (caps.shaderCaps & 0x1000) != 0;
        g.hasTessellation = (caps.shaderCaps & 0x30000) == 0x30000;
        g.hasCompute = (caps.shaderCaps & 0x4000) != 0;
        // Storage buffers in vertex programs: the texts' version is raised to the context's
        // (3.1 or later at these levels), and OpenGL ES 3.1 may give vertex programs none.
        caps.hasVertexStructuredBuffers =
            g.hasCompute && g.hasExplicitLocations && GetInt(api, GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS) >= 1;
        // Indirect draws came with compute (OpenGL ES 3.1).
        caps.hasIndirectDraw = g.hasCompute;
        g.hasImageCopy = caps.copyTextureSupport != 0;
        // Depends on the target count from DetectDepthAndFramebufferFeatures; a single target
        // needs no explicit list.
        g.needsExplicitDrawBuffers = g.hasMRT && caps.maxRenderTargets > 1;
    }

    // The order follows the data: the framebuffer step supplies the target count, the program step
    // the geometry, tessellation and instancing bits, and the last step turns these into flags.
    void CapsDetection::DetectLimitsAndFeatures()
    {
        DetectTextureLimits();
        DetectDepthAndFramebufferFeatures();
        DetectVertexAndDrawFeatures();
        DetectProgramFeatures();
        DetectBlendAndQueryFeatures();
    }
} // namespace

// Takes the requested level in and hands the usable level back through the same reference. A
// context must be current, and the extension lists behind HasExtension and HasWebGLExtension must
// be ready, because most steps depend on them.
void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int& level,
                          const std::vector<std::string_view>& extensions)
{
    // Resets only the OpenGL-specific record, so fields of caps that no step writes keep what the
    // caller put there.
    g = GraphicsCapsGLES();
    // Switched before detection begins, so code that calls GetGraphicsCapsGLES meanwhile sees a
    // partly filled record.
    s_CurrentCaps = &g;
    DetectVersionAndLevel(api, caps, g, level);
    // Built only now because its constructor fixes the level and the family flags.
    CapsDetection detection(api, caps, g, level, extensions);
    detection.SetLevelDefaults();
    detection.ReadDriverStrings();
    detection.SetClipDepthConvention();
    detection.DetectGpuFamily();
    detection.SetFramebufferLoadWorkaround();
    detection.DetectMipRenderingAndMemory();
    detection.DetectCompute();
    detection.DetectIndirectDrawing();
    detection.LogDeviceDescription();
    detection.DetectMultisampling();
    detection.DetectTextureFeatures();
    detection.DetectLimitsAndFeatures();
    const bool D = detection.D;
    // Has to follow the detection steps: the table reads the texture, depth, shadow and sparse
    // flags as well as the compute bit.
    InitFormatUsage(api, caps, g, level);
    caps.hasExplicitLocationsGeneral = g.hasExplicitLocations;
    // The first match wins: desktop takes 1 even when multiview or layer output from vertex
    // shaders is also present, and multiview is preferred to layer output.
    if (D)
        caps.stereoRenderingSupport = 1;
    else if (g.hasOVRMultiview)
        caps.stereoRenderingSupport = 3;
    else if (caps.hasLayerFromVertexShader)
        caps.stereoRenderingSupport = 2;
    else
        caps.stereoRenderingSupport = 0;
    caps.supportsLinearRendering = caps.hasSRGBTextures;
    // Both eyes in one pass: side by side in a double-wide texture needs only per-eye
    // viewports (every OpenGL ES 3 level); instanced into the slices of an array needs the
    // OpenGL ES 3.2 stereo variants, whose geometry stage picks each eye's slice of a layered
    // target.
    caps.singlePassStereoMode = IsES3LevelGLES(level) ? kStereoRenderingSinglePass : kStereoRenderingMultiPass;
    // Besides the level and the geometry stage, the entry point that attaches a whole layered
    // texture must have been loaded.
    caps.supportsInstancedStereo =
        level == kLevelES32 && g.hasGeometryShaders && api.gl.glFramebufferTexture != nullptr;
}

// Call after InitGraphicsCapsGLES, since it reads the render bits and maxSamples found there and
// only adds to the usage words. No OpenGL error should be pending on entry, because the first
// format asked about would take it for its own refusal.
void AddMultisampleUsage(ApiGLES& api, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = GetGraphicsCapsGLES();
    // Formats that share an internal format (a layout and its swizzled twin) share its
    // answer: the driver is asked once for each, each query costing tens of microseconds.
    std::vector<std::pair<uint32_t, GLint>> asked;
    for (uint32_t r = 0; r < kGraphicsFormatCount; ++r)
    {
        // Formats that cannot be rendered to get no sample bits, which also saves a driver query
        // for each.
        if ((caps.formatUsage[r] & (1u << kUsageRender)) == 0)
            continue;
        int n = 0;
        // A limit of 1 means no multisampling, so no bit is added.
        if (g.maxSamples == 1)
            n = 0;
        else if (g.level != kLevelES20)
        {
            GLint value = 0;
            // An internal format of 0 is never sent to the driver and gives no samples.
            const uint32_t internalFormat = api.translate().GetFormatDesc(r).internalFormat;
            if (api.gl.glGetInternalformativ && internalFormat != 0)
            {
                auto known = std::find_if(asked.begin(), asked.end(),
                                          [internalFormat](const std::pair<uint32_t, GLint>& entry)
                                          { return entry.first == internalFormat; });
                if (known != asked.end())
                    value = known->second;
                else
                {
                    // GL_SAMPLES lists the supported counts from highest to lowest, so asking for
                    // one value returns the maximum for the format.
                    api.gl.glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, 1, &value);
                    // A format the driver cannot render to (sRGB without alpha on OpenGL ES)
                    // is refused with an error: no samples, and no error left behind.
                    if (api.gl.glGetError && api.gl.glGetError() != GL_NO_ERROR)
                        value = 0;
                    // Refusals are remembered as 0 as well, so a format the driver rejects is not
                    // asked about again by its twin.
                    asked.emplace_back(internalFormat, value);
                }
            }
            // Keeps the per-format answer within the context's limit: 8 from the driver with a
            // maxSamples of 4 gives 4.
            n = std::min(int(value), g.maxSamples);
        }
        else
            n = g.maxSamples;
        // Each step includes the bits of the smaller counts: 0x800 for 2 samples, then 0x1000 for
        // 4, 0x2000 for 8 and 0x4000 for 16. A count of 4 adds 0x1800, so a test for 2 samples
        // succeeds as well; 0 or 1 adds nothing.
        if (n >= 16)
            caps.formatUsage[r] |= 0x7800;
        else if (n >= 8)
            caps.formatUsage[r] |= 0x3800;
        else if (n >= 4)
            caps.formatUsage[r] |= 0x1800;
        else if (n >= 2)
            caps.formatUsage[r] |= 0x800;
    }
}

/*
 * Resolves shader property names to integer identities, fits distance-field effects into a
 * material's gradient range, and turns the result into glyph padding. Everything starts from
 * GetShaderPropertyIDs, which fills the shared identity array on first use; ID calls it too, so an
 * entry point works before the static constructor has run. The padding path runs
 * UpdateShaderRatios first, because the effect values it then reads are multiplied by the ratios
 * just written. Asking for the padding of a distance-field material therefore also modifies that
 * material.
 */
#include "ShaderUtilities.h"

#include "KolviEngine/Mathf.h"
#include "TextMeshTables.h"

#include <cmath>

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(ShaderUtilities, "Zavazozizu.dll", "Zavazozizu", "ShaderUtilities", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_PropertyIDs, xk::FA_Private)
    XK_STATIC_FIELD(Keyword_Bevel, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_Glow, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_Underlay, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_Ratios, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_MASK_SOFT, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_MASK_HARD, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_MASK_TEX, xk::FA_Public)
    XK_STATIC_FIELD(Keyword_Outline, xk::FA_Public)
    XK_STATIC_FIELD(ShaderTag_ZTestMode, xk::FA_Public)
    XK_STATIC_FIELD(ShaderTag_CullMode, xk::FA_Public)
    XK_STATIC_FIELD(m_clamp, xk::FA_Private)
    XK_STATIC_FIELD(isInitialized, xk::FA_Public)
    XK_STATIC_FIELD(k_ShaderRef_MobileSDF, xk::FA_Private)
    XK_STATIC_FIELD(k_ShaderRef_MobileBitmap, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(GetShaderPropertyIDs, xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_ShaderRef_MobileSDF, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_ShaderRef_MobileBitmap, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(UpdateShaderRatios, xk::MA_Public | xk::MA_Static)
    XK_METHOD(GetFontExtent, xk::MA_Public | xk::MA_Static)
    XK_METHOD(IsMaskingEnabled, xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(GetPadding, float(Ref<Material>, bool, bool), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(GetPadding, float(Ref<xk::Array<Ref<Material>>>, bool, bool), xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    // The position in this list is the slot number, so the order must match the Slot enum and the
    // indices in kFetchOrder. An added name needs kPropertyCount and kFetchOrder extended with it.
    // A list shorter than kPropertyCount would still compile and leave null pointers at the end,
    // which Name would then read.
    const char16_t* const ShaderUtilities::kPropertyNames[kPropertyCount] = {
        u"_MainTex",
        u"_FaceTex",
        u"_FaceColor",
        u"_FaceDilate",
        u"_Shininess",
        u"_UnderlayColor",
        u"_UnderlayOffsetX",
        u"_UnderlayOffsetY",
        u"_UnderlayDilate",
        u"_UnderlaySoftness",
        u"_WeightNormal",
        u"_WeightBold",
        u"_OutlineTex",
        u"_OutlineWidth",
        u"_OutlineSoftness",
        u"_OutlineColor",
        u"_Padding",
        u"_GradientScale",
        u"_ScaleX",
        u"_ScaleY",
        u"_PerspectiveFilter",
        u"_Sharpness",
        u"_TextureWidth",
        u"_TextureHeight",
        u"_Bevel",
        u"_GlowColor",
        u"_GlowOffset",
        u"_GlowPower",
        u"_GlowOuter",
        u"_LightAngle",
        u"_Cube",
        u"_EnvMatrix",
        u"_EnvMatrixRotation",
        u"_MaskCoord",
        u"_ClipRect",
        u"_MaskSoftnessX",
        u"_MaskSoftnessY",
        u"_VertexOffsetX",
        u"_VertexOffsetY",
        u"_UseClipRect",
        u"_Stencil",
        u"_StencilOp",
        u"_StencilComp",
        u"_StencilReadMask",
        u"_StencilWriteMask",
        u"_ShaderFlags",
        u"_ScaleRatioA",
        u"_ScaleRatioB",
        u"_ScaleRatioC",
    };

    namespace
    {
        Ref<System::String> Name(const char16_t* text)
        {
            // The length is counted in UTF-16 units up to the terminator, so the text must be
            // non-null and zero-terminated.
            return xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text)));
        }
    } // namespace

    void ShaderUtilities::cctor()
    {
        Keyword_Bevel = u"BEVEL_ON"_s;
        Keyword_Glow = u"GLOW_ON"_s;
        Keyword_Underlay = u"UNDERLAY_ON"_s;
        Keyword_Ratios = u"RATIOS_OFF"_s;
        Keyword_MASK_SOFT = u"MASK_SOFT"_s;
        Keyword_MASK_HARD = u"MASK_HARD"_s;
        Keyword_MASK_TEX = u"MASK_TEX"_s;
        Keyword_Outline = u"OUTLINE_ON"_s;
        ShaderTag_ZTestMode = u"_ZTestMode"_s;
        ShaderTag_CullMode = u"_CullMode"_s;
        m_clamp = 1.0f;
        isInitialized = false;
        // Has to come last: the keywords must be set, or the null test in GetShaderPropertyIDs
        // would call back into this constructor, and the flag must be false, or an existing array
        // would be kept.
        GetShaderPropertyIDs();
    }

    // Fills the identity array once and looks up both mobile shaders. Later calls cost only the
    // first test, which is why the other methods call this freely.
    void ShaderUtilities::GetShaderPropertyIDs()
    {
        if (isInitialized && s_PropertyIDs.raw())
            return;
        // A null keyword means the static constructor has not run yet. It calls this method again,
        // and that inner call does the filling.
        if (!Keyword_Ratios.raw())
            cctor();
        // True when the constructor call above has already filled the array; without this test the
        // outer call would allocate and resolve everything a second time.
        if (isInitialized && s_PropertyIDs.raw())
            return;
        isInitialized = true;
        s_PropertyIDs = xk::Array<int32_t>::New(kPropertyCount);
        // The fetch order is part of the package's behaviour; the identities do not depend on it.
        static constexpr int32_t kFetchOrder[kPropertyCount] = {
            0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
            29, 30, 31, 32, 25, 26, 27, 28, 33, 34, 39, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48};
        // Each identity is stored under its slot and not its position in the loop: the 26th fetch
        // is slot 29, "_LightAngle". The order must name each slot exactly once, or an entry would
        // stay unresolved.
        for (int32_t slot : kFetchOrder)
            (*s_PropertyIDs)[slot] = Shader::PropertyToID(Name(kPropertyNames[slot]));
        if (!k_ShaderRef_MobileSDF)
            k_ShaderRef_MobileSDF = Shader::Find(Name(kMobileSdfShaderName));
        if (!k_ShaderRef_MobileBitmap)
            k_ShaderRef_MobileBitmap = Shader::Find(Name(kMobileBitmapShaderName));
    }

    // The returned identity comes from Shader::PropertyToID at run time; the slot number itself
    // must not be passed to a material.
    int32_t ShaderUtilities::ID(Slot slot)
    {
        GetShaderPropertyIDs();
        return (*s_PropertyIDs)[slot];
    }

    Ref<Shader> ShaderUtilities::get_ShaderRef_MobileSDF()
    {
        // A failed lookup is not remembered: while the reference is null, each call searches
        // again, so a shader that becomes available later is still found.
        if (!k_ShaderRef_MobileSDF)
            k_ShaderRef_MobileSDF = Shader::Find(Name(kMobileSdfShaderName));
        return k_ShaderRef_MobileSDF;
    }

    Ref<Shader> ShaderUtilities::get_ShaderRef_MobileBitmap()
    {
        if (!k_ShaderRef_MobileBitmap)
            k_ShaderRef_MobileBitmap = Shader::Find(Name(kMobileBitmapShaderName));
        return k_ShaderRef_MobileBitmap;
    }

    // Scans the material's keyword array in order. A null array counts as no keywords, but the
    // material itself must be non-null.
    bool ShaderUtilities::HasKeyword(Ref<Material> material, Ref<System::String> keyword)
    {
        Ref<xk::Array<Ref<System::String>>> keywords = material->get_shaderKeywords();
        for (int32_t i = 0; keywords.raw() && i < keywords->get_Length(); ++i)
            if (System::String::op_Equality((*keywords)[i], keyword))
                return true;
        return false;
    }

    // Writes scale ratios A (face and outline), B (glow) and C (underlay) into the material, which
    // must be non-null. B and C are written only when the material has the matching offset
    // property. With the RATIOS_OFF keyword, the ratios written are 1.
    void ShaderUtilities::UpdateShaderRatios(Ref<Material> material)
    {
        GetShaderPropertyIDs();
        // Without a positive distance range there is nothing to fit the effects into: the
        // ratios stay as they are (the shaders default them to 1).
        if (!material->HasProperty(ID(GradientScale)))
            return;
        const float scale = material->GetFloat(ID(GradientScale));
        // Written as a negation so that NaN is rejected along with zero and negative values; the
        // scale is a divisor below.
        if (!(scale > 0))
            return;
        const bool ratiosOn = !HasKeyword(material, Keyword_Ratios);
        const float dilate = material->GetFloat(ID(FaceDilate));
        const float outline = material->GetFloat(ID(OutlineWidth));
        const float softness = material->GetFloat(ID(OutlineSoftness));
        // Takes the heavier of the normal and bold weights, so one ratio serves both styles. A
        // weight of 1 counts as 0.25 of dilation.
        const float weight = std::max(material->GetFloat(ID(WeightNormal)), material->GetFloat(ID(WeightBold))) * 0.25f;
        const float base = dilate + weight;
        // The floor of 1 means effects are shrunk only when their sum exceeds the range. With
        // scale 10, outline 0.6, base 0.5 and softness 0.1, t is 1.2 and the ratio is 9 / 12 =
        // 0.75, which brings the sum down to 0.9.
        float t = std::max(1.0f, outline + base + softness);
        material->SetFloat(ID(ScaleRatioA), ratiosOn ? (scale - m_clamp) / (scale * t) : 1.0f);
        // The part of the range the dilated face already uses, which glow and underlay cannot
        // have. With scale 10 and base 0.5 it is 4.5, leaving (9 - 4.5) / 10 = 0.45 when t is 1. A
        // base above 1 would leave less than nothing, hence the max with 0 below.
        const float range = base * (scale - m_clamp);
        if (material->HasProperty(ID(GlowOffset)))
        {
            t = std::max(1.0f, material->GetFloat(ID(GlowOffset)) + material->GetFloat(ID(GlowOuter)));
            material->SetFloat(ID(ScaleRatioB),
                               ratiosOn ? std::max(0.0f, scale - m_clamp - range) / (scale * t) : 1.0f);
        }
        if (material->HasProperty(ID(UnderlayOffsetX)))
        {
            // Only the distance of the shift matters for the fit, so the sign is dropped and the
            // larger axis counts.
            const float ox = std::fabs(material->GetFloat(ID(UnderlayOffsetX)));
            const float oy = std::fabs(material->GetFloat(ID(UnderlayOffsetY)));
            t = std::max(1.0f, std::max(ox, oy) + material->GetFloat(ID(UnderlayDilate)) +
                                   material->GetFloat(ID(UnderlaySoftness)));
            material->SetFloat(ID(ScaleRatioC),
                               ratiosOn ? std::max(0.0f, scale - m_clamp - range) / (scale * t) : 1.0f);
        }
    }

    // True when the material has the clip rectangle property and at least one of the three mask
    // keywords. A null material gives false.
    bool ShaderUtilities::IsMaskingEnabled(Ref<Material> material)
    {
        GetShaderPropertyIDs();
        if (!material || !material->HasProperty(ID(ClipRect)))
            return false;
        if (HasKeyword(material, Keyword_MASK_SOFT) || HasKeyword(material, Keyword_MASK_HARD))
            return true;
        return HasKeyword(material, Keyword_MASK_TEX);
    }

    namespace
    {
        // Steps 4 to 8 of the padding of one material, carried over `pad` and the effect values.
        struct PadValues
        {
            // The zeros make a property missing from the first material contribute nothing; in a
            // list, a missing property keeps the value of an earlier material.
            float ratioA = 0, dilate = 0, softness = 0, outline = 0, ratioB = 0, glowOffset = 0, glowOuter = 0,
                  ratioC = 0, ox = 0, oy = 0, ud = 0, us = 0;
        };

        void AccumulatePadding(Ref<Material> m, float extra, PadValues& v, float pad[4])
        {
            using SU = ShaderUtilities;
            // Must precede the reads below, which take the ratios back from the material.
            SU::UpdateShaderRatios(m);
            auto get = [&](SU::Slot s, float& out, float factor)
            {
                // A missing property leaves the carried value untouched instead of clearing it.
                // Each ratio has to be fetched before the values it multiplies, since the factor
                // is passed by value.
                if (m->HasProperty(SU::ID(s)))
                    out = m->GetFloat(SU::ID(s)) * factor;
            };
            get(SU::ScaleRatioA, v.ratioA, 1);
            get(SU::FaceDilate, v.dilate, v.ratioA);
            get(SU::OutlineSoftness, v.softness, v.ratioA);
            get(SU::OutlineWidth, v.outline, v.ratioA);
            float uniform = v.outline + v.softness + v.dilate;
            if (m->HasProperty(SU::ID(SU::GlowOffset)) && SU::HasKeyword(m, SU::Keyword_Glow))
            {
                get(SU::ScaleRatioB, v.ratioB, 1);
                get(SU::GlowOffset, v.glowOffset, v.ratioB);
                get(SU::GlowOuter, v.glowOuter, v.ratioB);
            }
            // Outside the keyword test on purpose of the carried values: glow taken from an
            // earlier material in a list still counts here.
            uniform = std::max(uniform, v.dilate + v.glowOffset + v.glowOuter);
            if (m->HasProperty(SU::ID(SU::UnderlaySoftness)) && SU::HasKeyword(m, SU::Keyword_Underlay))
            {
                get(SU::ScaleRatioC, v.ratioC, 1);
                get(SU::UnderlayOffsetX, v.ox, v.ratioC);
                get(SU::UnderlayOffsetY, v.oy, v.ratioC);
                get(SU::UnderlayDilate, v.ud, v.ratioC);
                get(SU::UnderlaySoftness, v.us, v.ratioC);
                const float u = v.dilate + v.ud + v.us;
                // The sides are left, bottom, right and top in effect: a positive offset widens
                // the side it points to and narrows the opposite one. With u 0.3 and ox 0.2,
                // pad[0] is offered 0.1 and pad[2] 0.5.
                pad[0] = std::max(pad[0], u - v.ox);
                pad[1] = std::max(pad[1], u - v.oy);
                pad[2] = std::max(pad[2], u + v.ox);
                pad[3] = std::max(pad[3], u + v.oy);
            }
            // Pads are fractions of the gradient range, capped at 1. As they never drop below 0,
            // an extra of 4 always yields the full range.
            for (int k = 0; k < 4; ++k)
                pad[k] = std::min(std::max(pad[k], uniform) + extra, 1.0f);
        }
    } // namespace

    float ShaderUtilities::GetPadding(Ref<Material> material, bool enableExtraPadding, bool)
    {
        GetShaderPropertyIDs();
        if (!material)
            return 0;
        int32_t extra = enableExtraPadding ? 4 : 0;
        if (!material->HasProperty(ID(GradientScale)))
        {
            // A material without a gradient scale uses its own padding, truncated to a whole
            // number: 2.9 with the extra 4 gives 6.
            if (material->HasProperty(ID(Padding)))
                extra += int32_t(material->GetFloat(ID(Padding)));
            return float(extra);
        }
        float pad[4] = {0, 0, 0, 0};
        PadValues values;
        AccumulatePadding(material, float(extra), values, pad);
        const float scale = material->GetFloat(ID(GradientScale));
        // Turns fractions into texels; the widest side then serves all four. Scale 5 with an
        // outline of 0.2 gives 0.2 x 0.8 x 5 + 1.25 = 2.05.
        for (float& p : pad)
            p *= scale;
        return std::max(pad[3], std::max(pad[2], std::max(pad[0], pad[1]))) + 1.25f;
    }

    // One padding for a whole list, led by its first entry: a null or empty list, or a null first
    // entry, gives 0.
    float ShaderUtilities::GetPadding(Ref<xk::Array<Ref<Material>>> materials, bool enableExtraPadding, bool)
    {
        GetShaderPropertyIDs();
        if (!materials.raw() || materials->get_Length() == 0)
            return 0;
        const float extra = enableExtraPadding ? 4.0f : 0.0f;
        Ref<Material> first = (*materials)[0];
        if (!first)
            return 0;
        // The first material's padding property settles the answer for the list, and its fraction
        // is kept: 2.9 with the extra 4 gives 6.9.
        if (first->HasProperty(ID(Padding)))
            return extra + first->GetFloat(ID(Padding));
        float pad[4] = {0, 0, 0, 0};
        PadValues values;
        // Later null entries are skipped. The pads and effect values carry from one material to
        // the next, so the order of the list can affect the result.
        for (int32_t i = 0; i < materials->get_Length(); ++i)
            if ((*materials)[i])
                AccumulatePadding((*materials)[i], extra, values, pad);
        // The first material's gradient scale converts the pads of the whole list.
        const float scale = first->GetFloat(ID(GradientScale));
        for (float& p : pad)
            p *= scale;
        return std::max(pad[3], std::max(pad[2], std::max(pad[0], pad[1]))) + 0.25f;
    }
} // namespace Zavazozizu

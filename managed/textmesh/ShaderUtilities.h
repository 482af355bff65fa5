#pragma once
// Zavazozizu.ShaderUtilities: how the text package talks to the materials of its text
// shaders. The shader property identities are resolved once; the two mobile text shaders
// are found by name; the scale ratios keep distance-field effects inside the glyph's
// distance range; the padding (in atlas texels) a material needs around each glyph quad.
// A material without a positive gradient scale keeps its ratios (there is no distance
// range to fit). Main thread only.

#include "KolviEngine/Shader.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"

namespace Zavazozizu
{
    using KolviEngine::Material;
    using KolviEngine::Shader;
    using xk::Ref;

    class ShaderUtilities : public System::Object
    {
        XK_CLASS(ShaderUtilities, System::Object)
      public:
        static constexpr int32_t kPropertyCount = 49;
        // The property names by slot, and the names of the text shaders.
        static const char16_t* const kPropertyNames[kPropertyCount];
        static constexpr const char16_t* kMobileSdfShaderName = u"TextMesh/Mobile Distance Field";
        static constexpr const char16_t* kMobileBitmapShaderName = u"TextMesh/Mobile Bitmap";
        static constexpr const char16_t* kSpriteShaderName = u"TextMesh/Sprite";

        // Slots with roles of their own.
        enum Slot : int32_t
        {
            MainTex = 0,
            FaceColor = 2,
            FaceDilate = 3,
            UnderlayOffsetX = 6,
            UnderlayOffsetY = 7,
            UnderlayDilate = 8,
            UnderlaySoftness = 9,
            WeightNormal = 10,
            WeightBold = 11,
            OutlineWidth = 13,
            OutlineSoftness = 14,
            OutlineColor = 15,
            Padding = 16,
            GradientScale = 17,
            PerspectiveFilter = 20,
            TextureWidth = 22,
            TextureHeight = 23,
            GlowOffset = 26,
            GlowOuter = 28,
            EnvMap = 30,
            EnvMatrix = 31,
            EnvMatrixRotation = 32,
            ClipRect = 34,
            MaskSoftnessX = 35,
            MaskSoftnessY = 36,
            StencilID = 40,
            StencilComp = 42,
            ScaleRatioA = 46,
            ScaleRatioB = 47,
            ScaleRatioC = 48,
        };

        static inline constinit Ref<xk::Array<int32_t>> s_PropertyIDs;
        static inline constinit Ref<System::String> Keyword_Bevel;
        static inline constinit Ref<System::String> Keyword_Glow;
        static inline constinit Ref<System::String> Keyword_Underlay;
        static inline constinit Ref<System::String> Keyword_Ratios;
        static inline constinit Ref<System::String> Keyword_MASK_SOFT;
        static inline constinit Ref<System::String> Keyword_MASK_HARD;
        static inline constinit Ref<System::String> Keyword_MASK_TEX;
        static inline constinit Ref<System::String> Keyword_Outline;
        static inline constinit Ref<System::String> ShaderTag_ZTestMode;
        static inline constinit Ref<System::String> ShaderTag_CullMode;
        static inline float m_clamp = 1.0f;
        static inline bool isInitialized = false;
        static inline constinit Ref<Shader> k_ShaderRef_MobileSDF;
        static inline constinit Ref<Shader> k_ShaderRef_MobileBitmap;

        static void cctor();
        static void GetShaderPropertyIDs();
        static int32_t ID(Slot slot);
        static Ref<Shader> get_ShaderRef_MobileSDF();
        static Ref<Shader> get_ShaderRef_MobileBitmap();
        static void UpdateShaderRatios(Ref<Material> material);
        // The text shaders draw no effect beyond the glyph's own extent.
        static KolviEngine::Vector4 GetFontExtent(Ref<Material>) { return KolviEngine::Vector4(0, 0, 0, 0); }
        static bool IsMaskingEnabled(Ref<Material> material);
        static float GetPadding(Ref<Material> material, bool enableExtraPadding, bool isBold);
        static float GetPadding(Ref<xk::Array<Ref<Material>>> materials, bool enableExtraPadding, bool isBold);
        static bool HasKeyword(Ref<Material> material, Ref<System::String> keyword);
    };
} // namespace Zavazozizu

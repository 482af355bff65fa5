#pragma once
// The materials of one layout and the package's asset registry.
//
// MaterialReference: one record per distinct material a layout draws with (the font asset's
// own, a fallback font's, a material or font chosen by markup); its index is also that of the
// mesh buffer and the sub-mesh object that draw it. A component keeps them in an array with
// a map from the material's instance ID to its index; the add operations never make a second
// record for one material and grow the array (by the text package's growth rule) when it is
// full.
//
// MaterialReferenceManager: the registry that markup finds named assets in again after their
// first load, four maps keyed by 32-bit name hashes (font assets, sprite assets, materials,
// colour gradients). It lives for the process and only grows. A hash registered once keeps
// its first entry: registering a second asset or material under it changes nothing. Main
// thread only.

#include "GLR_ColorGradient.h"
#include "GLR_FontAsset.h"

namespace Zavazozizu
{
    class GLR_SpriteAsset;

    struct MaterialReference
    {
        XK_STRUCT(MaterialReference)
        int32_t index = 0;
        Ref<GLR_FontAsset> fontAsset;
        Ref<GLR_SpriteAsset> spriteAsset;
        Ref<Material> material;
        bool isDefaultMaterial = false;
        bool isFallbackMaterial = false;
        Ref<Material> fallbackMaterial;
        float padding = 0;
        int32_t referenceCount = 0;

        MaterialReference() = default;
        MaterialReference(int32_t index, Ref<GLR_FontAsset> fontAsset, Ref<GLR_SpriteAsset> spriteAsset,
                          Ref<Material> material, float padding);

        using Table = Ref<xk::Array<MaterialReference>>;
        using Lookup = Ref<xk::Dictionary<int32_t, int32_t>>;

        // Whether an entry before the first without a font asset uses `fontAsset`.
        static bool Contains(Table materialReferences, Ref<GLR_FontAsset> fontAsset);
        // The index of the material's record, added for the font asset when the map has none.
        static int32_t AddMaterialReference(Ref<Material> material, Ref<GLR_FontAsset> fontAsset,
                                            Table& materialReferences, Lookup materialReferenceIndexLookup);
        // The same for a sprite asset's material: the font asset is that of entry 0.
        static int32_t AddMaterialReference(Ref<Material> material, Ref<GLR_SpriteAsset> spriteAsset,
                                            Table& materialReferences, Lookup materialReferenceIndexLookup);
    };

    class MaterialReferenceManager : public System::Object
    {
        XK_CLASS(MaterialReferenceManager, System::Object)
      public:
        Ref<xk::Dictionary<int32_t, Ref<Material>>> m_FontMaterialReferenceLookup;
        Ref<xk::Dictionary<int32_t, Ref<GLR_FontAsset>>> m_FontAssetReferenceLookup;
        Ref<xk::Dictionary<int32_t, Ref<GLR_SpriteAsset>>> m_SpriteAssetReferenceLookup;
        Ref<xk::Dictionary<int32_t, Ref<GLR_ColorGradient>>> m_ColorGradientReferenceLookup;

        static inline constinit Ref<MaterialReferenceManager> s_Instance;

        void ctor();
        static Ref<MaterialReferenceManager> get_instance();

        static void AddFontAsset(Ref<GLR_FontAsset> fontAsset);
        static void AddSpriteAsset(Ref<GLR_SpriteAsset> spriteAsset);
        static void AddSpriteAsset(int32_t hashCode, Ref<GLR_SpriteAsset> spriteAsset);
        static void AddFontMaterial(int32_t hashCode, Ref<Material> material);
        static void AddColorGradientPreset(int32_t hashCode, Ref<GLR_ColorGradient> gradient);
        static bool Contains(Ref<GLR_FontAsset> fontAsset);
        static bool Contains(Ref<GLR_SpriteAsset> spriteAsset);
        static bool TryGetFontAsset(int32_t hashCode, Ref<GLR_FontAsset>& fontAsset);
        static bool TryGetSpriteAsset(int32_t hashCode, Ref<GLR_SpriteAsset>& spriteAsset);
        static bool TryGetColorGradientPreset(int32_t hashCode, Ref<GLR_ColorGradient>& gradient);
        static bool TryGetMaterial(int32_t hashCode, Ref<Material>& material);
    };
} // namespace Zavazozizu

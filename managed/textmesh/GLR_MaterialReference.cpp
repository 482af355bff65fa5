/*
 * Gives each distinct material of a layout a small index and keeps a process-wide registry that
 * maps name hashes to loaded assets. Both AddMaterialReference overloads share one numbering: the
 * lookup's entry count is the next free index, and the record is written in place at that index in
 * the caller's table. Clearing the lookup therefore restarts the numbering at 0 and later adds
 * overwrite old records. The registry is a singleton made on first use; its static add methods
 * keep the first entry under a hash, and its TryGet methods null their output before looking.
 */
#include "GLR_MaterialReference.h"

#include "GLR_SpriteAsset.h"
#include "GLR_TextInfo.h"
#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_STRUCT(MaterialReference, "Zavazozizu.dll", "Zavazozizu", "MaterialReference", xk::TA_Public)
    XK_FIELD(index, xk::FA_Public)
    XK_FIELD(fontAsset, xk::FA_Public)
    XK_FIELD(spriteAsset, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(isDefaultMaterial, xk::FA_Public)
    XK_FIELD(isFallbackMaterial, xk::FA_Public)
    XK_FIELD(fallbackMaterial, xk::FA_Public)
    XK_FIELD(padding, xk::FA_Public)
    XK_FIELD(referenceCount, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(MaterialReferenceManager, "Zavazozizu.dll", "Zavazozizu", "MaterialReferenceManager", xk::TA_Public)
    XK_FIELD(m_FontMaterialReferenceLookup, xk::FA_Private)
    XK_FIELD(m_FontAssetReferenceLookup, xk::FA_Private)
    XK_FIELD(m_SpriteAssetReferenceLookup, xk::FA_Private)
    XK_FIELD(m_ColorGradientReferenceLookup, xk::FA_Private)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(AddFontAsset, void(Ref<Zavazozizu::GLR_FontAsset>), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(AddFontMaterial, void(int32_t, Ref<KolviEngine::Material>), xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // A null reference gives 0, so null materials share the one lookup key 0, and comparing
        // two nulls by ID counts them as equal.
        int32_t InstanceID(Ref<KolviEngine::Object> object)
        {
            return object ? object->GetInstanceID() : 0;
        }

        // Adds `value` under `key` unless the key is registered: the first entry stays.
        template <class V> void AddFirst(Ref<xk::Dictionary<int32_t, V>> map, int32_t key, V value)
        {
            if (!map->ContainsKey(key))
                map->Add(key, value);
        }

        // Makes `index` valid, also for a table that was not allocated yet. The table is taken by
        // reference because growing can replace the array: with length 4 and index 4 it asks for
        // at least 5 entries.
        void MakeRoom(MaterialReference::Table& table, int32_t index)
        {
            if (!table.raw() || table->get_Length() <= index)
                GLR_TextInfo::Resize(table, index + 1);
        }
    } // namespace

    // The material is the default one when its instance ID is that of the font asset's own
    // material. The null tests come first because two missing materials would otherwise match as 0
    // == 0.
    MaterialReference::MaterialReference(int32_t index_, Ref<GLR_FontAsset> fontAsset_,
                                         Ref<GLR_SpriteAsset> spriteAsset_, Ref<Material> material_, float padding_)
        : index(index_), fontAsset(fontAsset_), spriteAsset(spriteAsset_), material(material_),
          isDefaultMaterial(fontAsset_ && material_ && InstanceID(material_) == InstanceID(fontAsset_->material)),
          padding(padding_)
    {
    }

    bool MaterialReference::Contains(Table materialReferences, Ref<GLR_FontAsset> fontAsset)
    {
        const int32_t id = InstanceID(fontAsset);
        for (int32_t i = 0; materialReferences.raw() && i < materialReferences->get_Length(); ++i)
        {
            Ref<GLR_FontAsset> entry = (*materialReferences)[i].fontAsset;
            // Records are filled from index 0 without gaps, so the first one with no font asset
            // ends the used part; entries after it are not looked at.
            if (!entry)
                return false;
            if (entry->GetInstanceID() == id)
                return true;
        }
        return false;
    }

    // A known material returns its index at once and its record stays untouched, even when
    // `fontAsset` differs from the recorded one. A new material in a lookup of 2 entries gets
    // index 2, and the table is grown to hold at least 3.
    int32_t MaterialReference::AddMaterialReference(Ref<Material> material, Ref<GLR_FontAsset> fontAsset,
                                                    Table& materialReferences, Lookup lookup)
    {
        const int32_t id = InstanceID(material);
        int32_t index = 0;
        if (lookup->TryGetValue(id, index))
            return index;
        // The count has to be read before the insertion; read afterwards it would be one too high
        // and leave a gap in the table.
        index = lookup->get_Count();
        lookup->set_Item(id, index);
        MakeRoom(materialReferences, index);
        // This reference into the array is taken only after MakeRoom, since growing may put
        // another array in the table's place.
        MaterialReference& entry = (*materialReferences)[index];
        entry.index = index;
        entry.fontAsset = fontAsset;
        entry.spriteAsset = nullptr;
        entry.material = material;
        entry.isDefaultMaterial = fontAsset && id == InstanceID(fontAsset->material);
        entry.referenceCount = 0;
        return index;
    }

    int32_t MaterialReference::AddMaterialReference(Ref<Material> material, Ref<GLR_SpriteAsset> spriteAsset,
                                                    Table& materialReferences, Lookup lookup)
    {
        const int32_t id = InstanceID(material);
        int32_t index = 0;
        if (lookup->TryGetValue(id, index))
            return index;
        index = lookup->get_Count();
        lookup->set_Item(id, index);
        MakeRoom(materialReferences, index);
        MaterialReference& entry = (*materialReferences)[index];
        entry.index = index;
        // A sprite record borrows the font asset of record 0, so the layout's main font must have
        // been added first. It also keeps Contains from ending its scan at a sprite record.
        entry.fontAsset = (*materialReferences)[0].fontAsset;
        entry.spriteAsset = spriteAsset;
        entry.material = material;
        // UploadMesh copies this flag to the sub-mesh, where AssignSharedMaterials replaces
        // default materials only; sprite materials count as replaceable.
        entry.isDefaultMaterial = true;
        entry.referenceCount = 0;
        return index;
    }

    void MaterialReferenceManager::ctor()
    {
        m_FontMaterialReferenceLookup = xk::New<xk::Dictionary<int32_t, Ref<Material>>>();
        m_FontAssetReferenceLookup = xk::New<xk::Dictionary<int32_t, Ref<GLR_FontAsset>>>();
        m_SpriteAssetReferenceLookup = xk::New<xk::Dictionary<int32_t, Ref<GLR_SpriteAsset>>>();
        m_ColorGradientReferenceLookup = xk::New<xk::Dictionary<int32_t, Ref<GLR_ColorGradient>>>();
    }

    Ref<MaterialReferenceManager> MaterialReferenceManager::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<MaterialReferenceManager>();
        return s_Instance;
    }

    void MaterialReferenceManager::AddFontAsset(Ref<GLR_FontAsset> fontAsset)
    {
        Ref<MaterialReferenceManager> m = get_instance();
        if (!fontAsset || m->m_FontAssetReferenceLookup->ContainsKey(fontAsset->hashCode))
            return;
        m->m_FontAssetReferenceLookup->Add(fontAsset->hashCode, fontAsset);
        // The material is registered under its own hash, not the font asset's. If another material
        // already holds that hash, the earlier one stays while the font asset is still added.
        AddFirst(m->m_FontMaterialReferenceLookup, fontAsset->materialHashCode, fontAsset->material);
    }

    void MaterialReferenceManager::AddSpriteAsset(Ref<GLR_SpriteAsset> spriteAsset)
    {
        if (spriteAsset)
            AddSpriteAsset(spriteAsset->hashCode, spriteAsset);
    }

    // Registers the asset under a hash chosen by the caller, which may differ from the asset's
    // own. Its material goes into the material map under the same hash, unlike a font asset's,
    // which has a separate one.
    void MaterialReferenceManager::AddSpriteAsset(int32_t hashCode, Ref<GLR_SpriteAsset> spriteAsset)
    {
        Ref<MaterialReferenceManager> m = get_instance();
        if (!spriteAsset || m->m_SpriteAssetReferenceLookup->ContainsKey(hashCode))
            return;
        m->m_SpriteAssetReferenceLookup->Add(hashCode, spriteAsset);
        AddFirst(m->m_FontMaterialReferenceLookup, hashCode, spriteAsset->material);
        // An asset without a hash takes the one it was registered under, because Contains searches
        // by the asset's own hash. Registered under 500 with hash 0, it becomes 500 and is found;
        // an asset that already has hash 7 keeps 7.
        if (spriteAsset->hashCode == 0)
            spriteAsset->hashCode = hashCode;
    }

    void MaterialReferenceManager::AddFontMaterial(int32_t hashCode, Ref<Material> material)
    {
        AddFirst(get_instance()->m_FontMaterialReferenceLookup, hashCode, material);
    }

    void MaterialReferenceManager::AddColorGradientPreset(int32_t hashCode, Ref<GLR_ColorGradient> gradient)
    {
        AddFirst(get_instance()->m_ColorGradientReferenceLookup, hashCode, gradient);
    }

    // Tests the hash, not the object: a different font asset with the same hash code also counts
    // as registered.
    bool MaterialReferenceManager::Contains(Ref<GLR_FontAsset> fontAsset)
    {
        return fontAsset && get_instance()->m_FontAssetReferenceLookup->ContainsKey(fontAsset->hashCode);
    }

    bool MaterialReferenceManager::Contains(Ref<GLR_SpriteAsset> spriteAsset)
    {
        return spriteAsset && get_instance()->m_SpriteAssetReferenceLookup->ContainsKey(spriteAsset->hashCode);
    }

    // On a miss the output is null rather than what the caller passed in, so an old value can't be
    // mistaken for a result.
    bool MaterialReferenceManager::TryGetFontAsset(int32_t hashCode, Ref<GLR_FontAsset>& fontAsset)
    {
        fontAsset = nullptr;
        return get_instance()->m_FontAssetReferenceLookup->TryGetValue(hashCode, fontAsset);
    }

    bool MaterialReferenceManager::TryGetSpriteAsset(int32_t hashCode, Ref<GLR_SpriteAsset>& spriteAsset)
    {
        spriteAsset = nullptr;
        return get_instance()->m_SpriteAssetReferenceLookup->TryGetValue(hashCode, spriteAsset);
    }

    bool MaterialReferenceManager::TryGetColorGradientPreset(int32_t hashCode, Ref<GLR_ColorGradient>& gradient)
    {
        gradient = nullptr;
        return get_instance()->m_ColorGradientReferenceLookup->TryGetValue(hashCode, gradient);
    }

    bool MaterialReferenceManager::TryGetMaterial(int32_t hashCode, Ref<Material>& material)
    {
        material = nullptr;
        return get_instance()->m_FontMaterialReferenceLookup->TryGetValue(hashCode, material);
    }
} // namespace Zavazozizu

/*
 * Shares derived materials between text objects, so that equal requests get one copy, and counts
 * the references to each. Stencil copies sit in a list searched by base material and stencil ID,
 * and are destroyed as soon as their last reference is returned. Fallback copies sit in a
 * dictionary keyed by source material and target texture; a released one is only queued, and the
 * render callbacks registered by Init destroy it before a later render if nothing has taken it up
 * again. The remaining functions work out the stencil ID from the enclosing masks and copy presets
 * between materials.
 */
#include "GLR_MaterialManager.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "ui/GraphicInterfaces.h"
#include "ui/ListPool.h"
#include "ui/Mask.h"
#include "xk/format.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_STRUCT(GLR_MaskingMaterial, "Zavazozizu.dll", "Zavazozizu", "GLR_MaskingMaterial", xk::TA_Public)
    XK_FIELD(baseMaterial, xk::FA_Public)
    XK_FIELD(stencilMaterial, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(stencilID, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FallbackMaterial, "Zavazozizu.dll", "Zavazozizu", "GLR_FallbackMaterial", xk::TA_Public)
    XK_FIELD(sourceId, xk::FA_Public)
    XK_FIELD(sourceMaterial, xk::FA_Public)
    XK_FIELD(key, xk::FA_Public)
    XK_FIELD(fallbackMaterial, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_MaterialManager, "Zavazozizu.dll", "Zavazozizu", "GLR_MaterialManager", xk::TA_Public)
    XK_STATIC_FIELD(maskingMaterials, xk::FA_Private)
    XK_STATIC_FIELD(fallbackMaterials, xk::FA_Private)
    XK_STATIC_FIELD(fallbackLookup, xk::FA_Private)
    XK_STATIC_FIELD(cleanupList, xk::FA_Private)
    XK_STATIC_FIELD(cleanupPending, xk::FA_Private)
    XK_STATIC_FIELD(s_Callbacks, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(AcquireStencilMaterial, xk::MA_Public)
    XK_METHOD(ReturnStencilMaterial, xk::MA_Public)
    XK_METHOD(GetBaseMaterial, xk::MA_Public)
    XK_METHOD(ApplyStencilSettings, xk::MA_Public)
    XK_METHOD(AddMaskingMaterial, xk::MA_Public)
    XK_METHOD(RemoveStencilMaterial, xk::MA_Public)
    XK_METHOD(ReleaseBaseMaterial, xk::MA_Public)
    XK_METHOD(ClearMaterials, xk::MA_Public)
    XK_METHOD(GetStencilID, xk::MA_Public)
    XK_METHOD(GetMaterialForRendering, xk::MA_Public)
    XK_METHOD(FindRootSortOverrideCanvas, xk::MA_Private)
    XK_METHOD(GetFallbackMaterial, xk::MA_Public)
    XK_METHOD(AddFallbackMaterialReference, xk::MA_Public)
    XK_METHOD(RemoveFallbackMaterialReference, xk::MA_Public)
    XK_METHOD(ReleaseFallbackMaterial, xk::MA_Public)
    XK_METHOD(CleanupFallbackMaterials, xk::MA_Public)
    XK_METHOD(CopyMaterialPresetProperties, xk::MA_Public)
    XK_METHOD(OnCameraPreRender, xk::MA_Private)
    XK_METHOD(OnCanvasWillRender, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        using Slot = ShaderUtilities::Slot;
        // The methods that reach this call ShaderUtilities::GetShaderPropertyIDs first; keep that
        // order when adding another caller.
        int32_t Id(Slot slot)
        {
            return ShaderUtilities::ID(slot);
        }
        // Gives 0 for a null reference, so table entries can be compared without a separate null
        // test.
        int32_t InstanceID(const Ref<Material>& m)
        {
            return m ? m->GetInstanceID() : 0;
        }
        // A material counts as SDF when its shader has the GradientScale property; neither the
        // shader's name nor its keywords are looked at. Null gives false.
        bool IsSdf(const Ref<Material>& m)
        {
            return m && m->HasProperty(Id(Slot::GradientScale));
        }
    } // namespace

    // Creates the static tables and hooks the render events on first use. The methods that touch
    // the tables call it at their start, so no outside set-up call is needed. The list of masking
    // materials doubles as the "already done" mark, which also keeps the callbacks from being
    // registered twice.
    void GLR_MaterialManager::Init()
    {
        if (maskingMaterials.raw())
            return;
        maskingMaterials = xk::New<xk::List<GLR_MaskingMaterial>>();
        fallbackMaterials = xk::New<xk::Dictionary<int64_t, Ref<GLR_FallbackMaterial>>>();
        fallbackLookup = xk::New<xk::Dictionary<int32_t, int64_t>>();
        cleanupList = xk::New<xk::List<Ref<GLR_FallbackMaterial>>>();
        // The callbacks are instance methods, so they need an object to be bound to. It must exist
        // before the two delegates below are made.
        s_Callbacks = xk::New<GLR_MaterialManager>();
        Ref<KolviEngine::CameraCallback> onCamera =
            xk::MakeDelegate<KolviEngine::CameraCallback>(s_Callbacks.get(), &GLR_MaterialManager::OnCameraPreRender);
        // Combine keeps the handlers others have already put on the event; a plain assignment of
        // our delegate would drop them.
        KolviEngine::Camera::onPreRender = xk::Cast<KolviEngine::CameraCallback>(
            System::Delegate::Combine(KolviEngine::Camera::onPreRender, onCamera));
        KolviEngine::Canvas::add_willRenderCanvases(xk::MakeDelegate<KolviEngine::Canvas::WillRenderCanvases>(
            s_Callbacks.get(), &GLR_MaterialManager::OnCanvasWillRender));
    }

    // Runs the cleanup that ReleaseFallbackMaterial asked for. The camera is not used, which is
    // why OnCanvasWillRender can pass null. Whichever event comes first does the work and lowers
    // the flag, so later cameras and canvases only test a bool.
    void GLR_MaterialManager::OnCameraPreRender(Ref<KolviEngine::Camera>)
    {
        if (cleanupPending)
        {
            CleanupFallbackMaterials();
            cleanupPending = false;
        }
    }

    void GLR_MaterialManager::OnCanvasWillRender()
    {
        OnCameraPreRender(nullptr);
    }

    // --- Stencil materials ---

    Ref<Material> GLR_MaterialManager::AcquireStencilMaterial(Ref<Material> baseMaterial, int32_t stencilID)
    {
        // Each successful call takes one reference, to be given back through
        // ReturnStencilMaterial. The base must not be null, as it is used without a test.
        Init();
        ShaderUtilities::GetShaderPropertyIDs();
        if (!baseMaterial->HasProperty(Id(Slot::StencilID)))
        {
            KolviEngine::Debug::LogWarning(xk::Format(
                u"Selected Shader does not support Stencil Masking. Please select the Distance Field or Mobile Distance Field Shader."_s));
            // The base itself comes back here, with no entry and no count, so a caller cannot
            // assume that the result is a separate copy.
            return baseMaterial;
        }
        const int32_t baseId = baseMaterial->GetInstanceID();
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
        {
            GLR_MaskingMaterial& entry = maskingMaterials->At(i);
            // Both parts must match: one base used at stencil IDs 1 and 3 has two entries and two
            // copies.
            if (InstanceID(entry.baseMaterial) == baseId && entry.stencilID == stencilID)
            {
                ++entry.count;
                // The copy is returned as it was when made; later changes to the base are not
                // carried over to it.
                return entry.stencilMaterial;
            }
        }
        // The clone comes first and the stencil values after it, so they replace what was copied
        // and the base keeps its own.
        Ref<Material> stencil = xk::New<Material>(baseMaterial);
        stencil->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
        stencil->set_shaderKeywords(baseMaterial->get_shaderKeywords());
        stencil->SetFloat(Id(Slot::StencilID), float(stencilID));
        stencil->SetFloat(Id(Slot::StencilComp), 4);
        GLR_MaskingMaterial entry;
        entry.baseMaterial = baseMaterial;
        entry.stencilMaterial = stencil;
        entry.count = 1;
        entry.stencilID = stencilID;
        maskingMaterials->Add(entry);
        return stencil;
    }

    // Gives back one reference. A copy acquired twice has count 2: the first return leaves 1, the
    // second destroys the copy and drops its entry. A material that is not in the list is ignored.
    void GLR_MaterialManager::ReturnStencilMaterial(Ref<Material> stencilMaterial)
    {
        Init();
        const int32_t id = InstanceID(stencilMaterial);
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
        {
            GLR_MaskingMaterial& entry = maskingMaterials->At(i);
            if (InstanceID(entry.stencilMaterial) != id)
                continue;
            if (entry.count > 1)
                --entry.count;
            else
            {
                // `entry` refers into the list, so the material has to be destroyed before
                // RemoveAt takes the entry away. The return below also means the loop never goes
                // on with shifted indices.
                KolviEngine::Object::DestroyImmediate(entry.stencilMaterial);
                maskingMaterials->RemoveAt(i);
            }
            return;
        }
    }

    // Finds the base from which a stencil copy was registered, or null when the material is not in
    // the list.
    Ref<Material> GLR_MaterialManager::GetBaseMaterial(Ref<Material> stencilMaterial)
    {
        Init();
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
            if (maskingMaterials->At(i).stencilMaterial == stencilMaterial)
                return maskingMaterials->At(i).baseMaterial;
        return nullptr;
    }

    // Writes to the material passed in and makes no copy, so everything that draws with it is
    // affected. The same reference is returned for chaining.
    Ref<Material> GLR_MaterialManager::ApplyStencilSettings(Ref<Material> material, int32_t stencilID)
    {
        ShaderUtilities::GetShaderPropertyIDs();
        material->SetFloat(Id(Slot::StencilID), float(stencilID));
        material->SetFloat(Id(Slot::StencilComp), stencilID != 0 ? 4.0f : 8.0f);
        return material;
    }

    // Registers a stencil material made elsewhere. If it is already listed, only its count rises,
    // and the base and stencil ID passed in are ignored in favour of those recorded. Once listed,
    // it is destroyed like an acquired copy when its last reference is returned.
    void GLR_MaterialManager::AddMaskingMaterial(Ref<Material> baseMaterial, Ref<Material> stencilMaterial,
                                                 int32_t stencilID)
    {
        Init();
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
            if (maskingMaterials->At(i).stencilMaterial == stencilMaterial)
            {
                ++maskingMaterials->At(i).count;
                return;
            }
        GLR_MaskingMaterial entry;
        entry.baseMaterial = baseMaterial;
        entry.stencilMaterial = stencilMaterial;
        entry.count = 1;
        entry.stencilID = stencilID;
        maskingMaterials->Add(entry);
    }

    // Forgets the entry whatever its count and does not destroy the material, unlike
    // ReturnStencilMaterial. From then on the list no longer manages its lifetime.
    void GLR_MaterialManager::RemoveStencilMaterial(Ref<Material> stencilMaterial)
    {
        Init();
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
            if (maskingMaterials->At(i).stencilMaterial == stencilMaterial)
            {
                maskingMaterials->RemoveAt(i);
                return;
            }
    }

    // Gives back one reference found by base material instead of by copy. The stencil ID is not
    // considered: if the base has several copies, the first entry in the list is the one that
    // loses a reference.
    void GLR_MaterialManager::ReleaseBaseMaterial(Ref<Material> baseMaterial)
    {
        Init();
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
        {
            GLR_MaskingMaterial& entry = maskingMaterials->At(i);
            if (entry.baseMaterial != baseMaterial)
                continue;
            if (entry.count > 1)
            {
                // Lowered before the message is built, so the log shows what remains: a count of 3
                // is reported as 2 left.
                --entry.count;
                KolviEngine::Debug::Log(
                    xk::Format(u"Removed (1) reference to Stencil Material {0}. There are {1} references left."_s,
                               entry.stencilMaterial->get_name(), entry.count));
            }
            else
            {
                // Name and ID are read while the material still exists; the log has to stay ahead
                // of the destruction.
                KolviEngine::Debug::Log(xk::Format(u"Removed last reference to Stencil Material {0} with ID {1}."_s,
                                                   entry.stencilMaterial->get_name(),
                                                   entry.stencilMaterial->GetInstanceID()));
                KolviEngine::Object::DestroyImmediate(entry.stencilMaterial);
                maskingMaterials->RemoveAt(i);
            }
            return;
        }
        KolviEngine::Debug::Log(
            xk::Format(u"No Masking Material exists for {0}."_s, baseMaterial ? baseMaterial->get_name() : u"null"_s));
    }

    // Destroys the stencil copies regardless of their counts, so holders are left with destroyed
    // materials. Fallback materials are not touched.
    void GLR_MaterialManager::ClearMaterials()
    {
        Init();
        if (maskingMaterials->get_Count() == 0)
        {
            KolviEngine::Debug::Log(u"Material List has already been cleared."_s);
            return;
        }
        for (int32_t i = 0; i < maskingMaterials->get_Count(); ++i)
            KolviEngine::Object::DestroyImmediate(maskingMaterials->At(i).stencilMaterial);
        maskingMaterials->Clear();
    }

    // Returns the transform of the first listed canvas that overrides sorting. If none does,
    // `canvas` still holds the last one in the list, and that is used. The result is null only
    // when no canvas was found.
    Ref<KolviEngine::Transform> GLR_MaterialManager::FindRootSortOverrideCanvas(Ref<KolviEngine::Transform> start)
    {
        Ref<xk::List<Ref<KolviEngine::Canvas>>> canvases = KolviEngine::UI::ListPool<Ref<KolviEngine::Canvas>>::Get();
        start->GetComponentsInParent(false, canvases);
        Ref<KolviEngine::Canvas> canvas;
        for (int32_t i = 0; i < canvases->get_Count(); ++i)
        {
            canvas = canvases->get_Item(i);
            if (canvas->get_overrideSorting())
                break;
        }
        // The list goes back to the pool and must not be read after this; the chosen canvas is
        // held by its own reference.
        KolviEngine::UI::ListPool<Ref<KolviEngine::Canvas>>::Release(canvases);
        return canvas ? canvas->get_transform() : nullptr;
    }

    // Counts the ancestors with an active mask, up to and including the canvas found above, and
    // turns the depth into a value with that many low bits set. An object that carries that canvas
    // itself gets 0.
    int32_t GLR_MaterialManager::GetStencilID(Ref<KolviEngine::GameObject> obj)
    {
        int32_t count = 0;
        Ref<KolviEngine::Transform> transform = obj->get_transform();
        Ref<KolviEngine::Transform> stopAfter = FindRootSortOverrideCanvas(transform);
        if (transform == stopAfter)
            return count;
        // Starts at the parent, so a mask on the object itself does not add to its own depth.
        Ref<KolviEngine::Transform> t = transform->get_parent();
        Ref<xk::List<Ref<KolviEngine::UI::Mask>>> masks = KolviEngine::UI::ListPool<Ref<KolviEngine::UI::Mask>>::Get();
        while (t)
        {
            t->GetComponents(masks);
            for (int32_t i = 0; i < masks->get_Count(); ++i)
            {
                Ref<KolviEngine::UI::Mask> mask = masks->get_Item(i);
                if (mask && mask->MaskEnabled() && mask->get_graphic()->IsActive())
                {
                    ++count;
                    // One transform adds at most one level, however many masks it carries.
                    break;
                }
            }
            // Tested after counting, so a mask on the canvas transform is included. With a null
            // `stopAfter` the walk runs to the top of the hierarchy.
            if (t == stopAfter)
                break;
            t = t->get_parent();
        }
        KolviEngine::UI::ListPool<Ref<KolviEngine::UI::Mask>>::Release(masks);
        // Two masks give (1 << 2) - 1 = 3, three give 7. The depth is capped at 8, so ten masks
        // give 255, the same as eight.
        return std::min((1 << std::min(count, 8)) - 1, 255);
    }

    // Passes the material through the graphic's modifiers in list order, each receiving the result
    // of the one before. With no modifiers the base comes back unchanged.
    Ref<Material> GLR_MaterialManager::GetMaterialForRendering(Ref<KolviEngine::UI::MaskableGraphic> graphic,
                                                               Ref<Material> baseMaterial)
    {
        if (!baseMaterial)
            return nullptr;
        Ref<xk::List<Ref<KolviEngine::Component>>> modifiers =
            KolviEngine::UI::ListPool<Ref<KolviEngine::Component>>::Get();
        graphic->GetComponents(xk::TypeOf<KolviEngine::UI::IMaterialModifier>(), modifiers);
        Ref<Material> current = baseMaterial;
        for (int32_t i = 0; i < modifiers->get_Count(); ++i)
            if (Ref<KolviEngine::UI::IMaterialModifier> m =
                    xk::Cast<KolviEngine::UI::IMaterialModifier>(modifiers->get_Item(i)))
                current = m->GetModifiedMaterial(current);
        KolviEngine::UI::ListPool<Ref<KolviEngine::Component>>::Release(modifiers);
        return current;
    }

    // --- Fallback materials ---

    Ref<Material> GLR_MaterialManager::GetFallbackMaterial(Ref<Material> sourceMaterial, Ref<Material> targetMaterial)
    {
        // Returns the copy for this source and the target's main texture, making it on first
        // request. No reference is taken: the user must call AddFallbackMaterialReference, and
        // later ReleaseFallbackMaterial.
        Init();
        ShaderUtilities::GetShaderPropertyIDs();
        const int32_t sourceId = sourceMaterial->GetInstanceID();
        Ref<KolviEngine::Texture> texture = targetMaterial->GetTexture(Id(Slot::MainTex));
        const int32_t textureId = texture ? texture->GetInstanceID() : 0;
        // Source ID in the upper 32 bits, texture ID in the lower. The step through uint32_t
        // matters for negative IDs: source 5 with texture -2 gives 0x00000005FFFFFFFE, whereas
        // sign extension would fill the upper half with ones and lose the source.
        const int64_t key = int64_t(uint64_t(uint32_t(sourceId)) << 32 | uint64_t(uint32_t(textureId)));
        Ref<GLR_FallbackMaterial> existing;
        if (fallbackMaterials->TryGetValue(key, existing))
            return existing->fallbackMaterial;
        Ref<Material> copy;
        if (IsSdf(sourceMaterial) && IsSdf(targetMaterial))
        {
            // The look comes from the source, while the texture and the five values that go with
            // it come from the target. CopyMaterialPresetProperties keeps the same five, so the
            // two lists should change together.
            copy = xk::New<Material>(sourceMaterial);
            copy->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            copy->SetTexture(Id(Slot::MainTex), texture);
            for (Slot s :
                 {Slot::GradientScale, Slot::TextureWidth, Slot::TextureHeight, Slot::WeightNormal, Slot::WeightBold})
                copy->SetFloat(Id(s), targetMaterial->GetFloat(Id(s)));
        }
        else
            copy = xk::New<Material>(targetMaterial);
        Ref<GLR_FallbackMaterial> entry = xk::New<GLR_FallbackMaterial>();
        entry->sourceId = sourceId;
        entry->sourceMaterial = sourceMaterial;
        entry->key = key;
        entry->fallbackMaterial = copy;
        entry->count = 0;
        fallbackMaterials->Add(key, entry);
        // Callers hold only the material, so this maps its ID back to the key under which the
        // entry is stored.
        fallbackLookup->set_Item(copy->GetInstanceID(), key);
        return copy;
    }

    // Does nothing for null or for a material that is not a fallback copy from the table, so it
    // can be called with any text material.
    void GLR_MaterialManager::AddFallbackMaterialReference(Ref<Material> targetMaterial)
    {
        if (!targetMaterial)
            return;
        Init();
        int64_t key = 0;
        Ref<GLR_FallbackMaterial> entry;
        if (fallbackLookup->TryGetValue(targetMaterial->GetInstanceID(), key) &&
            fallbackMaterials->TryGetValue(key, entry))
            ++entry->count;
    }

    // Drops one reference and queues the entry when none is left. Nothing is destroyed here, and
    // cleanupPending is not set; ReleaseFallbackMaterial does that.
    void GLR_MaterialManager::RemoveFallbackMaterialReference(Ref<Material> targetMaterial)
    {
        if (!targetMaterial)
            return;
        Init();
        int64_t key = 0;
        Ref<GLR_FallbackMaterial> entry;
        if (fallbackLookup->TryGetValue(targetMaterial->GetInstanceID(), key) &&
            fallbackMaterials->TryGetValue(key, entry))
        {
            --entry->count;
            // The same entry can be queued more than once before a cleanup: 1 to 0 queues it, a
            // new reference makes it 1, and dropping that queues it again.
            if (entry->count < 1)
                cleanupList->Add(entry);
        }
    }

    void GLR_MaterialManager::ReleaseFallbackMaterial(Ref<Material> fallbackMaterial)
    {
        if (!fallbackMaterial)
            return;
        RemoveFallbackMaterialReference(fallbackMaterial);
        cleanupPending = true;
    }

    // Destroys the queued copies that are still unreferenced and empties the queue.
    void GLR_MaterialManager::CleanupFallbackMaterials()
    {
        Init();
        if (cleanupList->get_Count() == 0)
            return;
        for (int32_t i = 0; i < cleanupList->get_Count(); ++i)
        {
            Ref<GLR_FallbackMaterial> entry = cleanupList->get_Item(i);
            // Taken up again since it was queued, so it stays in the tables. It leaves the queue
            // with the Clear below and is queued anew when its count next falls below 1.
            if (entry->count >= 1)
                continue;
            // An entry queued twice is cleaned once.
            if (!fallbackMaterials->Remove(entry->key))
                continue;
            if (entry->fallbackMaterial)
            {
                // The lookup entry is removed first, as its key is the ID of the material about to
                // be destroyed.
                fallbackLookup->Remove(entry->fallbackMaterial->GetInstanceID());
                KolviEngine::Object::DestroyImmediate(entry->fallbackMaterial);
            }
            entry->fallbackMaterial = nullptr;
        }
        cleanupList->Clear();
    }

    // Gives the destination the look of the source while it keeps its own texture and the values
    // tied to it. Nothing changes unless both materials are SDF.
    void GLR_MaterialManager::CopyMaterialPresetProperties(Ref<Material> source, Ref<Material> destination)
    {
        ShaderUtilities::GetShaderPropertyIDs();
        if (!IsSdf(source) || !IsSdf(destination))
            return;
        Ref<KolviEngine::Texture> texture = destination->GetTexture(Id(Slot::MainTex));
        const Slot kept[] = {Slot::GradientScale, Slot::TextureWidth, Slot::TextureHeight, Slot::WeightNormal,
                             Slot::WeightBold};
        float values[5];
        // Must be read before CopyPropertiesFromMaterial overwrites them. The values are put back
        // by index, so `values` and both loop bounds have to follow the length of `kept`.
        for (int32_t k = 0; k < 5; ++k)
            values[k] = destination->GetFloat(Id(kept[k]));
        destination->CopyPropertiesFromMaterial(source);
        destination->set_shaderKeywords(source->get_shaderKeywords());
        destination->SetTexture(Id(Slot::MainTex), texture);
        for (int32_t k = 0; k < 5; ++k)
            destination->SetFloat(Id(kept[k]), values[k]);
    }
} // namespace Zavazozizu

/*
 * Builds and runs the child object that draws one extra material for a canvas text.
 * AddSubTextObject creates it under the owner and ends by giving it a material; each material
 * change recomputes the padding and applies the material at once through SetMaterialDirty. For
 * drawing, get_materialForRendering passes the shared material through the object's modifiers, and
 * GetModifiedMaterial swaps in a stencil version under masks. Geometry changes go the other way,
 * up to the owner. The stencil and fallback materials are counted references held in
 * m_MaskMaterial and m_fallbackMaterial, and whoever clears or replaces either field must give the
 * old reference back.
 */
#include "GLR_CanvasSubMesh.h"

#include "GLR_CanvasText.h"
#include "GLR_MaterialManager.h"
#include "GLR_UpdateManager.h"
#include "GLR_SpriteAsset.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/RectTransform.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ListPool.h"

using namespace Zavazozizu;
using KolviEngine::UI::CanvasUpdate;

// clang-format off
XK_BEGIN_CLASS(GLR_CanvasSubMesh, "Zavazozizu.dll", "Zavazozizu", "GLR_CanvasSubMesh", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::CanvasRenderer>()))
    XK_FIELD(m_fontAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_spriteAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_material, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_sharedMaterial, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fallbackMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_fallbackSourceMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_isDefaultMaterial, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_padding, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_mesh, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TextComponent, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isRegisteredForEvents, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_materialDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_materialReferenceIndex, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(AddSubTextObject, Ref<Zavazozizu::GLR_CanvasSubMesh>(Ref<Zavazozizu::GLR_CanvasText>, Zavazozizu::MaterialReference), xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_fontAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textComponent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_materialForRendering, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(GetModifiedMaterial, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(set_fallbackMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetAllDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetVerticesDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetMaterialDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(UpdateGeometry, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Rebuild, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RecalculateMasking, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetPivotDirty, xk::MA_Public)
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    Ref<GLR_CanvasSubMesh> GLR_CanvasSubMesh::AddSubTextObject(Ref<GLR_CanvasText> textComponent,
                                                               MaterialReference materialReference)
    {
        // The material's name makes the child recognisable in the hierarchy: a material called
        // Gold gives "GLR SubMeshUI [Gold]". Without a material the brackets stay empty.
        Ref<System::String> name = System::String::Concat(
            u"GLR SubMeshUI ["_s, materialReference.material ? materialReference.material->get_name() : u""_s, u"]"_s);
        // The child's rectangle always covers the owner's: stretched over it, with its pivot.
        Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(2);
        (*types)[0] = xk::TypeOf<KolviEngine::RectTransform>();
        (*types)[1] = xk::TypeOf<KolviEngine::CanvasRenderer>();
        // Both components are created with the object, so the GetComponent call on the next line
        // already finds the rectangle.
        Ref<KolviEngine::GameObject> go = xk::New<KolviEngine::GameObject>(name, types);
        Ref<KolviEngine::RectTransform> rect = go->GetComponent<KolviEngine::RectTransform>();
        rect->SetParent(textComponent->get_transform(), false);
        go->set_layer(textComponent->get_gameObject()->get_layer());
        // With anchors at opposite corners, sizeDelta is the difference from the parent's size.
        // Zero therefore means the same size: an owner of 200 by 50 gives a child of 200 by 50,
        // and it follows later resizing by itself.
        rect->set_anchorMin(KolviEngine::Vector2(0, 0));
        rect->set_anchorMax(KolviEngine::Vector2(1, 1));
        rect->set_sizeDelta(KolviEngine::Vector2(0, 0));
        if (Ref<KolviEngine::RectTransform> owner = textComponent->get_rectTransform())
            rect->set_pivot(owner->get_pivot());
        // At this moment the new component has neither owner nor material. Code that runs while it
        // is being added must cope with that: GetPaddingForMaterial then returns 0,
        // get_materialForRendering returns null and SetVerticesDirty does nothing.
        Ref<GLR_CanvasSubMesh> sub = go->AddComponent<GLR_CanvasSubMesh>();
        if (!sub)
            return nullptr;
        sub->get_canvasRenderer();
        // The owner answers raycasts for its text.
        sub->m_RaycastTarget = false;
        sub->m_TextComponent = textComponent;
        sub->m_materialReferenceIndex = materialReference.index;
        sub->m_fontAsset = materialReference.fontAsset;
        sub->m_spriteAsset = materialReference.spriteAsset;
        sub->m_isDefaultMaterial = materialReference.isDefaultMaterial;
        // Comes last because it computes the padding from the owner's bold and extra padding
        // settings. Called before m_TextComponent is assigned, it would store a padding of 0.
        sub->SetSharedMaterial(materialReference.material);
        return sub;
    }

    void GLR_CanvasSubMesh::set_material(Ref<Material> value)
    {
        // The same instance is ignored, which avoids a needless rebuild of the owner. A null value
        // is not caught here: it goes on and clears both material fields, and the padding becomes
        // 0.
        if (m_sharedMaterial && value && m_sharedMaterial->GetInstanceID() == value->GetInstanceID())
            return;
        m_material = m_sharedMaterial = value;
        m_padding = GetPaddingForMaterial();
        // The padding may have changed with the material, and it affects the size of the character
        // quads, so the owner has to lay out its geometry again.
        SetVerticesDirty();
        SetMaterialDirty();
    }

    Ref<KolviEngine::Mesh> GLR_CanvasSubMesh::get_mesh()
    {
        // Made on first use and then kept, so callers share one mesh. Its hide flags keep it out
        // of saved scenes, and this object owns it until OnDestroy.
        if (!m_mesh)
        {
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
        }
        return m_mesh;
    }

    Ref<KolviEngine::Texture> GLR_CanvasSubMesh::get_mainTexture()
    {
        return m_sharedMaterial ? m_sharedMaterial->get_mainTexture() : nullptr;
    }

    Ref<Material> GLR_CanvasSubMesh::get_materialForRendering()
    {
        // The material modifiers (the stencil copy under masks) start from the shared material.
        Ref<Material> current = m_sharedMaterial;
        // Modifiers are not run without a material, so GetModifiedMaterial is not asked from here
        // to make a stencil version of null.
        if (!current)
            return nullptr;
        using KolviEngine::UI::ListPool;
        // The list is borrowed from a pool to avoid an allocation on each call. It has to be
        // released after the loop and not kept, because the pool hands it out again.
        Ref<xk::List<Ref<KolviEngine::Component>>> components = ListPool<Ref<KolviEngine::Component>>::Get();
        // Asking by interface is what allows the cast in the loop to be used without a null check.
        // The modifiers are chained in component order: with A before B, the result is
        // B(A(shared)).
        GetComponents(xk::TypeOf<KolviEngine::UI::IMaterialModifier>(), components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            current = dynamic_cast<KolviEngine::UI::IMaterialModifier*>(components->get_Item(i).get())
                          ->GetModifiedMaterial(current);
        ListPool<Ref<KolviEngine::Component>>::Release(components);
        return current;
    }

    Ref<Material> GLR_CanvasSubMesh::GetMaterial(Ref<Material> material)
    {
        // Copies only when m_material is not already the material asked for. If the shared
        // material has id 10, the first read makes a copy, say id 11, and stores it in both
        // fields; the next read compares 11 with 11 and reuses it. A null argument ends with both
        // fields null.
        if (!m_material || !material || m_material->GetInstanceID() != material->GetInstanceID())
            m_material = CreateMaterialInstance(material);
        m_sharedMaterial = m_material;
        m_padding = GetPaddingForMaterial();
        // Runs even when the instance was reused, so merely reading get_material marks the owner's
        // geometry dirty. Use get_sharedMaterial to look without side effects or a copy.
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    Ref<Material> GLR_CanvasSubMesh::CreateMaterialInstance(Ref<Material> source)
    {
        if (!source)
            return nullptr;
        Ref<Material> copy = xk::New<Material>(source);
        copy->set_shaderKeywords(source->get_shaderKeywords());
        // The suffix is added on each copy, so an instance of Gold (Instance) is named Gold
        // (Instance) (Instance).
        copy->set_name(System::String::Concat(source->get_name(), u" (Instance)"_s));
        return copy;
    }

    // Takes the material as it is, without copying it or counting a reference;
    // set_fallbackMaterial does the counting before it calls this. The owner's geometry is not
    // marked dirty, so a caller that needs new quads for the new padding must ask for them.
    void GLR_CanvasSubMesh::SetSharedMaterial(Ref<Material> material)
    {
        m_sharedMaterial = material;
        m_Material = material;
        m_padding = GetPaddingForMaterial();
        SetMaterialDirty();
    }

    float GLR_CanvasSubMesh::GetPaddingForMaterial()
    {
        return GetPaddingForMaterial(m_sharedMaterial);
    }

    float GLR_CanvasSubMesh::GetPaddingForMaterial(Ref<Material> material)
    {
        // Without an owner the bold and extra padding settings are unknown, so the answer is 0 and
        // not an estimate.
        if (!material || !m_TextComponent)
            return 0;
        return ShaderUtilities::GetPadding(material, m_TextComponent->m_enableExtraPadding,
                                           m_TextComponent->m_usesBold);
    }

    // Uses the flags passed in instead of the owner's fields, so it also works without an owner.
    // It only stores the result; no material or geometry is marked dirty.
    void GLR_CanvasSubMesh::RecomputeSubMeshPadding(bool extraPadding, bool isBold)
    {
        m_padding = m_sharedMaterial ? ShaderUtilities::GetPadding(m_sharedMaterial, extraPadding, isBold) : 0;
    }

    void GLR_CanvasSubMesh::SetPivotDirty()
    {
        if (!IsActive() || !m_TextComponent)
            return;
        if (Ref<KolviEngine::RectTransform> rect = xk::As<KolviEngine::RectTransform>(get_transform()))
            rect->set_pivot(m_TextComponent->get_rectTransform()->get_pivot());
    }

    void GLR_CanvasSubMesh::Cull(KolviEngine::Rect clipRect, bool validRect)
    {
        // Returning before the base call leaves the renderer's culling as it was, whatever the
        // clip rectangle says.
        if (m_TextComponent && m_TextComponent->get_cullingIgnored())
            return;
        KolviEngine::UI::MaskableGraphic::Cull(clipRect, validRect);
    }

    void GLR_CanvasSubMesh::OnEnable()
    {
        // The owner feeds the canvas renderer: no graphic registration of its own.
        m_isRegisteredForEvents = true;
        m_ShouldRecalculateStencil = true;
        RecalculateClipping();
        // Ends in SetMaterialDirty, so enabling also applies the material, with the mask depth
        // marked for a fresh reading.
        RecalculateMasking();
    }

    void GLR_CanvasSubMesh::OnDisable()
    {
        // Leaves both rebuild queues first, so neither calls Rebuild on this object after its
        // materials have been given back.
        KolviEngine::UI::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
        GLR_UpdateRegistry::RemoveCanvasElement(this);
        if (m_MaskMaterial)
        {
            GLR_MaterialManager::ReturnStencilMaterial(m_MaskMaterial);
            // Clearing the field marks the reference as returned. OnDestroy checks the same field,
            // so it does not return it a second time and upset the count.
            m_MaskMaterial = nullptr;
        }
        if (m_fallbackMaterial)
        {
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
            // With the field empty, a later set_fallbackMaterial with the same material is no
            // longer seen as unchanged and takes a fresh reference.
            m_fallbackMaterial = nullptr;
        }
        KolviEngine::UI::MaskableGraphic::OnDisable();
    }

    void GLR_CanvasSubMesh::OnDestroy()
    {
        // The mesh was made by get_mesh with flags that exclude it from normal scene handling, so
        // it is destroyed here explicitly.
        if (m_mesh)
            KolviEngine::Object::DestroyImmediate(m_mesh);
        // If OnDisable has already run, this field and the fallback field are null and both blocks
        // are skipped; they matter when the references are still held at this point.
        if (m_MaskMaterial)
        {
            GLR_MaterialManager::ReturnStencilMaterial(m_MaskMaterial);
            m_MaskMaterial = nullptr;
        }
        if (m_fallbackMaterial)
        {
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
            m_fallbackMaterial = nullptr;
        }
        m_isRegisteredForEvents = false;
        RecalculateClipping();
        KolviEngine::UI::MaskableGraphic::OnDestroy();
    }

    void GLR_CanvasSubMesh::UpdateGeometry()
    {
        KolviEngine::Debug::Log(u"GLR_CanvasSubMesh.UpdateGeometry: the owning text component uploads the geometry"_s);
    }

    void GLR_CanvasSubMesh::set_fallbackMaterial(Ref<Material> value)
    {
        // More than a shortcut: the old reference is released before the new one is added, so with
        // the same material a count of 1 would drop to 0 in between and the material could be
        // discarded while still needed.
        if (KolviEngine::Object::op_Equality(m_fallbackMaterial, value))
            return;
        if (m_fallbackMaterial)
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
        m_fallbackMaterial = value;
        GLR_MaterialManager::AddFallbackMaterialReference(value);
        SetSharedMaterial(value);
    }

    Ref<Material> GLR_CanvasSubMesh::GetModifiedMaterial(Ref<Material> baseMaterial)
    {
        // The depth is looked up through the game object's place in the hierarchy, so it is read
        // only after something has raised the flag; other calls reuse m_StencilValue.
        if (m_ShouldRecalculateStencil)
        {
            m_StencilValue = GLR_MaterialManager::GetStencilID(get_gameObject());
            m_ShouldRecalculateStencil = false;
        }
        // No mask above: the material is drawn unchanged and no stencil reference is taken.
        if (m_StencilValue <= 0)
            return baseMaterial;
        // The new reference is acquired before the old one is returned. When both are the same
        // shared material, its count goes 1, 2, 1; in the reverse order it would pass through 0
        // and could be destroyed and rebuilt on each call.
        Ref<Material> stencil = GLR_MaterialManager::AcquireStencilMaterial(baseMaterial, m_StencilValue);
        if (m_MaskMaterial)
            GLR_MaterialManager::ReturnStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = stencil;
        return stencil;
    }

    void GLR_CanvasSubMesh::OnTransformParentChanged()
    {
        if (!IsActive())
            return;
        // A new parent can put the object under more or fewer masks, so the remembered depth no
        // longer counts. An inactive object skips this, as OnEnable raises the flag anyway.
        m_ShouldRecalculateStencil = true;
        RecalculateClipping();
        RecalculateMasking();
    }

    void GLR_CanvasSubMesh::SetVerticesDirty()
    {
        if (!IsActive() || !m_TextComponent)
            return;
        // Set before the owner is marked dirty, so the flag is already in place when its rebuild
        // runs.
        m_TextComponent->set_havePropertiesChanged(true);
        m_TextComponent->SetVerticesDirty();
    }

    void GLR_CanvasSubMesh::SetMaterialDirty()
    {
        // Applied at once: the owner may be inside the canvas's graphic rebuild.
        m_materialDirty = true;
        // m_materialDirty stays true after this update, so the next Rebuild at the PreRender stage
        // applies the material once more and then clears it.
        UpdateMaterial();
        if (m_OnDirtyMaterialCallback.raw())
            m_OnDirtyMaterialCallback->Invoke();
    }

    void GLR_CanvasSubMesh::Rebuild(CanvasUpdate update)
    {
        // Other stages are ignored, and at PreRender the work is done only if a material change is
        // pending.
        if (update != CanvasUpdate::PreRender || !m_materialDirty)
            return;
        UpdateMaterial();
        m_materialDirty = false;
    }

    void GLR_CanvasSubMesh::RecalculateMasking()
    {
        // Must precede SetMaterialDirty, which updates the material immediately: a
        // GetModifiedMaterial call made during that update would otherwise still use the old mask
        // depth.
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }
} // namespace Zavazozizu

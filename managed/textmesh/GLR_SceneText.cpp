/*
 * Draws text in the scene through a mesh renderer: material 0 uses this object's own mesh, and
 * each further material a GLR_SubMesh. Changes mostly just set dirty flags and queue the
 * component; Rebuild then runs RebuildIfDirty at PreRender, and UploadMesh copies the arrays in
 * m_textInfo to the meshes. Slot i of m_subMeshSlots belongs to material i, slot 0 stays unused,
 * and several loops stop at the first dead slot, so the slots must be filled without gaps. Awake
 * must reach its end and set m_wakeCompleted before enabling, disabling or rebuilding has any
 * effect. When m_sharedMaterial changes, m_padding has to be computed again, since it depends on
 * the material.
 */
#include "GLR_SceneText.h"

#include "GLR_EventHub.h"
#include "GLR_MaterialManager.h"
#include "GLR_Settings.h"
#include "GLR_StyleSheet.h"
#include "GLR_UpdateManager.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Resources.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "xk/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

using CanvasUpdate = KolviEngine::UI::CanvasUpdate;

// clang-format off
XK_BEGIN_CLASS(Zavazozizu::GLR_SceneText, "Zavazozizu.dll", "Zavazozizu", "GLR_SceneText", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::MeshRenderer>(), xk::TypeOf<KolviEngine::MeshFilter>()))
    XK_FIELD(m_savedAutoSize, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_lastWorldScaleY, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_renderer, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_meshFilter, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_initialBufferCapacity, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_subMeshSlots, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rectMaskingOn, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_maskRefreshPending, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_maskMode, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_envMapRotation, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rectCorners, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_perFrameRegistered, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_generationCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_wakeCompleted, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_verticesDirtyQueued, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_layoutDirtyQueued, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_layoutDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rebuildWhenInactive, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_paddingStale, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_sharedMaterialArray, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_attachedContainer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_renderer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_meshFilter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mesh, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_isOverlay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isOverlay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_enableCulling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enableCulling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_autoSizeContainer, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_autoSizeContainer, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetVerticesDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetMaterialDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetAllDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Rebuild, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(UpdateGeometry, void(), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RebuildIfDirty, xk::MA_Private)
    XK_METHOD_SIG(RebuildNow, void(bool), xk::MA_Public)
    XK_METHOD(LayoutOnlyTextInfo, xk::MA_Public)
    XK_METHOD(UpdateFontAsset, xk::MA_Public)
    XK_METHOD(PerFrameUpdate, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RescaleDistanceField, xk::MA_Public)
    XK_METHOD_SIG(UploadVertexChannels, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(UploadVertexChannels, void(), xk::MA_Public)
    XK_METHOD_SIG(EmptyMeshes, void(bool), xk::MA_Family)
    XK_METHOD(AttachMeshes, xk::MA_Public)
    XK_METHOD(EnableSubMeshes, xk::MA_Public)
    XK_METHOD(DestroySubMeshes, xk::MA_Public)
    XK_METHOD(ComputeContentBounds, xk::MA_Family)
    XK_METHOD(GetRectCorners, xk::MA_Family)
    XK_METHOD(get_maskMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maskMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ApplyMaskMode, xk::MA_Private)
    XK_METHOD_SIG(SetMaskRectangle, void(KolviEngine::Vector4), xk::MA_Public)
    XK_METHOD_SIG(SetMaskRectangle, void(KolviEngine::Vector4, float, float), xk::MA_Public)
    XK_METHOD_SIG(SetMaskRectangle, void(int32_t, KolviEngine::Vector4), xk::MA_Public)
    XK_METHOD_SIG(SetMaskRectangle, void(int32_t, KolviEngine::Vector4, float, float), xk::MA_Public)
    XK_METHOD(TurnOnRectMasking, xk::MA_Family)
    XK_METHOD(TurnOffRectMasking, xk::MA_Family)
    XK_METHOD(RefreshMaskMaterial, xk::MA_Family)
    XK_METHOD(EnsureMaterialInstance, xk::MA_Private)
    XK_METHOD(ApplyFaceColor, xk::MA_Family)
    XK_METHOD(ApplyOutlineColor, xk::MA_Family)
    XK_METHOD(ApplyOutlineWidth, xk::MA_Family)
    XK_METHOD(ApplyOverlayDepth, xk::MA_Family)
    XK_METHOD(ApplyCulling, xk::MA_Family)
    XK_METHOD(ApplyPerspectiveCorrection, xk::MA_Family)
    XK_METHOD(RefreshEnvMapRotation, xk::MA_Family)
    XK_METHOD(ResolveMaterialInstance, xk::MA_Family)
    XK_METHOD(OnSharedMaterialAssigned, xk::MA_Family)
    XK_METHOD(ResolveMaterialInstances, xk::MA_Family)
    XK_METHOD(CollectSharedMaterials, xk::MA_Family)
    XK_METHOD(AssignSharedMaterials, xk::MA_Family)
    XK_METHOD_SIG(ComputeMaterialPadding, float(), xk::MA_Family)
    XK_METHOD(ComputeMaterialPaddingFor, xk::MA_Family)
    XK_METHOD(UpdateSDFScale, xk::MA_Public)
    XK_METHOD(RefreshPadding, xk::MA_Family)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // Asks the engine's own conversion to bool, for components and materials that may have
        // been destroyed while a reference to them is still held.
        bool Alive(Ref<KolviEngine::Object> o)
        {
            return KolviEngine::Object::op_Implicit(o);
        }

        // Gives 0 both for no material and for a material without a main texture. Callers test for
        // 0 before they compare two results, or two missing textures would count as the same
        // atlas.
        int32_t TextureID(Ref<Material> material)
        {
            Ref<KolviEngine::Texture> t = material ? material->get_mainTexture() : nullptr;
            return t ? t->GetInstanceID() : 0;
        }
    } // namespace

    void GLR_SceneText::ctor()
    {
        // No scale has been recorded yet; UploadMesh stores the first one. Should PerFrameUpdate
        // run earlier with a scale of 1, the ratio is 1 / -1 = -1, and RescaleDistanceField takes
        // its absolute value, 1.
        m_lastWorldScaleY = -1;
        m_initialBufferCapacity = 8;
        // Slot 0 is never used for a sub-mesh, so 8 slots serve 7 sub-meshes before UploadMesh has
        // to grow the array.
        m_subMeshSlots = xk::Array<Ref<GLR_SubMesh>>::New(8);
        m_rectCorners = xk::Array<KolviEngine::Vector3>::New(4);
        // The base constructor runs last, so it already finds this class's arrays in place.
        GLR_Text::ctor();
    }

    // The four sorting accessors use m_renderer directly, without the lookup in get_renderer, so
    // Awake or get_renderer must have filled it before.
    int32_t GLR_SceneText::get_sortingLayerID()
    {
        return m_renderer->get_sortingLayerID();
    }
    void GLR_SceneText::set_sortingLayerID(int32_t value)
    {
        m_renderer->set_sortingLayerID(value);
    }
    int32_t GLR_SceneText::get_sortingOrder()
    {
        return m_renderer->get_sortingOrder();
    }
    void GLR_SceneText::set_sortingOrder(int32_t value)
    {
        m_renderer->set_sortingOrder(value);
    }

    // Looks the renderer up again when the cached one is gone. Unlike Awake it adds no component,
    // so the result can be null.
    Ref<KolviEngine::Renderer> GLR_SceneText::get_renderer()
    {
        if (!Alive(m_renderer))
            m_renderer = GetComponent<KolviEngine::Renderer>();
        return m_renderer;
    }

    Ref<KolviEngine::MeshFilter> GLR_SceneText::get_meshFilter()
    {
        if (!Alive(m_meshFilter))
            m_meshFilter = GetComponent<KolviEngine::MeshFilter>();
        return m_meshFilter;
    }

    // Makes the mesh on first need and attaches it to the filter, if there is one. The hide flags
    // keep it out of saved scenes, which leaves this component as its owner; OnDestroy destroys
    // it.
    Ref<KolviEngine::Mesh> GLR_SceneText::get_mesh()
    {
        if (!m_mesh)
        {
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            if (Ref<KolviEngine::MeshFilter> filter = get_meshFilter())
                filter->set_mesh(m_mesh);
        }
        return m_mesh;
    }

    // The material must exist for its depth test to change.
    void GLR_SceneText::set_isOverlay(bool value)
    {
        if (m_isOverlay != value && !m_fontAsset)
            LoadFontAsset();
        set_overlay(value);
    }

    void GLR_SceneText::set_enableCulling(bool value)
    {
        set_culling(value);
    }

    // Turning the option on queues a layout rebuild, in which Rebuild sets the rectangle to the
    // text's preferred size. Turning it off queues nothing, so the rectangle keeps its last size.
    void GLR_SceneText::set_autoSizeContainer(bool value)
    {
        if (m_autoSizeTextContainer == value)
            return;
        m_autoSizeTextContainer = value;
        if (value)
        {
            GLR_UpdateManager::QueueLayoutRebuild(this);
            SetLayoutDirty();
        }
    }

    // ---- Life cycle ------------------------------------------------------------------------

    void GLR_SceneText::Awake()
    {
        // The class requires a renderer and a mesh filter, yet each is still added here when
        // absent, because the code below uses them without further tests.
        m_renderer = GetComponent<KolviEngine::Renderer>();
        if (!m_renderer)
            m_renderer = get_gameObject()->AddComponent<KolviEngine::MeshRenderer>();
        Ref<KolviEngine::CanvasRenderer> canvasRenderer = GetComponent<KolviEngine::CanvasRenderer>();
        if (!canvasRenderer)
            canvasRenderer = get_gameObject()->AddComponent<KolviEngine::CanvasRenderer>();
        canvasRenderer->set_hideFlags(KolviEngine::HideFlags::HideInInspector);
        get_rectTransform();
        m_meshFilter = GetComponent<KolviEngine::MeshFilter>();
        if (!m_meshFilter)
            m_meshFilter = get_gameObject()->AddComponent<KolviEngine::MeshFilter>();
        if (!m_mesh)
        {
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            m_meshFilter->set_mesh(m_mesh);
            m_textInfo = xk::New<GLR_TextInfo>(Ref<System::Object>(this));
        }
        m_meshFilter->set_hideFlags(KolviEngine::HideFlags::HideInInspector);
        ApplyDefaultSettings();
        // May fill m_fontAsset with the default font, so the test for a missing font asset further
        // down has to come after it.
        OnFontAssetChanged();
        GLR_StyleSheet::get_instance();
        if (!m_internalCharacters.raw())
            m_internalCharacters = xk::Array<GLR_ParsedChar>::New(m_initialBufferCapacity);
        if (!m_fontAsset)
        {
            KolviEngine::Debug::LogWarning(System::String::Concat(u"Please assign a font asset to this "_s,
                                                                  get_transform()->get_name(), u" game object."_s),
                                           this);
            // Leaving here keeps m_wakeCompleted false, so OnEnable, OnDisable and RebuildIfDirty
            // do nothing for a component without a font.
            return;
        }
        // Sub-meshes left from before (a copied object): the k-th found draws material k + 1.
        Ref<xk::Array<Ref<GLR_SubMesh>>> found = GetComponentsInChildren<GLR_SubMesh>();
        // Slot 0 is skipped because this object's own mesh draws material 0. Two sub-meshes found
        // go to slots 1 and 2; with 8 slots at most 7 are taken over, and the rest are ignored.
        for (int32_t k = 0; found.raw() && k < found->get_Length() && k + 1 < m_subMeshSlots->get_Length(); ++k)
            (*m_subMeshSlots)[k + 1] = (*found)[k];
        // Set last, once all the parts exist: the flags make the first rebuild parse and lay out
        // the text in full, and m_wakeCompleted lets OnEnable and the rebuilds act.
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = m_wakeCompleted = true;
    }

    void GLR_SceneText::OnEnable()
    {
        if (!m_wakeCompleted)
            return;
        // Every enable registers again: a component disabled and enabled again keeps following
        // scale changes.
        if (!m_perFrameRegistered)
        {
            GLR_UpdateManager::AddToUpdate(this);
            m_perFrameRegistered = true;
        }
        // OnDisable took the mesh off the filter, so it is put back here.
        get_meshFilter()->set_sharedMesh(get_mesh());
        EnableSubMeshes(true);
        RecomputeMarginArea();
        m_inputParseRequired = true;
        m_propertiesChanged = true;
        // OnDisable removes the component from the rebuild queue but leaves this flag alone. If it
        // were still true, SetVerticesDirty would take the component for queued and return, and
        // the text would not be rebuilt.
        m_verticesDirtyQueued = false;
        SetVerticesDirty();
    }

    // Drops both registrations with the update manager and detaches the mesh, which stops the
    // drawing without destroying anything; OnEnable undoes each step.
    void GLR_SceneText::OnDisable()
    {
        if (!m_wakeCompleted)
            return;
        GLR_UpdateManager::RemoveFromRebuild(this);
        GLR_UpdateManager::RemoveFromUpdate(this);
        m_perFrameRegistered = false;
        // The filter can be gone before this component when the whole object is being destroyed.
        if (Alive(m_meshFilter))
            m_meshFilter->set_sharedMesh(nullptr);
        EnableSubMeshes(false);
    }

    // Not tied to m_wakeCompleted, unlike OnDisable: Awake creates the mesh before it can stop for
    // want of a font, and that mesh has to be destroyed too.
    void GLR_SceneText::OnDestroy()
    {
        if (m_mesh)
            KolviEngine::Object::DestroyImmediate(m_mesh);
        m_perFrameRegistered = false;
        GLR_UpdateManager::RemoveFromRebuild(this);
        GLR_UpdateManager::RemoveFromUpdate(this);
    }

    // Both dirty calls are needed. SetVerticesDirty only queues the component, and RebuildIfDirty
    // returns early unless m_propertiesChanged or m_layoutDirty is set; the latter comes from
    // SetLayoutDirty.
    void GLR_SceneText::OnRectTransformDimensionsChange()
    {
        RecomputeMarginArea();
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_SceneText::OnTransformParentChanged()
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // An animation writes the fields directly and bypasses the setters, so everything is taken as
    // changed. The mask material is only marked here and refreshed in the next rebuild.
    void GLR_SceneText::OnDidApplyAnimationProperties()
    {
        m_propertiesChanged = true;
        m_maskRefreshPending = true;
        SetVerticesDirty();
    }

    // ---- Dirty notifications and rebuilds --------------------------------------------------

    void GLR_SceneText::SetVerticesDirty()
    {
        // One queue entry is enough however often the text changes; Rebuild and OnEnable clear the
        // flag. An inactive component isn't queued, which is why OnEnable calls this method
        // itself.
        if (m_verticesDirtyQueued || IsDestroyed() || !IsActive())
            return;
        GLR_UpdateManager::QueueGraphicRebuild(this);
        m_verticesDirtyQueued = true;
    }

    void GLR_SceneText::SetLayoutDirty()
    {
        // Comes before the early return, so the cached preferred sizes are invalidated even for an
        // inactive or already marked component.
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        if (m_layoutDirtyQueued || IsDestroyed() || !IsActive())
            return;
        // Nothing is queued here. The flags only make the next RebuildIfDirty do its work, so
        // callers that need a rebuild also call SetVerticesDirty.
        m_layoutDirtyQueued = true;
        m_layoutDirty = true;
    }

    // Acts at once instead of waiting for the rebuild: the renderer gets m_sharedMaterial now.
    void GLR_SceneText::SetMaterialDirty()
    {
        UpdateMaterialOnRenderer();
    }

    void GLR_SceneText::SetAllDirty()
    {
        m_inputParseRequired = true;
        SetLayoutDirty();
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // At PreRender the pending rebuild is done. At Prelayout, with automatic container sizing, the
    // rectangle is set to the size the text takes when neither width nor height is limited, so
    // that the later phase lays it out in its final rectangle.
    void GLR_SceneText::Rebuild(CanvasUpdate update)
    {
        if (IsDestroyed())
            return;
        if (update == CanvasUpdate::PreRender)
        {
            RebuildIfDirty();
            // Cleared after the rebuild and even when it returned early, so a dirty call made
            // while rebuilding adds no second queue entry, and the next change can queue again.
            m_verticesDirtyQueued = false;
            m_layoutDirtyQueued = false;
        }
        else if (update == CanvasUpdate::Prelayout && m_autoSizeTextContainer)
            get_rectTransform()->set_sizeDelta(PreferredValues(kUnlimitedArea, kUnlimitedArea));
    }

    // Does nothing before Awake has completed, for an inactive component unless a forced rebuild
    // was asked for, or when neither properties nor layout have changed.
    void GLR_SceneText::RebuildIfDirty()
    {
        if (!m_wakeCompleted || (!IsActive() && !m_rebuildWhenInactive))
            return;
        m_generationCount = 0;
        if (!m_propertiesChanged && !m_layoutDirty)
            return;
        // Mask material and padding are brought up to date before the layout runs, so it works
        // with the current material state and m_padding.
        if (m_maskRefreshPending)
        {
            RefreshMaskMaterial();
            m_maskRefreshPending = false;
        }
        if (m_paddingStale)
            RefreshPadding();
        // Cleared before the rebuild, so a layout change raised during it stays marked for the
        // next one. The permission to rebuild while inactive is used up here as well.
        m_layoutDirty = false;
        m_rebuildWhenInactive = false;
        RebuildLayoutAndMesh();
    }

    // Rebuilds without waiting for the queue, but an inactive component is still passed over; the
    // overload with a flag is the one that lifts this.
    void GLR_SceneText::RebuildNow()
    {
        m_propertiesChanged = true;
        RebuildIfDirty();
    }

    // Either form of the flag rebuilds an inactive component once.
    void GLR_SceneText::RebuildNow(bool)
    {
        m_propertiesChanged = true;
        m_rebuildWhenInactive = true;
        RebuildIfDirty();
    }

    // Lays out `text` in place of the component's own. The result is the component's own
    // m_textInfo and not a copy, so the next layout overwrites it; callers must read what they
    // need before then.
    Ref<GLR_TextInfo> GLR_SceneText::LayoutOnlyTextInfo(Ref<System::String> text)
    {
        StringToBuffer(text);
        // Only this one build runs with mode 0; the value 255 is put back right after it.
        m_buildMode = 0;
        RecomputeMarginArea();
        BuildTextMesh(false, m_innerWidth, m_innerHeight);
        m_buildMode = 255;
        // The next rebuild converts the component's own text again.
        m_inputParseRequired = true;
        return m_textInfo;
    }

    // Measures the preferred width when a recalculation is due or the rectangle has changed.
    // m_layoutRecalcRequired stays set here because the vertical pass tests it too and is the one
    // that clears it.
    void GLR_SceneText::CalculateLayoutInputHorizontal()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        m_savedAutoSize = m_enableAutoSizing;
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!m_layoutRecalcRequired && !(rt && rt->get_hasChanged()))
            return;
        // Marking the width dirty first makes the getter measure again instead of answering from
        // its cache.
        m_preferredWidthDirty = true;
        m_preferredWidthCache = get_preferredWidth();
        RecomputeMarginArea();
        m_layoutDirty = true;
    }

    // Runs after the horizontal pass and ends the recalculation: this is where
    // m_layoutRecalcRequired is cleared, on both paths past the hierarchy test.
    void GLR_SceneText::CalculateLayoutInputVertical()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!m_layoutRecalcRequired && !(rt && rt->get_hasChanged()))
        {
            m_layoutRecalcRequired = false;
            return;
        }
        m_preferredHeightDirty = true;
        m_preferredHeightCache = get_preferredHeight();
        RecomputeMarginArea();
        m_layoutDirty = true;
        m_layoutRecalcRequired = false;
    }

    // ---- Geometry -------------------------------------------------------------------------

    void GLR_SceneText::RecomputeMarginArea()
    {
        GLR_Text::RecomputeMarginArea();
        if (get_rectTransform())
            GetRectCorners();
    }

    // Returns the shared m_rectCorners array, refilled by each call; a caller that wants to keep
    // the values must copy them. Without a rect transform the previous values come back unchanged.
    Ref<xk::Array<KolviEngine::Vector3>> GLR_SceneText::GetRectCorners()
    {
        if (Ref<KolviEngine::RectTransform> rt = get_rectTransform())
            rt->GetLocalCorners(m_rectCorners);
        return m_rectCorners;
    }

    // Null means that nothing draws this index yet, because its slot is out of range or its
    // sub-mesh is gone. UploadBuffer and RescaleDistanceField then skip it.
    Ref<KolviEngine::Mesh> GLR_SceneText::TargetMesh(int32_t index)
    {
        if (index == 0)
            return get_mesh();
        if (index < m_subMeshSlots->get_Length() && Alive((*m_subMeshSlots)[index]))
            return (*m_subMeshSlots)[index]->get_mesh();
        return nullptr;
    }

    // Copies the arrays of one material to its mesh. The bits of `flags` choose them: 1 positions,
    // 2 first UVs, 4 second UVs, 16 colours, so 1 | 2 | 4 | 16 = 23 sends all four. `withTopology`
    // adds normals, tangents and triangles, but only together with bit 1.
    void GLR_SceneText::UploadBuffer(int32_t index, int32_t flags, bool withTopology)
    {
        Ref<KolviEngine::Mesh> mesh = TargetMesh(index);
        if (!mesh || !m_textInfo.raw() || index >= m_textInfo->meshInfo->get_Length())
            return;
        GLR_MeshInfo& info = (*m_textInfo->meshInfo)[index];
        if ((flags & 1) && info.vertices.raw() && withTopology)
        {
            // The mesh is emptied first because the old triangles could point past the end of a
            // shorter vertex array; the new triangles follow only after their vertices.
            mesh->Clear();
            mesh->SetVertices(info.vertices);
            mesh->SetNormals(info.normals);
            mesh->SetTangents(info.tangents);
            if (info.triangles.raw())
                mesh->SetTriangles(info.triangles, 0);
        }
        else if ((flags & 1) && info.vertices.raw())
            mesh->SetVertices(info.vertices);
        if ((flags & 2) && info.uvs0.raw())
            mesh->SetUVs(0, info.uvs0);
        // The array named uvs2 goes to mesh UV channel 1, the channel that RescaleDistanceField
        // rewrites.
        if ((flags & 4) && info.uvs2.raw())
            mesh->SetUVs(1, info.uvs2);
        if ((flags & 16) && info.colors32.raw())
            mesh->SetColors(info.colors32);
        // The renderer is culled by the mesh bounds, so they have to follow the new positions.
        mesh->RecalculateBounds();
        info.mesh = mesh;
    }

    // For callers that changed vertex data in m_textInfo without a new layout: triangles, normals
    // and tangents in the meshes stay as they are, so the vertex count must not change either.
    void GLR_SceneText::UploadVertexChannels(int32_t flags)
    {
        if (!m_textInfo.raw())
            return;
        for (int32_t i = 0; i < m_textInfo->materialCount; ++i)
            UploadBuffer(i, flags, false);
    }

    void GLR_SceneText::UploadVertexChannels()
    {
        if (!m_textInfo.raw())
            return;
        // Has to run before the copy, so that what it clears in the arrays also reaches the
        // meshes.
        m_textInfo->ClearSubMeshesUnusedVertices();
        UploadVertexChannels(1 | 2 | 4 | 16);
    }

    // Sends a finished layout to all the meshes and brings the sub-meshes in line with its
    // materials. Index i means the same material in m_materialReferences, meshInfo and
    // m_subMeshSlots.
    void GLR_SceneText::UploadMesh()
    {
        if (!m_textInfo.raw())
            return;
        get_mesh()->MarkDynamic();
        UploadBuffer(0, 1 | 2 | 4 | 16, true);
        // Records the scale this layout was uploaded at, so PerFrameUpdate reacts only to changes
        // made afterwards.
        if (Ref<KolviEngine::Transform> t = get_transform())
            m_lastWorldScaleY = t->get_lossyScale().y;
        // Materials 1 and up draw through their sub-meshes, made on first need; those beyond
        // the layout's materials keep their objects with empty meshes.
        const int32_t count = m_textInfo->materialCount;
        // With 8 slots and 10 materials the array grows to hold at least 10, and the loop below
        // then fills slots 1 to 9 where they are empty.
        if (count > m_subMeshSlots->get_Length())
            GLR_TextInfo::Resize(m_subMeshSlots, count);
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (i >= count)
            {
                // Slots are filled in order, so the first dead one past the used materials means
                // that no live sub-mesh follows.
                if (!Alive(sub))
                    break;
                sub->get_mesh()->Clear();
                continue;
            }
            const MaterialReference& reference = (*m_materialReferences)[i];
            if (!Alive(sub))
            {
                sub = GLR_SubMesh::AddSubTextObject(this, reference);
                (*m_subMeshSlots)[i] = sub;
                // Without this sub-mesh the later ones aren't made either, or a gap would hide
                // them from the loops that stop at the first dead slot.
                if (!sub)
                    break;
            }
            else if (!sub->m_sharedMaterial || !reference.material ||
                     sub->m_sharedMaterial->GetInstanceID() != reference.material->GetInstanceID())
            {
                // The slot's sub-mesh last drew another material. Its font, sprite and default
                // flag are switched before SetSharedMaterial, so they already describe the new
                // material when that runs.
                sub->m_fontAsset = reference.fontAsset;
                sub->m_spriteAsset = reference.spriteAsset;
                sub->m_isDefaultMaterial = reference.isDefaultMaterial;
                sub->SetSharedMaterial(reference.material);
            }
            // The fallback setters are called only when the fallback really changes, not on every
            // upload. The material it was derived from is recorded along with it.
            if (reference.isFallbackMaterial && sub->m_fallbackMaterial != reference.material)
            {
                sub->set_fallbackMaterial(reference.material);
                sub->set_fallbackSourceMaterial(reference.fallbackMaterial);
            }
            UploadBuffer(i, 1 | 2 | 4 | 16, true);
        }
    }

    void GLR_SceneText::EmptyMeshes(bool upload)
    {
        if (!m_textInfo.raw())
            return;
        // Entry 0 must exist. It is given its mesh here because UploadBuffer, which otherwise
        // records it, may not have run yet.
        GLR_MeshInfo& first = (*m_textInfo->meshInfo)[0];
        if (!first.mesh)
            first.mesh = get_mesh();
        m_textInfo->ClearMeshInfo(upload);
    }

    // Only the linked overflow mode asks ClearMeshInfo to upload the cleared arrays as well.
    void GLR_SceneText::ClearMeshesForOverflow(TextOverflowModes mode)
    {
        EmptyMeshes(mode == TextOverflowModes::Linked);
    }

    // Uploads no vertex data: `index` is not used, and only the bounds are recomputed from what
    // the mesh already holds.
    void GLR_SceneText::UpdateGeometry(Ref<KolviEngine::Mesh> mesh, int32_t index)
    {
        if (mesh)
            mesh->RecalculateBounds();
    }

    void GLR_SceneText::PerFrameUpdate()
    {
        // A pending property change leads to a full rebuild, which records the scale itself, so
        // the cheaper correction is left out.
        if (!m_propertiesChanged && get_rectTransform())
        {
            const float y = get_rectTransform()->get_lossyScale().y;
            if (y != m_lastWorldScaleY && !System::String::IsNullOrEmpty(m_text))
            {
                // The distance field scale stored in the vertices follows the object's size on its
                // own. Growing from scale 1 to 2 gives the ratio 2, and only one UV channel is
                // sent again instead of laying out the text.
                RescaleDistanceField(y / m_lastWorldScaleY);
                m_lastWorldScaleY = y;
            }
        }
        // With m_refreshEachUpdate set, the text is laid out on every call, whether or not
        // anything changed.
        if (m_refreshEachUpdate)
        {
            m_propertiesChanged = true;
            RebuildIfDirty();
        }
    }

    void GLR_SceneText::RescaleDistanceField(float ratio)
    {
        // Such ratios can't be applied to stored values. Shrinking to scale 0 gives 0 / 1 = 0,
        // which would wipe them out, and growing back gives 1 / 0 = infinity; both rebuild the
        // text instead.
        if (ratio == 0 || ratio == std::numeric_limits<float>::infinity() || !m_textInfo.raw())
        {
            m_propertiesChanged = true;
            RebuildIfDirty();
            return;
        }
        // A mirrored object has a negative scale, but only its size matters for the distance
        // field, hence the absolute value.
        m_textInfo->ScaleDistanceField(std::fabs(ratio));
        for (int32_t i = 0; i < m_textInfo->meshInfo->get_Length(); ++i)
        {
            GLR_MeshInfo& buffers = (*m_textInfo->meshInfo)[i];
            Ref<KolviEngine::Mesh> mesh = TargetMesh(i);
            if (mesh && buffers.uvs2.raw())
                mesh->SetUVs(1, buffers.uvs2);
        }
    }

    // Attaches or detaches the meshes at their filters. The meshes and their contents are kept, so
    // passing true after false shows the same text without a rebuild.
    void GLR_SceneText::AttachMeshes(bool state)
    {
        if (Alive(m_meshFilter))
            m_meshFilter->set_sharedMesh(state ? get_mesh() : nullptr);
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (!Alive(sub))
                break;
            if (Ref<KolviEngine::MeshFilter> filter = sub->get_meshFilter(); Alive(filter))
                filter->set_sharedMesh(state ? sub->get_mesh() : nullptr);
        }
    }

    void GLR_SceneText::EnableSubMeshes(bool state)
    {
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (!Alive(sub))
                break;
            if (sub->get_enabled() != state)
                sub->set_enabled(state);
        }
    }

    // Destroys the sub-mesh components, not their game objects. The slots keep the dead
    // references, which fail the Alive test, so the next UploadMesh makes new sub-meshes in the
    // same slots.
    void GLR_SceneText::DestroySubMeshes()
    {
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (!Alive(sub))
                break;
            KolviEngine::Debug::Log(System::String::Concat(u"Destroying sub-mesh "_s, xk::FormatInteger(i, 4, nullptr),
                                                           u" of the text."_s));
            KolviEngine::Object::DestroyImmediate(sub);
        }
    }

    // Joins the main mesh's bounds with those of the sub-meshes in x and y. If the main mesh spans
    // x 0 to 4 and a sub-mesh 3 to 6, the result is centred at 3 with width 6. Depth comes from
    // the main mesh alone and is reported as size 0.
    KolviEngine::Bounds GLR_SceneText::ComputeContentBounds()
    {
        KolviEngine::Bounds main = get_mesh()->get_bounds();
        KolviEngine::Vector3 min = main.get_min(), max = main.get_max();
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (!Alive(sub))
                break;
            const KolviEngine::Bounds b = sub->get_mesh()->get_bounds();
            min.x = std::min(min.x, b.get_min().x);
            min.y = std::min(min.y, b.get_min().y);
            max.x = std::max(max.x, b.get_max().x);
            max.y = std::max(max.y, b.get_max().y);
        }
        const KolviEngine::Vector3 center((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
        return KolviEngine::Bounds(center, KolviEngine::Vector3(max.x - min.x, max.y - min.y, 0));
    }

    KolviEngine::Vector2 GLR_SceneText::DefaultContainerSize(GLR_Settings& settings)
    {
        return settings.m_defaultSceneTextContainerSize;
    }

    // ---- Materials ------------------------------------------------------------------------

    void GLR_SceneText::OnFontAssetChanged()
    {
        // The shader property IDs used below must be resolved before the first material access.
        ShaderUtilities::GetShaderPropertyIDs();
        Ref<KolviEngine::Renderer> renderer = get_renderer();
        // Without an assigned font the default from the settings is tried, then the packaged
        // resource. If both fail the method returns with a warning, before material and padding
        // are touched.
        if (!m_fontAsset)
        {
            Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
            m_fontAsset = settings ? settings->m_defaultFontAsset : nullptr;
            if (!m_fontAsset)
                m_fontAsset = KolviEngine::Resources::Load<GLR_FontAsset>(xk::NewString(
                    GLR_Settings::kDefaultFontAssetResource,
                    int32_t(std::char_traits<char16_t>::length(GLR_Settings::kDefaultFontAssetResource))));
            if (!m_fontAsset)
            {
                KolviEngine::Debug::LogWarning(
                    System::String::Concat(u"The text object "_s, get_gameObject()->get_name(),
                                           u" has no font asset, and no default font asset was found."_s),
                    this);
                return;
            }
            if (!m_fontAsset->get_characterLookupTable().raw())
                KolviEngine::Debug::Log(u"The default font asset's character table could not be built."_s);
            renderer->set_sharedMaterial(m_fontAsset->material);
            m_sharedMaterial = m_fontAsset->material;
            if (m_sharedMaterial)
            {
                // This writes to the font asset's own material, so the values apply to every text
                // that draws with it. They match what ApplyCulling and ApplyOverlayDepth set for
                // text that is neither culled nor an overlay.
                m_sharedMaterial->SetFloat(u"_CullMode"_s, 0);
                m_sharedMaterial->SetFloat(ShaderUtilities::ShaderTag_ZTestMode, 4);
            }
            renderer->set_receiveShadows(false);
            renderer->set_shadowCastingMode(0);
        }
        else
        {
            if (!m_fontAsset->get_characterLookupTable().raw())
                m_fontAsset->ReadFontAssetDefinition();
            // A material already on the renderer is kept if it samples this font's atlas, which
            // preserves a chosen preset. One with another atlas is replaced, because the glyph UVs
            // would point at the wrong texture.
            Ref<Material> onRenderer = renderer->get_sharedMaterial();
            Ref<KolviEngine::Texture> atlas = m_fontAsset->get_atlasTexture();
            if (onRenderer && TextureID(onRenderer) != 0 && atlas && TextureID(onRenderer) == atlas->GetInstanceID())
                m_sharedMaterial = onRenderer;
            else
            {
                renderer->set_sharedMaterial(m_fontAsset->material);
                m_sharedMaterial = m_fontAsset->material;
            }
            if (m_sharedMaterial)
            {
                m_sharedMaterial->SetFloat(ShaderUtilities::ShaderTag_ZTestMode, 4);
                // Shadows are switched off only for a single-pass material; with more passes the
                // renderer keeps its own shadow settings.
                if (m_sharedMaterial->get_passCount() == 1)
                {
                    renderer->set_receiveShadows(false);
                    renderer->set_shadowCastingMode(0);
                }
            }
        }
        // Must follow the choice of m_sharedMaterial above, from which the padding is computed.
        m_padding = ComputeMaterialPadding();
        m_rectMaskingOn = ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        ResolveSpecialCharacters(m_fontAsset);
    }

    void GLR_SceneText::UpdateMaterialOnRenderer()
    {
        if (!m_sharedMaterial)
            return;
        // The material is assigned only when the renderer has none or one with another instance
        // ID, so repeated calls change nothing.
        Ref<KolviEngine::Renderer> renderer = get_renderer();
        if (renderer && (!renderer->get_sharedMaterial() ||
                         renderer->get_sharedMaterial()->GetInstanceID() != m_sharedMaterial->GetInstanceID()))
            renderer->set_sharedMaterial(m_sharedMaterial);
    }

    // Gives this text its own copy of `material` and makes it current. Passing the instance
    // already held reuses it, so asking repeatedly makes no further copies; a different material
    // is copied anew.
    Ref<Material> GLR_SceneText::ResolveMaterialInstance(Ref<Material> material)
    {
        if (!m_materialInstance || !material || m_materialInstance->GetInstanceID() != material->GetInstanceID())
            m_materialInstance = MakeMaterialInstance(material);
        m_sharedMaterial = m_materialInstance;
        m_padding = ComputeMaterialPadding();
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    // Only the renderer is updated here; the new m_padding reaches the vertices with the next
    // rebuild.
    void GLR_SceneText::OnSharedMaterialAssigned(Ref<Material> material)
    {
        m_sharedMaterial = material;
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    // Returns one entry for each material of the layout, or a single one before any text info
    // exists. Entry 0 is turned into an instance as a side effect, and a material without a
    // sub-mesh yields null.
    Ref<xk::Array<Ref<Material>>> GLR_SceneText::ResolveMaterialInstances()
    {
        const int32_t n = m_textInfo.raw() ? m_textInfo->materialCount : 1;
        GLR_TextInfo::ResizeExactly(m_materialInstances, n);
        (*m_materialInstances)[0] = ResolveMaterialInstance(m_sharedMaterial);
        for (int32_t i = 1; i < n; ++i)
            (*m_materialInstances)[i] = i < m_subMeshSlots->get_Length() && (*m_subMeshSlots)[i]
                                            ? (*m_subMeshSlots)[i]->get_material()
                                            : nullptr;
        return m_materialInstances;
    }

    // The read-only counterpart of ResolveMaterialInstances: same length and order, but it takes
    // the materials in use and copies none.
    Ref<xk::Array<Ref<Material>>> GLR_SceneText::CollectSharedMaterials()
    {
        const int32_t n = m_textInfo.raw() ? m_textInfo->materialCount : 1;
        GLR_TextInfo::ResizeExactly(m_sharedMaterialArray, n);
        (*m_sharedMaterialArray)[0] = m_sharedMaterial;
        for (int32_t i = 1; i < n; ++i)
            (*m_sharedMaterialArray)[i] = i < m_subMeshSlots->get_Length() && (*m_subMeshSlots)[i]
                                              ? (*m_subMeshSlots)[i]->m_sharedMaterial
                                              : nullptr;
        return m_sharedMaterialArray;
    }

    // Swaps the materials in use for those given, which must have at least one entry for each
    // material of the layout. An entry is accepted only if it samples the same texture as the one
    // it replaces, since the vertices hold UVs for that atlas.
    void GLR_SceneText::AssignSharedMaterials(Ref<xk::Array<Ref<Material>>> materials)
    {
        const int32_t n = m_textInfo.raw() ? m_textInfo->materialCount : 1;
        GLR_TextInfo::ResizeExactly(m_sharedMaterialArray, n);
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<Material> m = (*materials)[i];
            // An entry without a main texture is passed over; a missing one is the caller's
            // error, as reading its texture would be.
            if (!m)
                xk::ThrowNullReference();
            const int32_t texture = TextureID(m);
            if (i == 0)
            {
                if (texture != 0 && texture == TextureID(m_sharedMaterial))
                {
                    (*m_sharedMaterialArray)[0] = m;
                    // Assigned before the padding is computed, because ComputeMaterialPaddingFor
                    // also reads m_sharedMaterial for the masking state.
                    m_sharedMaterial = m;
                    m_padding = ComputeMaterialPaddingFor(m);
                }
                continue;
            }
            Ref<GLR_SubMesh> sub = i < m_subMeshSlots->get_Length() ? (*m_subMeshSlots)[i] : nullptr;
            // A sub-mesh whose material is not its font's default keeps it, so a material picked
            // for part of the text survives the swap.
            if (sub && texture != 0 && texture == TextureID(sub->m_sharedMaterial) && sub->m_isDefaultMaterial)
            {
                (*m_sharedMaterialArray)[i] = m;
                sub->set_sharedMaterial(m);
            }
        }
    }

    void GLR_SceneText::ApplyFaceColor(KolviEngine::Color32 color)
    {
        // The renderer's `material` property gives this renderer a copy of its own, so the colour
        // doesn't spread to other texts that share the preset.
        Ref<Material> own = get_renderer()->get_material();
        own->SetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor), KolviEngine::Color(color));
        // An instance made earlier stays the current material; otherwise the renderer's copy
        // becomes both instance and shared material.
        if (Alive(m_materialInstance))
            m_sharedMaterial = m_materialInstance;
        else
            m_materialInstance = m_sharedMaterial = own;
    }

    void GLR_SceneText::ApplyOutlineColor(KolviEngine::Color32 color)
    {
        Ref<Material> own = get_renderer()->get_material();
        own->SetColor(ShaderUtilities::ID(ShaderUtilities::OutlineColor), KolviEngine::Color(color));
        if (Alive(m_materialInstance))
            m_sharedMaterial = m_materialInstance;
        else
            m_materialInstance = m_sharedMaterial = own;
    }

    // Unlike a colour, the outline width changes how far a glyph reaches beyond its shape, so the
    // padding is computed again after the material is switched. Widths are clamped to 0 to 1: 1.5
    // is stored as 1.
    void GLR_SceneText::ApplyOutlineWidth(float thickness)
    {
        Ref<Material> own = get_renderer()->get_material();
        own->SetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth), std::clamp(thickness, 0.0f, 1.0f));
        m_materialInstance = m_sharedMaterial = own;
        m_padding = ComputeMaterialPadding();
    }

    void GLR_SceneText::ApplyOverlayDepth()
    {
        const float depthTest = m_isOverlay ? 0.0f : 4.0f;
        const int32_t queue = m_isOverlay ? 4000 : -1;
        // The depth test is written before the renderer's copy is requested, so a copy made from
        // this material already carries it.
        if (m_sharedMaterial)
            m_sharedMaterial->SetFloat(ShaderUtilities::ShaderTag_ZTestMode, depthTest);
        Ref<Material> own = get_renderer()->get_material();
        own->set_renderQueue(queue);
        m_sharedMaterial = own;
    }

    void GLR_SceneText::ApplyCulling()
    {
        // Each sub-mesh has its own renderer and material, so the mode has to be set on every one
        // of them as well as on the main renderer.
        const float mode = m_isCullingEnabled ? 2.0f : 0.0f;
        get_renderer()->get_material()->SetFloat(u"_CullMode"_s, mode);
        for (int32_t i = 1; i < m_subMeshSlots->get_Length(); ++i)
        {
            Ref<GLR_SubMesh> sub = (*m_subMeshSlots)[i];
            if (!Alive(sub))
                break;
            if (Ref<KolviEngine::Renderer> r = sub->get_renderer(); Alive(r))
                r->get_material()->SetFloat(ShaderUtilities::ShaderTag_CullMode, mode);
        }
    }

    void GLR_SceneText::ApplyPerspectiveCorrection()
    {
        ApplySharedPerspectiveFilter();
    }

    void GLR_SceneText::RefreshEnvMapRotation()
    {
        RefreshSharedEnvMatrix(m_envMapRotation);
    }

    // Resolves the shader property IDs first, as it can be called before anything else has done
    // so. Without a material the padding is 0.
    float GLR_SceneText::ComputeMaterialPadding()
    {
        ShaderUtilities::GetShaderPropertyIDs();
        if (!m_sharedMaterial)
            return 0;
        return ComputeMaterialPaddingFor(m_sharedMaterial);
    }

    // Also updates m_rectMaskingOn, and does so from m_sharedMaterial whatever `material` is, so
    // callers set m_sharedMaterial first.
    float GLR_SceneText::ComputeMaterialPaddingFor(Ref<Material> material)
    {
        m_rectMaskingOn = ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        return SharedMaterialPaddingFor(material);
    }

    // Called from RebuildIfDirty when m_paddingStale is set. It marks the properties as changed,
    // since quads built with the old padding no longer fit, and passes the same padding options on
    // to the sub-meshes in use.
    void GLR_SceneText::RefreshPadding()
    {
        m_padding =
            m_sharedMaterial ? ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold) : 0;
        m_rectMaskingOn = ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        m_propertiesChanged = true;
        m_paddingStale = false;
        const int32_t count = m_textInfo.raw() ? m_textInfo->materialCount : 0;
        for (int32_t i = 1; i < count && i < m_subMeshSlots->get_Length(); ++i)
            if (Alive((*m_subMeshSlots)[i]))
                (*m_subMeshSlots)[i]->RecomputeSubMeshPadding(m_enableExtraPadding, m_usesBold);
    }

    // ---- Masking --------------------------------------------------------------------------

    void GLR_SceneText::set_maskMode(int32_t value)
    {
        // The value is stored as given, even one that ApplyMaskMode doesn't know and ignores.
        m_maskMode = value;
        ApplyMaskMode(value);
    }

    // Mode 0 turns all three mask keywords off, 1 leaves only the hard mask on, and 2 only the
    // soft one. The others are disabled each time because keywords add up on a material; any other
    // mode leaves them as they were.
    void GLR_SceneText::ApplyMaskMode(int32_t mode)
    {
        if (!m_sharedMaterial)
            return;
        switch (mode)
        {
        case 0:
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
            break;
        case 1:
            m_sharedMaterial->EnableKeyword(ShaderUtilities::Keyword_MASK_HARD);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
            break;
        case 2:
            m_sharedMaterial->EnableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
            break;
        default:
            break;
        }
    }

    void GLR_SceneText::SetMaskRectangle(KolviEngine::Vector4 rect)
    {
        // Writes to the shared material itself, so other texts drawing with the same material are
        // clipped by this rectangle too.
        if (m_sharedMaterial)
            m_sharedMaterial->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect), rect);
    }

    void GLR_SceneText::SetMaskRectangle(KolviEngine::Vector4 rect, float softnessX, float softnessY)
    {
        SetMaskRectangle(rect);
        if (!m_sharedMaterial)
            return;
        m_sharedMaterial->SetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessX), softnessX);
        m_sharedMaterial->SetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessY), softnessY);
    }

    // The mode applies to the material only; m_maskMode keeps its value.
    void GLR_SceneText::SetMaskRectangle(int32_t mode, KolviEngine::Vector4 rect)
    {
        ApplyMaskMode(mode);
        SetMaskRectangle(rect);
    }

    void GLR_SceneText::SetMaskRectangle(int32_t mode, KolviEngine::Vector4 rect, float softnessX, float softnessY)
    {
        ApplyMaskMode(mode);
        SetMaskRectangle(rect, softnessX, softnessY);
    }

    void GLR_SceneText::TurnOnRectMasking()
    {
        // A shader without the clip rectangle property can't mask, so neither keywords nor flag
        // are changed.
        if (!m_sharedMaterial || !m_sharedMaterial->HasProperty(ShaderUtilities::ID(ShaderUtilities::ClipRect)))
            return;
        m_sharedMaterial->EnableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
        m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
        m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
        // Must be set before RefreshMaskMaterial, which makes an instance only while masking is
        // on.
        m_rectMaskingOn = true;
        RefreshMaskMaterial();
    }

    // Reverses TurnOnRectMasking on the material. With the flag already false, RefreshMaskMaterial
    // makes no new instance, and an existing one is kept.
    void GLR_SceneText::TurnOffRectMasking()
    {
        if (!m_sharedMaterial || !m_sharedMaterial->HasProperty(ShaderUtilities::ID(ShaderUtilities::ClipRect)))
            return;
        m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
        m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
        m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
        m_rectMaskingOn = false;
        RefreshMaskMaterial();
    }

    // Makes a material instance only if masking is on and no live one exists, so calling it
    // repeatedly does no harm.
    void GLR_SceneText::RefreshMaskMaterial()
    {
        if (m_rectMaskingOn && !Alive(m_materialInstance))
            EnsureMaterialInstance();
    }

    // Fills m_materialInstance alone; the renderer and m_sharedMaterial keep the material they
    // have.
    void GLR_SceneText::EnsureMaterialInstance()
    {
        m_materialInstance = MakeMaterialInstance(m_sharedMaterial);
    }
} // namespace Zavazozizu

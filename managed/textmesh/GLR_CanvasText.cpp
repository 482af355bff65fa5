/*
 * Draws a text label inside a UI canvas. Dirty flags collect changes until RebuildIfDirty runs a
 * layout; UploadMesh then copies the vertex buffers of m_textInfo into meshes and hands these to
 * canvas renderers. Material 0 is drawn by the component's own mesh and renderer, material i from
 * 1 up by the sub-mesh in slot i of m_subTextObjects, whose filled slots must follow each other
 * without a gap. Awake, or OnFontAssetChanged for a label woken without a font, must set
 * m_wakeCompleted before enabling or rebuilding does anything. Under a mask, materials reach the
 * renderers as counted stencil copies.
 */
#include "GLR_CanvasText.h"

#include "GLR_EventHub.h"
#include "GLR_MaterialManager.h"
#include "GLR_StyleSheet.h"
#include "GLR_UpdateManager.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Quaternion.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/LayoutRebuilder.h"
#include "ui/ListPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Zavazozizu;
using KolviEngine::UI::CanvasUpdate;
using KolviEngine::UI::CanvasUpdateRegistry;

// clang-format off
XK_BEGIN_CLASS(GLR_CanvasText, "Zavazozizu.dll", "Zavazozizu", "GLR_CanvasText", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::RectTransform>()),
                   XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::CanvasRenderer>()),
                   XK_ATTR(KolviEngine::DisallowMultipleComponent))
    XK_FIELD(m_lastWorldScaleY, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_wakeCompleted, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rebuildWhenInactive, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_generationCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_subTextObjects, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rectCorners, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_rectMaskingOn, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_legacyBaseMaterial, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_maskingSourceMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_clipRectOffset, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_envMapRotation, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_layoutDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_paddingStale, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_sharedMaterialArray, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetAllDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetModifiedMaterial, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RecalculateMasking, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Rebuild, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(UpdateGeometry, void(), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RebuildNow, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ForceMeshUpdate, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PerFrameUpdate, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(RescaleDistanceField, xk::MA_Family)
    XK_METHOD(get_materialForRendering, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(UpdateMaterial, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ComputeContentBounds, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(EnableSubMeshes, xk::MA_Public)
    XK_METHOD(CopyPivotToSubMeshes, xk::MA_Family)
    XK_METHOD(CrossFadeColorToSubMeshes, xk::MA_Family)
    XK_METHOD(CrossFadeAlphaToSubMeshes, xk::MA_Family)
    XK_METHOD_SIG(CrossFadeColor, void(KolviEngine::Color, float, bool, bool), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CrossFadeAlpha, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetActiveCanvas, xk::MA_Private)
    XK_METHOD(GetRectCorners, xk::MA_Family)
    XK_METHOD(ResolveMaterialInstance, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ResolveMaterialInstances, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnSharedMaterialAssigned, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(CollectSharedMaterials, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(AssignSharedMaterials, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyFaceColor, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyOutlineColor, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyOutlineWidth, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyOverlayDepth, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyCulling, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ApplyPerspectiveCorrection, xk::MA_Family)
    XK_METHOD(RefreshEnvMapRotation, xk::MA_Family)
    XK_METHOD(RefreshPadding, xk::MA_Family)
    XK_METHOD(ComputeMaterialPadding, xk::MA_Family)
    XK_METHOD(ComputeMaterialPaddingFor, xk::MA_Family)
    XK_METHOD(TurnOnRectMasking, xk::MA_Family)
    XK_METHOD(TurnOffRectMasking, xk::MA_Family)
    XK_METHOD(UpdateMaskRect, xk::MA_Family)
    XK_METHOD_SIG(UploadVertexChannels, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(UploadVertexChannels, void(), xk::MA_Public)
    XK_METHOD(LayoutOnlyTextInfo, xk::MA_Public)
    XK_METHOD(get_clipRectOffset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_clipRectOffset, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // Returns 0 both for a missing material and for one without a texture. Two such materials
        // would compare as equal, so code that matches atlases by this number must rule out 0
        // first.
        int32_t MainTextureID(Ref<Material> material)
        {
            Ref<KolviEngine::Texture> t = material ? material->get_mainTexture() : nullptr;
            return t ? t->GetInstanceID() : 0;
        }
    } // namespace

    void GLR_CanvasText::ctor()
    {
        // A placeholder until UploadMesh stores the real world scale of a finished layout.
        m_lastWorldScaleY = -1;
        // Slot 0 stays empty, because the component itself draws material 0. Loops over this array
        // therefore start at 1, and many of them stop at the first empty slot.
        m_subTextObjects = xk::Array<Ref<GLR_CanvasSubMesh>>::New(8);
        m_rectCorners = xk::Array<KolviEngine::Vector3>::New(4);
        GLR_Text::ctor();
    }

    // Runs once per object and may end early. Without a font asset m_wakeCompleted stays false,
    // and then OnEnable, OnDisable and RebuildIfDirty return at once until OnFontAssetChanged
    // finishes the start.
    void GLR_CanvasText::Awake()
    {
        KolviEngine::UI::MaskableGraphic::Awake();
        // A canvas draws flat: no perspective correction of the distance field.
        m_isOrthographic = true;
        get_rectTransform();
        get_canvasRenderer();
        if (!m_mesh)
        {
            // The mesh is made before the font check below, so it exists even for a label that has
            // no font. The hide flags keep it out of saved scenes and leave its release to
            // OnDestroy.
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            m_mesh->MarkDynamic();
            m_textInfo = xk::New<GLR_TextInfo>(Ref<System::Object>(this));
        }
        ApplyDefaultSettings();
        // The first label of a run loads the shared style sheet, as a 3-D text does.
        GLR_StyleSheet::get_instance();
        // Older data keeps its material as the base material.
        if (!m_sharedMaterial && m_legacyBaseMaterial)
        {
            // The base material is cleared once it has moved, since TurnOffRectMasking prefers a
            // base material that is still set over the one that masking started from.
            m_sharedMaterial = m_legacyBaseMaterial;
            m_legacyBaseMaterial = nullptr;
        }
        // Sub-meshes left from before (a copied object): the k-th found draws material k + 1.
        Ref<xk::Array<Ref<GLR_CanvasSubMesh>>> found = GetComponentsInChildren<GLR_CanvasSubMesh>();
        // Found sub-meshes take slots 1, 2, 3 and so on without a gap. With 8 slots, the eighth
        // one found (k = 7) belongs in slot 8, so the array must first grow to hold at least 9.
        for (int32_t k = 0; found.raw() && k < found->get_Length(); ++k)
        {
            if (k + 1 >= m_subTextObjects->get_Length())
                GLR_TextInfo::Resize(m_subTextObjects, k + 2);
            (*m_subTextObjects)[k + 1] = (*found)[k];
        }
        if (!LoadFontAsset())
            return;
        if (!m_internalCharacters.raw())
            m_internalCharacters = xk::Array<GLR_ParsedChar>::New(8);
        // The first three flags force a full first pass: the text is parsed, the layout is not
        // skipped as unchanged, and the layout inputs are measured even if the rectangle did not
        // change.
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = m_wakeCompleted = true;
    }

    // Does the last part of Awake for a label that had no font then. The test on m_mesh tells
    // whether Awake has run at all: before that, Awake will find the font itself and nothing is
    // needed here.
    void GLR_CanvasText::OnFontAssetChanged()
    {
        // A component woken without any font asset starts once it is given one.
        if (m_wakeCompleted || !m_mesh)
            return;
        if (!m_internalCharacters.raw())
            m_internalCharacters = xk::Array<GLR_ParsedChar>::New(8);
        // m_wakeCompleted must be true before OnEnable is called below, since OnEnable returns at
        // once without it. The engine's own OnEnable call may already have come and been ignored,
        // which is why it is repeated here for an active component.
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = m_wakeCompleted = true;
        if (get_isActiveAndEnabled())
            OnEnable();
    }

    void GLR_CanvasText::OnEnable()
    {
        if (!m_wakeCompleted)
            return;
        // The base class goes first, then the sub-meshes, which are separate components and have
        // to be switched on one by one. SetAllDirty comes last, after the margin area has been
        // brought up to date for the rebuild it asks for.
        KolviEngine::UI::MaskableGraphic::OnEnable();
        EnableSubMeshes(true);
        // The second texture channel carries the distance field's scale to the shader.
        if (Ref<KolviEngine::Canvas> canvas = GetActiveCanvas())
            canvas->set_additionalShaderChannels(KolviEngine::AdditionalCanvasShaderChannels(
                int32_t(canvas->get_additionalShaderChannels()) |
                int32_t(KolviEngine::AdditionalCanvasShaderChannels::TexCoord1)));
        // Re-enabled components come back to the per-frame list (it ignores a second entry).
        GLR_UpdateManager::AddToUpdate(this);
        RecomputeMarginArea();
        m_inputParseRequired = true;
        SetAllDirty();
    }

    // Undoes OnEnable. The stencil copy is given back here because it is counted: a disabled label
    // would otherwise keep its share of it. GetModifiedMaterial acquires a new one when the label
    // is drawn again.
    void GLR_CanvasText::OnDisable()
    {
        if (!m_wakeCompleted)
            return;
        ReleaseMaskMaterial();
        KolviEngine::UI::MaskableGraphic::OnDisable();
        GLR_UpdateManager::RemoveFromUpdate(this);
        EnableSubMeshes(false);
    }

    void GLR_CanvasText::EnableSubMeshes(bool state)
    {
        // Slots are filled from 1 without gaps, so the first empty one ends the list.
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            // The setter is called just for a sub-mesh whose state differs, which avoids needless
            // enable and disable work.
            if (sub->get_enabled() != state)
                sub->set_enabled(state);
        }
    }

    // Unlike OnDisable this does not test m_wakeCompleted, because a label that never got a font
    // still owns the mesh that Awake made. ReleaseMaskMaterial clears its field, so running it
    // again after OnDisable does nothing.
    void GLR_CanvasText::OnDestroy()
    {
        ReleaseMaskMaterial();
        KolviEngine::UI::MaskableGraphic::OnDestroy();
        GLR_UpdateManager::RemoveFromUpdate(this);
        if (m_mesh)
            KolviEngine::Object::DestroyImmediate(m_mesh);
    }

    // An inactive label skips all of this, the pivots of its sub-meshes included; UploadMesh sets
    // those again at the next layout. For an active one the margin area is recomputed first, as
    // the layout reads the inner width and height from it.
    void GLR_CanvasText::OnRectTransformDimensionsChange()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        RecomputeMarginArea();
        CopyPivotToSubMeshes();
        m_propertiesChanged = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // An animation writes fields directly and passes no setter, so it is not known what changed.
    // The text counts as changed as a whole, for both its vertices and its layout.
    void GLR_CanvasText::OnDidApplyAnimationProperties()
    {
        m_propertiesChanged = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_CanvasText::OnTransformParentChanged()
    {
        KolviEngine::UI::MaskableGraphic::OnTransformParentChanged();
        RecomputeMarginArea();
        m_propertiesChanged = true;
    }

    void GLR_CanvasText::Cull(KolviEngine::Rect clipRect, bool validRect)
    {
        // Passing false reports the label as not culled whatever the clip rectangle is, so it
        // keeps drawing even when it lies fully outside.
        if (m_ignoreRectMaskCulling)
            UpdateCull(false);
        else
            KolviEngine::UI::MaskableGraphic::Cull(clipRect, validRect);
    }

    // The flags are set before the base class is told, so that a rebuild following from its call
    // finds the text due for parsing and both preferred sizes out of date.
    void GLR_CanvasText::SetAllDirty()
    {
        m_inputParseRequired = true;
        m_propertiesChanged = true;
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        KolviEngine::UI::MaskableGraphic::SetAllDirty();
    }

    void GLR_CanvasText::SetLayoutDirty()
    {
        // The cached preferred sizes must fall together with the layout, or the layout pass would
        // measure the label with the values of its old text or size.
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        KolviEngine::UI::MaskableGraphic::SetLayoutDirty();
    }

    // Joins the bounds of the main mesh with those of the sub-meshes in x and y. A main mesh from
    // x = 0 to 100 and a sub-mesh from 90 to 140 give 0 to 140: centre 70, width 140. The depth of
    // the centre is taken from the main mesh, and the size in z is 0.
    KolviEngine::Bounds GLR_CanvasText::ComputeContentBounds()
    {
        Ref<KolviEngine::Mesh> mesh = get_mesh();
        if (!mesh)
            return KolviEngine::Bounds();
        const KolviEngine::Bounds main = mesh->get_bounds();
        KolviEngine::Vector3 min = main.get_min(), max = main.get_max();
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            const KolviEngine::Bounds b = sub->get_mesh()->get_bounds();
            min.x = std::min(min.x, b.get_min().x);
            min.y = std::min(min.y, b.get_min().y);
            max.x = std::max(max.x, b.get_max().x);
            max.y = std::max(max.y, b.get_max().y);
        }
        const KolviEngine::Vector3 center((min.x + max.x) / 2, (min.y + max.y) / 2, main.get_center().z);
        return KolviEngine::Bounds(center, KolviEngine::Vector3(max.x - min.x, max.y - min.y, 0));
    }

    // Handles the one canvas phase that an auto-sized label needs for itself. In Prelayout it fits
    // its rectangle to the text and returns without the base class; the other phases go on to the
    // base class as usual.
    void GLR_CanvasText::Rebuild(CanvasUpdate update)
    {
        if (IsDestroyed())
            return;
        if (update == CanvasUpdate::Prelayout && m_autoSizeTextContainer)
        {
            // The size the text takes with nothing to wrap it: one line per paragraph.
            const KolviEngine::Vector2 size = PreferredValues(kUnlimitedArea, kUnlimitedArea);
            get_rectTransform()->set_sizeDelta(size);
            return;
        }
        KolviEngine::UI::MaskableGraphic::Rebuild(update);
    }

    // The canvas system's request for new geometry. Marking the properties as changed makes
    // RebuildIfDirty run a full layout instead of returning as up to date.
    void GLR_CanvasText::UpdateGeometry()
    {
        m_propertiesChanged = true;
        RebuildIfDirty();
    }

    // The common gate before a layout. It needs a finished Awake, a canvas, and either an active
    // component or a request from ForceMeshUpdate. It does nothing when neither the properties nor
    // the layout are marked as changed.
    void GLR_CanvasText::RebuildIfDirty()
    {
        if (!m_wakeCompleted || (!IsActive() && !m_rebuildWhenInactive))
            return;
        if (!get_canvas())
            return;
        m_generationCount = 0;
        if (!m_propertiesChanged && !m_layoutDirty)
            return;
        // The padding is refreshed before the layout, so that the quads built below already have
        // the new margin around their glyphs.
        if (m_paddingStale)
            RefreshPadding();
        m_layoutDirty = false;
        // The permission to rebuild while inactive lasts for one layout. It is cleared here and
        // not at the early returns, so a forced update that finds no canvas keeps its permission
        // for a later attempt.
        m_rebuildWhenInactive = false;
        RebuildLayoutAndMesh();
    }

    void GLR_CanvasText::RebuildNow()
    {
        m_propertiesChanged = true;
        RebuildIfDirty();
    }

    // Rebuilds at once even if the component is inactive. m_rebuildWhenInactive has to be set
    // first, since RebuildIfDirty would otherwise turn an inactive label away.
    void GLR_CanvasText::ForceMeshUpdate()
    {
        m_rebuildWhenInactive = true;
        RebuildNow();
    }

    Ref<KolviEngine::Texture> GLR_CanvasText::get_mainTexture()
    {
        // The font atlas sits in the material, so that texture wins. The base class's texture is
        // the fallback for a missing material or one without a texture.
        if (m_sharedMaterial && m_sharedMaterial->get_mainTexture())
            return m_sharedMaterial->get_mainTexture();
        return KolviEngine::UI::MaskableGraphic::get_mainTexture();
    }

    // First half of the measuring pass. It leaves m_layoutRecalcRequired set on purpose, because
    // CalculateLayoutInputVertical tests the same flag afterwards and clears it. Clearing it here
    // would make the vertical half skip its work.
    void GLR_CanvasText::CalculateLayoutInputHorizontal()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!m_layoutRecalcRequired && !(rt && rt->get_hasChanged()))
            return;
        // The dirty flag is set before the getter is called, so that the width is measured again
        // and not answered from the cache.
        m_preferredWidthDirty = true;
        m_preferredWidthCache = get_preferredWidth();
        RecomputeMarginArea();
        m_layoutDirty = true;
    }

    // Second half of the measuring pass, to be run after the horizontal one: it measures the
    // height and then clears m_layoutRecalcRequired for both.
    void GLR_CanvasText::CalculateLayoutInputVertical()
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
        // Tells RebuildIfDirty that a layout is due even when no property of the text changed, as
        // when a parent only resized the label.
        m_layoutDirty = true;
        m_layoutRecalcRequired = false;
    }

    void GLR_CanvasText::set_autoSizeContainer(bool value)
    {
        if (m_autoSizeTextContainer == value)
            return;
        m_autoSizeTextContainer = value;
        if (value)
        {
            // Registering brings the label a Rebuild call in the Prelayout phase, which is where
            // the rectangle is fitted to the text. Switching the option off needs no such call:
            // the rectangle keeps its last size.
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
            SetLayoutDirty();
        }
    }

    // Takes the meshes away from the renderers, so nothing is drawn. The meshes and the buffers in
    // m_textInfo keep their contents, and the next UploadMesh gives the renderers their meshes
    // again.
    void GLR_CanvasText::EmptyMeshes()
    {
        if (Ref<KolviEngine::CanvasRenderer> renderer = get_canvasRenderer())
            renderer->SetMesh(nullptr);
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            sub->get_canvasRenderer()->SetMesh(nullptr);
        }
    }

    // Last step of a layout: copies the finished buffers into the meshes and shows them. It also
    // creates sub-meshes for new materials, updates those whose material changed and silences
    // those no longer needed.
    void GLR_CanvasText::UploadMesh()
    {
        if (!m_mesh || !m_textInfo.raw())
            return;
        GLR_MeshInfo& info = (*m_textInfo->meshInfo)[0];
        // Clearing first drops the old triangles. A shorter text would otherwise have its new
        // vertex array paired for a moment with indices that point past its end.
        m_mesh->Clear();
        m_mesh->SetVertices(info.vertices);
        m_mesh->SetNormals(info.normals);
        m_mesh->SetTangents(info.tangents);
        m_mesh->SetUVs(0, info.uvs0);
        // The names differ by one: the array uvs2 goes to channel 1, the second set of texture
        // coordinates, which carries the distance field's scale.
        m_mesh->SetUVs(1, info.uvs2);
        m_mesh->SetColors(info.colors32);
        m_mesh->SetTriangles(info.triangles, 0);
        m_mesh->RecalculateBounds();
        info.mesh = m_mesh;
        // The distance-field shader reads the first extra texture coordinate, the normal and
        // the tangent of the canvas's vertices.
        constexpr int32_t kTextChannels = int32_t(KolviEngine::AdditionalCanvasShaderChannels::TexCoord1) |
                                          int32_t(KolviEngine::AdditionalCanvasShaderChannels::Normal) |
                                          int32_t(KolviEngine::AdditionalCanvasShaderChannels::Tangent);
        if (Ref<KolviEngine::Canvas> canvas = get_canvas())
            if (int32_t(canvas->get_additionalShaderChannels()) != kTextChannels)
                canvas->set_additionalShaderChannels(KolviEngine::AdditionalCanvasShaderChannels(
                    int32_t(canvas->get_additionalShaderChannels()) | kTextChannels));
        if (Ref<KolviEngine::CanvasRenderer> renderer = get_canvasRenderer())
            renderer->SetMesh(m_mesh);
        // PerFrameUpdate compares the current world scale with this value, so it has to be the
        // scale that this layout was built for.
        if (Ref<KolviEngine::Transform> t = get_transform())
            m_lastWorldScaleY = t->get_lossyScale().y;
        // Materials 1 and up draw through their sub-meshes; sub-meshes beyond the layout's
        // materials draw nothing until a later layout needs them again.
        const int32_t count = m_textInfo->materialCount;
        // Growing comes before the loop, which runs to the array's length. With 8 slots and 10
        // materials, materials 8 and 9 would otherwise get no sub-mesh.
        if (count > m_subTextObjects->get_Length())
            GLR_TextInfo::Resize(m_subTextObjects, count);
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            // With 2 materials and sub-meshes in slots 1 to 3, slot 1 is drawn while slots 2 and 3
            // lose their mesh. The objects stay for reuse; an empty slot here means that no
            // further ones follow.
            if (i >= count)
            {
                if (!sub)
                    break;
                sub->get_canvasRenderer()->SetMesh(nullptr);
                continue;
            }
            const MaterialReference& reference = (*m_materialReferences)[i];
            // A new sub-mesh is built from the reference itself, so the comparison of materials
            // further down is meant for older ones.
            const bool created = !sub;
            if (created)
            {
                sub = GLR_CanvasSubMesh::AddSubTextObject(this, reference);
                (*m_subTextObjects)[i] = sub;
                // If no sub-mesh could be made, the later materials are left out too. Filling a
                // slot behind an empty one would hide it from the loops that stop at the first
                // gap.
                if (!sub)
                    break;
            }
            // A pivot changed while the label was inactive reached no sub-mesh: each layout
            // gives them the label's again, so their characters stay over its own.
            if (Ref<KolviEngine::RectTransform> own = get_rectTransform())
                if (Ref<KolviEngine::RectTransform> rect = xk::As<KolviEngine::RectTransform>(sub->get_transform()))
                    if (rect->get_pivot() != own->get_pivot())
                        rect->set_pivot(own->get_pivot());
            // Materials are compared by instance ID. A missing material on either side counts as a
            // change, which also keeps the two ID calls away from null.
            if (!created && (!sub->m_sharedMaterial || !reference.material ||
                             sub->m_sharedMaterial->GetInstanceID() != reference.material->GetInstanceID()))
            {
                sub->m_isDefaultMaterial = reference.isDefaultMaterial;
                // A font's own material may have been replaced by one over the same atlas
                // (sharedMaterials): the replacement stays.
                const bool replaced = reference.isDefaultMaterial && sub->m_sharedMaterial && reference.material &&
                                      MainTextureID(sub->m_sharedMaterial) != 0 &&
                                      MainTextureID(sub->m_sharedMaterial) == MainTextureID(reference.material);
                if (!replaced)
                {
                    // The font and sprite assets change together with the material, so the
                    // sub-mesh does not mix the asset of one reference with the material of
                    // another.
                    sub->m_fontAsset = reference.fontAsset;
                    sub->m_spriteAsset = reference.spriteAsset;
                    sub->SetSharedMaterial(reference.material);
                }
            }
            // A fallback material is shared and counted: the sub-mesh holds its reference.
            if (reference.isFallbackMaterial && sub->m_fallbackMaterial != reference.material)
            {
                // The test above avoids setting the same fallback material again at each layout,
                // so its holder changes only when the material does.
                sub->set_fallbackMaterial(reference.material);
                sub->set_fallbackSourceMaterial(reference.fallbackMaterial);
            }
            GLR_MeshInfo& buffers = (*m_textInfo->meshInfo)[i];
            Ref<KolviEngine::Mesh> mesh = sub->get_mesh();
            mesh->Clear();
            mesh->SetVertices(buffers.vertices);
            mesh->SetNormals(buffers.normals);
            mesh->SetTangents(buffers.tangents);
            mesh->SetUVs(0, buffers.uvs0);
            mesh->SetUVs(1, buffers.uvs2);
            mesh->SetColors(buffers.colors32);
            mesh->SetTriangles(buffers.triangles, 0);
            mesh->RecalculateBounds();
            buffers.mesh = mesh;
            sub->get_canvasRenderer()->SetMesh(mesh);
            // A fade of the component's renderer fades its sub-meshes with it.
            if (Ref<KolviEngine::CanvasRenderer> renderer = get_canvasRenderer())
                sub->get_canvasRenderer()->SetColor(renderer->GetColor());
        }
    }

    // Catches a change of world scale, which alters how sharp the distance field must be but moves
    // no glyph. In that case one texture channel is corrected instead of laying out the whole text
    // again.
    void GLR_CanvasText::PerFrameUpdate()
    {
        if (IsDestroyed())
            return;
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        // With a property change pending, the correction is skipped: the coming layout stores the
        // new scale itself.
        if (!m_propertiesChanged && rt)
        {
            const float y = rt->get_lossyScale().y;
            if (y != m_lastWorldScaleY && !System::String::IsNullOrEmpty(m_text))
            {
                // The ratio is new to old. A label laid out at scale 1 and now at 2 passes 2; if
                // it then shrinks to 0.5, it passes 0.25, because the stored scale moves along
                // after each step.
                RescaleDistanceField(y / m_lastWorldScaleY);
                m_lastWorldScaleY = y;
            }
        }
        if (m_refreshEachUpdate)
        {
            m_propertiesChanged = true;
            RebuildIfDirty();
        }
    }

    void GLR_CanvasText::RescaleDistanceField(float ratio)
    {
        // A ratio of 0 comes from a label scaled to nothing, an infinite one from a label growing
        // again from scale 0. Multiplying by either would lose the stored scales for good, so the
        // text is laid out anew.
        if (ratio == 0 || ratio == std::numeric_limits<float>::infinity() || !m_textInfo.raw())
        {
            m_propertiesChanged = true;
            RebuildIfDirty();
            return;
        }
        // The sign is dropped because mirroring does not change sharpness: going from scale 1 to
        // -1 gives the ratio -1 and the factor 1.
        m_textInfo->ScaleDistanceField(std::fabs(ratio));
        const int32_t count = std::min(m_textInfo->materialCount, m_textInfo->meshInfo->get_Length());
        for (int32_t i = 0; i < count; ++i)
        {
            GLR_MeshInfo& buffers = (*m_textInfo->meshInfo)[i];
            if (!buffers.uvs2.raw())
                continue;
            // Both references are declared inside the loop so that they start as null for each
            // material. BufferTargets leaves them alone when a slot is empty, and a value from the
            // round before would pass its test.
            Ref<KolviEngine::Mesh> mesh;
            Ref<KolviEngine::CanvasRenderer> renderer;
            if (!BufferTargets(i, mesh, renderer))
                continue;
            mesh->SetUVs(1, buffers.uvs2);
            // The renderer is given the mesh again after the change, as UploadMesh and
            // UploadVertexChannels do; changing the mesh alone is not what updates the canvas
            // here.
            renderer->SetMesh(mesh);
        }
    }

    // Shows a mesh supplied by the caller on the renderer of one material. Index 0 is the
    // component's own renderer; an index without a sub-mesh is ignored.
    void GLR_CanvasText::UpdateGeometry(Ref<KolviEngine::Mesh> mesh, int32_t index)
    {
        if (index == 0)
        {
            if (Ref<KolviEngine::CanvasRenderer> renderer = get_canvasRenderer())
                renderer->SetMesh(mesh);
            return;
        }
        if (index > 0 && index < m_subTextObjects->get_Length() && (*m_subTextObjects)[index])
            (*m_subTextObjects)[index]->get_canvasRenderer()->SetMesh(mesh);
    }

    // Gives back the counted stencil copy and forgets it, so that a second call cannot return the
    // same copy twice.
    void GLR_CanvasText::ReleaseMaskMaterial()
    {
        if (!m_MaskMaterial)
            return;
        GLR_MaterialManager::ReturnStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = nullptr;
    }

    // Step in the chain of material modifiers that puts the label under a mask. Outside a mask
    // (stencil value 0) the material passes through unchanged; inside, the caller gets a stencil
    // copy, which m_MaskMaterial holds until it is replaced or released.
    Ref<Material> GLR_CanvasText::GetModifiedMaterial(Ref<Material> baseMaterial)
    {
        if (m_ShouldRecalculateStencil)
        {
            // The stencil value is looked up only after something marked it as stale, since this
            // method runs each time the material for drawing is asked for.
            m_StencilValue = GLR_MaterialManager::GetStencilID(get_gameObject());
            m_ShouldRecalculateStencil = false;
        }
        if (m_StencilValue <= 0)
            return baseMaterial;
        // The new copy is acquired before the old one is returned. If both are the same material,
        // its count does not fall to nothing in between.
        Ref<Material> stencil = GLR_MaterialManager::AcquireStencilMaterial(baseMaterial, m_StencilValue);
        if (m_MaskMaterial)
            GLR_MaterialManager::ReturnStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = stencil;
        return stencil;
    }

    // Defers the work: the mask is looked up again in GetModifiedMaterial, once the dirty material
    // makes the renderer ask for it.
    void GLR_CanvasText::RecalculateMasking()
    {
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    // Copies chosen channels to the meshes without a layout, for callers that edited the buffers
    // of m_textInfo. The bits are 1 for vertices, 2 for the first texture coordinates, 4 for the
    // second and 16 for colours; 5 thus sends vertices and second coordinates. A channel without
    // an array is skipped.
    void GLR_CanvasText::UploadVertexChannels(int32_t flags)
    {
        if (!m_textInfo.raw())
            return;
        // Takes the smaller of the two counts, so that neither an unused buffer behind the last
        // material is sent nor a missing one read.
        const int32_t count = std::min(m_textInfo->materialCount, m_textInfo->meshInfo->get_Length());
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<KolviEngine::Mesh> mesh;
            Ref<KolviEngine::CanvasRenderer> renderer;
            if (!BufferTargets(i, mesh, renderer))
                continue;
            GLR_MeshInfo& info = (*m_textInfo->meshInfo)[i];
            // The vertices alone: the mesh keeps its triangles and every channel not named.
            if ((flags & 1) && info.vertices.raw())
                mesh->SetVertices(info.vertices);
            if ((flags & 2) && info.uvs0.raw())
                mesh->SetUVs(0, info.uvs0);
            if ((flags & 4) && info.uvs2.raw())
                mesh->SetUVs(1, info.uvs2);
            if ((flags & 16) && info.colors32.raw())
                mesh->SetColors(info.colors32);
            // Edited vertices may lie outside the old bounds, so these are recomputed before the
            // renderer gets the mesh.
            mesh->RecalculateBounds();
            info.mesh = mesh;
            renderer->SetMesh(mesh);
        }
    }

    void GLR_CanvasText::UploadVertexChannels()
    {
        if (!m_textInfo.raw())
            return;
        // Vertices left over from a longer text are cleared first, or they would be uploaded
        // together with the current ones.
        m_textInfo->ClearSubMeshesUnusedVertices();
        UploadVertexChannels(1 | 2 | 4 | 16);
    }

    // Lays out a given text instead of the component's own. The result is the label's own
    // m_textInfo and not a copy, so the next layout overwrites it; a caller that needs it longer
    // must take what it wants at once.
    Ref<GLR_TextInfo> GLR_CanvasText::LayoutOnlyTextInfo(Ref<System::String> text)
    {
        StringToBuffer(text);
        // The mode is 0 just for this one build and goes back to 255 right after it, so that later
        // rebuilds run as usual. The margin area is recomputed first, because the build takes its
        // width and height from it.
        m_buildMode = 0;
        RecomputeMarginArea();
        BuildTextMesh(false, m_innerWidth, m_innerHeight);
        m_buildMode = 255;
        // The next rebuild converts the component's own text again.
        m_inputParseRequired = true;
        return m_textInfo;
    }

    // ---- Sub-meshes and the rectangle ------------------------------------------------------

    void GLR_CanvasText::CopyPivotToSubMeshes()
    {
        // Before m_textInfo exists there has been no layout whose sub-meshes would need the pivot.
        if (!m_textInfo.raw())
            return;
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            sub->SetPivotDirty();
        }
    }

    void GLR_CanvasText::CrossFadeColorToSubMeshes(KolviEngine::Color color, float duration, bool ignoreTimeScale,
                                                   bool useAlpha)
    {
        if (!m_textInfo.raw())
            return;
        // Limited to the materials of the current layout: sub-meshes kept for later use draw
        // nothing and need no fade. UploadMesh gives them the renderer's colour when they are used
        // again.
        const int32_t count = std::min(m_textInfo->materialCount, m_subTextObjects->get_Length());
        for (int32_t i = 1; i < count; ++i)
            if (Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i])
                sub->CrossFadeColor(color, duration, ignoreTimeScale, useAlpha);
    }

    void GLR_CanvasText::CrossFadeAlphaToSubMeshes(float alpha, float duration, bool ignoreTimeScale)
    {
        if (!m_textInfo.raw())
            return;
        const int32_t count = std::min(m_textInfo->materialCount, m_subTextObjects->get_Length());
        for (int32_t i = 1; i < count; ++i)
            if (Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i])
                sub->CrossFadeAlpha(alpha, duration, ignoreTimeScale);
    }

    // The base class fades the component's own renderer, which covers material 0 alone. Characters
    // from fallback fonts and sprites sit in sub-meshes and would keep their colour without the
    // second call.
    void GLR_CanvasText::CrossFadeColor(KolviEngine::Color targetColor, float duration, bool ignoreTimeScale,
                                        bool useAlpha)
    {
        KolviEngine::UI::MaskableGraphic::CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha);
        CrossFadeColorToSubMeshes(targetColor, duration, ignoreTimeScale, useAlpha);
    }

    void GLR_CanvasText::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
    {
        KolviEngine::UI::MaskableGraphic::CrossFadeAlpha(alpha, duration, ignoreTimeScale);
        CrossFadeAlphaToSubMeshes(alpha, duration, ignoreTimeScale);
    }

    // Finds the first active and enabled canvas in the list of parents, or null if there is none.
    // The list is borrowed from a pool and must go back on every way out, so the search ends
    // through the loop's condition and not by an early return.
    Ref<KolviEngine::Canvas> GLR_CanvasText::GetActiveCanvas()
    {
        using KolviEngine::UI::ListPool;
        Ref<xk::List<Ref<KolviEngine::Canvas>>> list = ListPool<Ref<KolviEngine::Canvas>>::Get();
        get_gameObject()->GetComponentsInParent<KolviEngine::Canvas>(false, list);
        Ref<KolviEngine::Canvas> found;
        for (int32_t i = 0; i < list->get_Count() && !found; ++i)
            if (list->get_Item(i)->get_isActiveAndEnabled())
                found = list->get_Item(i);
        ListPool<Ref<KolviEngine::Canvas>>::Release(list);
        return found;
    }

    // Refreshes the corners along with the margins, so the two describe the same rectangle.
    void GLR_CanvasText::RecomputeMarginArea()
    {
        GLR_Text::RecomputeMarginArea();
        if (get_rectTransform())
            GetRectCorners();
    }

    // Fills and returns one array of four corners that is reused. A caller that keeps it will see
    // it change with the next call.
    Ref<xk::Array<KolviEngine::Vector3>> GLR_CanvasText::GetRectCorners()
    {
        if (Ref<KolviEngine::RectTransform> rt = get_rectTransform())
            rt->GetLocalCorners(m_rectCorners);
        return m_rectCorners;
    }

    // ---- Materials ---------------------------------------------------------------------------

    Ref<Material> GLR_CanvasText::get_materialForRendering()
    {
        // The starting point of the chain: each modifier receives what the one before returned,
        // and the last result is what gets drawn. Under a mask that is the stencil copy, so a
        // value meant for the renderer has to be set on this result.
        Ref<Material> current = m_sharedMaterial ? m_sharedMaterial : get_defaultMaterial();
        using KolviEngine::UI::ListPool;
        Ref<xk::List<Ref<KolviEngine::Component>>> components = ListPool<Ref<KolviEngine::Component>>::Get();
        GetComponents(xk::TypeOf<KolviEngine::UI::IMaterialModifier>(), components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            current = dynamic_cast<KolviEngine::UI::IMaterialModifier*>(components->get_Item(i).get())
                          ->GetModifiedMaterial(current);
        ListPool<Ref<KolviEngine::Component>>::Release(components);
        return current;
    }

    void GLR_CanvasText::UpdateMaterial()
    {
        // Without a text material the renderer is left as it is.
        if (!m_sharedMaterial)
            return;
        KolviEngine::UI::MaskableGraphic::UpdateMaterial();
    }

    // Puts a material on the renderer at once instead of waiting for the canvas to update. The
    // texture is read from the given material, while the material itself comes from
    // m_sharedMaterial through the modifiers. Callers therefore set m_sharedMaterial first.
    void GLR_CanvasText::ShowMaterial(Ref<Material> material)
    {
        Ref<KolviEngine::CanvasRenderer> renderer = get_canvasRenderer();
        if (!renderer || !material || !IsActive())
            return;
        // Through the material modifiers: under a mask the renderer keeps the stencil copy,
        // so the text stays inside its mask.
        renderer->set_materialCount(1);
        renderer->SetMaterial(get_materialForRendering(), 0);
        renderer->SetTexture(material->get_mainTexture());
    }

    // Gives the label a material of its own. If the argument already is the label's instance, that
    // one is kept; any other material, or none, leads to a new instance. Asking twice therefore
    // does not pile up copies.
    Ref<Material> GLR_CanvasText::ResolveMaterialInstance(Ref<Material> material)
    {
        ShaderUtilities::GetShaderPropertyIDs();
        if (!m_materialInstance || !material || m_materialInstance->GetInstanceID() != material->GetInstanceID())
            m_materialInstance = MakeMaterialInstance(material);
        m_sharedMaterial = m_materialInstance;
        m_padding = ComputeMaterialPadding();
        // The mask depends on the material it is derived from, so a changed material has its
        // stencil value looked up again. Vertices are marked as well, because the new padding
        // changes the size of the quads.
        m_ShouldRecalculateStencil = true;
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    Ref<xk::Array<Ref<Material>>> GLR_CanvasText::ResolveMaterialInstances()
    {
        // Before a first layout, or with an empty one, the count may be 0. Slot 0 is still needed
        // for the component's own material, hence at least 1.
        const int32_t n = m_textInfo.raw() ? std::max(m_textInfo->materialCount, 1) : 1;
        GLR_TextInfo::ResizeExactly(m_materialInstances, n);
        (*m_materialInstances)[0] = ResolveMaterialInstance(m_sharedMaterial);
        for (int32_t i = 1; i < n; ++i)
            (*m_materialInstances)[i] = i < m_subTextObjects->get_Length() && (*m_subTextObjects)[i]
                                            ? (*m_subTextObjects)[i]->get_material()
                                            : nullptr;
        return m_materialInstances;
    }

    void GLR_CanvasText::OnSharedMaterialAssigned(Ref<Material> material)
    {
        m_sharedMaterial = material;
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    // Lists the materials in drawing order, with null where a material has no sub-mesh. The array
    // is the label's own and is reused, so writing to it does not change what is drawn;
    // AssignSharedMaterials does that.
    Ref<xk::Array<Ref<Material>>> GLR_CanvasText::CollectSharedMaterials()
    {
        const int32_t n = m_textInfo.raw() ? std::max(m_textInfo->materialCount, 1) : 1;
        GLR_TextInfo::ResizeExactly(m_sharedMaterialArray, n);
        (*m_sharedMaterialArray)[0] = m_sharedMaterial;
        for (int32_t i = 1; i < n; ++i)
            (*m_sharedMaterialArray)[i] = i < m_subTextObjects->get_Length() && (*m_subTextObjects)[i]
                                              ? (*m_subTextObjects)[i]->m_sharedMaterial
                                              : nullptr;
        return m_sharedMaterialArray;
    }

    void GLR_CanvasText::AssignSharedMaterials(Ref<xk::Array<Ref<Material>>> materials)
    {
        const int32_t n = m_textInfo.raw() ? std::max(m_textInfo->materialCount, 1) : 1;
        GLR_TextInfo::ResizeExactly(m_sharedMaterialArray, n);
        // Only a material over the same atlas can stand in: a shorter array changes the rest
        // of the materials not at all.
        const int32_t given = materials.raw() ? std::min(n, materials->get_Length()) : 0;
        for (int32_t i = 0; i < given; ++i)
        {
            Ref<Material> m = (*materials)[i];
            const int32_t texture = MainTextureID(m);
            // Skips missing materials and those without a texture, whose number 0 would match
            // another material that also lacks a texture.
            if (texture == 0)
                continue;
            if (i == 0)
            {
                if (texture == MainTextureID(m_sharedMaterial))
                {
                    (*m_sharedMaterialArray)[0] = m;
                    // m_sharedMaterial is set before the padding is computed, because
                    // ComputeMaterialPaddingFor reads the masking state from that field and not
                    // from its argument.
                    m_sharedMaterial = m;
                    m_padding = ComputeMaterialPaddingFor(m);
                }
                continue;
            }
            Ref<GLR_CanvasSubMesh> sub = i < m_subTextObjects->get_Length() ? (*m_subTextObjects)[i] : nullptr;
            // A sub-mesh accepts a replacement just when it draws a font's default material over
            // the same atlas. UploadMesh recognises such a replacement by the same texture and
            // leaves it in place at later layouts.
            if (sub && sub->m_isDefaultMaterial && texture == MainTextureID(sub->m_sharedMaterial))
            {
                (*m_sharedMaterialArray)[i] = m;
                sub->SetSharedMaterial(m);
            }
        }
    }

    // The first change of colour makes an instance, so the colour goes to this label's material
    // and not to the one it shares with others. If no instance can be made, nothing changes.
    void GLR_CanvasText::ApplyFaceColor(KolviEngine::Color32 color)
    {
        if (!m_materialInstance)
            m_materialInstance = MakeMaterialInstance(m_sharedMaterial);
        if (!m_materialInstance)
            return;
        m_sharedMaterial = m_materialInstance;
        m_padding = ComputeMaterialPadding();
        m_sharedMaterial->SetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor), KolviEngine::Color(color));
    }

    void GLR_CanvasText::ApplyOutlineColor(KolviEngine::Color32 color)
    {
        // Has to be worked out before m_sharedMaterial is overwritten below; afterwards the two
        // would always be the same material.
        const bool wasShared = m_materialInstance && m_sharedMaterial &&
                               m_materialInstance->GetInstanceID() == m_sharedMaterial->GetInstanceID();
        if (!m_materialInstance)
            m_materialInstance = MakeMaterialInstance(m_sharedMaterial);
        if (!m_materialInstance)
            return;
        m_sharedMaterial = m_materialInstance;
        m_padding = ComputeMaterialPadding();
        m_sharedMaterial->SetColor(ShaderUtilities::ID(ShaderUtilities::OutlineColor), KolviEngine::Color(color));
        // The outline colour's setter asks for no material update: a copy the renderer does
        // not draw yet would leave the change unseen.
        if (!wasShared)
            SetMaterialDirty();
    }

    // Shows the instance at once, but only when m_sharedMaterial was a different material before.
    // A label that already draws its instance just has the value changed.
    void GLR_CanvasText::ApplyOutlineWidth(float width)
    {
        if (!m_materialInstance)
        {
            m_materialInstance = MakeMaterialInstance(m_sharedMaterial);
            if (!m_materialInstance)
                return;
            m_sharedMaterial = m_materialInstance;
            ShowMaterial(m_sharedMaterial);
        }
        else if (!m_sharedMaterial || m_materialInstance->GetInstanceID() != m_sharedMaterial->GetInstanceID())
        {
            m_sharedMaterial = m_materialInstance;
            ShowMaterial(m_sharedMaterial);
        }
        // Widths are held between 0 and 1, so 1.4 is stored as 1. The padding is computed after
        // this line because it is derived from the material, and a wider outline needs more room
        // around each glyph.
        m_sharedMaterial->SetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth), std::clamp(width, 0.0f, 1.0f));
        m_padding = ComputeMaterialPadding();
    }

    // Finds the mesh and renderer that draw material i and tells whether both exist. Where there
    // is no sub-mesh the two arguments are not written, so the caller must pass them in as null.
    bool GLR_CanvasText::BufferTargets(int32_t i, Ref<KolviEngine::Mesh>& mesh,
                                       Ref<KolviEngine::CanvasRenderer>& renderer)
    {
        if (i == 0)
        {
            mesh = m_mesh;
            renderer = get_canvasRenderer();
        }
        else if (i < m_subTextObjects->get_Length() && (*m_subTextObjects)[i])
        {
            mesh = (*m_subTextObjects)[i]->get_mesh();
            renderer = (*m_subTextObjects)[i]->get_canvasRenderer();
        }
        return mesh && renderer;
    }

    // Turns a world scale into the scale at which the distance field is sampled. The sign is
    // dropped first, as a mirrored label is as sharp as an unmirrored one. Without a canvas the
    // world scale is used as it is.
    float GLR_CanvasText::DistanceFieldScale(float lossyScaleY)
    {
        const float world = std::fabs(lossyScaleY);
        Ref<KolviEngine::Canvas> canvas = get_canvas();
        if (!canvas)
            return world;
        switch (canvas->get_renderMode())
        {
        case KolviEngine::RenderMode::ScreenSpaceOverlay:
        {
            // The canvas's own scale factor is already in the world scale.
            const float factor = canvas->get_scaleFactor();
            // With a world scale of 2 under a canvas factor of 2 the result is 1: the factor is
            // taken out again. A factor of 0 would divide by zero and leaves the world scale
            // unchanged.
            return factor > 0 ? world / factor : world;
        }
        case KolviEngine::RenderMode::ScreenSpaceCamera:
            // Without a camera the canvas is drawn as an overlay at the glyphs' own scale.
            return canvas->get_worldCamera() ? world : 1.0f;
        default:
            return world;
        }
    }

    void GLR_CanvasText::ApplyOverlayDepth()
    {
        Ref<KolviEngine::Canvas> canvas = get_canvas();
        if (!canvas || !m_sharedMaterial)
            return;
        // The label counts as an overlay through its canvas or through its own flag; either one is
        // enough.
        const bool overlay = canvas->get_renderMode() == KolviEngine::RenderMode::ScreenSpaceOverlay || m_isOverlay;
        m_sharedMaterial->SetFloat(ShaderUtilities::ShaderTag_ZTestMode, overlay ? 0.0f : 4.0f);
    }

    void GLR_CanvasText::ApplyCulling()
    {
        const float mode = m_isCullingEnabled ? 2.0f : 0.0f;
        // The mode is set on the material that is really drawn. Under a mask this is the stencil
        // copy, which would not show a change made to m_sharedMaterial alone.
        if (Ref<Material> material = get_materialForRendering())
            material->SetFloat(ShaderUtilities::ShaderTag_CullMode, mode);
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            if (Ref<Material> material = sub->get_materialForRendering())
                material->SetFloat(ShaderUtilities::ShaderTag_CullMode, mode);
        }
    }

    void GLR_CanvasText::ApplyPerspectiveCorrection()
    {
        ApplySharedPerspectiveFilter();
    }

    void GLR_CanvasText::RefreshEnvMapRotation()
    {
        RefreshSharedEnvMatrix(m_envMapRotation);
    }

    // Recomputes what depends on material, extra padding and bold text, for the label and its
    // sub-meshes. RebuildIfDirty calls it when m_paddingStale is set and relies on it to clear
    // that flag and to mark the properties as changed.
    void GLR_CanvasText::RefreshPadding()
    {
        m_padding =
            m_sharedMaterial ? ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold) : 0;
        m_rectMaskingOn = ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        m_propertiesChanged = true;
        m_paddingStale = false;
        const int32_t count = m_textInfo.raw() ? m_textInfo->materialCount : 0;
        // Both limits are needed: the layout may name more materials than there are slots, and
        // there may be more slots than materials in use.
        for (int32_t i = 1; i < count && i < m_subTextObjects->get_Length(); ++i)
            if ((*m_subTextObjects)[i])
                (*m_subTextObjects)[i]->RecomputeSubMeshPadding(m_enableExtraPadding, m_usesBold);
    }

    // Without a material there is nothing to measure, so the present padding is returned and
    // callers can assign the result without a check of their own.
    float GLR_CanvasText::ComputeMaterialPadding()
    {
        ShaderUtilities::GetShaderPropertyIDs();
        if (!m_sharedMaterial)
            return m_padding;
        return ComputeMaterialPaddingFor(m_sharedMaterial);
    }

    float GLR_CanvasText::ComputeMaterialPaddingFor(Ref<Material> material)
    {
        // The masking state always follows m_sharedMaterial, even when the padding is asked for
        // another material.
        m_rectMaskingOn = ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        return SharedMaterialPaddingFor(material);
    }

    // ---- Rectangle masking ---------------------------------------------------------------------

    void GLR_CanvasText::TurnOnRectMasking()
    {
        if (!m_materialInstance)
        {
            m_materialInstance = MakeMaterialInstance(m_sharedMaterial);
            if (!m_materialInstance)
                return;
            // The former material is remembered only when masking itself made the instance. If a
            // colour or outline change had made it before, there is nothing to go back to, and
            // TurnOffRectMasking keeps the instance.
            m_maskingSourceMaterial = m_sharedMaterial;
            m_sharedMaterial = m_materialInstance;
            ShowMaterial(m_sharedMaterial);
        }
        // Must come before UpdateMaskRect, which writes the clip rectangle into m_sharedMaterial.
        m_sharedMaterial = m_materialInstance;
        if (m_sharedMaterial->HasProperty(ShaderUtilities::ID(ShaderUtilities::ClipRect)))
        {
            m_sharedMaterial->EnableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
            UpdateMaskRect();
        }
        m_rectMaskingOn = true;
    }

    // Ends the clipping in one of two ways: if another material is known to go back to, the
    // instance is dropped; otherwise the instance stays and loses its mask keywords. Without an
    // instance just the flag needs clearing.
    void GLR_CanvasText::TurnOffRectMasking()
    {
        if (!m_materialInstance)
        {
            m_rectMaskingOn = false;
            return;
        }
        // Back to the material masking started from; under a mask the material modifiers
        // give the renderer its stencil copy again.
        Ref<Material> back = m_legacyBaseMaterial ? m_legacyBaseMaterial : m_maskingSourceMaterial;
        if (back && back->GetInstanceID() != m_materialInstance->GetInstanceID())
        {
            // The former material is put back in place before the instance is destroyed, so that
            // m_sharedMaterial does not point to a destroyed object.
            m_sharedMaterial = back;
            ShowMaterial(m_sharedMaterial);
            KolviEngine::Object::DestroyImmediate(m_materialInstance);
            m_materialInstance = nullptr;
        }
        else
        {
            // The instance was the component's own material before masking (a colour or
            // outline change): it stays, without the clip.
            m_sharedMaterial = m_materialInstance;
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_SOFT);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_HARD);
            m_sharedMaterial->DisableKeyword(ShaderUtilities::Keyword_MASK_TEX);
        }
        // Forgotten in both cases, so that a later round of masking does not return to a material
        // from this one.
        m_maskingSourceMaterial = nullptr;
        m_rectMaskingOn = false;
    }

    // Writes the clip rectangle as centre and half size, measured in the parent's space from the
    // local position. Margins shrink it, negative ones count as 0, and the soft edge widens it
    // again.
    void GLR_CanvasText::UpdateMaskRect()
    {
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!rt || !m_sharedMaterial)
            return;
        ShaderUtilities::GetShaderPropertyIDs();
        const float l = m_margin.x, t = m_margin.y, r = m_margin.z, b = m_margin.w;
        const KolviEngine::Rect rect = rt->get_rect();
        const float w = rect.get_width(), h = rect.get_height();
        const float softX = m_sharedMaterial->GetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessX));
        const float softY = m_sharedMaterial->GetFloat(ShaderUtilities::ID(ShaderUtilities::MaskSoftnessY));
        // The soft edge may not be wider than the narrower margin on its axis, nor below 0.
        // Margins of 10 and 30 with a softness of 20 give 10; a margin of -5 gives 0.
        const float sx = std::max(std::min(std::min(l, r), softX), 0.0f);
        const float sy = std::max(std::min(std::min(t, b), softY), 0.0f);
        // A width of 200 with margins 10 and 30 and a soft edge of 5 gives (200 - 10 - 30) / 2 + 5
        // = 85.
        const float halfWidth = (w - std::max(l, 0.0f) - std::max(r, 0.0f)) / 2 + sx;
        const float halfHeight = (h - std::max(t, 0.0f) - std::max(b, 0.0f)) / 2 + sy;
        const KolviEngine::Vector3 position = rt->get_localPosition();
        const KolviEngine::Vector2 pivot = rt->get_pivot();
        // The position is that of the pivot, so the first term moves to the middle of the
        // rectangle and the second to the middle between the margins. With width 200, pivot 0.5
        // and margins 10 and 30 the centre lies 10 to the left of the position; with pivot 0 it
        // lies 90 to the right.
        const float cx = position.x + (0.5f - pivot.x) * w + (std::max(l, 0.0f) - std::max(r, 0.0f)) / 2;
        // The order is bottom minus top, since y grows upwards: a larger bottom margin pushes the
        // centre up.
        const float cy = position.y + (0.5f - pivot.y) * h + (std::max(b, 0.0f) - std::max(t, 0.0f)) / 2;
        m_sharedMaterial->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect),
                                    KolviEngine::Vector4(cx, cy, halfWidth, halfHeight));
    }

    void GLR_CanvasText::set_clipRectOffset(KolviEngine::Vector4 value)
    {
        m_clipRectOffset = value;
        UpdateMaskRect();
        m_propertiesChanged = true;
    }
} // namespace Zavazozizu

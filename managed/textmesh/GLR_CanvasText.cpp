#include "GLR_CanvasText.h"

#include "GLR_EventHub.h"
#include "GLR_MaterialManager.h"
#include "GLR_UpdateManager.h"
#include "KolviEngine/Debug.h"
#include "TextMeshTables.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/LayoutRebuilder.h"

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
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    void GLR_CanvasText::ctor()
    {
        m_lastWorldScaleY = -1;
        m_subTextObjects = xk::Array<Ref<GLR_CanvasSubMesh>>::New(8);
        GLR_Text::ctor();
    }

    void GLR_CanvasText::Awake()
    {
        KolviEngine::UI::MaskableGraphic::Awake();
        get_rectTransform();
        get_canvasRenderer();
        if (!m_mesh)
        {
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(61);
            m_mesh->MarkDynamic();
            m_textInfo = xk::New<GLR_TextInfo>(Ref<System::Object>(this));
        }
        ApplyDefaultSettings();
        // Sub-meshes left from before (a copied object): the k-th found draws material k + 1.
        Ref<xk::Array<Ref<GLR_CanvasSubMesh>>> found = GetComponentsInChildren<GLR_CanvasSubMesh>();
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
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = m_wakeCompleted = true;
    }

    void GLR_CanvasText::OnFontAssetChanged()
    {
        // A component woken without any font asset starts once it is given one.
        if (m_wakeCompleted || !m_mesh)
            return;
        if (!m_internalCharacters.raw())
            m_internalCharacters = xk::Array<GLR_ParsedChar>::New(8);
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = m_wakeCompleted = true;
        if (get_isActiveAndEnabled())
            OnEnable();
    }

    void GLR_CanvasText::OnEnable()
    {
        if (!m_wakeCompleted)
            return;
        KolviEngine::UI::MaskableGraphic::OnEnable();
        EnableSubMeshes(true);
        // The second texture channel carries the distance field's scale to the shader.
        if (Ref<KolviEngine::Canvas> canvas = get_canvas())
            canvas->set_additionalShaderChannels(KolviEngine::AdditionalCanvasShaderChannels(
                int32_t(canvas->get_additionalShaderChannels()) |
                int32_t(KolviEngine::AdditionalCanvasShaderChannels::TexCoord1)));
        // Re-enabled components come back to the per-frame list (it ignores a second entry).
        GLR_UpdateManager::AddToUpdate(this);
        RecomputeMarginArea();
        m_inputParseRequired = true;
        SetAllDirty();
    }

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
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (!sub)
                break;
            if (sub->get_enabled() != state)
                sub->set_enabled(state);
        }
    }

    void GLR_CanvasText::OnDestroy()
    {
        ReleaseMaskMaterial();
        KolviEngine::UI::MaskableGraphic::OnDestroy();
        GLR_UpdateManager::RemoveFromUpdate(this);
        if (m_mesh)
            KolviEngine::Object::DestroyImmediate(m_mesh);
    }

    void GLR_CanvasText::OnRectTransformDimensionsChange()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        RecomputeMarginArea();
        m_propertiesChanged = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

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
        if (m_ignoreRectMaskCulling)
            UpdateCull(false);
        else
            KolviEngine::UI::MaskableGraphic::Cull(clipRect, validRect);
    }

    void GLR_CanvasText::SetAllDirty()
    {
        m_inputParseRequired = true;
        m_propertiesChanged = true;
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        KolviEngine::UI::MaskableGraphic::SetAllDirty();
    }

    KolviEngine::Bounds GLR_CanvasText::ComputeContentBounds()
    {
        Ref<KolviEngine::Mesh> mesh = get_mesh();
        return mesh ? mesh->get_bounds() : KolviEngine::Bounds();
    }

    void GLR_CanvasText::Rebuild(CanvasUpdate update)
    {
        if (IsDestroyed())
            return;
        if (update == CanvasUpdate::Prelayout && m_autoSizeTextContainer)
        {
            const KolviEngine::Vector2 size = PreferredValues();
            get_rectTransform()->set_sizeDelta(size);
            return;
        }
        KolviEngine::UI::MaskableGraphic::Rebuild(update);
    }

    void GLR_CanvasText::UpdateGeometry()
    {
        m_propertiesChanged = true;
        RebuildIfDirty();
    }

    void GLR_CanvasText::RebuildIfDirty()
    {
        if (!m_wakeCompleted || (!IsActive() && !m_rebuildWhenInactive))
            return;
        if (!get_canvas())
            return;
        m_generationCount = 0;
        if (!m_propertiesChanged)
            return;
        m_rebuildWhenInactive = false;
        RebuildLayoutAndMesh();
    }

    void GLR_CanvasText::RebuildNow()
    {
        m_propertiesChanged = true;
        RebuildIfDirty();
    }

    void GLR_CanvasText::ForceMeshUpdate()
    {
        m_rebuildWhenInactive = true;
        RebuildNow();
    }

    Ref<KolviEngine::Texture> GLR_CanvasText::get_mainTexture()
    {
        if (m_sharedMaterial && m_sharedMaterial->get_mainTexture())
            return m_sharedMaterial->get_mainTexture();
        return KolviEngine::UI::MaskableGraphic::get_mainTexture();
    }

    void GLR_CanvasText::CalculateLayoutInputHorizontal()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        m_preferredWidthDirty = true;
        m_preferredWidthCache = get_preferredWidth();
        RecomputeMarginArea();
    }

    void GLR_CanvasText::CalculateLayoutInputVertical()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        m_preferredHeightDirty = true;
        m_preferredHeightCache = get_preferredHeight();
        m_layoutRecalcRequired = false;
    }

    void GLR_CanvasText::set_autoSizeContainer(bool value)
    {
        if (m_autoSizeTextContainer == value)
            return;
        m_autoSizeTextContainer = value;
        if (value)
        {
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
            SetLayoutDirty();
        }
    }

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

    void GLR_CanvasText::UploadMesh()
    {
        if (!m_mesh || !m_textInfo.raw())
            return;
        GLR_MeshInfo& info = (*m_textInfo->meshInfo)[0];
        m_mesh->Clear();
        m_mesh->SetVertices(info.vertices);
        m_mesh->SetUVs(0, info.uvs0);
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
        if (Ref<KolviEngine::Transform> t = get_transform())
            m_lastWorldScaleY = t->get_lossyScale().y;
        // Materials 1 and up draw through their sub-meshes; sub-meshes beyond the layout's
        // materials draw nothing until a later layout needs them again.
        const int32_t count = m_textInfo->materialCount;
        if (count > m_subTextObjects->get_Length())
            GLR_TextInfo::Resize(m_subTextObjects, count);
        for (int32_t i = 1; i < m_subTextObjects->get_Length(); ++i)
        {
            Ref<GLR_CanvasSubMesh> sub = (*m_subTextObjects)[i];
            if (i >= count)
            {
                if (!sub)
                    break;
                sub->get_canvasRenderer()->SetMesh(nullptr);
                continue;
            }
            const MaterialReference& reference = (*m_materialReferences)[i];
            if (!sub)
            {
                sub = GLR_CanvasSubMesh::AddSubTextObject(this, reference);
                (*m_subTextObjects)[i] = sub;
                if (!sub)
                    break;
            }
            else if (!sub->m_sharedMaterial || !reference.material ||
                     sub->m_sharedMaterial->GetInstanceID() != reference.material->GetInstanceID())
            {
                sub->m_fontAsset = reference.fontAsset;
                sub->m_spriteAsset = reference.spriteAsset;
                sub->m_isDefaultMaterial = reference.isDefaultMaterial;
                sub->SetSharedMaterial(reference.material);
            }
            // A fallback material is shared and counted: the sub-mesh holds its reference.
            if (reference.isFallbackMaterial && sub->m_fallbackMaterial != reference.material)
            {
                sub->set_fallbackMaterial(reference.material);
                sub->set_fallbackSourceMaterial(reference.fallbackMaterial);
            }
            GLR_MeshInfo& buffers = (*m_textInfo->meshInfo)[i];
            Ref<KolviEngine::Mesh> mesh = sub->get_mesh();
            mesh->Clear();
            mesh->SetVertices(buffers.vertices);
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

    void GLR_CanvasText::PerFrameUpdate()
    {
        if (IsDestroyed())
            return;
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!m_propertiesChanged && rt)
        {
            const float y = rt->get_lossyScale().y;
            if (y != m_lastWorldScaleY && !System::String::IsNullOrEmpty(m_text))
            {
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
        if (ratio == 0 || ratio == std::numeric_limits<float>::infinity() || !m_textInfo.raw())
        {
            m_propertiesChanged = true;
            RebuildIfDirty();
            return;
        }
        m_textInfo->ScaleDistanceField(std::fabs(ratio));
        const int32_t count = std::min(m_textInfo->materialCount, m_textInfo->meshInfo->get_Length());
        for (int32_t i = 0; i < count; ++i)
        {
            GLR_MeshInfo& buffers = (*m_textInfo->meshInfo)[i];
            if (!buffers.uvs2.raw())
                continue;
            Ref<KolviEngine::Mesh> mesh;
            Ref<KolviEngine::CanvasRenderer> renderer;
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
            if (!mesh || !renderer)
                continue;
            mesh->SetUVs(1, buffers.uvs2);
            renderer->SetMesh(mesh);
        }
    }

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

    void GLR_CanvasText::ReleaseMaskMaterial()
    {
        if (!m_MaskMaterial)
            return;
        GLR_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = nullptr;
    }

    Ref<Material> GLR_CanvasText::GetModifiedMaterial(Ref<Material> baseMaterial)
    {
        if (m_ShouldRecalculateStencil)
        {
            m_StencilValue = GLR_MaterialManager::GetStencilID(get_gameObject());
            m_ShouldRecalculateStencil = false;
        }
        if (m_StencilValue <= 0)
            return baseMaterial;
        Ref<Material> stencil = GLR_MaterialManager::GetStencilMaterial(baseMaterial, m_StencilValue);
        if (m_MaskMaterial)
            GLR_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = stencil;
        return stencil;
    }

    void GLR_CanvasText::RecalculateMasking()
    {
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }
} // namespace Zavazozizu

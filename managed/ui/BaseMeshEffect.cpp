#include "ui/BaseMeshEffect.h"

#include "ui/ClassTables.h"
#include "ui/Graphic.h"
#include "ui/ListPool.h"

#include <algorithm>

using KolviEngine::UI::BaseMeshEffect;
using KolviEngine::UI::BaseVertexEffect;
using KolviEngine::UI::IVertexModifier;
using KolviEngine::UI::Outline;
using KolviEngine::UI::PositionAsUV1;
using KolviEngine::UI::Shadow;

// clang-format off
XK_BEGIN_CLASS(BaseMeshEffect, "KolviEngine.UI.dll", "KolviEngine.UI", "BaseMeshEffect", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(KolviEngine::UI::IMeshModifier)
    XK_FIELD(m_Graphic, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_graphic, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::Mesh>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Shadow, "KolviEngine.UI.dll", "KolviEngine.UI", "Shadow", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Effects/Shadow"_s, 14))
    XK_FIELD(m_EffectColor, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_EffectDistance, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_UseGraphicAlpha, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_effectColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_effectColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_effectDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_effectDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_useGraphicAlpha, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useGraphicAlpha, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ApplyShadowZeroAlloc, xk::MA_Family)
    XK_METHOD(ApplyShadow, xk::MA_Family)
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Outline, "KolviEngine.UI.dll", "KolviEngine.UI", "Outline", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Effects/Outline"_s, 15))
    XK_CTOR()
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(PositionAsUV1, "KolviEngine.UI.dll", "KolviEngine.UI", "PositionAsUV1", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Effects/Position As UV1"_s, 16))
    XK_CTOR()
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(BaseVertexEffect, "KolviEngine.UI.dll", "KolviEngine.UI", "BaseVertexEffect", xk::TA_Public | xk::TA_Abstract)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use BaseMeshEffect instead"_s, true))
    XK_CTOR()
    XK_METHOD(ModifyVertices, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract,
        KOLVI_UI_OBSOLETE_ERROR(u"Use BaseMeshEffect.ModifyMeshes instead"_s))
XK_END_CLASS()
XK_BEGIN_INTERFACE(IVertexModifier, "KolviEngine.UI.dll", "KolviEngine.UI", "IVertexModifier", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use IMeshModifier instead"_s, true))
    XK_METHOD(ModifyVertices, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract,
        KOLVI_UI_OBSOLETE_ERROR(u"use IMeshModifier.ModifyMesh (VertexHelper verts)  instead"_s))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        // The list takes `needed` vertices without growing again: one allocation of exactly
        // that size rather than the doublings that appending one by one would make.
        void ReserveVertices(xk::List<UIVertex>& list, int32_t needed)
        {
            if (list.get_Capacity() >= needed)
                return;
            Ref<xk::Array<UIVertex>> items = xk::Array<UIVertex>::New(needed);
            for (int32_t i = 0; i < list._size; ++i)
                items->at_unchecked(i) = list._items->at_unchecked(i);
            list._items = items;
        }
    } // namespace

    Ref<Graphic> BaseMeshEffect::get_graphic()
    {
        if (!Object::op_Implicit(Ref<Object>(m_Graphic)))
            m_Graphic = GetComponent<Graphic>();
        return m_Graphic;
    }

    void BaseMeshEffect::DirtyGraphic()
    {
        if (Ref<Graphic> g = get_graphic(); Object::op_Implicit(Ref<Object>(g)))
            g->SetVerticesDirty();
    }

    void BaseMeshEffect::ModifyMesh(Ref<Mesh> mesh)
    {
        Ref<VertexHelper> vh = xk::New<VertexHelper>(mesh);
        struct DisposeOnExit
        {
            Ref<VertexHelper> vh;
            ~DisposeOnExit() { vh->Dispose(); }
        } guard{vh};
        ModifyMesh(vh);
        vh->FillMesh(mesh);
    }

    void Shadow::ctor()
    {
        m_EffectColor = Color(0, 0, 0, 0.5f);
        m_EffectDistance = Vector2(1, -1);
        m_UseGraphicAlpha = true;
        BaseMeshEffect::ctor();
    }

    void Shadow::set_effectColor(Color value)
    {
        m_EffectColor = value;
        DirtyGraphic();
    }

    void Shadow::set_effectDistance(Vector2 value)
    {
        value.x = std::clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
        value.y = std::clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
        if (m_EffectDistance == value)
            return;
        m_EffectDistance = value;
        DirtyGraphic();
    }

    void Shadow::set_useGraphicAlpha(bool value)
    {
        m_UseGraphicAlpha = value;
        DirtyGraphic();
    }

    void Shadow::ApplyShadowZeroAlloc(Ref<xk::List<UIVertex>> verts, Color32 color, int32_t start, int32_t end, float x,
                                      float y)
    {
        ReserveVertices(*verts, verts->get_Count() + (end - start));
        for (int32_t i = start; i < end; ++i)
        {
            UIVertex vt = verts->get_Item(i);
            verts->Add(vt);
            vt.position.x += x;
            vt.position.y += y;
            uint8_t vertexAlpha = vt.color.a;
            vt.color = color;
            if (m_UseGraphicAlpha)
                vt.color.a = uint8_t(uint32_t(color.a) * uint32_t(vertexAlpha) / 255u);
            verts->set_Item(i, vt);
        }
    }

    void Shadow::ModifyMesh(Ref<VertexHelper> vh)
    {
        if (!IsActive())
            return;
        Ref<xk::List<UIVertex>> output = ListPool<UIVertex>::Get();
        vh->GetUIVertexStream(output);
        ApplyShadow(output, Color32(m_EffectColor), 0, output->get_Count(), m_EffectDistance.x, m_EffectDistance.y);
        vh->Clear();
        vh->AddUIVertexTriangleStream(output);
        ListPool<UIVertex>::Release(output);
    }

    void Outline::ModifyMesh(Ref<VertexHelper> vh)
    {
        if (!IsActive())
            return;
        Ref<xk::List<UIVertex>> verts = ListPool<UIVertex>::Get();
        vh->GetUIVertexStream(verts);
        const int32_t n = verts->get_Count();
        ReserveVertices(*verts, 5 * n);
        const Color32 c(m_EffectColor);
        const float dx = m_EffectDistance.x, dy = m_EffectDistance.y;
        // Each pass shadows the unchanged block the previous one appended.
        ApplyShadowZeroAlloc(verts, c, 0, n, dx, dy);
        ApplyShadowZeroAlloc(verts, c, n, 2 * n, dx, -dy);
        ApplyShadowZeroAlloc(verts, c, 2 * n, 3 * n, -dx, dy);
        ApplyShadowZeroAlloc(verts, c, 3 * n, 4 * n, -dx, -dy);
        vh->Clear();
        vh->AddUIVertexTriangleStream(verts);
        ListPool<UIVertex>::Release(verts);
    }

    void PositionAsUV1::ModifyMesh(Ref<VertexHelper> vh)
    {
        UIVertex vert{};
        for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
        {
            vh->PopulateUIVertex(vert, i);
            vert.uv1 = Vector2(vert.position.x, vert.position.y);
            vh->SetUIVertex(vert, i);
        }
    }
} // namespace KolviEngine::UI

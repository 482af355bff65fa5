/*
 * Draws one textured quad and keeps its look in two fields, the texture and the UV rectangle. The
 * setters store a value and mark the vertices, the material or both as dirty; OnPopulateMesh later
 * builds the quad from the current state. Sizing and mesh building both go through
 * get_mainTexture, so they also work with a fallback texture.
 */
#include "ui/RawImage.h"

#include "KolviEngine/Mathf.h"
#include "ui/ClassTables.h"

using KolviEngine::UI::RawImage;

// clang-format off
XK_BEGIN_CLASS(RawImage, "KolviEngine.UI.dll", "KolviEngine.UI", "RawImage", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Raw Image"_s, 12))
    XK_FIELD(m_Texture, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_Tex"_s))
    XK_FIELD(m_UVRect, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_texture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_texture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uvRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uvRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetNativeSize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnPopulateMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void RawImage::ctor()
    {
        // Covers the whole texture once. A width of 2 would span it twice.
        m_UVRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
        MaskableGraphic::ctor();
        set_useLegacyMeshGeneration(false);
    }

    Ref<Texture> RawImage::get_mainTexture()
    {
        if (!m_Texture)
        {
            Ref<Material> mat = get_material();
            if (mat && mat->get_mainTexture())
                return mat->get_mainTexture();
            return s_WhiteTexture;
        }
        return m_Texture;
    }

    void RawImage::set_texture(Ref<Texture> value)
    {
        if (KolviEngine::Object::op_Equality(m_Texture, value))
            return;
        m_Texture = value;
        // The vertices depend on the texture as well, because OnPopulateMesh scales the UVs by its
        // size and texel size.
        SetVerticesDirty();
        SetMaterialDirty();
    }

    void RawImage::set_uvRect(Rect value)
    {
        if (m_UVRect == value)
            return;
        m_UVRect = value;
        SetVerticesDirty();
    }

    void RawImage::SetNativeSize()
    {
        Ref<Texture> tex = get_mainTexture();
        if (!tex)
            return;
        // The size is that of the visible part: a 256 x 128 texture with a UV rectangle 0.5 wide
        // and 1 high gives 128 x 128.
        int32_t w = Mathf::RoundToInt(float(tex->get_width()) * m_UVRect.get_width());
        int32_t h = Mathf::RoundToInt(float(tex->get_height()) * m_UVRect.get_height());
        // With both anchors at the same point, sizeDelta is the size itself and not a difference
        // from the parent's size.
        get_rectTransform()->set_anchorMax(get_rectTransform()->get_anchorMin());
        get_rectTransform()->set_sizeDelta(Vector2(float(w), float(h)));
    }

    void RawImage::OnPopulateMesh(Ref<VertexHelper> vh)
    {
        Ref<Texture> tex = get_mainTexture();
        // Cleared before the texture test, so that a missing texture leaves an empty mesh and not
        // the previous quad.
        vh->Clear();
        if (!tex)
            return;
        Rect r = GetPixelAdjustedRect();
        // Holds the edges as left, bottom, right and top in x, y, z and w.
        Vector4 v(r.get_x(), r.get_y(), r.get_x() + r.get_width(), r.get_y() + r.get_height());
        Vector2 texel = tex->get_texelSize();
        // The factor is 1 when the texel size is exactly one over the texture size, as with 256
        // and 1/256; otherwise the UVs are scaled to match the texel size.
        float scaleX = float(tex->get_width()) * texel.x;
        float scaleY = float(tex->get_height()) * texel.y;
        Color32 color32(get_color());
        vh->AddVert(Vector3(v.x, v.y), color32, Vector2(m_UVRect.get_xMin() * scaleX, m_UVRect.get_yMin() * scaleY));
        vh->AddVert(Vector3(v.x, v.w), color32, Vector2(m_UVRect.get_xMin() * scaleX, m_UVRect.get_yMax() * scaleY));
        vh->AddVert(Vector3(v.z, v.w), color32, Vector2(m_UVRect.get_xMax() * scaleX, m_UVRect.get_yMax() * scaleY));
        vh->AddVert(Vector3(v.z, v.y), color32, Vector2(m_UVRect.get_xMax() * scaleX, m_UVRect.get_yMin() * scaleY));
        // The vertices run bottom left, top left, top right, bottom right, and the two triangles
        // share the diagonal from 0 to 2. Changing the vertex order means changing these indices
        // too.
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    // Animated values do not pass through the setters, so nothing has been marked dirty yet. Which
    // field changed is not known here, so both are marked.
    void RawImage::OnDidApplyAnimationProperties()
    {
        SetMaterialDirty();
        SetVerticesDirty();
    }
} // namespace KolviEngine::UI

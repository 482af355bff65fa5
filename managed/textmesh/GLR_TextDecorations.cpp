// Underline, strikethrough and highlight geometry of the text components.
#include "GLR_Settings.h"
#include "GLR_Text.h"
#include "KolviEngine/Debug.h"
#include "TextMeshTables.h"

#include <algorithm>
#include <cmath>

namespace Zavazozizu
{
    using KolviEngine::Color32;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // The decoration quads take their texture from the underscore glyph, so a character record
        // and its glyph must both exist before anything is appended. Without them the answer is
        // false, and a warning is logged unless the settings exist and disable warnings.
        bool HasUnderscore(GLR_Text& text)
        {
            if (text.m_underlineCharacter.raw() && text.m_underlineCharacter->get_glyph().raw())
                return true;
            Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
            if (!settings || !settings->m_warningsDisabled)
                KolviEngine::Debug::LogWarning(
                    u"The font asset has no underscore: underlines, strikethroughs and highlights are not drawn."_s,
                    &text);
            return false;
        }

        // Only alpha is limited: a color of alpha 255 over a base of alpha 128 comes out at 128,
        // while one of alpha 60 keeps 60. A decoration on a faded text is therefore never more
        // opaque than the text.
        Color32 Capped(Color32 color, Color32 base)
        {
            color.a = std::min(color.a, base.a);
            return color;
        }

        // The four vertices from `first` on must go round the quad, because the triangles 0-1-2
        // and 2-3-0 share its diagonal. With first = 4 the indices are 4, 5, 6, 6, 7, 4.
        void AddQuadTriangles(GLR_MeshInfo& mesh, int32_t first)
        {
            for (int32_t t : {0, 1, 2, 2, 3, 0})
                mesh.triangles->Add(first + t);
        }
    } // namespace

    // Builds the run from three quads: a left cap, a stretched middle and a right cap. On entry
    // `index` must equal the number of vertices already in the first mesh, since the vertices are
    // appended at the end of its lists while the triangles are numbered from `index`. It moves on
    // by 12, or stays as it was when nothing is drawn.
    void GLR_Text::AppendUnderlineQuads(Vector3 start, Vector3 end, int32_t& index, float startScale, float endScale,
                                        float maxScale, float sdfScale, Color32 color)
    {
        if (!HasUnderscore(*this) || !m_textInfo.raw())
            return;
        GLR_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];
        // Both ends are brought to the lower of the two heights so that the line runs level.
        start.y = end.y = std::min(start.y, end.y);
        const Ref<Glyph> glyph = m_underlineCharacter->get_glyph();
        const float gw = glyph->get_metrics().get_width();
        const float L = end.x - start.x;
        // A cap is half the scaled glyph wide, or half the run if the run is shorter than the
        // glyph. With gw = 10 and maxScale = 2, a run of 50 gets caps of 10 and a middle of 30; a
        // run of 12 gets caps of 6 that meet, with a middle of no width.
        const float k = L < gw * maxScale ? L * 0.5f : gw * 0.5f * maxScale;
        const float t = m_fontAsset->m_FaceInfo.underlineThickness, p = m_padding;
        const float below = -(t + p) * maxScale, above = p * maxScale;
        Vector3 v[12];
        v[0] = start + Vector3(0, below, 0);
        v[1] = start + Vector3(0, above, 0);
        v[2] = v[1] + Vector3(k, 0, 0);
        v[3] = v[0] + Vector3(k, 0, 0);
        // The corners at each seam are stored twice, because neighbouring quads need different
        // texture coordinates at the same position.
        v[4] = v[3];
        v[5] = v[2];
        v[6] = end + Vector3(-k, above, 0);
        v[7] = end + Vector3(-k, below, 0);
        v[8] = v[7];
        v[9] = v[6];
        v[10] = end + Vector3(0, above, 0);
        v[11] = end + Vector3(0, below, 0);

        const GlyphRect r = glyph->get_glyphRect();
        const float W = float(std::max(m_fontAsset->m_AtlasWidth, 1)),
                    H = float(std::max(m_fontAsset->m_AtlasHeight, 1));
        // Each end's texture padding shrinks with its own scale: an end at half of maxScale takes
        // in half the padding.
        const float ps = p * startScale / maxScale, pe = p * endScale / maxScale;
        const float x = float(r.get_x()), y = float(r.get_y()), w = float(r.get_width()), h = float(r.get_height());
        // The left cap samples the glyph's left half and the right cap its right half, each
        // shifted outwards by its padding. With x = 100, w = 20, W = 1000 and both paddings 5, the
        // coordinates are 0.095, 0.105, 0.115 and 0.125.
        const float x0 = (x - ps) / W, xm = (x - ps + w * 0.5f) / W, xn = (pe + x + w * 0.5f) / W,
                    x1 = (pe + x + w) / W;
        const float yb = (y - p) / H, yt = (y + h + p) / H;
        // The middle quad samples only a sliver around xm, so the glyph's cross-section stays even
        // however far the quad is stretched.
        const float xl = xm - 0.001f * xm, xr = xm + 0.001f * xm;
        const Vector2 uv[12] = {{x0, yb}, {x0, yt}, {xm, yt}, {xm, yb}, {xl, yb}, {xl, yt},
                                {xr, yt}, {xr, yb}, {xn, yb}, {xn, yt}, {x1, yt}, {x1, yb}};

        // Position along the run (0..511) in the high part, the side (511 up, 0 down) in the low.
        const float sdf = std::fabs(sdfScale);
        // Truncating before the multiplication keeps the low part free for the side. A quarter
        // along the run, 127.75 becomes 127, packed as 520192 at the bottom and 520703 at the top.
        // A run of no length gives 0 rather than a division by zero.
        auto along = [&](const Vector3& at) { return L != 0 ? std::trunc((at.x - start.x) / L * 511) * 4096 : 0.0f; };
        const float packed[12] = {0,
                                  511,
                                  along(v[2]) + 511,
                                  along(v[2]),
                                  along(v[4]),
                                  along(v[4]) + 511,
                                  along(v[6]) + 511,
                                  along(v[6]),
                                  along(v[8]),
                                  along(v[8]) + 511,
                                  511 * 4096 + 511,
                                  511 * 4096};
        const Color32 c = Capped(color, Color32(m_fontColor));
        // Each vertex adds one entry to each of the six lists, which must stay equally long
        // because they are matched by position.
        for (int32_t j = 0; j < 12; ++j)
        {
            mesh.vertices->Add(v[j]);
            mesh.normals->Add(GLR_MeshInfo::defaultNormal);
            mesh.tangents->Add(GLR_MeshInfo::defaultTangent);
            mesh.uvs0->Add(uv[j]);
            mesh.uvs2->Add(Vector2(packed[j], sdf));
            mesh.colors32->Add(c);
        }
        for (int32_t q = 0; q < 3; ++q)
            AddQuadTriangles(mesh, index + q * 4);
        // Advanced only after the triangles are added, as they count from the old value.
        index += 12;
        mesh.vertexCount = index;
    }

    // Draws one flat quad with `start` and `end` as opposite corners. `index` follows the same
    // rule as for the underline, but moves on by 4.
    void GLR_Text::AppendHighlightQuad(Vector3 start, Vector3 end, int32_t& index, Color32 color)
    {
        if (!HasUnderscore(*this) || !m_textInfo.raw())
            return;
        GLR_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];
        const GlyphRect r = m_underlineCharacter->get_glyph()->get_glyphRect();
        const float W = float(std::max(m_fontAsset->m_AtlasWidth, 1)),
                    H = float(std::max(m_fontAsset->m_AtlasHeight, 1));
        // All four corners share this one point in the glyph's middle, so the fill is uniform. The
        // width is halved as an integer and the height as a float: x = 10 with width 7 gives 13, y
        // = 20 with height 5 gives 22.5.
        const Vector2 middle(float(r.get_x() + r.get_width() / 2) / W,
                             (float(r.get_height()) * 0.5f + float(r.get_y())) / H);
        const Vector3 v[4] = {start, Vector3(start.x, end.y, 0), end, Vector3(end.x, start.y, 0)};
        const Color32 c = Capped(color, Color32(m_fontColor));
        for (const Vector3& corner : v)
        {
            mesh.vertices->Add(corner);
            mesh.normals->Add(GLR_MeshInfo::defaultNormal);
            mesh.tangents->Add(GLR_MeshInfo::defaultTangent);
            mesh.uvs0->Add(middle);
            mesh.uvs2->Add(Vector2(0, 1));
            mesh.colors32->Add(c);
        }
        AddQuadTriangles(mesh, index);
        index += 4;
        mesh.vertexCount = index;
    }
} // namespace Zavazozizu

/*
 * Start passes both baked sprites through Describe, which logs one line for each, and then hands
 * the texture of `packed` to Created. Created makes a new sprite covering that whole texture, logs
 * its geometry, and afterwards attempts a creation that should be refused. Missing references are
 * logged rather than skipped, so an unset field still leaves a line.
 */
#include "SpriteProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SpriteProbe, "Assembly-CSharp.dll", "", "SpriteProbe", xk::TA_Public)
    XK_FIELD(packed, xk::FA_Public)
    XK_FIELD(waiting, xk::FA_Public)
    XK_FIELD(atlas, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        void Describe(const Ref<KolviEngine::Sprite>& sprite, const Ref<KolviEngine::Z2I::SpriteAtlas>& atlas)
        {
            if (!sprite)
            {
                LogLine("[Sprite] none").Post();
                return;
            }
            LogLine line("[Sprite] ");
            line.Str(sprite->get_name()).Text(" texture=");
            if (Ref<KolviEngine::Texture2D> texture = sprite->get_texture())
                line.Str(texture->get_name());
            else
                line.Text("null");
            const KolviEngine::Rect rect = sprite->get_textureRect();
            // `atlas` is tested before CanBindTo is called, so without an atlas canBind is logged
            // as False.
            line.Text(" rect=")
                .Fixed(rect.m_XMin, 0)
                .Text(",")
                .Fixed(rect.m_YMin, 0)
                .Text(",")
                .Fixed(rect.m_Width, 0)
                .Text(",")
                .Fixed(rect.m_Height, 0)
                .Text(" packed=")
                .Bool(sprite->get_packed())
                .Text(" mode=")
                .Int(int32_t(sprite->get_packingMode()))
                .Text(" canBind=")
                .Bool(atlas && atlas->CanBindTo(sprite));
            line.Post();
        }
    } // namespace

    void SpriteProbe::Start()
    {
        Describe(packed, atlas);
        Describe(waiting, atlas);
        // A null `packed` is passed on as a null texture, which Created reports as "created none".
        Created(packed ? packed->get_texture() : nullptr);
    }

    void SpriteProbe::Created(Ref<KolviEngine::Texture2D> texture)
    {
        using KolviEngine::Rect;
        using KolviEngine::Vector2;
        if (!texture)
        {
            LogLine("[Sprite] created none").Post();
            return;
        }
        // The rectangle spans the full texture and the pivot is its centre. No pixels per unit are
        // given, so ppu= shows the default.
        Ref<KolviEngine::Sprite> sprite = KolviEngine::Sprite::Create(
            texture, Rect(0, 0, float(texture->get_width()), float(texture->get_height())), Vector2(0.5f, 0.5f));
        Ref<xk::Array<Vector2>> vertices = sprite->get_vertices();
        Ref<xk::Array<uint16_t>> triangles = sprite->get_triangles();
        Ref<xk::Array<Vector2>> uv = sprite->get_uv();
        LogLine line("[Sprite] created vertices=");
        line.Int(vertices->get_Length()).Text(" triangles=");
        // Logs the vertex indices themselves, three per triangle, not the number of triangles: a
        // quad gives six numbers.
        for (int32_t i = 0; i < triangles->get_Length(); ++i)
            line.Text(i == 0 ? "" : ",").Int(triangles->at_unchecked(i));
        // Entries 0 and 3 are read unchecked, so the mesh must have at least four vertices, as a
        // quad does.
        line.Text(" v0=")
            .Fixed(vertices->at_unchecked(0).x, 2)
            .Text(",")
            .Fixed(vertices->at_unchecked(0).y, 2)
            .Text(" uv0=")
            .Fixed(uv->at_unchecked(0).x, 2)
            .Text(",")
            .Fixed(uv->at_unchecked(0).y, 2)
            .Text(" uv3=")
            .Fixed(uv->at_unchecked(3).x, 2)
            .Text(",")
            .Fixed(uv->at_unchecked(3).y, 2)
            .Text(" ppu=")
            .Fixed(sprite->get_pixelsPerUnit(), 0);
        // Posted before the next attempt, so the geometry is logged whatever that attempt throws.
        line.Post();
        // A rectangle reaching past the texture is refused before anything is made.
        bool refused = false;
        try
        {
            // Starting at 1 with the full width ends one pixel past the right edge: for a width of
            // 256 it reaches 257. The height stays inside, so only the horizontal extent is at
            // fault.
            KolviEngine::Sprite::Create(texture, Rect(1, 0, float(texture->get_width()), 1), Vector2(0, 0));
        }
        catch (xk::Thrown<System::ArgumentException>&)
        {
            // Only an ArgumentException counts as a refusal. If the creation succeeds the flag
            // stays false, and another kind of exception leaves the method before the line below.
            refused = true;
        }
        LogLine("[Sprite] oversized refused=").Bool(refused).Post();
    }
} // namespace TestBundle

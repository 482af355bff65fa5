/*
 * Start fills a pixel array, uploads it to a texture and then creates three sprites from that
 * texture, differing in mesh type or rectangle. Two helpers append a sprite's mesh counts and its
 * rectangle to a log line and return that line, so the calls can be nested and chained up to Post.
 * The pixels must be in the texture before the first sprite is made, as the tight mesh is derived
 * from them.
 */
#include "SpriteOutlineProbe.h"

#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SpriteOutlineProbe, "Assembly-CSharp.dll", "", "SpriteOutlineProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        using KolviEngine::Rect;
        using KolviEngine::Sprite;
        using xk::Ref;

        // The triangle array holds three vertex indices per triangle, hence the division: a quad's
        // 6 indices are logged as 2.
        LogLine& Geometry(LogLine& line, const Ref<Sprite>& sprite)
        {
            return line.Text(" vertices=")
                .Int(sprite->get_vertices()->get_Length())
                .Text(" triangles=")
                .Int(sprite->get_triangles()->get_Length() / 3);
        }

        // The casts drop any fraction, so 7.9 would be logged as 7.
        LogLine& Area(LogLine& line, const Rect& r)
        {
            return line.Text(" rect=")
                .Int(int64_t(r.m_XMin))
                .Text(",")
                .Int(int64_t(r.m_YMin))
                .Text(",")
                .Int(int64_t(r.get_width()))
                .Text(",")
                .Int(int64_t(r.get_height()));
        }
    } // namespace

    void SpriteOutlineProbe::Start()
    {
        constexpr int32_t kSide = 64;
        Ref<KolviEngine::Texture2D> texture = xk::New<KolviEngine::Texture2D>(kSide, kSide);
        Ref<xk::Array<KolviEngine::Color32>> pixels = xk::Array<KolviEngine::Color32>::New(kSide * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
            {
                // Two boxes with exclusive upper bounds that meet at x = 24 without overlapping:
                // 16 x 48 plus 32 x 16 gives 1280 opaque pixels of 4096.
                const bool inside = (x >= 8 && x < 24 && y >= 8 && y < 56) || (x >= 24 && x < 56 && y >= 8 && y < 24);
                // Row by row: pixel (8, 8) lands at 8 * 64 + 8 = 520. Both loops stay below kSide,
                // so the unchecked index stays inside the array.
                pixels->at_unchecked(y * kSide + x) =
                    inside ? KolviEngine::Color32(255, 255, 255, 255) : KolviEngine::Color32(0, 0, 0, 0);
            }
        texture->SetPixels32(pixels);
        texture->Apply();

        Ref<Sprite> tight =
            Sprite::Create(texture, Rect(0, 0, float(kSide), float(kSide)), KolviEngine::Vector2(0.5f, 0.5f));
        const KolviEngine::Vector4 padding = tight->GetPadding();
        LogLine line("[Sprite] tight");
        Area(Geometry(line, tight), tight->get_textureRect())
            .Text(" padding=")
            .Int(int64_t(padding.x))
            .Text(",")
            .Int(int64_t(padding.y))
            .Text(",")
            .Int(int64_t(padding.z))
            .Text(",")
            .Int(int64_t(padding.w))
            .Post();

        // The pixels per unit and the extrusion are spelled out only because the mesh type comes
        // after them in the argument list.
        Ref<Sprite> full =
            Sprite::Create(texture, Rect(0, 0, float(kSide), float(kSide)), KolviEngine::Vector2(0.5f, 0.5f), 100.0f, 0,
                           KolviEngine::SpriteMeshType::FullRect);
        LogLine fullLine("[Sprite] full");
        Area(Geometry(fullLine, full), full->get_textureRect()).Post();

        // 31 is the largest whole side under the limit of 32. The rectangle still takes in part of
        // the L, so the quad is not due to empty pixels.
        Ref<Sprite> small = Sprite::Create(texture, Rect(0, 0, 31, 31), KolviEngine::Vector2(0.5f, 0.5f));
        LogLine smallLine("[Sprite] small");
        Geometry(smallLine, small).Post();
    }
} // namespace TestBundle

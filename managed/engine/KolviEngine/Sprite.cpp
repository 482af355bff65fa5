/*
 * Registers the sprite types with the runtime and forwards their members to the engine through
 * internal calls, keeping no sprite data on the managed side. The short Create forms fill in
 * defaults and all end in the eight-argument form, the one place where arguments are checked
 * before the engine builds the sprite. Members that yield a struct hand the engine the address of
 * a local and return it once filled, while references and plain numbers come back directly.
 * SpriteUVUtility is a thin static layer over the assembly-level UV and padding members and the
 * border. The names, signature strings and parameter types in the registration table have to agree
 * with the calls made below.
 */
#include "KolviEngine/Sprite.h"

#include "KolviEngine/KolviString.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SpriteMeshType, "KolviEngine.CoreModule.dll", "KolviEngine", "SpriteMeshType", xk::TA_Public)
    XK_ENUM_VALUE(FullRect) XK_ENUM_VALUE(Tight)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SpritePackingMode, "KolviEngine.CoreModule.dll", "KolviEngine", "SpritePackingMode", xk::TA_Public)
    XK_ENUM_VALUE(Tight) XK_ENUM_VALUE(Rectangle)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Sprite, "KolviEngine.CoreModule.dll", "KolviEngine", "Sprite", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2, float, uint32_t, KolviEngine::SpriteMeshType, KolviEngine::Vector4, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2, float, uint32_t, KolviEngine::SpriteMeshType, KolviEngine::Vector4), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2, float, uint32_t, KolviEngine::SpriteMeshType), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2, float, uint32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect, KolviEngine::Vector2), xk::MA_Public)
    XK_METHOD(get_vertices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_triangles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uv, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_border, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_texture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_associatedAlphaSplitTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pivot, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_packed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_packingMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textureRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetInnerUVs, xk::MA_Assembly)
    XK_METHOD(GetOuterUVs, xk::MA_Assembly)
    XK_METHOD(GetPadding, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_bounds_Injected, "KolviEngine.Sprite::get_bounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(get_rect_Injected, "KolviEngine.Sprite::get_rect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(get_border_Injected, "KolviEngine.Sprite::get_border_Injected(KolviEngine.Vector4&)", void(Ref<Self>, KolviEngine::Vector4*))
    XK_INTERNAL_CALL(get_texture, "KolviEngine.Sprite::get_texture()", Ref<KolviEngine::Texture2D>(Ref<Self>))
    XK_INTERNAL_CALL(get_associatedAlphaSplitTexture, "KolviEngine.Sprite::get_associatedAlphaSplitTexture()", Ref<KolviEngine::Texture2D>(Ref<Self>))
    XK_INTERNAL_CALL(get_pixelsPerUnit, "KolviEngine.Sprite::get_pixelsPerUnit()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_pivot_Injected, "KolviEngine.Sprite::get_pivot_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(GetPacked, "KolviEngine.Sprite::GetPacked()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetPackingMode, "KolviEngine.Sprite::GetPackingMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetTextureRect_Injected, "KolviEngine.Sprite::GetTextureRect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(GetInnerUVs_Injected, "KolviEngine.Sprite::GetInnerUVs_Injected(KolviEngine.Vector4&)", void(Ref<Self>, KolviEngine::Vector4*))
    XK_INTERNAL_CALL(GetOuterUVs_Injected, "KolviEngine.Sprite::GetOuterUVs_Injected(KolviEngine.Vector4&)", void(Ref<Self>, KolviEngine::Vector4*))
    XK_INTERNAL_CALL(CreateSprite_Injected, "KolviEngine.Sprite::CreateSprite_Injected(KolviEngine.Texture2D,KolviEngine.Rect&,KolviEngine.Vector2&,System.Single,System.UInt32,KolviEngine.SpriteMeshType,KolviEngine.Vector4&,System.Boolean)",
                     Ref<KolviEngine::Sprite>(Ref<KolviEngine::Texture2D>, KolviEngine::Rect*, KolviEngine::Vector2*, float, uint32_t, int32_t, KolviEngine::Vector4*, int32_t))
    XK_INTERNAL_CALL(get_vertices, "KolviEngine.Sprite::get_vertices()", Ref<xk::Array<KolviEngine::Vector2>>(Ref<Self>))
    XK_INTERNAL_CALL(get_triangles, "KolviEngine.Sprite::get_triangles()", Ref<xk::Array<uint16_t>>(Ref<Self>))
    XK_INTERNAL_CALL(get_uv, "KolviEngine.Sprite::get_uv()", Ref<xk::Array<KolviEngine::Vector2>>(Ref<Self>))
    XK_INTERNAL_CALL(GetPadding_Injected, "KolviEngine.Sprite::GetPadding_Injected(KolviEngine.Vector4&)", void(Ref<Self>, KolviEngine::Vector4*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Sprites::SpriteUVUtility, "KolviEngine.CoreModule.dll", "KolviEngine.Sprites", "SpriteUVUtility", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
    XK_METHOD(GetInnerUV, xk::MA_Public)
    XK_METHOD(GetOuterUV, xk::MA_Public)
    XK_METHOD(GetPadding, xk::MA_Public)
    XK_METHOD(GetMinSize, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;

    // Checks run in a fixed order: texture, then rectangle, then scale. A missing texture
    // therefore gives null even when the other arguments are bad, while a bad rectangle or scale
    // on a present texture raises ArgumentException and the engine is not called.
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                               SpriteMeshType meshType, Vector4 border, bool generateFallbackPhysicsShape)
    {
        // Has to come first, because the size reads below go through the texture.
        if (texture == nullptr)
            return nullptr;
        // Read once and kept, so the exception text reports the same size that the test used.
        const int32_t width = texture->get_width(), height = texture->get_height();
        // Strictly greater, so a rectangle may end exactly on the texture's edge. On a 256x128
        // texture, x 192 with width 64 ends at 256 and passes, while x 200 with width 64 ends at
        // 264 and throws. The size is widened to float to match the rectangle's fields.
        if (rect.m_XMin + rect.m_Width > float(width) || rect.m_YMin + rect.m_Height > float(height))
            xk::Throw(xk::New<System::ArgumentException>(
                KolviString::Format(u"Could not create sprite ({0}, {1}, {2}, {3}) from a {4}x{5} texture."_s,
                                    rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height, width, height)));
        // Zero is refused along with negative values; the smallest positive scale passes.
        if (pixelsPerUnit <= 0)
            xk::Throw(xk::New<System::ArgumentException>(u"pixelsPerUnit must be set to a positive non-zero value."_s));
        // The structs go by address, as the call's signature asks; they are this method's own
        // by-value parameters, so the pointers hold until the call returns. The mesh type and the
        // flag are widened to int32_t for the same reason, the flag as exactly 1 or 0.
        return XK_CALL(CreateSprite_Injected)(texture, &rect, &pivot, pixelsPerUnit, extrude, int32_t(meshType),
                                              &border, generateFallbackPhysicsShape ? 1 : 0);
    }
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                               SpriteMeshType meshType, Vector4 border)
    {
        // Goes straight to the checking form; only the fallback physics shape is settled here, as
        // off.
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
    }
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude,
                               SpriteMeshType meshType)
    {
        // Supplies a zero border, which means no nine-slice margins, and skips the seven-argument
        // form by passing the flag itself.
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, Vector4(), false);
    }
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude)
    {
        // From here down the shorter forms go through the six-argument one, so the border and
        // physics defaults are written there and not repeated.
        return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType::Tight);
    }
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    {
        // Extrude is the only value added to the caller's; Tight matches the form above, so both
        // give the same mesh type.
        return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType::Tight);
    }
    Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot)
    {
        // The default scale of 100 makes a rectangle 200 pixels wide cover 2 units.
        return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType::Tight);
    }

    // Inside XK_CALL the name picks the internal call registered under it, not this method, so the
    // call does not recurse. The other members that share a name with their internal call work the
    // same way.
    Ref<xk::Array<Vector2>> Sprite::get_vertices()
    {
        return XK_CALL(get_vertices)(this);
    }
    // The elements are 16-bit, so an index lies between 0 and 65535; widen it before adding an
    // offset when several meshes are joined.
    Ref<xk::Array<uint16_t>> Sprite::get_triangles()
    {
        return XK_CALL(get_triangles)(this);
    }
    Ref<xk::Array<Vector2>> Sprite::get_uv()
    {
        return XK_CALL(get_uv)(this);
    }

    // The pattern for the struct-valued members: the registered call returns void and writes
    // through the pointer, so the local has to outlive the call and is then returned by value.
    Bounds Sprite::get_bounds()
    {
        Bounds result;
        XK_CALL(get_bounds_Injected)(this, &result);
        return result;
    }
    Rect Sprite::get_rect()
    {
        Rect result;
        XK_CALL(get_rect_Injected)(this, &result);
        return result;
    }
    Vector4 Sprite::get_border()
    {
        Vector4 result;
        XK_CALL(get_border_Injected)(this, &result);
        return result;
    }
    Ref<Texture2D> Sprite::get_texture()
    {
        return XK_CALL(get_texture)(this);
    }
    Ref<Texture2D> Sprite::get_associatedAlphaSplitTexture()
    {
        return XK_CALL(get_associatedAlphaSplitTexture)(this);
    }
    float Sprite::get_pixelsPerUnit()
    {
        return XK_CALL(get_pixelsPerUnit)(this);
    }
    Vector2 Sprite::get_pivot()
    {
        Vector2 result;
        XK_CALL(get_pivot_Injected)(this, &result);
        return result;
    }
    // Only the value 1 counts as packed; any other number the engine returns reads as false.
    bool Sprite::get_packed()
    {
        return XK_CALL(GetPacked)(this) == 1;
    }
    // The engine's number is cast without a range check, so the enum's values must stay equal to
    // the engine's: 0 for Tight, 1 for Rectangle.
    SpritePackingMode Sprite::get_packingMode()
    {
        return SpritePackingMode(XK_CALL(GetPackingMode)(this));
    }
    Rect Sprite::get_textureRect()
    {
        // The packing mode is asked for only when the sprite is packed, because an unpacked sprite
        // must get its rectangle whatever the mode says. Packed with mode 0 gives the empty
        // rectangle; packed with mode 1, or not packed at all, goes on to the engine.
        if (get_packed() && get_packingMode() != SpritePackingMode::Rectangle)
            return Rect();
        Rect result;
        XK_CALL(GetTextureRect_Injected)(this, &result);
        return result;
    }
    // Registered with assembly visibility; scripts outside the module reach this value through
    // SpriteUVUtility::GetInnerUV.
    Vector4 Sprite::GetInnerUVs()
    {
        Vector4 result;
        XK_CALL(GetInnerUVs_Injected)(this, &result);
        return result;
    }
    Vector4 Sprite::GetOuterUVs()
    {
        Vector4 result;
        XK_CALL(GetOuterUVs_Injected)(this, &result);
        return result;
    }
    Vector4 Sprite::GetPadding()
    {
        Vector4 result;
        XK_CALL(GetPadding_Injected)(this, &result);
        return result;
    }

    namespace Sprites
    {
        Vector4 SpriteUVUtility::GetInnerUV(Ref<Sprite> sprite)
        {
            return sprite->GetInnerUVs();
        }
        Vector4 SpriteUVUtility::GetOuterUV(Ref<Sprite> sprite)
        {
            return sprite->GetOuterUVs();
        }
        Vector4 SpriteUVUtility::GetPadding(Ref<Sprite> sprite)
        {
            return sprite->GetPadding();
        }
        // Adds opposite margins, the smallest size at which the border still fits without
        // overlapping itself. A border of (4, 6, 8, 10) gives 4 + 8 = 12 across and 6 + 10 = 16
        // up.
        Vector2 SpriteUVUtility::GetMinSize(Ref<Sprite> sprite)
        {
            // Each get_border is its own engine call, four in all; the border is not cached
            // between them.
            return Vector2(sprite->get_border().x + sprite->get_border().z,
                           sprite->get_border().y + sprite->get_border().w);
        }
    } // namespace Sprites
} // namespace KolviEngine

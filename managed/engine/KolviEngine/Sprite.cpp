#include "KolviEngine/Sprite.h"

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
    bool Sprite::get_packed()
    {
        return XK_CALL(GetPacked)(this) == 1;
    }
    SpritePackingMode Sprite::get_packingMode()
    {
        return SpritePackingMode(XK_CALL(GetPackingMode)(this));
    }
    Rect Sprite::get_textureRect()
    {
        if (get_packed() && get_packingMode() != SpritePackingMode::Rectangle)
            return Rect();
        Rect result;
        XK_CALL(GetTextureRect_Injected)(this, &result);
        return result;
    }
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
        Vector2 SpriteUVUtility::GetMinSize(Ref<Sprite> sprite)
        {
            return Vector2(sprite->get_border().x + sprite->get_border().z,
                           sprite->get_border().y + sprite->get_border().w);
        }
    } // namespace Sprites
} // namespace KolviEngine

/*
 * Exposes the native font object to managed code: the constructor and the property getters forward
 * to internal calls, passing the object itself. In the other direction,
 * InvokeTextureRebuilt_Internal passes a texture rebuild on to the static event's handlers and
 * then to the font's own callback.
 */
#include "KolviEngine/Font.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Font::FontTextureRebuildCallback, "KolviEngine.TextRenderingModule.dll", "", "FontTextureRebuildCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Font)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Font, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "Font", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_FontTextureRebuildCallback, xk::FA_Private)
    XK_STATIC_FIELD(textureRebuilt, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_dynamic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(HasCharacter, xk::MA_Public)
    XK_STATIC_METHOD_SIG(add_textureRebuilt, void(Ref<System::Action1<Ref<KolviEngine::Font>>>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_textureRebuilt, void(Ref<System::Action1<Ref<KolviEngine::Font>>>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(InvokeTextureRebuilt_Internal, void(Ref<KolviEngine::Font>), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateFont, "KolviEngine.Font::Internal_CreateFont(KolviEngine.Font,System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(get_material, "KolviEngine.Font::get_material()", Ref<KolviEngine::Material>(Ref<Self>))
    XK_INTERNAL_CALL(get_dynamic, "KolviEngine.Font::get_dynamic()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_fontSize, "KolviEngine.Font::get_fontSize()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(HasCharacter, "KolviEngine.Font::HasCharacter(System.Int32)", int32_t(Ref<Self>, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void Font::ctor()
    {
        // Null goes in for the String parameter, so this constructor gives the native side no name
        // or path.
        XK_CALL(Internal_CreateFont)(this, nullptr);
    }

    Ref<Material> Font::get_material()
    {
        return XK_CALL(get_material)(this);
    }

    bool Font::get_dynamic()
    {
        // The internal call returns an int32_t, and any nonzero value reads as true.
        return XK_CALL(get_dynamic)(this) != 0;
    }

    int32_t Font::get_fontSize()
    {
        return XK_CALL(get_fontSize)(this);
    }

    // Tests a single UTF-16 unit, so a character above U+FFFF, which takes two units, cannot be
    // asked for as a whole. Widening a char16_t never gives a negative number.
    bool Font::HasCharacter(char16_t c)
    {
        return XK_CALL(HasCharacter)(this, int32_t(c)) != 0;
    }

    // The event is static: a handler hears of rebuilds for any Font, told apart by the argument,
    // and stays registered until it is removed.
    void Font::add_textureRebuilt(Ref<System::Action1<Ref<Font>>> handler)
    {
        xk::EventAdd(textureRebuilt, handler);
    }

    void Font::remove_textureRebuilt(Ref<System::Action1<Ref<Font>>> handler)
    {
        xk::EventRemove(textureRebuilt, handler);
    }

    void Font::InvokeTextureRebuilt_Internal(Ref<Font> font)
    {
        // The local reference keeps the handlers being called alive and unchanged if one of them
        // adds or removes a handler meanwhile.
        Ref<System::Action1<Ref<Font>>> handlers = textureRebuilt;
        if (handlers.raw() != nullptr)
            handlers->Invoke(font);
        // A null font still reaches the static handlers above; only the per-font callback is
        // skipped.
        if (font.raw() != nullptr && font->m_FontTextureRebuildCallback.raw() != nullptr)
            font->m_FontTextureRebuildCallback->Invoke();
    }
} // namespace KolviEngine

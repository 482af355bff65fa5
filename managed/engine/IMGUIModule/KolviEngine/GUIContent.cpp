/*
 * Builds the records that hold a control's text, image and tooltip, and manages the four shared
 * ones kept in statics. get_none, Temp and ClearStaticCache run cctor first, so the shared records
 * exist whichever of them is called first. Temp lends out s_Text with new text, and
 * ClearStaticCache later drops what the temporary records still refer to.
 */
#include "KolviEngine/GUIContent.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUIContent, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIContent", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Text, xk::FA_Private)
    XK_FIELD(m_Image, xk::FA_Private)
    XK_FIELD(m_Tooltip, xk::FA_Private)
    XK_STATIC_FIELD(s_Text, xk::FA_Private)
    XK_STATIC_FIELD(s_Image, xk::FA_Private)
    XK_STATIC_FIELD(s_TextImage, xk::FA_Private)
    XK_STATIC_FIELD(s_None, xk::FA_Private)
    XK_CCTOR()
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<KolviEngine::Texture>, Ref<System::String>))
    XK_CTOR_SIG(void(Ref<KolviEngine::GUIContent>))
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tooltip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_tooltip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_none, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Temp, xk::MA_Assembly)
    XK_METHOD(ClearStaticCache, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void GUIContent::ctor()
    {
        // Text and tooltip start as the empty string rather than null; the image is not set here.
        m_Text = System::String::Empty;
        m_Tooltip = System::String::Empty;
    }

    void GUIContent::ctor(Ref<System::String> text)
    {
        ctor(text, nullptr, System::String::Empty);
    }

    void GUIContent::ctor(Ref<System::String> text, Ref<Texture> image, Ref<System::String> tooltip)
    {
        m_Text = text;
        m_Image = image;
        m_Tooltip = tooltip;
    }

    void GUIContent::ctor(Ref<GUIContent> src)
    {
        m_Text = src->m_Text;
        m_Image = src->m_Image;
        m_Tooltip = src->m_Tooltip;
    }

    // C++ callers run it too; a second run keeps what is there.
    void GUIContent::cctor()
    {
        // s_None is assigned last below, so once it is set the other three exist as well and this
        // one test covers them all.
        if (s_None.raw() != nullptr)
            return;
        s_Text = xk::New<GUIContent>();
        s_Image = xk::New<GUIContent>();
        s_TextImage = xk::New<GUIContent>();
        s_None = xk::New<GUIContent>(System::String::Empty);
    }

    Ref<GUIContent> GUIContent::get_none()
    {
        cctor();
        return s_None;
    }

    Ref<GUIContent> GUIContent::Temp(Ref<System::String> t)
    {
        cctor();
        // Overwrites the one shared record: after Temp(a) and then Temp(b), both returned
        // references show b. Code that needs two contents at once has to create its own.
        s_Text->m_Text = t;
        s_Text->m_Tooltip = System::String::Empty;
        return s_Text;
    }

    // Empties the temporary records so that they do not keep a string or texture alive. The
    // objects themselves stay, so a reference still held to one remains valid but loses its text
    // or image.
    void GUIContent::ClearStaticCache()
    {
        cctor();
        s_Text->m_Text = nullptr;
        s_Text->m_Tooltip = System::String::Empty;
        s_Image->m_Image = nullptr;
        s_Image->m_Tooltip = System::String::Empty;
        s_TextImage->m_Text = nullptr;
        s_TextImage->m_Image = nullptr;
    }
} // namespace KolviEngine

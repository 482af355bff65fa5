#include "KolviEngine/TextMesh.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::TextMesh, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "TextMesh", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_text, "KolviEngine.TextMesh::get_text()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(set_text, "KolviEngine.TextMesh::set_text(System.String)", void(Ref<Self>, Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<System::String> TextMesh::get_text()
    {
        return XK_CALL(get_text)(this);
    }

    void TextMesh::set_text(Ref<System::String> value)
    {
        XK_CALL(set_text)(this, value);
    }
} // namespace KolviEngine

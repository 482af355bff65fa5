/*
 * Registers TextAsset and forwards its two payload readers to the engine through internal calls,
 * so the managed side keeps no copy of the text or the bytes.
 */
#include "KolviEngine/TextAsset.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::TextAsset, "KolviEngine.CoreModule.dll", "KolviEngine", "TextAsset", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_text, "KolviEngine.TextAsset::get_text()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(get_bytes, "KolviEngine.TextAsset::get_bytes()", Ref<xk::Array<uint8_t>>(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<System::String> TextAsset::get_text()
    {
        return XK_CALL(get_text)(this);
    }

    Ref<xk::Array<uint8_t>> TextAsset::get_bytes()
    {
        return XK_CALL(get_bytes)(this);
    }

    // Gives the decoded text instead of a type or object name, so printing or concatenating the
    // asset costs a full get_text call each time.
    Ref<System::String> TextAsset::ToString()
    {
        return get_text();
    }
} // namespace KolviEngine

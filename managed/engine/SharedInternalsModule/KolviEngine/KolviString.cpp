/*
 * Registers the formatting helper with the runtime and passes the array form of Format straight on
 * to xk::FormatComposite, adding no check of the format or the arguments.
 */
#include "KolviEngine/KolviString.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::KolviString, "KolviEngine.SharedInternalsModule.dll", "KolviEngine", "KolviString", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(Format, Ref<System::String>(Ref<System::String>, Ref<xk::Array<Ref<System::Object>>>), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<System::String> KolviString::Format(Ref<System::String> format, Ref<xk::Array<Ref<System::Object>>> args)
    {
        return xk::FormatComposite(format, args);
    }
} // namespace KolviEngine

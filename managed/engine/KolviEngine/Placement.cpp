/*
 * Registers the two-field value type with the runtime and supplies its boxed comparison and text
 * form; the typed comparison stays inline in the header.
 */
#include "KolviEngine/Placement.h"

#include "KolviEngine/KolviString.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Placement, "KolviEngine.CoreModule.dll", "KolviEngine", "Placement", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(rotation, xk::FA_Public)
    XK_METHOD(get_identity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Placement), xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    bool Placement::Equals(Ref<System::Object> other) const
    {
        // The type test runs first, so only a boxed Placement is unboxed; that value then goes to
        // the typed overload, which applies the tolerant comparison.
        return xk::Is<Placement>(other) && Equals(xk::Unbox<Placement>(other));
    }

    Ref<System::String> Placement::ToString() const
    {
        return KolviString::Format(u"position {0}, rotation {1}"_s, position, rotation);
    }
} // namespace KolviEngine

/*
 * Registers Color32 and implements its narrowing conversion from float colours and its text form.
 */
#include "KolviEngine/Color32.h"

#include "KolviEngine/KolviString.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Color32, "KolviEngine.CoreModule.dll", "KolviEngine", "Color32", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(r, xk::FA_Public)
    XK_FIELD(g, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_FIELD(a, xk::FA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        uint8_t ToByte(float value)
        {
            // NaN fails both comparisons and lands on 0.
            const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            // The cast drops the fraction, so 0.5 gives 127.5 and then 127, and 0.999 gives 254.
            // Clamping beforehand matters because casting a float outside the byte's range is
            // undefined.
            return uint8_t(clamped * 255.0f);
        }
    } // namespace

    Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

    Ref<System::String> Color32::ToString() const
    {
        // Prints the channels as stored, on the 0 to 255 scale.
        return KolviString::Format(u"({0}, {1}, {2}, {3})"_s, r, g, b, a);
    }
} // namespace KolviEngine

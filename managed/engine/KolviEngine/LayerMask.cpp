/*
 * Registers LayerMask as a serializable managed struct with its private mask field, and forwards
 * the name lookup to the engine through an internal call; the string reference is handed on
 * unchecked, null included.
 */
#include "KolviEngine/LayerMask.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::LayerMask, "KolviEngine.CoreModule.dll", "KolviEngine", "LayerMask", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Mask, xk::FA_Private)
    XK_METHOD(NameToLayer, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(NameToLayer, "KolviEngine.LayerMask::NameToLayer(System.String)", int32_t(Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t LayerMask::NameToLayer(Ref<System::String> layerName)
    {
        return XK_CALL(NameToLayer)(layerName);
    }
} // namespace KolviEngine

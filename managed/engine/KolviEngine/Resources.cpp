#include "KolviEngine/Resources.h"

#include "xk/icall.h"
#include "xk/register.h"

namespace KolviEngine
{
    Ref<xk::Array<Ref<Object>>> Resources::FindObjectsOfTypeAll(Ref<System::Type> type)
    {
        return XK_ICALL(Ref<xk::Array<Ref<KolviEngine::Object>>>(Ref<System::Type>),
                        "KolviEngine.Resources::FindObjectsOfTypeAll(System.Type)")(type);
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Resources, "KolviEngine.CoreModule.dll", "KolviEngine", "Resources", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(FindObjectsOfTypeAll, xk::MA_Public)
XK_END_CLASS()
// clang-format on

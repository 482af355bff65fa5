#include "KolviEngine/Resources.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Resources, "KolviEngine.CoreModule.dll", "KolviEngine", "Resources", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(FindObjectsOfTypeAll, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(FindObjectsOfTypeAll, "KolviEngine.Resources::FindObjectsOfTypeAll(System.Type)", Ref<xk::Array<Ref<KolviEngine::Object>>>(Ref<System::Type>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<xk::Array<Ref<Object>>> Resources::FindObjectsOfTypeAll(Ref<System::Type> type)
    {
        return XK_CALL(FindObjectsOfTypeAll)(type);
    }
} // namespace KolviEngine

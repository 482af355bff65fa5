#include "KolviEngine/Events/KolviAction.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Events::KolviAction, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

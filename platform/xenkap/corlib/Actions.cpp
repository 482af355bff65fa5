// System.Action (the generic Action and Func families register per instantiation).
#include "xk/actions.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(System::Action, "mscorlib.dll", "System", "Action", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

#include "KolviEngine/RuntimeInitializeOnLoadMethodAttribute.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RuntimeInitializeOnLoadMethodAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "RuntimeInitializeOnLoadMethodAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(XK_ATTR(System::AttributeUsageAttribute, System::AttributeTargets::Method))
    XK_CTOR()
XK_END_CLASS()
// clang-format on

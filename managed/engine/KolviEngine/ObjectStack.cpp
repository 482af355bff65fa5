#include "KolviEngine/ObjectStack.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ObjectStack, "KolviEngine.CoreModule.dll", "KolviEngine", "ObjectStack", xk::TA_NotPublic)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

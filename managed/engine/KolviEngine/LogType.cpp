#include "KolviEngine/LogType.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::LogType, "KolviEngine.CoreModule.dll", "KolviEngine", "LogType", xk::TA_Public)
    XK_ENUM_VALUE(Error) XK_ENUM_VALUE(Assert) XK_ENUM_VALUE(Warning) XK_ENUM_VALUE(Log) XK_ENUM_VALUE(Exception)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::LogOption, "KolviEngine.CoreModule.dll", "KolviEngine", "LogOption", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(NoStacktrace)
XK_END_CLASS()
    // clang-format on

#pragma once
// KolviEngine.LogType and KolviEngine.LogOption. The order of LogType matters:
// the logger's filter compares the numbers.

#include "xk/object.h"

namespace KolviEngine
{
    enum class LogType : int32_t
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    };

    enum class LogOption : int32_t
    {
        None = 0,
        NoStacktrace = 1,
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::LogType)
XK_ENUM_DECL(KolviEngine::LogOption)

#pragma once
// KolviEngine.ILogHandler: where the logger sends text that passed its filter.

#include "KolviEngine/LogType.h"
#include "KolviEngine/Object.h"
#include "xk/array.h"

namespace KolviEngine
{
    class ILogHandler
    {
        XK_INTERFACE(ILogHandler)
      public:
        // Formats `format` with `args` (composite formatting) and logs the result.
        virtual void LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                                  Ref<xk::Array<Ref<System::Object>>> args) = 0;
        virtual void LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context) = 0;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.ILogger: what Debug.logger offers scripts: the handler behind it and logging
// of any message object, beside the handler's own two calls.

#include "KolviEngine/ILogHandler.h"

namespace KolviEngine
{
    class ILogger : public ILogHandler
    {
        XK_INTERFACE(ILogger)
      public:
        virtual Ref<ILogHandler> get_handler() = 0;
        virtual void Log(LogType logType, Ref<System::Object> message) = 0;
        virtual void Log(LogType logType, Ref<System::Object> message, Ref<KolviEngine::Object> context) = 0;
    };
} // namespace KolviEngine

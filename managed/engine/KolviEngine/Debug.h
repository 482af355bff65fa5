#pragma once
// KolviEngine.Debug: the scripts' logging entry. Every call goes through one
// static logger (created on first use over a DebugLogHandler, enabled, filter
// Log), so a replaced handler or filter applies to every later call.

#include "KolviEngine/Logger.h"

namespace KolviEngine
{
    class Debug : public System::Object
    {
        XK_CLASS(Debug, System::Object)
      public:
        static inline constinit Ref<Logger> s_Logger;

        static Ref<Logger> get_logger();

        static void Log(Ref<System::Object> message);
        static void Log(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogWarning(Ref<System::Object> message);
        static void LogWarning(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogError(Ref<System::Object> message);
        static void LogError(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogException(Ref<System::Exception> exception);
        static void LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context);

        // Called by the engine: false when the default handler is installed (the
        // engine logs the exception itself); otherwise the logger logs it and true.
        static bool CallOverridenDebugHandler(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj);
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.Debug: the scripts' logging entry. Every call goes through one
// static logger (created on first use over a DebugLogHandler, enabled, filter
// Log), so a replaced handler or filter applies to every later call.

#include "KolviEngine/Color.h"
#include "KolviEngine/Logger.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    class Debug : public System::Object
    {
        XK_CLASS(Debug, System::Object)
      public:
        static inline constinit Ref<Logger> s_Logger;

        // Typed as the interface: scripts see the logger's handler and its Log calls.
        static Ref<ILogger> get_logger();

        static void Log(Ref<System::Object> message);
        static void Log(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogWarning(Ref<System::Object> message);
        static void LogWarning(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogError(Ref<System::Object> message);
        static void LogError(Ref<System::Object> message, Ref<KolviEngine::Object> context);
        static void LogErrorFormatted(Ref<KolviEngine::Object> context, Ref<System::String> format,
                                      Ref<xk::Array<Ref<System::Object>>> args);
        static void LogWarningFormatted(Ref<KolviEngine::Object> context, Ref<System::String> format,
                                        Ref<xk::Array<Ref<System::Object>>> args);
        static void LogAssertMessage(Ref<System::Object> message);
        static void LogException(Ref<System::Exception> exception);
        static void LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context);

        // Debug lines are not drawn in the player; the calls only reach the engine.
        static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
        static void DrawDirection(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest);
        static void DrawDirection(Vector3 start, Vector3 dir, Color color);

        // Called by the engine: false when the default handler is installed (the
        // engine logs the exception itself); otherwise the logger logs it and true.
        static bool CallOverridenDebugHandler(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj);
    };
} // namespace KolviEngine

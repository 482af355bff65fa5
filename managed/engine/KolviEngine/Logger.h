#pragma once
// KolviEngine.Logger: filters by log type and hands the text to its handler.
// A null handler makes every call that passes the filter raise
// NullReferenceException.

#include "KolviEngine/ILogger.h"

namespace KolviEngine
{
    class Logger : public System::Object, public ILogger
    {
        XK_CLASS(Logger, System::Object)
      public:
        Ref<ILogHandler> handler;
        bool logEnabled = false;
        LogType filterLogType = LogType::Error;

        void ctor(Ref<ILogHandler> logHandler);

        Ref<ILogHandler> get_handler() override { return handler; }
        void set_handler(Ref<ILogHandler> value) { handler = value; }
        bool get_logEnabled() { return logEnabled; }
        void set_logEnabled(bool value) { logEnabled = value; }
        LogType get_filterLogType() { return filterLogType; }
        void set_filterLogType(LogType value) { filterLogType = value; }

        bool PassesFilter(LogType logType);
        // Null gives "Null"; anything else its ToString().
        static Ref<System::String> MessageToText(Ref<System::Object> message);

        void Log(LogType logType, Ref<System::Object> message) override;
        void Log(LogType logType, Ref<System::Object> message, Ref<KolviEngine::Object> context) override;
        void LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                          Ref<xk::Array<Ref<System::Object>>> args) override;
        void LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context) override;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.DebugLogHandler: the default log handler; formats the message and
// posts it to the engine log through internal calls.
//
// Composite formatting is the class library's (xk/format.h): a malformed item or an
// index outside the arguments raises FormatException.

#include "KolviEngine/ILogHandler.h"

namespace KolviEngine
{
    class DebugLogHandler : public System::Object, public ILogHandler
    {
        XK_CLASS(DebugLogHandler, System::Object)
      public:
        void LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                          Ref<xk::Array<Ref<System::Object>>> args) override;
        // Null exception: ArgumentNullException("exception").
        void LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context) override;

        static Ref<System::String> FormatComposite(Ref<System::String> format,
                                                   Ref<xk::Array<Ref<System::Object>>> args);
        static void Internal_Log(LogType level, LogOption options, Ref<System::String> msg,
                                 Ref<KolviEngine::Object> obj);
        static void Internal_LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj);
    };
} // namespace KolviEngine

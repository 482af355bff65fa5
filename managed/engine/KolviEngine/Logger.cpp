/*
 * Decides whether a message goes out and, if so, passes it to the handler, which does the actual
 * output. Both Log forms and LogFormatted go through PassesFilter, while LogException looks at the
 * on/off switch alone. The constructor must run first, since the field defaults leave logging
 * switched off.
 */
#include "KolviEngine/Logger.h"

#include "xk/register.h"

using namespace xk::literals;

namespace KolviEngine
{
    void Logger::ctor(Ref<ILogHandler> logHandler)
    {
        handler = logHandler;
        // The field initialisers are false and Error, so without these two lines a new logger
        // would drop everything.
        logEnabled = true;
        filterLogType = LogType::Log;
    }

    bool Logger::PassesFilter(LogType logType)
    {
        if (!logEnabled)
            return false;
        // Exceptions skip the number comparison: their value 4 is above every other type, so a
        // filter such as Warning (2) would otherwise drop them.
        if (logType == LogType::Exception)
            return true;
        // Lower numbers are more severe: with the filter at Warning (2), Error (0) passes and Log
        // (3) does not. An Exception filter (4) would let all types through by number, so it is
        // ruled out first and leaves only exceptions.
        return filterLogType != LogType::Exception && int32_t(filterLogType) >= int32_t(logType);
    }

    Ref<System::String> Logger::MessageToText(Ref<System::Object> message)
    {
        if (!message.raw())
            return u"Null"_s;
        return message->ToString();
    }

    void Logger::Log(LogType logType, Ref<System::Object> message)
    {
        Log(logType, message, nullptr);
    }

    void Logger::Log(LogType logType, Ref<System::Object> message, Ref<KolviEngine::Object> context)
    {
        if (!PassesFilter(logType))
            return;
        // The array and the text are made only after the filter has passed, so a dropped message
        // never has its ToString called.
        Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(1);
        (*args)[0] = MessageToText(message);
        // The text travels as an argument, not as the format, so braces inside a message are not
        // read as placeholders.
        handler->LogFormatted(logType, context, u"{0}"_s, args);
    }

    void Logger::LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                              Ref<xk::Array<Ref<System::Object>>> args)
    {
        if (PassesFilter(logType))
            handler->LogFormatted(logType, context, format, args);
    }

    void Logger::LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context)
    {
        // The filter type need not be asked, as PassesFilter accepts exceptions whenever logging
        // is enabled.
        if (logEnabled)
            handler->LogException(exception, context);
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Logger, "KolviEngine.CoreModule.dll", "KolviEngine", "Logger", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogger)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(handler, xk::FA_Private)
    XK_FIELD(logEnabled, xk::FA_Private)
    XK_FIELD(filterLogType, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<KolviEngine::ILogHandler>))
    XK_METHOD(get_handler, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_handler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_logEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_logEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_filterLogType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_filterLogType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(PassesFilter, xk::MA_Public)
    XK_METHOD(MessageToText, xk::MA_Private)
    XK_METHOD_SIG(Log, void(KolviEngine::LogType, Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Log, void(KolviEngine::LogType, Ref<System::Object>, Ref<KolviEngine::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(LogFormatted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(LogException, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

/*
 * Final stage of the default logging path: composes the message text and passes it, or an
 * exception, to the engine log. The two interface methods prepare and check their input, then use
 * the static Internal_ methods, which only convert arguments for the internal calls. The object
 * holds no state of its own.
 */
#include "KolviEngine/DebugLogHandler.h"

#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::DebugLogHandler, "KolviEngine.CoreModule.dll", "KolviEngine", "DebugLogHandler", xk::TA_NotPublic | xk::TA_Sealed)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
    XK_METHOD(LogFormatted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(LogException, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Internal_Log, xk::MA_Assembly)
    XK_METHOD(Internal_LogException, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Log, "KolviEngine.DebugLogHandler::Internal_Log(KolviEngine.LogType,KolviEngine.LogOption,System.String,KolviEngine.Object)", void(int32_t, int32_t, Ref<System::String>, Ref<KolviEngine::Object>))
    XK_INTERNAL_CALL(Internal_LogException, "KolviEngine.DebugLogHandler::Internal_LogException(System.Exception,KolviEngine.Object)", void(Ref<System::Exception>, Ref<KolviEngine::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<System::String> DebugLogHandler::FormatComposite(Ref<System::String> format,
                                                         Ref<xk::Array<Ref<System::Object>>> args)
    {
        // Items are replaced by argument position: "{0} of {1}" with 3 and 8 gives "3 of 8".
        return xk::FormatComposite(format, args);
    }

    void DebugLogHandler::LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                                       Ref<xk::Array<Ref<System::Object>>> args)
    {
        // The text is composed before Internal_Log is entered, so a format that raises leaves
        // nothing in the engine log. Options are fixed to None on this path.
        Internal_Log(logType, LogOption::None, FormatComposite(format, args), context);
    }

    void DebugLogHandler::LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context)
    {
        // Checked before the engine is reached, so the internal call never receives a null
        // exception from this method; a null context is passed on.
        if (!exception.raw())
            xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8("exception")));
        Internal_LogException(exception, context);
    }

    void DebugLogHandler::Internal_Log(LogType level, LogOption options, Ref<System::String> msg,
                                       Ref<KolviEngine::Object> obj)
    {
        // Both enums cross as plain 32-bit integers, in the order type, then options.
        XK_CALL(Internal_Log)(int32_t(level), int32_t(options), msg, obj);
    }

    void DebugLogHandler::Internal_LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj)
    {
        XK_CALL(Internal_LogException)(exception, obj);
    }
} // namespace KolviEngine

/*
 * Turns the static logging calls of scripts into calls on one shared logger, adding the severity
 * that each entry point stands for. The text is not composed or filtered here: messages, formats
 * and contexts go on as they came, and the logger with its handler decides what becomes of them.
 * Line drawing bypasses the logger and goes straight to the engine. The engine's own exception
 * reports enter through CallOverridenDebugHandler, which first looks at which handler is
 * installed.
 */
#include "KolviEngine/Debug.h"

#include "KolviEngine/DebugLogHandler.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Debug, "KolviEngine.CoreModule.dll", "KolviEngine", "Debug", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Logger, xk::FA_Private)
    XK_METHOD(get_logger, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(Log, void(Ref<System::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Log, void(Ref<System::Object>, Ref<KolviEngine::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogWarning, void(Ref<System::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogWarning, void(Ref<System::Object>, Ref<KolviEngine::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogError, void(Ref<System::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogError, void(Ref<System::Object>, Ref<KolviEngine::Object>), xk::MA_Public)
    XK_METHOD(LogErrorFormatted, xk::MA_Public)
    XK_METHOD(LogWarningFormatted, xk::MA_Public)
    XK_METHOD(LogAssertMessage, xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogException, void(Ref<System::Exception>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LogException, void(Ref<System::Exception>, Ref<KolviEngine::Object>), xk::MA_Public)
    XK_METHOD(DrawLine, xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawDirection, void(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::Color, float, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawDirection, void(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::Color), xk::MA_Public)
    XK_METHOD(CallOverridenDebugHandler, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DrawLine_Injected, "KolviEngine.Debug::DrawLine_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&,KolviEngine.Color&,System.Single,System.Boolean)", void(KolviEngine::Vector3*, KolviEngine::Vector3*, KolviEngine::Color*, float, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Creates the logger on first use and returns that same object afterwards, so changes made to
    // it through the returned interface affect all the logging methods here.
    Ref<ILogger> Debug::get_logger()
    {
        // The null field marks the first use. The new Logger gets a DebugLogHandler, which sends
        // its output to the engine log.
        if (!s_Logger.raw())
            s_Logger = xk::New<Logger>(Ref<ILogHandler>(xk::New<DebugLogHandler>()));
        return s_Logger;
    }

    void Debug::Log(Ref<System::Object> message)
    {
        // Goes through get_logger rather than s_Logger, because the field is still null until
        // something has asked for the logger.
        get_logger()->Log(LogType::Log, message);
    }

    void Debug::Log(Ref<System::Object> message, Ref<KolviEngine::Object> context)
    {
        // The context object travels beside the message and is not merged into its text.
        get_logger()->Log(LogType::Log, message, context);
    }

    void Debug::LogWarning(Ref<System::Object> message)
    {
        get_logger()->Log(LogType::Warning, message);
    }

    void Debug::LogWarning(Ref<System::Object> message, Ref<KolviEngine::Object> context)
    {
        get_logger()->Log(LogType::Warning, message, context);
    }

    void Debug::LogError(Ref<System::Object> message)
    {
        get_logger()->Log(LogType::Error, message);
    }

    void Debug::LogError(Ref<System::Object> message, Ref<KolviEngine::Object> context)
    {
        get_logger()->Log(LogType::Error, message, context);
    }

    // Format and arguments are passed on uncombined. With the default handler the text is composed
    // in DebugLogHandler::LogFormatted, so a bad format shows up there and not here.
    void Debug::LogErrorFormatted(Ref<KolviEngine::Object> context, Ref<System::String> format,
                                  Ref<xk::Array<Ref<System::Object>>> args)
    {
        get_logger()->LogFormatted(LogType::Error, context, format, args);
    }

    void Debug::LogWarningFormatted(Ref<KolviEngine::Object> context, Ref<System::String> format,
                                    Ref<xk::Array<Ref<System::Object>>> args)
    {
        get_logger()->LogFormatted(LogType::Warning, context, format, args);
    }

    // Tests no condition: the message is logged with the Assert type each time, so the caller must
    // already have found that the assertion failed.
    void Debug::LogAssertMessage(Ref<System::Object> message)
    {
        get_logger()->Log(LogType::Assert, message);
    }

    void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
    {
        // The pointers refer to this method's by-value parameters and are valid only during the
        // call; the flag is widened to the 32-bit integer that the internal call expects.
        XK_CALL(DrawLine_Injected)(&start, &end, &color, duration, int32_t(depthTest));
    }

    // Takes an offset, not an end point, and its length counts: start (1, 0, 0) with dir (0, 2, 0)
    // draws to (1, 2, 0).
    void Debug::DrawDirection(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
    {
        DrawLine(start, start + dir, color, duration, depthTest);
    }

    void Debug::DrawDirection(Vector3 start, Vector3 dir, Color color)
    {
        // The short form means a duration of zero with depth testing on.
        DrawDirection(start, dir, color, 0.0f, true);
    }

    void Debug::LogException(Ref<System::Exception> exception)
    {
        // The null is the context: this form ties the exception to no object.
        get_logger()->LogException(exception, nullptr);
    }

    void Debug::LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context)
    {
        get_logger()->LogException(exception, context);
    }

    // The result tells the engine who handles the exception, so exactly one side should log it:
    // false is returned before anything is logged, true only after the logger has been called.
    bool Debug::CallOverridenDebugHandler(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj)
    {
        Ref<ILogger> logger = get_logger();
        Ref<ILogHandler> handler = logger->get_handler();
        // Compares the exact class, so any other handler type counts as a replacement. A null
        // handler does not match either and falls through to the logger.
        if (handler.raw() && xk::ClassOfObject(handler) == xk::ClassOf<DebugLogHandler>())
            return false;
        logger->LogException(exception, obj);
        return true;
    }
} // namespace KolviEngine

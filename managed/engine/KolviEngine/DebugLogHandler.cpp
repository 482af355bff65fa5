#include "KolviEngine/DebugLogHandler.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <string>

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
    namespace
    {
        [[noreturn]] void ThrowBadFormat()
        {
            xk::Throw(xk::New<System::FormatException>(xk::NewStringUtf8("Input string was not in a correct format.")));
        }

        // Reads a run of decimal digits at `i`; false when there is none or it overflows.
        bool ReadNumber(const char16_t* s, int32_t n, int32_t& i, int32_t& value)
        {
            if (i >= n || s[i] < u'0' || s[i] > u'9')
                return false;
            value = 0;
            while (i < n && s[i] >= u'0' && s[i] <= u'9')
            {
                value = value * 10 + (s[i] - u'0');
                if (value > 1000000)
                    return false;
                ++i;
            }
            return true;
        }
    } // namespace

    Ref<System::String> DebugLogHandler::FormatComposite(Ref<System::String> format,
                                                         Ref<xk::Array<Ref<System::Object>>> args)
    {
        if (!format.raw())
            xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8("format")));
        const char16_t* s = format->data();
        const int32_t n = format->get_Length();
        const int32_t argCount = args.raw() ? args->get_Length() : 0;
        std::u16string out;
        out.reserve(size_t(n) + 16);
        int32_t i = 0;
        while (i < n)
        {
            const char16_t c = s[i];
            if (c == u'}')
            {
                if (i + 1 < n && s[i + 1] == u'}')
                {
                    out.push_back(u'}');
                    i += 2;
                    continue;
                }
                ThrowBadFormat();
            }
            if (c != u'{')
            {
                out.push_back(c);
                ++i;
                continue;
            }
            if (i + 1 < n && s[i + 1] == u'{')
            {
                out.push_back(u'{');
                i += 2;
                continue;
            }
            ++i;
            int32_t index = 0;
            if (!ReadNumber(s, n, i, index))
                ThrowBadFormat();
            int32_t width = 0;
            bool leftAlign = false;
            if (i < n && s[i] == u',')
            {
                ++i;
                if (i < n && s[i] == u'-')
                {
                    leftAlign = true;
                    ++i;
                }
                if (!ReadNumber(s, n, i, width))
                    ThrowBadFormat();
            }
            if (i < n && s[i] == u':')
                while (i < n && s[i] != u'}')
                    ++i;
            if (i >= n || s[i] != u'}')
                ThrowBadFormat();
            ++i;
            if (index >= argCount)
                xk::Throw(xk::New<System::FormatException>(
                    xk::NewStringUtf8("Index (zero based) must be greater than or equal to zero and less than the size "
                                      "of the argument list.")));
            Ref<System::Object> arg = (*args)[index];
            Ref<System::String> text = arg.raw() ? arg->ToString() : Ref<System::String>();
            const int32_t length = text.raw() ? text->get_Length() : 0;
            const int32_t pad = width > length ? width - length : 0;
            if (!leftAlign)
                out.append(size_t(pad), u' ');
            if (length > 0)
                out.append(text->data(), size_t(length));
            if (leftAlign)
                out.append(size_t(pad), u' ');
        }
        return xk::NewString(out.data(), int32_t(out.size()));
    }

    void DebugLogHandler::LogFormatted(LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                                       Ref<xk::Array<Ref<System::Object>>> args)
    {
        Internal_Log(logType, LogOption::None, FormatComposite(format, args), context);
    }

    void DebugLogHandler::LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> context)
    {
        if (!exception.raw())
            xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8("exception")));
        Internal_LogException(exception, context);
    }

    void DebugLogHandler::Internal_Log(LogType level, LogOption options, Ref<System::String> msg,
                                       Ref<KolviEngine::Object> obj)
    {
        XK_CALL(Internal_Log)(int32_t(level), int32_t(options), msg, obj);
    }

    void DebugLogHandler::Internal_LogException(Ref<System::Exception> exception, Ref<KolviEngine::Object> obj)
    {
        XK_CALL(Internal_LogException)(exception, obj);
    }
} // namespace KolviEngine

#include "KolviEngine/StackTraceUtility.h"

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/type.h"

using namespace xk::literals;

namespace KolviEngine
{
    void StackTraceUtility::SetProjectFolder(Ref<System::String> folder)
    {
        s_ProjectFolder = System::String::IsNullOrEmpty(folder) ? folder : folder->Replace(u"\\"_s, u"/"_s);
    }

    namespace
    {
        // The current managed stack without its innermost frame when that frame is
        // the extractor named by `ownFrame` (called through the runtime, it is the
        // innermost recorded frame; the text describes the caller's stack).
        Ref<System::String> CallerStack(Ref<System::String> ownFrame)
        {
            Ref<System::String> trace = xk::CurrentStackTrace();
            if (trace.raw() && trace->StartsWith(ownFrame))
            {
                int32_t end = trace->IndexOf(u'\n');
                return end < 0 ? u""_s : trace->Substring(end + 1);
            }
            return trace.raw() ? trace : System::String::Empty;
        }

        bool IsBlank(Ref<System::String> text)
        {
            return System::String::IsNullOrEmpty(text) || System::String::IsNullOrEmpty(text->Trim());
        }
    } // namespace

    Ref<System::String> StackTraceUtility::ExtractStackTrace()
    {
        return CallerStack(u"KolviEngine.StackTraceUtility:ExtractStackTrace("_s);
    }

    void StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object> exceptionObject,
                                                               xk::Out<Ref<System::String>> message,
                                                               xk::Out<Ref<System::String>> stackTrace)
    {
        if (!exceptionObject.raw())
            xk::ThrowArgument("ExtractStringFromExceptionInternal called with null exception");
        Ref<System::Exception> e = xk::As<System::Exception>(exceptionObject);
        if (!e.raw())
            xk::ThrowArgument("ExtractStringFromExceptionInternal called with an object that is not an exception");

        // Walking outward-in, each exception's frames go in front of what was
        // gathered, so the innermost exception's frames come first and each outer
        // exception follows under a heading naming it as rethrown.
        Ref<System::String> text = System::String::Empty;
        Ref<System::String> trace = System::String::Empty;
        for (Ref<System::Exception> current = e; current.raw(); current = current->_innerException)
        {
            Ref<System::String> frames =
                current->_stackTraceString.raw() ? current->_stackTraceString : System::String::Empty;
            trace = System::String::IsNullOrEmpty(trace) ? frames : System::String::Concat(frames, u"\n"_s, trace);
            text = xk::TypeObjectOf(current->klass_)->get_Name();
            Ref<System::String> own = current->get_Message();
            if (!IsBlank(own))
                text = System::String::Concat(text, u": "_s, own);
            if (current->_innerException.raw())
                trace = System::String::Concat(System::String::Concat(u"Rethrow as "_s, text), u"\n"_s, trace);
        }
        message = text;
        stackTrace = System::String::Concat(
            trace, u"\n"_s, CallerStack(u"KolviEngine.StackTraceUtility:ExtractStringFromExceptionInternal("_s));
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::StackTraceUtility, "KolviEngine.CoreModule.dll", "KolviEngine", "StackTraceUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_ProjectFolder, xk::FA_Private)
    XK_METHOD(SetProjectFolder, xk::MA_Assembly)
    XK_METHOD(ExtractStackTrace, xk::MA_Public)
    XK_METHOD(ExtractStringFromExceptionInternal, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

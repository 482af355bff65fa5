#include "KolviEngine/StackTraceUtility.h"

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/type.h"

using namespace xk::literals;

namespace KolviEngine
{
void StackTraceUtility::SetProjectFolder(Ref<System::String> folder)
{
    projectFolder = System::String::IsNullOrEmpty(folder) ? folder : folder->Replace(u"\\"_s, u"/"_s);
}

Ref<System::String> StackTraceUtility::ExtractStackTrace()
{
    Ref<System::String> trace = xk::CurrentStackTrace();
    // Called through the runtime, this method is the innermost recorded frame; the
    // text describes the caller's stack, so that frame is left out.
    if (trace.raw() && trace->StartsWith(u"KolviEngine.StackTraceUtility:ExtractStackTrace("_s))
    {
        int32_t end = trace->IndexOf(u'\n');
        return end < 0 ? u""_s : trace->Substring(end + 1);
    }
    return trace;
}

void StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object> exceptionObject,
                                                           xk::Out<Ref<System::String>> message,
                                                           xk::Out<Ref<System::String>> stackTrace)
{
    Ref<System::Exception> e = xk::As<System::Exception>(exceptionObject);
    if (!e.raw())
        xk::ThrowArgument("ExtractStringFromExceptionInternal called with null exception");
    Ref<System::String> text = e->get_Message();
    Ref<System::String> name = xk::ClassNameString(e->klass_);
    message = System::String::IsNullOrEmpty(text) ? name : System::String::Concat(name, u": "_s, text);
    Ref<System::String> trace = e->_stackTraceString.raw() ? e->_stackTraceString : System::String::Empty;
    for (Ref<System::Exception> inner = e->_innerException; inner.raw(); inner = inner->_innerException)
    {
        Ref<System::String> innerName = xk::ClassNameString(inner->klass_);
        trace = System::String::Concat(trace, System::String::Concat(u"Rethrow as "_s, name, u": "_s),
                                       System::String::Concat(text, u"\n"_s, inner->_stackTraceString));
        name = innerName;
        text = inner->get_Message();
    }
    stackTrace = trace;
}
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::StackTraceUtility, "KolviEngine.CoreModule.dll", "KolviEngine", "StackTraceUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(projectFolder, xk::FA_Private)
    XK_METHOD(SetProjectFolder, xk::MA_Assembly)
    XK_METHOD(ExtractStackTrace, xk::MA_Public)
    XK_METHOD(ExtractStringFromExceptionInternal, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

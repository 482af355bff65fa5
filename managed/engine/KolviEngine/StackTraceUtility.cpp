/*
 * Turns recorded stack frames and exception chains into log text. Both extractors end in
 * FormatStackFrames, reached through CallerStack, which first drops the extractor's own frame.
 * Exception traces are joined from the strings the exceptions already hold, and only the caller's
 * part is formatted afresh. The one piece of shared state is the project folder: it is set through
 * SetProjectFolder and read at each formatting, so text made before it is set keeps full paths.
 */
#include "KolviEngine/StackTraceUtility.h"

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"

#include <string>
#include <string_view>

using namespace xk::literals;

namespace KolviEngine
{
    // Null and empty are stored as they are, which also keeps Replace from being called on a null
    // string. The slashes are unified because FormatStackFrames compares this folder with paths it
    // has converted the same way.
    void StackTraceUtility::SetProjectFolder(Ref<System::String> folder)
    {
        s_ProjectFolder = System::String::IsNullOrEmpty(folder) ? folder : folder->Replace(u"\\"_s, u"/"_s);
    }

    namespace
    {
        // A string_view must not be built from a null pointer, so an absent name becomes an empty
        // view that can be compared and appended freely.
        std::string_view Text(const char* text)
        {
            return text != nullptr ? std::string_view(text) : std::string_view();
        }

        // The logging path's frames: where a message was logged matters, not where the
        // logger itself sits.
        bool IsLoggingFrame(const xk::StackFrameInfo& frame)
        {
            const std::string_view ns = Text(frame.classNamespace);
            const std::string_view name = Text(frame.className);
            if (ns == "KolviEngine" && (name == "Debug" || name == "Logger" || name == "DebugLogHandler"))
                return true;
            if (ns == "KolviEngine.Assertions" && name == "Assert")
                return true;
            // MonoBehaviour counts only for print; its other methods keep their source position.
            return ns == "KolviEngine" && name == "MonoBehaviour" && Text(frame.methodName) == "print";
        }

        std::string Utf8(const Ref<System::String>& text)
        {
            if (!text.raw())
                return std::string();
            // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for
            // its two units, so three per unit is always enough. The string is then cut to the
            // count really written.
            std::string out(size_t(text->get_Length()) * 3, '\0');
            out.resize(xk::Utf16ToUtf8(text->data(), text->get_Length(), out.data()));
            return out;
        }

        // The current managed stack without its innermost frame when that frame is the
        // extractor `ownMethod` (called through the runtime, it is the innermost recorded
        // frame; the text describes the caller's stack).
        Ref<System::String> CallerStack(const char* ownMethod)
        {
            std::vector<xk::StackFrameInfo> frames = xk::CurrentStackFrames();
            // All three names must match, so a caller's frame stays when the extractor has no
            // frame of its own. The emptiness test guards front(). ownMethod must be spelled
            // exactly as the runtime records the method.
            if (!frames.empty() && Text(frames.front().classNamespace) == "KolviEngine" &&
                Text(frames.front().className) == "StackTraceUtility" && Text(frames.front().methodName) == ownMethod)
                frames.erase(frames.begin());
            return StackTraceUtility::FormatStackFrames(frames);
        }

        // The first test also keeps Trim from running on null; the second catches text made only
        // of white space.
        bool IsBlank(Ref<System::String> text)
        {
            return System::String::IsNullOrEmpty(text) || System::String::IsNullOrEmpty(text->Trim());
        }
    } // namespace

    Ref<System::String> StackTraceUtility::FormatStackFrames(const std::vector<xk::StackFrameInfo>& frames)
    {
        const std::string projectFolder = Utf8(s_ProjectFolder);
        std::string text;
        text.reserve(255);
        for (const xk::StackFrameInfo& frame : frames)
        {
            // Appending a null C string is undefined, so this test has to come before the class
            // name is used.
            if (frame.className == nullptr)
                continue;
            if (!Text(frame.classNamespace).empty())
                text.append(frame.classNamespace).append(".");
            text.append(frame.className).append(":").append(Text(frame.methodName)).append("(");
            for (size_t i = 0; i < frame.parameterTypeNames.size(); ++i)
                text.append(i == 0 ? "" : ", ").append(frame.parameterTypeNames[i]);
            text.append(")");
            if (frame.fileName != nullptr && !IsLoggingFrame(frame))
            {
                // The path is held twice: the slashed copy serves only the comparison, while the
                // printed view keeps its own separators. Swapping one character for another leaves
                // the length alone, so the folder's size cuts the right prefix from the view. With
                // folder C:/Game/ and file C:\Game\Src\A.cs, eight characters go and Src\A.cs is
                // printed.
                std::string_view file = frame.fileName;
                std::string slashed(file);
                for (char& c : slashed)
                    if (c == '\\')
                        c = '/';
                // A path shorter than the folder simply compares unequal, so the cut cannot run
                // past its end.
                if (!projectFolder.empty() && slashed.compare(0, projectFolder.size(), projectFolder) == 0)
                    file.remove_prefix(projectFolder.size());
                text.append(" (at ").append(file).append(":").append(std::to_string(frame.lineNumber)).append(")");
            }
            text.append("\n");
        }
        return xk::NewStringUtf8(text.data(), text.size());
    }

    Ref<System::String> StackTraceUtility::ExtractStackTrace()
    {
        return CallerStack("ExtractStackTrace");
    }

    void StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object> exceptionObject,
                                                               xk::Out<Ref<System::String>> message,
                                                               xk::Out<Ref<System::String>> stackTrace)
    {
        if (!exceptionObject.raw())
            xk::ThrowArgument("ExtractStringFromExceptionInternal called with null exception");
        // The cast gives null for an object of another type, which gets its own message, distinct
        // from the null argument's.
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
            // For an exception A wrapping B, the first pass leaves A's frames under "Rethrow as A:
            // ...". The second puts B's frames and a line end in front. The emptiness test spares
            // the first pass a stray line end.
            trace = System::String::IsNullOrEmpty(trace) ? frames : System::String::Concat(frames, u"\n"_s, trace);
            // Overwritten on every pass, so after the loop it describes the innermost exception,
            // which becomes the message.
            text = xk::TypeObjectOf(current->klass_)->get_Name();
            Ref<System::String> own = current->get_Message();
            if (!IsBlank(own))
                text = System::String::Concat(text, u": "_s, own);
            // Must run before the next pass replaces text, since the heading names the current
            // exception. The innermost one gets no heading.
            if (current->_innerException.raw())
                trace = System::String::Concat(System::String::Concat(u"Rethrow as "_s, text), u"\n"_s, trace);
        }
        // The outputs are written only after the walk, so a rejected argument leaves them
        // untouched.
        message = text;
        stackTrace = System::String::Concat(trace, u"\n"_s, CallerStack("ExtractStringFromExceptionInternal"));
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

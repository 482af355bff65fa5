#pragma once
// KolviEngine.StackTraceUtility: managed stack text for the engine's log and
// for exceptions that reach native code.

#include "KolviEngine/Object.h"
#include "xk/type.h"

#include <vector>

namespace KolviEngine
{
    class StackTraceUtility : public System::Object
    {
        XK_CLASS(StackTraceUtility, System::Object)
      public:
        static inline constinit Ref<System::String> s_ProjectFolder;

        // Stores the folder with every backslash turned into '/'.
        static void SetProjectFolder(Ref<System::String> folder);
        // The caller's managed frames, innermost first, one line each; the extractor's own
        // frame is not part of it. Empty when no managed frame is running.
        static Ref<System::String> ExtractStackTrace();
        // message: the innermost exception's short class name, then ": " and its
        // message unless that is blank. stackTrace: the innermost exception's
        // frames first, then for each outer exception a "Rethrow as Class: Message"
        // line and its frames, then a line end and the caller's frames. A null or
        // non-exception argument raises ArgumentException.
        static void ExtractStringFromExceptionInternal(Ref<System::Object> exceptionObject,
                                                       xk::Out<Ref<System::String>> message,
                                                       xk::Out<Ref<System::String>> stackTrace);
        // One line per frame: "Namespace.Class:Method(Type, Type)", then " (at file:line)" when
        // the frame knows its source, except on the logging path's own frames (Debug, Logger,
        // DebugLogHandler, Assert and MonoBehaviour.print); a file under the project folder is
        // given relative to it. A frame without a method adds nothing.
        static Ref<System::String> FormatStackFrames(const std::vector<xk::StackFrameInfo>& frames);
    };
} // namespace KolviEngine

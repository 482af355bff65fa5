#pragma once
// Managed stack traces for the engine log: the log hook that asks the managed
// StackTraceUtility for the current stack, the extraction of an exception's
// message and stack, and the post-processing that turns raw frames into
// "Class.Method (args) (at file:line)" lines.
//
// The hook runs on the logging thread and does nothing on threads the runtime
// does not know.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

struct ExceptionInformation
{
    core::string message;
    core::string stackTrace;
    core::string rawStackTrace;
    core::string file;
    int32_t line = -1;
};

namespace Scripting
{
    // Matches ScriptingStackTraceCallback of the log.
    bool ExtractStackTraceForLog(const char* message, char* processedOut, char* rawOut, int capacity, const char* file,
                                 int line, int column, int mode);
    // Engine-string form of the hook (processed and raw outputs).
    void ExtractStackTraceForLog(const char* file, int line, int mode, core::string& processedOut,
                                 core::string& rawOut);
    void ExtractExceptionInformation(ScriptingExceptionPtr exception, ExceptionInformation& info);
} // namespace Scripting

// Rewrites raw stack text (see the rules in the .cpp); null leaves out unchanged.
void PostprocessStacktrace(const char* rawText, core::string& out);
// Uses `projectFolder` instead of the current directory (tests).
void PostprocessStacktrace(const char* rawText, const char* projectFolder, core::string& out);
bool IsEngineStackFrame(const char* line);

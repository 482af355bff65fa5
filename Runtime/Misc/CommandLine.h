#pragma once
// The engine's command line, kept in one place for option queries.
//
// CommandLine::Initialize keeps the arguments (as given, program name first)
// and reads the engine options: "batchmode", "headless", "nographics",
// "runTests" / "runEditorTests" / "runNativeTests", "automated",
// "stackTraceLogType" (None, ScriptOnly, Full; sets every log type) and
// "forceFullStacktrace" (Full for every log type). An option is "-" followed
// by its name, ASCII case ignored.
//
// Thread safety: Initialize and SetBatchMode run on the main thread during
// start-up; queries are read-only afterwards.

#include "Runtime/Core/Containers/String.h"

namespace CommandLine
{
    void Initialize(int argc, const char* const* argv);
    // Overwrites the batch-mode flag that "batchmode" set.
    void SetBatchMode(bool batchMode);

    int GetArgumentCount();
    // Null beyond the count.
    const char* GetArgument(int index);
} // namespace CommandLine

// True when the arguments hold "-name" (ASCII case ignored).
bool CommandLineHasOption(const char* name);
// The argument after "-name", or empty when the option is missing, is last, or
// is followed by another option.
core::string CommandLineGetOptionValue(const char* name);

bool IsBatchmode();
bool IsHeadless();
bool IsNoGraphics();
bool IsAutomated();
bool IsTestRun();
// False in batch mode, automated mode or a test run.
bool IsInteractiveSession();

#include "Runtime/Misc/CommandLine.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    struct CommandLineState
    {
        dynamic_array<core::string> arguments;
        bool batchMode = false;
        bool headless = false;
        bool noGraphics = false;
        bool automated = false;
        bool testRun = false;
    };

    CommandLineState& State()
    {
        static CommandLineState* s_State = new CommandLineState();
        return *s_State;
    }

    int FindOption(const char* name)
    {
        const CommandLineState& state = State();
        for (size_t i = 0; i < state.arguments.size(); ++i)
        {
            const core::string& argument = state.arguments[i];
            if (argument.size() > 1 && argument[0] == '-' && StrICmp(argument.c_str() + 1, name) == 0)
                return (int)i;
        }
        return -1;
    }

    bool LooksLikeOption(const core::string& argument)
    {
        return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
    }

    void SetAllStackTraceTypes(StackTraceLogType type)
    {
        for (int t = 0; t < kLogTypeNumLevels; ++t)
            SetStackTraceLogType((LogType)t, type);
    }
} // namespace

void CommandLine::Initialize(int argc, const char* const* argv)
{
    CommandLineState& state = State();
    state.arguments.clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        state.arguments.push_back(core::string(argv[i] != nullptr ? argv[i] : ""));

    state.batchMode = CommandLineHasOption("batchmode");
    state.headless = CommandLineHasOption("headless");
    state.noGraphics = CommandLineHasOption("nographics");
    state.automated = CommandLineHasOption("automated");
    state.testRun = CommandLineHasOption("runTests") || CommandLineHasOption("runEditorTests") ||
                    CommandLineHasOption("runNativeTests");

    const core::string traceType = CommandLineGetOptionValue("stackTraceLogType");
    if (StrICmp(traceType.c_str(), "None") == 0)
        SetAllStackTraceTypes(kStackTraceLogNone);
    else if (StrICmp(traceType.c_str(), "ScriptOnly") == 0)
        SetAllStackTraceTypes(kStackTraceLogScriptOnly);
    else if (StrICmp(traceType.c_str(), "Full") == 0)
        SetAllStackTraceTypes(kStackTraceLogFull);
    if (CommandLineHasOption("forceFullStacktrace"))
        SetAllStackTraceTypes(kStackTraceLogFull);
}

void CommandLine::SetBatchMode(bool batchMode)
{
    State().batchMode = batchMode;
}

int CommandLine::GetArgumentCount()
{
    return (int)State().arguments.size();
}

const char* CommandLine::GetArgument(int index)
{
    const CommandLineState& state = State();
    if (index < 0 || (size_t)index >= state.arguments.size())
        return nullptr;
    return state.arguments[index].c_str();
}

bool CommandLineHasOption(const char* name)
{
    return name != nullptr && FindOption(name) >= 0;
}

core::string CommandLineGetOptionValue(const char* name)
{
    if (name == nullptr)
        return core::string();
    const int index = FindOption(name);
    const CommandLineState& state = State();
    if (index < 0 || (size_t)index + 1 >= state.arguments.size() || LooksLikeOption(state.arguments[index + 1]))
        return core::string();
    return state.arguments[index + 1];
}

bool IsBatchmode()
{
    return State().batchMode;
}

bool IsHeadless()
{
    return State().headless;
}

bool IsNoGraphics()
{
    return State().noGraphics;
}

bool IsAutomated()
{
    return State().automated;
}

bool IsTestRun()
{
    return State().testRun;
}

bool IsInteractiveSession()
{
    const CommandLineState& state = State();
    return !(state.batchMode || state.automated || state.testRun);
}

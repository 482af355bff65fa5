/*
 * Fetches stack traces and exception texts from managed code and rewrites them for the log. Both
 * extraction paths call a managed helper through ScriptingInvocation with its logging off, convert
 * the strings to native ones and pass the raw trace to PostprocessStacktrace. That function works
 * line by line, dropping noise and turning the remaining frames into a "method (at path:line)"
 * form with project-relative paths. The raw trace is handed back beside the processed one.
 */
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    bool StartsWith(const std::string& s, const char* prefix)
    {
        return s.compare(0, std::strlen(prefix), prefix) == 0;
    }

    void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
    {
        // An empty pattern matches at every position and the loop would not end. This does happen:
        // the project folder may be empty.
        if (from.empty())
            return;
        size_t pos = 0;
        while ((pos = s.find(from, pos)) != std::string::npos)
        {
            s.replace(pos, from.size(), to);
            // Continues after the inserted text, so a replacement that contains the pattern is not
            // replaced again.
            pos += to.size();
        }
    }

    std::string Trim(const std::string& s)
    {
        // The carriage return is included because the text is split at line feeds only, which
        // leaves one behind on CRLF input.
        const char* ws = " \t\r";
        const size_t begin = s.find_first_not_of(ws);
        if (begin == std::string::npos)
            return std::string();
        const size_t end = s.find_last_not_of(ws);
        return s.substr(begin, end - begin + 1);
    }

    core::string CurrentProjectFolder()
    {
        VirtualFileSystem* fs = GetFileSystem();
        return fs ? fs->GetCurrentDirectory() : core::string(kMemString);
    }
} // namespace

bool IsEngineStackFrame(const char* line)
{
    static const char* const kPrefixes[] = {"KolviEditor.", "KolviEngine.", "System.", "KolviScript.Lang.",
                                            "Boo.Lang."};
    // Matches only at the very start, so a line that still carries its leading "at " does not
    // count as an engine frame.
    for (const char* prefix : kPrefixes)
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

void PostprocessStacktrace(const char* rawText, core::string& out)
{
    if (rawText == nullptr)
        return;
    core::string folder = CurrentProjectFolder();
    PostprocessStacktrace(rawText, folder.c_str(), out);
}

void PostprocessStacktrace(const char* rawText, const char* projectFolder, core::string& out)
{
    if (rawText == nullptr)
        return;
    std::vector<std::string> lines;
    {
        std::string text(rawText);
        size_t start = 0;
        for (;;)
        {
            const size_t end = text.find('\n', start);
            // Text that ends in a line feed yields a last, empty line: "a\nb\n" becomes "a", "b"
            // and "". The loop below skips it, but it still counts as the line after "b".
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    std::string folder(projectFolder ? projectFolder : "");
    if (!folder.empty())
    {
        // The closing slash makes the cut leave "Assets/..." without a leading slash. Forward
        // slashes are needed because the lines are converted to them before the folder is removed.
        folder += "/";
        ReplaceAll(folder, "\\", "/");
    }

    std::string result;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = Trim(lines[i]);
        if (line.empty() || StartsWith(line, "in (unmanaged)"))
            continue;
        // Ends the trace here: this frame and everything below it are left out.
        if (StartsWith(line, "KolviEditor.EditorGUIUtility:RenderGameViewCameras"))
            break;
        // Of a run of engine frames only the last stays, without its position. Given
        // "KolviEngine.A:X () (at f:1)", "KolviEngine.B:Y () (at g:2)" and "Game:Run () (at h:3)",
        // the first goes, the second becomes "KolviEngine.B:Y ()" and the third is kept whole. The
        // final line of the text has no successor and skips this step.
        if (i + 1 < lines.size() && IsEngineStackFrame(line.c_str()))
        {
            if (IsEngineStackFrame(Trim(lines[i + 1]).c_str()))
                continue;
            const size_t at = line.find(" (at");
            if (at != std::string::npos)
                line.erase(at);
        }
        if (line.find("(wrapper managed-to-native)") != std::string::npos ||
            line.find("(wrapper delegate-invoke)") != std::string::npos ||
            line.find("at <0x00000> <unknown method>") != std::string::npos)
            continue;
        // Also removes the "[file line N]" line that ExtractStackTraceForLog appends, so that line
        // shows only in the raw trace.
        if (StartsWith(line, "[") && line.back() == ']')
            continue;
        if (StartsWith(line, "at "))
            line.erase(0, 3);
        // Cutting the offset leaves the two spaces the "  in " search below needs. With project
        // folder "C:/proj", "Game.Run () [0x00012] in C:\proj\Assets\A.cs:7" becomes "Game.Run ()
        // in C:/proj/Assets/A.cs:7", then loses the folder and ends as "Game.Run () (at
        // Assets/A.cs:7)". An offset without a closing bracket cuts the rest of the line.
        const size_t offset = line.find("[0x");
        if (offset != std::string::npos)
        {
            const size_t close = line.find(']', offset);
            line.erase(offset, close == std::string::npos ? std::string::npos : close - offset + 1);
        }
        ReplaceAll(line, "  in <filename unknown>:0", "");
        ReplaceAll(line, "\\", "/");
        ReplaceAll(line, folder, "");
        const size_t in = line.rfind("  in ");
        if (in != std::string::npos)
        {
            line.replace(in, 5, " (at ");
            line += ")";
        }
        result += line;
        result += "\n";
    }
    // Replaces the old content even when every line was dropped; only null input leaves it
    // untouched.
    out.assign(result.data(), result.size());
}

namespace Scripting
{
    void ExtractStackTraceForLog(const char* file, int line, int mode, core::string& processedOut, core::string& rawOut)
    {
        // The managed helper can be called only from a thread attached to the runtime; other
        // threads leave both outputs as they were.
        if ((mode & 0x40000) != 0 || !ScriptingThreadIsAttached())
            return;
        ScriptingMethodPtr extract = GetCoreScriptingClasses().stackTraceUtility_ExtractStackTrace;
        if (extract == nullptr)
            return;
        ScriptingInvocation invocation(extract);
        // A failure is reported by the plain print below, not by Invoke.
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr text = invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            LogPrintf("Failed to extract xenkap stacktrace from Log message\n");
            return;
        }
        rawOut = ScriptingStringToCoreString(text);
        if (rawOut.empty())
            return;
        // Unless the mode has this bit, the native file and line close the raw trace. A null file
        // prints as empty text.
        if ((mode & 0x4000) == 0)
        {
            std::string formatted(rawOut.c_str());
            char suffix[1200];
            std::snprintf(suffix, sizeof(suffix), "\n[%s line %d]", file ? file : "", line);
            formatted += suffix;
            rawOut.assign(formatted.data(), formatted.size());
        }
        PostprocessStacktrace(rawOut.c_str(), processedOut);
    }

    bool ExtractStackTraceForLog(const char* /*message*/, char* processedOut, char* rawOut, int capacity,
                                 const char* file, int line, int /*column*/, int mode)
    {
        core::string processed(kMemString);
        core::string raw(kMemString);
        ExtractStackTraceForLog(file, line, mode, processed, raw);
        // The inner call returns nothing, so an empty raw trace is the sign that it gave up. The
        // buffers are then left unwritten, and callers must check the result before reading them.
        if (raw.empty() || capacity <= 0)
            return false;
        // Longer text is cut to capacity - 1 characters and stays terminated.
        std::snprintf(processedOut, size_t(capacity), "%s", processed.c_str());
        std::snprintf(rawOut, size_t(capacity), "%s", raw.c_str());
        return true;
    }

    void ExtractExceptionInformation(ScriptingExceptionPtr exception, ExceptionInformation& info)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // No managed call may start once the manager's cleanup has begun; info is left as the
        // caller passed it.
        if (manager == nullptr || manager->IsBeingDestroyed())
            return;
        ScriptingMethodPtr extract = GetCoreScriptingClasses().stackTraceUtility_ExtractStringFromExceptionInternal;
        if (extract == nullptr)
            return;
        ScriptingStringPtr messageCell = nullptr;
        ScriptingStringPtr stackCell = nullptr;
        ScriptingInvocation invocation(extract);
        // The order is the helper's parameter order: the exception, then the addresses of two
        // cells that receive the message and the stack trace. The cells must outlive the call.
        invocation.Arguments().AddObject(exception);
        invocation.Arguments().AddRawPointer(&messageCell);
        invocation.Arguments().AddRawPointer(&stackCell);
        invocation.logException = false;
        ScriptingExceptionPtr nested = nullptr;
        invocation.Invoke(&nested);
        // An exception from the helper itself is posted as a log entry naming its class, and info
        // stays unchanged. It is not extracted in turn, which could recurse.
        if (nested != nullptr)
        {
            std::string message = "Couldn't extract exception string from exception (another exception of class '";
            message += ScriptingClassGetName(ScriptingObjectGetClass(nested));
            message += "' was thrown while processing the stack trace)";
            LogEntry entry;
            entry.message = message.c_str();
            entry.file = "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap";
            entry.mode = LogTypeToMode(kLogTypeError);
            PostLogEntry(entry);
            return;
        }
        // A cell left null keeps the caller's field, so the processing below then works on
        // whatever rawStackTrace already held.
        if (messageCell != nullptr)
            info.message = ScriptingStringToCoreString(messageCell);
        if (stackCell != nullptr)
            info.rawStackTrace = ScriptingStringToCoreString(stackCell);
        PostprocessStacktrace(info.rawStackTrace.c_str(), info.stackTrace);
        info.file = "currently not available on xenkap";
        info.line = -1;
    }
} // namespace Scripting

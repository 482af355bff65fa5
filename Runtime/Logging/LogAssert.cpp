/*
 * Turns log calls into entries, prints them and hands them to the registered callbacks. The
 * helpers that post a message, format one, post it once or abort all end in PostLogEntry, which
 * fills in a stack trace, prints to the console and then calls DispatchLogEntry. LogPrintf and
 * PrintLongText go straight to the console and create no entry. The callback list is guarded by a
 * mutex, the hooks and settings are atomics, and a per-thread depth keeps entries logged from
 * inside a callback from being dispatched again.
 */
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

namespace
{
    const int kMaxLogCallbacks = 128;

    // Guards g_Callbacks and g_CallbackCount. It is not recursive, so it must not be held while an
    // entry is posted or a callback runs.
    std::mutex g_CallbackMutex;
    // Only the first g_CallbackCount slots are live, kept in registration order.
    LogEntryCallback g_Callbacks[kMaxLogCallbacks];
    int g_CallbackCount = 0;

    std::atomic<ConsoleLogHook> g_ConsoleHook{nullptr};
    std::atomic<ScriptingStackTraceCallback> g_StackTraceCallback{nullptr};
    std::atomic<bool> g_ConsoleEnabled{true};
    // Indexed by LogType, one initialiser per type. A type added without one would start at 0,
    // which is kStackTraceLogNone.
    std::atomic<int> g_StackTraceTypes[kLogTypeNumLevels] = {{kStackTraceLogScriptOnly},
                                                             {kStackTraceLogScriptOnly},
                                                             {kStackTraceLogScriptOnly},
                                                             {kStackTraceLogScriptOnly},
                                                             {kStackTraceLogScriptOnly}};

    // Number of PostLogEntry calls now printing or dispatching on this thread; other threads'
    // entries do not affect it.
    thread_local int t_LogDepth = 0;

    // The engine's main thread as the log tells its callbacks: recorded by the first use,
    // which happens during static initialisation at the latest (below), so on the thread
    // that starts the process, and again by SetLogMainThread. The log sits below the
    // threads, so Thread::SetCurrentThreadAsMainThread tells it rather than being asked.
    std::atomic<std::thread::id>& LogMainThread()
    {
        // A function-local static is initialised on first use, so static initialisers in other
        // source files can log before this file's own have run.
        static std::atomic<std::thread::id> id{std::this_thread::get_id()};
        return id;
    }
    const bool s_LogMainThreadRecorded = (LogMainThread(), true);

    // With output disabled neither the hook nor stdout sees the text. Otherwise bit 0 of the
    // hook's result decides: a result of 2 is returned as it is and nothing is printed, while 3
    // prints the text and returns 1.
    int ConsolePrintV(int level, const char* format, va_list args)
    {
        if (!g_ConsoleEnabled.load(std::memory_order_relaxed))
            return 0;
        ConsoleLogHook hook = g_ConsoleHook.load();
        if (hook != nullptr)
        {
            // The hook may consume the argument list, and vfprintf below still needs it from the
            // start.
            va_list copy;
            va_copy(copy, args);
            int result = hook(level, format, copy);
            va_end(copy);
            if ((result & 1) == 0)
                return result;
        }
        int written = vfprintf(stdout, format, args);
        fflush(stdout);
        return hook != nullptr ? 1 : written;
    }

    int ConsolePrintF(int level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        int result = ConsolePrintV(level, format, args);
        va_end(args);
        return result;
    }

    const int kLogPrintfConsoleLevel = 5;
} // namespace

int ConsolePrint(int level, const char* format, va_list args)
{
    return ConsolePrintV(level, format, args);
}

// Each mode chosen here maps back to the same type through LogModeToLogType, e.g. Warning gives
// 0x200, which is in that function's 0x1280 mask. The no-stacktrace bit is in none of its masks,
// so adding it does not change the type.
int32_t LogTypeToMode(int32_t type, int32_t options)
{
    int32_t mode;
    switch (type)
    {
    case kLogTypeError:
        mode = 0x100;
        break;
    case kLogTypeAssert:
        mode = 0x200000;
        break;
    case kLogTypeWarning:
        mode = 0x200;
        break;
    case kLogTypeLog:
        mode = 0x400;
        break;
    case kLogTypeException:
        mode = 0x20000;
        break;
    default:
        mode = 0x200000;
        break;
    }
    if (options & kLogOptionNoStacktrace)
        mode |= kLogMessageFlagDontExtractStacktrace;
    return mode;
}

// The first matching mask wins, so a mode with both error and warning bits is an error. 0x951
// covers the plain, fatal, asset import, scripting and script compile errors; 0x1280 covers the
// asset import, scripting and script compile warnings.
LogType LogModeToLogType(int32_t mode)
{
    if (mode & kLogMessageFlagScriptingException)
        return kLogTypeException;
    if (mode & 0x951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void PostLogEntry(const LogEntry& entryIn)
{
    // A shallow copy: pointers can be replaced here without changing the caller's entry, but the
    // strings are still the caller's and must last until this call returns.
    LogEntry entry = entryIn;
    // Null strings become empty ones because the code below reads their first character and prints
    // them with %s.
    if (entry.message == nullptr)
        entry.message = "";
    if (entry.exceptionClassName == nullptr)
        entry.exceptionClassName = "";
    if (entry.file == nullptr)
        entry.file = "";
    if (entry.stacktrace == nullptr)
        entry.stacktrace = "";
    if (entry.strippedStacktrace == nullptr)
        entry.strippedStacktrace = "";
    if (entry.consoleStacktrace == nullptr)
        entry.consoleStacktrace = "";

    const LogType type = LogModeToLogType(entry.mode);

    const int kTraceCapacity = 4096;
    // The entry may point into these stack buffers, so a callback that wants to keep a trace has
    // to copy the text.
    char processed[kTraceCapacity];
    char raw[kTraceCapacity];
    // A trace is requested only if the mode allows it, the caller supplied none and the type's
    // setting is not None. ScriptOnly and Full are treated alike here.
    if ((entry.mode & kLogMessageFlagDontExtractStacktrace) == 0 && entry.stacktrace[0] == '\0' &&
        g_StackTraceTypes[type].load() != kStackTraceLogNone)
    {
        ScriptingStackTraceCallback cb = g_StackTraceCallback.load();
        processed[0] = raw[0] = '\0';
        if (cb != nullptr &&
            cb(entry.message, processed, raw, kTraceCapacity, entry.file, entry.line, entry.column, entry.mode))
        {
            // Forces an end on both texts, even if the callback filled a buffer completely.
            processed[kTraceCapacity - 1] = '\0';
            raw[kTraceCapacity - 1] = '\0';
            entry.stacktrace = raw;
            entry.strippedStacktrace = processed;
        }
    }

    // Raised before printing, so an entry posted from the console hook also counts as nested and
    // is not forwarded.
    ++t_LogDepth;
    const char* consoleTrace = entry.consoleStacktrace;
    // Preference order: the console trace, then the stripped one, then the raw one.
    if (consoleTrace[0] == '\0')
        consoleTrace = entry.strippedStacktrace[0] != '\0' ? entry.strippedStacktrace : entry.stacktrace;
    // The message goes in as a %s argument, so percent signs in it are printed literally. Plain
    // logs use console level 0, all other types level 1.
    ConsolePrintF(type == kLogTypeLog ? 0 : 1, "%s %s(Filename: %s Line: %i)%s", entry.message, consoleTrace,
                  entry.file, entry.line, "\n");

    if (entry.forwardToLogCallbacks && t_LogDepth == 1)
        DispatchLogEntry(entry);
    --t_LogDepth;
}

void DispatchLogEntry(const LogEntry& entry)
{
    // Callbacks run from this copy after the lock is released, so they can log, register or
    // unregister without deadlocking. One that is unregistered meanwhile may still be called by
    // this dispatch.
    LogEntryCallback callbacks[kMaxLogCallbacks];
    int count;
    {
        std::lock_guard<std::mutex> lock(g_CallbackMutex);
        count = g_CallbackCount;
        std::memcpy(callbacks, g_Callbacks, sizeof(LogEntryCallback) * count);
    }
    const LogType type = LogModeToLogType(entry.mode);
    const bool isMain = std::this_thread::get_id() == LogMainThread().load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        callbacks[i](entry, type, isMain);
}

// Fields not set here keep LogEntry's defaults, so the entry has column -1 and is forwarded to
// callbacks.
void DebugStringToFile(const char* message, const char* file, int line, int mode, int instanceID)
{
    LogEntry entry;
    entry.message = message;
    entry.file = file;
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    PostLogEntry(entry);
}

void PostFormattedLogEntry(const char* file, int line, int mode, int instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args; the copy is for a second pass when the text does not fit.
    // Every path out has to end it.
    va_copy(copy, args);
    char small[1024];
    int needed = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (needed < 0)
    {
        va_end(copy);
        // A negative result is a formatting error; the unformatted string is posted so the report
        // is not lost.
        DebugStringToFile(format, file, line, mode, instanceID);
        return;
    }
    // vsnprintf's result excludes the terminator: 1023 characters still fit in the buffer, 1024
    // take the heap path.
    if (needed < (int)sizeof(small))
    {
        va_end(copy);
        DebugStringToFile(small, file, line, mode, instanceID);
        return;
    }
    std::string big((size_t)needed + 1, '\0');
    vsnprintf(&big[0], big.size(), format, copy);
    va_end(copy);
    DebugStringToFile(big.c_str(), file, line, mode, instanceID);
}

void LogStringOnce(const char* message, int mode, int instanceID, const char* file, int line)
{
    // The triples seen are bounded: their messages name objects and their instance IDs are
    // each object's own, so a program that keeps making objects that warn once (textures
    // loaded again and again) grew the set for ever. Past the bound the set starts again: a
    // message then shows once more after thousands of others, never without end.
    constexpr size_t kMostRemembered = 4096;
    // Guards s_Seen. The lock is dropped before posting, so a log callback may itself call
    // LogStringOnce.
    static std::mutex s_Mutex;
    static std::set<std::tuple<std::string, int, int>> s_Seen;
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        // File and line are not part of the key, so the same text from two places shows once,
        // while the same text with another mode shows again.
        std::tuple<std::string, int, int> key(message ? message : "", mode, instanceID);
        if (s_Seen.count(key) != 0)
            return;
        // Reached only for a new key: at 4096 entries the set is emptied and then holds just this
        // one.
        if (s_Seen.size() >= kMostRemembered)
            s_Seen.clear();
        s_Seen.insert(std::move(key));
    }
    DebugStringToFile(message, file, line, mode, instanceID);
}

void LogPrintfV(const char* format, va_list args)
{
    ConsolePrintV(kLogPrintfConsoleLevel, format, args);
}

// Runs of CR and LF count as one break, so blank lines disappear: "a\r\n\r\nb" prints "a" and "b".
// A 2000-character line comes out as 1023 and 977 characters.
void PrintLongText(const char* text, int length)
{
    if (text == nullptr)
        return;
    // With an explicit length the text needs no terminator, since the %.*s precision below bounds
    // what is read.
    const size_t total = length < 0 ? std::strlen(text) : (size_t)length;
    const size_t kMaxLine = 1023;
    size_t pos = 0;
    while (pos < total && (text[pos] == '\r' || text[pos] == '\n'))
        ++pos;
    while (pos < total)
    {
        // pos is on a character that is not a line break here, so each pass consumes at least one
        // and the loop ends.
        size_t end = pos;
        while (end < total && text[end] != '\n' && text[end] != '\r' && end - pos < kMaxLine)
            ++end;
        LogPrintf("%.*s\n", (int)(end - pos), text + pos);
        pos = end;
        while (pos < total && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
}

void LogPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintfV(format, args);
    va_end(args);
}

void AbortProcess(const char* message)
{
    if (message != nullptr)
        DebugStringToFile(message, "", 0, kLogMessageFlagError | kLogMessageFlagFatal);
    // std::abort need not flush stdio buffers, so pending output is written out first.
    fflush(stdout);
    fflush(stderr);
    std::abort();
}

// Duplicates are not rejected: a callback registered twice takes two slots and is called twice per
// entry.
bool RegisterLogCallback(LogEntryCallback callback)
{
    {
        std::lock_guard<std::mutex> lock(g_CallbackMutex);
        if (g_CallbackCount < kMaxLogCallbacks)
        {
            g_Callbacks[g_CallbackCount++] = callback;
            return true;
        }
    }
    // Posted outside the lock's scope, because posting reaches DispatchLogEntry, which takes the
    // same mutex.
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", "Runtime/Logging/LogAssert", __LINE__,
                      kLogMessageFlagError);
    return false;
}

bool IsLogCallbackRegistered(LogEntryCallback callback)
{
    std::lock_guard<std::mutex> lock(g_CallbackMutex);
    for (int i = 0; i < g_CallbackCount; ++i)
    {
        if (g_Callbacks[i] == callback)
            return true;
    }
    return false;
}

// Removes only the first match, so a callback registered twice needs two calls; an unknown one is
// ignored.
void UnregisterLogCallback(LogEntryCallback callback)
{
    std::lock_guard<std::mutex> lock(g_CallbackMutex);
    for (int i = 0; i < g_CallbackCount; ++i)
    {
        if (g_Callbacks[i] == callback)
        {
            // Closes the gap and keeps the order of the rest: removing index 1 of 5 moves three
            // pointers down.
            std::memmove(&g_Callbacks[i], &g_Callbacks[i + 1], sizeof(LogEntryCallback) * (g_CallbackCount - i - 1));
            --g_CallbackCount;
            return;
        }
    }
}

void CleanupLogCallbacks()
{
    std::lock_guard<std::mutex> lock(g_CallbackMutex);
    g_CallbackCount = 0;
}

void SetConsoleLogHook(ConsoleLogHook hook)
{
    g_ConsoleHook.store(hook);
}
void SetScriptingStackTraceCallback(ScriptingStackTraceCallback callback)
{
    g_StackTraceCallback.store(callback);
}
void SetLogConsoleOutputEnabled(bool enabled)
{
    g_ConsoleEnabled.store(enabled);
}

// A type outside the table is ignored here, and GetStackTraceLogType reports None for it.
void SetStackTraceLogType(LogType type, StackTraceLogType traceType)
{
    if (type >= 0 && type < kLogTypeNumLevels)
        g_StackTraceTypes[type].store(traceType);
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    if (type < 0 || type >= kLogTypeNumLevels)
        return kStackTraceLogNone;
    return (StackTraceLogType)g_StackTraceTypes[type].load();
}

void SetLogMainThread()
{
    // The release store pairs with the acquire load in DispatchLogEntry.
    LogMainThread().store(std::this_thread::get_id(), std::memory_order_release);
}

#pragma once
// The one log and assert entry of the engine. Every subsystem reports through
// PostLogEntry (directly or through the macros below); nothing else prints
// errors.
//
// Thread safety: PostLogEntry may be called from any thread. Log callbacks run
// on the posting thread, in registration order, and only for entries posted at
// nesting depth 1 (an entry logged from inside a callback is printed but not
// forwarded again).

#include <cstdarg>
#include <cstdint>

// Mode bits of a log entry.
enum LogMessageFlags : int32_t
{
    kLogMessageFlagError = 1 << 0,
    kLogMessageFlagAssert = 1 << 1,
    kLogMessageFlagLog = 1 << 2,
    kLogMessageFlagFatal = 1 << 4,
    kLogMessageFlagAssetImportError = 1 << 6,
    kLogMessageFlagAssetImportWarning = 1 << 7,
    kLogMessageFlagScriptingError = 1 << 8,
    kLogMessageFlagScriptingWarning = 1 << 9,
    kLogMessageFlagScriptingLog = 1 << 10,
    kLogMessageFlagScriptCompileError = 1 << 11,
    kLogMessageFlagScriptCompileWarning = 1 << 12,
    kLogMessageFlagStickyError = 1 << 13,
    kLogMessageFlagMayIgnoreLineNumber = 1 << 14,
    kLogMessageFlagReportBug = 1 << 15,
    kLogMessageFlagDisplayPreviousErrorInStatusBar = 1 << 16,
    kLogMessageFlagScriptingException = 1 << 17,
    kLogMessageFlagDontExtractStacktrace = 1 << 18,
    kLogMessageFlagShouldClearOnPlay = 1 << 19,
    kLogMessageFlagGraphCompileError = 1 << 20,
    kLogMessageFlagScriptingAssertion = 1 << 21,
    kLogMessageFlagVisualScriptingError = 1 << 22,
};

// Log types as seen by log callbacks and managed code.
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeNumLevels
};

// How much stack trace an entry of a log type gets.
enum StackTraceLogType : int32_t
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

struct LogEntry
{
    const char* message = "";
    // The class name of the managed exception an exception entry reports ("" for
    // every other entry), so a log reader can tell the exception's kind without
    // parsing the message.
    const char* exceptionClassName = "";
    const char* strippedStacktrace = "";
    const char* stacktrace = "";
    const char* consoleStacktrace = "";
    const char* file = "";
    int32_t line = 0;
    int32_t column = -1;
    int32_t mode = 0;
    int32_t instanceID = 0;
    int32_t identifier = 0;
    bool forwardToLogCallbacks = true;
};

// Mode bits -> log type: exception (0x20000), then error (any of 0x951),
// assert (any of 0x200002), warning (any of 0x1280), else log.
LogType LogModeToLogType(int32_t mode);

// Log options of LogTypeToMode.
enum LogOption : int32_t
{
    kLogOptionNone = 0,
    kLogOptionNoStacktrace = 1 << 0,
};
// Log type -> mode bits: Error 0x100, Assert 0x200000, Warning 0x200, Log 0x400,
// Exception 0x20000, anything else 0x200000; kLogOptionNoStacktrace adds 0x40000.
int32_t LogTypeToMode(int32_t type, int32_t options = kLogOptionNone);

// Adds a stack trace as the entry's log type asks (unless mode has 0x40000),
// prints "<message> <trace>(Filename: <file> Line: <line>)" and, for entries
// posted at nesting depth 1 with forwardToLogCallbacks set, calls the log
// callbacks. Never fails.
void PostLogEntry(const LogEntry& entry);
// The callback part of PostLogEntry: calls every registered log callback, in
// registration order, with (entry, log type, whether this is the main thread).
void DispatchLogEntry(const LogEntry& entry);

// Convenience: formats nothing, posts message with file/line/mode/instance.
void DebugStringToFile(const char* message, const char* file, int line, int mode, int instanceID = 0);

// Posts the message only the first time the (message, mode, instanceID) triple
// is seen in this process.
void LogStringOnce(const char* message, int mode, int instanceID = 0, const char* file = "", int line = 0);

// printf-style console output at console level 5 (through the console hook when
// set, see SetConsoleLogHook); not a log entry. No line end is added.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintfV(const char* format, va_list args);

// Hands the text to the console hook, which decides by bit 0 of its result
// whether it also goes to standard output; without a hook the text is written
// to standard output and flushed. Returns the hook's or the write's result.
int ConsolePrint(int level, const char* format, va_list args);

// Prints a long text line by line through LogPrintf: leading CR and LF are
// skipped and each line is cut at 1023 characters. length -1 = up to the NUL.
void PrintLongText(const char* text, int length = -1);

// Logs an unrecoverable error and ends the process.
[[noreturn]] void AbortProcess(const char* message = nullptr);

// Callbacks receive (entry, type, isMainThread). Up to 128; registering more
// logs "Callback registration failed. Increase kMaxCallback." and fails.
// Unregistering from inside a callback is safe (the current dispatch keeps
// its copy of the list).
typedef void (*LogEntryCallback)(const LogEntry& entry, LogType type, bool isMainThread);
bool RegisterLogCallback(LogEntryCallback callback);
void UnregisterLogCallback(LogEntryCallback callback);
bool IsLogCallbackRegistered(LogEntryCallback callback);
// Registers a log callback for one scope and unregisters it however the scope is left.
class ScopedLogCallback
{
  public:
    explicit ScopedLogCallback(LogEntryCallback callback) : m_Callback(callback) { RegisterLogCallback(callback); }
    ~ScopedLogCallback() { UnregisterLogCallback(m_Callback); }
    ScopedLogCallback(const ScopedLogCallback&) = delete;
    ScopedLogCallback& operator=(const ScopedLogCallback&) = delete;

  private:
    LogEntryCallback m_Callback;
};
void CleanupLogCallbacks();

// A console hook every console print calls first; when the result has bit 0
// set the line also goes to standard output.
typedef int (*ConsoleLogHook)(int level, const char* format, va_list args);
void SetConsoleLogHook(ConsoleLogHook hook);

// Set by the scripting layer (null removes it). For entries whose log type asks
// for a stack trace, PostLogEntry calls it with the entry's message, file, line,
// column and mode; it writes the processed (stripped) and the raw managed stack
// trace of the calling thread as NUL-terminated text into the two buffers of
// `capacity` bytes each, and returns false when there is none.
typedef bool (*ScriptingStackTraceCallback)(const char* message, char* processedOut, char* rawOut, int capacity,
                                            const char* file, int line, int column, int mode);
void SetScriptingStackTraceCallback(ScriptingStackTraceCallback callback);

void SetStackTraceLogType(LogType type, StackTraceLogType traceType);
StackTraceLogType GetStackTraceLogType(LogType type);

// Tests and tools can silence the console (entries still reach callbacks).
void SetLogConsoleOutputEnabled(bool enabled);

// Records the calling thread as the engine's main thread for the isMainThread flag of
// callbacks. Thread::SetCurrentThreadAsMainThread calls it, so the flag follows the
// thread that Thread::CurrentThreadIsMainThread names.
void SetLogMainThread();

// printf-style formatting into a std-independent heap string owned by the caller
// of FormatLogMessage's buffer: used by the macros below.
void PostFormattedLogEntry(const char* file, int line, int mode, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

namespace kolvi_log_detail
{
    // The source tree's root as seen by the compiler: this header's own path
    // minus its place in the tree.
    inline constexpr const char kThisHeader[] = __FILE__;
    inline constexpr unsigned long kRootLength = sizeof(__FILE__) >= sizeof("Runtime/Logging/LogAssert.h")
                                                     ? sizeof(__FILE__) - sizeof("Runtime/Logging/LogAssert.h")
                                                     : 0;

    // Log entries name their source relative to the tree ("Runtime/Foo/Bar.cpp")
    // so that messages do not depend on where the tree was built.
    constexpr const char* SourcePathInTree(const char* file)
    {
        for (unsigned long i = 0; i < kRootLength; ++i)
        {
            if (file[i] != kThisHeader[i])
                return file;
        }
        return file + kRootLength;
    }
} // namespace kolvi_log_detail

#define KOLVI_LOG_FILE (::kolvi_log_detail::SourcePathInTree(__FILE__))

#define ErrorString(msg) DebugStringToFile((msg), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError)
#define WarningString(msg) DebugStringToFile((msg), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning)
#define LogString(msg) DebugStringToFile((msg), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagLog)
#define ErrorStringObject(msg, instanceID)                                                                             \
    DebugStringToFile((msg), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID))
#define WarningStringObject(msg, instanceID)                                                                           \
    DebugStringToFile((msg), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning, (instanceID))

// printf-style variants.
#define ErrorStringFormat(...) PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, 0, __VA_ARGS__)
#define WarningStringFormat(...)                                                                                       \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning, 0, __VA_ARGS__)
#define LogStringFormat(...) PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagLog, 0, __VA_ARGS__)

// Asserts are live in every build: they log (mode Assert) and continue.
#define Assert(x)                                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(x))                                                                                                      \
            DebugStringToFile("Assertion failed: " #x, KOLVI_LOG_FILE, __LINE__, kLogMessageFlagAssert);               \
    } while (0)
#define AssertMsg(x, ...)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(x))                                                                                                      \
            PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagAssert, 0, __VA_ARGS__);                    \
    } while (0)
#define AssertFormatMsg AssertMsg

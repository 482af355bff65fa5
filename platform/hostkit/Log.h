#pragma once
// Where the kit's own diagnostic lines go (a torn preferences file, a missing EGL
// display, ...). By default one line to stderr; the engine can route them into its log.
// Beside it, the system log: where an application's own log lines go for the device's
// console (syslog, facility user, by default; a test may install a sink of its own).
// Thread: hooks and sinks may be called from any thread; set them before starting threads.

#include <cstdarg>

namespace hk
{
    // `line` is one line without the trailing newline.
    using LogHook = void (*)(const char* line);

    // Null restores the default (stderr). Returns the previous hook.
    LogHook SetLogHook(LogHook hook);

    // printf-style; formats into one line and hands it to the hook.
    void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // `text` is the formatted message as given (a trailing newline is kept).
    using SystemLogSink = void (*)(const char* text);
    // Null restores the default (syslog). Returns the previous sink.
    SystemLogSink SetSystemLogSink(SystemLogSink sink);
    // printf-style; texts longer than 4095 bytes are cut.
    void SystemLogV(const char* format, va_list args);
} // namespace hk

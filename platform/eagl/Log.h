#pragma once
// Diagnostic lines of the GL layer (EGL failures). One line to stderr by default.
// Thread: the hook may be called from any thread; set it before starting threads.

namespace eagl
{
    using LogHook = void (*)(const char* line);
    // Null restores the default. Returns the previous hook.
    LogHook SetLogHook(LogHook hook);
    void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace eagl

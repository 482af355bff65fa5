#pragma once
// Where the kit's own diagnostic lines go (a torn preferences file, a missing EGL
// display, ...). By default one line to stderr; the engine can route them into its log.
// Thread: the hook may be called from any thread; set it before starting threads.

namespace hk
{
    // `line` is one line without the trailing newline.
    using LogHook = void (*)(const char* line);

    // Null restores the default (stderr). Returns the previous hook.
    LogHook SetLogHook(LogHook hook);

    // printf-style; formats into one line and hands it to the hook.
    void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace hk

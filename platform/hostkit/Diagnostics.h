#pragma once
// Programming-error and crash plumbing of the kit: the assertion handler (prints the
// text with function, file and line, then aborts; tests may install one that throws),
// the uncaught-exception handler (called with the exception's type name, its text and
// the throwing thread's call stack before the process ends), and whether a debugger traces the process.
// Thread: handlers are process-wide; set them at start-up.

namespace hk
{
    using AssertionHandler = void (*)(const char* function, const char* file, int line, const char* message);
    // `name` is the exception's type, `reason` its text ("" for one that is no std::exception),
    // `callStack` one frame a line.
    using UncaughtExceptionHandler = void (*)(const char* name, const char* reason, const char* callStack);

    // Null restores the default. Returns the previous handler.
    AssertionHandler SetAssertionHandler(AssertionHandler handler);
    // Reports a failed assertion through the handler. The default handler does not
    // return; one that returns lets the caller go on.
    void HandleAssertionFailure(const char* function, const char* file, int line, const char* message);

    // Installs `handler` (null: none) to run when an exception escapes; installs the
    // process's terminate hook on first use. Returns the previous handler.
    UncaughtExceptionHandler SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);
    UncaughtExceptionHandler GetUncaughtExceptionHandler();

    // True when a tracer (debugger) is attached (TracerPid in /proc/self/status).
    bool IsDebuggerAttached();
} // namespace hk

#pragma once
// Where UnhandledExceptionHandler's report of an unhandled managed exception goes: the
// platform keeps the three texts for its crash report and ends the process. One seam the
// shell fills at start-up. Called on the main thread only (reports from other threads are
// dropped before they get here).

struct ManagedExceptionReportSeams
{
    // Type name, message and stack text (never null; empty when the managed side had none).
    void (*recordAndCrash)(const char* typeName, const char* message, const char* stackTrace) = nullptr;
};
ManagedExceptionReportSeams& GetManagedExceptionReportSeams();

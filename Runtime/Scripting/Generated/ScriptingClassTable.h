#pragma once
// The mechanism every module's scripting-class table shares: a record of
// pointer-sized slots filled by name lookup from a constant entry list the first
// time the module's getter runs, freed by its clear function, refilled by the
// rebuild pass (the builder and clear function join the class-table passes on
// first build). Main thread.

#include <cstddef>

struct ScriptingClassTableEntry
{
    enum Kind
    {
        kClassLogged = 1,
        kClassQuiet = 2,
        kMethodLogged = 3,
        kMethodQuiet = 4,
    };
    Kind kind;
    const char* ns;
    const char* className;
    const char* methodName;
};

// Fills `slots` (count entries) from `entries` in the given assembly.
void FillScriptingClassTable(void** slots, const ScriptingClassTableEntry* entries, size_t count,
                             const char* assemblyFileName);
// Zeroed record of `size` bytes (memory label ScriptManager).
void* AllocateScriptingClassTable(size_t size);
void FreeScriptingClassTable(void* record);

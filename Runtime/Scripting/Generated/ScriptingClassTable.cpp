#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include <cstring>

void FillScriptingClassTable(void** slots, const ScriptingClassTableEntry* entries, size_t count,
                             const char* assemblyFileName)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassTableEntry& e = entries[i];
        switch (e.kind)
        {
        case ScriptingClassTableEntry::kClassLogged:
            slots[i] = LookupScriptingClassOrLogError(assemblyFileName, e.ns, e.className);
            break;
        case ScriptingClassTableEntry::kClassQuiet:
            slots[i] = LookupScriptingClass(assemblyFileName, e.ns, e.className);
            break;
        case ScriptingClassTableEntry::kMethodLogged:
            slots[i] = LookupScriptingMethodOrLogError(assemblyFileName, e.ns, e.className, e.methodName);
            break;
        case ScriptingClassTableEntry::kMethodQuiet:
            slots[i] = LookupScriptingMethod(assemblyFileName, e.ns, e.className, e.methodName);
            break;
        }
    }
}

void* AllocateScriptingClassTable(size_t size)
{
    void* record = KOLVI_MALLOC_ALIGNED(kMemScriptManager, size, 8);
    std::memset(record, 0, size);
    return record;
}

void FreeScriptingClassTable(void* record)
{
    if (record != nullptr)
        KOLVI_FREE(kMemScriptManager, record);
}

void RegisterScriptingClassTablePasses(void (*rebuild)(int), void (*clear)())
{
    RegisterScriptingClassesCallbacks(rebuild, clear);
}

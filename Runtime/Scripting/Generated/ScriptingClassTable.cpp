#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include <cstring>

void FillScriptingClassTable(void** slots, const ScriptingClassTableEntry* entries, size_t count,
                             const char* assemblyFileName)
{
    // A module's table can be built in a domain that did not load the module's image (a
    // domain of a few images); its classes are out of reach there, which is no error: a
    // missing class is told only where the image is loaded and lacks it.
    ScriptingManager* manager = GetScriptingManagerPtr();
    const bool quiet = manager == nullptr || !manager->HasAssembly(assemblyFileName);
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassTableEntry& e = entries[i];
        ScriptingClassTableEntry::Kind kind = e.kind;
        if (quiet && kind == ScriptingClassTableEntry::kClassLogged)
            kind = ScriptingClassTableEntry::kClassQuiet;
        else if (quiet && kind == ScriptingClassTableEntry::kMethodLogged)
            kind = ScriptingClassTableEntry::kMethodQuiet;
        switch (kind)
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

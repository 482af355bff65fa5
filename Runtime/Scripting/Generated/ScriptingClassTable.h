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

// A module's table record built on first use and kept by the class-table passes. `Spec`
// gives `Table` (a struct of pointer-sized slots), `kEntries` (one entry per slot) and
// `kAssembly`.
template <class Spec> class ModuleScriptingClassTable
{
  public:
    using Table = typename Spec::Table;
    static constexpr size_t kCount = sizeof(Spec::kEntries) / sizeof(Spec::kEntries[0]);
    static_assert(kCount == sizeof(Table) / sizeof(void*), "one entry per slot");

    static const Table& Get()
    {
        if (s_Record == nullptr)
        {
            RegisterPasses();
            Rebuild(0);
        }
        return *s_Record;
    }

  private:
    static void Rebuild(int)
    {
        if (s_Record == nullptr)
            s_Record = static_cast<Table*>(AllocateScriptingClassTable(sizeof(Table)));
        FillScriptingClassTable(reinterpret_cast<void**>(s_Record), Spec::kEntries, kCount, Spec::kAssembly);
    }
    static void Clear()
    {
        FreeScriptingClassTable(s_Record);
        s_Record = nullptr;
    }
    static void RegisterPasses();

    static inline Table* s_Record = nullptr;
};

// Joins the class-table passes (defined apart so that this header needs no more includes).
void RegisterScriptingClassTablePasses(void (*rebuild)(int), void (*clear)());

template <class Spec> void ModuleScriptingClassTable<Spec>::RegisterPasses()
{
    RegisterScriptingClassTablePasses(&Rebuild, &Clear);
}

/*
 * Keeps the one table pointer, null until set, without owning it.
 */
#include "Runtime/Core/Modules/ModuleTable.h"

namespace
{
    IModuleTable* g_ModuleTable = nullptr;
} // namespace

void SetModuleTable(IModuleTable* table)
{
    g_ModuleTable = table;
}

IModuleTable* GetModuleTable()
{
    return g_ModuleTable;
}

#pragma once
// The lookup, clear and registration functions of a module's table of plain class proxies
// (a class handle and a strong handle on an empty array of the class each, no cached
// fields), made once for any such table: the registry takes functions without arguments,
// so each entry gets its own instance. Main thread.
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstddef>
#include <utility>

namespace Scripting
{
    template <auto& Table, size_t I> void LookUpModuleClassProxy()
    {
        ModuleClassProxy& entry = Table[I];
        ManagedClassProxy& proxy = entry.proxy;
        proxy.klass = LookupScriptingClass(entry.assemblyFileName, proxy.ns, proxy.className);
        proxy.array.ReleaseAndClear();
        if (proxy.klass != nullptr)
            proxy.array.AcquireStrong(ScriptingArrayNew(proxy.klass, proxy.elementSize, 0));
    }

    template <auto& Table, size_t I> void ClearModuleClassProxy()
    {
        ManagedClassProxy& proxy = Table[I].proxy;
        proxy.klass = nullptr;
        proxy.array.ReleaseAndClear();
    }

    template <auto& Table, size_t... I> void RegisterModuleClassProxies(std::index_sequence<I...>)
    {
        ManagedProxyRegistry* registry = GetManagedProxyRegistry();
        (RegisterManagedProxy(registry, Table[I].proxy.registrationName, &LookUpModuleClassProxy<Table, I>,
                              &ClearModuleClassProxy<Table, I>),
         ...);
    }

    template <auto& Table> void RegisterModuleClassProxies()
    {
        constexpr size_t count = sizeof(Table) / sizeof(Table[0]);
        RegisterModuleClassProxies<Table>(std::make_index_sequence<count>());
    }
} // namespace Scripting

#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <vector>

namespace
{
    dynamic_array<Scripting::InternalCallObserver>& Observers()
    {
        static dynamic_array<Scripting::InternalCallObserver> s_Observers(kMemDynamicArray);
        return s_Observers;
    }

    // The observer list is given back by the engine's static cleanup at shutdown.
    void FreeObservers(void*)
    {
        Scripting::ClearInternalCallObservers();
    }
    const RuntimeInitializeAndCleanupRegistration g_ObserverCleanup(nullptr, &FreeObservers, 1);
    std::vector<InternalCallRegistrar>& Registrars()
    {
        static std::vector<InternalCallRegistrar> s_Registrars;
        return s_Registrars;
    }
} // namespace

void Scripting::RegisterInternalCall(const char* name, const void* function)
{
    const dynamic_array<InternalCallObserver>& observers = Observers();
    for (size_t i = 0; i < observers.size(); ++i)
        observers[i](name, function);
    ScriptingRuntime::AddInternalCall(name, function);
}

void Scripting::AddInternalCallObserver(InternalCallObserver observer)
{
    Observers().push_back(observer);
}

void Scripting::ClearInternalCallObservers()
{
    Observers().clear_dealloc();
}

void AddInternalCallRegistrar(InternalCallRegistrar registrar)
{
    std::vector<InternalCallRegistrar>& registrars = Registrars();
    if (std::find(registrars.begin(), registrars.end(), registrar) == registrars.end())
        registrars.push_back(registrar);
}

void RegisterAllInternalCalls()
{
    const std::vector<InternalCallRegistrar> registrars = Registrars();
    for (InternalCallRegistrar registrar : registrars)
        registrar();
}

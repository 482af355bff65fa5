#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <vector>

namespace
{
    std::vector<Scripting::InternalCallObserver>& Observers()
    {
        static std::vector<Scripting::InternalCallObserver> s_Observers;
        return s_Observers;
    }
    std::vector<InternalCallRegistrar>& Registrars()
    {
        static std::vector<InternalCallRegistrar> s_Registrars;
        return s_Registrars;
    }
} // namespace

void Scripting::RegisterInternalCall(const char* name, const void* function)
{
    const std::vector<InternalCallObserver>& observers = Observers();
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
    Observers().clear();
    Observers().shrink_to_fit();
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

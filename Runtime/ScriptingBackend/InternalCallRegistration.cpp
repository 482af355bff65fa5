/*
 * Collects the functions that register native implementations of managed calls, runs them in
 * passes, and checks the outcome against what managed code declares. Binding code adds registrars
 * to a list, a pass calls them, and they reach RegisterInternalCall, which informs the observers
 * and then fills the runtime's table. A shared count of registrars already called lets a later
 * pass start where the previous one ended. The report reads the finished table, so it belongs
 * after the passes.
 */
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include "Runtime/ScriptingBackend/LateInternalCallRegistration.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    dynamic_array<Scripting::InternalCallObserver>& Observers()
    {
        // Built at first use, so a registration made during static initialization of another
        // source file finds a constructed list.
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
    // How many registrars (from the front: they are only ever appended) a pass has called.
    size_t& RegistrarsCalled()
    {
        static size_t s_Called = 0;
        return s_Called;
    }
} // namespace

void Scripting::RegisterInternalCall(const char* name, const void* function, const char* signature)
{
    const dynamic_array<InternalCallObserver>& observers = Observers();
    for (size_t i = 0; i < observers.size(); ++i)
        observers[i](name, function);
    ScriptingRuntime::AddInternalCall(name, function, signature);
}

void Scripting::ReportUnboundInternalCalls(InternalCallReport report, void* userData)
{
    std::map<std::string, std::string> declarations;
    std::vector<std::string> lines;
    void* iter = nullptr;
    const char* declared = nullptr;
    while (const char* name = ScriptingRuntime::IterateDeclaredInternalCalls(&iter, &declared))
    {
        // The first declaration of a name is kept; later ones are compared with it by text.
        auto inserted = declarations.emplace(name, declared);
        if (!inserted.second)
        {
            if (inserted.first->second != declared)
            {
                // Ordering the two texts makes the line the same whichever declaration the runtime
                // yields first.
                std::string a = inserted.first->second, b = declared;
                lines.push_back(std::string(name) + ": declared " + std::min(a, b) + " and " + std::max(a, b));
            }
            continue;
        }
        if (ScriptingRuntime::ResolveInternalCall(name) == nullptr)
            lines.push_back(name);
        else if (const char* registered = ScriptingRuntime::InternalCallSignature(name))
        {
            // With a declared "v(p)" and a registered "v(i)" the line ends in "declared v(p),
            // registered v(i)". A registration without signature text is not reported.
            if (std::strcmp(registered, declared) != 0)
                lines.push_back(std::string(name) + ": declared " + declared + ", registered " + registered);
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        report(line.c_str(), userData);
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
    // Works on a copy, because a registrar that adds another may reallocate the shared vector
    // during the loop.
    const std::vector<InternalCallRegistrar> registrars = Registrars();
    RegistrarsCalled() = std::max(RegistrarsCalled(), registrars.size());
    for (InternalCallRegistrar registrar : registrars)
        registrar();
}

void RegisterInternalCallsAddedSinceLastPass()
{
    // A registrar may add another; it waits for the next pass, as it would in a whole one.
    const std::vector<InternalCallRegistrar> registrars = Registrars();
    // If 5 registrars were called and 2 were added since, first is 5, entries 5 and 6 run, and the
    // count becomes 7.
    const size_t first = std::min(RegistrarsCalled(), registrars.size());
    RegistrarsCalled() = registrars.size();
    for (size_t i = first; i < registrars.size(); ++i)
        registrars[i]();
}

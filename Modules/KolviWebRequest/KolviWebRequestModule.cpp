#include "Modules/KolviWebRequest/KolviWebRequestModule.h"

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

void RegisterKolviWebRequestBindings();

namespace
{
    bool g_Initialized = false;
    bool g_Registered = false;

    void StepKolviWebRequestUpdate()
    {
        KolviWebRequestManager::Get().Update();
    }
} // namespace

namespace KolviWebRequestModule
{
    void Register()
    {
        if (g_Registered)
            return;
        g_Registered = true;
        AddInternalCallRegistrar(&RegisterKolviWebRequestBindings);
    }

    void Initialize()
    {
        if (g_Initialized)
            return;
        g_Initialized = true;
        KolviWebRequestManager::Get().Initialize();
        PlayerLoop::SetStepFunction("EarlyUpdate/KolviWebRequestUpdate", &StepKolviWebRequestUpdate);
    }

    void Cleanup()
    {
        if (!g_Initialized)
            return;
        g_Initialized = false;
        KolviWebRequestManager::Get().Shutdown();
        const int index = PlayerLoop::FindStep("EarlyUpdate/KolviWebRequestUpdate");
        if (PlayerLoop::GetStepFunction(index) == &StepKolviWebRequestUpdate)
            PlayerLoop::SetStepFunction(index, nullptr);
    }
} // namespace KolviWebRequestModule

#include "Modules/KolviWebRequest/KolviWebRequestModule.h"

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

void RegisterKolviWebRequestBindings();

namespace
{
    bool g_WebRequestInitialized = false;
    bool g_WebRequestRegistered = false;

    void StepKolviWebRequestUpdate()
    {
        KolviWebRequestManager::Get().Update();
    }
} // namespace

namespace KolviWebRequestModule
{
    void Register()
    {
        if (g_WebRequestRegistered)
            return;
        g_WebRequestRegistered = true;
        AddInternalCallRegistrar(&RegisterKolviWebRequestBindings);
    }

    void Initialize()
    {
        if (g_WebRequestInitialized)
            return;
        g_WebRequestInitialized = true;
        KolviWebRequestManager::Get().Initialize();
        PlayerLoop::SetStepFunction("EarlyUpdate/KolviWebRequestUpdate", &StepKolviWebRequestUpdate);
    }

    void Cleanup()
    {
        if (!g_WebRequestInitialized)
            return;
        g_WebRequestInitialized = false;
        KolviWebRequestManager::Get().Shutdown();
        const int index = PlayerLoop::FindStep("EarlyUpdate/KolviWebRequestUpdate");
        if (PlayerLoop::GetStepFunction(index) == &StepKolviWebRequestUpdate)
            PlayerLoop::SetStepFunction(index, nullptr);
    }
} // namespace KolviWebRequestModule

/*
 * Brings the particle module up and down in two stages, each behind its own flag. Register adds
 * classes and bindings, which nothing here takes back; Initialize connects the manager, the frame
 * steps, the service and the shutdown callback, and Cleanup removes them and clears its flag, so
 * that pair can run again. Cleanup takes out a service or a step only while it is still the one
 * this module installed, and destroys the manager last.
 */
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"

#include "Modules/ParticleSystem/ParticleBufferPool.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/WindZone.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    // What the engine asks of particles: the renderers take their systems' bounds before
    // culling; after a level load every system takes one update so that the loaded
    // systems start at once.
    class ParticlesServiceImpl final : public ParticlesService
    {
      public:
        void UpdateRenderers() override { UpdateParticleSystemRenderers(); }
        void RefreshAfterLevelLoad() override
        {
            // Begin and End run back to back here, whereas in a frame they sit in two separate
            // steps; the pair must stay complete and in this order.
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
    };

    ParticlesServiceImpl g_Service;
    bool g_Registered = false;
    bool g_Initialized = false;

    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kSteps[] = {
        {"PreLateUpdate/ParticleSystemBeginUpdateAll", &ParticleSystem::BeginUpdateAll},
        {"PostLateUpdate/ParticleSystemEndUpdateAll", &ParticleSystem::EndUpdateAll},
    };
} // namespace

DECLARE_REGISTER_CLASS(ParticleSystem)

namespace ParticleSystemModuleRegistration
{
    void RegisterClasses()
    {
        if (!TypeOf<ParticleSystem>()->IsRegistered())
            RegisterClass_ParticleSystem();
        RegisterParticleSystemRendererClass();
        RegisterParticleSystemForceFieldClass();
        RegisterWindZoneClass();
    }

    void Register()
    {
        // Ahead of the flag test, so each call makes sure of the classes, and the bindings come
        // after them.
        RegisterClasses();
        if (g_Registered)
            return;
        g_Registered = true;
        RegisterParticleSystemBindings();
    }

    void Initialize()
    {
        if (g_Initialized)
            return;
        g_Initialized = true;
        // Before the steps and the service, so no update can arrive through them without a
        // manager.
        CreateParticleSystemManager();
        for (const auto& step : kSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
        ParticlesService::Set(&g_Service);
        // The geometry pool's buffers go before the graphics device does.
        CallbackArray& shutdown = GlobalCallbacks::Get().playerWillShutdown;
        if (!shutdown.IsRegistered(&ShutdownParticleBufferPool))
            shutdown.Register(&ShutdownParticleBufferPool);
    }

    void Cleanup()
    {
        if (!g_Initialized)
            return;
        g_Initialized = false;
        ShutdownParticleBufferPool();
        // The pool is already down, so a later player shutdown need not call for it again.
        GlobalCallbacks::Get().playerWillShutdown.Unregister(&ShutdownParticleBufferPool);
        // A service that someone else has set since, such as a test's, stays in place.
        if (&ParticlesService::Get() == &g_Service)
            ParticlesService::Set(nullptr);
        for (const auto& step : kSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            // The same holds for a step whose function was replaced after Initialize.
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        DestroyParticleSystemManager();
    }
} // namespace ParticleSystemModuleRegistration

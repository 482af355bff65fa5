#include "Modules/ParticleSystem/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <climits>

namespace
{
    ParticleSystem& SelfSystem(ScriptingObjectPtr self)
    {
        ParticleSystem* system =
            self != nullptr ? dynamic_kolvi_object_cast<ParticleSystem>(Scripting::GetEngineObjectFromWrapper(self))
                            : nullptr;
        if (system == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *system;
    }

    void ParticleSystem_Emit_Internal(ScriptingObjectPtr self, int32_t count)
    {
        SelfSystem(self).Emit(count);
    }

    void ParticleSystem_EmitOld_Internal(ScriptingObjectPtr self, ScriptingParticle* particle)
    {
        ParticleSystem& system = SelfSystem(self);
        if (particle == nullptr)
            Scripting::RaiseArgumentNullException("particle");
        system.EmitParticleExternal(*particle);
    }

    int32_t ParticleSystem_get_particleCount(ScriptingObjectPtr self)
    {
        ParticleSystem& system = SelfSystem(self);
        system.SyncJobs();
        const size_t count = system.GetParticleCount();
        return count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    }
} // namespace

void RegisterParticleSystemBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::Emit_Internal", &ParticleSystem_Emit_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::EmitOld_Internal", &ParticleSystem_EmitOld_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
}

#include "Modules/ParticleSystem/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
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

    void ParticleSystem_Emit_Injected(ScriptingObjectPtr self, ScriptingEmitParams* params, int32_t count)
    {
        ParticleSystem& system = SelfSystem(self);
        if (params == nullptr)
            Scripting::RaiseArgumentNullException("emitParams");
        system.EmitParticlesExternal(*params, count);
    }

    int32_t ParticleSystem_get_particleCount(ScriptingObjectPtr self)
    {
        ParticleSystem& system = SelfSystem(self);
        system.SyncJobs();
        const size_t count = system.GetParticleCount();
        return count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    }

    // The meshes of the renderer's slots that hold one, in slot order, into the given
    // array (as many as fit); the count written.
    int32_t ParticleSystemRenderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes)
    {
        ParticleSystemRenderer* renderer =
            self != nullptr
                ? dynamic_kolvi_object_cast<ParticleSystemRenderer>(Scripting::GetEngineObjectFromWrapper(self))
                : nullptr;
        if (renderer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        if (meshes == nullptr)
            Scripting::RaiseArgumentNullException("meshes");
        const int32_t length = ScriptingArrayLength(meshes);
        int32_t written = 0;
        // An empty slot before an assigned one is passed over, so the array holds no gaps.
        for (int slot = 0; slot < 4 && written < length; ++slot)
            if (Mesh* mesh = renderer->GetMesh(slot))
                *ScriptingArrayElementPtrRef(meshes, written++) = Scripting::GetManagedWrapperForObject(mesh);
        return written;
    }
} // namespace

void RegisterParticleSystemBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::Emit_Internal", &ParticleSystem_Emit_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::EmitOld_Internal", &ParticleSystem_EmitOld_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::Emit_Injected", &ParticleSystem_Emit_Injected);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystemRenderer::GetMeshes", &ParticleSystemRenderer_GetMeshes);
}

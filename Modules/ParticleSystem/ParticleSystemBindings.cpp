/*
 * Exposes particle systems and their renderer to managed code through a table of named native
 * functions. A call arrives with a managed wrapper, which is turned into the native object first;
 * then its arguments are checked, and only after that is the object asked to do the work. Failures
 * leave as managed exceptions, so the code after a check relies on the raise not returning.
 * Particle arrays are read and written in place through a pointer to their first element.
 * RegisterParticleSystemBindings has to run before these names can be resolved.
 */
#include "Modules/ParticleSystem/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>

#include <climits>
#include <cstdarg>

namespace
{
    // Turns the wrapper into a reference that callers use without a further check. A null wrapper,
    // a lookup that finds no object and a failed cast all end in the same exception.
    ParticleSystem& SelfSystem(ScriptingObjectPtr self)
    {
        ParticleSystem* system =
            self != nullptr ? dynamic_kolvi_object_cast<ParticleSystem>(Scripting::GetEngineObjectFromWrapper(self))
                            : nullptr;
        if (system == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *system;
    }

    // Script emission and the particle records first let the update and the geometry jobs
    // that read the buffer finish.
    void ParticleSystem_Emit_Internal(ScriptingObjectPtr self, int32_t count)
    {
        ParticleSystem& system = SelfSystem(self);
        system.SyncJobs(true);
        system.Emit(count);
    }

    void ParticleSystem_EmitOld_Internal(ScriptingObjectPtr self, ScriptingParticle* particle)
    {
        ParticleSystem& system = SelfSystem(self);
        // Checked after the system, so a call with both a null self and a null record reports the
        // null self. The record is dereferenced below and must not be null.
        if (particle == nullptr)
            Scripting::RaiseArgumentNullException("particle");
        system.SyncJobs(true);
        system.EmitParticleExternal(*particle);
    }

    void ParticleSystem_Emit_Injected(ScriptingObjectPtr self, ScriptingEmitParams* params, int32_t count)
    {
        ParticleSystem& system = SelfSystem(self);
        if (params == nullptr)
            Scripting::RaiseArgumentNullException("emitParams");
        system.SyncJobs(true);
        system.EmitParticlesExternal(*params, count);
    }

    int32_t ParticleSystem_get_particleCount(ScriptingObjectPtr self)
    {
        ParticleSystem& system = SelfSystem(self);
        system.SyncJobs();
        const size_t count = system.GetParticleCount();
        return count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    }

    // Tests the raw integer from managed code before the cast, so the enum value handed to the
    // system is one that the check accepts.
    ParticleSystemTriggerEventType CheckedTriggerEventType(int32_t type)
    {
        if (!IsParticleSystemTriggerEventType(type))
            Scripting::RaiseArgumentException("Unknown ParticleSystemTriggerEventType");
        return ParticleSystemTriggerEventType(type);
    }

    // Copies one trigger list into the caller's array. An empty array is allowed: it gives a null
    // pointer with capacity 0, and the result is still the count the system returns.
    int32_t ParticleSystem_GetTriggerParticles(ScriptingObjectPtr self, int32_t type, ScriptingArrayPtr particles)
    {
        const ParticleSystem& system = SelfSystem(self);
        if (particles == nullptr)
            Scripting::RaiseArgumentNullException("particles");
        const ParticleSystemTriggerEventType list = CheckedTriggerEventType(type);
        const int32_t length = ScriptingArrayLength(particles);
        ScriptingParticle* out =
            length > 0
                ? static_cast<ScriptingParticle*>(ScriptingArrayElementPtr(particles, 0, sizeof(ScriptingParticle)))
                : nullptr;
        // The length is raised to 0 before the conversion, because a negative one would become a
        // huge capacity as size_t.
        const size_t count = system.GetTriggerParticles(list, out, size_t(std::max(length, 0)));
        return count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    }

    void ParticleSystem_SetTriggerParticles(ScriptingObjectPtr self, int32_t type, ScriptingArrayPtr particles)
    {
        ParticleSystem& system = SelfSystem(self);
        if (particles == nullptr)
            Scripting::RaiseArgumentNullException("particles");
        const ParticleSystemTriggerEventType list = CheckedTriggerEventType(type);
        const int32_t length = ScriptingArrayLength(particles);
        // An empty array ends the call here, after the arguments were checked, so the system's
        // list is not touched.
        if (length <= 0)
            return;
        system.SetTriggerParticles(
            list,
            static_cast<const ScriptingParticle*>(ScriptingArrayElementPtr(particles, 0, sizeof(ScriptingParticle))),
            size_t(length));
    }

    // Declared apart from its body because GCC does not take this attribute on a definition. It
    // has the compiler check the arguments, from the second on, against the format string.
    [[noreturn]] void RaiseParticleArgumentOutOfRange(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseParticleArgumentOutOfRange(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        Scripting::RaiseSystemException("ArgumentOutOfRangeException", format, args);
    }

    // The records of a particle array a range call moves: `size` of them, the whole array
    // for a negative size, never more than the array holds; at their first element (null
    // for none).
    ScriptingParticle* ParticleRangeRecords(ScriptingArrayPtr particles, int32_t size, int32_t offset, size_t& count)
    {
        if (particles == nullptr)
            Scripting::RaiseArgumentNullException("particles");
        // The offset counts particles in the system, not elements of the array. It is refused here
        // because the callers convert it to size_t, where -1 would become the largest value.
        if (offset < 0)
            RaiseParticleArgumentOutOfRange("The particle offset %d is below 0.", offset);
        const int32_t length = std::max(ScriptingArrayLength(particles), 0);
        // For an array of 10, a size of -1 gives 10, 25 gives 10, 3 gives 3 and 0 gives 0.
        const int32_t wanted = size < 0 ? length : std::min(size, length);
        count = size_t(wanted);
        return wanted > 0
                   ? static_cast<ScriptingParticle*>(ScriptingArrayElementPtr(particles, 0, sizeof(ScriptingParticle)))
                   : nullptr;
    }

    // Fills the array from its first element with the system's particles starting at the offset.
    // With 10 elements, size 4 and offset 6, the system is asked for 4 records from particle 6 on,
    // written to elements 0 to 3. The result is the number the system reports, or 0 when no record
    // was wanted.
    int32_t ParticleSystem_GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size,
                                        int32_t offset)
    {
        ParticleSystem& system = SelfSystem(self);
        size_t count = 0;
        ScriptingParticle* out = ParticleRangeRecords(particles, size, offset, count);
        system.SyncJobs(true);
        return count > 0 ? int32_t(system.GetScriptingParticles(out, count, size_t(offset))) : 0;
    }

    void ParticleSystem_SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size, int32_t offset)
    {
        ParticleSystem& system = SelfSystem(self);
        size_t count = 0;
        const ScriptingParticle* in = ParticleRangeRecords(particles, size, offset, count);
        // Follows the argument checks, so a refused call raises without waiting for jobs. It also
        // runs when there is nothing to copy.
        system.SyncJobs(true);
        if (count > 0)
            system.SetScriptingParticles(in, count, size_t(offset));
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
                ScriptingArraySetRef(meshes, written++, Scripting::GetManagedWrapperForObject(mesh));
        return written;
    }
} // namespace

// Each string is the key by which a call is looked up, so it must match the managed class and
// method exactly. A caller may cast the resolved address to a function type of its own, so a
// changed parameter list here needs the same change there.
void RegisterParticleSystemBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::Emit_Internal", &ParticleSystem_Emit_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::EmitOld_Internal", &ParticleSystem_EmitOld_Internal);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::Emit_Injected", &ParticleSystem_Emit_Injected);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::GetTriggerParticles",
                                    &ParticleSystem_GetTriggerParticles);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::SetTriggerParticles",
                                    &ParticleSystem_SetTriggerParticles);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::GetParticles", &ParticleSystem_GetParticles);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystem::SetParticles", &ParticleSystem_SetParticles);
    Scripting::RegisterInternalCall("KolviEngine.ParticleSystemRenderer::GetMeshes", &ParticleSystemRenderer_GetMeshes);
}

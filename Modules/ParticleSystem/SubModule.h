#pragma once
// The sub-emitter module: other particle systems that emit when a particle of this one is
// born, collides, dies or meets a trigger, each with the properties its particles take over
// and the chance that it fires. The system fires them: birth entries over each step of a
// parent's life, the others at its collisions, its death and its trigger events; entries of
// type 4 are stored and collected, and nothing fires them.
//
// Stored as "SubModule" version 2: "enabled", "subEmitters" (a vector of "SubEmitterData"
// version 3: "emitter", "type" clamped to [0, 4], "properties", "emitProbability" clamped to
// [0, 1]). Data of version 1 held six references (two each for birth, collision and death),
// read into entries in that order. The readers check the stored count against the bytes left.
//
// Threading: main thread (transfers, collection).

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

class ParticleSystem;
struct ParticleSystemUpdateData;

enum class SubEmitterType : int32_t
{
    Birth = 0,
    Collision = 1,
    Death = 2,
    Trigger = 3,
    Manual = 4,
    Count = 5
};

// Bits of SubEmitterData::properties.
enum SubEmitterInheritBits : int32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
    kSubEmitterInheritDuration = 16
};

struct SubEmitterData
{
    static const char* GetTypeString() { return "SubEmitterData"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<ParticleSystem> emitter;
    int32_t type = 0;
    int32_t properties = 0;
    float emitProbability = 1.0f;
};

// One usable sub-emitter of an update.
struct SubEmitterRecord
{
    int32_t properties = 0;
    float emitProbability = 1.0f;
    ParticleSystem* system = nullptr;
    // The sub-emitter's own update record of this frame, which its job consumes after the
    // parent's: the sub-emission steps its new particles with the sub-emitter's forces,
    // collision planes and sub-emitters. Null when it has none (it is not updated after).
    ParticleSystemUpdateData* updateData = nullptr;
};

class SubModule : public ParticleSystemModule
{
  public:
    explicit SubModule(MemLabelId label = kMemParticles) : ParticleSystemModule(label) { ResetToDefaults(); }
    void ResetToDefaults() override
    {
        enabled = false;
        subEmitters.clear();
    }

    static const char* GetTypeString() { return "SubModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The entries whose emitter resolves to a system on a game object whose own active flag
    // is set, grouped by type (each type in the list's order), each (emitter, type) pair once;
    // counts[t] receives the number of type t. Nothing while disabled.
    void CollectSubEmitters(dynamic_array<SubEmitterRecord>& out, int32_t counts[int(SubEmitterType::Count)]) const;

    // The entries, whatever "enabled" says; a lone entry counts only when its emitter
    // resolves (a new module has one empty entry).
    int GetSubEmitterCount() const;

    std::vector<SubEmitterData> subEmitters;
};

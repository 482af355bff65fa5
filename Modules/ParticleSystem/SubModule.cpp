/*
 * Reads and writes the list of sub-emitters and boils it down to the records an update works with.
 * Transfer brings older data to the present form and clamps each entry, which CollectSubEmitters
 * relies on when it indexes counts by type. Collection filters the entries into a scratch list of
 * pointers, sorts them by type and copies the first of each repeated pair to the output. The
 * pointers lead into subEmitters, so that vector must not change during the call.
 */
#include "Modules/ParticleSystem/SubModule.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"

#include <algorithm>
#include <span>

template <class TransferFunction> void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    transfer.Transfer(emitProbability, "emitProbability");
    // Data of version 1 passes both tests: properties of 31 become 23 here and 7 after the next
    // one.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
        properties &= ~kSubEmitterInheritLifetime;
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2))
        properties &= ~kSubEmitterInheritDuration;
    // The type later indexes an array of five counts, so it has to lie in 0 to 4: a stored 9
    // becomes 4, a stored -1 becomes 0.
    type = std::clamp(type, 0, int32_t(SubEmitterType::Manual));
    emitProbability = std::clamp(emitProbability, 0.0f, 1.0f);
    // Only NaN differs from itself, and std::clamp lets it through because its comparisons are all
    // false.
    if (!(emitProbability == emitProbability))
        emitProbability = 1.0f;
}

template <class TransferFunction> void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // The old form: two references for each of birth, collision and death.
        subEmitters.clear();
        const char* const names[] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                     "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
        for (int i = 0; i < 6; ++i)
        {
            PPtr<ParticleSystem> emitter;
            transfer.Transfer(emitter, names[i]);
            if (emitter.GetInstanceID() == 0)
                continue;
            SubEmitterData entry;
            entry.emitter = emitter;
            // The names come in pairs, so 0 and 1 give birth (0), 2 and 3 collision (1), 4 and 5
            // death (2).
            entry.type = i / 2;
            subEmitters.push_back(entry);
        }
        // Keeps at least one entry, which GetSubEmitterCount counts as 0 while its emitter does
        // not resolve.
        if (subEmitters.empty())
            subEmitters.emplace_back();
        return;
    }
    transfer.Transfer(subEmitters, "subEmitters");
}

INSTANTIATE_TEMPLATE_TRANSFER(SubModule)

int SubModule::GetSubEmitterCount() const
{
    if (subEmitters.size() == 1)
        return static_cast<ParticleSystem*>(subEmitters[0].emitter) != nullptr ? 1 : 0;
    return int(subEmitters.size());
}

void SubModule::CollectSubEmitters(dynamic_array<SubEmitterRecord>& out,
                                   int32_t counts[int(SubEmitterType::Count)]) const
{
    // Cleared before the test of enabled, so a disabled module hands back zeros and an empty list.
    std::fill(counts, counts + int(SubEmitterType::Count), 0);
    out.clear();
    if (!enabled)
        return;
    // The scratch list is the update's own: on the stack for a few sub-emitters, else the
    // thread's temporary memory, gone with the call.
    ALLOC_TEMP(kept, const SubEmitterData*, subEmitters.size());
    size_t keptCount = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = entry.emitter;
        GameObject* go = system != nullptr ? system->GetGameObjectPtr() : nullptr;
        // IsActive is also false below an inactive parent, whatever the object's own flag says.
        if (go != nullptr && go->IsActive())
            kept[keptCount++] = &entry;
    }
    // Each type keeps its entries in the list's order: the first two birth entries are the
    // ones whose fractions each particle carries.
    std::stable_sort(kept, kept + keptCount,
                     [](const SubEmitterData* a, const SubEmitterData* b) { return a->type < b->type; });
    out.reserve(keptCount);
    size_t typeStart = 0;
    int type = -1;
    for (const SubEmitterData* entry : std::span<const SubEmitterData* const>(kept, keptCount))
    {
        if (entry->type != type)
        {
            type = entry->type;
            typeStart = out.size();
        }
        bool repeated = false;
        // The search covers this type's records only, so one system may appear under several
        // types. The first entry wins, with its properties and probability.
        for (size_t j = typeStart; j < out.size(); ++j)
            repeated = repeated || out[j].system == static_cast<ParticleSystem*>(entry->emitter);
        if (repeated)
            continue;
        // updateData stays null here; only the other three fields are filled.
        SubEmitterRecord record;
        record.properties = entry->properties;
        record.emitProbability = entry->emitProbability;
        record.system = entry->emitter;
        out.push_back(record);
        ++counts[entry->type];
    }
}

/*
 * Tests particles against gathered colliders and turns the answers into kills, index lists and
 * sub-emitter events. GatherColliders resolves the stored slots into two collider arrays, which
 * Update takes as input. Update packs the range into blocks of four, lets the physics services
 * mark the columns that are inside, then squeezes the answers into one word per particle for the
 * action passes. Enter and exit compare these words with inside bytes kept in the particle data
 * between tests.
 */
#include "Modules/ParticleSystem/TriggerModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <string>

namespace
{
    // Goes through a local int32_t so the enum is transferred as a plain number. The clamp follows
    // the transfer in both directions: 7 becomes 2 (Callback) and -3 becomes 0 (Ignore), so Update
    // meets a known action.
    template <class TransferFunction>
    void TransferTriggerAction(TriggerAction& action, const char* name, TransferFunction& transfer)
    {
        int32_t value = int32_t(action);
        transfer.Transfer(value, name);
        action = TriggerAction(std::clamp(value, 0, 2));
    }

    // One word per particle: its index shifted left by one, bit 0 set when it is inside.
    bool WordInside(uint32_t word)
    {
        return (word & 1u) != 0;
    }
    size_t WordParticle(uint32_t word)
    {
        return size_t(word >> 1);
    }
} // namespace

TriggerModule::TriggerModule(MemLabelId label) : ParticleSystemModule(label)
{
    ResetToDefaults();
}

void TriggerModule::ResetToDefaults()
{
    enabled = false;
    inside = TriggerAction::Kill;
    outside = enter = exit = TriggerAction::Ignore;
    radiusScale = 1.0f;
}

template <class TransferFunction> void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // The slot names are part of the stored format, so changing them loses saved references. The
    // temporary string lives until the call returns, which keeps the c_str() pointer valid.
    for (int i = 0; i < kMaxTriggerColliders; ++i)
        transfer.Transfer(collisionShapes[i], ("collisionShape" + std::to_string(i)).c_str());
    TransferTriggerAction(inside, "inside", transfer);
    TransferTriggerAction(outside, "outside", transfer);
    TransferTriggerAction(enter, "enter", transfer);
    TransferTriggerAction(exit, "exit", transfer);
    TransferMinFloat(radiusScale, "radiusScale", transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(TriggerModule)

bool TriggerModule::HasActions() const
{
    return inside != TriggerAction::Ignore || outside != TriggerAction::Ignore || enter != TriggerAction::Ignore ||
           exit != TriggerAction::Ignore;
}

void TriggerModule::GatherColliders(std::vector<Object*>& colliders3D, std::vector<Object*>& colliders2D) const
{
    colliders3D.clear();
    colliders2D.clear();
    const Kolvi::Type* collider3D = Kolvi::Type::FindTypeByName("Collider");
    const Kolvi::Type* collider2D = Kolvi::Type::FindTypeByName("Collider2D");
    for (const PPtr<Kolvi::Component>& slot : collisionShapes)
    {
        // Only what is loaded: a slot never loads its object.
        Object* object = Object::IDToPointer(slot.GetInstanceID());
        Kolvi::Component* named = object != nullptr ? dynamic_cast<Kolvi::Component*>(object) : nullptr;
        // A slot whose component has no game object is skipped like a dead one.
        GameObject* gameObject = named != nullptr ? named->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // The slot may name any component: the search covers its whole game object in component
        // order and stops at the first collider, so a slot adds at most one. Two slots on the same
        // game object add that collider twice.
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component == nullptr)
                continue;
            const Kolvi::Type* type = component->GetType();
            if (collider3D != nullptr && type->IsDerivedFrom(collider3D))
            {
                colliders3D.push_back(component);
                break;
            }
            if (collider2D != nullptr && type->IsDerivedFrom(collider2D))
            {
                colliders2D.push_back(component);
                break;
            }
        }
    }
}

void TriggerModule::ReportParticle(const TriggerTestContext& context, std::vector<uint32_t>* list, size_t particle)
{
    if (list != nullptr)
        list->push_back(uint32_t(particle));
    // Calling an empty std::function throws, so a context without sub-emitters is skipped.
    if (context.fireSubEmitters)
        context.fireSubEmitters(particle);
}

void TriggerModule::Update(const TriggerTestContext& context, const std::vector<Object*>& colliders3D,
                           const std::vector<Object*>& colliders2D, ParticleSystemParticles& p, size_t begin,
                           size_t end, ParticleTriggerLists& lists) const
{
    // These two describe a single test and are emptied even when it returns early; enter and exit
    // are left to the caller's Clear.
    lists.insideTriggerList.clear();
    lists.outsideTriggerList.clear();
    // Clamping the end and then checking begin >= end keeps the unsigned end - begin below from
    // wrapping.
    end = std::min(end, p.array_size());
    if (begin >= end || !HasActions())
        return;
    // Bytes are kept when enter or exit must know the previous state. Enter set to Kill is not
    // among these, because a later pass applies it to whatever is inside now.
    const bool keepBits =
        enter == TriggerAction::Callback || exit == TriggerAction::Kill || exit == TriggerAction::Callback;
    p.SetTriggerBits(keepBits);

    const auto report = [&](std::vector<uint32_t>* list, size_t i) { ReportParticle(context, list, i); };

    if (colliders3D.empty() && colliders2D.empty())
    {
        // Nothing to be inside of: every particle that was inside has left.
        if (p.usesInsideTriggerBits)
        {
            for (size_t i = 0; i < end; ++i)
                if (p.insideTriggerBits[i] != 0)
                {
                    if (exit == TriggerAction::Kill)
                        p.agePercent[i] = 100.0f;
                    else if (exit == TriggerAction::Callback)
                        lists.exitTriggerList.push_back(uint32_t(i));
                }
            std::fill(p.insideTriggerBits.begin(), p.insideTriggerBits.end(), uint8_t(0));
        }
        return;
    }

    const size_t count = end - begin;
    // Rounds up to whole blocks: 6 particles give (6 + 3) / 4 = 2 blocks, the second with two
    // spare columns.
    std::vector<ParticleTriggerBlock> blocks((count + 3) / 4);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        ParticleTriggerBlock& block = blocks[b];
        ParticleCollisionBlock& q = block.particles;
        for (int k = 0; k < 4; ++k)
        {
            const size_t at = begin + b * 4 + size_t(k);
            // Columns past the range repeat the range's first particle of the block.
            const size_t i = at < end ? at : begin + b * 4;
            const float dt = context.deltaTime;
            Vector3f now(p.positionX[i], p.positionY[i], p.positionZ[i]);
            Vector3f before(now.x - (p.velocityX[i] + p.animatedVelocityX[i]) * dt,
                            now.y - (p.velocityY[i] + p.animatedVelocityY[i]) * dt,
                            now.z - (p.velocityZ[i] + p.animatedVelocityZ[i]) * dt);
            if (!context.worldSimulation)
            {
                now = context.simulationToWorld.MultiplyPoint3(now);
                before = context.simulationToWorld.MultiplyPoint3(before);
            }
            q.index[k] = int32_t(at < end ? at : end);
            q.startX[k] = before.x;
            q.startY[k] = before.y;
            q.startZ[k] = before.z;
            q.endX[k] = now.x;
            q.endY[k] = now.y;
            q.endZ[k] = now.z;
            // Half the largest size, scaled: size 0.2 with a scale of 1 gives a radius of 0.1.
            q.radius[k] = radiusScale * 0.5f * ParticleLargestSize(p, i);
            // Starts at 0 because both queries below share the blocks, and a column neither of
            // them marks has to count as outside.
            block.inside[k] = 0;
        }
    }
    if (!colliders3D.empty())
        PhysicsService::Get().TestParticleTriggers(blocks.data(), int(blocks.size()), colliders3D.data(),
                                                   int(colliders3D.size()));
    if (!colliders2D.empty())
        Physics2DService::Get().TestParticlesInsideColliders(blocks.data(), int(blocks.size()), colliders2D.data(),
                                                             int(colliders2D.size()));

    std::vector<uint32_t> words;
    words.reserve(count);
    // The count check stops before the spare columns, so padding never reaches an action. Particle
    // 8 inside becomes 8 * 2 + 1 = 17; the mask keeps the answer out of the index bits.
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int k = 0; k < 4 && words.size() < count; ++k)
            words.push_back((uint32_t(begin + b * 4 + size_t(k)) << 1) | (blocks[b].inside[k] & 1u));

    // Without kept bytes nothing counts as having been inside; testing the flag first also avoids
    // indexing the array while it is not in use.
    const auto was = [&](uint32_t word)
    { return p.usesInsideTriggerBits && p.insideTriggerBits[WordParticle(word)] != 0; };
    // Killing sets the age to 100 and removes nothing, so the indices in the words and lists stay
    // valid for the passes that follow.
    const auto kill = [&](uint32_t word)
    {
        p.agePercent[WordParticle(word)] = 100.0f;
        report(nullptr, WordParticle(word));
    };
    // Each callback pass reports on its own, so a particle matching both inside and enter is
    // listed in both and fires twice.
    if (inside == TriggerAction::Callback)
        for (uint32_t w : words)
            if (WordInside(w))
                report(&lists.insideTriggerList, WordParticle(w));
    if (outside == TriggerAction::Callback)
        for (uint32_t w : words)
            if (!WordInside(w))
                report(&lists.outsideTriggerList, WordParticle(w));
    if (enter == TriggerAction::Callback)
        for (uint32_t w : words)
            if (WordInside(w) && !was(w))
                report(&lists.enterTriggerList, WordParticle(w));
    if (exit == TriggerAction::Callback)
    {
        for (uint32_t w : words)
            if (!WordInside(w) && was(w))
                report(&lists.exitTriggerList, WordParticle(w));
    }
    else if (exit == TriggerAction::Kill)
        for (uint32_t w : words)
            if (!WordInside(w) && was(w))
                kill(w);
    // Written after the enter and exit passes, which read the previous bytes; done earlier, no
    // particle would appear to have crossed.
    if (keepBits)
        for (uint32_t w : words)
            p.insideTriggerBits[WordParticle(w)] = WordInside(w) ? 1 : 0;
    // One pass serves both kills, so a particle fires once here even when inside and enter are
    // both Kill.
    if (inside == TriggerAction::Kill || enter == TriggerAction::Kill)
        for (uint32_t w : words)
            if (WordInside(w))
                kill(w);
    if (outside == TriggerAction::Kill)
        for (uint32_t w : words)
            if (!WordInside(w))
                kill(w);
}

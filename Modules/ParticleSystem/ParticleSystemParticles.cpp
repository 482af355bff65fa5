/*
 * Keeps particles as parallel arrays, one per attribute, where an index means the same particle in
 * each array in use. Optional arrays have a flag: a setter gives the array the common size and
 * capacity and a start value, then raises the flag, and ForEachArray picks the arrays to visit by
 * these flags. Emission has two halves: AllocateNewParticles opens slots from a group boundary on,
 * the caller fills them, and CompactNewParticles closes the gap before that boundary. Between the
 * two, the array size may count more slots than there are particles.
 */
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <limits>

namespace
{
    // Brings an array that was not in use to the size and capacity of the others and gives each
    // existing particle the value. The capacity matters because AllocateNewParticles judges growth
    // by array_capacity(): an array left smaller would have to grow later without CanHoldParticles
    // having been asked.
    template <class T> void FillParticleArray(dynamic_array<T>& a, const ParticleSystemParticles& p, T value)
    {
        a.reserve(p.array_capacity());
        a.resize_uninitialized(p.array_size());
        std::fill(a.begin(), a.end(), value);
    }

    template <class T>
    void CopyParticleArray(dynamic_array<T>& a, const dynamic_array<T>& from, const ParticleSystemParticles& p)
    {
        a.reserve(p.array_capacity());
        a.resize_uninitialized(p.array_size());
        std::copy(from.begin(), from.end(), a.begin());
    }
} // namespace

ParticleSystemParticles::ParticleSystemParticles(MemLabelId label) : trails(label)
{
    // Arrays not in use get the label too, so one that is switched on later allocates under it.
    ForEachArray([label](auto& a) { a.set_memory_label(label); }, true);
}

// Calls f on the arrays in use, or on all of them with everyArray. The nested conditions mirror
// the setters: angularVelocityX and Y need both angular velocity and 3D rotation, and sizeY and
// sizeZ need both current size and 3D size. An array missing here would get no label and not count
// in MostBytesPerParticle. Element types differ, so f has to be generic; trails is not visited and
// needs its own call.
template <class F> void ParticleSystemParticles::ForEachArray(F&& f, bool everyArray)
{
    for (auto* a : {&positionX, &positionY, &positionZ, &velocityX, &velocityY, &velocityZ, &animatedVelocityX,
                    &animatedVelocityY, &animatedVelocityZ, &rotationZ, &startSizeX, &agePercent, &invStartLifetime})
        f(*a);
    f(color);
    f(randomSeed);
    if (everyArray || usesEmitterVelocityAtBirth)
        for (auto& a : emitterVelocityAtBirth)
            f(a);
    if (everyArray || usesAxisOfRotation)
        for (auto* a : {&axisOfRotationX, &axisOfRotationY, &axisOfRotationZ})
            f(*a);
    if (everyArray || uses3DRotation)
        for (auto* a : {&rotationX, &rotationY})
            f(*a);
    if (everyArray || usesAngularVelocity)
    {
        f(angularVelocityZ);
        if (everyArray || uses3DRotation)
            for (auto* a : {&angularVelocityX, &angularVelocityY})
                f(*a);
    }
    if (everyArray || uses3DSize)
        for (auto* a : {&startSizeY, &startSizeZ})
            f(*a);
    if (everyArray || usesCurrentSize)
    {
        f(sizeX);
        if (everyArray || uses3DSize)
            for (auto* a : {&sizeY, &sizeZ})
                f(*a);
    }
    if (everyArray || usesSpeedModifier)
        f(speedModifier);
    if (everyArray || usesCustomData1)
        for (auto& a : customData1)
            f(a);
    if (everyArray || usesCustomData2)
        for (auto& a : customData2)
            f(a);
    if (everyArray || usesMeshIndex)
        f(meshIndex);
    if (everyArray || usesLightBits)
        f(lightBits);
    if (everyArray || usesInsideTriggerBits)
        f(insideTriggerBits);
    if (everyArray || usesRibbonGroup)
        f(ribbonGroup);
    if (everyArray || usesNoiseSum)
        for (auto& a : noiseSum)
            f(a);
    if (everyArray || usesNoiseImpulse)
        for (auto& a : noiseImpulse)
            f(a);
    for (int i = 0; i < 2; ++i)
        if (everyArray || i < emitAccumulatorCount)
            f(emitAccumulator[i]);
}

// Adds up the element sizes with the flags ignored, which bounds the cost of any combination of
// arrays; the storage of trails is not included. sizeof does not evaluate a[0], so the probe's
// empty arrays are not read. The sum is worked out once, on the first call.
size_t ParticleSystemParticles::MostBytesPerParticle()
{
    static const size_t bytes = []
    {
        ParticleSystemParticles probe;
        size_t sum = 0;
        probe.ForEachArray([&sum](auto& a) { sum += sizeof(a[0]); }, true);
        return sum;
    }();
    return bytes;
}

void ParticleSystemParticles::Reserve(size_t n)
{
    ForEachPresentArray(
        [n](auto& a)
        {
            if (a.capacity() < n)
                a.reserve(n);
        });
    if (usesTrails)
        trails.Resize(array_capacity());
}

// Shrinking just cuts off the end. After growth the new slots have undefined contents, so the
// arrays that are not filled below must be written before they are read.
void ParticleSystemParticles::Resize(size_t n)
{
    const size_t old = array_size();
    ForEachPresentArray([n](auto& a) { a.resize_uninitialized(n); });
    if (n <= old)
        return;
    // The new slots of the animated velocity hold whatever was in memory, so an earlier clearing
    // no longer covers the whole array.
    animatedVelocityCleared = false;
    if (usesTrails)
    {
        if (trails.GetParticleCapacity() < array_capacity())
            trails.Resize(array_capacity());
        // A new particle starts without history, whatever the slot's last owner left.
        trails.ResetRings(old, n);
    }
    if (usesCustomData1)
        for (auto& a : customData1)
            std::fill(a.begin() + old, a.end(), 0.0f);
    if (usesCustomData2)
        for (auto& a : customData2)
            std::fill(a.begin() + old, a.end(), 0.0f);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        std::fill(emitAccumulator[i].begin() + old, emitAccumulator[i].end(), 0.0f);
    // A particle carries a light only when the lights module marked it at its birth.
    if (usesLightBits)
        std::fill(lightBits.begin() + old, lightBits.end(), uint8_t(0));
    if (usesInsideTriggerBits)
        std::fill(insideTriggerBits.begin() + old, insideTriggerBits.end(), uint8_t(0));
    // Only an emission from a parent particle gives a particle a group of its own.
    if (usesRibbonGroup)
        std::fill(ribbonGroup.begin() + old, ribbonGroup.end(), 0u);
    // A new particle has had no noise yet, so the size pass leaves it as it is.
    if (usesNoiseSum)
        for (auto& a : noiseSum)
            std::fill(a.begin() + old, a.end(), 0.0f);
    if (usesNoiseImpulse)
        for (auto& a : noiseImpulse)
            std::fill(a.begin() + old, a.end(), 0.0f);
}

// Leaves the source slot as it was, so dropping it, usually by a later Resize, is up to the
// caller.
void ParticleSystemParticles::CopyParticle(size_t destination, size_t source)
{
    ForEachPresentArray([=](auto& a) { a[destination] = a[source]; });
    if (usesTrails)
        trails.CopyParticle(destination, source);
}

void ParticleSystemParticles::SetAccumulatorCount(int n)
{
    // An accumulator that falls out of use keeps nothing: when it is used again it starts
    // from 0, as a new one does.
    const int count = std::clamp(n, 0, 2);
    // Going from 2 to 1 leaves the second array untouched; going back to 2 brings it to the
    // current size and overwrites it with 0.
    for (int i = emitAccumulatorCount; i < count; ++i)
        FillParticleArray(emitAccumulator[i], *this, 0.0f);
    emitAccumulatorCount = count;
}

void ParticleSystemParticles::SetUsesTrails()
{
    if (usesTrails)
        return;
    // Without the flag, Reserve and Resize have passed the trails by, so they must catch up with
    // the present capacity before the flag goes up.
    trails.Resize(array_capacity());
    trails.ResetRings();
    usesTrails = true;
}

// Works both ways, unlike the SetUses methods: off frees the memory, and on starts each particle
// at 0 again, so no earlier bits return.
void ParticleSystemParticles::SetTriggerBits(bool on)
{
    if (on == usesInsideTriggerBits)
        return;
    if (on)
        FillParticleArray(insideTriggerBits, *this, uint8_t(0));
    else
        insideTriggerBits.clear_dealloc();
    usesInsideTriggerBits = on;
}

void ParticleSystemParticles::SetUsesNoiseSum()
{
    if (usesNoiseSum)
        return;
    for (auto& a : noiseSum)
        FillParticleArray(a, *this, 0.0f);
    usesNoiseSum = true;
}

void ParticleSystemParticles::SetUsesNoiseImpulse()
{
    if (usesNoiseImpulse)
        return;
    for (auto& a : noiseImpulse)
        FillParticleArray(a, *this, 0.0f);
    usesNoiseImpulse = true;
}

void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    // Existing particles get (0, 1, 0), an axis of length 1; three zeros would give no direction.
    FillParticleArray(axisOfRotationX, *this, 0.0f);
    FillParticleArray(axisOfRotationY, *this, 1.0f);
    FillParticleArray(axisOfRotationZ, *this, 0.0f);
    usesAxisOfRotation = true;
}

void ParticleSystemParticles::SetUsesAngularVelocity()
{
    if (usesAngularVelocity)
        return;
    FillParticleArray(angularVelocityZ, *this, 0.0f);
    // X and Y belong to both features. Whichever of this method and SetUses3DRotation runs second
    // fills them, so the two can be called in either order.
    if (uses3DRotation)
    {
        FillParticleArray(angularVelocityX, *this, 0.0f);
        FillParticleArray(angularVelocityY, *this, 0.0f);
    }
    usesAngularVelocity = true;
}

void ParticleSystemParticles::SetUses3DRotation()
{
    if (uses3DRotation)
        return;
    FillParticleArray(rotationX, *this, 0.0f);
    FillParticleArray(rotationY, *this, 0.0f);
    if (usesAngularVelocity)
    {
        FillParticleArray(angularVelocityX, *this, 0.0f);
        FillParticleArray(angularVelocityY, *this, 0.0f);
    }
    uses3DRotation = true;
}

void ParticleSystemParticles::SetUses3DSize()
{
    if (uses3DSize)
        return;
    // Existing particles keep their uniform size: one with startSizeX 2 becomes (2, 2, 2), where
    // zeros would flatten it.
    CopyParticleArray(startSizeY, startSizeX, *this);
    CopyParticleArray(startSizeZ, startSizeX, *this);
    if (usesCurrentSize)
    {
        CopyParticleArray(sizeY, sizeX, *this);
        CopyParticleArray(sizeZ, sizeX, *this);
    }
    uses3DSize = true;
}

void ParticleSystemParticles::SetUsesCurrentSize()
{
    if (usesCurrentSize)
        return;
    FillParticleArray(sizeX, *this, 0.0f);
    if (uses3DSize)
    {
        FillParticleArray(sizeY, *this, 0.0f);
        FillParticleArray(sizeZ, *this, 0.0f);
    }
    usesCurrentSize = true;
}

void ParticleSystemParticles::SetUsesEmitterVelocityAtBirth()
{
    if (usesEmitterVelocityAtBirth)
        return;
    for (auto& a : emitterVelocityAtBirth)
        FillParticleArray(a, *this, 0.0f);
    usesEmitterVelocityAtBirth = true;
}

void ParticleSystemParticles::SetUsesSpeedModifier()
{
    if (usesSpeedModifier)
        return;
    FillParticleArray(speedModifier, *this, 1.0f);
    usesSpeedModifier = true;
}

void ParticleSystemParticles::SetUsesCustomData(int stream)
{
    // A reference, so the assignment at the end raises the flag of the chosen stream; any stream
    // other than 0 means the second.
    bool& uses = stream == 0 ? usesCustomData1 : usesCustomData2;
    if (uses)
        return;
    for (auto& a : stream == 0 ? customData1 : customData2)
        FillParticleArray(a, *this, 0.0f);
    uses = true;
}

void ParticleSystemParticles::SetUsesRibbonGroup()
{
    if (usesRibbonGroup)
        return;
    FillParticleArray(ribbonGroup, *this, 0u);
    usesRibbonGroup = true;
}

void ParticleSystemParticles::SetUsesLightBits()
{
    if (usesLightBits)
        return;
    FillParticleArray(lightBits, *this, uint8_t(0));
    usesLightBits = true;
}

void ParticleSystemParticles::SetUsesMeshIndex()
{
    if (usesMeshIndex)
        return;
    // -1 is no valid index, whereas 0 would already name a mesh.
    FillParticleArray(meshIndex, *this, int32_t(-1));
    usesMeshIndex = true;
}

namespace
{
    // Asks the heap, without the abort a failed array growth ends in, for a block as large as
    // the arrays would take at `capacity`, and gives it back: a growth the heap cannot serve
    // is refused before any array has moved.
    bool CanHoldParticles(ParticleSystemParticles& particles, size_t capacity)
    {
        const size_t perParticle = ParticleSystemParticles::MostBytesPerParticle();
        // The division keeps capacity * perParticle from wrapping to a small request that would
        // succeed; a capacity beyond the limit counts as refused.
        void* block = capacity <= std::numeric_limits<size_t>::max() / perParticle
                          ? MemAlloc(capacity * perParticle, 16, kMemParticles, kAllocateOptionReturnNullIfOutOfMemory,
                                     __FILE__, __LINE__)
                          : nullptr;
        if (block != nullptr)
        {
            MemFree(block, kMemParticles);
            return true;
        }
        // While the flag is up, further refusals return false without another message.
        if (!particles.allocationRefused)
            ErrorString(Format("A particle system could not get memory for %zu particles; it emits no more until "
                               "memory is free",
                               capacity)
                            .c_str());
        particles.allocationRefused = true;
        return false;
    }
} // namespace

// n comes in as the number wanted and goes out as the number granted, oldCount receives the size
// before the call, and the result is the first slot to fill. With 90 particles, a limit of 100 and
// n at 20, target is 100 and n becomes 10. A ring buffer is not limited here, so its count may
// pass maxParticles.
size_t AllocateNewParticles(ParticleSystemParticles& particles, size_t& n, size_t& oldCount, size_t maxParticles,
                            bool ringBuffer)
{
    const size_t count = particles.array_size();
    size_t target = count + n;
    if (!ringBuffer)
    {
        // The subtraction further down relies on this exit: with 120 particles and a limit of 100,
        // target - count would wrap to a huge number and the whole of n would be granted.
        if (count >= maxParticles)
        {
            n = 0;
            oldCount = count;
            return ParticleGroupEnd(count);
        }
        target = std::min(target, maxParticles);
    }
    n = std::min(target - count, n);
    const size_t first = ParticleGroupEnd(count);
    const size_t newSize = ParticleGroupEnd(first + n);
    // Rounded up to a multiple of 32, so 33 gives 64 and a run of small emissions does not grow
    // the arrays each time.
    const size_t capacity = (newSize + 31) & ~size_t(31);
    if (capacity > particles.array_capacity() && !CanHoldParticles(particles, capacity))
    {
        n = 0;
        oldCount = count;
        return first;
    }
    particles.Reserve(capacity);
    particles.Resize(newSize);
    oldCount = count;
    return first;
}

// Moves the last new particles into the gap before first, then cuts off the end. With oldCount 5,
// first 8 and n 10, slots 15 to 17 go to 5 to 7 and the size becomes 15; with n 2, slots 8 and 9
// go to 5 and 6 and the size becomes 7. Only as many particles are copied as the gap needs, so the
// new ones do not keep their order.
void CompactNewParticles(ParticleSystemParticles& particles, size_t first, size_t oldCount, size_t n)
{
    if (first != oldCount)
    {
        const size_t gap = std::min(first - oldCount, n);
        const size_t end = std::min(particles.array_size(), first + n);
        size_t to = oldCount;
        for (size_t from = first + n - gap; from < end; ++from)
            particles.CopyParticle(to++, from);
    }
    particles.Resize(oldCount + n);
}

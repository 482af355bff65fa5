#pragma once
// Animation of particle system settings: the custom binding (number 27) through which
// clips animate module properties such as "EmissionModule.rateOverTime.scalar". Each module
// has a property table (IParticleSystemModulePropertyBindings); ParticleSystemPropertyBinding
// keeps every table's entries sorted by the CRC-32 of their full names and dispatches reads
// and writes to the owning module. Writes to module data wait for the system's update job
// first and apply the field's own clamps.
//
// Main thread. All 21 modules take part, from clamp velocity to velocity over lifetime.

#include "Modules/Animation/Public/AnimationBinding.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ParticleSystem;

inline constexpr int32_t kParticleSystemBindingNumber = 27;

class IParticleSystemModulePropertyBindings;

struct ParticlePropertyEntry
{
    uint32_t hash;
    const IParticleSystemModulePropertyBindings* bindings;
    // The value kind the property binds as: a bool, else a float. Every entry is animatable.
    bool isBool;
    int32_t index;
};

class IParticleSystemModulePropertyBindings
{
  public:
    virtual void AppendPropertyNames(std::vector<ParticlePropertyEntry>& list) const = 0;
    // 0 for an index outside the table; bools as 0 or 1.
    virtual float GetFloatValue(ParticleSystem& system, int32_t index) const = 0;
    // Nothing for an index outside the table.
    virtual void SetFloatValue(ParticleSystem& system, int32_t index, float value) const = 0;

  protected:
    ~IParticleSystemModulePropertyBindings() = default;
};

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
  public:
    ParticleSystemPropertyBinding();

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Always stores the name's hash as the attribute; true when a property has that name.
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;

    // The entry of a hash, or null.
    const ParticlePropertyEntry* Find(uint32_t hash) const;
    const std::vector<ParticlePropertyEntry>& GetEntries() const;

  private:
    // The entries (and the module tables behind them) are made at the first look-up, so a
    // start that animates no particle system builds none of them.
    mutable std::once_flag m_EntriesMade;
    mutable std::vector<ParticlePropertyEntry> m_Entries;
};

// The binding object (built on first use).
ParticleSystemPropertyBinding& GetParticleSystemPropertyBinding();
// Registers the binding with the animation module whenever it runs; idempotent.
void RegisterParticleSystemAnimationBinding();

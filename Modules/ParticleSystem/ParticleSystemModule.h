#pragma once
// What every particle module shares: the property-block interface with its reset, the
// module base with its "enabled" byte, the field transfers that clamp or rebuild after
// the field in every pass, the layer-mask transfer with its 16-bit upgrade, and the
// per-particle random value the module kernels derive from a particle's seed.
//
// The clamps run after the transfer in every pass, so a stream write stores the value
// held before the clamp and the object holds the clamped value afterwards.
//
// Counts of stored arrays are checked by the readers themselves (BinaryStreamRead and
// SafeBinaryRead compare them with the bytes left and mark the reader corrupted).

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Random.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class IParticleSystemProperties
{
  public:
    virtual ~IParticleSystemProperties() = default;
    // Every field back to its default; for a module this includes enabled.
    virtual void ResetToDefaults() = 0;
};

// A new module's four-lane generator stands in every lane where one seeded with 0 stands,
// until its system reseeds the lanes apart from its own seed.
inline void SetEveryLaneToSeedZero(RandomX4& random)
{
    const Rand zero(0);
    for (int lane = 0; lane < 4; ++lane)
    {
        random.x[lane] = zero.x;
        random.y[lane] = zero.y;
        random.z[lane] = zero.z;
        random.w[lane] = zero.w;
    }
}

class ParticleSystemModule : public IParticleSystemProperties
{
  public:
    explicit ParticleSystemModule(MemLabelId label) : m_Label(label) {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    MemLabelId GetMemLabel() const { return m_Label; }

    // The first step of every module's transfer: one byte, aligned to 4.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled = false;

  private:
    MemLabelId m_Label;
};

// A stored not-a-number passes every comparison, so a clamp would keep it and every
// particle computed from it would vanish without a word. Read from stored bytes, such a
// component keeps the value the field held before the read (its default on a fresh load,
// as a missing field does), with one warning naming the field. Clamping it to a bound
// instead would put the far end of a symmetric range into the system.
//
// `values` holds `count` floats just read and `held` what they were before; true when
// any was repaired.
bool RepairStoredNaN(const char* field, float* values, const float* held, int count);

template <class TransferFunction> void TransferStoredFloat(float& v, const char* name, TransferFunction& transfer)
{
    const float held = v;
    transfer.Transfer(v, name);
    if (transfer.IsReading())
        RepairStoredNaN(name, &v, &held, 1);
}

// A stored field of several floats (a vector's components, through its transfer proxy).
template <class Stored, class TransferFunction>
void TransferStoredFloats(Stored& stored, float* values, int count, const char* name, TransferFunction& transfer)
{
    float held[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(held, values, sizeof(float) * size_t(count));
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        RepairStoredNaN(name, values, held, count);
}

// A curve's two stored scalars; the curve rebuilds its optimized form when one is repaired.
template <class TransferFunction>
void TransferStoredCurve(MinMaxCurve& curve, const char* name, TransferFunction& transfer)
{
    const float held[2] = {curve.GetScalar(), curve.GetMinScalar()};
    transfer.Transfer(curve, name);
    if (!transfer.IsReading())
        return;
    float scalars[2] = {curve.GetScalar(), curve.GetMinScalar()};
    if (!RepairStoredNaN(name, scalars, held, 2))
        return;
    curve.SetScalar(scalars[0]);
    curve.SetMinScalar(scalars[1]);
}

// Clamps applied after a transfer (and after property writes).
inline float ClampNonNegativeFloat(float v)
{
    return v > 0.0f ? v : 0.0f;
}

template <class TransferFunction> void TransferNonNegativeFloat(float& v, const char* name, TransferFunction& transfer)
{
    TransferStoredFloat(v, name, transfer);
    v = ClampNonNegativeFloat(v);
}

template <class TransferFunction> void TransferMinFloat(float& v, const char* name, TransferFunction& transfer)
{
    TransferStoredFloat(v, name, transfer);
    if (!(v >= 0.0001f))
        v = 0.0001f;
}

template <class TransferFunction>
void TransferClampedFloat(float& v, const char* name, float lower, float upper, TransferFunction& transfer)
{
    TransferStoredFloat(v, name, transfer);
    v = std::clamp(v, lower, upper);
}

template <class TransferFunction> void TransferClamped01Float(float& v, const char* name, TransferFunction& transfer)
{
    TransferClampedFloat(v, name, 0.0f, 1.0f, transfer);
}

template <class TransferFunction> void TransferNonNegativeInt(int32_t& v, const char* name, TransferFunction& transfer)
{
    transfer.Transfer(v, name);
    if (v < 0)
        v = 0;
}

// Scalar below lower becomes lower, else min(scalar, upper); rebuild; minScalar the same.
inline void ClampMinMaxScalars(MinMaxCurve& curve, float lower, float upper)
{
    auto clamp = [&](float v) { return v < lower ? lower : std::min(v, upper); };
    curve.SetScalar(clamp(curve.GetScalar()));
    curve.SetMinScalar(clamp(curve.GetMinScalar()));
}

inline void ClampScalars_0_1(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, 0.0f, 1.0f);
}
inline void ClampScalars_0_2(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, 0.0f, 2.0f);
}
inline void ClampScalarsToFrameRange(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, 0.0f, 0.9999f);
}
inline void ClampScalars_0_100000(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, 0.0f, 100000.0f);
}
inline void ClampScalars_0_10000000(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, 0.0f, 10000000.0f);
}
inline void ClampScalarsSymmetric_100000(MinMaxCurve& c)
{
    ClampMinMaxScalars(c, -100000.0f, 100000.0f);
}

// The curve, then one of the scalar clamps above.
template <class TransferFunction>
void TransferClampedCurve(MinMaxCurve& curve, const char* name, void (*clamp)(MinMaxCurve&), TransferFunction& transfer)
{
    TransferStoredCurve(curve, name, transfer);
    clamp(curve);
}

// The curve, then scalar = max(scalar, 0), the rebuild, then minScalar = max(minScalar, 0).
template <class TransferFunction>
void Transfer_NonNegative(MinMaxCurve& curve, const char* name, TransferFunction& transfer)
{
    TransferStoredCurve(curve, name, transfer);
    curve.SetScalar(std::max(curve.GetScalar(), 0.0f));
    curve.SetMinScalar(std::max(curve.GetMinScalar(), 0.0f));
}

// A layer mask, "BitField" version 2 with "m_Bits"; version 1 kept 16 layers and its
// bit 5 stood for every layer above 15 too.
// The meta flags of a stored layer mask: hidden, plus bit 22 that the type trees of the
// other masks carry too.
constexpr TransferMetaFlags kLayerMaskBitsFlags = TransferMetaFlags(kHideInEditorMask | (1u << 22));

struct ParticleBitField
{
    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kLayerMaskBitsFlags);
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionEquals(1) && (bits & 0x20u))
            bits |= 0xFFFF0000u;
    }
};

template <class TransferFunction> void TransferBitField(uint32_t& bits, const char* name, TransferFunction& transfer)
{
    ParticleBitField field{bits};
    transfer.Transfer(field, name);
}

// A value in [0, 1] that stays the same for a particle over its life: the first draw of
// a xorshift128 generator seeded with seed + offset.
inline float ParticleRandom01(uint32_t seed, uint32_t offset)
{
    const uint32_t x = seed + offset;
    const uint32_t w = x * 0x6AB51B9Du + 0x714ACB3Fu;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    const uint32_t multiplierBits = 0x34000001u;
    float multiplier;
    std::memcpy(&multiplier, &multiplierBits, sizeof(multiplier));
    return float(r & 0x7FFFFFu) * multiplier;
}

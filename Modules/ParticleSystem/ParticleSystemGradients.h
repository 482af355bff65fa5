#pragma once
// MinMaxGradient: a particle colour that is one colour, a gradient over a normalised
// time, a random pick between two colours or two gradients, or a random point of one
// gradient. Gradients are created only when a mode needs them and live until the value is
// destroyed. Colours leave the evaluation as 8-bit RGBA.
//
// Stored as "MinMaxGradient" version 2: "minMaxState" (UInt16, aligned), "minColor",
// "maxColor" (ColorRGBA, four floats), "maxGradient", "minGradient"; a gradient the mode
// does not use is written as the default gradient and discarded when read. Version 1
// stored the colours as four bytes.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"

#include <cstdint>

enum class MinMaxGradientMode : uint16_t
{
    Color = 0,
    OneGradient = 1,
    TwoColors = 2,
    TwoGradients = 3,
    RandomColor = 4
};

class MinMaxGradient
{
  public:
    explicit MinMaxGradient(MemLabelId label = kMemParticles);
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    static bool MightContainPPtr() { return false; }

    MinMaxGradientMode GetMode() const { return m_Mode; }
    // Stores the mode and creates the gradients it needs.
    void SetMode(MinMaxGradientMode mode);
    // Both colours opaque white, existing gradients back to the default, then SetMode.
    void ResetColors(MinMaxGradientMode mode);

    ColorRGBAf minColor;
    ColorRGBAf maxColor;

    Gradient& EnsureMaxGradient();
    Gradient& EnsureMinGradient();
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    const Gradient* GetMinGradient() const { return m_MinGradient; }

    // The colour at normalised time t with the random r in [0, 1).
    ColorRGBA32 Evaluate(float t, float r) const;
    // The start colours of a group of four particles: lane k at t[k] with r[k].
    void Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;

    // out[0] from the max gradient, out[1] from the min one, for the modes that use them.
    void BakeGradients(OptimizedGradient out[2]) const;

    // A gradient at four times, packed: its fixed form when its mode is not blend.
    static Lanes4u EvaluateGradient(const Gradient& gradient, Lanes4f t);

    // Frees the gradients the mode does not use and creates those it does (the reference
    // remap pass runs it; nothing else may hold a gradient across it).
    void ReleaseUnusedGradients();

    bool operator==(const MinMaxGradient& other) const;
    bool operator!=(const MinMaxGradient& other) const { return !(*this == other); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

  private:
    MemLabelId m_Label;
    Gradient* m_MinGradient = nullptr;
    Gradient* m_MaxGradient = nullptr;
    MinMaxGradientMode m_Mode = MinMaxGradientMode::Color;
};

/*
 * Picks a particle's colour from constants or gradients according to a mode, and copies, compares,
 * bakes and serializes that choice. Evaluation, baking and comparison dereference the gradients
 * without a null check, so a mode that reads a gradient may be set only once that gradient exists:
 * SetMode creates it, and assignment takes mode and gradients over together. Transfer reads the
 * mode first, since it decides where the gradient data that follows goes.
 */
#include "Modules/ParticleSystem/ParticleSystemGradients.h"

#include "Modules/ParticleSystem/ParticleSystemTransferFields.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <utility>

namespace
{
    // True for the modes that read the max gradient. TwoGradients reads the min gradient as well,
    // which callers test separately.
    bool IsGradientMode(MinMaxGradientMode mode)
    {
        return mode == MinMaxGradientMode::OneGradient || mode == MinMaxGradientMode::TwoGradients ||
               mode == MinMaxGradientMode::RandomColor;
    }

    // The colour of old data: four bytes, red first.
    struct ParticleByteColor
    {
        uint8_t rgba[4] = {255, 255, 255, 255};
        static const char* GetTypeString() { return "ColorRGBA"; }
        static bool MightContainPPtr() { return false; }
        // Packs and unpacks in both directions, so one body serves reading and writing; a write
        // gets its own bytes back. Red takes the lowest byte: {1, 2, 3, 4} packs to 0x04030201.
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            uint32_t packed =
                uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
            transfer.Transfer(packed, "rgba");
            for (int i = 0; i < 4; ++i)
                rgba[i] = uint8_t(packed >> (8 * i));
        }
        ColorRGBAf ToFloat() const
        {
            return ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        }
    };

    // Fixed-point blend from g towards h by m/256, where adding 128 rounds to nearest. With g = 0,
    // h = 255, m = 127: (255 * 127 + 128) >> 8 = 127. The difference is taken as int because h may
    // be below g.
    uint8_t BlendChannel(uint8_t g, uint8_t h, int m)
    {
        return uint8_t(g + (((int(h) - int(g)) * m + 128) >> 8));
    }
} // namespace

MinMaxGradient::MinMaxGradient(MemLabelId label) : m_Label(label)
{
    ResetColors(MinMaxGradientMode::Color);
}

// Deep copy: each object owns its gradients. One that the mode doesn't use is copied too, if it
// exists.
MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : minColor(other.minColor), maxColor(other.maxColor), m_Label(other.m_Label), m_Mode(other.m_Mode)
{
    if (other.m_MinGradient)
        m_MinGradient = KOLVI_NEW(Gradient, m_Label)(*other.m_MinGradient);
    if (other.m_MaxGradient)
        m_MaxGradient = KOLVI_NEW(Gradient, m_Label)(*other.m_MaxGradient);
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    // The copy is complete before this object changes. After the swaps it holds the old gradients
    // and frees them on leaving the scope.
    MinMaxGradient copy(other);
    // The label moves with the pointers, because each gradient must be deleted under the label it
    // was allocated with.
    std::swap(m_Label, copy.m_Label);
    std::swap(m_MinGradient, copy.m_MinGradient);
    std::swap(m_MaxGradient, copy.m_MaxGradient);
    m_Mode = copy.m_Mode;
    minColor = copy.minColor;
    maxColor = copy.maxColor;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    KOLVI_DELETE(m_MinGradient, m_Label);
    KOLVI_DELETE(m_MaxGradient, m_Label);
}

// Gradients the new mode doesn't use are kept, so switching back finds their keys unchanged.
void MinMaxGradient::SetMode(MinMaxGradientMode mode)
{
    m_Mode = mode;
    if (IsGradientMode(mode))
        EnsureMaxGradient();
    if (mode == MinMaxGradientMode::TwoGradients)
        EnsureMinGradient();
}

void MinMaxGradient::ResetColors(MinMaxGradientMode mode)
{
    minColor = maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Assigned in place rather than reallocated, so pointers from GetMinGradient and
    // GetMaxGradient stay valid.
    if (m_MinGradient)
        *m_MinGradient = Gradient();
    if (m_MaxGradient)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

Gradient& MinMaxGradient::EnsureMaxGradient()
{
    if (!m_MaxGradient)
        m_MaxGradient = KOLVI_NEW(Gradient, m_Label)();
    return *m_MaxGradient;
}

Gradient& MinMaxGradient::EnsureMinGradient()
{
    if (!m_MinGradient)
        m_MinGradient = KOLVI_NEW(Gradient, m_Label)();
    return *m_MinGradient;
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (m_Mode)
    {
    case MinMaxGradientMode::Color:
        return ColorRGBA32(maxColor);
    case MinMaxGradientMode::OneGradient:
        return ColorRGBA32(m_MaxGradient->Evaluate(t));
    // Blends in float and converts once; r = 0 gives minColor.
    case MinMaxGradientMode::TwoColors:
        return ColorRGBA32(minColor + (maxColor - minColor) * r);
    case MinMaxGradientMode::TwoGradients:
    {
        // Unlike TwoColors, both ends become 8-bit before the blend, which then runs on integers:
        // r = 0.5 gives m = 127.
        const ColorRGBA32 g(m_MinGradient->Evaluate(t)), h(m_MaxGradient->Evaluate(t));
        const int m = int(r * 255.0f);
        return ColorRGBA32(BlendChannel(g.r, h.r, m), BlendChannel(g.g, h.g, m), BlendChannel(g.b, h.b, m),
                           BlendChannel(g.a, h.a, m));
    }
    // Here r is the position on the gradient and t is ignored.
    case MinMaxGradientMode::RandomColor:
        return ColorRGBA32(m_MaxGradient->Evaluate(r));
    }
    return ColorRGBA32(maxColor);
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    for (int k = 0; k < 4; ++k)
        out[k] = Evaluate(t[k], r[k]);
}

Lanes4u MinMaxGradient::EvaluateGradient(const Gradient& gradient, Lanes4f t)
{
    return gradient.m_Mode != kGradientModeBlend ? gradient.EvaluateFixedPacked_x4(t)
                                                 : gradient.EvaluateBlendPacked_x4(t);
}

void MinMaxGradient::ReleaseUnusedGradients()
{
    if (!IsGradientMode(m_Mode))
        KOLVI_DELETE(m_MaxGradient, m_Label);
    if (m_Mode != MinMaxGradientMode::TwoGradients)
        KOLVI_DELETE(m_MinGradient, m_Label);
    SetMode(m_Mode);
}

// Max goes to index 0 and min to index 1. An entry the mode doesn't use is left untouched, so its
// content says nothing about this value.
void MinMaxGradient::BakeGradients(OptimizedGradient out[2]) const
{
    if (IsGradientMode(m_Mode))
        out[0].Build(*m_MaxGradient);
    if (m_Mode == MinMaxGradientMode::TwoGradients)
        out[1].Build(*m_MinGradient);
}

// Gradients the mode ignores don't count, but the two colours do, even in gradient modes.
bool MinMaxGradient::operator==(const MinMaxGradient& other) const
{
    if (m_Mode != other.m_Mode || !(minColor == other.minColor) || !(maxColor == other.maxColor))
        return false;
    if (IsGradientMode(m_Mode) && *m_MaxGradient != *other.m_MaxGradient)
        return false;
    return m_Mode != MinMaxGradientMode::TwoGradients || *m_MinGradient == *other.m_MinGradient;
}

template <class TransferFunction> void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Kept as a raw number so that an out-of-range value can be tested before it becomes the enum:
    // a stored 9 turns into RandomColor.
    uint16_t mode = uint16_t(m_Mode);
    transfer.Transfer(mode, "minMaxState");
    transfer.Align();
    if (transfer.IsReading())
        // Every mode past the last evaluates as the random colour does.
        SetMode(mode <= uint16_t(MinMaxGradientMode::RandomColor) ? MinMaxGradientMode(mode)
                                                                  : MinMaxGradientMode::RandomColor);

    // Version 1 bytes are scaled to floats, so 255 becomes 1.0.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        ParticleByteColor oldMin, oldMax;
        transfer.Transfer(oldMin, "minColor");
        transfer.Transfer(oldMax, "maxColor");
        minColor = oldMin.ToFloat();
        maxColor = oldMax.ToFloat();
    }
    else
    {
        transfer.Transfer(reinterpret_cast<BuiltinLayouts::ColorRGBAf&>(minColor), "minColor");
        transfer.Transfer(reinterpret_cast<BuiltinLayouts::ColorRGBAf&>(maxColor), "maxColor");
    }

    // Both gradients are transferred in every mode, which keeps the stored layout fixed. The
    // scratch ones supply defaults on writing and absorb unused data on reading, without
    // allocating a member.
    Gradient scratchMax, scratchMin;
    ParticleGradientField maxField{IsGradientMode(m_Mode) ? EnsureMaxGradient() : scratchMax};
    transfer.Transfer(maxField, "maxGradient");
    ParticleGradientField minField{m_Mode == MinMaxGradientMode::TwoGradients ? EnsureMinGradient() : scratchMin};
    transfer.Transfer(minField, "minGradient");
    // Only a pass that writes references back (a loaded or cloned object, before it runs):
    // a looking pass may visit a system whose update job reads the gradients.
    if constexpr (requires { transfer.IsWriteBack(); })
        if (transfer.IsWriteBack())
            ReleaseUnusedGradients();
}

// Transfer is defined only in this source file, so its instantiations for use elsewhere have to be
// made here.
INSTANTIATE_TEMPLATE_TRANSFER(MinMaxGradient)

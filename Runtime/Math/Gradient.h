#pragma once
// Colour gradient of up to eight colour keys and eight alpha keys. Slot k of
// m_Keys holds the red, green and blue of colour key k and, in its fourth
// float, the alpha of alpha key k. Key times are 16-bit (0..65535 for 0..1)
// and ascending. 168 bytes; serialized (version 2) as "key0".."key7",
// "ctime0".."ctime7", "atime0".."atime7", "m_Mode", "m_NumColorKeys",
// "m_NumAlphaKeys".
//
// Evaluation never fails: with fewer than two colour keys red, green and blue
// are 1, with fewer than two alpha keys alpha is 1; counts above eight (corrupt
// data) are treated as eight.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/FourLanes.h"

#include <cstdint>

struct OptimizedGradient;

// Four float colours, one per lane of each channel.
struct ColorRGBAf_x4
{
    Lanes4f r, g, b, a;
};

enum GradientMode
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1
};

class Gradient
{
  public:
    enum
    {
        kMaxNumKeys = 8
    };

    struct ColorKey
    {
        ColorRGBAf color; // alpha ignored
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    // Two opaque white colour keys and two alpha keys at times 0 and 65535,
    // blend mode; unused slots zero.
    Gradient();

    // Colour at time (0..1) by m_Mode.
    ColorRGBAf Evaluate(float time) const;
    // Linear blend between the neighbouring keys.
    ColorRGBAf EvaluateBlend(float time) const;
    // The first key at or after the time, no blending.
    ColorRGBAf EvaluateFixed(float time) const;

    // The same for four times at once, lane by lane equal to the one-time forms: the walk
    // over the keys starts at the first key at which any lane stops and ends when every
    // lane has found its key.
    ColorRGBAf_x4 Evaluate_x4(Lanes4f time) const;
    ColorRGBAf_x4 EvaluateBlend_x4(Lanes4f time) const;
    ColorRGBAf_x4 EvaluateFixed_x4(Lanes4f time) const;
    // Packed with PackColor32 per lane.
    Lanes4u EvaluateBlendPacked_x4(Lanes4f time) const;
    Lanes4u EvaluateFixedPacked_x4(Lanes4f time) const;

    // Sets up to eight keys (more are ignored); each time is clamped to 0..1
    // and stored as time * 65535 + 0.5; the keys are sorted by time.
    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    ColorKey GetColorKey(int index) const;
    AlphaKey GetAlphaKey(int index) const;
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }

    // With fewer than two colour keys: two keys, key 1 taking key 0's red,
    // green and blue, at times 0 and 65535.
    void ValidateColorKeys();
    // The same for alpha.
    void ValidateAlphaKeys();

    // The table form of the particle kernels (OptimizedGradient::Build).
    void BuildOptimized(OptimizedGradient& out) const;
    void BakeOptimized(OptimizedGradient& out) const { BuildOptimized(out); }

    // Mode, key counts and the times and values of the keys in use.
    bool operator==(const Gradient& other) const;
    bool operator!=(const Gradient& other) const { return !(*this == other); }

    ColorRGBAf m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// Baked gradient: sorted, de-duplicated union of the key times (at most 16,
// the last at time 1), the packed RGBA8 colour at each (r in the lowest byte),
// the reciprocal of each span (0 for the first) and the number of stops.
// Entries after count hold time 1.
struct OptimizedGradient
{
    enum
    {
        kMaxKeys = 16
    };
    uint32_t colors[kMaxKeys];
    float times[kMaxKeys];
    float invLengths[kMaxKeys];
    uint32_t count;

    void Build(const Gradient& gradient);

    // The lookups of four times t (in [0, 1]) in 8-bit arithmetic. Blend: the interpolation,
    // in steps of 1/255, between the entry before t and the first entry whose time exceeds t.
    // Fixed: the first entry whose time exceeds t. Fewer than two entries give white (blend)
    // or the only entry (fixed). A t at or past the last entry's time gives the last entry's
    // colour: a table of sixteen distinct times has no entry at 1 and would otherwise blend
    // by a weight above 255.
    Lanes4u EvaluateBlend_x4(Lanes4f t) const;
    Lanes4u EvaluateFixed_x4(Lanes4f t) const;
};

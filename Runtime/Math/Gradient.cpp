/*
 * Evaluates colour gradients, one time or four times per call, and bakes them into a sorted table
 * of packed colours. Colour and alpha keys share the slots of m_Keys, but each set has its own
 * times and count, so they are searched separately and joined in the result. Key times are 16-bit,
 * and lookups scale the requested time by 65535 to match. The searches rely on the ascending order
 * that SetColorKeys and SetAlphaKeys produce. OptimizedGradient::Build samples Gradient::Evaluate,
 * after which the table's own evaluators no longer need the gradient.
 */
#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <cstring>

// Starts as constant opaque white: two white keys at the ends of the time range, blended. The
// other slots are zeroed because GetColorKey and GetAlphaKey can read slots beyond the current
// counts.
Gradient::Gradient()
{
    for (ColorRGBAf& key : m_Keys)
        key = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    std::memset(m_ColorTimes, 0, sizeof(m_ColorTimes));
    std::memset(m_AlphaTimes, 0, sizeof(m_AlphaTimes));
    m_Keys[0] = m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[0] = m_AlphaTimes[0] = 0;
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

namespace
{
    // Caps a stored count at the array size, so that a larger byte value cannot lead the loops
    // past the key arrays.
    int ClampedKeyCount(uint8_t count)
    {
        return count > Gradient::kMaxNumKeys ? (int)Gradient::kMaxNumKeys : (int)count;
    }

    // The negated test sends NaN to 0 along with zero and negative times. Values between are
    // rounded to nearest: 0.5 gives 32767.5 + 0.5 = 32768.
    uint16_t GradientTimeToUInt16(float t)
    {
        if (!(t > 0.0f))
            return 0;
        if (t >= 1.0f)
            return 65535;
        return (uint16_t)(t * 65535.0f + 0.5f);
    }

    // Index of the first key whose time is >= s (the last key when none is,
    // which only corrupt, unsorted times can cause).
    int FirstKeyAtOrAfter(const uint16_t* times, int first, int count, float s)
    {
        for (int j = first; j < count; ++j)
            if (s <= (float)times[j])
                return j;
        return count - 1;
    }

    // Once s lies within the first and last key times, a search through sorted keys finds a match,
    // and times outside the keys hold the end colours.
    float ClampToKeyRange(float s, const uint16_t* times, int count)
    {
        float lo = (float)times[0], hi = (float)times[count - 1];
        if (s < lo)
            s = lo;
        if (s > hi)
            s = hi;
        return s;
    }
} // namespace

// Finds the segment around the time for each channel set and interpolates in it. A set with fewer
// than two keys leaves its channels at 1.
ColorRGBAf Gradient::EvaluateBlend(float time) const
{
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    // The comparison with itself is false only for NaN, which is then treated as time 0.
    float s = (time == time) ? time * 65535.0f : 0.0f;
    int n = ClampedKeyCount(m_NumColorKeys);
    if (n >= 2)
    {
        float sc = ClampToKeyRange(s, m_ColorTimes, n);
        // The search starts at 1 so that key j - 1 exists. With keys at 0 and 65535, time 0.25
        // gives sc = 16383.75, j = 1 and f = 0.25.
        int j = FirstKeyAtOrAfter(m_ColorTimes, 1, n, sc);
        float t0 = m_ColorTimes[j - 1], t1 = m_ColorTimes[j];
        // The lower bound on the divisor matters when the first two keys share a time: sc then
        // equals t0 and f is 0 instead of 0 / 0. Later pairs with equal times make a hard step,
        // since the search stops at the first of the two.
        float f = std::min((sc - t0) / std::max(t1 - t0, 0.000001f), 1.0f);
        const ColorRGBAf& a = m_Keys[j - 1];
        const ColorRGBAf& b = m_Keys[j];
        result.r = a.r + f * (b.r - a.r);
        result.g = a.g + f * (b.g - a.g);
        result.b = a.b + f * (b.b - a.b);
    }
    int m = ClampedKeyCount(m_NumAlphaKeys);
    if (m >= 2)
    {
        float sa = ClampToKeyRange(s, m_AlphaTimes, m);
        int j = FirstKeyAtOrAfter(m_AlphaTimes, 1, m, sa);
        float t0 = m_AlphaTimes[j - 1], t1 = m_AlphaTimes[j];
        float f = std::min((sa - t0) / std::max(t1 - t0, 0.000001f), 1.0f);
        result.a = m_Keys[j - 1].a + f * (m_Keys[j].a - m_Keys[j - 1].a);
    }
    return result;
}

ColorRGBAf Gradient::EvaluateFixed(float time) const
{
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    float s = (time == time) ? time * 65535.0f : 0.0f;
    int n = ClampedKeyCount(m_NumColorKeys);
    if (n >= 2)
    {
        int k = FirstKeyAtOrAfter(m_ColorTimes, 0, n, ClampToKeyRange(s, m_ColorTimes, n));
        result.r = m_Keys[k].r;
        result.g = m_Keys[k].g;
        result.b = m_Keys[k].b;
    }
    int m = ClampedKeyCount(m_NumAlphaKeys);
    if (m >= 2)
    {
        int k = FirstKeyAtOrAfter(m_AlphaTimes, 0, m, ClampToKeyRange(s, m_AlphaTimes, m));
        result.a = m_Keys[k].a;
    }
    return result;
}

ColorRGBAf Gradient::Evaluate(float time) const
{
    // Any mode value other than blend is evaluated as fixed.
    return m_Mode != kGradientModeBlend ? EvaluateFixed(time) : EvaluateBlend(time);
}

// Replaces the colour keys with a sorted copy of the input. A negative count becomes 0, and keys
// beyond the maximum are dropped before sorting, so the ones kept are the first in input order,
// not the earliest in time.
void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    count = count < 0 ? 0 : (count > kMaxNumKeys ? (int)kMaxNumKeys : count);
    struct Entry
    {
        ColorRGBAf color;
        uint16_t time;
    };
    Entry entries[kMaxNumKeys];
    for (int i = 0; i < count; ++i)
        entries[i] = Entry{keys[i].color, GradientTimeToUInt16(keys[i].time)};
    // Sorting uses the 16-bit times, where close inputs may have become equal. A stable sort keeps
    // such keys in input order, which decides the colour on each side of a hard step.
    std::stable_sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (int i = 0; i < count; ++i)
    {
        // Only r, g and b are written, since the slot's alpha belongs to the alpha key of the same
        // index, whose time can differ.
        m_Keys[i].r = entries[i].color.r;
        m_Keys[i].g = entries[i].color.g;
        m_Keys[i].b = entries[i].color.b;
        m_ColorTimes[i] = entries[i].time;
    }
    m_NumColorKeys = (uint8_t)count;
}

// Does the same as SetColorKeys for alpha, leaving the colour channels and their times alone.
void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    count = count < 0 ? 0 : (count > kMaxNumKeys ? (int)kMaxNumKeys : count);
    struct Entry
    {
        float alpha;
        uint16_t time;
    };
    Entry entries[kMaxNumKeys];
    for (int i = 0; i < count; ++i)
        entries[i] = Entry{keys[i].alpha, GradientTimeToUInt16(keys[i].time)};
    std::stable_sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].a = entries[i].alpha;
        m_AlphaTimes[i] = entries[i].time;
    }
    m_NumAlphaKeys = (uint8_t)count;
}

Gradient::ColorKey Gradient::GetColorKey(int index) const
{
    // The mask wraps an out-of-range index into the array, which works as a modulo only while
    // kMaxNumKeys is a power of two. The count is not consulted.
    const ColorRGBAf& k = m_Keys[index & (kMaxNumKeys - 1)];
    return ColorKey{ColorRGBAf(k.r, k.g, k.b, 1.0f), m_ColorTimes[index & (kMaxNumKeys - 1)] / 65535.0f};
}

Gradient::AlphaKey Gradient::GetAlphaKey(int index) const
{
    return AlphaKey{m_Keys[index & (kMaxNumKeys - 1)].a, m_AlphaTimes[index & (kMaxNumKeys - 1)] / 65535.0f};
}

// Turns a set of zero or one keys into two equal keys spanning the whole range. Evaluation then
// returns the colour in slot 0 everywhere, where it would otherwise return white.
void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

// Colours and alphas are compared in separate loops up to their own counts, so leftover values in
// unused slots do not make two gradients differ.
bool Gradient::operator==(const Gradient& o) const
{
    if (m_Mode != o.m_Mode || m_NumColorKeys != o.m_NumColorKeys || m_NumAlphaKeys != o.m_NumAlphaKeys)
        return false;
    for (int i = 0; i < ClampedKeyCount(m_NumColorKeys); ++i)
        if (m_ColorTimes[i] != o.m_ColorTimes[i] || m_Keys[i].r != o.m_Keys[i].r || m_Keys[i].g != o.m_Keys[i].g ||
            m_Keys[i].b != o.m_Keys[i].b)
            return false;
    for (int i = 0; i < ClampedKeyCount(m_NumAlphaKeys); ++i)
        if (m_AlphaTimes[i] != o.m_AlphaTimes[i] || m_Keys[i].a != o.m_Keys[i].a)
            return false;
    return true;
}

void Gradient::BuildOptimized(OptimizedGradient& out) const
{
    out.Build(*this);
}

// Collects the distinct times of both key sets, samples the gradient at each and stores packed
// colours with reciprocal segment lengths. An alpha key at 0.5 between colour keys at 0 and 1 thus
// gets an entry holding the blended colour there.
void OptimizedGradient::Build(const Gradient& gradient)
{
    float t[kMaxKeys];
    int n = 0;
    auto addTime = [&](uint16_t time)
    {
        float v = time / 65535.0f;
        for (int i = 0; i < n; ++i)
            if (t[i] == v)
                return;
        t[n++] = v;
    };
    for (int i = 0; i < ClampedKeyCount(gradient.m_NumColorKeys); ++i)
        addTime(gradient.m_ColorTimes[i]);
    for (int i = 0; i < ClampedKeyCount(gradient.m_NumAlphaKeys); ++i)
        addTime(gradient.m_AlphaTimes[i]);
    // Fixed keys own the span ending at their time, so each entry moves back one 16-bit step. A
    // key at 0.5 is then sampled just before 0.5, where Evaluate still gives its colour.
    if (gradient.m_Mode == kGradientModeFixed)
        for (int i = 0; i < n; ++i)
            t[i] -= 1.0f / 65535.0f;
    std::sort(t, t + n);
    // The table must end at exactly 1. With room left an entry is appended, even if the last one
    // is already 1; a full table has its last time overwritten instead. The default gradient
    // yields times 0, 1, 1. With no keys at all, the append still leaves one entry, so t[n - 1] is
    // valid.
    if (n < kMaxKeys)
        t[n++] = 1.0f;
    t[n - 1] = 1.0f;

    count = (uint32_t)n;
    for (int i = 0; i < n; ++i)
    {
        times[i] = t[i];
        colors[i] = PackColor32(gradient.Evaluate(t[i]));
        // Storing the reciprocal lets evaluation multiply instead of divide. Entry 0 ends no
        // segment, and the lower bound keeps two entries at the same time from dividing by zero.
        invLengths[i] = i == 0 ? 0.0f : 1.0f / std::max(t[i] - t[i - 1], 0.000001f);
    }
    // Slots past count repeat the last colour, so the whole table has defined contents.
    for (int i = n; i < kMaxKeys; ++i)
    {
        times[i] = 1.0f;
        colors[i] = colors[n - 1];
        invLengths[i] = 0.0f;
    }
}

namespace
{
    // Times scaled to the 16-bit key scale; NaN gives 0, as in the one-time forms.
    Lanes4f GradientKeyScale(Lanes4f time)
    {
        return SelectLanes(time == time, time * 65535.0f, SplatLanes(0.0f));
    }

    Lanes4f ClampToKeyRange_x4(Lanes4f s, const uint16_t* times, int count)
    {
        const Lanes4f lo = SplatLanes((float)times[0]), hi = SplatLanes((float)times[count - 1]);
        s = SelectLanes(s < lo, lo, s);
        return SelectLanes(s > hi, hi, s);
    }

    // The first key index from `first` at which some lane has s <= time; count - 1 when
    // none has (only corrupt, unsorted times get there).
    int FirstKeyAnyLaneReaches(const uint16_t* times, int first, int count, Lanes4f s)
    {
        for (int j = first; j < count; ++j)
            if (AnyLane(s <= SplatLanes((float)times[j])))
                return j;
        return count - 1;
    }

    // One channel set of the blend: `channel(j)` reads key j's values into the lanes'
    // outputs for the lanes in `take`, blended by f.
    template <class Blend> void WalkBlendKeys(const uint16_t* times, int count, Lanes4f s, Blend&& blend)
    {
        const Lanes4f sc = ClampToKeyRange_x4(s, times, count);
        // Lanes stay active until the walk reaches the segment that contains their time.
        Lanes4i active = Lanes4i{-1, -1, -1, -1};
        for (int j = FirstKeyAnyLaneReaches(times, 1, count, sc); j < count && AnyLane(active); ++j)
        {
            const float t0 = times[j - 1], t1 = times[j];
            const Lanes4f f = MinLanes((sc - t0) / std::max(t1 - t0, 0.000001f), SplatLanes(1.0f));
            // Active lanes whose time lies further on get a provisional value here, which a later
            // segment replaces. For keys at 0, 20 and 60 and lanes at 10 and 50, j = 1 writes
            // both, then j = 2 rewrites only the second with f = 30 / 40 = 0.75.
            blend(j, f, active);
            // The last key ends every lane (the one-time form falls back to it).
            active = j + 1 < count ? active & (SplatLanes(t1) < sc) : Lanes4i{0, 0, 0, 0};
        }
    }

    // Hands each lane to take once, at the first key whose time is not below the lane's. The last
    // key stops all lanes that remain.
    template <class Take> void WalkFixedKeys(const uint16_t* times, int count, Lanes4f s, Take&& take)
    {
        const Lanes4f sc = ClampToKeyRange_x4(s, times, count);
        Lanes4i active = Lanes4i{-1, -1, -1, -1};
        for (int j = FirstKeyAnyLaneReaches(times, 0, count, sc); j < count && AnyLane(active); ++j)
        {
            const Lanes4i stops = j + 1 < count ? sc <= SplatLanes((float)times[j]) : Lanes4i{-1, -1, -1, -1};
            take(j, active & stops);
            active &= ~stops;
        }
    }
} // namespace

// Four-lane form of EvaluateBlend. The select in each callback preserves lanes that finished in an
// earlier segment.
ColorRGBAf_x4 Gradient::EvaluateBlend_x4(Lanes4f time) const
{
    const Lanes4f one = SplatLanes(1.0f);
    ColorRGBAf_x4 out{one, one, one, one};
    const Lanes4f s = GradientKeyScale(time);
    const int n = ClampedKeyCount(m_NumColorKeys);
    if (n >= 2)
        WalkBlendKeys(m_ColorTimes, n, s,
                      [&](int j, Lanes4f f, Lanes4i active)
                      {
                          const ColorRGBAf& a = m_Keys[j - 1];
                          const ColorRGBAf& b = m_Keys[j];
                          out.r = SelectLanes(active, a.r + f * (b.r - a.r), out.r);
                          out.g = SelectLanes(active, a.g + f * (b.g - a.g), out.g);
                          out.b = SelectLanes(active, a.b + f * (b.b - a.b), out.b);
                      });
    const int m = ClampedKeyCount(m_NumAlphaKeys);
    if (m >= 2)
        WalkBlendKeys(m_AlphaTimes, m, s,
                      [&](int j, Lanes4f f, Lanes4i active)
                      {
                          const float a = m_Keys[j - 1].a, b = m_Keys[j].a;
                          out.a = SelectLanes(active, a + f * (b - a), out.a);
                      });
    return out;
}

ColorRGBAf_x4 Gradient::EvaluateFixed_x4(Lanes4f time) const
{
    const Lanes4f one = SplatLanes(1.0f);
    ColorRGBAf_x4 out{one, one, one, one};
    const Lanes4f s = GradientKeyScale(time);
    const int n = ClampedKeyCount(m_NumColorKeys);
    if (n >= 2)
        WalkFixedKeys(m_ColorTimes, n, s,
                      [&](int k, Lanes4i take)
                      {
                          out.r = SelectLanes(take, SplatLanes(m_Keys[k].r), out.r);
                          out.g = SelectLanes(take, SplatLanes(m_Keys[k].g), out.g);
                          out.b = SelectLanes(take, SplatLanes(m_Keys[k].b), out.b);
                      });
    const int m = ClampedKeyCount(m_NumAlphaKeys);
    if (m >= 2)
        WalkFixedKeys(m_AlphaTimes, m, s,
                      [&](int k, Lanes4i take) { out.a = SelectLanes(take, SplatLanes(m_Keys[k].a), out.a); });
    return out;
}

ColorRGBAf_x4 Gradient::Evaluate_x4(Lanes4f time) const
{
    return m_Mode != kGradientModeBlend ? EvaluateFixed_x4(time) : EvaluateBlend_x4(time);
}

Lanes4u Gradient::EvaluateBlendPacked_x4(Lanes4f time) const
{
    const ColorRGBAf_x4 c = EvaluateBlend_x4(time);
    return PackColor32_x4(c.r, c.g, c.b, c.a);
}

Lanes4u Gradient::EvaluateFixedPacked_x4(Lanes4f time) const
{
    const ColorRGBAf_x4 c = EvaluateFixed_x4(time);
    return PackColor32_x4(c.r, c.g, c.b, c.a);
}

namespace
{
    // Caps the table's count at its capacity, as ClampedKeyCount does for the gradient.
    uint32_t OptimizedGradientCount(const OptimizedGradient& table)
    {
        return table.count < (uint32_t)OptimizedGradient::kMaxKeys ? table.count
                                                                   : (uint32_t)OptimizedGradient::kMaxKeys;
    }
} // namespace

// Blends packed colours with integer weights. Fewer than two entries form no segment, so the
// result is opaque white.
Lanes4u OptimizedGradient::EvaluateBlend_x4(Lanes4f t) const
{
    const uint32_t n = OptimizedGradientCount(*this);
    if (n < 2)
        return SplatLanes(0xFFFFFFFFu);
    // Times past the last entry's keep its colour: their blend weight would pass 255.
    Lanes4u out = SplatLanes(colors[n - 1]);
    // Skips the segments that end before every lane's time. If no lane reaches an entry, j becomes
    // n, the walk is skipped and the last colour stands.
    uint32_t j = 1;
    while (j < n && !AnyLane(t <= SplatLanes(times[j])))
        ++j;
    Lanes4i active = ~(SplatLanes(times[n - 1]) < t);
    const Lanes4f zero = SplatLanes(0.0f), one = SplatLanes(1.0f), most = SplatLanes(255.0f);
    for (; j < n && AnyLane(active); ++j)
    {
        // Every lane still walking takes this segment's blend, so a time exactly at the last
        // entry's (1) ends on the blend into it: on the last colour itself only through the
        // key appended at 1, which a table of sixteen distinct times lacks.
        const Lanes4f d = MinLanes(MaxLanes(t - times[j - 1], zero), one);
        // The weight runs from 0 to 255. Between entries at 0.25 and 0.75, time 0.5 gives 0.25 * 2
        // * 255 = 127.5, truncated to 127. The cap holds down lanes that lie beyond this segment,
        // whose weight would otherwise exceed a byte.
        const Lanes4u w = TruncateToLanes4u(MinLanes(d * invLengths[j] * 255.0f, most));
        out = SelectLanes(active, LerpColor32_x4(SplatLanes(colors[j - 1]), SplatLanes(colors[j]), w), out);
        // A lane exactly on an inner entry stays active and moves to the next segment, where
        // weight 0 reproduces that entry's colour.
        active &= ~(SplatLanes(times[j]) > t);
    }
    return out;
}

// Each lane takes the colour of the first entry whose time is greater than its own, and lanes at
// or past the last entry keep the last colour. One entry is enough here, so only an empty table
// gives white.
Lanes4u OptimizedGradient::EvaluateFixed_x4(Lanes4f t) const
{
    const uint32_t n = OptimizedGradientCount(*this);
    if (n == 0)
        return SplatLanes(0xFFFFFFFFu);
    Lanes4u out = SplatLanes(colors[n - 1]);
    uint32_t j = 0;
    while (j < n && !AnyLane(t < SplatLanes(times[j])))
        ++j;
    Lanes4i active = Lanes4i{-1, -1, -1, -1};
    for (; j < n && AnyLane(active); ++j)
    {
        const Lanes4i done = active & (SplatLanes(times[j]) > t);
        out = SelectLanes(done, SplatLanes(colors[j]), out);
        active &= ~done;
    }
    return out;
}

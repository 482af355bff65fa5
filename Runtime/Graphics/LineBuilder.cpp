/*
 * Builds a line's triangle strip in two passes. PrepareLinePoints moves the points into build
 * space and fills per-entry arrays with sides, segment lengths and join offsets. BuildLine then
 * walks the points in order, works out width, colour and u for each, and sends vertex pairs
 * through LineVertexWriter, leaving rounded joins to WriteCornerFan and line ends to WriteCap.
 * GetLineVertexCount and GetLineVertexStride restate the counts and layout of that second pass, so
 * a change to what is written must be made in both places.
 */
#include "Runtime/Graphics/LineBuilder.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    struct LineVec2
    {
        float x, y;
    };
    struct LineVec4
    {
        float x, y, z, w;
    };

    inline LineVec2 operator+(LineVec2 a, LineVec2 b)
    {
        return {a.x + b.x, a.y + b.y};
    }
    inline LineVec2 operator-(LineVec2 a, LineVec2 b)
    {
        return {a.x - b.x, a.y - b.y};
    }
    inline LineVec2 operator-(LineVec2 a)
    {
        return {-a.x, -a.y};
    }
    inline LineVec2 operator*(LineVec2 a, float s)
    {
        return {a.x * s, a.y * s};
    }
    inline float LineDot(LineVec2 a, LineVec2 b)
    {
        return a.x * b.x + a.y * b.y;
    }
    inline LineVec4 operator-(const LineVec4& a, const LineVec4& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    inline float LineLengthSq(const LineVec4& a)
    {
        return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
    }
    // A NaN comes out as NaN: both comparisons fail, and std::max and std::min then return their
    // first argument.
    inline float LineClamp(float v, float lo, float hi)
    {
        return std::min(std::max(v, lo), hi);
    }
    // Counter-clockwise for a positive angle: (0, 1) turned by 90 degrees gives (-1, 0).
    inline LineVec2 LineRotate(LineVec2 v, float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        return {v.x * c - v.y * s, v.x * s + v.y * c};
    }

    // Magnitude raised to at least 0.01, sign kept (zero counts as positive): keeps the
    // viewer-facing cross product away from zero when the point sits on an axis.
    inline float LineAwayFromZero(float v)
    {
        return v < 0.0f ? std::min(v, -0.01f) : std::max(v, 0.01f);
    }

    // Slope of the segment that side vector `a` is perpendicular to: side (0, 1) gives 0. A side
    // with y = 0 belongs to a vertical segment; the division gives an infinity, which the clamp
    // turns into a finite 100000 of either sign so that lines can still be intersected.
    inline float LineSlopeOf(LineVec2 a)
    {
        return LineClamp(-a.x / a.y, -100000.0f, 100000.0f);
    }

    // Views into one block of scratch memory owned by BuildLine. Index i of sides, segmentLengths
    // and lengthRatios describes the segment from entry i - 1 to entry i, with index 0 borrowing
    // the direction of segment 1. A join at entry i lies between sides[i] and sides[i + 1], and
    // its offset is corners[i - 1].
    struct LineBuildData
    {
        LineVec4* positions;
        float* segmentLengths;
        float* lengthRatios;
        LineVec2* sides;
        LineVec2* corners;
        int32_t numCornerVertices;
        int32_t numCapVertices;
        uint64_t count;
        int32_t alignment;
        bool loop;
    };

    LineVec4 LineToBuildSpace(const Matrix4x4f& m, const Vector3f& p)
    {
        Vector4f r = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        return {r.x, r.y, r.z, r.w};
    }

    // Side vectors, segment lengths and corner offsets of every working entry; returns the
    // line's total length.
    float PrepareLinePoints(LineBuildData& data, const LineParameters& params, const Matrix4x4f& pointToBuild,
                            const Vector3f* positions, int pointCount)
    {
        const int E = (int)data.count;
        LineVec4* entry = data.positions;
        if (!data.loop)
        {
            for (int k = 0; k < pointCount; ++k)
                entry[k] = LineToBuildSpace(pointToBuild, positions[k]);
        }
        else
        {
            // A loop is padded with neighbours at both ends so that the seam is handled like any
            // other join. Four positions P0..P3 come with pointCount 5 and fill seven entries: P3
            // P0 P1 P2 P3 P0 P1. Entries 1 to 5 are the points that get vertices.
            for (int k = 0; k <= pointCount - 2; ++k)
                entry[k + 1] = LineToBuildSpace(pointToBuild, positions[k]);
            entry[0] = entry[pointCount - 1];
            entry[pointCount] = entry[1];
            entry[pointCount + 1] = entry[2];
        }

        // Taken from the multiplier alone; the width curve and per-point widths play no part in
        // deciding what counts as a short segment.
        const float twiceWidth = 2.0f * params.widthMultiplier;
        float total = 0.0f;
        LineVec4 lastDirection = {1.0f, 0.0f, 0.0f, 0.0f};
        bool haveLastDirection = false;
        for (int i = 0; i < E; ++i)
        {
            // Entry 0 has no segment before it, so it uses the one from entry 0 to entry 1. The
            // direction `d` points backwards, from the current entry to the previous one.
            const int j = std::max(i, 1);
            LineVec4 d = entry[j - 1] - entry[j];
            const float length = std::sqrt(LineLengthSq(d));
            // The padding segments of a loop repeat real ones and must not add to the length. In
            // the seven-entry example, i = 2..5 counts the four edges once each.
            const bool counted = data.loop ? (i >= 2 && i < E - 1) : (i > 0);
            data.segmentLengths[i] = counted ? length : 0.0f;
            if (counted)
                total += length;
            // With a multiplier of 0 this is infinity, or NaN when the xy length is 0 as well; the
            // uses below are arranged to cope with both.
            data.lengthRatios[i] = std::sqrt(d.x * d.x + d.y * d.y) / twiceWidth;

            // A segment shorter than about 0.001 gives no dependable direction. The following
            // segment is tried first, then the last usable direction, then +x, so that the side
            // below is not built from a near-zero vector.
            if (LineLengthSq(d) < 1e-6f)
            {
                if (j < E - 1)
                    d = entry[j] - entry[j + 1];
                if (LineLengthSq(d) < 1e-6f)
                    d = haveLastDirection ? lastDirection : LineVec4{1.0f, 0.0f, 0.0f, 0.0f};
            }
            if (LineLengthSq(d) >= 1e-6f)
            {
                lastDirection = d;
                haveLastDirection = true;
            }

            LineVec2 side;
            if (data.alignment == kLineAlignmentView)
            {
                const float vx = LineAwayFromZero(entry[i].x), vy = LineAwayFromZero(entry[i].y),
                            vz = LineAwayFromZero(entry[i].z);
                // The x and y of the cross product of the point with the direction, the viewer
                // being at the build-space origin. Its sign flips when the point's z changes sign,
                // which WriteCap and WriteCornerFan compensate for.
                side = {vy * d.z - vz * d.y, vz * d.x - vx * d.z};
            }
            else
            {
                side = {d.y, -d.x};
            }
            const float sideLength = std::sqrt(LineDot(side, side));
            // A segment along the view ray (or the z axis in transform-Z alignment) has no
            // side of its own; any unit vector keeps the geometry finite.
            data.sides[i] = sideLength > 0.0f ? side * (1.0f / sideLength) : LineVec2{1.0f, 0.0f};

            // On segments shorter than twice the width, the sides at both ends are pulled towards
            // their mean, which softens abrupt turns between closely spaced points.
            if (i > 0 && length < twiceWidth && (!data.loop || i < E - 2))
            {
                const LineVec2 m = (data.sides[i - 1] + data.sides[i]) * 0.5f;
                // Ratios up to 0.5 give 0, so both sides become the mean; a ratio of 0.75 gives
                // 0.5, half way; at 1 the sides would stay as they are.
                const float k = 2.0f * std::max(data.lengthRatios[i] - 0.5f, 0.0f);
                LineVec2* targets[2] = {&data.sides[i - 1], &data.sides[i]};
                for (LineVec2* target : targets)
                {
                    const LineVec2 blended = m + (*target - m) * k;
                    const float sq = LineDot(blended, blended);
                    // Opposite sides average to zero and cannot be normalised, so the target then
                    // keeps its previous value.
                    if (sq > 1e-30f)
                        *target = blended * (1.0f / std::sqrt(sq));
                }
            }
        }

        for (int k = 0; k + 2 < E; ++k)
        {
            const LineVec2 a = data.sides[k + 1];
            const LineVec2 b = data.sides[k + 2];
            const float m1 = LineSlopeOf(a), m2 = LineSlopeOf(b);
            LineVec2 c;
            // Equal slopes have no single intersection; the join then uses the plain offset
            // opposite the side, as on a straight line.
            if (std::fabs(m1 - m2) < 1e-5f)
            {
                c = -a;
            }
            else
            {
                // Each segment's edge is the line through minus its side with the segment's slope,
                // in units of half a width around the point. For sides (0, 1) and (-1, 0) the
                // edges are y = -1 and, nearly, x = 1, so p is about (1, -1), the outer corner of
                // a right angle.
                const float c1 = -a.y + m1 * a.x;
                const float c2 = -b.y + m2 * b.x;
                LineVec2 p;
                p.x = (c2 - c1) / (m1 - m2);
                p.y = c1 + m1 * p.x;
                const LineVec2 ba = b - a, nba = -b - a;
                // Fades from the plain offset to the mitre as the sides part, because the
                // intersection is ill-conditioned when they are nearly parallel or nearly
                // opposite. The factor reaches 1 once the squared difference is 0.02, about 8
                // degrees.
                const float f = std::min(LineClamp(50.0f * LineDot(ba, ba), 0.0f, 1.0f),
                                         LineClamp(50.0f * LineDot(nba, nba), 0.0f, 1.0f));
                c = (p + a) * f - a;
            }
            // Mitre reach in half widths: 3 for a ratio of 1 or more, down to 1 for a ratio of a
            // third or less. The argument order matters: std::max returns its first argument when
            // the second is NaN, so a NaN ratio yields 1.
            const float limit = std::max(1.0f, 3.0f * LineClamp(data.lengthRatios[k], 0.0f, 1.0f));
            const float sq = LineDot(c, c);
            if (sq > limit * limit)
                c = c * (limit / std::sqrt(sq));
            data.corners[k] = c;
        }
        // Kept above zero because BuildLine divides by it, even when all points coincide.
        return std::max(total, 1e-6f);
    }

    struct LinePointStyle
    {
        uint8_t color[4];
        float u;
    };

    // Holds references to the caller's output pointer and matrix, so both must outlive it. Each
    // Write moves that pointer on by one vertex, 24 or 52 bytes.
    class LineVertexWriter
    {
      public:
        LineVertexWriter(uint8_t*& out, const Matrix4x4f& buildToOutput, bool lit)
            : m_Out(out), m_Matrix(buildToOutput), m_Lit(lit)
        {
            // One normal serves the whole line, so it is fetched once.
            m_Normal = buildToOutput.GetAxisZ();
        }

        // `tangentSide` is the side vector the tangent is derived from (lit layout only).
        void Write(LineVec2 xy, float z, float v, const LinePointStyle& style, LineVec2 tangentSide)
        {
            const Vector3f p = m_Matrix.MultiplyPoint3(Vector3f(xy.x, xy.y, z));
            uint8_t* o = m_Out;
            std::memcpy(o, &p, 12);
            o += 12;
            if (m_Lit)
            {
                std::memcpy(o, &m_Normal, 12);
                o += 12;
                // Turns the side by -90 degrees, which yields the direction of travel when the
                // side is on the left: (0, 1) becomes (1, 0).
                const Vector3f t = m_Matrix.MultiplyVector3(Vector3f(tangentSide.y, -tangentSide.x, 0.0f));
                const float tangent[4] = {t.x, t.y, t.z, 1.0f};
                std::memcpy(o, tangent, 16);
                o += 16;
            }
            std::memcpy(o, style.color, 4);
            o += 4;
            const float uv[2] = {style.u, v};
            std::memcpy(o, uv, 8);
            o += 8;
            m_Out = o;
        }

      private:
        uint8_t*& m_Out;
        const Matrix4x4f& m_Matrix;
        bool m_Lit;
        Vector3f m_Normal;
    };

    const float kLinePi = 3.14159265358979323846f;

    // Writes capVertices + 2 pairs of rim and centre, the rim sweeping half a turn from +s to -s
    // around the point. Three cap vertices give steps of 45 degrees and 10 vertices.
    void WriteCap(LineVertexWriter& writer, const LineVec4& p, LineVec2 s, float h, int capVertices, bool isEndCap,
                  const LinePointStyle& style)
    {
        // The sweep must bulge away from the line. In view alignment, a point on the z axis with
        // travel along +x has side (0, 1) at z = -5 but (0, -1) at z = 5, so the turning direction
        // and the order within each pair switch with the sign of z.
        const bool reversed = isEndCap ? (p.z <= 0.0f) : (p.z > 0.0f);
        float step = kLinePi / (float)(capVertices + 1);
        if (reversed)
            step = -step;
        const LineVec2 centre = {p.x, p.y};
        for (int i = 0; i <= capVertices + 1; ++i)
        {
            const LineVec2 rim = centre + LineRotate(s, (float)i * step) * h;
            const float v = (float)i / (float)(capVertices + 1);
            if (!reversed)
            {
                writer.Write(rim, p.z, v, style, s);
                writer.Write(centre, p.z, 0.5f, style, s);
            }
            else
            {
                writer.Write(centre, p.z, 0.5f, style, s);
                writer.Write(rim, p.z, v, style, s);
            }
        }
    }

    // Keeps the inner vertex fixed and sweeps the outer one from side s0 to s1 in C steps, writing
    // C + 1 pairs. C must be at least 1, since it divides the angle.
    void WriteCornerFan(LineVertexWriter& writer, const LineBuildData& data, int i, const LineVec4& p, float w, float h,
                        const LinePointStyle& style)
    {
        const int C = data.numCornerVertices;
        const LineVec2 s0 = data.sides[i], s1 = data.sides[i + 1];
        float delta = std::atan2(s1.y, s1.x) - std::atan2(s0.y, s0.x);
        // Takes the shorter way round: angles of 90 and -180 degrees differ by -270, which becomes
        // a turn of 90.
        if (delta < -kLinePi)
            delta += 2.0f * kLinePi;
        else if (delta > kLinePi)
            delta -= 2.0f * kLinePi;
        // Picks the inner side of the turn. For a left turn at (10, 0) with corner offset (1, -1),
        // h = 0.5 and z = 0, sigma is -1 and q is (9.5, 0.5).
        float sigma = delta >= 0.0f ? -1.0f : 1.0f;
        if (p.z > 0.0f)
            sigma = -sigma;
        const LineVec2 q = LineVec2{p.x, p.y} + data.corners[i - 1] * (sigma * h);
        const float r = sigma * w;
        // The closing point of a loop writes this corner in full; the first point only
        // starts the strip from its last pair so the seam is covered once.
        const int first = (data.loop && i == 1) ? C : 0;
        for (int j = first; j <= C; ++j)
        {
            const float alpha = (float)j * delta / (float)C;
            const LineVec2 o = q + LineRotate(s0, alpha) * r;
            // Whichever vertex lies on the minus-side edge goes first with v = 1, so the fan joins
            // the strip in the same order as ordinary pairs. Both branches pass a tangent side
            // that points along the rotated side.
            if (r < 0.0f)
            {
                writer.Write(o, p.z, 1.0f, style, q - o);
                writer.Write(q, p.z, 0.0f, style, q - o);
            }
            else
            {
                writer.Write(q, p.z, 1.0f, style, o - q);
                writer.Write(o, p.z, 0.0f, style, o - q);
            }
        }
    }
} // namespace

// The curve gets its key here; the other settings come from the member initialisers, so the shadow
// bias starts at 0 and not at the 0.5 of Reset.
LineParameters* LineParameters::Create(MemLabelId label)
{
    LineParameters* block = KOLVI_NEW(LineParameters, label)(label);
    Keyframe one(0.0f, 1.0f);
    block->widthCurve.SetKeysAndSort(&one, 1);
    return block;
}

// A setting added to the struct has to be added here too, or copies made through this function
// would keep their default for it.
void LineParameters::CopyContentsFrom(const LineParameters& other)
{
    widthMultiplier = other.widthMultiplier;
    widthCurve = other.widthCurve;
    colorGradient = other.colorGradient;
    numCornerVertices = other.numCornerVertices;
    numCapVertices = other.numCapVertices;
    alignment = other.alignment;
    textureMode = other.textureMode;
    shadowBias = other.shadowBias;
    generateLightingData = other.generateLightingData;
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    Keyframe one(0.0f, 1.0f);
    widthCurve.SetKeysAndSort(&one, 1);
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentView;
    textureMode = kLineTextureModeStretch;
    shadowBias = 0.5f;
    generateLightingData = false;
}

void LineParameters::CheckConsistency()
{
    // Written as "keep only when above 0" so that NaN fails the test too.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    if (!(shadowBias > 0.0f))
        shadowBias = 0.0f;
    numCornerVertices = std::min(std::max(numCornerVertices, 0), 90);
    numCapVertices = std::min(std::max(numCapVertices, 0), 90);
}

float LineParameters::GetStartWidth() const
{
    return widthCurve.GetKeyCount() > 0 ? widthCurve.GetKey(0).value * widthMultiplier : 0.0f;
}

float LineParameters::GetEndWidth() const
{
    const int count = widthCurve.GetKeyCount();
    return count > 0 ? widthCurve.GetKey(count - 1).value * widthMultiplier : 0.0f;
}

// With a multiplier of 2, a width of 3 is stored as 1.5, and GetStartWidth multiplies it back to
// 3.
void LineParameters::SetStartWidth(float width)
{
    const float value = width / widthMultiplier;
    if (widthCurve.GetKeyCount() == 0)
        widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, value));
    else
    {
        widthCurve.GetKey(0).value = value;
        widthCurve.InvalidateCache();
    }
}

// A single key is left alone as the start of the curve, so setting the end width does not also
// change the start.
void LineParameters::SetEndWidth(float width)
{
    const float value = width / widthMultiplier;
    if (widthCurve.GetKeyCount() >= 2)
    {
        widthCurve.GetKey(widthCurve.GetKeyCount() - 1).value = value;
        widthCurve.InvalidateCache();
    }
    else
        widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, value));
}

uint32_t GetLineVertexStride(const LineParameters& parameters)
{
    return parameters.generateLightingData ? 52 : 24;
}

// Open lines have n - 2 joins, each with c extra pairs. Three points with four corner vertices
// give 6 + 8 = 14. The subtraction is unsigned, so it relies on the minimum of two points.
uint32_t GetLineVertexCount(const LineParameters& parameters, int pointCount, bool loop)
{
    const uint32_t n = (uint32_t)pointCount;
    const uint32_t c = (uint32_t)std::max(parameters.numCornerVertices, 0);
    // The first point writes one pair and the other n - 1 write c + 1. A triangle (n = 4) with c =
    // 2 gives 8 + 12 = 20. Caps are left out because a loop has no ends.
    if (loop)
        return 2 * n + 2 * c * (n - 1);
    uint32_t count = 2 * n + 2 * c * (n - 2);
    if (parameters.numCapVertices >= 1)
        count += 4 * (uint32_t)parameters.numCapVertices + 8;
    return count;
}

void BuildLine(uint8_t*& output, const LineParameters& parameters, const Matrix4x4f& pointToBuild,
               const Matrix4x4f& buildToOutput, const Vector3f* positions, const float* widths, int pointCount,
               bool loop, float depthOffset)
{
    const int E = loop ? pointCount + 2 : pointCount;
    // One block holds all five arrays, the most strictly aligned element type first. Corners need
    // two entries fewer, as the first and last entries have no join.
    const size_t bytes =
        sizeof(LineVec4) * E + sizeof(float) * E * 2 + sizeof(LineVec2) * E + sizeof(LineVec2) * std::max(E - 2, 0);
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));

    LineBuildData data;
    data.positions = reinterpret_cast<LineVec4*>(block);
    data.segmentLengths = reinterpret_cast<float*>(data.positions + E);
    data.lengthRatios = data.segmentLengths + E;
    data.sides = reinterpret_cast<LineVec2*>(data.lengthRatios + E);
    data.corners = data.sides + E;
    data.numCornerVertices = parameters.numCornerVertices;
    data.numCapVertices = parameters.numCapVertices;
    data.count = (uint64_t)E;
    data.alignment = parameters.alignment;
    data.loop = loop;

    const float total = PrepareLinePoints(data, parameters, pointToBuild, positions, pointCount);

    LineVertexWriter writer(output, buildToOutput, parameters.generateLightingData);
    // A local cache: the curve's own caches are not safe to share between jobs.
    AnimationCurve::Cache curveCache;
    const int mode = parameters.textureMode;
    const bool perSegment = mode == kLineTextureModeDistributePerSegment || mode == kLineTextureModeRepeatPerSegment;
    const int firstPoint = loop ? 1 : 0;
    const int lastPoint = loop ? E - 2 : pointCount - 1;
    float distance = 0.0f;
    for (int i = firstPoint, n = 0; i <= lastPoint; ++i, ++n)
    {
        float s;
        if (perSegment)
        {
            // Spaces points evenly by index, whatever their distance: five open points give 0,
            // 0.25, 0.5, 0.75 and 1.
            s = (float)i / (float)(E - 1);
        }
        else
        {
            distance += data.segmentLengths[i];
            s = distance / total;
        }
        const float t = LineClamp(s, 0.0f, 1.0f);
        LinePointStyle style;
        if (mode == kLineTextureModeTile)
            style.u = s * total;
        else if (mode == kLineTextureModeRepeatPerSegment)
            style.u = s * (float)(E - 1);
        else
            style.u = s;
        const ColorRGBAf color = parameters.colorGradient.Evaluate(t);
        const float channels[4] = {color.r, color.g, color.b, color.a};
        for (int c = 0; c < 4; ++c)
            style.color[c] = (uint8_t)(LineClamp(channels[c], 0.0f, 1.0f) * 255.0f + 0.5f);

        // `n` counts built points from 0 while `i` starts at 1 for a loop, so `widths` also needs
        // a value for the closing point.
        const float pointWidth = widths ? widths[n] : 1.0f;
        const float w = parameters.widthCurve.Evaluate(t, &curveCache) * parameters.widthMultiplier * pointWidth;
        const float h = w * 0.5f;
        // Done after the sides and corners were computed, so the shift does not bend them; the
        // sign tests on z in caps and fans do see the shifted value.
        data.positions[i].z += w * depthOffset;
        const LineVec4 p = data.positions[i];
        const LineVec2 centre = {p.x, p.y};
        const LineVec2 side = data.sides[std::min(i + 1, E - 1)];

        // Holds for every point of a loop, whose range stops short of the padding entries, so
        // loops get no caps.
        if (i > 0 && i < E - 1)
        {
            if (data.numCornerVertices >= 1)
            {
                WriteCornerFan(writer, data, i, p, w, h, style);
            }
            else
            {
                const LineVec2 corner = data.corners[i - 1];
                writer.Write(centre + corner * h, p.z, 1.0f, style, side);
                writer.Write(centre - corner * h, p.z, 0.0f, style, side);
            }
            continue;
        }
        const bool caps = data.numCapVertices >= 1;
        // The start cap precedes the point's own pair and the end cap follows it, keeping the
        // strip continuous from one end to the other.
        if (caps && i == 0)
            WriteCap(writer, p, side, h, data.numCapVertices, false, style);
        writer.Write(centre - side * h, p.z, 1.0f, style, side);
        writer.Write(centre + side * h, p.z, 0.0f, style, side);
        if (caps && i == E - 1)
            WriteCap(writer, p, side, h, data.numCapVertices, true, style);
    }

    MemFree(block, kMemTempAlloc);
}

#pragma once
// LineBuilder: turns the points of one line or trail into the vertices of a single
// triangle strip (two vertices per point, extra pairs filling corners, optional
// half-circle caps), with width, colour and texture coordinate varying along the line.
//
// Storage and ownership: LineParameters is one heap block under its owner's memory
// label, reference-counted and copy-on-write. The renderer holds one reference and every
// geometry job building from it holds another; a writer calls Unshare first so that a
// job never sees the block change. BuildLine keeps its working arrays in one temporary
// allocation freed before it returns.
//
// Threading: BuildLine runs on job workers, several lines at once; it only reads the
// parameters and writes its own region of the output. Reference counts are atomic.
//
// Failure: none. The caller guarantees at least two points and an output buffer of
// GetLineVertexCount vertices of GetLineVertexStride bytes.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CopyOnWriteRecord.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <atomic>
#include <cstdint>

enum LineTextureMode : int32_t
{
    kLineTextureModeStretch = 0,
    kLineTextureModeTile = 1,
    kLineTextureModeDistributePerSegment = 2,
    kLineTextureModeRepeatPerSegment = 3,
};

enum LineAlignment : int32_t
{
    kLineAlignmentView = 0,
    kLineAlignmentTransformZ = 1,
};

struct LineParameters : CopyOnWriteRecord<LineParameters>
{
    // A block with one reference and plain defaults: width 1 everywhere, white, mitred
    // corners, no caps, facing the viewer, stretched texture. Owners set their own.
    static LineParameters* Create(MemLabelId label);

    // The settings of a new line or trail component: width 1 (one curve key (0, 1)), opaque
    // white from start to end, no corner or cap vertices, facing the viewer, stretched
    // texture, shadow bias 0.5, no lighting data.
    void Reset();
    // Repairs stored values: a width multiplier that is not above 0 (NaN included) and a
    // shadow bias that is not above 0 become 0; corner and cap vertex counts are clamped to
    // 0..90.
    void CheckConsistency();

    // The first and last key of the width curve times the multiplier (0 without keys).
    float GetStartWidth() const;
    float GetEndWidth() const;
    // Stores width / multiplier as the first key's value (adding a key at 0 to an empty
    // curve).
    void SetStartWidth(float width);
    // Stores width / multiplier as the last key's value when the curve has two keys or more,
    // else adds a key at time 1 (which leaves a curve with a key at 1 unchanged).
    void SetEndWidth(float width);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignmentView;
    int32_t textureMode = kLineTextureModeStretch;
    float shadowBias = 0.0f;
    bool generateLightingData = false;

  private:
    friend struct CopyOnWriteRecord<LineParameters>;
    explicit LineParameters(MemLabelId label) : CopyOnWriteRecord(label) {}
    ~LineParameters() = default;
    // A deep copy of every setting.
    void CopyContentsFrom(const LineParameters& other);
};

// Bytes per vertex: 24 plain (position, RGBA8 colour, uv), 52 lit (position, normal,
// tangent, colour, uv).
uint32_t GetLineVertexStride(const LineParameters& parameters);
// Vertices BuildLine writes for `pointCount` points (for a looped line, one more than
// the positions given).
uint32_t GetLineVertexCount(const LineParameters& parameters, int pointCount, bool loop);

// Writes GetLineVertexCount vertices at `output` and advances it past them.
// `pointToBuild` takes positions into the space where sides are computed (x and y);
// `buildToOutput` takes built vertices to the space the buffer is drawn in. `widths`
// holds one factor per built point, or null for 1.0 each. A looped line reads
// pointCount - 1 positions and closes back onto the first. `depthOffset` moves each
// point's build-space z by that many widths.
void BuildLine(uint8_t*& output, const LineParameters& parameters, const Matrix4x4f& pointToBuild,
               const Matrix4x4f& buildToOutput, const Vector3f* positions, const float* widths, int pointCount,
               bool loop, float depthOffset);

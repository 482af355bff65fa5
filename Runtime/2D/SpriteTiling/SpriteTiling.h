#pragma once
// Sliced and tiled sprite geometry: the sprite cut into up to nine sections (corners keep
// their size; edges and centre stretch in sliced mode, repeat the sprite's pixels in tiled
// mode), written as quads into a renderer's own sprite mesh data.
//
// Two stages: PrepareSpriteTiling (main thread) cuts, counts, sizes the target and fills the
// record; ScheduleSpriteTilingJob runs SpriteTilingJob on a worker, which writes positions
// (x, y, 0), first texture coordinates and 16-bit indices (six per quad, one triangle
// sub-mesh). A mesh that would need more than 65,534 vertices or 196,604 indices gets one
// stretched quad instead (logged).
//
// Ownership: a prepared record holds one reference to its target; the scheduled job takes
// it over and releases it. Nothing else may touch the target until the job's fence is done.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class SharedMeshData;
class Sprite;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

// One cell of the 3x3 grid: index = column + 3 x row (columns left to right, rows bottom to
// top); positions and sizes in local units.
struct TilingSection
{
    int32_t index = 0;
    Vector2f texturePosition;
    Vector2f textureSize;
    Vector2f geometryPosition;
    Vector2f geometrySize;
};

struct SpriteTilingData
{
    SharedMeshData* target = nullptr;
    TilingSection sections[9];
    // (uA, vA) of the sprite rectangle's lower-left corner, (uB, vB) of its upper-right.
    float uvRect[4] = {};
    Vector2f spriteSize;
    float adaptiveThreshold = 0.0f;
    int32_t drawMode = kSpriteDrawModeSliced;
    int32_t sectionCount = 0;
    bool adaptive = false;
};

// borders: (left, bottom, right, top) in units.
void CalculateTilingSections(const float borders[4], const Vector2f& origin, const Vector2f& drawSize,
                             const Vector2f& spriteSize, TilingSection* sections, int32_t& sectionCount);
// Tiles per axis of a section: (1, 1) unless tiled; continuous tiling gives the fractional
// count, adaptive tiling whole tiles by the threshold.
Vector2f GetTilingSectionTileCounts(const TilingSection& section, int32_t drawMode, bool adaptive, float threshold);
void CountTilingGeometry(float adaptiveThreshold, int32_t drawMode, bool adaptive, const TilingSection* sections,
                         int32_t sectionCount, uint32_t& vertexCount, uint32_t& indexCount);
// The caller took one reference on target for the record.
bool PrepareSpriteTiling(SharedMeshData* target, const Vector2f& drawSize, int32_t drawMode, bool adaptive,
                         const Sprite& sprite, SpriteTilingData& data, float adaptiveThreshold);
bool ScheduleSpriteTilingJob(JobFence& fence, int32_t drawMode, const SpriteTilingData& data);

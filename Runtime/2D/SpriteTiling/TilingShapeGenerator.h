#pragma once
// The outline of a sliced or tiled sprite as its renderer draws it, for a 2D polygon
// collider: the sprite's own outline (local units, as drawn in simple mode) is split into
// the nine cells of its border grid, each drawn section lays its cell's pieces out once per
// tile (scaled like the drawn geometry, or cut at the section's edge for the last partial
// tile of continuous tiling), and the pieces are gathered into one multi-path outline.
// Threading: the split runs on the caller's thread, one job per section on the job system,
// the gathering once after them; the output must not be touched before the fence completes.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

typedef dynamic_array<dynamic_array<Vector2f>> TilingOutline;

// The renderer's tiling record (Runtime/2D/Renderer/SpriteRenderer.h).
struct SpriteTilingProperty;

// Appends the drawn outline's paths to `output` when `fence` completes. Paths with fewer
// than `minPointCount` points are dropped; points within `mergeDistance` of an earlier point
// of the same path are left out. The last job fills `output` on a worker: give it a label any
// thread may free (not TempAlloc, whose blocks belong to the thread that took them).
void GenerateTilingShape(JobFence& fence, const SpriteTilingProperty& property, int minPointCount,
                         const TilingOutline& input, TilingOutline& output, float mergeDistance);

/*
 * Lays a sprite outline over its sliced or tiled geometry in stages that share one
 * TilingShapeJobData. GenerateTilingShape fills that record on the calling thread: Grid assigns
 * points to cells numbered column + 3 * row from the lower left, and SplitShapeIntoSections stores
 * each cell's pieces relative to that cell's lower-left corner. The section jobs read those pieces
 * and write to the generated list of their own cell, so they take no lock. CombineTilingShapes
 * then copies the lists to the caller's outline and deletes the record. The record must be
 * complete before the jobs are scheduled.
 */
#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Intersection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    constexpr float kSplitEpsilon = 1e-5f;

    // The 3 x 3 border grid of the sprite rectangle, in the sprite's local space.
    struct Grid
    {
        // Lower-left corner of each cell, which Local subtracts. For the outer cells this is the
        // sprite's edge, not the open limit used by Clamp, so an outline point left of the sprite
        // gets a negative x in column 0.
        float colStart[3], rowStart[3];
        float colMin[3], colMax[3], rowMin[3], rowMax[3];
        float xL, xR, yB, yT;

        explicit Grid(const SpriteTilingProperty& p)
        {
            const float w = p.oldSize.x, h = p.oldSize.y;
            // The pivot is the origin of local space. A 4 x 4 sprite with pivot 0.5 and borders of
            // 1 gives x0 = -2, xL = -1 and xR = 1.
            const float x0 = -p.pivot.x * w, y0 = -p.pivot.y * h;
            xL = p.border.x - p.pivot.x * w;
            xR = w - p.border.z - p.pivot.x * w;
            yB = p.border.y - p.pivot.y * h;
            yT = h - p.border.w - p.pivot.y * h;
            const float cs[3] = {x0, xL, xR}, rs[3] = {y0, yB, yT};
            // The outer columns have no outward limit: an outline may reach past the sprite
            // rectangle, and Clamp must not pull it back to the edge.
            const float cmin[3] = {-FLT_MAX, xL, xR}, cmax[3] = {xL, xR, FLT_MAX};
            const float rmin[3] = {-FLT_MAX, yB, yT}, rmax[3] = {yB, yT, FLT_MAX};
            for (int i = 0; i < 3; ++i)
            {
                colStart[i] = cs[i];
                rowStart[i] = rs[i];
                colMin[i] = cmin[i];
                colMax[i] = cmax[i];
                rowMin[i] = rmin[i];
                rowMax[i] = rmax[i];
            }
        }
        // A coordinate exactly on a grid line belongs to the higher cell: with xL = -1, Column(-1)
        // is 1.
        int Column(float x) const { return x < xL ? 0 : (x < xR ? 1 : 2); }
        int Row(float y) const { return y < yB ? 0 : (y < yT ? 1 : 2); }
        int Cell(const Vector2f& p) const { return Column(p.x) + 3 * Row(p.y); }
        Vector2f Local(int cell, const Vector2f& p) const
        {
            return Vector2f(p.x - colStart[cell % 3], p.y - rowStart[cell / 3]);
        }
        Vector2f Clamp(int cell, const Vector2f& p) const
        {
            return Vector2f(std::clamp(p.x, colMin[cell % 3], colMax[cell % 3]),
                            std::clamp(p.y, rowMin[cell / 3], rowMax[cell / 3]));
        }
    };

    // Squared, so limits passed along with it must be squared too.
    float Distance2(const Vector2f& a, const Vector2f& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    }

    // Grows the cell with empty paths up to the index, so that path numbers in a cell match those
    // of the input; later loops have to skip the empty ones. A point within kSplitEpsilon of the
    // last or the first stored point is left out, the first because paths are closed.
    void AddSplitPoint(TilingOutline& cell, size_t path, const Vector2f& point)
    {
        while (cell.size() <= path)
            cell.push_back(dynamic_array<Vector2f>(kMemDefault));
        dynamic_array<Vector2f>& points = cell[path];
        const float limit = kSplitEpsilon * kSplitEpsilon;
        if (!points.empty() && (Distance2(points.back(), point) <= limit || Distance2(points.front(), point) <= limit))
            return;
        points.push_back(point);
    }

    void SortByDistance(dynamic_array<Vector2f>& points, const Vector2f& from)
    {
        std::sort(points.begin(), points.end(),
                  [&](const Vector2f& a, const Vector2f& b) { return Distance2(a, from) < Distance2(b, from); });
    }

    void SplitShapeIntoSections(const SpriteTilingProperty& property, const TilingOutline& input, TilingOutline* cells)
    {
        const Grid grid(property);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const dynamic_array<Vector2f>& path = input[i];
            if (path.empty())
                continue;
            // Starting from the last point makes the closing edge the first one handled. Each pass
            // stores prev but not cur, which is stored once it has become prev, so a vertex is
            // offered once.
            Vector2f prev = path.back();
            for (const Vector2f& cur : path)
            {
                const int from = grid.Cell(prev);
                AddSplitPoint(cells[from], i, grid.Local(from, prev));
                const int to = grid.Cell(cur);
                if (to != from)
                {
                    dynamic_array<Vector2f> crossings[9];
                    const int rowLo = std::min(from / 3, to / 3), rowHi = std::max(from / 3, to / 3);
                    const int colLo = std::min(from % 3, to % 3), colHi = std::max(from % 3, to % 3);
                    const float rowLines[2] = {grid.yB, grid.yT};
                    const float colLines[2] = {grid.xL, grid.xR};
                    for (int line = 0; line < 2; ++line)
                    {
                        Vector2f hit;
                        // A grid line counts only if the two ends lie on either side of it. The
                        // hit goes to the cells of both neighbouring rows, clamped to each, so a
                        // cell the edge misses still gets a corner to close its piece. In the 4 x
                        // 4 sprite with borders of 1, the edge from (1.5, -1.5) to (-1.5, 0) meets
                        // y = -1 at (0.5, -1), and cell 2 receives (1, -1).
                        if (rowLo <= line && rowHi >= line + 1 &&
                            LineSegmentIntersection(prev, cur, Vector2f(0.0f, rowLines[line]),
                                                    Vector2f(1.0f, rowLines[line]), hit))
                            for (int row = line; row <= line + 1; ++row)
                                for (int col = 0; col < 3; ++col)
                                    crossings[col + 3 * row].push_back(grid.Clamp(col + 3 * row, hit));
                    }
                    for (int line = 0; line < 2; ++line)
                    {
                        Vector2f hit;
                        if (colLo <= line && colHi >= line + 1 &&
                            LineSegmentIntersection(prev, cur, Vector2f(colLines[line], 0.0f),
                                                    Vector2f(colLines[line], 1.0f), hit))
                            for (int col = line; col <= line + 1; ++col)
                                for (int row = 0; row < 3; ++row)
                                    crossings[col + 3 * row].push_back(grid.Clamp(col + 3 * row, hit));
                    }
                    for (int cell = 0; cell < 9; ++cell)
                    {
                        // Row and column hits were collected separately; sorting by distance from
                        // prev restores their order along the edge.
                        SortByDistance(crossings[cell], prev);
                        for (const Vector2f& point : crossings[cell])
                            AddSplitPoint(cells[cell], i, grid.Local(cell, point));
                    }
                }
                prev = cur;
            }
        }
        for (int cell = 0; cell < 9; ++cell)
        {
            // A cell whose paths hold one point at most has nothing to lay out; clearing it lets
            // its section job return at once.
            bool any = false;
            for (const auto& path : cells[cell])
                any = any || path.size() > 1;
            if (!any)
                cells[cell].clear();
        }
    }

    // Allocated by GenerateTilingShape and deleted by CombineTilingShapes, so it outlives the
    // scheduling call. The cells and generated arrays are indexed by cell, sections by job number;
    // output points at the caller's outline, which must live until the last job is done.
    struct TilingShapeJobData
    {
        TilingSection sections[9];
        TilingOutline cells[9];
        SpriteTilingProperty property;
        TilingOutline* output = nullptr;
        float mergeDistance = 0.0f;
        int32_t minPointCount = 0;
        int32_t sectionCount = 0;
        TilingOutline generated[9];
    };

    bool NearAny(const dynamic_array<Vector2f>& points, const Vector2f& p, float limit2)
    {
        for (const Vector2f& q : points)
            if (Distance2(q, p) <= limit2)
                return true;
        return false;
    }

    void TilingShapeSectionJob(void* userData, unsigned s)
    {
        TilingShapeJobData& data = *static_cast<TilingShapeJobData*>(userData);
        const TilingSection& section = data.sections[s];
        const int cell = section.index;
        const TilingOutline& pieces = data.cells[cell];
        if (pieces.empty())
            return;
        const SpriteTilingProperty& property = data.property;
        const bool adaptive = property.drawMode == kSpriteDrawModeTiled && property.adaptiveTiling;
        const Vector2f counts =
            GetTilingSectionTileCounts(section, property.drawMode, adaptive, property.adaptiveTilingThreshold);
        const Vector2f texture = section.textureSize;
        Vector2f tile = section.geometrySize;
        // Adaptive tiles divide the section evenly, continuous tiles keep the texture size, and in
        // the other modes one tile has the size of the whole section.
        if (property.drawMode == kSpriteDrawModeTiled)
            tile = adaptive ? Vector2f(section.geometrySize.x / counts.x, section.geometrySize.y / counts.y) : texture;
        // Scale from texture to drawn tile. An axis with no texture size uses 1, which avoids a
        // division by zero.
        const Vector2f t(texture.x > 0.0f ? tile.x / texture.x : 1.0f, texture.y > 0.0f ? tile.y / texture.y : 1.0f);
        // Zero or negative: a texture 1 wide in a section 0.5 wide gives -0.5. Cut tiles add it to
        // points beyond the texture, which keeps their distance from the drawn edge.
        const Vector2f a(texture.x > section.geometrySize.x ? section.geometrySize.x - texture.x : 0.0f,
                         texture.y > section.geometrySize.y ? section.geometrySize.y - texture.y : 0.0f);
        const bool leftOpen = cell % 3 == 0, rightOpen = cell % 3 == 2;
        const bool bottomOpen = cell / 3 == 0, topOpen = cell / 3 == 2;
        const float merge2 = data.mergeDistance * data.mergeDistance;

        // One axis of a full tile: the part beyond an open side keeps its size.
        const auto place = [](float p, float tex, float scale, bool nearOpen)
        {
            // The result is measured from the tile's centre. With tex = 2, scale = 3 and an open
            // near side, p = -0.5 gives q = -1.5 and a result of -(1 * 3 + 0.5) = -3.5, half a
            // unit outside the tile's edge at -3; plain scaling would give -4.5.
            const float q = p - tex * 0.5f;
            if (p > tex || (p < 0.0f && nearOpen))
                return (p < 0.0f ? -1.0f : 1.0f) * (tex * 0.5f * scale + (std::fabs(q) - tex * 0.5f));
            return q * scale;
        };

        float rowOffset = 0.0f;
        for (float rows = counts.y; rows > 0.0f; rows -= 1.0f, rowOffset += tile.y)
        {
            // With counts.y = 2.5 the passes see rows = 2.5, 1.5 and 0.5, so fy is 1, 1 and 0.5.
            // Adaptive tiling has no cut tile and uses 1 throughout.
            const float fy = rows > 1.0f ? 1.0f : (adaptive ? 1.0f : rows);
            float colOffset = 0.0f;
            for (float cols = counts.x; cols > 0.0f; cols -= 1.0f, colOffset += tile.x)
            {
                const float fx = cols > 1.0f ? 1.0f : (adaptive ? 1.0f : cols);
                const Vector2f base(section.geometryPosition.x + colOffset, section.geometryPosition.y + rowOffset);
                for (const auto& path : pieces)
                {
                    if (path.empty())
                        continue;
                    dynamic_array<Vector2f> out(kMemTempJobAlloc);
                    Vector2f prev = path.back();
                    for (const Vector2f& p : path)
                    {
                        if (fx >= 1.0f && fy >= 1.0f)
                        {
                            const Vector2f position(base.x + tile.x * 0.5f + place(p.x, texture.x, t.x, leftOpen),
                                                    base.y + tile.y * 0.5f + place(p.y, texture.y, t.y, bottomOpen));
                            // Compared with every point already in the path, not just the previous
                            // one.
                            if (!NearAny(out, position, merge2))
                                out.push_back(position);
                            prev = p;
                            continue;
                        }
                        // A cut tile keeps the points within M x N and adds the places where edges
                        // meet the cut lines. For the piece (0.1, 0.1), (0.9, 0.1), (0.5, 0.9) in
                        // a middle cell cut at M = 0.5, the second point is dropped and the edge
                        // leading to it leaves (0.5, 0.1).
                        const float M = fx * tile.x, N = fy * tile.y;
                        dynamic_array<Vector2f> candidates(kMemTempJobAlloc);
                        const auto offer = [&](const Vector2f& point, bool againstCandidates)
                        {
                            // Points of one edge wait in candidates because the vertex and the cut
                            // hits must be sorted before they join the path. The vertex is offered
                            // first, while that list is empty, so only the hits are checked
                            // against it.
                            if (NearAny(out, point, merge2) ||
                                (againstCandidates && NearAny(candidates, point, merge2)))
                                return;
                            candidates.push_back(point);
                        };
                        if (p.x <= M && p.y <= N)
                        {
                            // A negative coordinate lies outside the sprite and is kept on an open
                            // side only.
                            const float x = leftOpen ? p.x : std::max(p.x, 0.0f);
                            const float y = bottomOpen ? p.y : std::max(p.y, 0.0f);
                            offer(Vector2f(base.x + x, base.y + y), false);
                        }
                        else if (rightOpen || topOpen)
                        {
                            // With tex = 1, shift = -0.5 and cut = 0.5, the value 1.2 becomes 0.7,
                            // still 0.2 past the drawn edge, 0.8 becomes 0.5, and 0.3 stays.
                            const auto adjust = [](float v, float tex, float shift, float cut)
                            { return v > tex ? v + shift : (v > cut ? cut : v); };
                            offer(Vector2f(base.x + adjust(p.x, texture.x, a.x, M),
                                           base.y + adjust(p.y, texture.y, a.y, N)),
                                  false);
                            prev = Vector2f(adjust(prev.x, texture.x, a.x, M), adjust(prev.y, texture.y, a.y, N));
                        }
                        Vector2f hit;
                        // An open side gets no cut line, since the outline may continue past it.
                        if (!rightOpen && LineSegmentIntersection(p, prev, Vector2f(M, 0.0f), Vector2f(M, 1.0f), hit))
                            offer(
                                Vector2f(base.x + std::min(hit.x, M), base.y + (topOpen ? hit.y : std::min(hit.y, N))),
                                true);
                        if (!topOpen && LineSegmentIntersection(p, prev, Vector2f(0.0f, N), Vector2f(1.0f, N), hit))
                            offer(Vector2f(base.x + (rightOpen ? hit.x : std::min(hit.x, M)),
                                           base.y + std::min(hit.y, N)),
                                  true);
                        SortByDistance(candidates, Vector2f(base.x + prev.x, base.y + prev.y));
                        for (const Vector2f& c : candidates)
                            out.push_back(c);
                        prev = p;
                    }
                    // Counted per tile after merging and cutting, so a piece can survive in the
                    // full tiles and be dropped from the cut one.
                    if (int32_t(out.size()) >= data.minPointCount)
                        data.generated[cell].push_back(std::move(out));
                }
            }
        }
    }

    void CombineTilingShapes(void* userData)
    {
        TilingShapeJobData* data = static_cast<TilingShapeJobData*>(userData);
        for (int32_t s = 0; s < data->sectionCount; ++s)
            for (const auto& path : data->generated[data->sections[s].index])
                if (!path.empty())
                {
                    // The copy takes the output's own label because the generated paths live in
                    // temporary job memory that goes away with data.
                    dynamic_array<Vector2f> copy(data->output->get_memory_label());
                    copy.assign(path.begin(), path.end());
                    data->output->push_back(std::move(copy));
                }
        KOLVI_DELETE(data, kMemTempJobAlloc);
    }
} // namespace

// The input is copied into cells and the property into data before scheduling, so both are free to
// change once this returns. The output is held by address.
void GenerateTilingShape(JobFence& fence, const SpriteTilingProperty& property, int minPointCount,
                         const TilingOutline& input, TilingOutline& output, float mergeDistance)
{
    TilingShapeJobData* data = KOLVI_NEW(TilingShapeJobData, kMemTempJobAlloc)();
    for (auto& cell : data->cells)
        cell = TilingOutline(kMemDefault);
    for (auto& cell : data->generated)
        cell = TilingOutline(kMemTempJobAlloc);
    SplitShapeIntoSections(property, input, data->cells);
    const float borders[4] = {property.border.x, property.border.y, property.border.z, property.border.w};
    // The first vector is the drawn rectangle's lower-left corner: a new size of 8 with pivot 0.5
    // puts it at -4.
    CalculateTilingSections(borders,
                            Vector2f(-property.pivot.x * property.newSize.x, -property.pivot.y * property.newSize.y),
                            property.newSize, property.oldSize, data->sections, data->sectionCount);
    data->property = property;
    data->output = &output;
    data->mergeDistance = mergeDistance;
    data->minPointCount = minPointCount;
    ScheduleJobForEach(fence, &TilingShapeSectionJob, data, unsigned(data->sectionCount), &CombineTilingShapes);
}

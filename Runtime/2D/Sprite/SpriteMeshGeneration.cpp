/*
 * Traces the opaque pixels of a texture rectangle into outline paths and a triangle mesh, and
 * recovers an outline from an existing mesh. GenerateSpriteOutline works in pixels of the cropped
 * rectangle and moves the results to the pivot at the end: paths leave in pixels, mesh vertices in
 * units. Its output pointers may each be null, and non-empty paths serve as input in place of
 * tracing. MeshOutlineFromTriangles goes the other way, keeping the edges that belong to a single
 * triangle. Neither function holds state between calls.
 */
#include "Runtime/2D/Sprite/SpriteMeshGeneration.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

void GenerateSpriteOutline(Texture2D* texture, const SpriteOutlineRequest& request, OutlinePaths* paths,
                           SpriteRenderData* renderData, Rectf* outlineBounds, Vector4f* pixelToUnit)
{
    if (texture == nullptr)
        return;
    const Rectf& rect = request.rect;
    const int W = texture->GetDataWidth(), H = texture->GetDataHeight();
    // Widens the rectangle to whole pixels: x = 2.5 with width 10 covers pixels 2 up to 13, a crop
    // 11 wide.
    const int x0 = int(std::floor(rect.x)), y0 = int(std::floor(rect.y));
    int x1 = int(std::ceil(rect.x + rect.width)), y1 = int(std::ceil(rect.y + rect.height));
    // One pixel past the right or top edge is accepted and then cut off: on a texture 64 wide an
    // end of 65 becomes 64. Anything further out returns with the outputs untouched.
    if (x0 < 0 || y0 < 0 || x1 > W + 1 || y1 > H + 1)
        return;
    x1 = std::min(x1, W);
    y1 = std::min(y1, H);
    const int cw = x1 - x0, ch = y1 - y0;
    if (cw <= 0 || ch <= 0)
        return;
    // The pivot in crop pixels. For rect (2, 4, 32, 16) and offset (-8, 0) this is 16 - 8 = 8, a
    // quarter of the width; the last term makes up for a fractional origin.
    const float px = float(cw) * 0.5f + request.pivotOffset.x - (rect.x - float(x0));
    const float py = float(ch) * 0.5f + request.pivotOffset.y - (rect.y - float(y0));
    if (pixelToUnit != nullptr)
        *pixelToUnit = Vector4f(request.pixelsPerUnit, px + rect.x, request.pixelsPerUnit, py + rect.y);

    OutlinePaths outline;
    Rectf bounds(0.0f, 0.0f, 0.0f, 0.0f);
    if (paths != nullptr && !paths->empty())
    {
        for (const auto& path : *paths)
        {
            std::vector<Vector2f> points;
            // Supplied paths are centred on the middle of the crop, not on the pivot, so half its
            // size is added. This route never reads the pixels, so it also works when they are
            // unreadable.
            for (const Vector2f& p : path)
                points.emplace_back(float(cw) * 0.5f + p.x, float(ch) * 0.5f + p.y);
            outline.push_back(std::move(points));
        }
        bounds = Rectf(0.0f, 0.0f, float(cw), float(ch));
    }
    else
    {
        std::vector<ColorRGBA32> pixels(size_t(W) * size_t(H));
        if (!texture->GetPixels32(0, pixels.data(), pixels.size()))
        {
            ErrorStringObject("Sprite outline generation failed - could not read texture pixel data. Did you forget "
                              "to make the texture readable?",
                              texture->GetInstanceID());
            return;
        }
        std::vector<uint8_t> crop(size_t(cw) * size_t(ch) * 4);
        for (int y = 0; y < ch; ++y)
            std::memcpy(&crop[size_t(y) * size_t(cw) * 4], &pixels[size_t(y0 + y) * size_t(W) + size_t(x0)],
                        size_t(cw) * 4);
        // The full-size copy is no longer needed once the crop exists, so its memory is released
        // before tracing.
        pixels.clear();
        pixels.shrink_to_fit();
        AlphaOutlineSettings settings;
        settings.alphaThreshold = request.alphaThreshold;
        settings.includeHoles = request.includeHoles;
        settings.extrude = int(std::clamp<uint32_t>(request.extrude, 1, 32));
        // A larger tolerance means less detail: 0.25 gives 0.75, and 1 or more gives 0. A negative
        // value is passed on unchanged.
        settings.detail = request.tolerance >= 0.0f ? 1.0f - std::min(request.tolerance, 1.0f) : request.tolerance;
        if (!TraceAlphaOutline(crop.data(), cw, ch, settings, outline, bounds))
            bounds = Rectf(0.0f, 0.0f, float(cw), float(ch));
        if (paths != nullptr)
        {
            paths->resize(outline.size());
            for (size_t i = 0; i < outline.size(); ++i)
            {
                (*paths)[i].clear();
                for (const Vector2f& p : outline[i])
                    (*paths)[i].emplace_back(p.x - px, p.y - py);
            }
        }
    }

    if (renderData != nullptr)
    {
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        // Without an outline, or if triangulation fails, an empty mesh is set, so old geometry
        // does not remain.
        if (!outline.empty() && TriangulateOutline(outline, request.nonZeroTriangulation, vertices, indices))
        {
            std::vector<Vector3f> positions(vertices.size());
            const float ppu = request.pixelsPerUnit;
            for (size_t k = 0; k < vertices.size(); ++k)
                positions[k] = Vector3f((vertices[k].x - px) / ppu, (vertices[k].y - py) / ppu, 0.0f);
            // Reversed as a whole: the winding the sprite meshes use.
            std::reverse(indices.begin(), indices.end());
            renderData->SetTriangleMesh(positions.data(), uint32_t(positions.size()), indices.data(),
                                        uint32_t(indices.size()));
        }
        else
            renderData->SetTriangleMesh(nullptr, 0, nullptr, 0);
    }
    if (outlineBounds != nullptr)
        *outlineBounds = bounds;
}

// Vertices are matched by index, so two at the same position with different indices do not join
// their triangles.
void MeshOutlineFromTriangles(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions,
                              uint32_t positionStride, uint32_t vertexCount, std::vector<Vector2f>& path)
{
    path.clear();
    // Edges by their unordered key, with the first direction seen and a use count.
    std::map<std::pair<uint16_t, uint16_t>, std::pair<std::pair<uint16_t, uint16_t>, int>> counts;
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = v[e], b = v[(e + 1) % 3];
            // The key ignores direction, so an edge shared by two triangles is counted twice. In
            // triangles 0 1 2 and 2 3 0 the edge 0-2 reaches two and drops out, leaving the four
            // sides.
            auto& entry = counts[std::make_pair(std::min(a, b), std::max(a, b))];
            if (entry.second == 0)
                entry.first = std::make_pair(a, b);
            ++entry.second;
        }
    }
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    for (const auto& [key, entry] : counts)
        if (entry.second == 1)
            edges.push_back(entry.first);
    // Chains the edges by swapping in one that starts where the last ended. Map order 0-1, 3-0,
    // 1-2, 2-3 becomes 0-1, 1-2, 2-3, 3-0. If none continues, the edge in place starts a new run
    // within the same path.
    for (size_t i = 1; i < edges.size(); ++i)
        for (size_t j = i; j < edges.size(); ++j)
            if (edges[j].first == edges[i - 1].second)
            {
                std::swap(edges[i], edges[j]);
                break;
            }
    for (const auto& edge : edges)
    {
        // Skips indices beyond the vertex data before the read below.
        if (edge.first >= vertexCount)
            continue;
        float xy[2];
        // Copies just x and y, as bytes, so the vertex data needs no float alignment.
        std::memcpy(xy, positions + size_t(edge.first) * positionStride, sizeof(xy));
        path.emplace_back(xy[0], xy[1]);
    }
}

/*
 * Turns a mesh into a weighted list of segments or triangles and draws positions, normals and
 * colours from it, four lanes at a time. BuildMeshElements fills a ShapeMeshSource; the sampler
 * methods then choose corners and weights, by random index, by given vertex or by share of the
 * total length or area, and all end in GatherVertices, which blends the corners. A texture can
 * tint those samples through the mesh's UVs, or be applied directly to particle arrays. Methods
 * that pick an element index the list unchecked, so callers must first make sure it is not empty.
 */
#include "Modules/ParticleSystem/ShapeMeshSource.h"

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const kShapeMeshNotValidWarning =
    "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag";
const char* const kShapeMeshZeroAreaWarning = "Particle System is trying to spawn on a mesh with zero surface area";
const char* const kShapeTextureNotReadableError = "Ensure Read/Write is enabled on the Particle System's Texture.";
// Unlike the three texts above, this one is a format and needs one string argument.
const char* const kShapeMeshNotReadableWarning =
    "Mesh %s requires Read/Write Enabled to be set in the importer to work on the particle system shape module";

namespace
{
    // All channels at 255, which MultiplyColorsExact leaves the other factor unchanged by.
    constexpr uint32_t kShapeWhite = 0xFFFFFFFFu;
    // Caps the table size, not the mesh: with 1000 elements there are 50 entries, and the search
    // walks on from the nearest one.
    constexpr size_t kMaxElementLookup = 50;

    // Reads the k-th index of a sub-mesh and shifts it by baseVertex. It checks no bounds:
    // BuildMeshElements has already compared the sub-mesh's byte range with the buffer, and tests
    // the returned vertex number itself. The copy through memcpy is needed because firstByte need
    // not be aligned for the index type.
    uint32_t ShapeIndexAt(const SharedMeshData& data, const SubMesh& sub, uint32_t k)
    {
        const uint8_t* bytes = data.indexBuffer.data() + sub.firstByte;
        if (data.GetIndexSize() == 4)
        {
            uint32_t v;
            std::memcpy(&v, bytes + size_t(k) * 4, 4);
            return v + sub.baseVertex;
        }
        uint16_t v;
        std::memcpy(&v, bytes + size_t(k) * 2, 2);
        return uint32_t(v) + sub.baseVertex;
    }

    float TriangleArea(const std::vector<Vector3f>& p, int32_t a, int32_t b, int32_t c)
    {
        // Half the length of the cross product of two edges, so corners on one line give 0. Legs
        // of 2 and 3 at a right angle give 3.
        return 0.5f * Magnitude(Cross(p[size_t(b)] - p[size_t(a)], p[size_t(c)] - p[size_t(a)]));
    }
} // namespace

void ShapeMeshSource::Clear()
{
    meshElements.clear();
    elementLookup.clear();
    subMeshColors.clear();
    positions.clear();
    normals.clear();
    colors.clear();
    uvs.clear();
    totalElementMeasure = 0.0f;
    elementVertexCount = 3;
}

// Rebuilds the source from the mesh. Both failing returns come after Clear and before the first
// write to "out", so on false the source is left empty. True does not promise any elements: a
// material index that matches no sub-mesh, or indices that are all out of range, also end in true
// with an empty list.
bool BuildMeshElements(const SharedMeshData& data, bool useMaterialIndex, int32_t materialIndex, bool useMeshColors,
                       MeshPlacementMode placement, int32_t uvChannel, ShapeMeshSource& out)
{
    out.Clear();
    ParticleMeshGeometry vertices;
    const uint32_t vertexCount = data.vertexData.GetVertexCount();
    if (!ConvertParticleMeshVertices(data, vertices))
        return false;
    const uint32_t indexSize = data.GetIndexSize();
    std::vector<int32_t> used;
    for (size_t j = 0; j < data.subMeshes.size(); ++j)
        if (!useMaterialIndex || int32_t(j) == materialIndex)
            used.push_back(int32_t(j));
    // Every used sub-mesh is checked before any element is made.
    for (int32_t j : used)
    {
        const SubMesh& sub = data.subMeshes[size_t(j)];
        if (sub.indexCount == 0)
            continue;
        // The final else of the building loop treats whatever remains as a line strip, so unknown
        // topologies have to be turned away here. Widening to size_t before multiplying keeps a
        // large index count from wrapping in 32 bits and passing the test.
        const bool known = sub.topology == kPrimitiveTriangles || sub.topology == kPrimitiveTriangleStrip ||
                           sub.topology == kPrimitiveLines || sub.topology == kPrimitiveLineStrip;
        if (!known || size_t(sub.firstByte) + size_t(sub.indexCount) * indexSize > data.indexBuffer.size())
            return false;
    }
    out.positions = std::move(vertices.positions);
    // GatherVertices reads a normal for each corner without asking whether the mesh has any, so a
    // mesh without them gets +z throughout.
    if (data.vertexData.HasChannel(kShaderChannelNormal))
        out.normals = std::move(vertices.normals);
    else
        out.normals.assign(vertexCount, Vector3f(0.0f, 0.0f, 1.0f));
    // An empty colour array is the signal to GatherVertices that sub-mesh colours apply instead.
    if (useMeshColors && data.vertexData.HasChannel(kShaderChannelColor))
        out.colors = std::move(vertices.colors);
    if (uvChannel == 0)
        out.uvs = std::move(vertices.uvs);
    else
        ReadParticleMeshUVSet(data.vertexData, uvChannel, out.uvs);
    // An index past the last vertex drops its own element and not the whole mesh. The test is made
    // on the unsigned value, before the cast to int32_t.
    const auto valid = [&](uint32_t index) { return index < vertexCount; };
    int32_t ordinal = 0;
    for (int32_t j : used)
    {
        const SubMesh& sub = data.subMeshes[size_t(j)];
        const auto addSegment = [&](uint32_t a, uint32_t b)
        {
            if (!valid(a) || !valid(b))
                return;
            const float length = Magnitude(out.positions[a] - out.positions[b]);
            // The second index is repeated in the third slot so that code reading three corners
            // stays valid. Whatever weight the third corner gets then falls on b, and the point
            // remains on the segment.
            out.meshElements.push_back(MeshElement{length, int32_t(a), int32_t(b), int32_t(b), ordinal});
        };
        const auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c)
        {
            if (!valid(a) || !valid(b) || !valid(c))
                return;
            const float area = TriangleArea(out.positions, int32_t(a), int32_t(b), int32_t(c));
            out.meshElements.push_back(MeshElement{area, int32_t(a), int32_t(b), int32_t(c), ordinal});
        };
        if (sub.indexCount == 0)
        {
            // A sub-mesh without indices joins the mesh's vertices in order: four vertices give
            // the segments 0-1, 1-2 and 2-3. Starting at 1 also makes a mesh of no or one vertex
            // give none.
            for (uint32_t v = 1; v < vertexCount; ++v)
                addSegment(v - 1, v);
            out.elementVertexCount = 2;
        }
        else if (sub.topology == kPrimitiveTriangles)
        {
            // Comparing k + 2 with the count avoids an unsigned "indexCount - 2", which would wrap
            // for short lists. Left-over indices are ignored: 7 indices make 2 triangles.
            for (uint32_t k = 0; k + 2 < sub.indexCount; k += 3)
                addTriangle(ShapeIndexAt(data, sub, k), ShapeIndexAt(data, sub, k + 1), ShapeIndexAt(data, sub, k + 2));
            out.elementVertexCount = 3;
        }
        else if (sub.topology == kPrimitiveTriangleStrip)
        {
            // Degenerate triangles are skipped; every second one of the rest is turned over.
            uint32_t made = 0;
            for (uint32_t k = 0; k + 2 < sub.indexCount; ++k)
            {
                uint32_t a = ShapeIndexAt(data, sub, k), b = ShapeIndexAt(data, sub, k + 1),
                         c = ShapeIndexAt(data, sub, k + 2);
                if (a == b || b == c || a == c)
                    continue;
                // Indices 0, 1, 2, 3 give (0, 1, 2) and then (2, 1, 3), so both face the same way.
                if ((made++ & 1u) != 0)
                    std::swap(a, b);
                addTriangle(a, b, c);
            }
            out.elementVertexCount = 3;
        }
        else if (sub.topology == kPrimitiveLines)
        {
            for (uint32_t k = 0; k + 1 < sub.indexCount; k += 2)
                addSegment(ShapeIndexAt(data, sub, k), ShapeIndexAt(data, sub, k + 1));
            out.elementVertexCount = 2;
        }
        else
        {
            for (uint32_t k = 0; k + 1 < sub.indexCount; ++k)
            {
                // Neighbours share a point, so n indices give up to n - 1 segments; a repeated
                // index would add one of zero length and is left out.
                const uint32_t a = ShapeIndexAt(data, sub, k), b = ShapeIndexAt(data, sub, k + 1);
                if (a != b)
                    addSegment(a, b);
            }
            out.elementVertexCount = 2;
        }
        // Counts used sub-meshes, not those of the mesh: with only material 2 selected, its
        // elements carry ordinal 0. subMeshColors is indexed by this number, and a sub-mesh that
        // yielded no element still takes one.
        ++ordinal;
    }
    for (const MeshElement& e : out.meshElements)
        out.totalElementMeasure += e.measure;
    out.subMeshColors.assign(size_t(ordinal), kShapeWhite);
    if (placement != MeshPlacementMode::Vertex)
    {
        // Each entry stores an element and the measure summed before it, for targets spaced evenly
        // over the total. Measures 1, 1, 2, 4 give targets 0, 2, 4, 6 and the entries (0, element
        // 0), (2, element 2), (4, element 3), (4, element 3). Since targets only grow, e and sum
        // carry over and the list is walked once. Vertex placement picks without regard to measure
        // and gets no table.
        const size_t n = std::min(out.meshElements.size(), kMaxElementLookup);
        float sum = 0.0f;
        size_t e = 0;
        for (size_t k = 0; k < n; ++k)
        {
            const float target = (out.totalElementMeasure / float(n)) * float(k);
            while (e < out.meshElements.size() && sum + out.meshElements[e].measure <= target)
                sum += out.meshElements[e++].measure;
            // With a total of zero the walk runs off the end, so the index is held at the last
            // element. An empty list has n = 0 and does not get here.
            out.elementLookup.push_back(MeshElementLookupEntry{sum, int32_t(std::min(e, out.meshElements.size() - 1))});
        }
    }
    return true;
}

// Finds the element in which the fraction f of the total measure falls, and how far into it, from
// 0 to 1. Larger elements are therefore chosen in proportion to their size. f must not be
// negative, because its product is converted to size_t. An empty list yields element 0, which the
// caller must not look up.
void SelectMeshElementByMeasure(const ShapeMeshSource& source, float f, int32_t& element, float& within)
{
    element = 0;
    within = 0.0f;
    const std::vector<MeshElement>& elements = source.meshElements;
    if (elements.empty())
        return;
    const float target = f * source.totalElementMeasure;
    int32_t e = 0;
    float sum = 0.0f;
    const size_t n = source.elementLookup.size();
    if (n > 0)
    {
        // Rounding to the nearest entry may land past the target, which is why the search can also
        // go backwards. With measures 1, 1, 2, 4 and f = 0.4 the target is 3.2 and entry 2 starts
        // at element 3 with sum 4; one step back gives element 2 and within (3.2 - 2) / 2 = 0.6.
        const size_t k = std::min(size_t(std::nearbyint(f * float(n))), n - 1);
        e = source.elementLookup[k].element;
        sum = source.elementLookup[k].cumulativeMeasure;
    }
    const int32_t count = int32_t(elements.size());
    if (sum <= target)
    {
        for (; e < count; ++e)
        {
            const float before = sum;
            sum += elements[size_t(e)].measure;
            if (target <= sum)
            {
                element = e;
                // An element without measure can match when the target equals the sum; it reports
                // its start and avoids dividing by zero.
                within = elements[size_t(e)].measure > 0.0f ? (target - before) / elements[size_t(e)].measure : 0.0f;
                return;
            }
        }
        // Rounding left the target past the last element: its end.
        element = count - 1;
        within = 1.0f;
        return;
    }
    // The stored sum lies before element e, so the first candidate is the one preceding it. If
    // none matches, the zeros set at the top stand.
    for (e = e - 1; e >= 0; --e)
    {
        sum -= elements[size_t(e)].measure;
        if (sum < target)
        {
            element = e;
            within = elements[size_t(e)].measure > 0.0f ? (target - sum) / elements[size_t(e)].measure : 0.0f;
            return;
        }
    }
}

// Turns a position along the outline into corner weights that add up to 1. A triangle gives each
// edge a third of t, whatever its length: t = 0.5 becomes 1.5, weights 0, 0.5, 0.5, the middle of
// the second edge. A segment with t = 0.25 gives 0.75, 0.25, 0.
void PointOnEdgeWeights(float t, bool triangle, float w[3])
{
    if (triangle)
        t *= 3.0f;
    const auto c01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    w[0] = c01(t - 2.0f) + c01(1.0f - t);
    w[1] = c01(t) - c01(t - 1.0f);
    w[2] = c01(t - 1.0f) - c01(t - 2.0f);
}

uint32_t MultiplyColorsExact(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Divides by 255 with rounding, using shifts only: 128 by 128 is 16384, plus 128 is 16512,
        // and adding 64 before the last shift gives 64. Dividing by 256 instead would darken white
        // times white.
        const uint32_t p = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) + 128u;
        r |= (((p + (p >> 8)) >> 8) & 0xFFu) << shift;
    }
    return r;
}

// The common end of the sampling methods. cornerCount is 1 for a whole vertex or 3 for a blend,
// and unused slots are not read. Colour comes from the vertices if present, else from the
// element's sub-mesh, else white; an element of -1 means that no sub-mesh is known. The blended
// normal is passed on as summed, without being normalised, and scales the offset too.
void ShapeMeshSampler::GatherVertices(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                                      const int32_t corners[4][3], const float weights[4][3], int cornerCount,
                                      const int32_t elements[4], float normalOffset, ShapeMeshSample& out)
{
    const bool vertexColors = !source.colors.empty();
    for (int lane = 0; lane < 4; ++lane)
    {
        Vector3f position(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
        uint32_t channels[4] = {0, 0, 0, 0};
        for (int c = 0; c < cornerCount; ++c)
        {
            const size_t v = size_t(corners[lane][c]);
            position = position + source.positions[v] * weights[lane][c];
            normal = normal + source.normals[v] * weights[lane][c];
            if (vertexColors && cornerCount > 1)
            {
                // Each corner's colour times its weight in 1/255 steps, summed and capped.
                const uint32_t w = uint32_t(weights[lane][c] * 255.0f);
                for (int ch = 0; ch < 4; ++ch)
                {
                    const uint32_t q = ((source.colors[v] >> (8 * ch)) & 0xFFu) * w + 128u;
                    channels[ch] += (q + (q >> 8)) >> 8;
                }
            }
        }
        // A single corner has full weight, so its colour is copied and the loop above skips the
        // weighting.
        if (vertexColors && cornerCount == 1)
            out.color[lane] = source.colors[size_t(corners[lane][0])];
        else if (vertexColors)
            out.color[lane] = std::min(channels[0], 255u) | std::min(channels[1], 255u) << 8 |
                              std::min(channels[2], 255u) << 16 | std::min(channels[3], 255u) << 24;
        else if (elements[lane] >= 0)
            out.color[lane] = source.subMeshColors[size_t(source.meshElements[size_t(elements[lane])].subMeshOrdinal)];
        else
            out.color[lane] = kShapeWhite;
        out.position[lane] = position + normal * normalOffset;
        out.normal[lane] = normal;
    }
    // Without UVs there is nothing to look the texture up with, and the colour found so far
    // stands.
    if (!texture.Active() || source.uvs.empty())
        return;
    float u[4], v[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        float tu = 0.0f, tv = 0.0f;
        for (int c = 0; c < cornerCount; ++c)
        {
            const size_t vertex = size_t(corners[lane][c]);
            tu += source.uvs[vertex * 2] * weights[lane][c];
            tv += source.uvs[vertex * 2 + 1] * weights[lane][c];
        }
        // Shrinking first keeps a coordinate of exactly 1 at 0.9999 instead of letting it wrap to
        // 0. Taking off the floor then repeats the texture, also for negative values: -0.25 ends
        // near 0.75.
        tu *= 0.9999f;
        tv *= 0.9999f;
        u[lane] = tu - std::floor(tu);
        v[lane] = tv - std::floor(tv);
    }
    uint32_t samples[4];
    texture.Sample(u, v, samples);
    for (int lane = 0; lane < 4; ++lane)
        out.color[lane] = MultiplyColorsExact(out.color[lane], samples[lane]);
}

// Picks an element evenly, ignoring its size, and then one of its corners, so a vertex shared by
// many elements comes up more often. The two draws are taken in a fixed order; swapping them would
// change the result for a given random state.
void ShapeMeshSampler::RandomVertex(const ShapeMeshSource& source, const ShapeTextureSampler& texture, RandomX4& random,
                                    float normalOffset, ShapeMeshSample& out)
{
    uint32_t picks[4], cornersPicked[4];
    random.Get(picks);
    random.Get(cornersPicked);
    int32_t corners[4][3] = {}, elements[4];
    float weights[4][3] = {};
    const uint32_t count = uint32_t(source.meshElements.size());
    for (int lane = 0; lane < 4; ++lane)
    {
        elements[lane] = int32_t(picks[lane] % count);
        const MeshElement& e = source.meshElements[size_t(elements[lane])];
        const int32_t indices[3] = {e.index0, e.index1, e.index2};
        corners[lane][0] = indices[cornersPicked[lane] % uint32_t(source.elementVertexCount)];
        weights[lane][0] = 1.0f;
    }
    GatherVertices(source, texture, corners, weights, 1, elements, normalOffset, out);
}

// Takes vertex numbers as given, so each must be below the source's vertex count. No element is
// involved, hence -1 in every lane.
void ShapeMeshSampler::VertexAtIndex(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                                     const uint32_t vertices[4], float normalOffset, ShapeMeshSample& out)
{
    int32_t corners[4][3] = {};
    float weights[4][3] = {};
    const int32_t elements[4] = {-1, -1, -1, -1};
    for (int lane = 0; lane < 4; ++lane)
    {
        corners[lane][0] = int32_t(vertices[lane]);
        weights[lane][0] = 1.0f;
    }
    GatherVertices(source, texture, corners, weights, 1, elements, normalOffset, out);
}

namespace
{
    // Selects by measure and copies all three indices; for a segment the last two are equal.
    void ShapeElementCorners(const ShapeMeshSource& source, const float fractions[4], int32_t corners[4][3],
                             int32_t elements[4], float within[4])
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            SelectMeshElementByMeasure(source, fractions[lane], elements[lane], within[lane]);
            const MeshElement& e = source.meshElements[size_t(elements[lane])];
            corners[lane][0] = e.index0;
            corners[lane][1] = e.index1;
            corners[lane][2] = e.index2;
        }
    }
} // namespace

void ShapeMeshSampler::PointOnEdge(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                                   const float fractions[4], float normalOffset, ShapeMeshSample& out)
{
    int32_t corners[4][3], elements[4];
    float within[4], weights[4][3];
    ShapeElementCorners(source, fractions, corners, elements, within);
    // The remainder of the fraction that chose the element also places the point on its outline,
    // so no further random number is needed.
    for (int lane = 0; lane < 4; ++lane)
        PointOnEdgeWeights(within[lane], source.elementVertexCount == 3, weights[lane]);
    GatherVertices(source, texture, corners, weights, 3, elements, normalOffset, out);
}

void ShapeMeshSampler::RandomPointOnTriangle(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                                             const float fractions[4], RandomX4& random, float normalOffset,
                                             ShapeMeshSample& out)
{
    int32_t corners[4][3], elements[4];
    float within[4], weights[4][3], a[4], b[4];
    ShapeElementCorners(source, fractions, corners, elements, within);
    random.GetFloat(a);
    random.GetFloat(b);
    for (int lane = 0; lane < 4; ++lane)
    {
        float u = a[lane], v = b[lane];
        // Two free draws cover a square; folding the far half back covers the triangle evenly and
        // keeps the third weight from going negative. A pair 0.7, 0.6 becomes 0.3, 0.4, leaving
        // 0.3.
        if (u + v > 1.0f)
        {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        weights[lane][0] = u;
        weights[lane][1] = v;
        weights[lane][2] = 1.0f - u - v;
    }
    GatherVertices(source, texture, corners, weights, 3, elements, normalOffset, out);
}

namespace
{
    uint32_t ShapeTexel(const ShapeTextureSampler& t, int32_t x, int32_t y)
    {
        // Pixels are stored row by row without padding; x and y must already be inside the
        // texture.
        return t.pixels[size_t(x) + size_t(t.width) * size_t(y)];
    }

    // a + floor((b - a) × w / 256) per channel.
    uint32_t LerpTexels(uint32_t a, uint32_t b, int32_t w)
    {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int32_t x = int32_t((a >> shift) & 0xFFu), y = int32_t((b >> shift) & 0xFFu);
            const int32_t d = (y - x) * w;
            // Integer division rounds towards zero, so negative steps need their own form to round
            // down. From 10 to 9 at weight 128, d is -128 and the step -1, giving 9 where plain
            // division would give 10.
            const int32_t step = d >= 0 ? d / 256 : -((-d + 255) / 256);
            r |= uint32_t(x + step) << shift;
        }
        return r;
    }
} // namespace

void ShapeTextureSampler::Sample(const float u[4], const float v[4], uint32_t out[4]) const
{
    for (int lane = 0; lane < 4; ++lane)
    {
        // Stopping short of 1 keeps the truncated index below the width, and likewise for the
        // height.
        const float x = std::clamp(u[lane], 0.0f, 0.9999f) * float(width);
        const float y = std::clamp(v[lane], 0.0f, 0.9999f) * float(height);
        uint32_t texel;
        if (!bilinear)
            texel = ShapeTexel(*this, int32_t(x), int32_t(y));
        else
        {
            // Texel centres lie at half steps, hence the shift. With width 4 and u = 0.5, x is 2,
            // bx is 1.5, and texels 1 and 2 are mixed with weight 127. At the borders the edge
            // texel is repeated, not wrapped.
            const float bx = std::max(x - 0.5f, 0.0f), by = std::max(y - 0.5f, 0.0f);
            const int32_t x0 = int32_t(bx), y0 = int32_t(by);
            const int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const int32_t wx = int32_t((bx - std::floor(bx)) * 255.0f), wy = int32_t((by - std::floor(by)) * 255.0f);
            texel = LerpTexels(LerpTexels(ShapeTexel(*this, x0, y0), ShapeTexel(*this, x1, y0), wx),
                               LerpTexels(ShapeTexel(*this, x0, y1), ShapeTexel(*this, x1, y1), wx), wy);
        }
        // Read before the masks below overwrite channels, so a channel can clip even when it does
        // not tint. A threshold of 0 clips nothing. A clipped texel bypasses the masks, which
        // would otherwise set its cleared alpha back to 255.
        const int32_t clip = int32_t((texel >> (8 * std::clamp(clipChannel, 0, 3))) & 0xFFu);
        if (threshold > clip)
            texel &= 0x00FFFFFFu;
        else
        {
            if (!colorAffects)
                texel |= 0x00FFFFFFu;
            if (!alphaAffects)
                texel |= 0xFF000000u;
        }
        out[lane] = texel;
    }
}

// Tints up to four particles starting at "first". "count" is compared with the absolute index, so
// it is the end of the arrays and not a number of particles from "first"; a last group of fewer
// than four stops there.
void ShapeTextureSampler::Apply(uint32_t* colors, float* agePercent, size_t first, size_t count, const float u[4],
                                const float v[4]) const
{
    uint32_t samples[4];
    Sample(u, v, samples);
    for (int lane = 0; lane < 4; ++lane)
    {
        const size_t i = first + size_t(lane);
        if (i >= count)
            break;
        colors[i] = MultiplyColorsExact(colors[i], samples[lane]);
        // Tests the product, so a particle whose own alpha was already 0 is marked too, as is one
        // whose alpha rounds to 0. The value is the next float above 100.
        if (threshold >= 1 && (colors[i] >> 24) == 0)
            agePercent[i] = 100.00001f;
    }
}

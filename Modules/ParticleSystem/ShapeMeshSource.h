#pragma once
// The mesh source of the shape module's Mesh and MeshRenderer types: the triangles or line
// segments of the used sub-meshes with their areas or lengths, a coarse lookup into their
// running sum, and a copy of the vertices' positions, normals and colours, so that emission
// (in the system's update job) reads nothing but this record.
//
// The record is built on the main thread when the source changes (another mesh, other data,
// or other sub-mesh or colour settings: ShapeModule::AcquireSources) and only read while the
// system updates.

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class SharedMeshData;

enum class MeshPlacementMode : int32_t
{
    Vertex = 0,
    Edge = 1,
    Triangle = 2
};

struct MeshElement
{
    // Area of a triangle, length of a segment.
    float measure;
    // A segment repeats its second index in index2.
    int32_t index0, index1, index2;
    // Position of the element's sub-mesh among the used ones.
    int32_t subMeshOrdinal;
};

struct MeshElementLookupEntry
{
    // Sum of the measures of the elements before `element`.
    float cumulativeMeasure;
    int32_t element;
};

// Reported when the mesh data cannot be emitted from.
extern const char* const kShapeMeshNotValidWarning;
// Reported on every emission from a mesh of no area or length outside vertex placement.
extern const char* const kShapeMeshZeroAreaWarning;
// Reported when the mesh's data is not kept readable.
extern const char* const kShapeMeshNotReadableWarning;

struct ShapeMeshSource
{
    std::vector<MeshElement> meshElements;
    std::vector<MeshElementLookupEntry> elementLookup;
    // One colour per used sub-mesh (RGBA8, red in the lowest byte).
    std::vector<uint32_t> subMeshColors;
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    // Vertex colours; empty when the mesh has none or mesh colours are off.
    std::vector<uint32_t> colors;
    // Texture coordinates of the set the texture is sampled by, two per vertex.
    std::vector<float> uvs;
    float totalElementMeasure = 0.0f;
    // 3 for triangles, 2 for segments (of the last used sub-mesh).
    int32_t elementVertexCount = 3;

    bool Empty() const { return meshElements.empty(); }
    void Clear();
};

// Builds the record from `data`: every sub-mesh, or only `materialIndex` when
// useMaterialIndex; the texture coordinates of set `uvChannel`. False (the record cleared) for data without vertices or
// positions, a sub-mesh of an unsupported topology or one whose indices pass the index data.
bool BuildMeshElements(const SharedMeshData& data, bool useMaterialIndex, int32_t materialIndex, bool useMeshColors,
                       MeshPlacementMode placement, int32_t uvChannel, ShapeMeshSource& out);

// The element of the running-sum fraction f in [0, 1] and the fraction within it.
void SelectMeshElementByMeasure(const ShapeMeshSource& source, float f, int32_t& element, float& within);

// Vertex weights of a point at `t` along an element's edges (a triangle's three edges in
// turn when triangle, else the segment).
void PointOnEdgeWeights(float t, bool triangle, float w[3]);

// The exact product of two RGBA8 colours: per channel p = a × b + 128, (p + (p >> 8)) >> 8.
uint32_t MultiplyColorsExact(uint32_t a, uint32_t b);

// The shape's texture as emission samples it: the pixels (RGBA8, row by row from the first
// row) and the settings of one emission call. Sampling is off without pixels.
struct ShapeTextureSampler
{
    const uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t clipChannel = 3;
    // "m_TextureClipThreshold" × 256, truncated.
    int32_t threshold = 0;
    bool colorAffects = true, alphaAffects = true, bilinear = false;

    bool Active() const { return pixels != nullptr && width > 0 && height > 0; }
    // Four samples at (u, v) in [0, 1]: a texel whose clip channel is below the threshold
    // gives alpha 0; otherwise the channels the texture does not affect are 255.
    void Sample(const float u[4], const float v[4], uint32_t out[4]) const;
    // Samples, tints the particles [first, first + 4) below `count` and, with a threshold of
    // 1 or more, ends the lives of those left fully transparent.
    void Apply(uint32_t* colors, float* agePercent, size_t first, size_t count, const float u[4],
               const float v[4]) const;
};

// Reported once a texture change when the shape's texture is not readable.
extern const char* const kShapeTextureNotReadableError;

// What a sampler gives four particles: local positions (moved by the normal offset),
// normals (their start directions) and mesh colours (RGBA8).
struct ShapeMeshSample
{
    Vector3f position[4];
    Vector3f normal[4];
    uint32_t color[4];
};

// The element samplers of the mesh emission, four particles at a time.
struct ShapeMeshSampler
{
    // A random element, then one of its corners at random: two draws of the generator.
    static void RandomVertex(const ShapeMeshSource& source, const ShapeTextureSampler& texture, RandomX4& random,
                             float normalOffset, ShapeMeshSample& out);
    // The given vertices; their colour is the vertex colour, or white.
    static void VertexAtIndex(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                              const uint32_t vertices[4], float normalOffset, ShapeMeshSample& out);
    // The point at each fraction of the running measure, along its element's edges.
    static void PointOnEdge(const ShapeMeshSource& source, const ShapeTextureSampler& texture, const float fractions[4],
                            float normalOffset, ShapeMeshSample& out);
    // A random point (two draws) on the element at each fraction of the running measure.
    static void RandomPointOnTriangle(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                                      const float fractions[4], RandomX4& random, float normalOffset,
                                      ShapeMeshSample& out);
    // The weighted corners of each lane (corner 0 alone for a vertex); `elements` gives the
    // sub-mesh colour where the mesh has no vertex colours (-1: white). With the texture on,
    // the colour is tinted by the texture at the weighted texture coordinate.
    static void GatherVertices(const ShapeMeshSource& source, const ShapeTextureSampler& texture,
                               const int32_t corners[4][3], const float weights[4][3], int cornerCount,
                               const int32_t elements[4], float normalOffset, ShapeMeshSample& out);
};

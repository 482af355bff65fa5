#pragma once
// Particle geometry: what a ParticleSystemRenderer's draw is built from, and the code that
// turns particles into quads.
//
// Per camera pass the renderers' will-render callback (ScheduleParticleGeometryJobs) takes,
// on the main thread, a snapshot of every listed system's particles (ParticleDrawArrays, in
// buffer order, read one particle at a time as a ParticleDrawInput) together with the
// renderer's settings and the pass's camera (ParticleSystemGeometryParams), and hands one
// geometry job per renderer to the device's dynamic-buffer jobs. The job owns its snapshot,
// so a system may update, emit or be destroyed while jobs of an earlier pass still run (the
// render thread may run them late). Each job sorts its snapshot (ParticleSortMode; unsorted
// particles are drawn in buffer order), then writes four vertices per particle (corners
// 0 (-x, +y), 1 (+x, +y), 2 (+x, -y), 3 (-x, -y)). One extra job writes the shared quad
// indices: at most kMaxParticleQuadsPerDraw quads, so a draw of more particles is split into
// ranges of that many quads, each from its own base vertex, and no index ever points past
// the range it was written for.
//
// Vertex space is world space: the renderer draws with the identity matrix.
//
// Threading: the snapshot and the scheduling run on the main thread; generators run on job
// workers and touch only their job's record and vertex range.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ParticleSystemParticles;
struct SpriteFrame;

enum class ParticleRenderMode : uint16_t
{
    Billboard = 0,
    Stretch = 1,
    HorizontalBillboard = 2,
    VerticalBillboard = 3,
    Mesh = 4,
    None = 5
};

enum class ParticleSortMode : uint16_t
{
    None = 0,
    Distance = 1,
    OldestInFront = 2,
    YoungestInFront = 3
};

enum class ParticleRenderAlignment : int32_t
{
    View = 0,
    World = 1,
    Local = 2,
    Facing = 3,
    Velocity = 4
};

// The data a particle vertex can carry, in the order a custom stream list names them.
enum class ParticleSystemVertexStream : uint8_t
{
    Position = 0,
    Normal,
    Tangent,
    Color,
    UV0,
    UV1,
    UV2,
    UV3,
    SheetBlend,
    SheetFrame,
    Center,
    CornerIndex,
    Size1,
    Size2,
    Size3,
    Rotation1,
    Rotation3,
    Spin1,
    Spin3,
    Velocity,
    Speed,
    AgeFraction,
    InverseStartLifetime,
    FixedRandom1,
    FixedRandom2,
    FixedRandom3,
    FixedRandom4,
    AgeRandom1,
    AgeRandom2,
    AgeRandom3,
    AgeRandom4,
    CustomA1,
    CustomA2,
    CustomA3,
    CustomA4,
    CustomB1,
    CustomB2,
    CustomB3,
    CustomB4,
    NoiseTotal1,
    NoiseTotal2,
    NoiseTotal3,
    NoiseKick1,
    NoiseKick2,
    NoiseKick3,
    MeshSlot,
    // Ends a list shorter than kMaxParticleVertexStreams; never a stream.
    End = 46
};

constexpr int kMaxParticleVertexStreams = 46;
// Quads one draw range addresses with 16-bit indices (65,536 vertices).
constexpr uint32_t kMaxParticleQuadsPerDraw = 16384;
// The vertex of a renderer without custom streams: position, normal, colour, UV0.
constexpr uint32_t kDefaultParticleVertexStride = 36;

// Bytes a stream takes in a vertex; 0 for End and unknown numbers.
uint32_t GetParticleVertexStreamBytes(uint32_t stream);

// Where each listed stream lies in a vertex, built from a renderer's stream list.
struct ParticleVertexLayout
{
    // The list actually laid out: known streams in list order, ended by End.
    uint8_t streams[kMaxParticleVertexStreams + 1];
    // Byte offset of each stream in the vertex, -1 when not listed (first listing wins).
    int16_t offsets[kMaxParticleVertexStreams];
    uint16_t vertexStride = kDefaultParticleVertexStride;
    // Bytes of the streams carried after position, normal, tangent and colour.
    uint16_t recordStride = 0;
    uint16_t uvStreamCount = 0;
    bool noiseTotal = false;
    bool noiseKick = false;

    bool Has(ParticleSystemVertexStream stream) const { return offsets[int(stream)] >= 0; }
};

// Lays out `list` (at most kMaxParticleVertexStreams entries, ended by End when shorter).
// Without custom streams the layout is the default 36-byte vertex. Numbers above End are
// skipped and each is added to `unknown` (when given), in list order.
ParticleVertexLayout BuildVertexLayout(const uint8_t* list, bool useCustomStreams,
                                       std::vector<uint32_t>* unknown = nullptr);

// The vertex of baked mesh particles without custom streams, from what the renderer's first
// mesh carries: position, its normal and tangent where it has them, colour, then its UV
// sets (the highest of sets 0-3 it has and those below), set 1 with the sheet's blend and
// frame after its (u, v).
ParticleVertexLayout BuildMeshVertexLayout(bool normals, bool tangents, uint32_t uvSets);

// The renderer settings a job reads (a copy taken when the pass is scheduled).
struct ParticleSystemRendererSettings
{
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    ParticleSortMode sortMode = ParticleSortMode::None;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    float shadowBias = 0.0f;
    ParticleRenderAlignment renderAlignment = ParticleRenderAlignment::View;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    Vector3f flip{0.0f, 0.0f, 0.0f};
    bool useCustomVertexStreams = false;
    bool enableGPUInstancing = true;
    bool applyActiveColorSpace = true;
    bool allowRoll = true;
    // Mesh mode: the union of the local bounds of the meshes drawn, set for each pass; a mesh
    // particle's pivot is m_Pivot times its size (z counted towards the mesh's back).
    Vector3f pivotBoxMin{0.0f, 0.0f, 0.0f};
    Vector3f pivotBoxMax{0.0f, 0.0f, 0.0f};
};

// Flag bits of ParticleSystemGeometryParams::flags that the quad generators read.
enum ParticleGeometryFlags : uint32_t
{
    // Bits 0-9 the sheet's tiles in x, 10-18 in y, 19-24 its UV channel mask.
    kParticleGeometryTilesXMask = 0x3FFu,
    kParticleGeometryTilesYShift = 10,
    kParticleGeometryTilesYMask = 0x1FFu,
    kParticleGeometryUVChannelShift = 19,
    kParticleGeometrySheet = 1u << 25,
    kParticleGeometryFlip = 1u << 26,
    // With kParticleGeometrySheet: the frames are ParticleSystemGeometryParams::spriteFrames.
    kParticleGeometrySpriteFrames = 1u << 27,
    kParticleGeometryShadowPass = 1u << 28,
    kParticleGeometryLocalScaled = 1u << 29,
    kParticleGeometryOrthographic = 1u << 30,
    kParticleGeometryAlignToDirection = 1u << 31
};

// The pass's camera and the system's frame, in vertex (world) space.
struct ParticleSystemGeometryParams
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    // The camera's axes and position in vertex space: the columns of worldToCamera's inverse
    // (SetParticleGeometryCamera), view x, view y and view z (which points away from where the
    // camera looks). For a view carrying a scale they are shorter by that scale, where the
    // view's rows would be longer by it.
    Vector3f cameraRight{1, 0, 0}, cameraUp{0, 1, 0}, cameraForward{0, 0, 1};
    Vector3f cameraPosition{0, 0, 0};
    // Simulation space to vertex space: identity for world simulation.
    Matrix4x4f particleToVertex = Matrix4x4f::identity;
    Quaternionf cameraRotation{0, 0, 0, 1};
    Quaternionf systemRotation{0, 0, 0, 1};
    // depth = a·p.x + b·p.y + c·p.z + d of a vertex-space point: its distance in front of
    // the camera along the view axis.
    Vector4f viewPlane{0, 0, 1, 0};
    // The camera's velocity in view coordinates (stretched quads subtract it, times
    // m_CameraVelocityScale).
    Vector3f cameraVelocity{0, 0, 0};
    Vector3f scale{1, 1, 1};
    float minSizePerDepth = 0.0f, maxSizePerDepth = 0.0f;
    float minSizeConstant = 0.0f, maxSizeConstant = -1.0f;
    float sheetFrameCount = 1.0f;
    float normalBend = 0.0f;
    uint32_t flags = 0;
    // A sprite-list sheet's frames (kParticleGeometrySpriteFrames), owned by the job's record.
    const SpriteFrame* spriteFrames = nullptr;
    uint32_t spriteFrameCount = 0;
};

// One particle as the generators read it (simulation space; rotations in radians).
struct ParticleDrawInput
{
    Vector3f position;
    // velocity + animated velocity, and the velocity module's speed factor: quads move and
    // stretch with their product, meshes face the way the sum points whatever the factor.
    Vector3f velocity;
    float speedModifier = 1.0f;
    Vector3f rotation;
    Vector3f spin;
    Vector3f size;
    // The axis 2D rotations of mesh particles turn about; (0, 0, 0) when the buffer has none.
    Vector3f axisOfRotation;
    uint32_t color; // red in the lowest byte
    uint32_t randomSeed;
    float agePercent;
    float invStartLifetime;
    // The buffer's explicit mesh index, -1 when it has none.
    int32_t meshIndex;
    // Where the particle stands in the texture sheet's sequence, 0 .. 1 (0 without a sheet).
    float sheetPosition;
    // The noise module's sum of its moves over the particle's life and its last push; zero
    // when the buffer keeps none.
    Vector3f noiseSum;
    Vector3f noiseImpulse;
    // The custom-data module's two vectors; zero when the buffer keeps none.
    Vector4f customA, customB;
};

// The arrays of a snapshot beyond those every job reads (position, rotation, size, colour,
// age): a job takes only what its settings read.
enum ParticleDrawNeeds : uint32_t
{
    kParticleDrawVelocity = 1,
    kParticleDrawSpin = 2,
    kParticleDrawAxisOfRotation = 4,
    kParticleDrawRandomSeed = 8,
    kParticleDrawInverseLifetime = 16,
    kParticleDrawMeshIndex = 32,
    kParticleDrawNoise = 64,
    kParticleDrawCustomData = 128,
    kParticleDrawAll = 255,
};

// A job's snapshot of a buffer, array by array in buffer order (each a straight copy, so
// taking it costs little more than the bytes it holds). Arrays not taken are empty and
// read as 0 (mesh index -1); rotation x, y and size y, z are taken only when the buffer
// has them.
struct ParticleDrawArrays
{
    size_t count = 0;
    std::vector<float> positionX, positionY, positionZ;
    std::vector<float> velocityX, velocityY, velocityZ, speedModifier;
    std::vector<float> rotationX, rotationY, rotationZ;
    std::vector<float> spinX, spinY, spinZ;
    std::vector<float> sizeX, sizeY, sizeZ;
    std::vector<float> axisX, axisY, axisZ;
    std::vector<uint32_t> color, randomSeed;
    std::vector<float> agePercent, invStartLifetime;
    std::vector<int32_t> meshIndex;
    std::vector<float> sheetPosition;
    std::vector<float> noiseSumX, noiseSumY, noiseSumZ, noiseImpulseX, noiseImpulseY, noiseImpulseZ;
    std::vector<float> customA[4], customB[4];

    [[gnu::always_inline]] inline ParticleDrawInput Get(size_t i) const
    {
        const auto at = [i](const std::vector<float>& a) { return a.empty() ? 0.0f : a[i]; };
        ParticleDrawInput p;
        p.position = Vector3f(positionX[i], positionY[i], positionZ[i]);
        p.velocity = Vector3f(at(velocityX), at(velocityY), at(velocityZ));
        p.speedModifier = speedModifier.empty() ? 1.0f : speedModifier[i];
        p.rotation = Vector3f(at(rotationX), at(rotationY), rotationZ[i]);
        p.spin = Vector3f(at(spinX), at(spinY), at(spinZ));
        p.size = sizeY.empty() ? Vector3f(sizeX[i], sizeX[i], sizeX[i]) : Vector3f(sizeX[i], sizeY[i], sizeZ[i]);
        p.axisOfRotation = Vector3f(at(axisX), at(axisY), at(axisZ));
        p.color = color[i];
        p.randomSeed = randomSeed.empty() ? 0u : randomSeed[i];
        p.agePercent = agePercent[i];
        p.invStartLifetime = at(invStartLifetime);
        p.meshIndex = meshIndex.empty() ? -1 : meshIndex[i];
        p.sheetPosition = at(sheetPosition);
        p.noiseSum = Vector3f(at(noiseSumX), at(noiseSumY), at(noiseSumZ));
        p.noiseImpulse = Vector3f(at(noiseImpulseX), at(noiseImpulseY), at(noiseImpulseZ));
        p.customA = Vector4f(at(customA[0]), at(customA[1]), at(customA[2]), at(customA[3]));
        p.customB = Vector4f(at(customB[0]), at(customB[1]), at(customB[2]), at(customB[3]));
        return p;
    }
};

// The quad input of one job: the particles (a snapshot's arrays, else `particles`), and
// what the buffer they came from carried.
struct ParticleQuadSource
{
    const ParticleDrawInput* particles = nullptr;
    const ParticleDrawArrays* arrays = nullptr;
    size_t count = 0;
    bool rotation3D = false;
    bool separateAxes = false;

    [[gnu::always_inline]] inline ParticleDrawInput Particle(size_t i) const
    {
        return arrays != nullptr ? arrays->Get(i) : particles[i];
    }
};

// The ParticleDrawNeeds of a job of these settings, pass and layout.
uint32_t ComputeParticleDrawNeeds(const ParticleSystemRendererSettings& settings,
                                  const ParticleSystemGeometryParams& params, const ParticleVertexLayout& layout);

// The particles of `particles` in buffer order, as the generators read them: the arrays
// every job reads and those of `needs`.
void SnapshotParticlesForDraw(const ParticleSystemParticles& particles, uint32_t needs, ParticleDrawArrays& out);

// The first output of the seeded xorshift128 generator, in [0, 1].
float RandomFromSeed(uint32_t seed);

// The inverse of a view matrix, computed at unit mean axis length so that the singularity
// test does not depend on the view's scale: the cofactor form, or for a determinant within
// 1e-6 of 0 the double-precision general inverse; all zero for a view collapsed to a point.
Matrix4x4f InverseParticleCameraMatrix(const Matrix4x4f& worldToCamera);

// Sets the parameters' worldToCamera and, from its inverse, the camera's axes and position.
void SetParticleGeometryCamera(const Matrix4x4f& worldToCamera, ParticleSystemGeometryParams& params);

// The camera's roll about its view axis, to counter-rotate billboards that may not roll;
// 0 for a camera looking exactly along -z, where the shortest arc has no axis.
float ComputeCameraRollAngle(const Quaternionf& cameraRotation);

// The drawing order of `source` (indices into it), rounded up to a multiple of 4 with
// copies of the last entry; buffer order for ParticleSortMode::None.
void SortParticles(const ParticleSystemGeometryParams& params, ParticleSortMode mode, const ParticleQuadSource& source,
                   std::vector<uint32_t>& order);

// Writes the four vertices of every particle of `order` (which may be longer than the
// particles to draw: its padding entries are written too), with the layout's stride.
void GenerateParticleQuads(const ParticleSystemGeometryParams& params, const ParticleSystemRendererSettings& settings,
                           const ParticleVertexLayout& layout, const ParticleQuadSource& source, const uint32_t* order,
                           size_t orderCount, uint8_t* vertices);

// The texture coordinates of corner k (0 (-x, +y), 1 (+x, +y), 2 (+x, -y), 3 (-x, -y)) of
// frame `frame` (sheet position × frame count) of a tilesX × tilesY grid: column frame mod
// tilesX, row frame div tilesX from the top. Nothing wraps: the frame after the last lies
// below the sheet.
void ComputeSheetCornerUV(float frame, int32_t tilesX, int32_t tilesY, int corner, float& u, float& v);

// The shared quad indices: quad k gives 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3.
void WriteParticleQuadIndices(uint16_t* indices, uint32_t quadCount);

// The draw ranges of `particleCount` quads written from `vertexByteOffset` at `stride`:
// at most kMaxParticleQuadsPerDraw quads each over the shared indices at
// `indexByteOffset`, each from its own base vertex.
void AppendParticleQuadRanges(uint32_t particleCount, uint32_t vertexByteOffset, uint32_t stride,
                              uint32_t indexByteOffset, std::vector<DrawBuffersRange>& ranges);

// The corner positions of one particle (test and bench support of GenerateParticleQuads:
// the default vertex's positions).
void ComputeParticleQuadCorners(const ParticleSystemGeometryParams& params,
                                const ParticleSystemRendererSettings& settings, const ParticleQuadSource& source,
                                size_t index, Vector3f corners[4]);

// ---- mesh particles ----

// A mesh as mesh particles copy it: every channel converted to floats (or bytes for the
// colour) by its stored format, a channel the mesh lacks given its constant (normal 0,
// colour opaque white, UV 0), and the triangle list of its one sub-mesh rebased onto its
// first vertex, padded to whole triangles with degenerate ones.
struct ParticleMeshGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint32_t> colors;
    std::vector<float> uvs; // two per vertex
    // Tangents (direction and sign), empty when the mesh has none (read as zero).
    std::vector<Vector4f> tangents;
    // Texture coordinate sets 1-3, two floats per vertex, each empty when the mesh lacks
    // the set: a missing set reads the nearest lower set the mesh has.
    std::vector<float> moreUVs[3];
    std::vector<uint32_t> indices;
    // The source mesh stores 32-bit indices.
    bool index32 = false;
};

class SharedMeshData;
class VertexData;
// Converts `data`'s first sub-mesh; false (nothing to draw) for a mesh without positions,
// vertices or a sub-mesh.
bool ConvertParticleMesh(const SharedMeshData& data, ParticleMeshGeometry& out);
// The vertex channels alone (out.indices untouched); false for data without vertices or
// positions.
bool ConvertParticleMeshVertices(const SharedMeshData& data, ParticleMeshGeometry& out);
// Texture coordinate set `set` (0-7) of every vertex, two floats each, by its stored format;
// (0, 0) for every vertex when the mesh lacks the set.
void ReadParticleMeshUVSet(const VertexData& vertexData, int set, std::vector<float>& out);

// The mesh a particle draws: its explicit index clamped to the meshes, else a hash of its
// seed.
uint32_t GetParticleMeshIndex(uint32_t meshCount, const ParticleDrawInput& particle);

// The particle's transform: axes (the columns of alignment × scale × rotation × size) and
// translation (the particle's position in vertex space, moved by the pivot along the axes).
struct MeshParticleTransform
{
    Vector3f axisX, axisY, axisZ, translation;
    // The particle's rotation in vertex space (alignment × rotation, unscaled), by columns:
    // what its Velocity stream is turned by.
    Vector3f rotation[3];
};
MeshParticleTransform BuildMeshParticleTransform(const ParticleSystemGeometryParams& params,
                                                 const ParticleSystemRendererSettings& settings,
                                                 const ParticleQuadSource& source, const ParticleDrawInput& particle);

// One mesh particle drawn instanced, its record in the instance stream (68 bytes): the rows
// of its mesh-to-vertex matrix (MeshParticleTransform's axes and translation), its sheet
// tile as a scale and an offset of the mesh's first UV set, and its colour (red in the
// lowest byte).
struct MeshParticleInstance
{
    float rows[3][4];
    float uvScaleOffset[4];
    uint32_t color;
};
static_assert(sizeof(MeshParticleInstance) == 68, "an instance record is 68 bytes");

// The instance records of the particles of `order` (buffer order when null), each in the
// list of the mesh it draws (GetParticleMeshIndex over `meshCount` meshes, at most 4): the
// instanced counterpart of GenerateMeshParticles, with no vertex limit.
void GenerateMeshParticleInstances(const ParticleSystemGeometryParams& params,
                                   const ParticleSystemRendererSettings& settings, uint32_t meshCount,
                                   const ParticleQuadSource& source, const uint32_t* order, size_t orderCount,
                                   std::vector<MeshParticleInstance> perMesh[4]);

// The bytes of the stream record an instanced mesh particle carries after its instance
// record: with custom streams, the listed streams other than position, normal, tangent,
// colour and the UV sets (which come from the mesh), in list order; 0 without.
uint32_t GetMeshInstanceStreamRecordStride(const ParticleSystemRendererSettings& settings,
                                           const ParticleVertexLayout& layout);

// The same in `layout`, each instance's stream record (GetMeshInstanceStreamRecordStride
// bytes: Center its translation, Velocity turned by its rotation, CornerIndex 0, MeshSlot its
// mesh) appended to `streamRecords` of its mesh in the order of `perMesh`.
void GenerateMeshParticleInstances(const ParticleSystemGeometryParams& params,
                                   const ParticleSystemRendererSettings& settings, const ParticleVertexLayout& layout,
                                   uint32_t meshCount, const ParticleQuadSource& source, const uint32_t* order,
                                   size_t orderCount, std::vector<MeshParticleInstance> perMesh[4],
                                   std::vector<uint8_t> streamRecords[4]);

// The width of one renderer's mesh particle indices (the draw's index size is 2 << format).
enum class ParticleIndexFormat : uint8_t
{
    UInt16 = 0,
    UInt32 = 1,
};

inline uint32_t ParticleIndexSize(ParticleIndexFormat format)
{
    return format == ParticleIndexFormat::UInt32 ? 4u : 2u;
}

// What mesh particles drawn in buffer order take: their index width, how many fit under the
// vertex limit that width allows, and their vertex and index totals.
struct MeshParticleCounts
{
    ParticleIndexFormat indexFormat = ParticleIndexFormat::UInt16;
    // No particle's copies may bring the vertex total to this: 65535, or 4294967295 where
    // the device takes 32-bit indices.
    uint32_t vertexLimit = 65535;
    uint32_t vertices = 0;
    uint64_t indices = 0;
    size_t drawn = 0;
    // Some particles fit and the rest are left out; `requestedVertices` is what the whole
    // system would have needed as the warning gives it.
    bool cut = false;
    uint64_t requestedVertices = 0;
    // False when the meshes need 32-bit indices and the device has none: nothing is drawn.
    bool drawable = true;
};

MeshParticleCounts CountMeshParticleGeometry(const std::vector<ParticleMeshGeometry>& meshes,
                                             const ParticleQuadSource& source, bool deviceHasIndex32);

// Writes the particles of `order` as copies of their meshes (default 36-byte vertices) and
// 16-bit indices rebased onto the copies; stops before a particle whose mesh would pass the
// `vertexLimit` and `indexLimit` the sizing reserved (the draw order need not be the order
// the sizing counted in). Slots left over are written as degenerate triangles. Returns the
// vertices written.
uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, uint16_t* indices);
// The same with indices of `format`, `indices` holding `indexLimit` of them.
uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, void* indices, ParticleIndexFormat format);
// The same in `layout` (the renderer's, built with its custom-streams setting): with custom
// streams each vertex is the position, the normal, tangent and colour where listed, then
// the particle's stream record, in which the UV streams hold the vertex's own (sheet-mapped)
// coordinates and CornerIndex its number in the mesh; otherwise the default vertex.
uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings, const ParticleVertexLayout& layout,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, void* indices, ParticleIndexFormat format);

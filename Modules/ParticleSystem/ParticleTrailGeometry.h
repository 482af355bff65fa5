#pragma once
// Particle trail geometry: the camera-facing strips of a system's trail module, one behind
// every particle through the points it recorded (PerParticle) or one through the live
// particles themselves, oldest first (Ribbon).
//
// The main thread collects a snapshot (CollectParticleTrails): every strip's points in
// vertex (world) space with the attributes of the particle each point belongs to, and
// copies of the curves the strips are evaluated with. The geometry job then builds each
// strip with the line builder (two vertices per point) and frames it with a copy of its
// first and of its last vertex, so that all strips of a renderer form one triangle strip
// whose joins are degenerate triangles: a strip of k points takes 2k + 2 vertices.
//
// Vertices are the line builder's: 24 bytes (position, RGBA8 colour, uv) or 52 with
// lighting data (position, normal, tangent, colour, uv).
//
// Threading: collection on the main thread with the system's update synced; generation on
// a job worker, reading only its own snapshot.

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/TrailModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class InitialModule;
class ParticleSystemParticles;

// One point of a strip: where it lies and the attributes of its particle.
struct ParticleTrailPoint
{
    Vector3f position;
    // The particle's trail colour, red in the lowest byte.
    uint32_t color;
    // The particle's width factor and its two random values.
    float width;
    float widthRandom;
    float colorRandom;
};

// A run of points in ParticleTrailJobData::points; fewer than two points is a
// filler strip of 2k + 2 vertices.
struct ParticleTrailStrip
{
    uint32_t firstPoint;
    uint32_t pointCount;
};

// What the collection needs of the system and the pass.
struct ParticleTrailCollectParams
{
    // Particle positions to vertex space.
    Matrix4x4f particleToVertex = Matrix4x4f::identity;
    // The particle system's scale (the width follows its cube root).
    Vector3f scale{1.0f, 1.0f, 1.0f};
    // The system simulates in world space.
    bool simulatesInWorld = false;
    // The renderer draws meshes (sizes of three axes then make a cube root).
    bool meshMode = false;
    // Ribbons: the strip's nominal width ("sizeAffectsWidth": the largest start size), kept
    // for the record only: the line builder takes each point's own width, its particle's. And
    // the position of the system's transform in vertex space.
    float nominalWidth = 1.0f;
    Vector3f systemPosition{0.0f, 0.0f, 0.0f};
    // The particles' drawn colours (through the colour modules), one per particle; null:
    // their own colours.
    const uint32_t* drawnColors = nullptr;
};

struct ParticleTrailJobData
{
    std::vector<ParticleTrailPoint> points;
    std::vector<ParticleTrailStrip> strips;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    TrailTextureMode textureMode = TrailTextureMode::Stretch;
    bool lightingData = false;
    // Vertex space to the space the strip's sides are built in, and back.
    Matrix4x4f pointsToCamera = Matrix4x4f::identity;
    Matrix4x4f cameraToVertex = Matrix4x4f::identity;
    // The camera's position in vertex space (where filler vertices go).
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    // Widths a point moves away from the camera ("shadowBias" in a shadow pass, else 0).
    float depthOffset = 0.0f;
    // Vertices reserved beyond what the strips take when ribbons split by parent (twice
    // what unsplit ribbons would take, never less than the strips); zero-filled.
    uint32_t reservedVertexCount = 0;
};

// The ribbons' width before the trail's own curve: with "sizeAffectsWidth" the largest start
// size, for particles of three size axes the square root of the largest x and y sizes'
// product (the cube root of all three for meshes); 1 without it.
float TrailNominalWidth(const TrailModule& trail, const InitialModule& initial, bool threeSizeAxes, bool meshMode);

// The trails' snapshot of `particles` (the first `count`) into `out` (its points and strips).
void CollectParticleTrails(const TrailModule& trail, const ParticleSystemParticles& particles,
                           const ParticleTrailCollectParams& params, ParticleTrailJobData& out);

// Vertices the strips take (2k + 2 for a strip of k points), or the reserved count when larger.
uint32_t GetParticleTrailVertexCount(const ParticleTrailJobData& input);
// Bytes per vertex: 24, or 52 with lighting data.
uint32_t GetParticleTrailVertexStride(const ParticleTrailJobData& input);

// Writes GetParticleTrailVertexCount vertices at `vertices`: the strips, then zero bytes.
void GenerateParticleTrailGeometry(const ParticleTrailJobData& input, uint8_t* vertices);

// 8-bit channel product (a · (b + 1)) >> 8 of two packed colours.
uint32_t MultiplyParticleColors(uint32_t a, uint32_t b);

#pragma once
// The shape module places each new particle and gives it its start direction: in or on a
// sphere, hemisphere, cone, cone volume, box (volume, faces or edges), circle, edge, donut
// or rectangle, turned, scaled and moved by the shape's own transform. The arc of the round
// shapes and the position along the edge are picked at random, looped or ping-ponged with
// time, or spread evenly over the particles of one emission.
//
// Stored as "ShapeModule" version 6 (fields in the order of Transfer, each clamped after its
// transfer); older data is upgraded on the checked read: shell types become their solid type
// with a radius thickness of 0, box and mesh scales move into "m_Scale", plain-float radius
// and arc become parameters, spheres get a full arc, and the old random-direction switch
// becomes an amount.
//
// The Mesh, MeshRenderer, SkinnedMeshRenderer, Sprite and SpriteRenderer types emit from
// the mesh's vertices, edges or triangles ("placementMode"), in order or at random
// ("m_MeshSpawn"), tinted by the vertex colours; the main thread prepares the mesh
// (AcquireSources) before the system's update. A skinned mesh renderer's mesh is taken in
// the renderer's current pose (its bones and blend shapes, relative to the system's
// transform) every frame; a sprite's is the triangle mesh of its render data. A readable
// texture tints the particles (and may clip them) at the shape's texture coordinates (the
// mesh's first UV channel for meshes).
//
// Threading: Emit and UpdateMultiModeParameters run in the owning system's update (its job
// or the main thread after its job was synced); never two calls for one module at once.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ShapeMeshSource.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Mesh;
class MeshRenderer;
class Object;
class SharedMeshData;
class SkinnedMeshRenderer;
class Sprite;
class SpriteRenderer;
class Texture2D;
class Transform;
class ParticleSystemParticles;

enum class ParticleShapeType : int32_t
{
    Sphere = 0,
    SphereShell = 1,
    Hemisphere = 2,
    HemisphereShell = 3,
    Cone = 4,
    Box = 5,
    Mesh = 6,
    ConeShell = 7,
    ConeVolume = 8,
    ConeVolumeShell = 9,
    Circle = 10,
    CircleEdge = 11,
    Edge = 12,
    MeshRenderer = 13,
    SkinnedMeshRenderer = 14,
    BoxShell = 15,
    BoxEdge = 16,
    Donut = 17,
    Rectangle = 18,
    Sprite = 19,
    SpriteRenderer = 20
};

enum class MultiModeParameterMode : int32_t
{
    Random = 0,
    Loop = 1,
    PingPong = 2,
    EvenSpread = 3
};

// A setting that varies from particle to particle over [0, value].
struct MultiModeParameter
{
    explicit MultiModeParameter(MemLabelId label, bool hasValue) : speed(label), hasValue(hasValue) {}
    static const char* GetTypeString() { return "MultiModeParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset(float v);

    float value = 1.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed;
    bool hasValue;
    // Clamp of value after its transfer: true for the arc ([0, 360]), false for the radius
    // (at least 0.0001).
    bool isArc = false;
};

// Where one call places the new particles: the emission spacing of the step, the emitter
// rotation (identity in local simulation space) and scale.
struct ShapeEmitContext
{
    float spacingScale = 0.0f;
    float spacingOffset = 0.0f;
    Matrix3x3f emitterRotation;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    // Whether the particles' rotation axes (when they have them) follow from their start
    // directions: off where the axis was given (a script, an inherited rotation).
    bool deriveAxes = false;
};

class ShapeModule : public ParticleSystemModule
{
  public:
    explicit ShapeModule(MemLabelId label = kMemParticles);
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ShapeModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // With a mesh set, its sub-mesh index clamped to the sub-meshes it has (0 for none).
    void CheckConsistency();
    // The four generators seeded with the system's seed; the phases rewound.
    void ResetSeed(uint32_t seed);
    // Advances the radius, arc and mesh phases by dt at the normalised cycle time t.
    void UpdateMultiModeParameters(float t, float dt);
    // Positions (added to what the system wrote) and start directions (written) of the new
    // particles [first, particle count); count is the number this emission made.
    void Emit(ParticleSystemParticles& particles, size_t first, size_t count, const ShapeEmitContext& context);
    // The box the shape's particles can reach: replaced by the shape's own box (turned,
    // scaled and moved by the shape transform, then scaled by systemScale), then widened
    // along the start directions by travel d1 (offset by the shape box) and d0 (from the
    // origin). Mesh-like types take the box of their prepared source (sourceBounds, moved
    // out by the normal offset); retired types keep the given box.
    void CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Vector3f& systemScale, float d0, float d1) const;

    // Readies the mesh of the Mesh and MeshRenderer types for this frame's emissions: the
    // element tables are rebuilt when the mesh, its data or the sub-mesh, colour or placement
    // settings changed. A mesh not kept readable is dropped from its setting with one
    // warning; data that cannot be emitted from is reported once. `context` is the system
    // (for the zero-area warning); `worldToSystem` takes a skinned renderer's pose into the
    // system's space. Main thread, the system's jobs synced.
    void AcquireSources(const Object* context, const Matrix4x4f& worldToSystem = Matrix4x4f::identity);
    // Lets go of the prepared mesh (the system's clean-up).
    void ReleaseSources();
    const ShapeMeshSource& GetMeshSource() const { return m_MeshSource; }
    // The texture sampler of this frame's emissions (off without a readable texture).
    ShapeTextureSampler InitTextureSampler() const;
    // Whether AcquireSources has anything to prepare: a mesh-like type or a texture.
    bool NeedsSources() const { return IsMeshSourced() || texture.GetInstanceID() != 0 || m_CachedTextureID != 0; }
    bool IsMeshSourced() const
    {
        switch (ParticleShapeType(type))
        {
        case ParticleShapeType::Mesh:
        case ParticleShapeType::MeshRenderer:
        case ParticleShapeType::SkinnedMeshRenderer:
        case ParticleShapeType::Sprite:
        case ParticleShapeType::SpriteRenderer:
            return true;
        default:
            return false;
        }
    }

    // Whether the type emits from a renderer the shape names ("m_MeshRenderer",
    // "m_SkinnedMeshRenderer", "m_SpriteRenderer"): such a shape moves with that renderer.
    bool IsRendererSourced() const
    {
        switch (ParticleShapeType(type))
        {
        case ParticleShapeType::MeshRenderer:
        case ParticleShapeType::SkinnedMeshRenderer:
        case ParticleShapeType::SpriteRenderer:
            return true;
        default:
            return false;
        }
    }
    // The transform of the renderer the type names; null when the type names none or the
    // renderer (or its game object) is gone.
    Transform* NamedRendererTransform() const;

    int32_t type = int32_t(ParticleShapeType::Cone);
    float angle = 25.0f;
    float length = 5.0f;
    Vector3f boxThickness{0.0f, 0.0f, 0.0f};
    float radiusThickness = 1.0f;
    float donutRadius = 0.2f;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f rotation{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    int32_t placementMode = int32_t(MeshPlacementMode::Vertex);
    int32_t meshMaterialIndex = 0;
    float meshNormalOffset = 0.0f;
    MultiModeParameter meshSpawn;
    PPtr<::Mesh> mesh;
    PPtr<::MeshRenderer> meshRenderer;
    PPtr<::SkinnedMeshRenderer> skinnedMeshRenderer;
    PPtr<::Sprite> sprite;
    PPtr<::SpriteRenderer> spriteRenderer;
    bool useMeshMaterialIndex = false;
    bool useMeshColors = true;
    bool alignToDirection = false;
    PPtr<Texture2D> texture;
    int32_t textureClipChannel = 3;
    float textureClipThreshold = 0.0f;
    int32_t textureUVChannel = 0;
    bool textureColorAffectsParticles = true;
    bool textureAlphaAffectsParticles = true;
    bool textureBilinearFiltering = false;
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    float randomPositionAmount = 0.0f;
    MultiModeParameter radius;
    MultiModeParameter arc;

    RandomX4 random;
    float radiusPosition = 0.0f, radiusPreviousPosition = 0.0f;
    float arcPosition = 0.0f, arcPreviousPosition = 0.0f;
    float meshSpawnPosition = 0.0f, meshSpawnPreviousPosition = 0.0f;
    // Particles emitted from meshes since the last reseed (the sequential vertex modes).
    uint32_t meshVertexCounter = 0;
    // The box of the prepared source's vertices (as posed for a skinned renderer), set by
    // AcquireSources; the zero box while nothing is prepared.
    MinMaxAABB sourceBounds{Vector3f::zero, Vector3f::zero};

  private:
    void ClearPhases();
    // The mesh emission loop over the new particles [first, particle count).
    void EmitFromMesh(ParticleSystemParticles& particles, size_t first, size_t count, const ShapeEmitContext& context);

    // The source of the current type and its mesh data (acquired; null when there is none):
    // "m_Mesh", the mesh "m_MeshRenderer" draws or "m_SkinnedMeshRenderer" skins (a mesh
    // that is not readable is dropped from its setting with a warning), or the render data
    // of "m_Sprite" or the sprite "m_SpriteRenderer" shows.
    struct ResolvedSource
    {
        const Object* object = nullptr;
        SharedMeshData* data = nullptr;
    };
    ResolvedSource ResolveSources();
    // Moves the copied vertices of a skinned renderer's mesh to the renderer's pose.
    void PoseSkinnedVertices(const Matrix4x4f& worldToSystem);
    // The used sub-meshes' colours from the mesh renderer's materials ("_Color", else
    // "_TintColor", else white); white for a plain mesh.
    void UpdateMeshColors();
    // Sets sourceBounds and the normal reach from the prepared vertices.
    void UpdateSourceBounds();

    ShapeMeshSource m_MeshSource;
    // What the tables were built from; the data is held so that another block at its
    // address is never mistaken for it.
    int32_t m_CachedMeshID = 0;
    SharedMeshData* m_CachedMeshData = nullptr;
    bool cachedUseMeshMaterialIndex = false;
    bool cachedUseMeshColors = true;
    int32_t cachedMeshMaterialIndex = 0;
    int32_t m_CachedPlacement = 0;
    int32_t m_CachedUVChannel = 0;
    // The longest vertex normal of the prepared source: how far the normal offset can move
    // a start position away from sourceBounds per unit of offset.
    float m_SourceNormalReach = 0.0f;
    // The skinned type's vertices as the mesh holds them, posed again each frame.
    std::vector<Vector3f> m_BindPositions, m_BindNormals;
    // The resolved texture and its pixels, copied when the texture changes.
    int32_t m_CachedTextureID = 0;
    std::vector<uint32_t> texturePixels;
    int32_t m_TextureWidth = 0, m_TextureHeight = 0;
    // Refreshes texturePixels when "m_Texture" names another texture.
    void AcquireTexture();
};

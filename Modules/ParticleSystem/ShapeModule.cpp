/*
 * Gives newly emitted particles their start position, direction and tint from a configured shape,
 * and estimates the box those particles can reach. Transfer loads the settings,
 * UpdateMultiModeParameters moves the phases on, AcquireSources prepares mesh tables and texture
 * pixels, and Emit then fills the particles in groups of four. Mesh, renderer and sprite shapes
 * need AcquireSources first, because Emit does nothing for them while m_MeshSource is empty, and
 * CalculateProceduralBounds reads the sourceBounds it leaves. Emit passes each group through
 * FinishParticleGroup, which applies the blends and the matrices that all shapes share. The
 * four-lane generator, the phases and meshVertexCounter carry over from one emission to the next,
 * so the order and number of draws decide what a seed produces.
 */
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace
{
    constexpr float kDegToRad = 0.017453292f;
    constexpr float kTwoPi = 6.2831855f;
    // The trigonometry helpers below take turns, not radians, so an angle in radians is multiplied
    // by this first: 3.14159 radians becomes 0.5 turns.
    constexpr float kRadToTurns = 0.15915494f;
    // Compared with squared lengths, so it stands for a length of 1e-15.
    constexpr float kTinySquare = 1e-30f;

    float CosTurns(float t)
    {
        return ParticleCosTurns(t);
    }
    float SinTurns(float t)
    {
        return ParticleSinTurns(t);
    }

    float SafeSqrt(float s)
    {
        return ParticleSqrt(s);
    }

    Vector3f NormalizedOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float q = v.x * v.x + v.y * v.y + v.z * v.z;
        // Written as a negated comparison so that a NaN length also ends in the fallback instead
        // of spreading through the division.
        if (!(q > kTinySquare))
            return fallback;
        return v * (1.0f / ParticleSqrt(q));
    }

    // One draw of lane `lane` as a fraction in [0, 1].
    struct LaneDraws
    {
        // A reference, so every draw advances the module's own generator and the next emission
        // continues from there. A draw serves all four lanes at once, even when the last group
        // holds fewer particles.
        RandomX4& random;
        float values[4];
        // The integers behind values, from the same draw. The next call to Next overwrites both
        // arrays, so a caller that needs them longer copies them first.
        uint32_t raw[4];
        void Next()
        {
            random.Get(raw);
            for (int i = 0; i < 4; ++i)
                values[i] = Rand::GetFloatFromInt(raw[i]);
        }
        // A draw kept in out.
        void NextInto(float out[4])
        {
            Next();
            std::copy(values, values + 4, out);
        }
    };

    // The phase of a range parameter for particle k by its mode; A the range end, S the
    // snap step, drawn the lane's draw of RandomX4::RangeWithSpread over [0, A]. A range of
    // 0 keeps every particle at the range start.
    float RangePosition(MultiModeParameterMode mode, float A, float S, float p0, size_t k, size_t n, bool fullArc,
                        float drawn)
    {
        // Returning here also keeps the divisions by A below away from zero, and a NaN range ends
        // here as well.
        if (!(A > 0.0f))
            return 0.0f;
        // Rounds down to a multiple of S, so with S 0.25 a phase of 0.6 becomes 0.5 and a phase of
        // -0.1 becomes -0.25. A step of 0 leaves the phase continuous.
        const auto snap = [S](float p) { return S > 0.0f ? S * std::floor(p / S) : p; };
        switch (mode)
        {
        case MultiModeParameterMode::Random:
            return drawn;
        case MultiModeParameterMode::Loop:
        {
            // The phase is snapped before it is wrapped. The truncation keeps the sign, so the
            // remainder of a negative phase is negative and is lifted by one range: with A 2, a
            // phase of 5 gives 1 and a phase of -0.5 gives 1.5.
            float p = snap(p0);
            p = p - A * std::trunc(p / A);
            return p < 0.0f ? A + p : p;
        }
        case MultiModeParameterMode::PingPong:
        {
            // Here t counts ranges and is folded to a period of two, one way out and one way back.
            // With A 2, a phase of 3 gives t 1.5, which runs back to just under 0.5 and so lands
            // just under 1.
            float t = snap(p0) * ParticleReciprocal(A);
            t = std::fabs(t - 2.0f * std::trunc(t / 2.0f));
            // The small subtraction matters at the turning point: t of exactly 1 would stay 1, and
            // the floor below would throw it back to the range start instead of leaving it at the
            // end.
            if (t >= 1.0f)
                t = 2.0f - t - 0.000001f;
            t = t - std::floor(t);
            return A * t;
        }
        // Shares its branch with unknown modes, so a mode outside the named ones still gives a
        // position inside the range for the particles counted by n.
        case MultiModeParameterMode::EvenSpread:
        default:
        {
            // On a closed circle the two ends are the same point, so n particles leave n gaps; an
            // open range has n - 1 gaps, and its last particle sits on the end. Four particles on
            // a full circle stand at 0, 90, 180 and 270 degrees, while on an open arc of 180
            // degrees they stand at 0, 60, 120 and 180.
            float d = fullArc ? float(n) : float(n) - 1.0f;
            // A single particle on an open range would otherwise divide by zero; with d 1 its
            // index 0 puts it at the range start.
            if (n <= 1)
                d = 1.0f;
            return snap(A * (float(k) * ParticleReciprocal(d)));
        }
        }
    }

    // The shape rotation; `normalized` scales the quaternion to unit length (the identity
    // when it has next to none), as the bounds take it; emission takes it as it comes.
    Matrix3x3f RotationOfEuler(const Vector3f& degrees, bool normalized = false)
    {
        // Half angles in turns.
        const float hx = degrees.x * kDegToRad * 0.5f * kRadToTurns, hy = degrees.y * kDegToRad * 0.5f * kRadToTurns,
                    hz = degrees.z * kDegToRad * 0.5f * kRadToTurns;
        // An angle of 90 degrees arrives here as 0.125 turns, half of its quarter turn, as a
        // quaternion needs.
        const float sx = SinTurns(hx), cx = CosTurns(hx), sy = SinTurns(hy), cy = CosTurns(hy), sz = SinTurns(hz),
                    cz = CosTurns(hz);
        // This is the product of the y, x and z quaternions in that order, so a vector is turned
        // about z first, then x, then y. Changing a sign or the order of factors changes that
        // convention for emission and bounds alike.
        float x = cy * cz * sx + sy * cx * sz;
        float y = sy * cx * cz - cy * sx * sz;
        float z = cy * cx * sz - sy * sx * cz;
        float w = cy * cx * cz + sy * sx * sz;
        if (normalized)
        {
            const float q = x * x + y * y + z * z + w * w;
            if (!(q > kTinySquare))
                x = y = z = 0.0f, w = 1.0f;
            else
            {
                const float inverse = 1.0f / std::sqrt(q);
                x *= inverse, y *= inverse, z *= inverse, w *= inverse;
            }
        }
        return Matrix3x3f(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                          1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                          1 - 2 * (x * x + y * y));
    }
    // The shape matrix: emitter scale x [R x diag(scale) | position].
    struct ShapeTransform
    {
        // Points go through linear and then translation. Directions go through linear alone, since
        // moving the shape must not bend them.
        Matrix3x3f linear;
        Vector3f translation;
    };

    ShapeTransform MakeShapeTransform(const ShapeModule& m, const ShapeEmitContext& context)
    {
        const Matrix3x3f R = RotationOfEuler(m.rotation);
        ShapeTransform t;
        // The shape scale belongs to the column, so it acts before the rotation, and the emitter
        // scale belongs to the row, so it acts after it. Without rotation, a shape scale of 2 and
        // an emitter scale of 3 on x give an entry of 6.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                t.linear.Get(r, c) = R.Get(r, c) * m.scale[c] * context.emitterScale[r];
        // The shape position is scaled by the emitter only; the shape's own rotation and scale do
        // not move it.
        t.translation = Vector3f(m.position.x * context.emitterScale.x, m.position.y * context.emitterScale.y,
                                 m.position.z * context.emitterScale.z);
        return t;
    }

    // The finishing step of a group of four: direction and position blends, the shape
    // transform and the emitter rotation, written into the particles [group, end).
    void FinishParticleGroup(const ShapeModule& m, ParticleSystemParticles& p, size_t group, size_t end,
                             const Vector3f local[4], const Vector3f dir[4], const ShapeTransform& shapeTransform,
                             const ShapeEmitContext& context, float directionAmount, LaneDraws& draws, bool deriveAxes)
    {
        const float sphericalDirectionAmount = m.sphericalDirectionAmount;
        const float randomPositionAmount = m.randomPositionAmount;
        const bool alignToDirection = m.alignToDirection;
        const Matrix3x3f& linear = shapeTransform.linear;
        const Vector3f& translation = shapeTransform.translation;
        // The random numbers of a blend are drawn only when its amount is above zero. Switching a
        // blend on therefore shifts every later draw of the same seed.
        const bool randomDirection = directionAmount > 0.0f;
        float rd1[4] = {}, rd2[4] = {}, rp1[4] = {}, rp2[4] = {};
        if (randomDirection)
        {
            draws.NextInto(rd1);
            draws.NextInto(rd2);
        }
        if (randomPositionAmount > 0.0f)
        {
            draws.NextInto(rp1);
            draws.NextInto(rp2);
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = group + size_t(lane);
            // The arrays always hold four lanes but the last group may be partly used: for
            // particles 0 to 5 the second group writes lanes 0 and 1 and drops the others.
            if (i >= end)
                break;
            Vector3f d = NormalizedOr(dir[lane], Vector3f(0.0f, 0.0f, 1.0f));
            const auto onSphere = [](float u1, float u2)
            {
                // A height drawn evenly between -1 and 1 spreads points evenly over a sphere's
                // surface, because bands of equal height have equal area. A u2 of 0.5 gives the
                // equator, where s is 1.
                const float z = 2.0f * u2 - 1.0f;
                const float s = SafeSqrt(1.0f - z * z);
                const float beta = kTwoPi * u1 * kRadToTurns;
                return Vector3f(s * CosTurns(beta), s * SinTurns(beta), z);
            };
            // The blends are straight lines between vectors, so d can get shorter here; its length
            // is restored when the heading is normalised further down.
            if (randomDirection)
                d = d + (onSphere(rd1[lane], rd2[lane]) - d) * directionAmount;
            // Works on the result of the random blend, so an amount of 1 replaces that result
            // fully. It reads local rather than pos, which keeps the random position offset out of
            // the direction.
            if (sphericalDirectionAmount > 0.0f)
                d = d + (NormalizedOr(local[lane], Vector3f(0.0f, 0.0f, 1.0f)) - d) * sphericalDirectionAmount;
            Vector3f pos = local[lane];
            // Added before the shape matrix, so the shape and emitter scales stretch the offset
            // along with the shape.
            if (randomPositionAmount > 0.0f)
                pos = pos + onSphere(rp1[lane], rp2[lane]) * randomPositionAmount;
            const Vector3f world = context.emitterRotation.MultiplyVector3(linear.MultiplyVector3(pos) + translation);
            // Normalised after the matrix, because scaling changes the length. A direction that
            // the scale flattens to nothing becomes the z axis before the emitter rotation is
            // applied.
            const Vector3f heading = context.emitterRotation.MultiplyVector3(
                NormalizedOr(linear.MultiplyVector3(d), Vector3f(0.0f, 0.0f, 1.0f)));
            // The position is added to what the particle already holds, so it must be initialised
            // before emission. The velocity is overwritten with a unit heading and carries no
            // speed yet.
            p.positionX[i] += world.x;
            p.positionY[i] += world.y;
            p.positionZ[i] += world.z;
            p.velocityX[i] = heading.x;
            p.velocityY[i] = heading.y;
            p.velocityZ[i] = heading.z;
            // The angles come from d, the blended direction before the shape matrix and the
            // emitter rotation, and are added to the rotation the particle already has.
            if (p.uses3DRotation && alignToDirection)
            {
                const float h2 = d.x * d.x + d.z * d.z;
                float sigma = d.y, gamma = 0.0f;
                // sigma and gamma are the sine and cosine of the heading around y, with their
                // signs arranged for the calls below. A direction of (1, 0, 0) gives -1 and 0,
                // hence no turn about x and a quarter turn about y. A direction along y has no
                // horizontal part to divide by and keeps the values set above.
                if (h2 > kTinySquare)
                {
                    const float h = ParticleSqrt(h2);
                    sigma = -d.x / h;
                    gamma = d.z / h;
                }
                p.rotationX[i] += ParticleAtan2(-d.y, d.z * gamma - d.x * sigma);
                p.rotationY[i] += ParticleAtan2(-sigma, -gamma);
            }
            // A particle turns about the axis across its start direction, or across its start
            // offset when it starts along z.
            if (deriveAxes && p.usesAxisOfRotation)
            {
                // This is the z axis crossed with d. The limit of 0.01 is a squared length, so a
                // sideways part of 0.1 or less counts as none: first the start offset is tried,
                // then the y axis is used. A direction of (0.6, 0, 0.8) gives the axis (0, 1, 0).
                Vector3f axis(-d.y, d.x, 0.0f);
                if (SqrMagnitude(axis) <= 0.01f)
                    axis = Vector3f(-world.y, world.x, 0.0f);
                axis = SqrMagnitude(axis) <= 0.01f ? Vector3f(0.0f, 1.0f, 0.0f)
                                                   : NormalizedOr(axis, Vector3f(0.0f, 0.0f, 1.0f));
                p.axisOfRotationX[i] = axis.x;
                p.axisOfRotationY[i] = axis.y;
                p.axisOfRotationZ[i] = axis.z;
            }
        }
    }
} // namespace

// --- MultiModeParameter ---

void MultiModeParameter::Reset(float v)
{
    // Leaves hasValue and isArc alone, so an arc stays an arc through every reset. The constant
    // speed of 1 moves a phase by one unit per unit of time.
    value = v;
    mode = int32_t(MultiModeParameterMode::Random);
    spread = 0.0f;
    speed.Reset(MinMaxCurveMode::Constant, 1.0f);
}

template <class TransferFunction> void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    // A parameter without a value of its own stores only mode, spread and speed, and its value is
    // neither read nor written.
    if (hasValue)
    {
        if (isArc)
        {
            TransferClampedFloat(value, "value", 0.0f, 360.0f, transfer);
        }
        else
            TransferMinFloat(value, "value", transfer);
    }
    transfer.Transfer(mode, "mode");
    // Stored numbers outside the four modes are pulled to the nearest one, so a stored 7 is used
    // as 3.
    mode = std::clamp(mode, 0, 3);
    TransferClamped01Float(spread, "spread", transfer);
    transfer.Transfer(speed, "speed");
}

// --- ShapeModule ---

ShapeModule::ShapeModule(MemLabelId label)
    : ParticleSystemModule(label), meshSpawn(label, false), radius(label, true), arc(label, true)
{
    // Marks the value as an angle, which makes Transfer hold it between 0 and 360 degrees. It has
    // to be set before the first transfer.
    arc.isArc = true;
    // All four lanes start from the same fixed state, which stays in use until ResetSeed
    // initialises the generator from a seed.
    for (int i = 0; i < 4; ++i)
    {
        random.x[i] = 0;
        random.y[i] = 1;
        random.z[i] = 1812433254u;
        random.w[i] = 1900727103u;
    }
    // The reset runs ReleaseSources, which reads m_CachedMeshData, so that pointer must already be
    // null for a new module.
    ResetToDefaults();
}

void ShapeModule::ClearPhases()
{
    // Current and previous phase are cleared together; otherwise the next emission would spread
    // its particles between zero and a phase left from before.
    radiusPosition = radiusPreviousPosition = 0.0f;
    arcPosition = arcPreviousPosition = 0.0f;
    meshSpawnPosition = meshSpawnPreviousPosition = 0.0f;
}

void ShapeModule::ResetToDefaults()
{
    enabled = true;
    type = int32_t(ParticleShapeType::Cone);
    angle = 25.0f;
    length = 5.0f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    position = Vector3f(0.0f, 0.0f, 0.0f);
    rotation = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = int32_t(MeshPlacementMode::Vertex);
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    meshSpawn.Reset(0.0f);
    useMeshMaterialIndex = false;
    useMeshColors = true;
    alignToDirection = false;
    textureClipChannel = 3;
    textureClipThreshold = 0.0f;
    textureUVChannel = 0;
    textureColorAffectsParticles = textureAlphaAffectsParticles = true;
    textureBilinearFiltering = false;
    randomDirectionAmount = sphericalDirectionAmount = randomPositionAmount = 0.0f;
    radius.Reset(1.0f);
    arc.Reset(360.0f);
    // What was prepared from the old settings is built again from the new ones.
    ReleaseSources();
    // These copies are the key AcquireSources compares with the live settings to decide whether
    // its mesh tables still hold.
    cachedUseMeshMaterialIndex = false;
    cachedUseMeshColors = false;
    cachedMeshMaterialIndex = 0;
    m_CachedPlacement = 0;
    m_CachedUVChannel = 0;
    m_BindPositions.clear();
    m_BindNormals.clear();
    // With id 0 remembered, the next AcquireTexture sees any assigned texture as new and copies
    // its pixels again.
    m_CachedTextureID = 0;
    texturePixels.clear();
    m_TextureWidth = m_TextureHeight = 0;
    ClearPhases();
    meshVertexCounter = 0;
}

void ShapeModule::CheckConsistency()
{
    // Only a directly assigned mesh is checked here; for renderers the index is clamped when
    // AcquireSources has their mesh data. With three sub-meshes an index of 5 becomes 2, and with
    // none it becomes 0.
    if (const ::Mesh* source = mesh)
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(int32_t(source->GetSubMeshCount()) - 1, 0));
}

void ShapeModule::ResetSeed(uint32_t seed)
{
    // Phases and vertex counter restart along with the generator, since emission depends on all of
    // them and the seed alone would not repeat a sequence.
    random.InitState(seed);
    ClearPhases();
    meshVertexCounter = 0;
}

ShapeModule::~ShapeModule()
{
    // The module holds a reference on the shared mesh data, which has to be given back with it.
    ReleaseSources();
}

void ShapeModule::ReleaseSources()
{
    // Gives back the one reference the module owns. The pointer is cleared right after, so a
    // second call releases nothing.
    if (m_CachedMeshData != nullptr)
        m_CachedMeshData->Release();
    m_CachedMeshData = nullptr;
    m_CachedMeshID = 0;
    m_MeshSource.Clear();
    // Without a source the bounds must not keep the box of the last mesh, so the box and the
    // normal reach go back to zero together.
    sourceBounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
    m_SourceNormalReach = 0.0f;
}

// Finds the object the current type names and takes a reference on its mesh data. The caller owns
// that reference and must either keep it in m_CachedMeshData or release it; both members of the
// result stay at their defaults when nothing is assigned.
ShapeModule::ResolvedSource ShapeModule::ResolveSources()
{
    ResolvedSource resolved;
    const ParticleShapeType shape = ParticleShapeType(type);
    if (shape == ParticleShapeType::Sprite || shape == ParticleShapeType::SpriteRenderer)
    {
        ::Sprite* source = nullptr;
        // A sprite renderer is asked for its sprite on each call, so a sprite swapped during play
        // is picked up by the next AcquireSources.
        if (shape == ParticleShapeType::Sprite)
            source = sprite;
        else if (::SpriteRenderer* renderer = spriteRenderer)
            source = renderer->GetSprite();
        if (source != nullptr)
        {
            resolved.object = source;
            resolved.data = source->GetRenderData().AcquireMesh();
        }
        return resolved;
    }
    ::Mesh* source = nullptr;
    if (shape == ParticleShapeType::Mesh)
        source = mesh;
    else if (shape == ParticleShapeType::MeshRenderer)
    {
        if (::MeshRenderer* renderer = meshRenderer)
            source = renderer->GetMeshForRendering();
    }
    else if (::SkinnedMeshRenderer* renderer = skinnedMeshRenderer)
        source = renderer->GetMesh();
    // The reference that led to an unreadable mesh is dropped, so the warning is given once and
    // later calls find an empty field. A long mesh name is cut to fit the buffer.
    if (source != nullptr && !source->IsReadable())
    {
        char message[512];
        std::snprintf(message, sizeof message, kShapeMeshNotReadableWarning, source->GetName());
        WarningStringObject(message, 0);
        if (shape == ParticleShapeType::Mesh)
            mesh = nullptr;
        else if (shape == ParticleShapeType::MeshRenderer)
            meshRenderer = nullptr;
        else
            skinnedMeshRenderer = nullptr;
        source = nullptr;
    }
    if (source != nullptr)
    {
        resolved.object = source;
        resolved.data = source->AcquireSharedMeshData();
    }
    return resolved;
}

// Gives the transform of the renderer the shape emits from. The result is null for a shape type
// that names no renderer, for an empty reference and for a renderer without a game object, so
// callers must check it.
Transform* ShapeModule::NamedRendererTransform() const
{
    const Component* renderer = nullptr;
    switch (ParticleShapeType(type))
    {
    case ParticleShapeType::MeshRenderer:
        renderer = static_cast<::MeshRenderer*>(meshRenderer);
        break;
    case ParticleShapeType::SkinnedMeshRenderer:
        renderer = static_cast<::SkinnedMeshRenderer*>(skinnedMeshRenderer);
        break;
    case ParticleShapeType::SpriteRenderer:
        renderer = static_cast<::SpriteRenderer*>(spriteRenderer);
        break;
    default:
        break;
    }
    GameObject* go = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Rebuilds the vertices of a skinned source in its present pose. Each call starts from the bind
// copies, because deforming the last result again would pile one pose on another.
void ShapeModule::PoseSkinnedVertices(const Matrix4x4f& worldToSystem)
{
    ::SkinnedMeshRenderer* renderer = skinnedMeshRenderer;
    // The bind copies and the tables must describe the same vertices. They are set together in
    // AcquireSources, and a difference in size means there is nothing valid to pose.
    if (renderer == nullptr || m_MeshSource.Empty() || m_BindPositions.size() != m_MeshSource.positions.size())
        return;
    std::vector<Vector3f>& positions = m_MeshSource.positions;
    std::vector<Vector3f>& normals = m_MeshSource.normals;
    positions = m_BindPositions;
    normals = m_BindNormals;
    SkinMeshInfo* info = renderer->CreateSkinMeshInfo(worldToSystem);
    // Without skinning data the vertices stay in the bind pose that was just restored.
    if (info == nullptr)
        return;
    const uint32_t n = uint32_t(positions.size());
    // Blend shapes and skinning write n entries into the arrays, so the pose is used only when the
    // renderer counts the same number of vertices.
    if (info->vertexCount == int32_t(n))
    {
        // A mesh without normals keeps its default ones: normal deltas apply only to normals
        // the mesh has.
        if (info->blendshapeCount > 0 && info->blendshapeData != nullptr)
            ApplyBlendShapesToVertices(*static_cast<const BlendShapeData*>(info->blendshapeData), info->blendshapeCount,
                                       info->blendshapeWeights, info->blendShapeLowerLimit, info->blendShapeUpperLimit,
                                       n, positions.data(), info->skinNormals ? normals.data() : nullptr, nullptr);
        // Without a pose (no bones, or bones that could not be placed) the mesh stays as
        // its blend shapes left it.
        if (info->boneCount > 0 && info->boneWeights != nullptr && info->flag != 0)
        {
            // The copies have two uses: skinning reads from them while it writes into the live
            // arrays, and they restore the blended vertices if skinning fails part of the way.
            const std::vector<Vector3f> restPositions(positions), restNormals(normals);
            const SkinVertexStreams in{restPositions.data(), restNormals.data(), nullptr};
            const SkinVertexOutput out{positions.data(), normals.data(), nullptr};
            const SharedMeshData* shared = info->sharedMeshData;
            if (!SkinVerticesOnCPU(*info, in, out, shared != nullptr ? shared->variableBoneCountWeights.size() : 0))
            {
                positions = restPositions;
                normals = restNormals;
            }
        }
    }
    // Reached by every path that got an info, including a vertex count that did not match, so the
    // info is released once.
    SkinMeshInfo::Release(info);
}

// Refreshes one packed colour for each sub-mesh in use from the renderer's materials. Shapes
// without a mesh or skinned renderer keep the colours their tables were built with.
void ShapeModule::UpdateMeshColors()
{
    std::vector<uint32_t>& colors = m_MeshSource.subMeshColors;
    if (!useMeshColors || colors.empty())
        return;
    ::Renderer* renderer = nullptr;
    if (type == int32_t(ParticleShapeType::MeshRenderer))
        renderer = static_cast<::MeshRenderer*>(meshRenderer);
    else if (type == int32_t(ParticleShapeType::SkinnedMeshRenderer))
        renderer = static_cast<::SkinnedMeshRenderer*>(skinnedMeshRenderer);
    if (renderer == nullptr)
        return;
    static const FastPropertyName kColor("_Color"), kTintColor("_TintColor");
    // The used sub-meshes in order: every one, or only the chosen one.
    const int32_t firstSubMesh = cachedUseMeshMaterialIndex ? cachedMeshMaterialIndex : 0;
    for (size_t o = 0; o < colors.size(); ++o)
    {
        // With only sub-mesh 2 in use the table has one entry, and o 0 reads material 2. With all
        // in use, entry and material numbers agree.
        const int32_t j = firstSubMesh + int32_t(o);
        Material* material = j < renderer->GetMaterialCount() ? renderer->GetMaterial(j) : nullptr;
        // White leaves the particle colour unchanged. It stands when the renderer has fewer
        // materials than sub-meshes or the material has neither property, and _Color wins where
        // both exist.
        ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
        if (material != nullptr && material->HasProperty(kColor))
            c = material->GetColor(kColor);
        else if (material != nullptr && material->HasProperty(kTintColor))
            c = material->GetColor(kTintColor);
        const ColorRGBA32 bytes(c);
        // Red is the lowest byte and alpha the highest, so opaque red is 0xFF0000FF. EmitFromMesh
        // relies on this when it reads alpha from the top byte.
        colors[o] = uint32_t(bytes.r) | uint32_t(bytes.g) << 8 | uint32_t(bytes.b) << 16 | uint32_t(bytes.a) << 24;
    }
}

// Keeps a copy of the texture's pixels that is made again only when a different texture is
// assigned. The instance id is the whole key, with 0 for no texture.
void ShapeModule::AcquireTexture()
{
    Texture2D* resolved = texture;
    const int32_t id = resolved != nullptr ? resolved->GetInstanceID() : 0;
    if (id == m_CachedTextureID)
        return;
    // The id is remembered before the texture is examined, so an unreadable texture reports its
    // error once rather than on each emission, and simply leaves the pixels empty.
    m_CachedTextureID = id;
    texturePixels.clear();
    m_TextureWidth = m_TextureHeight = 0;
    if (resolved == nullptr)
        return;
    if (!resolved->IsReadable())
    {
        ErrorStringObject(kShapeTextureNotReadableError, id);
        return;
    }
    const int32_t width = resolved->GetDataWidth(), height = resolved->GetDataHeight();
    if (width <= 0 || height <= 0)
        return;
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    if (!resolved->GetPixels32(0, pixels.data(), pixels.size()))
        return;
    // Packed in the same byte order as the mesh colours.
    texturePixels.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        texturePixels[i] = uint32_t(pixels[i].r) | uint32_t(pixels[i].g) << 8 | uint32_t(pixels[i].b) << 16 |
                           uint32_t(pixels[i].a) << 24;
    // The size is set only once the pixels are in place. After any earlier return it stays 0 and
    // InitTextureSampler hands out an inactive sampler.
    m_TextureWidth = width;
    m_TextureHeight = height;
}

ShapeTextureSampler ShapeModule::InitTextureSampler() const
{
    ShapeTextureSampler sampler;
    if (m_CachedTextureID == 0 || texturePixels.empty())
        return sampler;
    // The sampler points into texturePixels and does not copy them, so it is good only until the
    // next AcquireTexture or reset.
    sampler.pixels = texturePixels.data();
    sampler.width = m_TextureWidth;
    sampler.height = m_TextureHeight;
    sampler.clipChannel = textureClipChannel;
    // Turns the threshold into byte steps: 0.5 becomes 128, and 1 becomes 256, one more than the
    // largest byte value.
    sampler.threshold = int32_t(textureClipThreshold * 256.0f);
    sampler.colorAffects = textureColorAffectsParticles;
    sampler.alphaAffects = textureAlphaAffectsParticles;
    sampler.bilinear = textureBilinearFiltering;
    return sampler;
}

// Brings the texture copy and the mesh tables up to date with the settings before an emission. The
// tables are rebuilt only when their key changes, while a skinned pose and the material colours
// are renewed on each call.
void ShapeModule::AcquireSources(const Object* context, const Matrix4x4f& worldToSystem)
{
    // Comes before the test for a mesh source, because the plain shapes use the texture too.
    AcquireTexture();
    if (!IsMeshSourced())
        return;
    // Nothing to spawn on outside vertex placement is said on every emission, whether the
    // source is missing, unusable or flat.
    const auto reportNoSurface = [&]
    {
        if (m_MeshSource.totalElementMeasure == 0.0f && placementMode != int32_t(MeshPlacementMode::Vertex))
            WarningStringObject(kShapeMeshZeroAreaWarning, context != nullptr ? context->GetInstanceID() : 0);
    };
    const ResolvedSource source = ResolveSources();
    if (source.object == nullptr)
    {
        if (source.data != nullptr)
            source.data->Release();
        ReleaseSources();
        reportNoSurface();
        return;
    }
    SharedMeshData* data = source.data;
    // The key lists everything BuildMeshElements depends on. A new setting that affects the tables
    // has to be added here and to the stored copies below, or old tables would stay in use.
    const bool same = data == m_CachedMeshData && source.object->GetInstanceID() == m_CachedMeshID &&
                      useMeshMaterialIndex == cachedUseMeshMaterialIndex &&
                      meshMaterialIndex == cachedMeshMaterialIndex && useMeshColors == cachedUseMeshColors &&
                      placementMode == m_CachedPlacement && textureUVChannel == m_CachedUVChannel;
    if (same)
    {
        // The module already holds a reference on this data, so the one ResolveSources just took
        // is surplus and would keep the mesh alive for ever.
        if (data != nullptr)
            data->Release();
    }
    else
    {
        // Must come before the new pointer is stored, since it releases and clears
        // m_CachedMeshData. The new data survives even when it is the same object, because
        // ResolveSources took a reference of its own.
        ReleaseSources();
        m_CachedMeshData = data;
        m_CachedMeshID = source.object->GetInstanceID();
        cachedUseMeshMaterialIndex = useMeshMaterialIndex;
        cachedUseMeshColors = useMeshColors;
        m_CachedPlacement = placementMode;
        m_CachedUVChannel = textureUVChannel;
        if (data != nullptr)
            meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(int32_t(data->subMeshes.size()) - 1, 0));
        // Remembered after the clamp. An index of 5 on three sub-meshes is set to 2 and stored as
        // 2, so the next call sees no change; storing the 5 would force a rebuild.
        cachedMeshMaterialIndex = meshMaterialIndex;
        if (data == nullptr || !BuildMeshElements(*data, useMeshMaterialIndex, meshMaterialIndex, useMeshColors,
                                                  MeshPlacementMode(placementMode), textureUVChannel, m_MeshSource))
        {
            WarningStringObject(kShapeMeshNotValidWarning, source.object->GetInstanceID());
            // Nothing is kept of a source that cannot be used: the next emission looks at it
            // again, and says so again while it stays unusable.
            ReleaseSources();
        }
        m_BindPositions.clear();
        m_BindNormals.clear();
        // Only skinned sources need untouched copies, because PoseSkinnedVertices overwrites the
        // live arrays. For the others the copies stay empty.
        if (type == int32_t(ParticleShapeType::SkinnedMeshRenderer) && !m_MeshSource.Empty())
        {
            m_BindPositions = m_MeshSource.positions;
            m_BindNormals = m_MeshSource.normals;
        }
    }
    // The element measures stay those of the mesh as stored; the vertices follow the pose.
    if (type == int32_t(ParticleShapeType::SkinnedMeshRenderer))
        PoseSkinnedVertices(worldToSystem);
    // Unchanged tables of a mesh that is not skinned keep their vertices, so their box.
    if (!same || type == int32_t(ParticleShapeType::SkinnedMeshRenderer))
        UpdateSourceBounds();
    // Material colours are read again for every frame's emissions.
    UpdateMeshColors();
    // Comes last on purpose, as totalElementMeasure has its new value only after the rebuild.
    reportNoSurface();
}

// Measures the box of the current vertices and the longest normal, both of which
// CalculateProceduralBounds reads. It has to run after posing, or the box would describe the bind
// pose.
void ShapeModule::UpdateSourceBounds()
{
    sourceBounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
    m_SourceNormalReach = 0.0f;
    if (m_MeshSource.Empty() || m_MeshSource.positions.empty())
        return;
    MinMaxAABB box;
    for (const Vector3f& p : m_MeshSource.positions)
        box.Encapsulate(p);
    sourceBounds = box;
    // Squared lengths are compared so that one square root is enough: normals of length 1 and 2
    // give 4 here and a reach of 2.
    float longest = 0.0f;
    for (const Vector3f& n : m_MeshSource.normals)
        longest = std::max(longest, SqrMagnitude(n));
    m_SourceNormalReach = std::sqrt(longest);
}

template <class TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // The upgrade steps further down compare the stored version with older ones, so a change of
    // layout needs a higher number here and a step there.
    transfer.SetVersion(6);
    transfer.Transfer(type, "type");
    // Numbers from a file are clamped as soon as they are read, here and below, so the rest of the
    // class can cast them to enums and use them as indices.
    type = std::clamp(type, 0, 20);
    TransferClampedFloat(angle, "angle", 0.0f, 90.0f, transfer);
    TransferNonNegativeFloat(length, "length", transfer);
    MathTransfer::Vector3 thickness{boxThickness};
    TransferStoredFloats(thickness, &boxThickness.x, 3, "boxThickness", transfer);
    boxThickness = Vector3f(std::clamp(boxThickness.x, 0.0f, 1.0f), std::clamp(boxThickness.y, 0.0f, 1.0f),
                            std::clamp(boxThickness.z, 0.0f, 1.0f));
    TransferClamped01Float(radiusThickness, "radiusThickness", transfer);
    TransferMinFloat(donutRadius, "donutRadius", transfer);
    MathTransfer::Vector3 storedPosition{position}, storedRotation{rotation}, storedScale{scale};
    transfer.Transfer(storedPosition, "m_Position");
    transfer.Transfer(storedRotation, "m_Rotation");
    transfer.Transfer(storedScale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    placementMode = std::clamp(placementMode, int32_t(MeshPlacementMode::Vertex), int32_t(MeshPlacementMode::Triangle));
    TransferNonNegativeInt(meshMaterialIndex, "m_MeshMaterialIndex", transfer);
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(meshSpawn, "m_MeshSpawn");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(sprite, "m_Sprite");
    transfer.Transfer(spriteRenderer, "m_SpriteRenderer");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    // The bools before this are smaller than the stream's alignment, so the stream is aligned
    // before the next field. Reading and writing share this code, so the order of the calls is
    // part of the format.
    transfer.Align();
    transfer.Transfer(texture, "m_Texture");
    transfer.Transfer(textureClipChannel, "m_TextureClipChannel");
    textureClipChannel = std::clamp(textureClipChannel, 0, 3);
    TransferClamped01Float(textureClipThreshold, "m_TextureClipThreshold", transfer);
    transfer.Transfer(textureUVChannel, "m_TextureUVChannel");
    textureUVChannel = std::clamp(textureUVChannel, 0, 7);
    transfer.Transfer(textureColorAffectsParticles, "m_TextureColorAffectsParticles");
    transfer.Transfer(textureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles");
    transfer.Transfer(textureBilinearFiltering, "m_TextureBilinearFiltering");
    transfer.Align();
    TransferClamped01Float(randomDirectionAmount, "randomDirectionAmount", transfer);
    TransferClamped01Float(sphericalDirectionAmount, "sphericalDirectionAmount", transfer);
    TransferNonNegativeFloat(randomPositionAmount, "randomPositionAmount", transfer);

    // Old fields are looked for only on this read path, which finds fields by name; every other
    // transfer uses the current layout.
    const bool upgrading = transfer.IsSafeBinaryRead();
    if (upgrading && transfer.StoredVersionAtMost(4) && type <= 16)
    {
        // These types stored their size in fields of their own, which now becomes the scale and
        // replaces the one read above. The size of 1 set beforehand is the starting value for each
        // axis.
        if (type == 5 || type == 15 || type == 16)
        {
            Vector3f box(1.0f, 1.0f, 1.0f);
            transfer.Transfer(box.x, "boxX");
            transfer.Transfer(box.y, "boxY");
            transfer.Transfer(box.z, "boxZ");
            scale = box;
        }
        else if (type == 6 || type == 13 || type == 14)
        {
            float meshScale = 1.0f;
            transfer.Transfer(meshScale, "m_MeshScale");
            scale = Vector3f(meshScale, meshScale, meshScale);
        }
    }
    if (upgrading && transfer.StoredVersionAtMost(4))
    {
        // Each pair turns a surface-only type into its filled counterpart with a thickness of 0,
        // which keeps particles on the surface: type 3 becomes type 2. No second number occurs as
        // a first one, so the loop converts a type at most once.
        const int32_t solid[][2] = {{1, 0}, {3, 2}, {7, 4}, {9, 8}, {11, 10}};
        for (const auto& pair : solid)
            if (type == pair[0])
            {
                type = pair[1];
                radiusThickness = 0.0f;
            }
    }
    if (upgrading && transfer.StoredVersionAtMost(3))
    {
        // In these versions radius and arc were single floats under the names that now hold whole
        // parameters, so a file is read one way or the other, never both. Reset gives the upgraded
        // parameters random mode and no spread.
        float r = 1.0f;
        transfer.Transfer(r, "radius");
        radius.Reset(std::max(r, 0.0001f));
        float a = 360.0f;
        transfer.Transfer(a, "arc");
        arc.Reset(std::clamp(a, 0.0f, 360.0f));
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    // Has to follow both the type conversion and the reading of the arc: the first decides which
    // files count as spheres, the second would overwrite the full circle set here.
    if (upgrading && transfer.StoredVersionAtMost(5) &&
        (type == int32_t(ParticleShapeType::Sphere) || type == int32_t(ParticleShapeType::Hemisphere)))
        arc.Reset(360.0f);
    if (upgrading && transfer.StoredVersionAtMost(2))
    {
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        // The old switch was all or nothing, so it maps to the two ends of the present amount and
        // replaces the value read above.
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(ShapeModule)

void ShapeModule::UpdateMultiModeParameters(float t, float dt)
{
    // Each phase keeps its value from before the step, so that Emit can spread the particles of
    // one frame between the two. Phases grow without wrapping, which is left to emission. The arc
    // phase counts full turns: a speed of 0.5 over 0.1 seconds adds 0.05, or 18 degrees.
    for (auto [parameter, positionOf, previous] :
         {std::tuple{&radius, &radiusPosition, &radiusPreviousPosition},
          std::tuple{&arc, &arcPosition, &arcPreviousPosition},
          std::tuple{&meshSpawn, &meshSpawnPosition, &meshSpawnPreviousPosition}})
    {
        *previous = *positionOf;
        // The random modes advance at their upper value.
        *positionOf += dt * parameter->speed.Evaluate(t, 1.0f);
    }
}

// Computes the box of start positions, then widens it by the distances d0 and d1 along the
// possible start directions. A type without a box does not write min and max here, so the caller
// must pass in initialised values.
void ShapeModule::CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Vector3f& systemScale, float d0,
                                            float d1) const
{
    const float r = radius.value;
    const float a = angle * kDegToRad;
    Vector3f lo, hi;
    bool shapeBox = true;
    switch (ParticleShapeType(type))
    {
    case ParticleShapeType::Sphere:
        lo = Vector3f(-r, -r, -r), hi = Vector3f(r, r, r);
        break;
    case ParticleShapeType::Hemisphere:
        lo = Vector3f(-r, -r, 0.0f), hi = Vector3f(r, r, r);
        break;
    case ParticleShapeType::Cone:
        lo = Vector3f(-r, -r, 0.0f), hi = Vector3f(r, r, 0.0f);
        break;
    case ParticleShapeType::ConeVolume:
    {
        const float q = r + length * std::sin(a);
        lo = Vector3f(-q, -q, 0.0f), hi = Vector3f(q, q, length * std::cos(a));
        break;
    }
    case ParticleShapeType::Box:
    case ParticleShapeType::BoxShell:
    case ParticleShapeType::BoxEdge:
        // Boxes have unit size in shape space, and their real measurements come from scale further
        // down.
        lo = Vector3f(-0.5f, -0.5f, -0.5f), hi = Vector3f(0.5f, 0.5f, 0.5f);
        break;
    case ParticleShapeType::Circle:
        lo = Vector3f(-r, -r, -0.1f), hi = Vector3f(r, r, 0.1f);
        break;
    case ParticleShapeType::Edge:
        lo = Vector3f(-r, -0.1f, -0.1f), hi = Vector3f(r, 0.1f, 0.1f);
        break;
    case ParticleShapeType::Donut:
        // The tube is centred on a ring of the shape radius, so a radius of 1 with a tube of 0.2
        // reaches 1.2 sideways and 0.2 along z.
        lo = Vector3f(-(r + donutRadius), -(r + donutRadius), -donutRadius);
        hi = Vector3f(r + donutRadius, r + donutRadius, donutRadius);
        break;
    case ParticleShapeType::Rectangle:
        lo = Vector3f(-0.5f, -0.5f, 0.0f), hi = Vector3f(0.5f, 0.5f, 0.0f);
        break;
    case ParticleShapeType::Mesh:
    case ParticleShapeType::MeshRenderer:
    case ParticleShapeType::SkinnedMeshRenderer:
    case ParticleShapeType::Sprite:
    case ParticleShapeType::SpriteRenderer:
    {
        // A start position is a point of an element, moved along its blended normal.
        const float reach = std::fabs(meshNormalOffset) * m_SourceNormalReach;
        lo = sourceBounds.GetMin() - Vector3f(reach, reach, reach);
        hi = sourceBounds.GetMax() + Vector3f(reach, reach, reach);
        break;
    }
    default:
        // Unconverted retired types have no box of their own.
        shapeBox = false;
        break;
    }
    const Matrix3x3f R = RotationOfEuler(rotation, true);
    auto boxOfCorners =
        [](const Vector3f& from, const Vector3f& to, const auto& map, Vector3f& outMin, Vector3f& outMax)
    {
        // The three bits of the counter choose between the low and high end of each axis, so
        // corner 5 takes high x, low y and high z. Eight corners are enough because the maps
        // passed in are linear apart from a shift, and their extremes lie on corners.
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f c((corner & 1) ? to.x : from.x, (corner & 2) ? to.y : from.y, (corner & 4) ? to.z : from.z);
            const Vector3f m = map(c);
            outMin =
                corner == 0 ? m : Vector3f(std::min(outMin.x, m.x), std::min(outMin.y, m.y), std::min(outMin.z, m.z));
            outMax =
                corner == 0 ? m : Vector3f(std::max(outMax.x, m.x), std::max(outMax.y, m.y), std::max(outMax.z, m.z));
        }
    };
    if (shapeBox)
    {
        // Follows the order MakeShapeTransform uses: scale, rotation, position, and the system
        // scale last.
        boxOfCorners(
            lo, hi, [&](const Vector3f& c) { return R.MultiplyVector3(Scale(c, scale)) + position; }, min, max);
        min = Scale(min, systemScale);
        max = Scale(max, systemScale);
        // A negative system scale swaps the corners.
        for (int axis = 0; axis < 3; ++axis)
            if (min[axis] > max[axis])
                std::swap(min[axis], max[axis]);
        // The random position offset lies on a sphere of that radius before the shape
        // transform scales it.
        if (randomPositionAmount > 0.0f)
        {
            // Uses the largest scale on any axis, so the margin holds whatever the rotation. An
            // amount of 0.5 with a shape scale of (1, 2, 1) and a system scale of 3 gives 3.
            const float reach =
                randomPositionAmount * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}) *
                std::max({std::fabs(systemScale.x), std::fabs(systemScale.y), std::fabs(systemScale.z)});
            min = min - Vector3f(reach, reach, reach);
            max = max + Vector3f(reach, reach, reach);
        }
    }

    const float s = std::sin(a);
    Vector3f dirLo(-1.0f, -1.0f, -1.0f), dirHi(1.0f, 1.0f, 1.0f);
    bool directions = true;
    const ParticleShapeType shape = ParticleShapeType(type);
    // A spherical direction bends the start direction towards the particle's position,
    // which can point anywhere.
    if (randomDirectionAmount > 0.0f || sphericalDirectionAmount > 0.0f)
    {
        // A cone randomises only within its own opening, as its case in Emit does, so the narrow
        // box still holds. A spherical blend takes that guarantee away.
        if (shape == ParticleShapeType::Cone && sphericalDirectionAmount <= 0.0f)
            dirLo = Vector3f(-s, -s, 0.0f), dirHi = Vector3f(s, s, 1.0f);
        else if (shape == ParticleShapeType::ConeShell)
            // An unconverted cone shell gives no start directions.
            directions = false;
        else
        {
            // When a direction can point anywhere, flying backwards covers the same space as
            // flying forwards, so only the size of the distance counts.
            d0 = std::fabs(d0);
            d1 = std::fabs(d1);
        }
    }
    else
    {
        switch (shape)
        {
        // These shapes can start particles in any direction, so the full box set above stays as it
        // is.
        case ParticleShapeType::Sphere:
        case ParticleShapeType::Mesh:
        case ParticleShapeType::Circle:
        case ParticleShapeType::MeshRenderer:
        case ParticleShapeType::SkinnedMeshRenderer:
        case ParticleShapeType::Donut:
            break;
        case ParticleShapeType::Hemisphere:
            dirLo = Vector3f(-1.0f, -1.0f, 0.0f);
            break;
        case ParticleShapeType::Cone:
        case ParticleShapeType::ConeVolume:
            dirLo = Vector3f(-s, -s, 0.0f), dirHi = Vector3f(s, s, 1.0f);
            break;
        case ParticleShapeType::Box:
        case ParticleShapeType::BoxShell:
        case ParticleShapeType::BoxEdge:
        case ParticleShapeType::Rectangle:
        case ParticleShapeType::Sprite:
        case ParticleShapeType::SpriteRenderer:
            // Must agree with the direction Emit gives these shapes, which is straight along z.
            // The low end is 0 rather than 1, so the box also covers the start itself.
            dirLo = Vector3f(0.0f, 0.0f, 0.0f), dirHi = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case ParticleShapeType::Edge:
            dirLo = Vector3f(0.0f, 0.0f, 0.0f), dirHi = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        default:
            directions = false;
            break;
        }
    }
    if (!directions)
        return;
    // A start direction goes through the shape and system scales before it is normalised, so
    // a mirrored or stretched scale bends it out of the turned box; only the full sphere of
    // directions holds it then.
    const float reference = std::fabs(scale.x) * std::fabs(systemScale.x);
    // Checks that each scale has one magnitude on all axes. Normalising then cancels the size and
    // leaves only signs: a scale of (2, -2, 2) passes with a flip of y, while (1, 2, 1) fails. A
    // zero scale fails as well.
    bool similar = reference > 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        similar = similar && std::fabs(scale[axis]) == std::fabs(scale.x) &&
                  std::fabs(systemScale[axis]) == std::fabs(systemScale.x);
    const Vector3f mirror(std::copysign(1.0f, systemScale.x), std::copysign(1.0f, systemScale.y),
                          std::copysign(1.0f, systemScale.z));
    const Vector3f flip(std::copysign(1.0f, scale.x), std::copysign(1.0f, scale.y), std::copysign(1.0f, scale.z));
    if (!similar)
    {
        dirLo = Vector3f(-1.0f, -1.0f, -1.0f), dirHi = Vector3f(1.0f, 1.0f, 1.0f);
        d0 = std::fabs(d0);
        d1 = std::fabs(d1);
    }
    Vector3f dMin, dMax;
    boxOfCorners(
        dirLo, dirHi, [&](const Vector3f& c) { return similar ? Scale(R.MultiplyVector3(Scale(c, flip)), mirror) : c; },
        dMin, dMax);
    // The untouched shape box is kept because min and max grow in the loop, and measuring the last
    // steps from the grown box would add distances twice.
    const Vector3f shapeMin = min, shapeMax = max;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The outer min and max let the box grow but never shrink, whatever the sign of d1. A high
        // side of 1 with a direction of 1 and d1 of 5 moves to 6.
        min[axis] = std::min(min[axis] + d1 * dMin[axis], min[axis]);
        max[axis] = std::max(max[axis], max[axis] + d1 * dMax[axis]);
        // Here d0 is measured from the origin. Both direction ends are tried because a negative
        // distance swaps which of them is the lower one.
        min[axis] = std::min({d0 * dMin[axis], d0 * dMax[axis], min[axis]});
        max[axis] = std::max({d0 * dMin[axis], d0 * dMax[axis], max[axis]});
        // A negative start speed flies backwards from anywhere on the shape, not only from
        // its origin.
        min[axis] = std::min({min[axis], shapeMin[axis] + d0 * dMin[axis], shapeMin[axis] + d0 * dMax[axis]});
        max[axis] = std::max({max[axis], shapeMax[axis] + d0 * dMin[axis], shapeMax[axis] + d0 * dMax[axis]});
    }
}

// Places the particles from first to the end of the arrays, which must already have been grown to
// hold them. count does not limit the loop; it is the number that even spacing divides by and that
// the mesh vertex walk advances by.
void ShapeModule::Emit(ParticleSystemParticles& p, size_t first, size_t count, const ShapeEmitContext& context)
{
    const ParticleShapeType shape = ParticleShapeType(type);
    switch (shape)
    {
    case ParticleShapeType::Sphere:
    case ParticleShapeType::Hemisphere:
    case ParticleShapeType::Cone:
    case ParticleShapeType::ConeVolume:
    case ParticleShapeType::Circle:
    case ParticleShapeType::Donut:
    case ParticleShapeType::Edge:
    case ParticleShapeType::Box:
    case ParticleShapeType::BoxShell:
    case ParticleShapeType::BoxEdge:
    case ParticleShapeType::Rectangle:
        break;
    case ParticleShapeType::Mesh:
    case ParticleShapeType::MeshRenderer:
    case ParticleShapeType::SkinnedMeshRenderer:
    case ParticleShapeType::Sprite:
    case ParticleShapeType::SpriteRenderer:
        // With no usable mesh the particles keep the values they came with, and the generator is
        // not touched.
        if (!m_MeshSource.Empty())
            EmitFromMesh(p, first, count, context);
        return;
    default:
        // The retired types never reach here.
        return;
    }

    const ShapeTransform shapeTransform = MakeShapeTransform(*this, context);

    const float rad = radius.value;
    const float arcRange = arc.value * kDegToRad;
    // The spread is a fraction of the range, so 0.25 on a full circle gives steps of 90 degrees.
    const float arcStep = arc.spread * arcRange;
    // An exact comparison works because 360 has an exact float value and Transfer clamps larger
    // arcs to it.
    const bool fullArc = arc.value == 360.0f;
    const MultiModeParameterMode arcMode = MultiModeParameterMode(arc.mode);
    const MultiModeParameterMode edgeMode = MultiModeParameterMode(radius.mode);
    const float theta = angle * kDegToRad;
    const float sinTheta = SinTurns(theta * kRadToTurns), cosTheta = CosTurns(theta * kRadToTurns);
    // (1 - T)³ as a power of two, once per call.
    const float innerSphere = std::exp2(3.0f * std::log2(1.0f - radiusThickness));
    const float innerCircle = (1.0f - radiusThickness) * (1.0f - radiusThickness);
    // The floor keeps cone and donut points a little away from the centre even at full thickness.
    const float coneInner = std::max(1.0f - radiusThickness, 0.001f);
    // The cone blends in its random direction itself, inside its opening, so the finishing step
    // must not do it a second time.
    const float directionAmount = shape == ParticleShapeType::Cone ? 0.0f : randomDirectionAmount;

    // Each group draws in a fixed order: the phase, then the shape's own numbers, then the blends
    // of the finishing step. Adding, removing or moving a draw changes all later particles of a
    // seed.
    LaneDraws draws{random, {}, {}};
    const ShapeTextureSampler texture = InitTextureSampler();
    const size_t end = p.array_size();
    for (size_t group = first; group < end; group += 4)
    {
        Vector3f local[4], dir[4];
        // The texture coordinates of each particle (the texture step).
        float tu[4] = {0, 0, 0, 0}, tv[4] = {0, 0, 0, 0};
        const bool arcShape = shape != ParticleShapeType::Edge && shape != ParticleShapeType::Box &&
                              shape != ParticleShapeType::BoxShell && shape != ParticleShapeType::BoxEdge &&
                              shape != ParticleShapeType::Rectangle;
        float phase[4] = {0, 0, 0, 0};
        const bool randomRange = arcShape
                                     ? arcMode == MultiModeParameterMode::Random
                                     : (shape == ParticleShapeType::Edge && edgeMode == MultiModeParameterMode::Random);
        float drawn[4] = {0, 0, 0, 0};
        if (randomRange)
        {
            // An edge has no arc, so its radius parameter supplies the range and the step instead.
            const float A = arcShape ? arcRange : rad, S = arcShape ? arcStep : radius.spread * rad;
            const float ranges[4] = {A, A, A, A}, steps[4] = {S, S, S, S};
            random.RangeWithSpread(ranges, steps, drawn);
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t k = group + size_t(lane) - first;
            // Places the particle within the frame: 0 stands for the current phase and 1 for the
            // previous one. The clamp keeps the spacing from reaching beyond the step.
            const float f = std::clamp(context.spacingScale * (context.spacingOffset + float(k)), 0.0f, 1.0f);
            if (arcShape)
            {
                // The arc phase counts turns and becomes radians here to match arcRange. With a
                // current phase of 0.5, a previous one of 0.3 and f 0.5, the particle starts at
                // 0.4 turns.
                const float p0 = kTwoPi * (arcPosition + (arcPreviousPosition - arcPosition) * f);
                phase[lane] = RangePosition(arcMode, arcRange, arcStep, p0, k, count, fullArc, drawn[lane]);
            }
            else if (shape == ParticleShapeType::Edge)
            {
                const float p0 = radiusPosition + (radiusPreviousPosition - radiusPosition) * f;
                // An edge is an open line, so even spacing puts a particle on both ends.
                phase[lane] = RangePosition(edgeMode, rad, radius.spread * rad, p0, k, count, false, drawn[lane]);
            }
        }

        switch (shape)
        {
        case ParticleShapeType::Sphere:
        case ParticleShapeType::Hemisphere:
        {
            draws.Next();
            // Copied because the next draw overwrites draws.values.
            const float u1[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            draws.Next();
            for (int lane = 0; lane < 4; ++lane)
            {
                const float t = phase[lane] * kRadToTurns;
                // The hemisphere's z goes through its texture coordinate's w, so the two agree bit
                // for bit: z = u1 in value, not always in its last bit.
                const float w = 0.5f * u1[lane] + 0.5f;
                const float z = shape == ParticleShapeType::Sphere ? 2.0f * u1[lane] - 1.0f : 2.0f * w - 1.0f;
                const float s = SafeSqrt(1.0f - z * z);
                dir[lane] = Vector3f(CosTurns(t) * s, SinTurns(t) * s, z);
                const float u2 = draws.values[lane];
                // Blending cubed radii and taking the cube root fills the volume evenly instead of
                // crowding the centre. At a thickness of 0.5 a draw of 0 gives the full radius and
                // a draw of 1 gives half of it.
                const float r = rad * ParticleCbrt(innerSphere * u2 + (1.0f - u2));
                local[lane] = dir[lane] * r;
                tu[lane] = t;
                tv[lane] = shape == ParticleShapeType::Sphere ? u1[lane] : w;
            }
            break;
        }
        case ParticleShapeType::Cone:
        {
            draws.Next();
            const float u1[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            float u2[4] = {}, u3[4] = {};
            if (randomDirectionAmount > 0.0f)
            {
                draws.NextInto(u2);
                draws.NextInto(u3);
            }
            for (int lane = 0; lane < 4; ++lane)
            {
                const float t = phase[lane] * kRadToTurns;
                // The square root spreads points evenly over the disc's area. With a thickness of
                // 0 coneInner is 1, and every point lies on the rim.
                const float r = SafeSqrt(coneInner * u1[lane] + (1.0f - u1[lane]));
                const float x0 = r * CosTurns(t), y0 = r * SinTurns(t);
                float x = x0, y = y0;
                if (randomDirectionAmount > 0.0f)
                {
                    // An angle in radians like every other, converted to turns as they are.
                    const float beta = kTwoPi * u2[lane] * kRadToTurns;
                    const float rho = SafeSqrt(0.001f * u3[lane] + (1.0f - u3[lane]));
                    // Blends towards a random point of the same unit disc. A point between two
                    // points of a disc is inside it too, so the direction never leaves the cone.
                    // Only the direction uses the blend, and the position stays at x0 and y0.
                    x = x0 + randomDirectionAmount * (rho * CosTurns(beta) - x0);
                    y = y0 + randomDirectionAmount * (rho * SinTurns(beta) - y0);
                }
                local[lane] = Vector3f(rad * x0, rad * y0, 0.0f);
                const float fraction = coneInner * u1[lane] + (1.0f - u1[lane]);
                tu[lane] = 0.5f + 0.5f * fraction * CosTurns(t);
                tv[lane] = 0.5f + 0.5f * fraction * SinTurns(t);
                // A point at the centre flies straight along z and one on the rim leans out by the
                // full angle: at 25 degrees the rim direction is about 0.42 sideways and 0.91
                // forwards.
                dir[lane] = Vector3f(sinTheta * x, sinTheta * y, cosTheta);
            }
            break;
        }
        case ParticleShapeType::ConeVolume:
        {
            draws.Next();
            const float u1[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            draws.Next();
            for (int lane = 0; lane < 4; ++lane)
            {
                const float t = phase[lane] * kRadToTurns;
                const float r = SafeSqrt(coneInner * u1[lane] + (1.0f - u1[lane]));
                const float c = CosTurns(t), s = SinTurns(t);
                dir[lane] = Vector3f(sinTheta * r * c, sinTheta * r * s, cosTheta);
                const Vector3f n = NormalizedOr(dir[lane], Vector3f(0.0f, 0.0f, 0.0f));
                // The particle starts on the base disc and moves along its own unit direction by a
                // random part of the length; a draw of 0.4 with length 5 moves it 2 units. If the
                // direction had no length, n would be zero and it would stay on the base.
                local[lane] = Vector3f(rad * r * c, rad * r * s, 0.0f) + n * (length * draws.values[lane]);
                const float fraction = coneInner * u1[lane] + (1.0f - u1[lane]);
                tu[lane] = 0.5f + 0.5f * fraction * c;
                tv[lane] = 0.5f + 0.5f * fraction * s;
            }
            break;
        }
        case ParticleShapeType::Circle:
        {
            draws.Next();
            for (int lane = 0; lane < 4; ++lane)
            {
                const float t = phase[lane] * kRadToTurns;
                // innerCircle is a share of the area, so the square root gives even coverage. A
                // thickness of 0.5 makes it 0.25, and the radius runs from 0.5 to 1.
                const float r = SafeSqrt(innerCircle + (1.0f - innerCircle) * draws.values[lane]);
                const float c = CosTurns(t), s = SinTurns(t);
                local[lane] = Vector3f(rad * r * c, rad * r * s, 0.0f);
                tu[lane] = 0.5f + 0.5f * r * c;
                tv[lane] = 0.5f + 0.5f * r * s;
                // Taken from the angle rather than the position, so a particle at the very centre
                // still has a direction.
                dir[lane] = Vector3f(c, s, 0.0f);
            }
            break;
        }
        case ParticleShapeType::Edge:
            for (int lane = 0; lane < 4; ++lane)
            {
                // Stretches a phase between 0 and the radius over the whole line: with radius 1, a
                // phase of 0.25 lands at -0.5.
                local[lane] = Vector3f(2.0f * phase[lane] - rad, 0.0f, 0.0f);
                // A line without length would divide by zero, so its texture coordinate is fixed
                // at 0.
                tu[lane] = rad > 0.0f ? phase[lane] * ParticleReciprocal(rad) : 0.0f;
                dir[lane] = Vector3f(0.0f, 1.0f, 0.0f);
            }
            break;
        case ParticleShapeType::Donut:
        {
            draws.Next();
            const float u1[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            draws.Next();
            for (int lane = 0; lane < 4; ++lane)
            {
                const float t = phase[lane] * kRadToTurns;
                // The draw is already a fraction of a turn around the tube and needs no
                // conversion, unlike the phase around the ring.
                const float phi = u1[lane];
                const float G = coneInner + (1.0f - coneInner) * draws.values[lane];
                const float rho = donutRadius * G;
                // The distance from the z axis: radius 1 and tube 0.2 give up to 1.2 on the outer
                // side of the ring and down to 0.8 on the inner side.
                const float K = rad + rho * CosTurns(phi);
                local[lane] = Vector3f(CosTurns(t) * K, SinTurns(t) * K, rho * SinTurns(phi));
                tu[lane] = 0.5f + 0.5f * G * CosTurns(phi);
                tv[lane] = 0.5f + 0.5f * G * SinTurns(phi);
                // Points straight out from the centre line of the tube, so it is of unit length at
                // any depth within it.
                dir[lane] = Vector3f(CosTurns(t) * CosTurns(phi), SinTurns(t) * CosTurns(phi), SinTurns(phi));
            }
            break;
        }
        case ParticleShapeType::Box:
        case ParticleShapeType::Rectangle:
        {
            draws.Next();
            const float u1[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            draws.Next();
            const float u2[4] = {draws.values[0], draws.values[1], draws.values[2], draws.values[3]};
            // The rectangle takes no third draw, and the 0.5 cancels out below to give a flat z of
            // 0.
            float u3[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            if (shape == ParticleShapeType::Box)
            {
                draws.NextInto(u3);
            }
            for (int lane = 0; lane < 4; ++lane)
            {
                local[lane] = Vector3f(u1[lane] - 0.5f, u2[lane] - 0.5f, u3[lane] - 0.5f);
                tu[lane] = u1[lane];
                tv[lane] = u2[lane];
                dir[lane] = Vector3f(0.0f, 0.0f, 1.0f);
            }
            break;
        }
        case ParticleShapeType::BoxShell:
        case ParticleShapeType::BoxEdge:
        default:
        {
            float c[3][4];
            for (int axis = 0; axis < 3; ++axis)
            {
                draws.NextInto(c[axis]);
            }
            draws.Next();
            uint32_t picks[4];
            // Saved before the thickness draws replace them. The choice of axis uses the integers
            // themselves, so it needs no rounding of a fraction.
            std::copy(draws.raw, draws.raw + 4, picks);
            float thick[3][4];
            for (int axis = 0; axis < 3; ++axis)
            {
                draws.NextInto(thick[axis]);
            }
            for (int lane = 0; lane < 4; ++lane)
            {
                const int k = int(picks[lane] % 3u);
                for (int axis = 0; axis < 3; ++axis)
                {
                    // For the shell the chosen axis is fixed to a side and the other two stay
                    // free, which gives a point on a face. For the edges it is the reverse: two
                    // axes are fixed and the chosen one runs along the edge.
                    const bool onFace = shape == ParticleShapeType::BoxShell ? axis == k : axis != k;
                    if (onFace)
                        c[axis][lane] = c[axis][lane] >= 0.5f ? 1.0f : 0.0f;
                    const float u = thick[axis][lane];
                    // With a thickness of 0 on an axis the factor is 1 for every draw, and the
                    // coordinate keeps its place.
                    c[axis][lane] *= (1.0f - boxThickness[axis]) * u + (1.0f - u);
                }
                local[lane] = Vector3f(c[0][lane] - 0.5f, c[1][lane] - 0.5f, c[2][lane] - 0.5f);
                tu[lane] = c[0][lane];
                tv[lane] = c[1][lane];
                dir[lane] = Vector3f(0.0f, 0.0f, 1.0f);
            }
            break;
        }
        }

        // The rectangle leaves the axes as the initial module made them.
        FinishParticleGroup(*this, p, group, end, local, dir, shapeTransform, context, directionAmount, draws,
                            context.deriveAxes && shape != ParticleShapeType::Rectangle);
        if (texture.Active())
            texture.Apply(p.color.data(), p.agePercent.data(), group, end, tu, tv);
    }
}

// Places particles on the prepared mesh or sprite tables by vertex, edge or triangle. The sampler
// supplies position, normal and colour for four lanes, and the rest goes through the same
// finishing step as the plain shapes.
void ShapeModule::EmitFromMesh(ParticleSystemParticles& p, size_t first, size_t count, const ShapeEmitContext& context)
{
    const ShapeMeshSource& source = m_MeshSource;
    const ShapeTransform shapeTransform = MakeShapeTransform(*this, context);
    const MultiModeParameterMode spawnMode = MultiModeParameterMode(meshSpawn.mode);
    const float spread = meshSpawn.spread;
    const uint32_t vertexCount = uint32_t(source.positions.size());
    const MeshPlacementMode placement = MeshPlacementMode(placementMode);
    // A placement this build does not know leaves the particles as they were made; the walk
    // over the vertices still counts them.
    if (placementMode < 0 || placementMode > 2 || (placement == MeshPlacementMode::Vertex && vertexCount == 0))
    {
        meshVertexCounter += uint32_t(count);
        return;
    }
    const ShapeTextureSampler texture = InitTextureSampler();
    const auto snap = [spread](float v) { return spread > 0.0f ? spread * std::floor(v / spread) : v; };
    LaneDraws draws{random, {}, {}};
    const size_t end = p.array_size();
    for (size_t group = first; group < end; group += 4)
    {
        ShapeMeshSample sample;
        if (placement == MeshPlacementMode::Vertex && spawnMode == MultiModeParameterMode::Random)
            ShapeMeshSampler::RandomVertex(source, texture, random, meshNormalOffset, sample);
        else if (placement == MeshPlacementMode::Vertex)
        {
            // The vertices come from the counter, not from this draw. It still advances the
            // generator once for each group, so removing it would change the blends drawn
            // afterwards.
            draws.Next();
            uint32_t vertices[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                // Each particle has its own number, which continues from the last emission because
                // the counter already holds everything placed before.
                const uint32_t i = meshVertexCounter + uint32_t(group + size_t(lane) - first);
                if (spawnMode == MultiModeParameterMode::Loop)
                    vertices[lane] = i % vertexCount;
                else
                {
                    // The walk goes up and down again over twice the vertex count. Three vertices
                    // are visited as 0, 1, 2, 2, 1, 0, so each end comes up twice in a row.
                    const uint32_t m = i % (2u * vertexCount);
                    vertices[lane] = m < vertexCount ? m : 2u * vertexCount - 1u - m;
                }
            }
            ShapeMeshSampler::VertexAtIndex(source, texture, vertices, meshNormalOffset, sample);
        }
        else if (placement == MeshPlacementMode::Edge)
        {
            float fraction[4];
            if (spawnMode == MultiModeParameterMode::Random)
            {
                draws.Next();
                // A snapped draw keeps only the steps of the spread: with 0.25, a draw of 0.7
                // becomes 0.5.
                for (int lane = 0; lane < 4; ++lane)
                    fraction[lane] = snap(draws.values[lane]);
            }
            else
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t k = group + size_t(lane) - first;
                    const float f = std::clamp(context.spacingScale * (context.spacingOffset + float(k)), 0.0f, 1.0f);
                    // The same interpolation between current and previous phase as in Emit, with a
                    // range of 1, so the phase is already a fraction.
                    float phase = snap(meshSpawnPosition + f * (meshSpawnPreviousPosition - meshSpawnPosition));
                    if (spawnMode == MultiModeParameterMode::Loop)
                    {
                        phase -= std::trunc(phase);
                        // Truncation leaves a negative phase negative, so -0.25 has to be lifted
                        // to 0.75 to stay within the range.
                        if (phase < 0.0f)
                            phase += 1.0f;
                    }
                    else
                    {
                        // Folds the phase as RangePosition does, including the small step that
                        // keeps the turning point at the end: 1.25 comes back to just under 0.75.
                        // Even spread takes this branch as well.
                        float t = std::fabs(phase - 2.0f * std::trunc(phase / 2.0f));
                        if (t >= 1.0f)
                            t = 2.0f - t - 0.000001f;
                        phase = t - std::floor(t);
                    }
                    fraction[lane] = phase;
                }
            ShapeMeshSampler::PointOnEdge(source, texture, fraction, meshNormalOffset, sample);
        }
        else
        {
            // Triangle placement does not look at the spawn mode, and the phase plays no part in
            // it.
            draws.Next();
            ShapeMeshSampler::RandomPointOnTriangle(source, texture, draws.values, random, meshNormalOffset, sample);
        }
        // The sampled normal serves as the start direction, so every blend applies to mesh
        // particles as it does to the other shapes.
        FinishParticleGroup(*this, p, group, end, sample.position, sample.normal, shapeTransform, context,
                            randomDirectionAmount, draws, context.deriveAxes);
        // The mesh colour tints the particle; one left fully transparent goes at the next update.
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = group + size_t(lane);
            if (i >= end)
                break;
            p.color[i] = MultiplyColorsExact(p.color[i], sample.color[lane]);
            // Alpha is the top byte of the packed colour. The age is set just over 100 percent, by
            // the smallest step a float can make there.
            if ((p.color[i] >> 24) == 0)
                p.agePercent[i] = 100.00001f;
        }
    }
    // Advanced once, after the loop, because the loop adds each particle's offset itself. Moving
    // it inside would make the walk skip vertices.
    meshVertexCounter += uint32_t(count);
}

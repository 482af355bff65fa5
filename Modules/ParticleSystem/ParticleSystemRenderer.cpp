/*
 * Turns particle systems into draw calls. In each pass ScheduleParticleGeometryJobs syncs the
 * listed systems, snapshots their particles and hands jobs the writing of quads, baked meshes,
 * trail strips or instance records, leaving offsets, counts and a fence in each renderer's m_Draw.
 * PrepareParticleRendererNodes then copies m_Draw and the vertex layout into render nodes, and the
 * nodes' callbacks draw from that copy. Renderers of one vertex stride and index format share a
 * buffer range, so their nodes can be merged into one device call. Separately,
 * UpdateParticleSystemRenderers passes bounds from the systems to the renderers.
 */
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleBufferPool.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleSystemRenderer, "ParticleSystemRenderer", "ParticleSystem", 199,
                                        &ParticleSystemRenderer::InitializeClass, nullptr,
                                        &ParticleSystemRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

const char* const kParticleStreamListTooLongWarning =
    "Particle System vertex stream list holds more than 46 streams: the first 46 are kept";

namespace
{
    // What a reset renderer starts with: the streams kLegacyDefaultStreamMask yields (0, 1, 3, 4,
    // 5) without the last one.
    constexpr uint8_t kDefaultParticleStreams[] = {0, 1, 3, 4};

    // Data of version 2 or older chose its streams with a bit mask; each bit stands for
    // these streams, appended in bit order.
    struct LegacyStreamBit
    {
        // A single mask bit, tested on its own by StreamsOfLegacyMask.
        uint32_t bit;
        uint8_t streams[3];
        // How many entries of streams are in use. The unused ones are zero, which is itself a
        // stream number, so too high a count would append stream 0 by mistake.
        uint8_t count;
    };
    // Neither the rows nor the numbers inside a row are in ascending order of stream (0x80 gives
    // 14, then 12). The order is that of the vertex data the old shaders read, so sorting the
    // table would shift their inputs.
    constexpr LegacyStreamBit kLegacyStreamBits[] = {
        {0x1, {0}, 1},        {0x2, {1}, 1},       {0x4, {2}, 1},       {0x8, {3}, 1},         {0x10, {4, 5}, 2},
        {0x20, {5, 8, 9}, 3}, {0x40, {10, 11}, 2}, {0x80, {14, 12}, 2}, {0x100, {16, 15}, 2},  {0x200, {19, 31}, 2},
        {0x400, {21, 22}, 2}, {0x800, {34}, 1},    {0x1000, {38}, 1},   {0x2000, {25, 27}, 2},
    };
    // What older data without a mask had: position, normal, colour and two UV sets.
    constexpr int32_t kLegacyDefaultStreamMask = 0x1B;

    // Appends the streams of each set bit in table order. 0x1B is 0x10 + 0x8 + 0x2 + 0x1 and gives
    // 0, 1, 3, 4, 5. With all bits set the result has 23 entries, well within the 46 the
    // renderer's list can hold; bits without a row are ignored.
    std::vector<uint8_t> StreamsOfLegacyMask(int32_t mask)
    {
        std::vector<uint8_t> streams;
        for (const LegacyStreamBit& entry : kLegacyStreamBits)
            if ((uint32_t(mask) & entry.bit) != 0)
                streams.insert(streams.end(), entry.streams, entry.streams + entry.count);
        return streams;
    }

    // Nothing is checked here: the caller must already know the renderer is of the particle kind.
    // PrepareParticleRendererNodes tests the renderer type first, and the willRender callback is
    // registered for that kind alone. The const is cast away because the pass writes m_Draw.
    ParticleSystemRenderer& ParticleRendererOf(const BaseRenderer* renderer)
    {
        return *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(const_cast<BaseRenderer*>(renderer)));
    }

    // ---- geometry jobs ----

    // One renderer's job: its own snapshot, so nothing it reads can change under it.
    struct ParticleSystemGeometryJobData
    {
        // Its sprite frame pointer and count are filled in only when the job runs, from the
        // spriteFrames vector below, because records are moved into the batch after they are
        // built.
        ParticleSystemGeometryParams params;
        ParticleSystemRendererSettings settings;
        // A copy, since the renderer may rebuild its own layout while the job is still running.
        ParticleVertexLayout layout;
        // Copied particle arrays with the draw colours already applied; moved into an instance job
        // instead when the renderer draws instances.
        ParticleDrawArrays particles;
        // Mesh mode: the converted meshes, and the vertices and indices reserved for them.
        std::vector<ParticleMeshGeometry> meshes;
        // A sprite-list sheet's frames, which params point to while the job runs.
        std::vector<SpriteFrame> spriteFrames;
        // This and separateAxes come from the particles' uses3DRotation and uses3DSize, and tell
        // the generators which of the snapshot's arrays to read.
        bool rotation3D = false;
        bool separateAxes = false;
    };

    // The jobs of one vertex stride in one pass; the header comes first for the scheduler,
    // the last item writes the shared quad indices.
    struct ParticleGeometryBatch : DynamicVBOGeometryJobData
    {
        // Together with indexFormat this is the key by which ScheduleParticleGeometryJobs finds
        // the batch for a renderer.
        uint32_t stride = 0;
        // Quads and mesh particles that fit 16 bits share 2-byte indices; wider mesh
        // particles have a batch of their own.
        ParticleIndexFormat indexFormat = ParticleIndexFormat::UInt16;
        // Storage behind the header's items pointer. The pointer is set in ScheduleBatch after the
        // last push_back, because growing the vector would leave it dangling.
        std::vector<DynamicVBOGeometryJobItem> itemStorage;
        // Runs parallel to itemStorage: job number i reads record i and item i, so both must
        // always grow together.
        std::vector<ParticleSystemGeometryJobData> records;
        // Borrowed pointers to the renderers' m_Draw. They are used while the batch is being
        // scheduled and the jobs never touch them.
        std::vector<ParticleRendererDrawData*> draws;
        // Running total and, before a renderer is added, that renderer's offset. It has 64 bits so
        // that the test against UINT32_MAX sees the true sum and not a wrapped one.
        uint64_t vertexBytes = 0;
        // Mesh particles' indices come first; the shared quad indices follow them.
        uint64_t indexBytes = 0;
        // The largest need of a single renderer, not the sum: each renderer's quads are drawn with
        // its own base vertex, so all of them can read the same indices from the start.
        uint32_t largestQuadCount = 0;
    };

    // The pointer was handed out as the header type, so it must go back through that type before
    // the cast down to the batch; casting void directly to the derived type would skip any offset
    // between the two.
    ParticleGeometryBatch& BatchOf(void* data)
    {
        return *static_cast<ParticleGeometryBatch*>(static_cast<DynamicVBOGeometryJobData*>(data));
    }

    // The job's draw order, then its quads.
    void GenerateParticleGeometry(const ParticleSystemGeometryJobData& record, const DynamicVBOGeometryJobItem& item)
    {
        // A local copy, because the record is const here and the sprite frame pointer has to be
        // aimed at this record's own vector.
        ParticleSystemGeometryParams params = record.params;
        params.spriteFrames = record.spriteFrames.data();
        params.spriteFrameCount = uint32_t(record.spriteFrames.size());
        uint8_t* vertices = static_cast<uint8_t*>(item.vertexWrite);
        // A view over the snapshot: it holds a pointer to the arrays, so the record must stay
        // alive until the vertices are written.
        ParticleQuadSource source;
        source.arrays = &record.particles;
        source.count = record.particles.count;
        source.rotation3D = record.rotation3D;
        source.separateAxes = record.separateAxes;
        // Unsorted particles are drawn in buffer order: no order to build.
        std::vector<uint32_t> order;
        // Sorting happens inside the job, on the snapshot, so its cost stays off the thread that
        // schedules the pass.
        if (record.settings.sortMode != ParticleSortMode::None)
            SortParticles(params, record.settings.sortMode, source, order);
        // A null order means buffer order. The count is then rounded up to a multiple of four, 5
        // becoming 8, which is the same rounding ScheduleParticleGeometryJobs applied when it
        // reserved the vertices.
        const uint32_t* drawOrder = order.empty() ? nullptr : order.data();
        const size_t drawCount = order.empty() ? (source.count + 3) & ~size_t(3) : order.size();
        if (record.settings.renderMode == ParticleRenderMode::Mesh)
        {
            // Mesh particles need their own indices, so without a place to write them nothing is
            // generated. The reserved vertex and index counts are passed along as the bounds of
            // this renderer's slot.
            if (item.indexWrite != nullptr)
                GenerateMeshParticles(params, record.settings, record.layout, record.meshes, source, drawOrder,
                                      drawCount, item.vertexCount, item.indexCount, vertices, item.indexWrite,
                                      item.indexStride == 4 ? ParticleIndexFormat::UInt32
                                                            : ParticleIndexFormat::UInt16);
            return;
        }
        GenerateParticleQuads(params, record.settings, record.layout, source, drawOrder, drawCount, vertices);
    }

    // The snapshot goes as soon as its quads are written; the batch goes with the last job.
    void ReleaseParticleGeometryJobData(ParticleSystemGeometryJobData& record)
    {
        // Assigning an empty object and swapping with an empty vector give the memory back at
        // once; clear() would keep the capacity until the whole batch is deleted.
        record.particles = ParticleDrawArrays();
        std::vector<ParticleMeshGeometry>().swap(record.meshes);
    }

    // Runs once per item, possibly on several workers. Each call touches only the item and the
    // record of its own index, so no lock is needed.
    void ParticleGeometryJobFunc(void* data, unsigned index)
    {
        ParticleGeometryBatch& batch = BatchOf(data);
        const DynamicVBOGeometryJobItem& item = batch.items[index];
        // An item without vertices is either the shared index item, which has indices to write, or
        // a slot the device gave no memory; the latter falls through to the return. Six indices
        // make one quad, so 600 indices are 100 quads.
        if (item.vertexWrite == nullptr)
        {
            if (item.indexWrite != nullptr)
                WriteParticleQuadIndices(static_cast<uint16_t*>(item.indexWrite), item.indexCount / 6);
            return;
        }
        // Looked up only for items with vertices; the shared index item's record is an empty
        // placeholder.
        ParticleSystemGeometryJobData& record = batch.records[index];
        GenerateParticleGeometry(record, item);
        ReleaseParticleGeometryJobData(record);
    }

    // Called when the jobs are done. ScheduleBatch gave up ownership with release(), so this is
    // the one place that frees a scheduled batch.
    void FreeParticleJobList(void* data)
    {
        delete &BatchOf(data);
    }

    // Fills everything the generators need to know about camera, system and settings. It reads
    // live module and state data, so the system's jobs must be synced before the call. Used for
    // the particles and, separately, for the trails.
    void PrepareGeometryParameters(const CullingCallbackCameraInfo& info, ParticleSystem& system,
                                   const ParticleSystemRendererSettings& settings, ParticleSystemGeometryParams& params)
    {
        const Matrix4x4f& view = info.worldToCamera;
        // The camera's axes and position come from the view matrix itself, so that a view set
        // apart from the camera's transform (a stereo eye's, or one carrying a scale) places
        // quads and meshes as it places everything else.
        SetParticleGeometryCamera(view, params);
        // Taken as given by the camera info, unlike the axes and position above, which come out of
        // the matrix.
        params.cameraRotation = info.rotation;
        // View z points away from where the camera looks: depth in front is minus view z.
        params.viewPlane = Vector4f(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2), -view.Get(2, 3));
        const ParticleSystemReadOnlyState& ro = system.GetReadOnlyState();
        // Particles go straight to world space here. That is why the draw functions set an
        // identity world matrix and FillNode gives the node one too.
        params.particleToVertex = system.GetState().particleToWorld;
        // A system without a game object or transform falls back to the identity rotation instead
        // of being skipped.
        Transform* transform =
            system.GetGameObjectPtr() != nullptr ? system.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        params.systemRotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
        params.scale = system.GetState().particleScale;
        // Cleared first, since everything below only adds bits.
        params.flags = 0;
        // The flag lets the generators leave out flipping altogether when no axis has a flip
        // chance.
        if (settings.flip.x != 0.0f || settings.flip.y != 0.0f || settings.flip.z != 0.0f)
            params.flags |= kParticleGeometryFlip;
        if (info.shadowCasterPass)
            params.flags |= kParticleGeometryShadowPass;
        // Both conditions are needed: local simulation and hierarchy scaling. A world-space
        // system, or one with another scaling mode, goes without the flag.
        if (ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::Local) &&
            ro.scalingMode == int32_t(ParticleSystemScalingMode::Hierarchy))
            params.flags |= kParticleGeometryLocalScaled;
        if (info.orthographic)
            params.flags |= kParticleGeometryOrthographic;
        // The texture sheet: its tiles and channels, and whether it animates the UVs.
        const UVModule& uv = system.GetModules().uv;
        // Six bits are kept, so that the shift below places only those channel bits above the tile
        // counts.
        const uint32_t channels = uint32_t(uv.uvChannelMask) & 63u;
        // Tile counts are clamped before being packed, so that a count too large for its bit field
        // saturates: 2000 columns become 1023 and do not spill into the rows. Zero or negative
        // counts, and a disabled module, become one tile.
        params.flags |= (uint32_t(std::clamp(uv.enabled ? uv.tilesX : 1, 1, 1023)) & kParticleGeometryTilesXMask) |
                        ((uint32_t(std::clamp(uv.enabled ? uv.tilesY : 1, 1, 511)) & kParticleGeometryTilesYMask)
                         << kParticleGeometryTilesYShift) |
                        (channels << kParticleGeometryUVChannelShift);
        // With no UV channel selected there is nothing to animate. A sprite list whose table is
        // empty sets neither flag, so the quads keep their ordinary texture coordinates.
        if (uv.AnimatesSheet() && channels != 0)
        {
            // A sprite list draws the frames of its table (PrepareSpriteFrames built it): a
            // quad takes the sprite's rectangle and shape, a mesh maps its own texture
            // coordinates into the rectangle.
            if (uv.mode == SheetMode::Grid)
                params.flags |= kParticleGeometrySheet;
            else if (!uv.spriteFrames.empty())
                params.flags |= kParticleGeometrySheet | kParticleGeometrySpriteFrames;
        }
        // Reads as a single frame while the module is off.
        params.sheetFrameCount = uv.enabled ? uv.GetFrameCount() : 1.0f;
        const ShapeModule& shape = system.GetModules().shape;
        if (shape.GetEnabled() && shape.alignToDirection)
            params.flags |= kParticleGeometryAlignToDirection;
        // Size limits are fractions of the view's height: constant for an orthographic
        // camera, growing with depth for a perspective one.
        const float s = std::max(params.scale.x, 0.00001f);
        // Divides the limits by the system's x scale, expressing them in unscaled particle size:
        // at scale 2 a limit of 0.5 becomes 0.25. The floor on s above keeps a zero or negative
        // scale from dividing by zero or turning the limits around.
        const float lo = settings.minParticleSize / s;
        const float hi = settings.maxParticleSize / s;
        // Element (1, 1) of a projection is 2 over the view height for an orthographic camera, and
        // the cotangent of half the field of view for a perspective one. So this is the full
        // height, or the height at depth 1. With a 90 degree field of view it is 2, and a maximum
        // of 0.5 at scale 1 allows a size of 1 per unit of depth.
        const float heightFactor = info.projection.Get(1, 1) != 0.0f ? 2.0f / info.projection.Get(1, 1) : 0.0f;
        // Only one pair is filled below and the other stays zero, so the generator can add the
        // depth term and the constant without knowing the kind of camera.
        float minPerDepth = 0.0f, maxPerDepth = 0.0f, minConstant = 0.0f, maxConstant = 0.0f;
        if (info.orthographic)
        {
            minConstant = lo * heightFactor;
            maxConstant = hi * heightFactor;
        }
        else
        {
            minPerDepth = lo * heightFactor;
            maxPerDepth = hi * heightFactor;
        }
        // The minimum falls back to zero, which limits nothing, when the product is infinite or
        // not a number.
        const bool minBad = !std::isfinite(minPerDepth) || !std::isfinite(minConstant);
        // An infinite maximum is a legal setting, and it ends up here. The maximum then becomes
        // the fixed pair 0 and -1, so that no infinity or NaN reaches the vertex maths. A
        // projection without a height takes the same route.
        const bool maxBad = !std::isfinite(maxPerDepth) || !std::isfinite(maxConstant) || heightFactor == 0.0f;
        params.minSizePerDepth = minBad ? 0.0f : minPerDepth;
        params.minSizeConstant = minBad ? 0.0f : minConstant;
        params.maxSizePerDepth = maxBad ? 0.0f : maxPerDepth;
        params.maxSizeConstant = maxBad ? -1.0f : maxConstant;
        // Maps the setting from 0..1 to an angle of 0..90 degrees and takes its cosine: 0 gives 1,
        // 0.5 gives about 0.71 and 1 gives practically 0. The last factor converts degrees to
        // radians.
        const float bend = std::cos(settings.normalDirection * 90.0f * 0.017453292f);
        // Billboards scale the result by one over the square root of two, so their range is 0.71
        // down to 0 where other modes have 1 down to 0.
        params.normalBend = bend * (settings.renderMode == ParticleRenderMode::Billboard ? 0.70710677f : 1.0f);
    }

    // The player settings' active colour space when the project draws in linear space.
    constexpr int32_t kParticleLinearColorSpace = 1;

    // The particles as drawn: their colours through the system's colour pass.
    void SnapshotParticles(const ParticleSystem& system, ParticleSystemGeometryJobData& record)
    {
        // The record's settings, params and layout must be filled in before this call: the draw
        // needs computed from them decide which particle arrays are copied.
        const ParticleSystemParticles& particles = system.GetParticles();
        record.rotation3D = particles.uses3DRotation;
        record.separateAxes = particles.uses3DSize;
        SnapshotParticlesForDraw(particles, ComputeParticleDrawNeeds(record.settings, record.params, record.layout),
                                 record.particles);
        const ParticleModuleSet& modules = system.GetModules();
        // A renderer told not to apply the active colour space draws its colours as stored.
        const bool linear = record.settings.applyActiveColorSpace && GetActiveColorSpace() == kParticleLinearColorSpace;
        // With no colour module and no linear conversion the stored colours are already the ones
        // to draw, and the pass over all particles is saved.
        if (!modules.color.GetEnabled() && !modules.colorBySpeed.GetEnabled() && !linear)
            return;
        // Works in place on the snapshot, so the system's own stored colours are not altered and
        // the next pass starts from them again.
        std::vector<uint32_t>& colors = record.particles.color;
        system.ComputeRenderColors(colors.data(), colors.size(), linear);
    }

    // The manager keeps the jobs, so that SyncJobs(true) can let them finish.
    void NoteParticleGeometryJobs(GfxDevice& device, GeometryJobFenceNumber fence)
    {
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->NoteGeometryJobs(device, fence);
    }

    // Takes ownership of the batch and carries it to the device: adds the shared index item, gets
    // and maps the buffers, tells the renderers where their data will be, then starts the jobs. If
    // either buffer cannot be had, the renderers of the batch draw nothing in this pass.
    void ScheduleBatch(ParticleGeometryBatch* batchPointer)
    {
        // Frees the batch on the early return; on success it is released to the jobs further down.
        std::unique_ptr<ParticleGeometryBatch> batch(batchPointer);
        // A default draw data has a particle count of zero and no buffers, which Drawable rejects.
        const auto drawNothing = [&]()
        {
            for (ParticleRendererDrawData* draw : batch->draws)
                *draw = ParticleRendererDrawData();
        };
        // The cap bounds the shared indices however many quads one renderer has; it is also the
        // amount ScheduleParticleGeometryJobs keeps free when it checks that a batch fits.
        const uint32_t indexQuads = std::min(batch->largestQuadCount, kMaxParticleQuadsPerDraw);
        // The shared quad indices: one more item that writes no vertices. Mesh particles
        // bring their own indices, so a batch of them alone has no quads to share.
        if (indexQuads != 0)
        {
            batch->itemStorage.push_back(DynamicVBOGeometryJobItem{nullptr, nullptr, 0, indexQuads * 6, 1, 2});
            // An empty record to keep records and itemStorage the same length.
            batch->records.emplace_back();
        }
        // Set after the last push_back, as explained by the vector's possible move.
        batch->items = batch->itemStorage.data();
        GfxDevice& device = GetGfxDevice();
        // The narrowing loses nothing: renderers that would have taken the total past 32 bits were
        // left out of the batch.
        const uint32_t vertexBytes = uint32_t(batch->vertexBytes);
        const uint32_t indexSize = ParticleIndexSize(batch->indexFormat);
        // A quad takes six 2-byte indices, 12 bytes, so 100 quads add 1200. This holds in every
        // batch with quads, because quads are only ever put in 16-bit batches.
        const uint32_t indexBytes = uint32_t(batch->indexBytes) + indexQuads * 12;
        // The pool is asked first and the device's dynamic space is the fallback. The choice is
        // remembered because a pooled buffer has to be handled differently if the pass fails.
        GeometryBufferRef vertexRef = AcquirePooledBuffer(device, ParticleBufferKind::Vertex, vertexBytes);
        const bool vertexPooled = vertexRef.buffer != nullptr;
        if (!vertexPooled)
            vertexRef = device.AllocateDynamicGeometrySpace(1, vertexBytes / batch->stride, batch->stride);
        // Vertices and indices are acquired separately, so one may come from the pool and the
        // other from the device.
        GeometryBufferRef indexRef = AcquirePooledBuffer(device, ParticleBufferKind::Index, indexBytes);
        const bool indexPooled = indexRef.buffer != nullptr;
        if (!indexPooled)
            indexRef = device.AllocateDynamicGeometrySpace(2, indexBytes / indexSize, indexSize);
        // Opened here, so that a range the device cannot write is known before any renderer
        // claims quads in it.
        if (vertexRef.buffer != nullptr && vertexRef.mapped == nullptr)
            vertexRef.mapped = device.BeginBufferWrite(vertexRef.buffer, vertexRef.offset, vertexBytes);
        // Ranges that arrive already mapped are left alone; a second write must not be opened on
        // them.
        if (indexRef.buffer != nullptr && indexRef.mapped == nullptr)
            indexRef.mapped = device.BeginBufferWrite(indexRef.buffer, indexRef.offset, indexBytes);
        if (vertexRef.mapped == nullptr || indexRef.mapped == nullptr)
        {
            // A pooled buffer taken for nothing still ends its write, so that the pool can
            // map it again at the frame's end.
            if (vertexPooled)
                device.EndBufferWrite(vertexRef.buffer, 0);
            if (indexPooled)
                device.EndBufferWrite(indexRef.buffer, 0);
            drawNothing();
            return;
        }
        // Drawn only once both ranges can be written, so no renderer ever carries a fence number
        // for which no jobs were scheduled.
        const GeometryJobFenceNumber fence = GeometryJobFence::Next();
        // Every renderer of the batch gets the same fence and buffers; this sameness is what
        // DrawParticleNodesBatched tests for when it merges nodes.
        for (ParticleRendererDrawData* draw : batch->draws)
        {
            draw->fence = fence;
            draw->vertexBuffer = vertexRef;
            draw->indexBuffer = indexRef;
            if (draw->renderMode != ParticleRenderMode::Mesh)
                draw->indexByteOffset = uint32_t(batch->indexBytes);
        }
        // Read before release(), after which the batch belongs to the jobs and may be deleted at
        // any moment once they are scheduled.
        const uint32_t itemCount = uint32_t(batch->itemStorage.size());
        DynamicVBOGeometryJobData* header = batch.release();
        device.ScheduleDynamicVBOGeometryJobs(fence, &ParticleGeometryJobFunc, &FreeParticleJobList, header, itemCount,
                                              &vertexRef, &indexRef);
        NoteParticleGeometryJobs(device, fence);
    }

    // ---- trail jobs ----

    // The trail jobs of one vertex stride in one pass: one job per renderer, writing its
    // strips into its slot of one shared range.
    struct ParticleTrailBatch : DynamicVBOGeometryJobData
    {
        // Trail vertices come in two sizes, so a pass has few of these batches; see
        // TrailVertexDeclaration.
        uint32_t stride = 0;
        std::vector<DynamicVBOGeometryJobItem> itemStorage;
        // Parallel to itemStorage, as in the particle batch, but with no extra index item at the
        // end.
        std::vector<ParticleTrailJobData> records;
        std::vector<ParticleRendererDrawData*> draws;
        uint64_t vertexBytes = 0;
    };

    // The same two-step cast as BatchOf, for the same reason.
    ParticleTrailBatch& TrailBatchOf(void* data)
    {
        return *static_cast<ParticleTrailBatch*>(static_cast<DynamicVBOGeometryJobData*>(data));
    }

    // Writes one renderer's strips, then frees its points and strips at once, since the batch
    // itself lives until the last job is done. An item without memory is skipped.
    void ParticleTrailJobFunc(void* data, unsigned index)
    {
        ParticleTrailBatch& batch = TrailBatchOf(data);
        const DynamicVBOGeometryJobItem& item = batch.items[index];
        if (item.vertexWrite == nullptr)
            return;
        ParticleTrailJobData& record = batch.records[index];
        GenerateParticleTrailGeometry(record, static_cast<uint8_t*>(item.vertexWrite));
        std::vector<ParticleTrailPoint>().swap(record.points);
        std::vector<ParticleTrailStrip>().swap(record.strips);
    }

    void FreeParticleTrailJobList(void* data)
    {
        delete &TrailBatchOf(data);
    }

    // The snapshot of a system's trails for this pass; false when it has none to draw.
    bool PrepareParticleTrailJobData(const CullingCallbackCameraInfo& info, ParticleSystem& system,
                                     const ParticleSystemRendererSettings& settings,
                                     const ParticleSystemGeometryParams& params, ParticleTrailJobData& out)
    {
        // Called after the system was synced. It resolves everything that needs the live system on
        // the calling thread, so that the job works from the out record alone.
        const TrailModule& trail = system.GetModules().trail;
        if (!trail.GetEnabled() || system.GetParticleCount() == 0)
            return false;
        // Only carries inputs into CollectParticleTrails; it borrows the colour array below.
        ParticleTrailCollectParams collect;
        collect.particleToVertex = params.particleToVertex;
        collect.scale = params.scale;
        collect.simulatesInWorld =
            system.GetReadOnlyState().moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
        collect.meshMode = settings.renderMode == ParticleRenderMode::Mesh;
        collect.nominalWidth =
            TrailNominalWidth(trail, system.GetModules().initial, system.GetParticles().uses3DSize, collect.meshMode);
        // The emitter's position in world space, in contrast to particleToVertex, which maps the
        // particles themselves.
        collect.systemPosition = system.GetState().emitterWorldMatrix.GetPosition();
        // Must stay in scope until CollectParticleTrails returns, because collect keeps a bare
        // pointer to its data. When no colours were computed that pointer keeps its default.
        std::vector<uint32_t> drawn;
        if (system.ComputeTrailParticleColors(drawn, settings.applyActiveColorSpace &&
                                                         GetActiveColorSpace() == kParticleLinearColorSpace))
            collect.drawnColors = drawn.data();
        CollectParticleTrails(trail, system.GetParticles(), collect, out);
        // An enabled module with living particles can still have no strip, for example before any
        // trail has enough points; then no batch is touched.
        if (out.strips.empty())
            return false;
        CalculateLineViewMatrices(info, out.pointsToCamera, out.cameraToVertex);
        out.cameraPosition = params.cameraPosition;
        // The trail's bias applies in the shadow pass only, so visible trails are not pushed in
        // depth.
        out.depthOffset = info.shadowCasterPass ? trail.shadowBias : 0.0f;
        return true;
    }

    // The trail counterpart of ScheduleBatch, with a vertex range only. It owns the batch until
    // the jobs take it.
    void ScheduleTrailBatch(ParticleTrailBatch* batchPointer)
    {
        std::unique_ptr<ParticleTrailBatch> batch(batchPointer);
        GfxDevice& device = GetGfxDevice();
        const uint32_t vertexBytes = uint32_t(batch->vertexBytes);
        GeometryBufferRef vertexRef = AcquirePooledBuffer(device, ParticleBufferKind::Vertex, vertexBytes);
        if (vertexRef.buffer == nullptr)
            vertexRef = device.AllocateDynamicGeometrySpace(1, vertexBytes / batch->stride, batch->stride);
        if (vertexRef.buffer != nullptr && vertexRef.mapped == nullptr)
            vertexRef.mapped = device.BeginBufferWrite(vertexRef.buffer, vertexRef.offset, vertexBytes);
        // Only the trail count is cleared on failure: the renderer's particles sit in another
        // batch and may still be drawn.
        if (vertexRef.mapped == nullptr)
        {
            for (ParticleRendererDrawData* draw : batch->draws)
                draw->trailVertexCount = 0;
            return;
        }
        // A fence separate from the particles' one, because the trails are written by other jobs
        // into another range.
        const GeometryJobFenceNumber fence = GeometryJobFence::Next();
        for (ParticleRendererDrawData* draw : batch->draws)
        {
            draw->trailFence = fence;
            draw->trailBuffer = vertexRef;
        }
        batch->items = batch->itemStorage.data();
        const uint32_t itemCount = uint32_t(batch->itemStorage.size());
        DynamicVBOGeometryJobData* header = batch.release();
        // No index range is passed, as the strips are drawn without indices.
        device.ScheduleDynamicVBOGeometryJobs(fence, &ParticleTrailJobFunc, &FreeParticleTrailJobList, header,
                                              itemCount, &vertexRef, nullptr);
        NoteParticleGeometryJobs(device, fence);
    }

    // Adds the renderer's trails to the batch of their stride.
    void AddParticleTrails(std::vector<ParticleTrailBatch*>& batches, ParticleTrailJobData&& trails,
                           ParticleRendererDrawData& draw)
    {
        // Stride and vertex count are read before the trail record is moved into the batch at the
        // end.
        const uint32_t stride = GetParticleTrailVertexStride(trails);
        const uint32_t vertexCount = GetParticleTrailVertexCount(trails);
        ParticleTrailBatch* batch = nullptr;
        // A linear search is enough for the very few strides in use.
        for (ParticleTrailBatch* b : batches)
            if (b->stride == stride)
                batch = b;
        if (batch == nullptr)
        {
            batch = new ParticleTrailBatch();
            batch->stride = stride;
            batches.push_back(batch);
        }
        // Leaves before anything was changed, so the renderer's trail count stays zero and its
        // trails are skipped in this pass. The sum is made in 64 bits and cannot wrap.
        if (batch->vertexBytes + uint64_t(vertexCount) * stride > UINT32_MAX)
            return;
        // The offset is the total before this renderer's vertices are added: after 100 vertices of
        // 52 bytes the next renderer starts at 5200.
        draw.trailVertexByteOffset = uint32_t(batch->vertexBytes);
        draw.trailVertexCount = vertexCount;
        draw.trailStride = stride;
        batch->vertexBytes += uint64_t(vertexCount) * stride;
        batch->draws.push_back(&draw);
        // The null pointers are filled in later from the mapped range, in the order the items were
        // added; the byte offsets above rely on that order.
        batch->itemStorage.push_back(DynamicVBOGeometryJobItem{nullptr, nullptr, vertexCount, 0, stride, 2});
        batch->records.push_back(std::move(trails));
    }

    // ---- drawing ----

    VertexDeclaration* ParticleVertexDeclaration(GfxDevice& device, const ParticleVertexLayout& layout,
                                                 bool customStreams)
    {
        // Describes to the device the vertices GenerateParticleQuads or GenerateMeshParticles
        // wrote. Position always comes first with three floats; any other stream is present only
        // if its offset is not negative.
        VertexChannelsInfo channels;
        const int16_t* offsets = layout.offsets;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        if (offsets[int(ParticleSystemVertexStream::Normal)] >= 0)
            channels.channels[kShaderChannelNormal] =
                ChannelInfo{0, uint8_t(offsets[int(ParticleSystemVertexStream::Normal)]), kChannelFormatFloat32, 3};
        if (offsets[int(ParticleSystemVertexStream::Tangent)] >= 0)
            channels.channels[kShaderChannelTangent] =
                ChannelInfo{0, uint8_t(offsets[int(ParticleSystemVertexStream::Tangent)]), kChannelFormatFloat32, 4};
        if (offsets[int(ParticleSystemVertexStream::Color)] >= 0)
            channels.channels[kShaderChannelColor] =
                ChannelInfo{0, uint8_t(offsets[int(ParticleSystemVertexStream::Color)]), kChannelFormatUNorm8, 4};
        if (!customStreams)
        {
            // Each UV set its own texture coordinate: (u, v), set 1 with the sheet's blend and
            // frame after them.
            for (int k = 0; k < 4; ++k)
            {
                // A negative offset means this UV set is not in the vertex, and its texture
                // coordinate stays undeclared.
                const int16_t at = offsets[int(ParticleSystemVertexStream::UV0) + k];
                if (at >= 0)
                    channels.channels[kShaderChannelTexCoord0 + k] =
                        ChannelInfo{0, uint8_t(at), kChannelFormatFloat32, uint8_t(k == 1 ? 4 : 2)};
            }
            return device.GetVertexDeclaration(channels);
        }
        // The record streams are packed into texture coordinates of four floats each, in
        // list order.
        const uint32_t recordStart = uint32_t(layout.vertexStride - layout.recordStride);
        // Counted in floats. A record of 24 bytes has 6: set 0 takes four at the start, set 1 the
        // remaining two 16 bytes later, and the loop ends.
        const uint32_t words = layout.recordStride / 4u;
        // Eight sets of four floats are the most that can be declared.
        for (uint32_t set = 0; set < 8 && set * 4 < words; ++set)
        {
            const uint32_t dimension = std::min<uint32_t>(4, words - set * 4);
            channels.channels[kShaderChannelTexCoord0 + int(set)] =
                ChannelInfo{0, uint8_t(recordStart + set * 16), kChannelFormatFloat32, uint8_t(dimension)};
        }
        return device.GetVertexDeclaration(channels);
    }

    // What a node carries: the draw data and the layout its vertices have.
    struct ParticleNodeData
    {
        // A copy, so that a later pass that resets the renderer's m_Draw does not alter nodes
        // already queued. Its buffer and instance pointers still refer to shared objects.
        ParticleRendererDrawData draw;
        ParticleVertexLayout layout;
        bool customStreams;
        ParticleMaskInteraction maskInteraction;
    };

    // Inside and outside a sprite mask are the sprite renderer's stencil states against the
    // mask's reference 1; no interaction leaves the pass's own stencil state alone.
    void SetParticleMaskStencil(GfxDevice& device, ParticleMaskInteraction mask)
    {
        // Leaves the device state as it is, which is why the batched path has to notice when
        // another node has changed it.
        if (mask == ParticleMaskInteraction::None)
            return;
        if (const DeviceStencilState* state = SpriteRenderer::GetMaskInteractionStencilState(int32_t(mask)))
            device.SetStencilState(state, 1);
    }

    // May be null, so the callers test the result before use.
    const ParticleNodeData* ParticleNodeDataOf(const RenderNode& node)
    {
        return static_cast<const ParticleNodeData*>(node.rendererTypeData);
    }

    // Callers check Drawable first; a default draw data has a stride of zero, by which the mesh
    // branch would divide.
    void AppendParticleRanges(const ParticleNodeData& data, std::vector<DrawBuffersRange>& ranges)
    {
        if (data.draw.renderMode == ParticleRenderMode::Mesh)
        {
            // Mesh indices count from the renderer's own first vertex, and the base vertex shifts
            // them into the shared range. The division is exact, as the offset is a sum of whole
            // vertices of this one stride: offset 9600 at stride 24 gives 400.
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = data.draw.indexByteOffset;
            range.indexCount = data.draw.meshIndexCount;
            range.baseVertex = int32_t(data.draw.vertexByteOffset / data.draw.vertexStride);
            range.vertexCount = data.draw.meshVertexCount;
            ranges.push_back(range);
            return;
        }
        AppendParticleQuadRanges(data.draw.particleCount, data.draw.vertexByteOffset, data.draw.vertexStride,
                                 data.draw.indexByteOffset, ranges);
    }

    // Must be asked before Drawable: an instanced renderer has no baked vertex buffer, so Drawable
    // would turn it down.
    bool DrawsInstances(const ParticleNodeData* data)
    {
        return data != nullptr && data->draw.instancedMeshCount > 0 && data->draw.particleCount != 0 &&
               data->draw.instances != nullptr;
    }

    // False whenever the pass left the renderer out, since m_Draw was reset at its start. Mesh
    // particles must also have indices of their own; quads use the shared ones.
    bool Drawable(const ParticleNodeData* data)
    {
        return data != nullptr && data->draw.particleCount != 0 && data->draw.vertexBuffer.buffer != nullptr &&
               data->draw.renderMode != ParticleRenderMode::None &&
               (data->draw.renderMode != ParticleRenderMode::Mesh || data->draw.meshIndexCount != 0);
    }

    // All ranges are drawn with the buffers, fence and layout of the first node, so the caller
    // must have made sure the others match it.
    void DrawParticleRanges(GfxDevice& device, const ParticleNodeData& first,
                            const std::vector<DrawBuffersRange>& ranges)
    {
        device.DrawGeometryJobBuffers(first.draw.vertexBuffer, first.draw.vertexStride, first.draw.indexBuffer,
                                      first.draw.indexSize, first.draw.fence, ranges.data(), int(ranges.size()),
                                      ParticleVertexDeclaration(device, first.layout, first.customStreams));
    }

    // The stride alone tells the two trail formats apart. The long one is 12 + 12 + 16 + 4 + 8 =
    // 52 bytes: position, normal, tangent, colour, texture coordinate. The short one drops normal
    // and tangent: 12 + 4 + 8 = 24. A change in the trail generator's vertex must be repeated
    // here.
    VertexDeclaration* TrailVertexDeclaration(GfxDevice& device, uint32_t stride)
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        if (stride == 52)
        {
            channels.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat32, 3};
            channels.channels[kShaderChannelTangent] = ChannelInfo{0, 24, kChannelFormatFloat32, 4};
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 40, kChannelFormatUNorm8, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 44, kChannelFormatFloat32, 2};
        }
        else
        {
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatUNorm8, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat32, 2};
        }
        return device.GetVertexDeclaration(channels);
    }

    // The second material draws the renderer's trails: one strip, no indices.
    void DrawParticleTrails(const RenderNode& node, const ParticleNodeData* data, int materialIndex)
    {
        // A count of zero covers all the ways trails can be absent: module off, no strips, no room
        // in the batch, or no buffer.
        if (data == nullptr || data->draw.trailVertexCount == 0 || data->draw.trailBuffer.buffer == nullptr ||
            !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // The strips were generated in world space.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        if (const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex))
            device.SetShaderPropertiesShared(*sheet);
        // All strips of the renderer go out as a single range, so the generator has to join them
        // within the vertex data.
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        // Exact for the same reason as for particles: a byte offset of 5200 at stride 52 is vertex
        // 100.
        range.firstVertex = data->draw.trailVertexByteOffset / data->draw.trailStride;
        range.vertexCount = data->draw.trailVertexCount;
        range.instanceCount = 0;
        device.DrawGeometryJobBuffers(data->draw.trailBuffer, data->draw.trailStride, GeometryBufferRef(), 0,
                                      data->draw.trailFence, &range, 1,
                                      TrailVertexDeclaration(device, data->draw.trailStride));
    }

    // The instance stream of instanced mesh particles (MeshParticleInstance): the matrix rows
    // in texture coordinates 4 to 6, the sheet tile in 7, the colour in 3.
    VertexFormat* ParticleInstanceFormat()
    {
        // Offsets have to agree with MeshParticleInstance: four rows of four floats from the
        // start, 64 bytes, and the colour at its own offset.
        VertexChannelsInfo channels;
        for (int row = 0; row < 4; ++row)
            channels.channels[kShaderChannelTexCoord0 + 4 + row] =
                ChannelInfo{0, uint8_t(row * 16), kChannelFormatFloat32, 4};
        channels.channels[kShaderChannelTexCoord0 + 3] =
            ChannelInfo{0, uint8_t(offsetof(MeshParticleInstance, color)), kChannelFormatUNorm8, 4};
        return GetMeshVertexFormatManager().GetVertexFormat(channels);
    }

    // The structured buffer of all the renderer's instances, for the program to read each
    // copy's record from by its instance index, from the first of the mesh drawn on (the
    // engine's first instance of a draw, given as a float half a step above it).
    FastPropertyName ParticleInstancesName()
    {
        // A function-local static, so the name is looked up on first use and not during program
        // start-up.
        static const FastPropertyName name("kolvi_ParticleInstanceData");
        return name;
    }
    FastPropertyName ParticleInstanceBaseName()
    {
        static const FastPropertyName name("kolvi_BaseInstanceID");
        return name;
    }
    // The words of one instance in the structured buffer: its record and its custom streams.
    FastPropertyName ParticleInstanceStrideName()
    {
        static const FastPropertyName name("_ParticleInstanceStride");
        return name;
    }

    // Each mesh's copies in one draw of the mesh's own streams alone; the program finds each
    // copy's record in the structured buffer, those of this mesh from its base on. The values
    // are copied into the device's stream at each draw, so one sheet serves every mesh.
    void DrawStructuredParticleInstances(const ParticleNodeData& data, const ParticleInstanceBuffers& records,
                                         uint32_t channelMask)
    {
        // The path for devices whose vertex programs read structured buffers; Resolve must have
        // run before it.
        GfxDevice& device = GetGfxDevice();
        const ComputeBuffer* buffer = records.GetStructuredBuffer();
        // Null when there were no records or the upload failed, in which case nothing is drawn.
        if (buffer == nullptr)
            return;
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetBuffer(ParticleInstancesName(), int32_t(buffer->GetID()));
        // In 4-byte words, because that is how the program addresses the buffer: a stride of 80
        // bytes is passed as 20.
        sheet.SetFloat(ParticleInstanceStrideName(), float(records.GetStructuredStride() / 4));
        // The cap is the size of the per-mesh arrays.
        for (int m = 0; m < std::min(data.draw.instancedMeshCount, 4); ++m)
        {
            Mesh* mesh = data.draw.instancedMeshes[m];
            // One count was made on the scheduling thread, the other is what was really uploaded.
            // Taking the smaller one keeps the draw within the buffer and gives zero after a
            // failed upload.
            const uint32_t copies = std::min(data.draw.instanceCounts[m], records.GetCount(m));
            if (mesh == nullptr || copies == 0)
                continue;
            MeshRenderingData rendering = {};
            if (!mesh->GetVertexStreamLayout(rendering.buffers, nullptr) || mesh->GetVertexFormat() == nullptr)
                continue;
            // The half keeps rounding from landing on the record before: base 12 is passed as 12.5
            // and truncates to 12.
            sheet.SetFloat(ParticleInstanceBaseName(), float(records.GetBase(m)) + 0.5f);
            device.SetShaderPropertiesCopied(sheet);
            // Holds a reference for the time of the draw. The release at the end of the loop body
            // is reached whether or not the submesh could be prepared, and nothing between may
            // leave the loop early.
            rendering.sharedMesh = mesh->AcquireSharedMeshData();
            rendering.vertexFormat = mesh->GetVertexFormat();
            rendering.indexStride = rendering.sharedMesh->GetIndexSize();
            InstancingPreparedDraw prepared;
            if (PrepareSubMeshDraw(rendering, device, channelMask, 0, prepared))
            {
                // PrepareSubMeshDraw builds an ordinary range; setting the count turns it into an
                // instanced draw.
                prepared.range.instanceCount = copies;
                device.DrawBuffers(prepared.indexBuffer, prepared.indexStride, prepared.vertexBuffers,
                                   prepared.vertexStrides, prepared.streamCount, &prepared.range, 1,
                                   prepared.declaration);
            }
            device.ReleaseSharedMeshData(rendering.sharedMesh);
        }
    }

    // Each mesh's copies in one draw: the mesh's own streams, then the instance stream, which
    // advances once per copy. The pass applied is the procedural instancing variant (the
    // node asked for it), which places each copy by its record.
    void DrawParticleInstances(const RenderNode& node, const ParticleNodeData& data, int materialIndex,
                               uint32_t channelMask)
    {
        // Chooses between the structured buffer and the per-mesh instance streams, depending on
        // how Resolve uploaded the records.
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        if (const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex))
            device.SetShaderPropertiesShared(*sheet);
        VertexFormat* instanceFormat = ParticleInstanceFormat();
        ParticleInstanceBuffers& records = *data.draw.instances;
        // Waits for the instance job and uploads its result. IsStructured, GetCount and GetBuffer
        // give this pass's answers only after it.
        records.Resolve();
        if (records.IsStructured())
        {
            DrawStructuredParticleInstances(data, records, channelMask);
            return;
        }
        for (int m = 0; m < std::min(data.draw.instancedMeshCount, 4); ++m)
        {
            Mesh* mesh = data.draw.instancedMeshes[m];
            GfxBuffer* instances = records.GetBuffer(m);
            const uint32_t copies = std::min(data.draw.instanceCounts[m], records.GetCount(m));
            if (mesh == nullptr || instances == nullptr || copies == 0)
                continue;
            MeshRenderingData rendering = {};
            if (!mesh->GetVertexStreamLayout(rendering.buffers, nullptr) || mesh->GetVertexFormat() == nullptr)
                continue;
            // The instance data takes the first stream after the mesh's own: a mesh with streams 0
            // and 1 gets it as stream 2, and the buffer count becomes 3.
            const int instanceStream = mesh->GetVertexFormat()->GetStreamCount();
            // Skips a mesh whose bound buffers reach past its format's stream count, as the
            // instance buffer would replace one of them, and one with so many streams that there
            // is no room left in the array.
            if (instanceStream < rendering.buffers.vertexBufferCount ||
                instanceStream >= MeshDrawBuffers::kMaxVertexBuffers - 1)
                continue;
            rendering.buffers.vertexBuffers[instanceStream] = instances;
            rendering.buffers.vertexBufferCount = instanceStream + 1;
            // Paired with ReleaseSharedMeshData at the end of the loop body; the tests that can
            // skip the mesh all come before it.
            rendering.sharedMesh = mesh->AcquireSharedMeshData();
            rendering.vertexFormat = mesh->GetVertexFormat();
            rendering.additionalVertexFormat = instanceFormat;
            rendering.indexStride = rendering.sharedMesh->GetIndexSize();
            InstancingPreparedDraw prepared;
            if (PrepareSubMeshDraw(rendering, device, channelMask, 0, prepared))
            {
                prepared.range.instanceCount = copies;
                // One bit per stream: stream 2 gives the mask 4. The streams not marked advance
                // per vertex.
                device.SetInstanceVertexStreams(1u << instanceStream);
                device.DrawBuffers(prepared.indexBuffer, prepared.indexStride, prepared.vertexBuffers,
                                   prepared.vertexStrides, prepared.streamCount, &prepared.range, 1,
                                   prepared.declaration);
                // Cleared straight after the draw, or the next ordinary draw would step through
                // its own stream once per instance.
                device.SetInstanceVertexStreams(0);
            }
            device.ReleaseSharedMeshData(rendering.sharedMesh);
        }
    }

    // The callback for a node drawn on its own. Material 0 is for the particles and material 1 for
    // the trails, so one node can be drawn twice.
    void DrawParticleNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
    {
        const ParticleNodeData* data = ParticleNodeDataOf(node);
        // Set before the branches, so trails, instances and baked particles all respect the mask.
        if (data != nullptr && HasGfxDevice())
            SetParticleMaskStencil(GetGfxDevice(), data->maskInteraction);
        if (materialIndex == 1)
        {
            DrawParticleTrails(node, data, materialIndex);
            return;
        }
        if (DrawsInstances(data) && HasGfxDevice())
        {
            DrawParticleInstances(node, *data, materialIndex, channelMask);
            return;
        }
        if (!Drawable(data) || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        if (const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex))
            device.SetShaderPropertiesShared(*sheet);
        // A local list, since a large renderer may need more than one range.
        std::vector<DrawBuffersRange> ranges;
        AppendParticleRanges(*data, ranges);
        DrawParticleRanges(device, *data, ranges);
    }

    // The shape in which the queue stores a batch's items, read here through a cast. Order and
    // size of the fields must stay as they are, the two words included, although nothing here
    // reads them.
    struct ParticleBatchItem
    {
        uint32_t nodeIndex;
        int32_t subMesh;
        uint32_t words[2];
    };

    // Draws a run of nodes. Particles that share the first drawable node's buffers are gathered
    // and drawn in one call at the end; trails, instances and nodes that do not match are drawn on
    // the spot.
    void DrawParticleNodesBatched(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
    {
        if (batch.items == nullptr || batch.itemCount == 0 || !HasGfxDevice())
            return;
        const ParticleBatchItem* items = static_cast<const ParticleBatchItem*>(batch.items);
        GfxDevice& device = GetGfxDevice();
        // The first drawable node of the run. Its state, buffers and layout stand for all gathered
        // ranges.
        const ParticleNodeData* first = nullptr;
        // Nodes drawn on their own set their own stencil states, and the run is drawn after
        // them: it then sets its first node's again.
        bool ownStencilLost = false;
        std::vector<DrawBuffersRange> ranges;
        for (uint32_t i = 0; i < batch.itemCount; ++i)
        {
            const RenderNode& node = queue.GetNode(items[i].nodeIndex);
            const ParticleNodeData* data = ParticleNodeDataOf(node);
            // Item by item, because the trail pass has its own buffer and fence in the draw data.
            if (items[i].subMesh == 1)
            {
                if (data != nullptr)
                    SetParticleMaskStencil(device, data->maskInteraction);
                DrawParticleTrails(node, data, 1);
                ownStencilLost = true;
                continue;
            }
            if (DrawsInstances(data))
            {
                DrawParticleNode(node, items[i].subMesh, channelMask);
                ownStencilLost = true;
                continue;
            }
            // Nodes without anything to draw are passed over and never become the first one.
            if (!Drawable(data))
                continue;
            // One device call covers nodes of one buffer, fence and layout; another pass's
            // node is drawn on its own.
            if (first != nullptr &&
                (data->draw.vertexBuffer.buffer != first->draw.vertexBuffer.buffer ||
                 data->draw.vertexBuffer.offset != first->draw.vertexBuffer.offset ||
                 data->draw.fence != first->draw.fence || data->draw.vertexStride != first->draw.vertexStride ||
                 data->customStreams != first->customStreams || data->maskInteraction != first->maskInteraction ||
                 std::memcmp(data->layout.offsets, first->layout.offsets, sizeof data->layout.offsets) != 0))
            {
                DrawParticleNode(node, items[i].subMesh, channelMask);
                ownStencilLost = true;
                continue;
            }
            if (first == nullptr)
            {
                // Matrix, mask and properties are set once for the whole run; later nodes that
                // match only add ranges.
                first = data;
                SetParticleMaskStencil(device, data->maskInteraction);
                device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
                if (const ShaderPropertySheet* sheet = node.GetCustomProperties(items[i].subMesh))
                    device.SetShaderPropertiesShared(*sheet);
            }
            // Each range carries its own base vertex and index offset, which is what lets
            // different renderers share the one call.
            AppendParticleRanges(*data, ranges);
        }
        // Nothing may have been gathered, for instance when the run held only trails.
        if (first != nullptr && !ranges.empty())
        {
            if (ownStencilLost)
                SetParticleMaskStencil(device, first->maskInteraction);
            DrawParticleRanges(device, *first, ranges);
        }
    }

    // ---- the renderer update ----

    void UpdateParticleRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*,
                                 unsigned count)
    {
        // Called with transforms, not renderers, so the renderer has to be found again through the
        // transform's game object.
        for (unsigned i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            // Goes through all components and does not stop at the first match; every particle
            // renderer on the object gets its bounds.
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                if (component != nullptr && component->IsDerivedFrom<ParticleSystemRenderer>())
                    static_cast<ParticleSystemRenderer*>(component)->UpdateBounds(jobData, &accesses[i]);
            }
        }
    }

    // Handed to AddRendererKindRegistration by InitializeClass and run once there is an update
    // manager to register with.
    void RegisterParticleRendererUpdates(RendererUpdateManager& manager)
    {
        manager.RegisterRendererType(kRendererParticleSystem, 0, &UpdateParticleRenderers,
                                     &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne,
                                     &RendererUpdateUtility::Finish);
    }

    void ParticleMainThreadPrepare(RenderNodePrepareContext& context)
    {
        // On the main thread no renderer is ever put off.
        PrepareParticleRendererNodes(context, false);
    }

    void ParticleWorkerPrepare(RenderNodePrepareContext& context)
    {
        // On a worker, renderers whose materials are not ready go back to the main thread's list.
        PrepareParticleRendererNodes(context, true);
    }
} // namespace

// ---- the component ----

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererParticleSystem, label, mode)
{
    // Gives every setting its default before anything can read it; loading may overwrite them
    // afterwards.
    ResetSettings();
    // A new particle renderer casts and receives no shadows and uses no probes until its data or a
    // script says otherwise.
    uint32_t& flags = GetWritableRendererData().flags;
    flags &= ~(kCastShadowsMask | kReceiveShadowsBit | kReflectionProbeUsageMask | kLightProbeUsageMask);
}

// Nothing to do by hand: the destructor of m_InstanceBuffers waits for a running instance job
// before its buffers go.
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::ResetSettings()
{
    m_Settings = ParticleSystemRendererSettings();
    m_MaskInteraction = ParticleMaskInteraction::None;
    std::memset(m_VertexStreams, 0, sizeof m_VertexStreams);
    // Also marks the layout as out of date, so the reset needs no separate step for it.
    SetVertexStreams(kDefaultParticleStreams, sizeof kDefaultParticleStreams);
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    // Default bounds are not valid, and the bounds functions below answer an invalid box with an
    // empty one at the renderer's position.
    m_ParticleBounds = MinMaxAABB();
    m_ParticleSpace = Matrix4x4f::identity;
    m_ParticleSpaceFollowsTransform = false;
    // Drops any reference to buffers of an earlier pass, so a reset renderer draws nothing until
    // it is scheduled again.
    m_Draw = ParticleRendererDrawData();
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    ResetSettings();
}

template <class TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    // When the stored form changes, raise this number and add a step to UpgradeStoredSettings for
    // data at or below the old one.
    transfer.SetVersion(6);
    Super::Transfer(transfer);
    // Remembered to find out below whether loading changed a setting the vertex layout or the
    // drawing path depends on.
    const ParticleRenderMode modeBefore = m_Settings.renderMode;
    const bool instancingBefore = m_Settings.enableGPUInstancing;
    // The enumerations are stored through integers of fixed size, copied in here and copied back
    // only when reading.
    uint16_t renderMode = uint16_t(m_Settings.renderMode);
    uint16_t sortMode = uint16_t(m_Settings.sortMode);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(sortMode, "m_SortMode");
    transfer.Transfer(m_Settings.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.shadowBias, "m_ShadowBias");
    // The alignment and the four switches carry the stored-only meta flag into the type
    // tree; the back ends pass it through.
    constexpr TransferMetaFlags kStoredSwitchFlags = TransferMetaFlags(0x800000);
    // This one is stored with 32 bits, unlike the two 16-bit modes above.
    int32_t alignment = int32_t(m_Settings.renderAlignment);
    transfer.Transfer(alignment, "m_RenderAlignment", kStoredSwitchFlags);
    MathTransfer::Vector3 pivot{m_Settings.pivot};
    transfer.Transfer(pivot, "m_Pivot", kTransferUsingFlowMappingStyle);
    MathTransfer::Vector3 flip{m_Settings.flip};
    transfer.Transfer(flip, "m_Flip", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_Settings.useCustomVertexStreams, "m_UseCustomVertexStreams", kStoredSwitchFlags);
    transfer.Transfer(m_Settings.enableGPUInstancing, "m_EnableGPUInstancing", kStoredSwitchFlags);
    transfer.Transfer(m_Settings.applyActiveColorSpace, "m_ApplyActiveColorSpace", kStoredSwitchFlags);
    transfer.Transfer(m_Settings.allowRoll, "m_AllowRoll", kStoredSwitchFlags);
    // The four switches take one byte each, so alignment is restored before the list that follows.
    transfer.Align();
    // Only the part before the end marker is written: a default renderer stores four entries, not
    // the whole array.
    std::vector<uint8_t> streams;
    if (!transfer.IsReading())
        for (int i = 0; i < kMaxParticleVertexStreams && m_VertexStreams[i] != uint8_t(ParticleSystemVertexStream::End);
             ++i)
            streams.push_back(m_VertexStreams[i]);
    transfer.Transfer(streams, "m_VertexStreams");
    // Data without the list (older versions) keeps the list the renderer has.
    const bool streamsStored = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();
    transfer.Align();
    for (int k = 0; k < 4; ++k)
    {
        static const char* const kMeshFields[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
        transfer.Transfer(m_Meshes[k], kMeshFields[k]);
    }
    // Transferred after the meshes; the order of these calls is the order of the fields in binary
    // data and must not change.
    int32_t mask = int32_t(m_MaskInteraction);
    transfer.Transfer(mask, "m_MaskInteraction");
    if (transfer.IsReading())
    {
        // Stored numbers are taken over without a range check.
        m_Settings.renderMode = ParticleRenderMode(renderMode);
        m_Settings.sortMode = ParticleSortMode(sortMode);
        m_Settings.renderAlignment = ParticleRenderAlignment(alignment);
        m_MaskInteraction = ParticleMaskInteraction(mask);
        // The list holds 46 numbers and its end marker: a longer stored list keeps its
        // first 46, with one warning for the renderer.
        if (streams.size() > size_t(kMaxParticleVertexStreams))
        {
            WarningStringObject(kParticleStreamListTooLongWarning, GetInstanceID());
            streams.resize(kMaxParticleVertexStreams);
        }
        if (streamsStored)
            SetVertexStreams(streams.data(), streams.size());
        // Runs after the fields were taken over, because the upgrade steps look at the mode just
        // read and change settings based on it.
        if (transfer.IsSafeBinaryRead())
            UpgradeStoredSettings(transfer);
        // The transfer writes into m_Settings directly, past GetWritableSettings, so the layout
        // has to be invalidated by hand.
        if (m_Settings.renderMode != modeBefore || m_Settings.enableGPUInstancing != instancingBefore)
            m_LayoutValid = false;
    }
}

// The steps build on one another: version 1 data passes through all of them, version 4 data only
// through the first two. The newest step comes first, but no step relies on the result of another.
template <class TransferFunction> void ParticleSystemRenderer::UpgradeStoredSettings(TransferFunction& transfer)
{
    // Older data had no colour-space or instancing switch: it was drawn without them.
    if (transfer.StoredVersionAtMost(5))
        m_Settings.applyActiveColorSpace = false;
    if (transfer.StoredVersionAtMost(4))
        m_Settings.enableGPUInstancing = false;
    if (transfer.StoredVersionAtMost(3))
    {
        // Mesh particles were placed in the system's space, and a stretched quad's pivot
        // counted in whole lengths where it now counts in half lengths.
        if (m_Settings.renderMode == ParticleRenderMode::Mesh)
            m_Settings.renderAlignment = ParticleRenderAlignment::Local;
        // A stored pivot of 1 becomes 0.5 and so keeps the quad where it was.
        if (m_Settings.renderMode == ParticleRenderMode::Stretch)
            m_Settings.pivot = m_Settings.pivot * 0.5f;
    }
    if (transfer.StoredVersionAtMost(2))
    {
        // Keeps this value if the data holds no mask, so such data gets position, normal, colour
        // and two UV sets.
        int32_t mask = kLegacyDefaultStreamMask;
        transfer.Transfer(mask, "m_VertexStreamMask");
        const std::vector<uint8_t> streams = StreamsOfLegacyMask(mask);
        SetVertexStreams(streams.data(), streams.size());
        // In version 1 data a mask other than the default was itself the sign that custom streams
        // were wanted, so the switch is turned on for it.
        if (transfer.StoredVersionAtMost(1) && mask != kLegacyDefaultStreamMask)
            m_Settings.useCustomVertexStreams = true;
    }
}

// Replaces the whole list. The source must not be m_VertexStreams itself, which is overwritten
// before the copy.
void ParticleSystemRenderer::SetVertexStreams(const uint8_t* streams, size_t count)
{
    // Entries past the limit are dropped without a message; Transfer warns before it gets here.
    count = std::min(count, size_t(kMaxParticleVertexStreams));
    // Fills the array with end markers first, so a shorter list leaves no old entries behind it
    // and the place after the last possible entry always ends the list.
    std::memset(m_VertexStreams, uint8_t(ParticleSystemVertexStream::End), sizeof m_VertexStreams);
    // An empty vector may give a null pointer, which memcpy must not be handed even for zero
    // bytes.
    if (count > 0)
        std::memcpy(m_VertexStreams, streams, count);
    m_LayoutValid = false;
}

// Counts as a change, whether or not the caller makes one. Do not keep the reference: a write made
// after the next UpdateVertexLayout would not be noticed.
ParticleSystemRendererSettings& ParticleSystemRenderer::GetWritableSettings()
{
    m_LayoutValid = false;
    return m_Settings;
}

// Returns the cached layout or builds it anew. The result depends on the stream list, the settings
// and the first drawable mesh, so whatever changes one of these must clear m_LayoutValid.
const ParticleVertexLayout& ParticleSystemRenderer::UpdateVertexLayout()
{
    if (m_LayoutValid)
        return m_Layout;
    // Rebuilt only when the list or the settings changed, so an unknown number is
    // reported once for the list it is in rather than every frame.
    std::vector<uint32_t> unknown;
    // Numbers not known to the builder are collected here and reported one by one below, while the
    // rest of the list is still used.
    m_Layout = BuildVertexLayout(m_VertexStreams, m_Settings.useCustomVertexStreams, &unknown);
    for (uint32_t stream : unknown)
        ErrorStringObject(("Unexpected Particle System vertex stream (" + std::to_string(stream) + ")").c_str(),
                          GetInstanceID());
    // Without custom streams mesh particles carry what their first mesh has, and nothing
    // without a mesh to draw.
    if (m_Settings.renderMode == ParticleRenderMode::Mesh && !m_Settings.useCustomVertexStreams)
    {
        // Throws away the layout just built and starts from an empty one: all streams ended, all
        // offsets negative, stride zero. It stays so if there is no mesh.
        m_Layout = ParticleVertexLayout();
        std::fill(std::begin(m_Layout.streams), std::end(m_Layout.streams), uint8_t(ParticleSystemVertexStream::End));
        std::fill(std::begin(m_Layout.offsets), std::end(m_Layout.offsets), int16_t(-1));
        m_Layout.vertexStride = 0;
        // The first usable mesh speaks for all of them; others with more or fewer channels are
        // written in its format.
        Mesh* mesh = GetParticleMesh(0);
        if (SharedMeshData* data = mesh != nullptr ? mesh->AcquireSharedMeshData() : nullptr)
        {
            const VertexData& vertices = data->vertexData;
            // The highest set present plus one, not the number of sets: a mesh with sets 0 and 2
            // gets 3, so set 2 keeps its place.
            uint32_t uvSets = 0;
            for (uint32_t k = 0; k < 4; ++k)
                if (vertices.HasChannel(kShaderChannelTexCoord0 + int(k)))
                    uvSets = k + 1;
            m_Layout = BuildMeshVertexLayout(vertices.HasChannel(kShaderChannelNormal),
                                             vertices.HasChannel(kShaderChannelTangent), uvSets);
            // Gives back the reference taken above; the layout keeps only numbers from it.
            data->Release();
        }
    }
    // Also set for the empty layout. PrepareParticleMeshes clears it when a mesh arrives.
    m_LayoutValid = true;
    return m_Layout;
}

// Passes visibility on to the system on the same game object; without one there is nobody to tell.
void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        if (ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>())
            system->OnBecameVisible();
}

// The base class goes first, and then the test for the scene separates culling from removal.
void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    // Leaving the scene (disabled, deactivated, destroyed) is no culling: the system's own
    // deactivation, if any, stops it.
    if (!IsInScene())
        return;
    if (GameObject* gameObject = GetGameObjectPtr())
        if (ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>())
            system->OnBecameInvisible();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Slot 0 draws the particles and slot 1 their trails: both are there to be set, as
    // scripts see them, even when only the first was ever given.
    if (GetMaterialCount() <= 1)
        SetMaterialCount(2);
    // Loaded data may have changed the stream list, the settings and the meshes all at once.
    m_LayoutValid = false;
    PrepareParticleMeshes();
    // Shaders that take part in sprite masking read whether this renderer does; the hash is
    // what batching tells sheets apart by, so it follows the value.
    static const FastPropertyName kMaskInteractionEnabled("_MaskInteractionEnabled");
    // Written whatever the value is, so that a mask interaction switched off by new data also
    // resets the shader's number to 0.
    if (ShaderPropertySheet* properties = GetCustomPropertiesForWrite())
    {
        properties->SetFloat(kMaskInteractionEnabled, m_MaskInteraction != ParticleMaskInteraction::None ? 1.0f : 0.0f);
        properties->ComputeHash();
    }
    // Makes the renderer take up its transform as it is now, since the load may have changed it.
    TransformChanged();
}

// Brings settings from data or scripts into range. The minimum is settled before the maximum,
// which is compared with it.
void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleSystemRendererSettings& s = m_Settings;
    // +infinity is a maximum that limits nothing; a NaN or -infinity would become the
    // minimum below and shrink every particle out of sight without a word.
    if (std::isnan(s.maxParticleSize) || s.maxParticleSize == -std::numeric_limits<float>::infinity())
        StoredValues::RepairNonFinite(*this, {StoredValues::Field("m_MaxParticleSize", s.maxParticleSize, 0.5f)});
    // Written as a negated comparison because every comparison with NaN is false: NaN lands here
    // together with negative numbers and becomes 0.
    if (!(s.minParticleSize > 0.0f))
        s.minParticleSize = 0.0f;
    // A maximum below the minimum is raised to it: 0.5 and 0.2 become 0.5 and 0.5. An infinite
    // maximum passes unchanged.
    if (!(s.maxParticleSize > s.minParticleSize))
        s.maxParticleSize = s.minParticleSize;
    // With the arguments in this order std::max and std::min hand a NaN through, so it needs the
    // test that follows, where a number not equal to itself is NaN.
    s.normalDirection = std::min(std::max(s.normalDirection, 0.0f), 1.0f);
    if (!(s.normalDirection == s.normalDirection))
        s.normalDirection = 0.0f;
    // Each axis ends up within 0..1, and NaN becomes 0 by the same negated comparison.
    for (float* f : {&s.flip.x, &s.flip.y, &s.flip.z})
        *f = !(*f > 0.0f) ? 0.0f : std::min(*f, 1.0f);
}

// Counts assigned slots, which can be more than the meshes drawn: one with several submeshes stays
// in its slot but PrepareParticleMeshes does not take it.
int ParticleSystemRenderer::GetMeshCount() const
{
    int count = 0;
    for (const PPtr<Mesh>& mesh : m_Meshes)
        if (static_cast<Mesh*>(mesh) != nullptr)
            ++count;
    return count;
}

// By slot as assigned, gaps included; null for an index out of range.
Mesh* ParticleSystemRenderer::GetMesh(int slot) const
{
    return slot >= 0 && slot < 4 ? static_cast<Mesh*>(m_Meshes[slot]) : nullptr;
}

// By position among the usable meshes, which are packed to the front: with usable meshes in slots
// 1 and 3 only, k = 0 and k = 1 return them and k = 2 is null.
Mesh* ParticleSystemRenderer::GetParticleMesh(int k) const
{
    return k >= 0 && k < 4 ? static_cast<Mesh*>(m_ParticleMeshes[k]) : nullptr;
}

// A slot out of range is ignored. Null is allowed and empties the slot.
void ParticleSystemRenderer::SetMesh(int slot, Mesh* mesh)
{
    if (slot < 0 || slot >= 4)
        return;
    m_Meshes[slot] = mesh;
    // Rebuilds the packed list at once, as a removed mesh shifts those behind it, and clears the
    // layout with it.
    PrepareParticleMeshes();
}

// Builds the sheet's frame table and binds the sprites' texture over the material's main texture.
// It has to run before PrepareGeometryParameters, which looks at the table to choose its flags.
void ParticleSystemRenderer::PrepareSpriteFrames(UVModule& sheet)
{
    const Texture2D* texture = sheet.BuildSpriteFrameTable();
    // Zero stands for no sprite texture, be it because the sheet uses a grid or because the list
    // has none.
    const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0;
    // Comes after the table was built, so changed frames are picked up even though the texture is
    // the same. Only the rebinding is saved.
    if (id == m_SpriteTextureID)
        return;
    static const FastPropertyName kMainTex("_MainTex");
    int32_t bound = id;
    if (id == 0)
    {
        // The override goes back to what the material itself draws with.
        Material* material = GetMaterialCount() > 0 ? GetMaterial(0) : nullptr;
        // A material without a main texture leads to an id of 0, the same as no material.
        const Texture* own =
            material != nullptr
                ? dynamic_kolvi_object_cast<Texture>(FindObjectByInstanceID(material->GetTexture(kMainTex)))
                : nullptr;
        bound = own != nullptr ? int32_t(own->GetTextureID().m_ID) : 0;
    }
    if (ShaderPropertySheet* properties = GetCustomPropertiesForWrite())
    {
        properties->SetTextureByID(kMainTex, bound, kTexDim2D, 0);
        // Batching tells nodes' sheets apart by this hash alone: left stale, the sheet would
        // pass for none at all, and a run led by a renderer without one would draw these
        // quads with the material's own texture.
        properties->ComputeHash();
    }
    // Remembered for the comparison above on the next pass.
    m_SpriteTextureID = id;
}

// Moves flip chances stored with the texture sheet to the renderer, which is where the geometry
// reads them from.
void ParticleSystemRenderer::TakeLegacySheetFlip(UVModule& sheet)
{
    if (sheet.flipU == 0.0f && sheet.flipV == 0.0f)
        return;
    // Both axes are taken over together, so a sheet with only flipU set also puts the renderer's y
    // flip to 0.
    m_Settings.flip.x = std::min(std::max(sheet.flipU, 0.0f), 1.0f);
    m_Settings.flip.y = std::min(std::max(sheet.flipV, 0.0f), 1.0f);
    // Zeroing them makes this happen once; otherwise every pass would overwrite a flip set on the
    // renderer later. The layout does not depend on the flip and stays valid.
    sheet.flipU = sheet.flipV = 0.0f;
}

void ParticleSystemRenderer::PrepareParticleMeshes()
{
    // The mesh vertex follows the first mesh's channels.
    m_LayoutValid = false;
    // Number of meshes accepted so far and the next free place in m_ParticleMeshes.
    int kept = 0;
    for (PPtr<Mesh>& cached : m_ParticleMeshes)
        cached = PPtr<Mesh>();
    for (PPtr<Mesh>& slot : m_Meshes)
    {
        // Resolved once per slot; an empty slot is skipped without a message.
        Mesh* mesh = slot;
        if (mesh == nullptr)
            continue;
        if (!mesh->IsReadable())
        {
            // A fixed buffer: snprintf cuts long names and always ends the text.
            char message[512];
            std::snprintf(message, sizeof message,
                          "No mesh data available for mesh %s on particle system %s. Make sure Read/Write Enabled is "
                          "set in the importer to work on the particle system renderer",
                          mesh->GetName(), GetName());
            WarningStringObject(message, GetInstanceID());
            // Clears the assignment itself, so the warning appears once and GetMeshCount no longer
            // includes the mesh.
            slot = PPtr<Mesh>();
            continue;
        }
        if (mesh->GetSubMeshCount() != 1)
        {
            // Here the slot is kept, so the error comes again at each rebuild until the mesh is
            // exchanged.
            ErrorStringObject("Particle system meshes will only work with exactly one (1) sub mesh", GetInstanceID());
            continue;
        }
        m_ParticleMeshes[kept++] = mesh;
    }
}

// ---- bounds ----

void ParticleSystemRenderer::SetParticleBounds(const MinMaxAABB& bounds, const Matrix4x4f& particleToWorld,
                                               bool followsTransform)
{
    // The box is kept in particle space with the matrix that leads out of it, so it can be turned
    // into a world box again whenever the transform moves.
    m_ParticleBounds = bounds;
    m_ParticleSpace = particleToWorld;
    m_ParticleSpaceFollowsTransform = false;
    // Kept relative to the transform, so that bounds of particles that move with it follow it
    // (turned and scaled too) until the next update sets them again.
    Matrix4x4f worldToLocal;
    // A transform that cannot be inverted, such as one with a zero scale, keeps the world matrix
    // stored above, and the bounds stand still until the next update.
    if (followsTransform && Matrix4x4f::InvertAffine(GetLocalToWorldMatrix(), worldToLocal))
    {
        // ParticleBoundsAt multiplies the current world matrix back on. As long as the transform
        // has not moved, the two cancel out and particleToWorld is left.
        m_ParticleSpace = worldToLocal * particleToWorld;
        m_ParticleSpaceFollowsTransform = true;
    }
    RequestBoundsUpdate();
}

void ParticleSystemRenderer::SetVisibleFromSystem(bool visible)
{
    // Only a real change reaches SetRenderable, as the system may report the same state again and
    // again.
    if (IsRenderable() != visible)
        SetRenderable(visible);
    // After the scene took it back, so that the request reaches the renderer update.
    if (visible)
        RequestBoundsUpdate();
}

AABB ParticleSystemRenderer::ParticleBoundsAt(const Matrix4x4f& world) const
{
    // For particles that follow the transform the stored space is relative to it; otherwise it
    // already is the full matrix and world is not used.
    Matrix4x4f space = m_ParticleSpaceFollowsTransform ? world * m_ParticleSpace : m_ParticleSpace;
    // Camera-facing quads are as large in every direction as along the system's most scaled
    // axis: each axis of the space is scaled up to that one.
    if (m_Settings.renderAlignment == ParticleRenderAlignment::View)
    {
        // Measured for all axes before any is changed. Lengths of 1, 2 and 4 give factors of 4, 2
        // and 1, so all three end at 4.
        float lengths[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const Vector4f column = space.GetColumn(axis);
            lengths[axis] = Magnitude(Vector3f(column.x, column.y, column.z));
        }
        const float largest = std::max(std::max(lengths[0], lengths[1]), lengths[2]);
        // An axis squashed to nothing is left alone, since its factor would divide by zero.
        for (int axis = 0; axis < 3; ++axis)
            if (lengths[axis] > 1e-9f)
            {
                const Vector4f column = space.GetColumn(axis);
                const float factor = largest / lengths[axis];
                space.SetColumn(axis, Vector4f(column.x * factor, column.y * factor, column.z * factor, column.w));
            }
    }
    // The result is an axis-aligned box around the transformed one, so it can be larger than the
    // particles need but not smaller.
    return TransformAABBByExtents(AABB(m_ParticleBounds), space);
}

AABB ParticleSystemRenderer::ComputeLocalAABB() const
{
    // No particles, or none reported yet: an empty box at the local origin.
    if (!m_ParticleBounds.IsValid())
        return AABB(Vector3f::zero, Vector3f::zero);
    const Matrix4x4f& world = GetTransformInfoRaw().worldMatrix;
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(world, worldToLocal);
    AABB local;
    // The box passes through world space and back, so under a rotation it grows twice. In return
    // it matches the one UpdateBounds stores.
    TransformAABBByExtents(ParticleBoundsAt(world), worldToLocal, local);
    return local;
}

// Runs in the renderer update for one transform and stores world matrix, local box and world box
// together, so the three agree with each other.
void ParticleSystemRenderer::UpdateBounds(const void* jobData, const TransformAccess* access)
{
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    // Calculated from the transform access of this update, as the matrix stored in the renderer is
    // the one about to be replaced.
    const Matrix4x4f world = RendererUpdateUtility::ComputeWorldMatrix(*this, access);
    // Without valid bounds the box is a point at the transform's position, so the renderer is
    // culled as if it were that point.
    const AABB worldBox =
        m_ParticleBounds.IsValid() ? ParticleBoundsAt(world) : AABB(world.GetPosition(), Vector3f::zero);
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(world, worldToLocal);
    AABB local;
    TransformAABBByExtents(worldBox, worldToLocal, local);
    RendererUpdateUtility::StoreRendererTransform(data, *this, world, local, worldBox);
}

// ---- geometry ----

MeshParticleCounts CountMeshParticleMeshes(const std::vector<ParticleMeshGeometry>& meshes,
                                           const ParticleQuadSource& source, int32_t rendererInstanceID)
{
    // The device decides the limit: without 32-bit indices the count is held to what 16 bits can
    // address.
    const MeshParticleCounts counts = CountMeshParticleGeometry(meshes, source, GetGraphicsCaps().hasIndex32);
    if (counts.cut)
    {
        // Counts were cut to the limit; the rest of the particles are drawn, the surplus is left
        // out of this pass.
        char message[160];
        // The limit as a signed 32-bit figure: -1 for the 32-bit one.
        std::snprintf(message, sizeof message, ParticleSystemRenderer::kTooManyMeshVerticesWarning,
                      size_t(counts.requestedVertices), int(int32_t(counts.vertexLimit)));
        WarningString(message);
    }
    // Reported against the renderer, so the message leads to the object; the caller then leaves it
    // out of the pass.
    if (!counts.drawable)
        WarningStringObject(ParticleSystemRenderer::kNo32BitIndicesWarning, rendererInstanceID);
    return counts;
}

void ParticleSystemRenderer::ScheduleParticleGeometryJobs(const void* rendererList, int32_t count,
                                                          const void* cameraInfo)
{
    // A call without renderers or camera leaves earlier draw data as it is.
    if (count <= 0 || rendererList == nullptr || cameraInfo == nullptr)
        return;
    const BaseRenderer* const* renderers = static_cast<const BaseRenderer* const*>(rendererList);
    const CullingCallbackCameraInfo& info = *static_cast<const CullingCallbackCameraInfo*>(cameraInfo);
    const auto systemOf = [](ParticleSystemRenderer& renderer)
    {
        // The particle system is expected on the same game object; a renderer alone gives null and
        // is skipped by both loops.
        GameObject* gameObject = renderer.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
    };
    // An update still running finishes here, and its messages may move transforms after the
    // renderers took theirs: those renderers are brought up to date again once the pass is
    // scheduled. Noted before the refresh below, which finishes the updates.
    bool updatePending = false;
    for (int32_t i = 0; i < count; ++i)
        if (ParticleSystem* system = systemOf(ParticleRendererOf(renderers[i])))
            updatePending = updatePending || system->IsUpdatePending();
    // Takes updatePending by reference, because the main loop below may still set it before the
    // call at the end.
    const auto refreshRenderers = [&updatePending]()
    {
        if (!updatePending)
            return;
        RendererUpdateManager* updates = GetRendererUpdateManager();
        RendererScene* scene = GetRendererSceneIfExists();
        if (updates != nullptr && scene != nullptr)
            updates->UpdateType(*scene, kRendererParticleSystem);
    };
    // A system moved after its update is drawn where it stands.
    ParticleSystem::RefreshTransformsBeforeDrawing();
    // All are cleared before any is filled, so a renderer skipped by one of the many continue
    // statements below draws nothing and does not repeat the last pass.
    for (int32_t i = 0; i < count; ++i)
        ParticleRendererOf(renderers[i]).m_Draw = ParticleRendererDrawData();
    // Without a device nothing can be built, but moved transforms still have to reach the
    // renderers.
    if (!HasGfxDevice())
    {
        refreshRenderers();
        return;
    }
    // One batch per vertex stride: the device lays a batch's ranges out at its one stride.
    std::vector<ParticleGeometryBatch*> batches;
    std::vector<ParticleTrailBatch*> trailBatches;
    for (int32_t i = 0; i < count; ++i)
    {
        ParticleSystemRenderer& renderer = ParticleRendererOf(renderers[i]);
        ParticleSystem* system = systemOf(renderer);
        if (system == nullptr)
            continue;
        // Asked before SyncJobs, which finishes the update and with it the answer.
        updatePending = updatePending || system->IsUpdatePending();
        // From here on particles, modules and state may be read on this thread. Everything a job
        // needs later is copied, since the system may start its next update meanwhile.
        system->SyncJobs();
        // Comes before the settings are used, so that a flip taken from the sheet already counts
        // in this pass.
        renderer.TakeLegacySheetFlip(system->GetModules().uv);
        renderer.PrepareSpriteFrames(system->GetModules().uv);
        const ParticleVertexLayout& layout = renderer.UpdateVertexLayout();
        const size_t particleCount = system->GetParticleCount();
        const ParticleSystemRendererSettings& settings = renderer.m_Settings;
        // Tested only after the sheet and the layout were brought up to date, so these do not lag
        // behind for a system that is empty for a while.
        if (particleCount == 0)
            continue;
        const bool meshMode = settings.renderMode == ParticleRenderMode::Mesh;
        // Filled in mesh mode only; its size also decides how particles are spread over the
        // meshes.
        std::vector<ParticleMeshGeometry> meshes;
        // The union of the drawn meshes' local bounds, which m_Pivot is a fraction of.
        Vector3f pivotBoxMin(0, 0, 0), pivotBoxMax(0, 0, 0);
        if (meshMode)
        {
            // The leading slots holding a drawable mesh, up to the first that holds none.
            for (int slot = 0; slot < 4; ++slot)
            {
                Mesh* mesh = renderer.GetParticleMesh(slot);
                SharedMeshData* data = mesh != nullptr ? mesh->AcquireSharedMeshData() : nullptr;
                ParticleMeshGeometry geometry;
                // Converts into a copy of its own, so the mesh's shared data can be released right
                // after, usable or not.
                const bool usable = data != nullptr && ConvertParticleMesh(*data, geometry);
                if (data != nullptr)
                    data->Release();
                if (!usable)
                    break;
                const AABB& bounds = mesh->GetBounds();
                // The first mesh sets the box and the others widen it. Starting from zero would
                // wrongly draw the origin into it.
                pivotBoxMin = meshes.empty() ? bounds.GetMin() : min(pivotBoxMin, bounds.GetMin());
                pivotBoxMax = meshes.empty() ? bounds.GetMax() : max(pivotBoxMax, bounds.GetMax());
                meshes.push_back(std::move(geometry));
            }
            // Without a mesh to draw the renderer draws nothing, its trails neither.
            if (meshes.empty())
                continue;
        }
        // Comes before the test for the render mode, so a renderer set to None still shows its
        // trails.
        if (system->GetModules().trail.GetEnabled())
        {
            ParticleSystemGeometryParams params;
            PrepareGeometryParameters(info, *system, settings, params);
            ParticleTrailJobData trails;
            if (PrepareParticleTrailJobData(info, *system, settings, params, trails))
                AddParticleTrails(trailBatches, std::move(trails), renderer.m_Draw);
        }
        if (settings.renderMode == ParticleRenderMode::None)
            continue;
        // In mesh mode this is the stride of the first mesh's channels, unless custom streams are
        // in use.
        const uint32_t stride = layout.vertexStride;
        ParticleSystemGeometryJobData record;
        // Settings, layout and params go in first because SnapshotParticles derives from them
        // which arrays to copy.
        record.settings = settings;
        record.settings.pivotBoxMin = pivotBoxMin;
        record.settings.pivotBoxMax = pivotBoxMax;
        record.layout = layout;
        PrepareGeometryParameters(info, *system, settings, record.params);
        SnapshotParticles(*system, record);
        // Copied only when the frames are used; the job reads its copy while the system is free to
        // rebuild the table.
        if ((record.params.flags & kParticleGeometrySpriteFrames) != 0)
            record.spriteFrames = system->GetModules().uv.spriteFrames;
        if ((record.params.flags & kParticleGeometrySheet) != 0)
        {
            // One position per snapshot entry, worked out here because it needs the live module.
            std::vector<float>& positions = record.particles.sheetPosition;
            positions.resize(record.particles.count);
            system->GetModules().uv.ComputeSheetPositions(system->GetParticles(), positions.size(), positions.data(),
                                                          meshMode ? int32_t(meshes.size()) : 0);
        }
        // Instances carry custom stream records only in the structured buffer; where the device
        // has none, the particles are baked, so that their streams still reach the program.
        if (renderer.UsesGPUInstancing() && (GetMeshInstanceStreamRecordStride(settings, layout) == 0 ||
                                             ParticleInstanceBuffers::DeviceTakesStructuredBuffer()))
        {
            // Instanced particles take a job and buffers of their own and join no batch. The
            // snapshot is moved over, so the record must not be used afterwards.
            std::unique_ptr<ParticleInstanceJobData> job(new ParticleInstanceJobData());
            job->params = record.params;
            job->settings = record.settings;
            job->layout = layout;
            job->particles = std::move(record.particles);
            job->rotation3D = record.rotation3D;
            job->separateAxes = record.separateAxes;
            // The instance lists and draw arrays have four places.
            job->meshCount = uint32_t(std::min<size_t>(meshes.size(), 4));
            job->spriteFrames = std::move(record.spriteFrames);
            renderer.PrepareInstanceData(std::move(job));
            continue;
        }
        // Quads reserve four vertices each for the particle count rounded up to a multiple of
        // four: 5 particles give 8 quads and 32 vertices. Their index count stays 0, as they use
        // the batch's shared indices.
        uint32_t vertexCount = 0, indexCount = 0;
        size_t drawn = particleCount;
        ParticleIndexFormat indexFormat = ParticleIndexFormat::UInt16;
        if (meshMode)
        {
            // Only arrays and count are set, which is all the counting needs.
            ParticleQuadSource source;
            source.arrays = &record.particles;
            source.count = record.particles.count;
            const MeshParticleCounts counts = CountMeshParticleMeshes(meshes, source, renderer.GetInstanceID());
            // Nothing was reserved yet, so leaving the loop here needs no clean-up.
            if (!counts.drawable || counts.drawn == 0)
                continue;
            indexFormat = counts.indexFormat;
            vertexCount = counts.vertices;
            // May be lower than the number of living particles if the vertex limit cut some off.
            drawn = counts.drawn;
            // Past 32 bits of indices the range could not address them anyway.
            if (counts.indices > UINT32_MAX)
                continue;
            indexCount = uint32_t(counts.indices);
        }
        else
            vertexCount = uint32_t(((uint64_t(particleCount) + 3) & ~uint64_t(3)) * 4);
        const uint32_t indexSize = ParticleIndexSize(indexFormat);
        ParticleGeometryBatch* batch = nullptr;
        // Both keys must match: one batch has a single stride and a single index size for its
        // whole range.
        for (ParticleGeometryBatch* b : batches)
            if (b->stride == stride && b->indexFormat == indexFormat)
                batch = b;
        if (batch == nullptr)
        {
            batch = new ParticleGeometryBatch();
            batch->stride = stride;
            batch->indexFormat = indexFormat;
            batches.push_back(batch);
        }
        // The range is addressed with 32-bit offsets; what does not fit waits for another
        // pass rather than wrapping onto other renderers.
        if (batch->vertexBytes + uint64_t(vertexCount) * stride > UINT32_MAX ||
            batch->indexBytes + uint64_t(indexCount) * indexSize + kMaxParticleQuadsPerDraw * 12 > UINT32_MAX)
            continue;
        // Refers to the renderer's own m_Draw, whose address goes into the batch. The renderer has
        // to stay alive until the batch is scheduled below.
        ParticleRendererDrawData& draw = renderer.m_Draw;
        // Offsets are the totals before this renderer is added; the totals grow a few lines
        // further down.
        draw.vertexByteOffset = uint32_t(batch->vertexBytes);
        draw.indexByteOffset = uint32_t(batch->indexBytes);
        draw.vertexStride = stride;
        // The count actually drawn, without the rounding used for the reserved vertices.
        draw.particleCount = uint32_t(drawn);
        draw.meshVertexCount = vertexCount;
        draw.meshIndexCount = indexCount;
        draw.indexSize = indexSize;
        draw.renderMode = settings.renderMode;
        batch->vertexBytes += uint64_t(vertexCount) * stride;
        batch->indexBytes += uint64_t(indexCount) * indexSize;
        // Counts the rounded quads, so the shared indices also cover the padding.
        if (!meshMode)
            batch->largestQuadCount = std::max(batch->largestQuadCount, vertexCount / 4);
        // The draw, the item and the record are added together and only after the last test, which
        // keeps the three lists in step.
        batch->draws.push_back(&draw);
        batch->itemStorage.push_back(
            DynamicVBOGeometryJobItem{nullptr, nullptr, vertexCount, indexCount, stride, indexSize});
        record.meshes = std::move(meshes);
        batch->records.push_back(std::move(record));
    }
    for (ParticleGeometryBatch* batch : batches)
    {
        // A batch can be left empty when it was created for a renderer that then did not fit.
        if (batch->draws.empty())
        {
            delete batch;
            continue;
        }
        // Ownership passes on here; the pointer must not be used again.
        ScheduleBatch(batch);
    }
    // After the particle batches, as trails and particles of one renderer have separate buffers
    // and fences.
    for (ParticleTrailBatch* batch : trailBatches)
    {
        if (batch->draws.empty())
        {
            delete batch;
            continue;
        }
        ScheduleTrailBatch(batch);
    }
    // Last, because only now have all updates finished and all messages been sent that could move
    // a transform.
    refreshRenderers();
}

// ---- instanced mesh particles ----

void ParticleInstanceJobFunc(void* data)
{
    // Takes back the ownership that Schedule gave up, so the job data is freed when the function
    // ends.
    std::unique_ptr<ParticleInstanceJobData> job(static_cast<ParticleInstanceJobData*>(data));
    ParticleQuadSource source;
    source.arrays = &job->particles;
    source.count = job->particles.count;
    source.rotation3D = job->rotation3D;
    source.separateAxes = job->separateAxes;
    // Lists past this pass's meshes would otherwise keep an earlier pass's records.
    for (std::vector<MeshParticleInstance>& list : job->output->m_Records)
        list.clear();
    // Aimed at the vector only now: the job data owns it, and it no longer moves.
    job->params.spriteFrames = job->spriteFrames.data();
    job->params.spriteFrameCount = uint32_t(job->spriteFrames.size());
    // Sorted here like the quads, so that the copies inside one draw come in the wanted order.
    std::vector<uint32_t> order;
    if (job->settings.sortMode != ParticleSortMode::None)
        SortParticles(job->params, job->settings.sortMode, source, order);
    for (std::vector<uint8_t>& bytes : job->output->m_StreamRecords)
        bytes.clear();
    // Set before any use of GetStructuredStride: the uploading thread reads it only after waiting
    // for this job.
    job->output->m_StreamRecordStride = GetMeshInstanceStreamRecordStride(job->settings, job->layout);
    // Unlike for quads, the unsorted count is not rounded up, as each entry becomes a visible
    // copy.
    GenerateMeshParticleInstances(job->params, job->settings, job->layout, job->meshCount, source,
                                  order.empty() ? nullptr : order.data(), order.empty() ? source.count : order.size(),
                                  job->output->m_Records, job->output->m_StreamRecords);
}

// Waits first: the running job writes into this object's lists, which are about to go.
ParticleInstanceBuffers::~ParticleInstanceBuffers()
{
    Wait();
    for (GfxBuffer*& buffer : m_Buffers)
        ReleaseGfxBuffer(buffer);
    m_Structured.reset();
}

// Starts the job for a new pass. The previous one must have ended, since both write to the same
// lists.
void ParticleInstanceBuffers::Schedule(std::unique_ptr<ParticleInstanceJobData> job)
{
    Wait();
    // Makes the next Resolve upload the new records.
    m_Uploaded = false;
    job->output = this;
    // The raw pointer belongs to the job from here on; ParticleInstanceJobFunc deletes it.
    ScheduleJob(m_Job, &ParticleInstanceJobFunc, job.release());
}

void ParticleInstanceBuffers::Wait()
{
    m_Job.Complete();
}

// Also asked on the scheduling side, to decide whether custom streams can go with instances, so
// both sides have to use this one test.
bool ParticleInstanceBuffers::DeviceTakesStructuredBuffer()
{
    return HasGfxDevice() && GetGraphicsCaps().hasVertexStructuredBuffers;
}

// Rounds up to a multiple of 32 with 32 as the least: 0 and 1 give 32, 33 gives 64. A count that
// varies a little thus does not mean a new buffer each time.
uint32_t ParticleInstanceBuffers::StructuredCapacity(size_t records)
{
    return uint32_t(std::max<size_t>((records + 31) / 32, 1) * 32);
}

// Brings the job's records to the device, once for each Schedule. Several draws in a pass may call
// it; only the first uploads.
void ParticleInstanceBuffers::Resolve()
{
    Wait();
    if (m_Uploaded)
        return;
    // Set before the attempt, so an upload that fails is not tried again at every draw of this
    // pass.
    m_Uploaded = true;
    // Counts stay zero unless an upload succeeds, and a count of zero draws nothing.
    for (int m = 0; m < 4; ++m)
        m_Counts[m] = m_Bases[m] = 0;
    m_StructuredResolve = DeviceTakesStructuredBuffer();
    if (m_StructuredResolve)
    {
        // The counts are given out only after the whole buffer was filled, since all meshes share
        // it.
        if (UploadStructured())
            for (int m = 0; m < 4; ++m)
                m_Counts[m] = uint32_t(m_Records[m].size());
        return;
    }
    for (int m = 0; m < 4; ++m)
    {
        if (m_Records[m].empty())
            continue;
        // Here each mesh has its own buffer, so one that fails does not affect the others.
        if (Upload(m, m_Records[m]) != nullptr)
            m_Counts[m] = uint32_t(m_Records[m].size());
    }
}

bool ParticleInstanceBuffers::UploadStructured()
{
    // The bases are running sums: lists of 10, 0, 5 and 0 records get the bases 0, 10, 10 and 15,
    // and the total is 15.
    size_t total = 0;
    for (int m = 0; m < 4; ++m)
    {
        m_Bases[m] = uint32_t(total);
        total += m_Records[m].size();
    }
    if (total == 0)
        return false;
    // The records are addressed by 32-bit word in the program: the whole buffer stays
    // within what a 32-bit index reaches.
    const uint64_t stride = GetStructuredStride();
    // Divides the limit instead of multiplying the count, so the test cannot overflow. At 80
    // bytes, or 20 words, a record it allows 107374182 records.
    if (total > (size_t(INT32_MAX) / (stride / 4)))
        return false;
    // Reused while it is large enough and of the same stride. The stride changes with the custom
    // streams, and the program would then find the records in the wrong places.
    if (m_Structured == nullptr || m_Structured->GetCount() < total || m_Structured->GetStride() != stride ||
        m_Structured->GetBuffer() == nullptr)
    {
        // The old buffer goes before the new one is made, so the two are never held at the same
        // time.
        m_Structured.reset();
        m_Structured = std::make_unique<ComputeBuffer>(StructuredCapacity(total), stride, kComputeBufferStructured,
                                                       kGfxBufferModeDynamic);
        if (m_Structured->GetBuffer() == nullptr)
        {
            // Dropped again, so GetStructuredBuffer does not offer an object without a device
            // buffer.
            m_Structured.reset();
            return false;
        }
        LogPrintf("Particles: instance records in one structured buffer of %u\n", unsigned(m_Structured->GetCount()));
    }
    // Each instance's record, then its custom stream record.
    m_StagingBytes.assign(size_t(total * stride), 0);
    const size_t recordBytes = sizeof(MeshParticleInstance);
    for (int m = 0; m < 4; ++m)
        for (size_t i = 0; i < m_Records[m].size(); ++i)
        {
            // Base plus index gives the place in the whole buffer: record 2 of a mesh with base 10
            // goes to 12 times the stride.
            uint8_t* to = m_StagingBytes.data() + (m_Bases[m] + i) * stride;
            std::memcpy(to, &m_Records[m][i], recordBytes);
            // Copied only if the stream list really reaches that far; otherwise the zeros from the
            // assignment above remain.
            if (m_StreamRecordStride != 0 && (i + 1) * m_StreamRecordStride <= m_StreamRecords[m].size())
                std::memcpy(to + recordBytes, m_StreamRecords[m].data() + i * m_StreamRecordStride,
                            m_StreamRecordStride);
        }
    m_Structured->SetData(GetGfxDevice(), m_StagingBytes.data(), uint32_t(total * stride), 0);
    return true;
}

// Fills one mesh's instance vertex buffer, the path for devices without structured buffers in
// vertex programs.
GfxBuffer* ParticleInstanceBuffers::Upload(int mesh, const std::vector<MeshParticleInstance>& records)
{
    if (mesh < 0 || mesh >= 4 || records.empty() || !HasGfxDevice())
        return nullptr;
    // Doubles from 64 until the records fit: 100 need 128. The buffer's size thus changes only
    // when a power of two is crossed.
    size_t capacity = 64;
    while (capacity < records.size())
        capacity *= 2;
    // Places past the real records hold empty ones. The whole capacity is uploaded, and the draw's
    // instance count keeps them from being drawn.
    m_Staging.assign(capacity, MeshParticleInstance{});
    std::copy(records.begin(), records.end(), m_Staging.begin());
    GfxBufferDesc desc;
    desc.size = uint64_t(capacity) * sizeof(MeshParticleInstance);
    desc.stride = sizeof(MeshParticleInstance);
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeDynamic;
    UploadBufferData(GetGfxDevice(), m_Buffers[mesh], desc, m_Staging.data(), 0, "Particle instances");
    return m_Buffers[mesh];
}

// Three things together: mesh mode, the switch, and a device, mesh and shader that can do it.
// Otherwise the particles are baked into vertices.
bool ParticleSystemRenderer::UsesGPUInstancing() const
{
    return m_Settings.renderMode == ParticleRenderMode::Mesh && m_Settings.enableGPUInstancing && CanUseGPUInstancing();
}

bool ParticleSystemRenderer::CanUseGPUInstancing() const
{
    // The cheap tests come first; without a usable mesh there would be nothing to repeat.
    if (!HasGfxDevice() || !GetGraphicsCaps().hasInstancedVertexStreams || GetParticleMesh(0) == nullptr)
        return false;
    // Material 0 draws the particles. The trails' material is not asked, since trails are never
    // instanced.
    Material* material = GetMaterial(0);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return false;
    return EveryPassDrawsInstanced(impl->GetActiveSubShader());
}

// A single pass without the variant would draw the mesh once at the wrong place instead of one
// copy per particle, so all passes must have it. A subshader without passes counts as unable.
bool ParticleSystemRenderer::EveryPassDrawsInstanced(const SubShader& sub)
{
    if (sub.GetPassCount() == 0)
        return false;
    for (int p = 0; p < sub.GetPassCount(); ++p)
        if (!sub.GetPass(p)->hasProceduralInstancingVariant)
            return false;
    return true;
}

// Fills m_Draw on the calling thread and then starts the job. Counting happens here because nodes
// need the numbers before the job is done.
void ParticleSystemRenderer::PrepareInstanceData(std::unique_ptr<ParticleInstanceJobData> job)
{
    const uint32_t meshCount = std::min<uint32_t>(job->meshCount, 4);
    ParticleRendererDrawData& draw = m_Draw;
    draw.renderMode = ParticleRenderMode::Mesh;
    // Rebuilt from the per-mesh counts below. Those are only added to, which relies on m_Draw
    // having been reset at the start of the pass.
    draw.particleCount = 0;
    // Every particle is one copy of the mesh it draws.
    if (meshCount != 0)
        for (size_t i = 0; i < job->particles.count; ++i)
            ++draw.instanceCounts[GetParticleMeshIndex(meshCount, job->particles.Get(i))];
    for (uint32_t m = 0; m < meshCount; ++m)
    {
        draw.instancedMeshes[m] = GetParticleMesh(int(m));
        draw.particleCount += draw.instanceCounts[m];
    }
    // Stays 0 without particles, which makes DrawsInstances false and keeps FillNode from asking
    // for the instancing variant.
    draw.instancedMeshCount = draw.particleCount != 0 ? int32_t(meshCount) : 0;
    // Points to a member of the renderer, so every node copied from this draw data shares the same
    // buffers.
    draw.instances = &m_InstanceBuffers;
    // Comes last, as it gives the job away after its particles were counted.
    m_InstanceBuffers.Schedule(std::move(job));
}

// ---- render nodes ----

void ParticleSystemRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    // The general renderer part goes first; the particle values below replace some of what it
    // wrote.
    FillRendererNode(node, request, threaded);
    // The vertices and instance records are in world space already, so the transform must not be
    // applied a second time.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = kNoScaleTransform;
    // Lets a system be drawn over (or under) transparent objects at its own distance.
    node.sortOffset = m_Settings.sortingFudge;
    ParticleNodeData* data = nullptr;
    if (request.allocator != nullptr)
        data = static_cast<ParticleNodeData*>(
            request.allocator->Allocate(sizeof(ParticleNodeData), alignof(ParticleNodeData)));
    // Without memory the node gets no callbacks and no data from here.
    if (data == nullptr)
        return;
    // Constructed in the queue's memory, which is given back as a whole. No destructor runs, so
    // the type must not come to own anything.
    new (data) ParticleNodeData{m_Draw, m_Layout, m_Settings.useCustomVertexStreams, m_MaskInteraction};
    node.rendererTypeData = data;
    node.drawCallback = &DrawParticleNode;
    node.drawBatchCallback = &DrawParticleNodesBatched;
    // Instanced mesh particles ask for the pass's procedural instancing variant.
    node.batchFlags =
        kBatchNodeBatchable | (data->draw.instancedMeshCount > 0 ? kBatchNodeProceduralInstancingRequest : 0u);
    // Nodes of one vertex layout and one mask interaction share runs.
    node.batchKey = (((uint32_t(data->draw.vertexStride) * 33u) ^ (data->customStreams ? 1u : 0u)) * 33u) ^
                    uint32_t(data->maskInteraction);
}

// Runs after the base class has called scripts, and takes back what was scheduled if no camera is
// rendering.
void ParticleSystemRenderer::InvokeWillRenderCallbacks()
{
    Super::InvokeWillRenderCallbacks();
    Rectf camera;
    // The pass's quads and trails both face the camera it was built for; drawn with no camera
    // rendering, neither would face anything.
    if (!RendererCameraService::Get().GetCurrentCameraPixelRect(camera))
    {
        m_Draw.particleCount = 0;
        m_Draw.trailVertexCount = 0;
    }
}

// Returns the node's index, or -1 when there is nothing to draw and no node was filled.
int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    if (!m_Draw.HasSomethingToDraw())
        return -1;
    FillNode(queue, request, false);
    return request.nodeIndex;
}

// Takes the scene nodes from the current position as long as they are particle renderers. Skipped
// ones move the position forward but use up no render node.
void PrepareParticleRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        // Stops without moving on, so the node of another kind is left for whoever handles it.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererParticleSystem)
            break;
        ParticleSystemRenderer& renderer = ParticleRendererOf(sceneNode.renderer);
        // A renderer about to leave the scene is passed over, as is one the pass gave nothing to
        // draw.
        if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || !renderer.m_Draw.HasSomethingToDraw())
        {
            ++context.position;
            continue;
        }
        if (threaded && !renderer.MaterialsReadyForThreadedPrepare())
        {
            // The main thread then fills this node; the position moves on here all the same.
            context.DeferToMainThread();
            ++context.position;
            continue;
        }
        // Must come before nextNodeIndex grows, since the request and the LOD mask below have to
        // refer to the same render node.
        renderer.FillNode(*context.queue, context.MakeRequest(), threaded);
        context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
        ++context.nextNodeIndex;
        ++context.position;
    }
}

// Hooks the renderer kind into the engine: node preparation on both threads, the bounds update,
// and the geometry pass before rendering.
void ParticleSystemRenderer::InitializeClass()
{
    RegisterRenderNodePrepareCallbacks(kRendererParticleSystem, &ParticleMainThreadPrepare, &ParticleWorkerPrepare,
                                       nullptr, nullptr, nullptr);
    AddRendererKindRegistration(&RegisterParticleRendererUpdates);
    GlobalCallbacks::Get().willRender[kRendererParticleSystem].Register(
        &ParticleSystemRenderer::ScheduleParticleGeometryJobs);
}

// Takes out the willRender callback; it has to name the same function that InitializeClass
// registered.
void ParticleSystemRenderer::CleanupClass()
{
    GlobalCallbacks::Get().willRender[kRendererParticleSystem].Unregister(
        &ParticleSystemRenderer::ScheduleParticleGeometryJobs);
}

DECLARE_REGISTER_CLASS(ParticleSystemRenderer)

void RegisterParticleSystemRendererClass()
{
    // Makes repeated calls harmless: the class is registered once.
    if (TypeOf<ParticleSystemRenderer>()->IsRegistered())
        return;
    // The base class has to be known before a class derived from it.
    RegisterRendererClass();
    RegisterClass_ParticleSystemRenderer();
}

// Goes over the active systems in both directions: the renderer's settings go to the system for
// its next bounds, and the bounds it last computed come back to the renderer.
void UpdateParticleSystemRenderers()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    for (ParticleSystem* system : manager->GetActive())
    {
        GameObject* gameObject = system->GetGameObjectPtr();
        ParticleSystemRenderer* renderer =
            gameObject != nullptr ? gameObject->QueryComponent<ParticleSystemRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        // The update job may be using the state that is read and written below.
        system->SyncJobs();
        // What the system's bounds need of its renderer, for its next update.
        const ParticleSystemRendererSettings& settings = renderer->GetSettings();
        ParticleBoundsRendererInfo& info = system->GetState().renderer;
        info.present = true;
        info.renderMode = int32_t(settings.renderMode);
        info.velocityScale = settings.velocityScale;
        info.lengthScale = settings.lengthScale;
        info.pivot = settings.pivot;
        // Starts from zero on each call, so the reach of a mesh that was removed does not linger.
        info.meshReach = Vector3f::zero;
        for (int slot = 0; slot < 4; ++slot)
            if (Mesh* mesh = renderer->GetParticleMesh(slot))
            {
                const AABB& box = mesh->GetBounds();
                const Vector3f lo = box.GetMin(), hi = box.GetMax();
                // The farthest distance from the mesh's origin on each axis, over all meshes: a
                // box from -1 to 3 gives 3, one from -4 to 2 gives 4.
                for (int axis = 0; axis < 3; ++axis)
                    info.meshReach[axis] =
                        std::max(info.meshReach[axis], std::max(std::fabs(lo[axis]), std::fabs(hi[axis])));
            }
        // Old bounds are replaced by an invalid box, which shrinks the renderer to a point until
        // particles appear again.
        if (system->GetParticleCount() == 0)
        {
            renderer->SetParticleBounds(MinMaxAABB(), Matrix4x4f::identity, false);
            continue;
        }
        const ParticleSystemState& state = system->GetState();
        // Bounds are said to follow the transform only in local simulation; particles simulated in
        // world space stay behind when the object moves.
        renderer->SetParticleBounds(MinMaxAABB(state.boundsMin, state.boundsMax), state.particleToWorld,
                                    system->GetReadOnlyState().moveWithTransform ==
                                        int32_t(ParticleSystemSimulationSpace::Local));
    }
}

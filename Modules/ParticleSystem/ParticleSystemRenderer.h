#pragma once
// ParticleSystemRenderer: the renderer component that draws the particles of the
// ParticleSystem on its game object, as camera-facing, stretched, horizontal or vertical
// quads (ParticleSystemGeometryJob.h builds them).
//
// Stored as "ParticleSystemRenderer" (persistent type 199, module "ParticleSystem",
// version 6): the Renderer part, then "m_RenderMode" .. "m_AllowRoll", "m_VertexStreams"
// (at most 46 stream numbers: a longer stored list keeps its first 46 with one warning),
// the four mesh slots "m_Mesh" .. "m_Mesh3" and "m_MaskInteraction".
//
// Per frame: the particles service's renderer update (the first call of
// "PostLateUpdate/UpdateAllRenderers") takes every system's bounds into its renderer;
// culling then lists the visible renderers and the will-render callback of renderer kind 7
// schedules one geometry job per renderer with particles (ScheduleParticleGeometryJobs).
// The renderer keeps where its quads went (its draw data); each render node copies it, so
// the draws never read the renderer. Quads are drawn with the identity world matrix, in
// ranges of at most kMaxParticleQuadsPerDraw quads over the shared quad indices.
//
// Mesh particles copy the meshes of the leading mesh slots (each with one sub-mesh) into the
// same buffers, at most 65,535 vertices a renderer, with the default vertex (custom streams
// apply to quads only). Trails (ParticleTrailGeometry.h) are drawn with the second material,
// all strips of a renderer as one triangle strip. Mesh particles drawn instanced get one
// record a copy, written by a job of their own (ParticleInstanceJobFunc) while the frame
// goes on; the first draw after it waits for the job and uploads the records.
//
// Threading: main thread, except the node preparation's worker callback, which reads only
// the draw data, and the jobs, which read only their own snapshots.

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Shaders/ComputeBuffer.h"

#include <algorithm>
#include <memory>
#include <vector>

class GfxBuffer;
class Mesh;
class ParticleInstanceBuffers;
class SubShader;
class UVModule;
class ParticleSystem;
struct RenderNodePrepareContext;
struct TransformAccess;

enum class ParticleMaskInteraction : int32_t
{
    None = 0,
    VisibleInsideMask = 1,
    VisibleOutsideMask = 2
};

// Where a renderer's quads were written by the last pass that listed it.
struct ParticleRendererDrawData
{
    GeometryJobFenceNumber fence = kInvalidGeometryJobFence;
    GeometryBufferRef vertexBuffer;
    GeometryBufferRef indexBuffer;
    // Byte offsets of this renderer's vertices and of the shared quad indices within the
    // pass's ranges.
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t vertexStride = kDefaultParticleVertexStride;
    // Particles to draw; 0: nothing.
    uint32_t particleCount = 0;
    // Mesh particles: the vertices and indices written for them.
    uint32_t meshVertexCount = 0;
    uint32_t meshIndexCount = 0;
    // Bytes per index of this renderer's draw: 4 for mesh particles that need 32 bits.
    uint32_t indexSize = 2;
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    // The trail strips (the second material's draw): one triangle strip of trailVertexCount
    // vertices of trailStride bytes from trailVertexByteOffset; 0 vertices: no trails.
    GeometryJobFenceNumber trailFence = kInvalidGeometryJobFence;
    GeometryBufferRef trailBuffer;
    uint32_t trailVertexByteOffset = 0;
    uint32_t trailVertexCount = 0;
    uint32_t trailStride = 24;
    // Mesh particles drawn instanced (ParticleSystemRenderer::UsesGPUInstancing): the first
    // instancedMeshCount particle meshes, each drawn once per record of its list in the
    // renderer's instance records (its job writes them while the frame goes on; the draw
    // takes them); no vertices are written for them then.
    int32_t instancedMeshCount = 0;
    uint32_t instanceCounts[4] = {};
    Mesh* instancedMeshes[4] = {};
    ParticleInstanceBuffers* instances = nullptr;

    bool HasSomethingToDraw() const { return particleCount != 0 || trailVertexCount != 0; }
};

// One pass's instanced mesh particles, owned by its job: the snapshot it reads (taken on the
// main thread, so nothing it reads changes under it) and the lists it writes.
struct ParticleInstanceJobData
{
    ParticleSystemGeometryParams params;
    ParticleSystemRendererSettings settings;
    // The renderer's vertex layout, whose custom streams the instances carry.
    ParticleVertexLayout layout;
    ParticleDrawArrays particles;
    bool rotation3D = false;
    bool separateAxes = false;
    // Particle meshes drawn, at most 4.
    uint32_t meshCount = 0;
    // A sprite-list sheet's frames, which params point to while the job runs.
    std::vector<SpriteFrame> spriteFrames;
    ParticleInstanceBuffers* output = nullptr;
};

// The worker entry of one pass's instanced mesh particles (a ParticleInstanceJobData it
// frees): their draw order, then each particle's record in the list of its mesh, written
// into the output's lists exactly as GenerateMeshParticleInstances writes them.
void ParticleInstanceJobFunc(void* data);

// A renderer's instance records of instanced mesh particles. A pass's records are written by
// a job of their own (Schedule) into the renderer's lists; the first draw after it waits
// for that job and uploads the lists (Resolve). Where the device's vertex programs read
// structured buffers, every mesh's records go into one structured buffer of all the
// renderer's instances, mesh k's from GetBase(k) on, its capacity a multiple of 32 records
// kept while large enough; elsewhere into one vertex buffer per mesh that advances once per
// copy, its size a power of two of records, so that neither is often made anew. The buffers
// go with the renderer, which first waits for a job still running.
//
// Threading: main thread; between Schedule and the job's end only the job touches the lists.
class ParticleInstanceBuffers
{
  public:
    ParticleInstanceBuffers() = default;
    ~ParticleInstanceBuffers();
    ParticleInstanceBuffers(const ParticleInstanceBuffers&) = delete;
    ParticleInstanceBuffers& operator=(const ParticleInstanceBuffers&) = delete;

    // Runs `job` (its output set to these lists) on a worker once the previous job ended.
    void Schedule(std::unique_ptr<ParticleInstanceJobData> job);
    // Waits for the job still running, if any.
    void Wait();
    // Waits for the job and, the first time after it, uploads its lists: then GetBuffer and
    // GetCount give each mesh's buffer and records.
    void Resolve();
    GfxBuffer* GetBuffer(int mesh) const { return mesh >= 0 && mesh < 4 ? m_Buffers[mesh] : nullptr; }
    uint32_t GetCount(int mesh) const { return mesh >= 0 && mesh < 4 ? m_Counts[mesh] : 0u; }
    // Whether the last Resolve put the records into the structured buffer, that buffer, and
    // the first record of mesh k in it.
    bool IsStructured() const { return m_StructuredResolve; }
    const ComputeBuffer* GetStructuredBuffer() const { return m_Structured.get(); }
    uint32_t GetBase(int mesh) const { return mesh >= 0 && mesh < 4 ? m_Bases[mesh] : 0u; }
    // Whether instance records go into one structured buffer on this device.
    static bool DeviceTakesStructuredBuffer();
    // The structured buffer's capacity for `records` records: a multiple of 32, at least 32.
    static uint32_t StructuredCapacity(size_t records);
    // The last finished job's records of mesh k (Wait first).
    const std::vector<MeshParticleInstance>& GetRecords(int mesh) const { return m_Records[std::clamp(mesh, 0, 3)]; }
    // The bytes of the custom stream record each instance carries after its record (only in
    // the structured buffer, whose stride is the two together); 0 without custom streams.
    uint32_t GetStreamRecordStride() const { return m_StreamRecordStride; }
    uint32_t GetStructuredStride() const { return uint32_t(sizeof(MeshParticleInstance)) + m_StreamRecordStride; }

  private:
    friend void ParticleInstanceJobFunc(void* data);
    // Mesh k's buffer holding `records` (followed by zeroed ones); null when the device made
    // none.
    GfxBuffer* Upload(int mesh, const std::vector<MeshParticleInstance>& records);
    // Every mesh's records one after the other into the structured buffer; false when the
    // device made none.
    bool UploadStructured();

    std::vector<MeshParticleInstance> m_Records[4];
    std::vector<uint8_t> m_StreamRecords[4];
    uint32_t m_StreamRecordStride = 0;
    JobFence m_Job;
    bool m_Uploaded = true;
    uint32_t m_Counts[4] = {};
    GfxBuffer* m_Buffers[4] = {};
    std::vector<MeshParticleInstance> m_Staging;
    std::vector<uint8_t> m_StagingBytes;
    std::unique_ptr<ComputeBuffer> m_Structured;
    uint32_t m_Bases[4] = {};
    bool m_StructuredResolve = false;
};

class ParticleSystemRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    // Drawn with no camera rendering (a command buffer run on its own), the particles have no
    // view to face: the quads of the last pass face another camera, and none are drawn.
    void InvokeWillRenderCallbacks() override;
    AABB ComputeLocalAABB() const override;
    // Culling's reports also go to the game object's particle system, which pauses (or stops
    // simulating) by its culling mode while nobody sees it.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    const ParticleSystemRendererSettings& GetSettings() const { return m_Settings; }
    // The settings for writing; the layout is rebuilt before the next draw.
    ParticleSystemRendererSettings& GetWritableSettings();
    ParticleMaskInteraction GetMaskInteraction() const { return m_MaskInteraction; }

    // The stored stream list: the numbers before the end marker.
    const uint8_t* GetVertexStreams() const { return m_VertexStreams; }
    void SetVertexStreams(const uint8_t* streams, size_t count);
    // The layout of the current stream list, rebuilt when the list, the render mode or
    // custom streams changed; stream numbers it does not know are reported once for each
    // list they are in.
    const ParticleVertexLayout& UpdateVertexLayout();

    // The number of the four mesh slots holding a mesh.
    int GetMeshCount() const;
    // Reported when the particles' meshes need more vertices than one draw can address.
    static constexpr const char* kTooManyMeshVerticesWarning =
        "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)";
    // Reported, on the renderer, when its meshes need 32-bit indices the device lacks.
    static constexpr const char* kNo32BitIndicesWarning =
        "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.";
    // Slot k's mesh, or null.
    Mesh* GetMesh(int slot) const;
    // The k-th mesh mesh particles draw: the slots' meshes that have CPU data and exactly
    // one sub-mesh, in slot order without gaps (kept by AwakeFromLoad and SetMesh); null
    // past them or once the mesh is gone.
    Mesh* GetParticleMesh(int k) const;
    // Sets slot k and brings the particle meshes up to date.
    void SetMesh(int slot, Mesh* mesh);

    const ParticleRendererDrawData& GetDrawData() const { return m_Draw; }

    // Mesh particles can be drawn instanced: a device with per-instance vertex streams, a
    // particle mesh, and a material whose shader has the procedural instancing variant in
    // every pass.
    bool CanUseGPUInstancing() const;
    // The shader side of that: a sub-shader with passes, each with the procedural variant. A
    // pass without it would draw the mesh once per instance with no instance transform, every
    // copy at the origin, so one such pass is enough to keep the renderer off instancing.
    static bool EveryPassDrawsInstanced(const SubShader& sub);
    // The instancing decision: mesh mode with "m_EnableGPUInstancing" on, where it can be used.
    bool UsesGPUInstancing() const;

    // Older data kept the random flip in the texture-sheet module: values there move to
    // m_Flip once, and the module's are cleared. Main thread, the system's jobs synced.
    void TakeLegacySheetFlip(UVModule& sheet);
    // Builds the sheet's sprite frame table and draws with its sprites' texture in place of
    // the material's "_MainTex" (the material's again once the sheet has none). Main thread.
    void PrepareSpriteFrames(UVModule& sheet);
    // The texture a sprite-list sheet draws with (0: the material's own).
    int32_t GetSpriteTextureID() const { return m_SpriteTextureID; }

    // The system's bounds for the renderer update (the particles service's renderer update,
    // main thread): a box in the particles' space and that space's matrix to world space; an
    // invalid box puts the renderer at its transform. Particles that move with the transform
    // (`followsTransform`) keep their box in its space until the next call, turned, scaled and
    // moved with it: a system that culling paused is not updated, and its bounds have to
    // follow it back into view. Others keep the box where it was in world space.
    void SetParticleBounds(const MinMaxAABB& bounds, const Matrix4x4f& particleToWorld, bool followsTransform);
    // The renderer's transform flagged for the renderer update system, which then asks for
    // the bounds again before culling.
    void RequestBoundsUpdate() { TransformChanged(); }
    // The particle system shows its renderer while it plays and after each update, and hides
    // it once it is stopped with no particle left: a hidden renderer leaves the renderer scene
    // (culling and drawing skip it) until the system shows it again, whatever its own enabled
    // flag says. Showing asks for the bounds again. Main thread.
    void SetVisibleFromSystem(bool visible);
    // Recomputes matrices and both boxes (the renderer update manager's callback).
    void UpdateBounds(const void* jobData, const TransformAccess* access);

    // The will-render callback of renderer kind 7 (renderers, count,
    // const CullingCallbackCameraInfo*).
    static void ScheduleParticleGeometryJobs(const void* renderers, int32_t count, const void* cameraInfo);

    static void InitializeClass();
    static void CleanupClass();

  protected:
    ~ParticleSystemRenderer() override;

  private:
    // The checked reader's upgrades of settings stored by older versions, after all fields
    // are read.
    template <class TransferFunction> void UpgradeStoredSettings(TransferFunction& transfer);
    // The particle bounds in world space for a transform whose matrix is now `world`.
    AABB ParticleBoundsAt(const Matrix4x4f& world) const;
    friend void PrepareParticleRendererNodes(RenderNodePrepareContext& context, bool threaded);
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded);
    void ResetSettings();
    // Checks the slots' meshes (a mesh without CPU data is dropped from its slot with a
    // warning, one of more or fewer than one sub-mesh is left out with an error) and keeps
    // the usable ones for drawing.
    void PrepareParticleMeshes();
    // This pass's instanced mesh particles: m_Draw gets the meshes and how many copies of
    // each are drawn, and `job`, scheduled here, writes their records.
    void PrepareInstanceData(std::unique_ptr<ParticleInstanceJobData> job);

    ParticleSystemRendererSettings m_Settings;
    ParticleMaskInteraction m_MaskInteraction = ParticleMaskInteraction::None;
    // Up to 46 stream numbers, ended by End.
    uint8_t m_VertexStreams[kMaxParticleVertexStreams + 1];
    PPtr<Mesh> m_Meshes[4];
    PPtr<Mesh> m_ParticleMeshes[4];

    ParticleVertexLayout m_Layout;
    bool m_LayoutValid = false;
    MinMaxAABB m_ParticleBounds;
    // The particle bounds' space: its matrix to world space, or, when it follows the
    // transform, to the transform's space.
    Matrix4x4f m_ParticleSpace = Matrix4x4f::identity;
    bool m_ParticleSpaceFollowsTransform = false;
    ParticleRendererDrawData m_Draw;
    ParticleInstanceBuffers m_InstanceBuffers;
    int32_t m_SpriteTextureID = 0;
};

// The node preparation of renderer kind 7 over a run of the context (main thread or worker).
void PrepareParticleRendererNodes(RenderNodePrepareContext& context, bool threaded);

// Reported when a stored stream list is longer than a renderer can hold.
extern const char* const kParticleStreamListTooLongWarning;

// Registers the ParticleSystemRenderer class (persistent type 199). Idempotent.
void RegisterParticleSystemRendererClass();

// The particles service's renderer update: every active system's renderer takes the
// system's world bounds (positions widened by the largest particle). Main thread.
void UpdateParticleSystemRenderers();

// The mesh particles of the renderer `rendererInstanceID` that one draw takes, with the index
// width the device's 32-bit index support allows; warns when particles are left out, and on
// the renderer when the meshes need 32-bit indices the device does not have.
MeshParticleCounts CountMeshParticleMeshes(const std::vector<ParticleMeshGeometry>& meshes,
                                           const ParticleQuadSource& source, int32_t rendererInstanceID);

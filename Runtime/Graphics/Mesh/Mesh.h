#pragma once
// Mesh: the engine's geometry asset. Vertices (VertexData), indices cut into sub-meshes,
// bounds, blend shapes, bind poses and bone weights.
//
// Storage: the geometry lives in a reference-counted SharedMeshData. Every edit first
// makes it unique (MakeSharedDataUnique: copy when someone else holds a reference), then
// changes it, sets dirty bits and notifies the users ("OnDidModifyMesh",
// "OnDidModifyMeshBounds", "OnDidModifyMeshDelete", each with the mesh as parameter) and
// the listeners. The device buffers (MeshBuffers) are filled lazily by the upload when the
// dirty bits say so.
//
// Failures are logged with the mesh as context and leave the data unchanged (apart from
// a copy-on-write that already happened); nothing throws.
//
// Threading: main thread edits; other threads read a SharedMeshData they hold a
// reference on (AcquireSharedMeshData).
// Ownership: the object model owns meshes; the mesh holds one reference on its shared data
// and owns its device buffers.

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/CollisionMeshData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/StrideIterator.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

class Mesh;
class VertexFormat;
struct AsyncMeshUploadCommand;

extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidDeleteMesh;

// Flags of Mesh::SetIndices.
enum SetIndicesFlags : uint32_t
{
    kSetIndicesSource16Bit = 1,
    kSetIndicesDirtyCollision = 4,
    kSetIndicesResizeOnly = 8,
    kSetIndicesWholeMesh = 0x10,
    kSetIndicesKeepBounds = 0x20,
    kSetIndicesSkipRangeCheck = 0x40,
};

struct SubMeshDrawRange
{
    int32_t topology;
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t reserved;
};

// One blend-shape vertex: the index it moves and the deltas at full weight.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct BlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    explicit BlendShapeData(MemLabelId label = kMemDynamicArray)
        : vertices(label), shapes(label), channels(), fullWeights(label)
    {
    }
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<BlendShape> shapes;
    std::vector<BlendShapeChannel> channels;
    dynamic_array<float> fullWeights;
    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }
};

// Receives two notifications from a mesh it listens to.
class MeshUserListener
{
  public:
    virtual ~MeshUserListener() = default;
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;
};

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum DirtyFlags : uint8_t
    {
        kVertexDataDirty = 1,
        kIndexDataDirty = 2,
        kDynamic = 4,
    };

    Mesh(MemLabelId label, ObjectCreationMode mode);

    // ---- Sharing ----
    SharedMeshData* AcquireSharedMeshData() const;
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    SharedMeshData& GetWritableSharedData()
    {
        MakeSharedDataUnique();
        return *m_SharedData;
    }
    void MakeSharedDataUnique();

    // ---- Layout ----
    ChannelStreamOrder GetChannelStreamOrder(uint32_t channelMask) const;
    void ResizeVertices(uint32_t count, uint32_t wantedChannels, uint32_t addChannels = 0,
                        const VertexChannelFormats& formats = kDefaultChannelFormats);
    void EnsureChannels(uint32_t channels, const VertexChannelFormats& formats = kDefaultChannelFormats);
    void RemoveChannels(uint32_t channels);

    // ---- Channels ----
    void SetVertices(const Vector3f* vertices, size_t count);
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    void SetColors32(const ColorRGBA32* colors, size_t count);
    void SetColors(const ColorRGBAf* colors, size_t count);
    void SetUVs(int uvIndex, const float* uvs, int dimension, size_t count);
    // Copy into a caller array of GetVertexCount() elements, converting any stored format.
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetColors32(ColorRGBA32* out) const;
    void GetColors(ColorRGBAf* out) const;
    void GetUVs(int uvIndex, float* out, int dimension) const;

    uint32_t GetVertexCount() const { return m_SharedData->vertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->vertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // "m_MeshUsageFlags": its collision request bits (CollisionMeshData) ask for collision
    // meshes cooked at upload, while the vertices are still on the CPU.
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

    StrideIterator<Vector3f> GetPositionIterator() const;
    StrideIterator<Vector3f> GetPositionIteratorEnd() const;
    StrideIterator<Vector3f> GetNormalIterator() const;
    StrideIterator<Vector4f> GetTangentIterator() const;
    StrideIterator<ColorRGBA32> GetColor32Iterator() const;
    StrideIterator<ColorRGBA32> GetColor32IteratorEnd() const;

    // ---- Bounds and normals ----
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void SetBounds(const AABB& bounds);
    const AABB& GetBounds() const { return m_LocalAABB; }
    void RecalculateNormals();
    void Clear(bool keepVertexLayout);

    // ---- Indices and sub-meshes ----
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->subMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->subMeshes[index]; }
    int32_t GetIndexFormat() const { return m_SharedData->indexFormat; }
    const void* GetSubMeshIndexData(uint32_t subMesh) const;
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags,
                    uint32_t baseVertex = 0);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    void GetTriangles(dynamic_array<uint32_t>& out) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void SetIndexFormat(int32_t format);
    void ResizeIndexBuffer(uint32_t indexCount);
    void RecalculateSubMeshVertexRange(uint32_t subMesh);
    bool AreIndicesInRange(uint32_t vertexCount) const;
    uint32_t GetPrimitiveCount() const;
    SubMeshDrawRange GetSubMeshDrawRange(uint32_t subMesh, bool stripsFromCopy) const;
    void SwapIndexEndianness();

    // ---- Bones ----
    void SetBindPoses(const Matrix4x4f* poses, size_t count);
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->bindPoses; }
    // Four influences per vertex; count 0 removes the skin. False (logged, nothing changed)
    // when the count is not the vertex count.
    bool SetBoneWeights(const BoneWeights4* weights, size_t count);
    // The decoder's path: the blend channels made and filled, no checks, caches or users.
    void SetBoneWeightsUnchecked(const BoneWeights4* weights, size_t count);
    void SetVariableBoneCountWeights(const uint32_t* words, size_t count);
    // 0, 1, 2 or 4 by the BlendIndices dimension; 255 for variable-count weights.
    int GetBonesPerVertex() const;
    // The largest bone index of any influence (whatever its weight), cached; -2 when an
    // index is negative, -1 without bone weights.
    int32_t GetMaxBoneIndex();
    void ClearSkinCaches();
    // One box per bind pose (in the bind pose's space) of the vertices each bone moves,
    // widened by the blend shapes; left empty (logged) when an influence names no bind pose.
    void UpdateBonesAABB();
    const dynamic_array<MinMaxAABB>& GetBonesAABB() const { return m_BonesAABB; }
    // One name hash per bind pose (the skeleton binding maps them); the root bone's hash or 0.
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, size_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    // ---- Dirty state and users ----
    void SetChannelsDirty(uint32_t channels, bool indicesChanged);
    void NotifyObjectUsers(const MessageIdentifier& message);
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    // Every later upload re-creates, then updates in place, buffers of dynamic usage.
    void MarkDynamic();
    bool IsDynamic() const { return (m_DirtyFlags & kDynamic) != 0; }
    UserList& GetObjectUsers() { return m_ObjectUsers; }
    // The cooked collision meshes its mesh colliders share (dirty once the data changes).
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMeshData; }
    // Cooks the physics meshes of `requests` (CollisionMeshData's request bits) from the vertices
    // the mesh has now; nothing without a physics service.
    void CookRequestedCollisionMeshes(int32_t requests);
    // The upload manager's handle of the pending read of the stream data; null when none.
    AsyncUploadHandle GetAsyncUploadHandle() const;
    void AddListener(MeshUserListener* listener);
    void RemoveListener(MeshUserListener* listener);

    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData() { return m_Shapes; }
    // UV density metric 0 or 1 (texture streaming); other indices log and give 1.
    float GetMeshMetric(int index) const;
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t compression) { m_MeshCompression = compression; }
    uint32_t GetMeshID() const { return m_MeshID; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int32_t id) { m_OwnerInstanceID = id; }

    // ---- Device (upload and lifecycle) ----
    const MeshBuffers& GetMeshBuffers() const { return m_MeshBuffers; }
    // The shared format of the uploaded layout (null before the first upload).
    VertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    // Uploads the dirty parts to the current device; nothing when nothing is dirty.
    void UploadMeshData(bool markNoLongerReadable);
    void CreateMesh();
    // The buffers a draw binds: the index buffer and the vertex buffers of this mesh, then
    // those of `additional`; false (logged) past eight vertex buffers.
    bool GetVertexStreamLayout(MeshDrawBuffers& out, Mesh* additional);
    void UnloadFromGfxDevice();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // Meshes are kept by the unused-asset collection, as textures are: a mesh often has no
    // reference a scan can follow (drawn through a command buffer or a batch).
    bool ShouldIgnoreInUnusedAssetScan() const override { return true; }
    // The object itself plus the device buffers it owns.
    size_t GetRuntimeMemorySize() const override;
    // Checks the loaded data; rejects what does not fit (logged, data dropped).
    void ValidateLoadedData();

  protected:
    ~Mesh() override;

  private:
    void SendBoundsChanged();
    void CopyChannelOut(int channel, VertexChannelFormatDimension format, void* out) const;
    template <class T> bool SetChannelArray(int channel, const T* data, size_t count, VertexChannelFormatDimension f);
    void ReleaseDeviceBuffers();
    // Fills and issues the upload of the stream data (one error naming the mesh when its record
    // does not fit, and nothing issued).
    void IssueStreamUpload();
    bool FillAsyncUploadCommand(AsyncMeshUploadCommand& command);
    // Waits for the stream data's upload (issued now when the loading thread did not) and adopts
    // its device buffers; false, logged, when the vertices could not be read (the mesh is empty).
    bool FinishAsyncUpload();
    void LoadEmpty();
    void CalculateSubMeshBounds(SubMesh& subMesh) const;
    // Files of version 5 and older: one array per channel instead of a vertex block.
    template <class TransferFunction> void TransferSeparateVertexArrays(TransferFunction& transfer);

    SharedMeshData* m_SharedData = nullptr;
    VertexFormat* m_VertexFormat = nullptr;
    MeshBuffers m_MeshBuffers;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kVertexDataDirty | kIndexDataDirty;
    AABB m_LocalAABB{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    BlendShapeData m_Shapes;
    dynamic_array<MinMaxAABB> m_BonesAABB;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    UserList m_ObjectUsers;
    CollisionMeshData m_CollisionMeshData;
    std::vector<MeshUserListener*> m_Listeners;
    int32_t m_OwnerInstanceID = 0;
    StreamingInfo m_StreamData;
    // The read of the stream data, from the loading thread's awake to the main thread's.
    AsyncMeshUploadCommand* m_AsyncUpload = nullptr;
    bool m_AsyncUploadIssued = false;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};

// Registers the Mesh class (persistent type 43) and its messages. Idempotent.
void RegisterMeshClass();

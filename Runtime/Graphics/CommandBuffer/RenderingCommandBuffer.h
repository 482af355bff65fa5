#pragma once
// RenderingCommandBuffer: a recorded list of rendering commands that the render loops
// replay at the events of a camera or a light (RenderingEvents). The commands are one
// packed byte stream of typed records; records name textures, materials, renderers and
// meshes through small slots into the buffer's side tables of instance IDs, so a buffer
// recorded once replays many times against whatever those IDs resolve to at the time.
//
// Stream layout: each record is a 32-bit type word at a multiple of 4 followed by its
// payload; the payload of the 8-aligned types starts at the next multiple of 8 (4 bytes
// of padding may follow the type word). The Add... calls below write exactly the records
// the executor reads (RenderingCommandBufferExecute.cpp). Objects go in as slots and IDs,
// except compute buffers in the records that carry one by address (index buffers, counter
// copies, random-write buffers): the executor uses such an address only when a live buffer
// is there, so a buffer released after recording skips its records.
//
// Ownership: reference counted (atomic); the last Release destroys the buffer under its
// label. The buffer holds one reference on each property sheet it lists; a copy shares
// the sheets and has its own stream and tables. Threading: recorded, copied and executed
// on the main thread; references may be dropped on any thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Matrix4x4.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ComputeBuffer;
class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;
struct ShaderPassContext;

enum RenderCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndexed = 3,
    kRenderCommandDrawProceduralIndirect = 4,
    kRenderCommandDrawProceduralIndexedIndirect = 5,
    kRenderCommandDrawMeshInstanced = 6,
    kRenderCommandDrawMeshInstancedIndirect = 7,
    kRenderCommandDrawOcclusionMesh = 8,
    kRenderCommandSetComputeValueParam = 9,
    kRenderCommandSetComputeTextureParam = 10,
    kRenderCommandSetComputeBufferParam = 11,
    kRenderCommandDispatchCompute = 12,
    kRenderCommandCopyCounterValue = 13,
    kRenderCommandSetRenderTarget = 14,
    kRenderCommandSetRTBuffers = 15,
    kRenderCommandSetRandomWriteTexture = 16,
    kRenderCommandSetRandomWriteBuffer = 17,
    kRenderCommandClearRandomWriteTargets = 18,
    kRenderCommandSetViewport = 19,
    kRenderCommandEnableScissor = 20,
    kRenderCommandDisableScissor = 21,
    kRenderCommandCopyTexture = 22,
    kRenderCommandConvertTexture = 23,
    kRenderCommandBlit = 24,
    kRenderCommandClearRenderTarget = 25,
    kRenderCommandGetTemporaryRT = 26,
    kRenderCommandReleaseTemporaryRT = 27,
    kRenderCommandSetSinglePassStereo = 28,
    kRenderCommandSetGlobalFloat = 29,
    kRenderCommandSetGlobalVector = 30,
    kRenderCommandSetGlobalMatrix = 31,
    kRenderCommandSetGlobalTexture = 32,
    kRenderCommandSetGlobalBuffer = 33,
    kRenderCommandSetGlobalFloatArray = 34,
    kRenderCommandSetGlobalVectorArray = 35,
    kRenderCommandSetGlobalMatrixArray = 36,
    kRenderCommandSetShaderKeyword = 37,
    kRenderCommandSetViewProjectionMatrices = 38,
    kRenderCommandSetGlobalDepthBias = 39,
    kRenderCommandSetShadowSamplingMode = 40,
    kRenderCommandIssuePluginEvent = 41,
    kRenderCommandBeginSample = 42,
    kRenderCommandEndSample = 43,
    kRenderCommandCreateGPUFence = 44,
    kRenderCommandWaitOnGPUFence = 45,
    kRenderCommandGenerateMips = 46,
    kRenderCommandResolveAntiAliasedSurface = 47,
    kRenderCommandIssuePluginEventAndData = 48,
    kRenderCommandIssuePluginCustomBlit = 49,
    kRenderCommandIssuePluginTextureUpdate = 50,
    kRenderCommandSetInvertCulling = 51,
    kRenderCommandRequestBufferAsyncReadback = 52,
    kRenderCommandRequestTextureAsyncReadback = 53,
    kRenderCommandSetGlobalConstantBuffer = 54,
    kRenderCommandIncrementUpdateCount = 55,
    kRenderCommandTypeCount = 56,
};

// The name of a command type in messages; null for a type outside the table.
const char* GetRenderCommandName(int type);
// The payload size of a fixed-size record (-1 for the variable-size ones: 9, 34 to 36).
int GetRenderCommandPayloadSize(int type);
// Whether the payload starts at a multiple of 8.
bool IsRenderCommandPayload8Aligned(int type);
// Whether the command may run on an asynchronous compute queue.
bool IsRenderCommandAsync(int type);

// BuiltinRenderTextureType values the records use. 0 and negative values are not built in.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRenderTexturePropertyName = -4,
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureDepth = 3,
    kBuiltinRenderTextureDepthNormals = 4,
    kBuiltinRenderTextureCount = 20,
};

// A render target as a record names it: a built-in type, a temporary texture's name ID,
// or (type not built in, name ID -1) the texture in a side-table slot.
struct CommandTargetRef
{
    int32_t slot = -1;
    int32_t builtinType = kBuiltinRenderTextureNone;
    int32_t nameID = -1;
};
static_assert(sizeof(CommandTargetRef) == 12, "a target reference is 12 bytes in a record");

// One renderer or mesh drawn by the buffer; Prepare turns each entry into a render node.
struct DrawNodeEntry
{
    int32_t rendererID = 0;
    int32_t meshID = 0;
    int32_t materialSlot = -1;
    uint8_t flags = 0; // bit 0: the mesh is drawn instanced
};

// The target of a record as a script names it: a built-in type, a temporary texture's
// name ID or a texture's instance ID.
struct RenderTargetIdentifier
{
    int32_t type = kBuiltinRenderTextureNone;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

enum CommandBufferExecutionFlags : int32_t
{
    kCommandBufferExecutionNone = 0,
    kCommandBufferExecutionAsyncCompute = 2,
};

// The graphics queue; any other queue type is an asynchronous compute queue.
constexpr int kCommandBufferGraphicsQueue = 3;
// Execute flag: leave the device as the commands left it.
constexpr uint32_t kCommandBufferExecuteNoRestore = 1;

struct TempRTPair
{
    int32_t nameID;
    RenderTexture* texture;
};

// What one execution is given besides the buffer.
struct CommandBufferExecuteParams
{
    ShaderPassContext* passContext = nullptr;
    // Receives the nodes of the draw-node entries; null: the execution makes its own.
    RenderNodeQueue* nodeQueue = nullptr;
    uint32_t flags = 0;
    // A temporary table shared across executions (its owner releases the textures).
    std::vector<TempRTPair>* sharedTemporaries = nullptr;
    int queueType = kCommandBufferGraphicsQueue;
    // Stands in for the camera's target (built-in type 2) when not null.
    RenderTexture* cameraTarget = nullptr;
};

class RenderingCommandBuffer
{
  public:
    explicit RenderingCommandBuffer(MemLabelId label);
    // Only Release destroys a buffer (through its last reference). Virtual so that tests
    // can stand a buffer of their own at an event.
    virtual ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys and frees the buffer under its label.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // A new buffer (one reference) with the same stream, tables, name and execution flags;
    // the sheets are shared. Its queue type is the graphics queue and its camera-stack
    // flags are clear.
    virtual RenderingCommandBuffer* CopyConstruct() const;
    // Empties the stream and every table and releases the sheets.
    void ClearCommands();

    // Runs the buffer as an event does: with the context, its node queue (null: its own),
    // no flags and its own queue type.
    virtual void Execute(ShaderPassContext& passContext, RenderNodeQueue* nodeQueue);
    void Execute(const CommandBufferExecuteParams& params);

    // ---- Recording: each call appends exactly one record (and the table entries it names) ----
    void AddDrawRenderer(int32_t rendererID, int32_t materialID, int subMesh, int pass);
    void AddDrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int subMesh, int pass,
                     ShaderPropertySheet* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int pass, int topology, int vertexCount,
                           int instanceCount, ShaderPropertySheet* properties);
    void AddSetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* values, int32_t byteCount);
    void AddSetComputeTextureParam(int32_t computeShaderID, int kernel, int32_t nameID,
                                   const RenderTargetIdentifier& texture, int mipLevel);
    void AddSetComputeBufferParam(int32_t computeShaderID, int kernel, int32_t nameID, int32_t bufferHandle);
    void AddDispatchCompute(int32_t computeShaderID, int kernel, int groupsX, int groupsY, int groupsZ);
    // Arguments handles are compute buffer IDs; the executor looks each buffer up when it runs.
    void AddDispatchComputeIndirect(int32_t computeShaderID, int kernel, int32_t argumentsHandle,
                                    uint32_t argumentsOffset);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int pass, int topology,
                                   int32_t argumentsHandle, uint32_t argumentsOffset, ShaderPropertySheet* properties);
    void AddDrawMeshInstancedIndirect(int32_t meshID, int subMesh, int32_t materialID, int pass,
                                      int32_t argumentsHandle, uint32_t argumentsOffset,
                                      ShaderPropertySheet* properties);
    // `count` instances of the sub-mesh, instance i placed by matrices[i]: the matrices (and
    // their inverses) join a copy of `properties` as the per-instance arrays the instanced
    // shader variants read; the draw's instance count is their length. The material must
    // enable instancing. count must lie in 1..kMaxInstancedDrawCount.
    void AddDrawMeshInstanced(int32_t meshID, int subMesh, int32_t materialID, int pass, const Matrix4x4f* matrices,
                              int count, const ShaderPropertySheet* properties);
    // Procedural draws whose vertices are numbered by an index buffer (null: not indexed, the
    // index count is the vertex count); its elements are 16- or 32-bit indices.
    void AddDrawProceduralIndexed(const ComputeBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t materialID,
                                  int pass, int topology, int indexCount, int instanceCount,
                                  ShaderPropertySheet* properties);
    // Index count, instance count, first index, base vertex and first instance from the
    // arguments buffer.
    void AddDrawProceduralIndexedIndirect(const ComputeBuffer* indexBuffer, const Matrix4x4f& matrix,
                                          int32_t materialID, int pass, int topology, int32_t argumentsHandle,
                                          uint32_t argumentsOffset, ShaderPropertySheet* properties);
    // The source's hidden counter written into the destination at the offset.
    void AddCopyCounterValue(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t destinationOffset);
    // keepCounter false resets the buffer's counter first.
    void AddSetRandomWriteBuffer(int index, const ComputeBuffer* buffer, bool keepCounter);
    void AddSetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace, int depthSlice);
    void AddClearRandomWriteTargets();
    void AddSetViewport(int x, int y, int width, int height);
    void AddEnableScissor(int x, int y, int width, int height);
    void AddDisableScissor();
    void AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID,
                 int pass, float scaleX, float scaleY, float offsetX, float offsetY);
    void AddClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth, int stencil);
    // `descriptor` is the 12 fields of a render texture descriptor.
    void AddGetTemporaryRT(int32_t nameID, const int32_t descriptor[12], int filterMode);
    void AddReleaseTemporaryRT(int32_t nameID);
    void AddSetGlobalFloat(int32_t nameID, float value);
    void AddSetGlobalVector(int32_t nameID, const float value[4]);
    void AddSetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void AddSetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture);
    void AddSetShaderKeyword(int keyword, bool enable);
    void AddSetViewProjectionMatrices(const Matrix4x4f& view, const Matrix4x4f& projection);
    void AddSetGlobalDepthBias(float bias, float slopeBias);
    void AddSetInvertCulling(bool invert);
    void AddGenerateMips(int32_t renderTextureID);

    // Appends a record of `type` with the payload as it stands (tests and the fuzzer build
    // streams this way, including ones the executor must refuse).
    void AppendRawRecord(int32_t type, const void* payload, size_t size);

    // ---- State ----
    MemLabelId GetLabel() const { return m_Label; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::vector<uint8_t>& GetStream() const { return m_Stream; }
    size_t GetSizeInBytes() const { return m_Stream.size(); }
    const std::vector<ShaderPropertySheet*>& GetPropertySheets() const { return m_Sheets; }
    const std::vector<DrawNodeEntry>& GetDrawNodeEntries() const { return m_DrawNodes; }
    const std::vector<int32_t>& GetSourceTextures() const { return m_SourceTextures; }
    const std::vector<int32_t>& GetMaterials() const { return m_Materials; }
    const std::vector<int32_t>& GetRenderTargetTextures() const { return m_RenderTargetTextures; }
    bool WasCleared() const { return m_Cleared != 0; }
    int32_t executionFlags = kCommandBufferExecutionNone;
    // Bit 0: the buffer asks the camera stack for its own target.
    uint8_t cameraStackFlags = 0;
    int queueType = kCommandBufferGraphicsQueue;

  protected:
    // Raw access for the executor and tests.
    friend class RenderingCommandBufferExecutor;

  private:
    // Appends the type word and room for the payload; returns the payload.
    uint8_t* BeginRecord(int32_t type, size_t payloadSize);
    template <class T> void Put(uint8_t*& at, const T& value)
    {
        std::memcpy(at, &value, sizeof(T));
        at += sizeof(T);
    }
    int32_t AddMaterialSlot(int32_t materialID);
    int32_t AddSheet(ShaderPropertySheet* sheet);
    int32_t AddSourceTexture(int32_t textureID);
    int32_t AddRenderTargetTexture(int32_t textureID);
    int32_t AddDrawNode(const DrawNodeEntry& entry);
    void PutTargetRef(uint8_t*& at, const RenderTargetIdentifier& target, bool renderTargetTable);

    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    std::vector<uint8_t> m_Stream;
    std::vector<ShaderPropertySheet*> m_Sheets;
    std::vector<DrawNodeEntry> m_DrawNodes;
    std::vector<int32_t> m_SourceTextures;
    std::vector<int32_t> m_Materials;
    std::vector<int32_t> m_RenderTargetTextures;
    uint8_t m_Cleared = 0;
    std::string m_Name;
};

// The most instances one DrawMeshInstanced record draws (the per-instance arrays' limit).
constexpr int kMaxInstancedDrawCount = 1023;

// The plug-in event the device's CommandBufferPluginService broadcasts with each buffer it
// is told of (the implementation the command-buffer module installs).
constexpr int32_t kPluginEventCommandBufferExecute = 10160;
// Installs that implementation (start-up of the command-buffer module); the uninstall puts
// the null one back unless another was installed since.
void InstallCommandBufferDeviceService();
void UninstallCommandBufferDeviceService();

/*
 * Records rendering commands into one packed byte stream and answers table lookups about each
 * command type. A recording call first enters its IDs and property sheets in the side tables, then
 * BeginRecord appends a type word and zeroed payload space, and Put fills that space field by
 * field. The executor reads the records back by position, so field order and widths here are a
 * contract with it. The pointer from BeginRecord is good only until the stream next grows. Sheets
 * are reference counted: copies share them, and ClearCommands drops them. The end of the code
 * installs the device hook that tells plug-ins about buffers.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
    // One row of the command table, reached by using the command type as an index. BeginRecord
    // takes only the alignment from it; the recording calls state their payload sizes as literals,
    // so a changed size has to be changed in both places.
    struct CommandInfo
    {
        const char* name;
        // In bytes, without the type word or the padding that may follow it.
        int payload; // -1: variable
        // Set for the records below that carry a compute buffer address, so that the 64-bit value
        // falls on a multiple of 8 in the stream.
        bool aligned8;
        bool async;
    };

    // Row order is the order of RenderCommandType: a row inserted in the middle shifts the name,
    // size and alignment of the types after it. Too few rows still compile, leaving the last ones
    // zeroed with a null name.
    const CommandInfo kCommands[kRenderCommandTypeCount] = {
        {"DrawRenderer", 12, false, false},
        {"DrawMesh", 80, false, false},
        {"DrawProcedural", 88, false, false},
        {"DrawProceduralIndexed", 96, true, false},
        {"DrawProceduralIndirect", 88, false, false},
        {"DrawProceduralIndexedIndirect", 96, true, false},
        {"DrawMeshInstanced", 16, false, false},
        {"DrawMeshInstancedIndirect", 24, false, false},
        {"DrawOcclusionMesh", 16, false, false},
        {"SetCompute(Int/Float/Vector/Matrix)Param(s)", -1, false, true},
        {"SetComputeTextureParam", 28, false, true},
        {"SetComputeBufferParam", 16, false, true},
        {"DispatchCompute", 28, false, true},
        {"CopyCounterValue", 24, true, true},
        {"SetRenderTarget", 28, false, false},
        {"SetRTBuffers", 144, false, false},
        {"SetRandomWriteTarget (RenderTexture)", 16, false, false},
        {"SetRandomWriteTarget (ComputeBuffer)", 16, true, false},
        {"ClearRandomWriteTargets", 0, false, false},
        {"SetViewport", 16, false, false},
        {"EnableScissor", 16, false, false},
        {"DisableScissor", 0, false, false},
        {"CopyTexture", 68, false, true},
        {"ConvertTexture", 16, false, false},
        {"Blit", 56, false, false},
        {"ClearRenderTarget", 28, false, false},
        {"GetTemporaryRT", 60, false, true},
        {"ReleaseTemporaryRT", 4, false, true},
        {"SetSinglePassStereo", 4, false, false},
        {"SetGlobalFloat", 8, false, true},
        {"SetGlobalVector", 20, false, true},
        {"SetGlobalMatrix", 68, false, true},
        {"SetGlobalTexture", 16, false, true},
        {"SetGlobalBuffer", 8, false, true},
        {"SetGlobalFloatArray", -1, false, true},
        {"SetGlobalVectorArray", -1, false, true},
        {"SetGlobalMatrixArray", -1, false, true},
        {"SetShaderKeyword", 8, false, true},
        {"SetViewProjectionMatrices", 132, false, false},
        {"SetGlobalDepthBias", 8, false, false},
        {"SetShadowSamplingMode", 16, false, false},
        {"IssuePluginEvent", 16, true, true},
        {"BeginSample", 8, true, true},
        {"EndSample", 8, true, true},
        {"CreateGPUFence", 16, true, true},
        {"WaitOnGPUFence", 16, true, true},
        {"GenerateMips", 4, false, false},
        {"ResolveAntiAliasedSurface", 8, false, false},
        {"IssuePluginEventAndData", 24, true, false},
        {"IssuePluginCustomBlit", 48, true, false},
        {"IssuePluginTextureUpdate", 24, true, false},
        {"SetInvertCulling", 1, false, false},
        {"RequestBufferAsyncReadback", 40, true, false},
        {"RequestTextureAsyncReadback", 64, true, false},
        {"SetGlobalConstantBuffer", 16, false, false},
        {"IncrementUpdateCount", 12, false, false},
    };

    // Rounds up to a multiple of alignment, which must be a power of two for the mask to work.
    // With alignment 8, 13 becomes (13 + 7) & ~7 = 16, and 16 stays 16.
    size_t AlignUp(size_t value, size_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Passes the device's notice of a command buffer on to plug-ins as an extension event. It has
    // no state, so one static instance serves.
    class PluginCommandBufferEvents : public CommandBufferPluginService
    {
      public:
        void ExecuteCommandBuffer(void* commandBuffer) override
        {
            PluginInterface::InvokeExtensionEvent(kPluginEventCommandBufferExecute, commandBuffer);
        }
    };
    // Static storage keeps the address valid for as long as the device service may point at it;
    // the uninstall also recognises its own installation by this address.
    PluginCommandBufferEvents s_PluginCommandBufferEvents;
} // namespace

// The range check comes before the index because a type may be read from a raw stream and hold any
// value: 55 is the last row, while 56 and -1 give null.
const char* GetRenderCommandName(int type)
{
    return type >= 0 && type < kRenderCommandTypeCount ? kCommands[type].name : nullptr;
}

// The answer -1 stands both for a variable-size record and for a type outside the table; use
// GetRenderCommandName to tell them apart.
int GetRenderCommandPayloadSize(int type)
{
    return type >= 0 && type < kRenderCommandTypeCount ? kCommands[type].payload : -1;
}

// A type outside the table counts as not aligned, so BeginRecord can still place an unknown type
// from AppendRawRecord, at a multiple of 4.
bool IsRenderCommandPayload8Aligned(int type)
{
    return type >= 0 && type < kRenderCommandTypeCount && kCommands[type].aligned8;
}

bool IsRenderCommandAsync(int type)
{
    return type >= 0 && type < kRenderCommandTypeCount && kCommands[type].async;
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label) : m_Label(label) {}

// The sheets are held by raw pointer, so the vector's own destructor would not drop the
// references; ClearCommands does.
RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ClearCommands();
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes what other threads did before their own drop visible here before
    // the buffer is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        RenderingCommandBuffer* self = this;
        KOLVI_DELETE(self, self->m_Label);
    }
}

// The slots in the copied stream stay right because every table is copied with its order
// unchanged. Sharing the sheets works because recording adds new sheets and does not write to
// those already listed.
RenderingCommandBuffer* RenderingCommandBuffer::CopyConstruct() const
{
    // The new buffer starts with a reference count of 1, which belongs to the caller.
    RenderingCommandBuffer* copy = KOLVI_NEW(RenderingCommandBuffer, m_Label)(m_Label);
    copy->m_Stream = m_Stream;
    copy->m_DrawNodes = m_DrawNodes;
    copy->m_SourceTextures = m_SourceTextures;
    copy->m_Materials = m_Materials;
    copy->m_RenderTargetTextures = m_RenderTargetTextures;
    copy->m_Cleared = m_Cleared;
    copy->m_Name = m_Name;
    copy->m_Sheets = m_Sheets;
    // Copying the vector copies only pointers. Without a reference for each, both buffers would
    // release the same sheet and the second release would hit one already dropped.
    for (ShaderPropertySheet* sheet : copy->m_Sheets)
        if (sheet != nullptr)
            sheet->Retain();
    copy->executionFlags = executionFlags;
    return copy;
}

// Stream and tables must be emptied together, since slots in the records index the tables. The
// name, queue type and camera-stack flags stay as they were; the execution flags go back to none.
void RenderingCommandBuffer::ClearCommands()
{
    m_Stream.clear();
    m_DrawNodes.clear();
    for (ShaderPropertySheet*& sheet : m_Sheets)
    {
        if (sheet != nullptr)
            sheet->Release();
        sheet = nullptr;
    }
    m_Sheets.clear();
    m_SourceTextures.clear();
    m_Materials.clear();
    m_RenderTargetTextures.clear();
    executionFlags = kCommandBufferExecutionNone;
    // Stays set when new commands are recorded afterwards, so WasCleared tells that the buffer was
    // cleared at some time, not that it is empty now.
    m_Cleared = 1;
}

// Shared temporaries and camera target keep their null defaults; a caller that needs them, or the
// no-restore flag, fills in the parameters and uses the other overload.
void RenderingCommandBuffer::Execute(ShaderPassContext& passContext, RenderNodeQueue* nodeQueue)
{
    CommandBufferExecuteParams params;
    params.passContext = &passContext;
    params.nodeQueue = nodeQueue;
    params.queueType = queueType;
    Execute(params);
}

// Every record goes through here, which keeps the alignment rules in one place. With 5 bytes in
// the stream, the type word goes to 8 and the payload to 12, or to 16 for an 8-aligned type. The
// result points into the vector, so a second BeginRecord may leave it dangling; adding to the side
// tables does not.
uint8_t* RenderingCommandBuffer::BeginRecord(int32_t type, size_t payloadSize)
{
    size_t at = AlignUp(m_Stream.size(), 4);
    size_t payload = at + sizeof(int32_t);
    if (IsRenderCommandPayload8Aligned(type))
        payload = AlignUp(payload, 8);
    // The zero fill gives padding and unwritten tail bytes a fixed value. Several calls below rely
    // on it when their fields do not fill the payload.
    m_Stream.resize(payload + payloadSize, 0);
    std::memcpy(m_Stream.data() + at, &type, sizeof(type));
    return m_Stream.data() + payload;
}

// Neither the type nor the size is checked against the command table. The payload must not point
// into this buffer's own stream, because BeginRecord may move that storage before the copy.
void RenderingCommandBuffer::AppendRawRecord(int32_t type, const void* payload, size_t size)
{
    uint8_t* at = BeginRecord(type, size);
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (size != 0)
        std::memcpy(at, payload, size);
}

// Equal IDs share a slot: recording materials 7, 9 and 7 gives slots 0, 1 and 0. Entries are only
// appended until ClearCommands, so slots already written to the stream stay valid. The search is
// linear in the number of distinct materials.
int32_t RenderingCommandBuffer::AddMaterialSlot(int32_t materialID)
{
    auto it = std::find(m_Materials.begin(), m_Materials.end(), materialID);
    if (it != m_Materials.end())
        return int32_t(it - m_Materials.begin());
    m_Materials.push_back(materialID);
    return int32_t(m_Materials.size() - 1);
}

// Without properties the record holds -1. Otherwise each call lists a new copy, even for the same
// block twice, and ClearCommands drops the buffer's reference to it.
int32_t RenderingCommandBuffer::AddSheet(ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return -1;
    // The record replays the values as they are now: later changes to the caller's block
    // do not reach it.
    ShaderPropertySheet* copy = KOLVI_NEW(ShaderPropertySheet, m_Label)(m_Label, *sheet);
    m_Sheets.push_back(copy);
    return int32_t(m_Sheets.size() - 1);
}

// Shares slots as AddMaterialSlot does, but in a separate table: a slot from here means nothing in
// the render target table, though the same texture may be in both.
int32_t RenderingCommandBuffer::AddSourceTexture(int32_t textureID)
{
    auto it = std::find(m_SourceTextures.begin(), m_SourceTextures.end(), textureID);
    if (it != m_SourceTextures.end())
        return int32_t(it - m_SourceTextures.begin());
    m_SourceTextures.push_back(textureID);
    return int32_t(m_SourceTextures.size() - 1);
}

int32_t RenderingCommandBuffer::AddRenderTargetTexture(int32_t textureID)
{
    auto it = std::find(m_RenderTargetTextures.begin(), m_RenderTargetTextures.end(), textureID);
    if (it != m_RenderTargetTextures.end())
        return int32_t(it - m_RenderTargetTextures.begin());
    m_RenderTargetTextures.push_back(textureID);
    return int32_t(m_RenderTargetTextures.size() - 1);
}

// Entries are not merged, so each draw has its own node index even when it repeats an earlier
// renderer or mesh.
int32_t RenderingCommandBuffer::AddDrawNode(const DrawNodeEntry& entry)
{
    m_DrawNodes.push_back(entry);
    return int32_t(m_DrawNodes.size() - 1);
}

// Writes 12 bytes and moves the caller's cursor past them. The table may grow while the cursor is
// live because it is not the stream. A built-in or temporary target takes a slot too, for whatever
// instance ID it carries (0 by default), and repeats of that ID share it.
void RenderingCommandBuffer::PutTargetRef(uint8_t*& at, const RenderTargetIdentifier& target, bool renderTargetTable)
{
    CommandTargetRef ref;
    ref.builtinType = target.type;
    ref.nameID = target.nameID;
    ref.slot = renderTargetTable ? AddRenderTargetTexture(target.instanceID) : AddSourceTexture(target.instanceID);
    Put(at, ref);
}

// The material slot goes into both the node entry and the record, so it has to be found before the
// entry is added. The payload is 4 + 2 + 2 + 4 = 12 bytes.
void RenderingCommandBuffer::AddDrawRenderer(int32_t rendererID, int32_t materialID, int subMesh, int pass)
{
    DrawNodeEntry entry;
    entry.rendererID = rendererID;
    entry.materialSlot = AddMaterialSlot(materialID);
    const int32_t node = AddDrawNode(entry);
    uint8_t* at = BeginRecord(kRenderCommandDrawRenderer, 12);
    Put(at, entry.materialSlot);
    // Sub-mesh and pass are stored in 16 bits here and in the mesh draws: -1 survives, but values
    // must fit -32768 to 32767.
    Put(at, int16_t(subMesh));
    Put(at, int16_t(pass));
    Put(at, node);
}

void RenderingCommandBuffer::AddDrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int subMesh,
                                         int pass, ShaderPropertySheet* properties)
{
    DrawNodeEntry entry;
    entry.meshID = meshID;
    entry.materialSlot = AddMaterialSlot(materialID);
    const int32_t node = AddDrawNode(entry);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawMesh, 80);
    Put(at, matrix);
    Put(at, entry.materialSlot);
    Put(at, int16_t(subMesh));
    Put(at, int16_t(pass));
    Put(at, sheet);
    Put(at, node);
}

// Has no renderer or mesh, so it adds no draw node. The pass takes a full 32 bits here, unlike in
// the mesh draws; the payload is a 64-byte matrix and six words, 88 bytes.
void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int pass, int topology,
                                               int vertexCount, int instanceCount, ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterialSlot(materialID);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawProcedural, 88);
    Put(at, matrix);
    Put(at, material);
    Put(at, int32_t(pass));
    Put(at, int32_t(topology));
    Put(at, int32_t(vertexCount));
    Put(at, int32_t(instanceCount));
    Put(at, sheet);
}

// The byte count is written ahead of the values because this record has no fixed size: four floats
// make 12 + 16 = 28 bytes of payload. A count that is not a multiple of 4 is fine, as the next
// record aligns itself.
void RenderingCommandBuffer::AddSetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* values,
                                                     int32_t byteCount)
{
    // A negative count would turn into a huge size_t; as 0 it gives a record with just its three
    // header words.
    if (byteCount < 0)
        byteCount = 0;
    uint8_t* at = BeginRecord(kRenderCommandSetComputeValueParam, 12 + size_t(byteCount));
    Put(at, computeShaderID);
    Put(at, nameID);
    Put(at, byteCount);
    if (byteCount != 0)
        std::memcpy(at, values, size_t(byteCount));
}

// The texture goes in by instance ID, without a side-table slot, and in the order ID, type, name,
// which is not the order of CommandTargetRef.
void RenderingCommandBuffer::AddSetComputeTextureParam(int32_t computeShaderID, int kernel, int32_t nameID,
                                                       const RenderTargetIdentifier& texture, int mipLevel)
{
    uint8_t* at = BeginRecord(kRenderCommandSetComputeTextureParam, 28);
    Put(at, computeShaderID);
    Put(at, int32_t(kernel));
    Put(at, nameID);
    Put(at, texture.instanceID);
    Put(at, texture.type);
    Put(at, texture.nameID);
    Put(at, int32_t(mipLevel));
}

void RenderingCommandBuffer::AddSetComputeBufferParam(int32_t computeShaderID, int kernel, int32_t nameID,
                                                      int32_t bufferHandle)
{
    uint8_t* at = BeginRecord(kRenderCommandSetComputeBufferParam, 16);
    Put(at, computeShaderID);
    Put(at, int32_t(kernel));
    Put(at, nameID);
    Put(at, bufferHandle);
}

// Shares its record type with the indirect form. This one leaves the two argument words zero; the
// indirect one leaves the three group counts zero and fills the argument words.
void RenderingCommandBuffer::AddDispatchCompute(int32_t computeShaderID, int kernel, int groupsX, int groupsY,
                                                int groupsZ)
{
    uint8_t* at = BeginRecord(kRenderCommandDispatchCompute, 28);
    Put(at, computeShaderID);
    Put(at, int32_t(kernel));
    Put(at, int32_t(groupsX));
    Put(at, int32_t(groupsY));
    Put(at, int32_t(groupsZ));
    Put(at, int32_t(0));
    Put(at, int32_t(0));
}

void RenderingCommandBuffer::AddDispatchComputeIndirect(int32_t computeShaderID, int kernel, int32_t argumentsHandle,
                                                        uint32_t argumentsOffset)
{
    uint8_t* at = BeginRecord(kRenderCommandDispatchCompute, 28);
    Put(at, computeShaderID);
    Put(at, int32_t(kernel));
    Put(at, int32_t(0));
    Put(at, int32_t(0));
    Put(at, int32_t(0));
    Put(at, argumentsHandle);
    Put(at, int32_t(argumentsOffset));
}

// Same size and layout as DrawProcedural, with the argument buffer's handle and offset in place of
// the vertex and instance counts.
void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int pass,
                                                       int topology, int32_t argumentsHandle, uint32_t argumentsOffset,
                                                       ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterialSlot(materialID);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawProceduralIndirect, 88);
    Put(at, matrix);
    Put(at, material);
    Put(at, int32_t(pass));
    Put(at, int32_t(topology));
    Put(at, argumentsHandle);
    Put(at, int32_t(argumentsOffset));
    Put(at, sheet);
}

void RenderingCommandBuffer::AddDrawMeshInstancedIndirect(int32_t meshID, int subMesh, int32_t materialID, int pass,
                                                          int32_t argumentsHandle, uint32_t argumentsOffset,
                                                          ShaderPropertySheet* properties)
{
    DrawNodeEntry entry;
    entry.meshID = meshID;
    entry.materialSlot = AddMaterialSlot(materialID);
    const int32_t node = AddDrawNode(entry);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawMeshInstancedIndirect, 24);
    Put(at, entry.materialSlot);
    Put(at, int16_t(subMesh));
    Put(at, int16_t(pass));
    Put(at, argumentsHandle);
    Put(at, int32_t(argumentsOffset));
    Put(at, sheet);
    Put(at, node);
}

// Builds the sheet itself instead of calling AddSheet, since the per-instance arrays must go into
// the copy and the caller's block must stay unchanged. The sheet exists even when no properties
// are given.
void RenderingCommandBuffer::AddDrawMeshInstanced(int32_t meshID, int subMesh, int32_t materialID, int pass,
                                                  const Matrix4x4f* matrices, int count,
                                                  const ShaderPropertySheet* properties)
{
    static const FastPropertyName kObjectToWorld("kolvi_ObjectToWorldArray");
    static const FastPropertyName kWorldToObject("kolvi_WorldToObjectArray");
    // Must come before the count sizes the inverse array and the loop: 2000 matrices are cut to
    // the first 1023, and a negative count becomes 0. With 0 the record is still added, but its
    // sheet gets no matrix arrays.
    count = std::max(0, std::min(count, kMaxInstancedDrawCount));
    DrawNodeEntry entry;
    entry.meshID = meshID;
    entry.materialSlot = AddMaterialSlot(materialID);
    // Marks the mesh as drawn instanced, so that its render node is prepared that way.
    entry.flags = 1;
    const int32_t node = AddDrawNode(entry);
    ShaderPropertySheet* instances = properties != nullptr
                                         ? KOLVI_NEW(ShaderPropertySheet, m_Label)(m_Label, *properties)
                                         : KOLVI_NEW(ShaderPropertySheet, m_Label)(m_Label);
    std::vector<Matrix4x4f> inverses(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        Matrix4x4f::Invert_General3D(matrices[i], inverses[size_t(i)]);
    if (count > 0)
    {
        instances->SetArray(kObjectToWorld, kShaderPropMatrix, matrices, count);
        instances->SetArray(kWorldToObject, kShaderPropMatrix, inverses.data(), count);
    }
    // The buffer takes over the reference made with the sheet, so there is no Retain here;
    // ClearCommands releases it.
    m_Sheets.push_back(instances);
    const int32_t sheet = int32_t(m_Sheets.size() - 1);
    uint8_t* at = BeginRecord(kRenderCommandDrawMeshInstanced, 16);
    Put(at, entry.materialSlot);
    Put(at, int16_t(subMesh));
    Put(at, int16_t(pass));
    Put(at, sheet);
    Put(at, node);
}

// The address comes first so that it lies on the 8-byte boundary. It is widened to 64 bits, which
// keeps the payload at 8 + 64 + 24 = 96 bytes whatever the pointer size. No reference is taken on
// the index buffer.
void RenderingCommandBuffer::AddDrawProceduralIndexed(const ComputeBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                      int32_t materialID, int pass, int topology, int indexCount,
                                                      int instanceCount, ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterialSlot(materialID);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawProceduralIndexed, 96);
    Put(at, uint64_t(reinterpret_cast<uintptr_t>(indexBuffer)));
    Put(at, matrix);
    Put(at, material);
    Put(at, int32_t(pass));
    Put(at, int32_t(topology));
    Put(at, int32_t(indexCount));
    Put(at, int32_t(instanceCount));
    Put(at, sheet);
}

void RenderingCommandBuffer::AddDrawProceduralIndexedIndirect(const ComputeBuffer* indexBuffer,
                                                              const Matrix4x4f& matrix, int32_t materialID, int pass,
                                                              int topology, int32_t argumentsHandle,
                                                              uint32_t argumentsOffset, ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterialSlot(materialID);
    const int32_t sheet = AddSheet(properties);
    uint8_t* at = BeginRecord(kRenderCommandDrawProceduralIndexedIndirect, 96);
    Put(at, uint64_t(reinterpret_cast<uintptr_t>(indexBuffer)));
    Put(at, matrix);
    Put(at, material);
    Put(at, int32_t(pass));
    Put(at, int32_t(topology));
    Put(at, argumentsHandle);
    Put(at, int32_t(argumentsOffset));
    Put(at, sheet);
}

// The fields take 20 of the 24 bytes; the last 4 stay zero.
void RenderingCommandBuffer::AddCopyCounterValue(const ComputeBuffer* source, const ComputeBuffer* destination,
                                                 uint32_t destinationOffset)
{
    uint8_t* at = BeginRecord(kRenderCommandCopyCounterValue, 24);
    Put(at, uint64_t(reinterpret_cast<uintptr_t>(source)));
    Put(at, uint64_t(reinterpret_cast<uintptr_t>(destination)));
    Put(at, int32_t(destinationOffset));
}

void RenderingCommandBuffer::AddSetRandomWriteBuffer(int index, const ComputeBuffer* buffer, bool keepCounter)
{
    uint8_t* at = BeginRecord(kRenderCommandSetRandomWriteBuffer, 16);
    Put(at, int32_t(index));
    Put(at, uint8_t(keepCounter ? 1 : 0));
    // Skips to offset 8 after the 4-byte index and the 1-byte flag. As the payload itself starts
    // at a multiple of 8, the address is then aligned too.
    at += 3;
    Put(at, uint64_t(reinterpret_cast<uintptr_t>(buffer)));
}

void RenderingCommandBuffer::AddSetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace,
                                                int depthSlice)
{
    uint8_t* at = BeginRecord(kRenderCommandSetRenderTarget, 28);
    // Takes 12 of the 28 bytes; the three ints and four action bytes below fill the other 16.
    PutTargetRef(at, target, true);
    Put(at, int32_t(mipLevel));
    Put(at, int32_t(cubeFace));
    Put(at, int32_t(depthSlice));
    // Load and store actions the binding keeps (no 2 / 3 given).
    Put(at, uint8_t(0));
    Put(at, uint8_t(0));
    Put(at, uint8_t(0));
    Put(at, uint8_t(0));
}

// The type word is the whole record. The pointer BeginRecord returns has no bytes behind it and is
// not used.
void RenderingCommandBuffer::AddClearRandomWriteTargets()
{
    BeginRecord(kRenderCommandClearRandomWriteTargets, 0);
}

void RenderingCommandBuffer::AddSetViewport(int x, int y, int width, int height)
{
    uint8_t* at = BeginRecord(kRenderCommandSetViewport, 16);
    // The order in the braces is the order in the record: x, y, width, height.
    for (int value : {x, y, width, height})
        Put(at, int32_t(value));
}

void RenderingCommandBuffer::AddEnableScissor(int x, int y, int width, int height)
{
    uint8_t* at = BeginRecord(kRenderCommandEnableScissor, 16);
    for (int value : {x, y, width, height})
        Put(at, int32_t(value));
}

void RenderingCommandBuffer::AddDisableScissor()
{
    BeginRecord(kRenderCommandDisableScissor, 0);
}

// Source and destination are both slot, type and name, 12 bytes each, but the source slot indexes
// the source table and the destination slot the render target table. The payload is 12 + 12 + 8 +
// 16 + 8 = 56 bytes.
void RenderingCommandBuffer::AddBlit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                     int32_t materialID, int pass, float scaleX, float scaleY, float offsetX,
                                     float offsetY)
{
    const int32_t material = AddMaterialSlot(materialID);
    const int32_t sourceSlot = AddSourceTexture(source.instanceID);
    uint8_t* at = BeginRecord(kRenderCommandBlit, 56);
    Put(at, sourceSlot);
    Put(at, source.type);
    Put(at, source.nameID);
    PutTargetRef(at, destination, true);
    Put(at, material);
    Put(at, int16_t(pass));
    // Fills the word after the 16-bit pass, so that the four floats start at a multiple of 4.
    Put(at, int16_t(0));
    for (float value : {scaleX, scaleY, offsetX, offsetY})
        Put(at, value);
    Put(at, int32_t(0));
    Put(at, int32_t(0));
}

void RenderingCommandBuffer::AddClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth,
                                                  int stencil)
{
    uint8_t* at = BeginRecord(kRenderCommandClearRenderTarget, 28);
    for (int i = 0; i < 4; ++i)
        Put(at, color[i]);
    Put(at, depth);
    // Clear flags: 1 colour, 2 depth (and stencil with it).
    Put(at, int32_t((clearColor ? 1 : 0) | (clearDepth ? 6 : 0)));
    Put(at, int32_t(stencil));
}

// The descriptor must have 12 readable elements, as the array bound in the parameter is not
// enforced. The fields end at 4 + 48 + 4 + 1 = 57 bytes, and the last 3 of the 60 stay zero.
void RenderingCommandBuffer::AddGetTemporaryRT(int32_t nameID, const int32_t descriptor[12], int filterMode)
{
    uint8_t* at = BeginRecord(kRenderCommandGetTemporaryRT, 60);
    Put(at, nameID);
    for (int i = 0; i < 12; ++i)
        Put(at, descriptor[i]);
    Put(at, int32_t(filterMode));
    Put(at, uint8_t(0));
}

void RenderingCommandBuffer::AddReleaseTemporaryRT(int32_t nameID)
{
    uint8_t* at = BeginRecord(kRenderCommandReleaseTemporaryRT, 4);
    Put(at, nameID);
}

void RenderingCommandBuffer::AddSetGlobalFloat(int32_t nameID, float value)
{
    uint8_t* at = BeginRecord(kRenderCommandSetGlobalFloat, 8);
    Put(at, nameID);
    Put(at, value);
}

void RenderingCommandBuffer::AddSetGlobalVector(int32_t nameID, const float value[4])
{
    uint8_t* at = BeginRecord(kRenderCommandSetGlobalVector, 20);
    Put(at, nameID);
    for (int i = 0; i < 4; ++i)
        Put(at, value[i]);
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    uint8_t* at = BeginRecord(kRenderCommandSetGlobalMatrix, 68);
    Put(at, nameID);
    Put(at, value);
}

void RenderingCommandBuffer::AddSetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture)
{
    const int32_t slot = AddSourceTexture(texture.instanceID);
    uint8_t* at = BeginRecord(kRenderCommandSetGlobalTexture, 16);
    Put(at, nameID);
    Put(at, slot);
    // A texture named by its object is set as it is; built-in and temporary ones resolve.
    Put(at, texture.type == kBuiltinRenderTextureNone && texture.nameID == -1 ? int32_t(-1) : texture.type);
    Put(at, texture.nameID);
}

void RenderingCommandBuffer::AddSetShaderKeyword(int keyword, bool enable)
{
    uint8_t* at = BeginRecord(kRenderCommandSetShaderKeyword, 8);
    Put(at, int32_t(keyword));
    Put(at, uint8_t(enable ? 1 : 0));
}

// The record holds the projection first, the reverse of the parameter order. Swapping the two
// matrices would still compile and fill the same 128 bytes. After the two flag bytes, 2 bytes stay
// zero.
void RenderingCommandBuffer::AddSetViewProjectionMatrices(const Matrix4x4f& view, const Matrix4x4f& projection)
{
    uint8_t* at = BeginRecord(kRenderCommandSetViewProjectionMatrices, 132);
    Put(at, projection);
    Put(at, view);
    Put(at, uint8_t(1));
    Put(at, uint8_t(1));
}

void RenderingCommandBuffer::AddSetGlobalDepthBias(float bias, float slopeBias)
{
    uint8_t* at = BeginRecord(kRenderCommandSetGlobalDepthBias, 8);
    Put(at, bias);
    Put(at, slopeBias);
}

// The 1-byte payload leaves the stream off a multiple of 4: recorded first, it ends at byte 5 and
// the next type word goes to 8.
void RenderingCommandBuffer::AddSetInvertCulling(bool invert)
{
    uint8_t* at = BeginRecord(kRenderCommandSetInvertCulling, 1);
    Put(at, uint8_t(invert ? 1 : 0));
}

// Names the texture by instance ID in the record itself, with no entry in a side table.
void RenderingCommandBuffer::AddGenerateMips(int32_t renderTextureID)
{
    uint8_t* at = BeginRecord(kRenderCommandGenerateMips, 4);
    Put(at, renderTextureID);
}

// Replaces whatever service was set before; that one is not remembered, so the uninstall cannot
// bring it back.
void InstallCommandBufferDeviceService()
{
    CommandBufferPluginService::Set(&s_PluginCommandBufferEvents);
}

void UninstallCommandBufferDeviceService()
{
    // Compares addresses, so calling this twice, or without an install, changes nothing.
    if (&CommandBufferPluginService::Get() == &s_PluginCommandBufferEvents)
        CommandBufferPluginService::Set(nullptr);
}

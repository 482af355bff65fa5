// The replay of a RenderingCommandBuffer's stream on the current device, with the save and
// restore of the device state its commands may change.
//
// Every record is read through a bounded cursor: a payload that would end past the stream
// ends the replay with a message, and a slot, sheet or draw entry outside its table skips
// the record with a message (both once per text). Compute buffers that records carry by
// address (index buffers, counter copies, random-write buffers) are used only when a live
// buffer is at that address (the address is compared, never read); other pointer-bearing
// records (fences, plug-in callbacks, read-back callbacks) are never dereferenced: no
// recording call writes them, so a stream holding one did not come from this process's
// recorder. Arguments buffers are named by compute buffer ID and looked up when the record
// runs; their arguments must lie inside the buffer.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/Graphics/ImageBlit.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Batching/InstancingProps.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Billboard/BillboardCameraParams.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace CommandBufferExecuteDetail
{
    // What step 1 saves and step 5 restores.
    struct SavedDeviceState
    {
        float depthBias = 0, slopeDepthBias = 0;
        bool scissorEnabled = false;
        RectInt scissor;
        Matrix4x4f view, world, projection;
        // Number of filled entries in colors and colorTextures, capped at 8 by Save. With zero
        // entries Restore does not rebind anything, so the targets stay as the commands left them.
        int colorCount = 0;
        RenderSurfaceHandle colors[8];
        RenderSurfaceHandle depth;
        // Entry i belongs to the surface in colors[i]; both arrays go to
        // RenderTexture::SetActiveSurfaces together, so they must stay in step. The pointers are
        // borrowed: nothing here keeps the textures alive during the replay.
        RenderTexture* colorTextures[8] = {};
        int cubeFace = -1;
    };
} // namespace CommandBufferExecuteDetail

namespace
{

    // Messages are told apart by their full text, so a bad slot 7 and a bad slot 8 in the same
    // buffer give two messages, while the same buffer replayed every frame gives one. Anything
    // that changes on each replay, such as a frame number, should stay out of the text.
    void LogOnce(const core::string& text, int mode = kLogMessageFlagScriptingError)
    {
        LogStringOnce(text.c_str(), mode);
    }

    // Needed because the names go to a %s format, where a null pointer is undefined behaviour. The
    // previous command's name is null while the first record of a stream is being handled.
    const char* NameOrNull(const char* name)
    {
        return name != nullptr ? name : "(null)";
    }

    // Reads one record's payload; every read is checked against the payload's end.
    class PayloadReader
    {
      public:
        PayloadReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
        // A value that does not fit comes back as zero, and the cursor moves on regardless, so it
        // ends up past the end and every later read gives zero too. With a 6-byte payload, a first
        // int32_t is read at 0, a second needs 4 + 4 = 8 bytes and yields 0 with m_At at 8. The
        // copy through memcpy matters because 64-bit values and matrices need not be suitably
        // aligned in the stream.
        template <class T> T Read()
        {
            T value{};
            if (m_At + sizeof(T) <= m_Size)
                std::memcpy(&value, m_Data + m_At, sizeof(T));
            m_At += sizeof(T);
            return value;
        }
        // Steps over padding bytes, or over data the caller took through Here. No check happens
        // here; the next Read notices when the cursor has left the payload.
        void Skip(size_t bytes) { m_At += bytes; }
        // Gives direct access to the bytes at the cursor, for blocks whose size is not a fixed
        // type. There is no bounds check, so the caller depends on Run having verified that the
        // whole payload lies in the stream. The pointer goes into the buffer's stream and is valid
        // only while that stream is unchanged.
        const uint8_t* Here() const { return m_Data + m_At; }
        // The comparison comes first because m_At may be past m_Size after a failed read, and the
        // unsigned subtraction would then wrap to a huge number.
        size_t Remaining() const { return m_At <= m_Size ? m_Size - m_At : 0; }

      private:
        const uint8_t* m_Data;
        size_t m_Size;
        size_t m_At = 0;
    };

    using CommandBufferExecuteDetail::SavedDeviceState;

    // Brings the values derived from the camera matrices back in line with the device: the clip
    // planes and the billboard parameters. It reads the view matrix from the device, so it must
    // run after the matrices are set. SetViewProjection calls it after a change and Restore calls
    // it once the saved matrices are back.
    void RecomputeCameraValues(GfxDevice& device, ShaderPassContext& context)
    {
        SetDeviceCameraClipPlanes(device);
        const Matrix4x4f& view = device.GetViewMatrix();
        Matrix4x4f cameraToWorld;
        // The inverse of the view matrix maps camera space to world space, so its translation is
        // the camera's position in the world, which the billboard parameters need.
        Matrix4x4f::Invert_General3D(view, cameraToWorld);
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Without quality settings the billboards do not face the camera position, the same as
        // with the setting turned off. The call also takes the context's keywords, so they can
        // change here as well as the built-in values.
        SetBillboardCameraParams(context.keywords, device.GetBuiltinParamValues(),
                                 quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition, view,
                                 cameraToWorld.GetPosition());
    }
} // namespace

// Replays one stream once. Run saves the device state, walks the records and hands each to
// Perform, which picks the handler by m_Type; handlers note in the m_...Changed flags and the
// shadow fields what Restore has to undo. Those members start at their defaults and are not reset
// by Run, so each replay needs a new object, as Execute makes.
class RenderingCommandBufferExecutor
{
  public:
    // Only binds references; the device is untouched until Run. GetGfxDevice is called here, so a
    // device must already exist, which Execute checks before it builds the object.
    RenderingCommandBufferExecutor(RenderingCommandBuffer& buffer, RenderingCommandBufferState& state,
                                   ShaderPassContext& context, int queueType)
        : m_Buffer(buffer), m_State(state), m_Context(context), m_Device(GetGfxDevice()), m_QueueType(queueType)
    {
    }

    void Run(uint32_t flags);

  private:
    // A slot, sheet or entry outside its table: the record is skipped with a message.
    void OutsideTable(const char* what, int index)
    {
        // Uses m_Type for the command's name, so it gives the right name only while the record is
        // being performed.
        LogOnce(Format("RenderingCommandBuffer: %s %d of command %s is outside the tables of '%s'", what, index,
                       NameOrNull(GetRenderCommandName(m_Type)), m_Buffer.GetName().c_str()));
    }
    // Reached from Perform's default branch: the type number is in range but no handler takes it.
    // The replay goes on with the next record, since Run knows the payload size from the type and
    // not from the handler.
    void NotAvailable()
    {
        LogOnce(Format("RenderingCommandBuffer: command %s is not available here and was skipped (%s)",
                       NameOrNull(GetRenderCommandName(m_Type)), m_Buffer.GetName().c_str()),
                kLogMessageFlagScriptingWarning);
    }
    // Must pass before a slot is used to ask the state for a material, shader or shared data. A
    // command whose material is optional, such as Blit, has to test for -1 itself before calling
    // this.
    bool CheckMaterialSlot(int slot)
    {
        if (m_State.IsMaterialSlotInTable(slot))
            return true;
        OutsideTable("material slot", slot);
        return false;
    }
    // Index -1 means the draw has no property sheet: the result is true with out null, so callers
    // must tell "no sheet" from "bad sheet" by the return value and not by the pointer. With three
    // sheets, 0 to 2 give a sheet, while 3 or -2 log a message and return false.
    bool CheckSheet(int sheet, ShaderPropertySheet*& out)
    {
        out = nullptr;
        if (sheet == -1)
            return true;
        const std::vector<ShaderPropertySheet*>& sheets = m_Buffer.GetPropertySheets();
        if (sheet < 0 || size_t(sheet) >= sheets.size())
        {
            OutsideTable("property sheet", sheet);
            return false;
        }
        out = sheets[size_t(sheet)];
        return true;
    }
    // A true result only says that the entry exists. The entry may still have a negative node
    // index or no mesh, and the draw handlers test for that separately.
    bool CheckEntry(int entry)
    {
        if (m_State.IsDrawEntryInTable(entry))
            return true;
        OutsideTable("draw entry", entry);
        return false;
    }
    // The slot's texture; false (skip) for a slot outside its table that is not -1.
    bool SourceSlot(int slot, Texture*& out)
    {
        // Slot -1 is valid and leaves out null: the record then names its texture by built-in type
        // and name ID, which the caller resolves with GetAndCheckRT.
        out = nullptr;
        if (slot == -1)
            return true;
        if (!m_State.IsSourceSlotInTable(slot))
        {
            OutsideTable("texture slot", slot);
            return false;
        }
        out = m_State.GetSourceTexture(slot);
        return true;
    }
    // The same contract as SourceSlot, but against the state's table of render targets. The two
    // tables are indexed separately, so a slot number from one must not be looked up in the other.
    bool TargetSlot(int slot, Texture*& out)
    {
        out = nullptr;
        if (slot == -1)
            return true;
        if (!m_State.IsTargetSlotInTable(slot))
        {
            OutsideTable("texture slot", slot);
            return false;
        }
        out = m_State.GetRenderTargetTexture(slot);
        return true;
    }
    // The type test must precede the static_cast, which does not check anything. Null and textures
    // of other kinds both give null, so a caller that must tell them apart has to look at the
    // texture itself.
    RenderTexture* AsRenderTexture(Texture* texture)
    {
        return texture != nullptr && texture->IsRenderTexture() ? static_cast<RenderTexture*>(texture) : nullptr;
    }

    // Applies the material's passes for a draw; calls draw(passResult) for each applied one.
    template <class Draw>
    void ForEachPass(int materialSlot, int pass, const char* commandName, ShaderPropertySheet* sheet, Draw draw,
                     int extraKeyword = -1);
    // The buffer of an arguments handle with room for `bytes` at `offset`; null (after a
    // message) otherwise.
    ComputeBuffer* ArgumentsBuffer(int32_t handle, int32_t offset, uint32_t bytes);
    // The live compute buffer a record carries by address (after a message when there is
    // none; null without one).
    ComputeBuffer* CarriedBuffer(uint64_t address, const char* what);
    // The index buffer of an indexed procedural draw: a live buffer of 16- or 32-bit elements.
    ComputeBuffer* IndexBuffer(uint64_t address);
    void DrawProceduralIndirect(PayloadReader& r, bool indexed);
    void DrawMeshInstanced(PayloadReader& r);
    void DrawMeshInstancedIndirect(PayloadReader& r);
    void CopyCounterValue(PayloadReader& r);
    void SetRandomWriteBuffer(PayloadReader& r);

    void DrawRenderer(PayloadReader& r);
    void DrawMesh(PayloadReader& r);
    void DrawProcedural(PayloadReader& r, bool indexed);
    // The checks every procedural draw makes: its material slot, sheet, material and topology.
    bool CheckProceduralDraw(int32_t materialSlot, int32_t sheetIndex, ShaderPropertySheet*& sheet, int topology);
    void SetRenderTarget(PayloadReader& r);
    void SetRTBuffers(PayloadReader& r);
    void SetRandomWriteTexture(PayloadReader& r);
    void CopyTextureCommand(PayloadReader& r);
    void Blit(PayloadReader& r);
    void GetTemporaryRT(PayloadReader& r);
    void SetGlobalTexture(PayloadReader& r);
    void SetViewProjection(PayloadReader& r);
    void SetShadowSamplingMode(PayloadReader& r);
    void IncrementUpdateCount(PayloadReader& r);
    void Compute(PayloadReader& r);

    void Perform(PayloadReader& r);
    void Save();
    void Restore();

    // The references are borrowed: buffer, state, context and device must outlive the executor.
    // Execute ensures it for the state by declaring it just before the executor in the same block.
    RenderingCommandBuffer& m_Buffer;
    RenderingCommandBufferState& m_State;
    ShaderPassContext& m_Context;
    GfxDevice& m_Device;
    // The queue the whole replay runs on. Any value other than the graphics queue makes Run switch
    // the device to it and warn about commands not suited to async compute.
    int m_QueueType;
    // Type of the record being performed, set by Run before Perform. The shared handlers and
    // messages read it: Compute switches on it, and ArgumentsBuffer and CarriedBuffer name the
    // command from it.
    int m_Type = -1;
    SavedDeviceState m_Saved;
    // Set by SetRenderTarget, SetRTBuffers and Blit. A new command that binds other targets must
    // set it too, or Restore will leave its targets bound after the replay.
    bool m_TargetsChanged = false;
    // Set when a record enables or disables the scissor, so that Restore touches the scissor only
    // after such a record.
    bool m_ScissorChanged = false;
    // The depth texture whose sampling mode a record changed, or null. Borrowed; Restore sets its
    // sampling mode to 0 and gives it m_ShadowFilterMode.
    RenderTexture* m_ShadowTexture = nullptr;
    int m_ShadowFilterMode = 0;
    // The context's flag as it was before this replay. It is kept instead of assuming false, so
    // that a replay started while another one is running does not clear the outer one's flag.
    bool m_SavedExecuting = false;
};

// Takes the snapshot Restore works from, so it must run before the first record and before the
// queue type changes. It also marks the context as executing a command buffer for as long as the
// replay lasts.
void RenderingCommandBufferExecutor::Save()
{
    m_Device.GetGlobalDepthBias(m_Saved.depthBias, m_Saved.slopeDepthBias);
    m_Saved.scissorEnabled = m_Device.IsScissorEnabled();
    m_Saved.scissor = m_Device.GetScissorRect();
    m_Saved.view = m_Device.GetViewMatrix();
    m_Saved.world = m_Device.GetWorldMatrix();
    m_Saved.projection = m_Device.GetProjectionMatrix();
    // The cap keeps the loop below inside the eight-entry arrays of SavedDeviceState, whatever
    // count the device reports.
    m_Saved.colorCount = std::min(m_Device.GetActiveRenderTargetCount(), 8);
    for (int i = 0; i < m_Saved.colorCount; ++i)
    {
        m_Saved.colors[i] = m_Device.GetActiveRenderColorSurface(i);
        m_Saved.colorTextures[i] = RenderTexture::GetActive(i);
    }
    m_Saved.depth = m_Device.GetActiveRenderDepthSurface();
    m_Saved.cubeFace = m_Device.GetActiveCubemapFace();
    m_SavedExecuting = m_Context.executingCommandBuffer;
    m_Context.executingCommandBuffer = true;
}

// Puts the saved state back. The depth bias and the three matrices are always set, while targets,
// scissor and shadow texture are handled only if a record changed them. Shader properties and
// keywords that records set in the context are not part of the snapshot, so they remain in effect
// after the replay.
void RenderingCommandBufferExecutor::Restore()
{
    if (m_ShadowTexture != nullptr)
    {
        m_ShadowTexture->SetShadowSamplingMode(0);
        m_ShadowTexture->SetFilterMode(m_ShadowFilterMode);
    }
    if (m_TargetsChanged && m_Saved.colorCount > 0)
        RenderTexture::SetActiveSurfaces(m_Saved.colorCount, m_Saved.colors, m_Saved.depth, m_Saved.colorTextures, 0,
                                         m_Saved.cubeFace, 0, 0);
    m_Context.executingCommandBuffer = m_SavedExecuting;
    m_Device.SetGlobalDepthBias(m_Saved.depthBias, m_Saved.slopeDepthBias);
    // The two cases are needed because the saved rectangle has a meaning only if the scissor was
    // on: setting it is what enables the scissor, so a scissor that was off has to be disabled
    // instead.
    if (m_ScissorChanged)
    {
        if (m_Saved.scissorEnabled)
            m_Device.SetScissorRect(m_Saved.scissor);
        else
            m_Device.DisableScissor();
    }
    // Projection before view is the same order that SetViewProjection uses.
    m_Device.SetProjectionMatrix(m_Saved.projection);
    m_Device.SetViewMatrix(m_Saved.view);
    m_Device.SetWorldMatrix(m_Saved.world);
    // Must come last, since it derives the clip planes and the billboard parameters from the
    // matrices just set on the device.
    RecomputeCameraValues(m_Device, m_Context);
}

// Walks the stream as a chain of records: a type word on a 4-byte boundary, then a payload, for
// some types on an 8-byte boundary. The size of each record must be known before the next one can
// be found, so an unknown type or a size that does not fit ends the walk, while a record that is
// merely unusable is skipped by its handler. What ran before the end stays done, and the state is
// still restored.
void RenderingCommandBufferExecutor::Run(uint32_t flags)
{
    const std::vector<uint8_t>& stream = m_Buffer.GetStream();
    // An empty stream returns before Save, so neither the device nor the context is touched.
    if (stream.empty())
        return;
    // The state is saved on the queue that fired the event, and put back there once the
    // device is on the graphics queue again.
    Save();
    m_Device.SetCommandQueueType(m_QueueType);
    // Only a message: the commands run on the async queue all the same.
    if (m_QueueType != kCommandBufferGraphicsQueue &&
        (m_Buffer.executionFlags & kCommandBufferExecutionAsyncCompute) == 0)
        LogOnce(Format("CommandBuffer '%s' is being executed on an async compute queue but does not have the "
                       "CommandBufferExecutionFlag AsyncCompute. Use CommandBuffer.SetExecutionFlags() to fix this.",
                       m_Buffer.GetName().c_str()));
    const char* previous = nullptr;
    size_t offset = 0;
    while (offset < stream.size())
    {
        // Rounds up to the next multiple of 4, because a payload may end between words: offset 13
        // becomes 16, and 16 stays 16.
        offset = (offset + 3) & ~size_t(3);
        // The type word has to fit as well. With an 18-byte stream and offset 16, 16 + 4 = 20 is
        // past the end and the replay stops.
        if (offset + sizeof(int32_t) > stream.size())
        {
            LogOnce(Format("RenderingCommandBuffer: the stream of '%s' ends inside a command (previous command: %s)",
                           m_Buffer.GetName().c_str(), NameOrNull(previous)));
            break;
        }
        int32_t type;
        std::memcpy(&type, stream.data() + offset, sizeof(type));
        m_Type = type;
        // This must precede any use of the type as an index. The walk cannot go on after an
        // unknown type, because nothing tells how long its payload is.
        if (type < 0 || type >= kRenderCommandTypeCount)
        {
            LogOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %s) in %s", type,
                           NameOrNull(previous), m_Buffer.GetName().c_str()));
            if (m_QueueType != kCommandBufferGraphicsQueue)
                LogOnce(Format("Command buffer %s contains at least one command (command type: %s) that is not "
                               "suitable to be executed in async compute: (previous command: %s)",
                               m_Buffer.GetName().c_str(), "(null)", NameOrNull(previous)));
            break;
        }
        size_t payload = offset + sizeof(int32_t);
        // Alignment is counted from the start of the stream. A record at offset 16 has its type
        // word at 16 to 19; its payload starts at 20, or at 24 for an 8-aligned type.
        if (IsRenderCommandPayload8Aligned(type))
            payload = (payload + 7) & ~size_t(7);
        // A negative size marks a record of variable length. The cast turns it into a huge number
        // here, but the branch below replaces it before it is used.
        size_t size = size_t(GetRenderCommandPayloadSize(type));
        if (GetRenderCommandPayloadSize(type) < 0)
        {
            // Variable records: a count word decides the size.
            if (payload + 12 > stream.size())
                size = 12;
            else if (type == kRenderCommandSetComputeValueParam)
            {
                // The payload holds the compute shader ID at 0, the name ID at 4, the byte count
                // at 8 and the value from 12 on. A count of 16 makes a payload of 28 bytes; a
                // negative one becomes SIZE_MAX, which the check below rejects.
                int32_t bytes;
                std::memcpy(&bytes, stream.data() + payload + 8, sizeof(bytes));
                size = bytes < 0 ? SIZE_MAX : 12 + size_t(bytes);
            }
            else
            {
                int32_t count;
                // Array payloads hold the name ID at 0, the element count at 4 and the elements
                // from 8 on. Perform reads the same count again and passes it on with the data, so
                // this check is what bounds the array there.
                std::memcpy(&count, stream.data() + payload + 4, sizeof(count));
                // Bytes per element: 4 for a float, 16 for a vector of four floats, 64 for a 4x4
                // matrix. Three vectors make 8 + 16 * 3 = 56 bytes. Any other variable type would
                // be taken as a matrix array, so a new one needs its own case here.
                const size_t element = type == kRenderCommandSetGlobalFloatArray    ? 4
                                       : type == kRenderCommandSetGlobalVectorArray ? 16
                                                                                    : 64;
                size = count < 0 ? SIZE_MAX : 8 + element * size_t(count);
            }
        }
        // The order of the tests matters: the subtraction is reached only when payload is not past
        // the end, otherwise the unsigned result would wrap and let a record through. Comparing
        // with the difference also avoids the overflow that payload + size could have.
        if (size == SIZE_MAX || payload > stream.size() || size > stream.size() - payload)
        {
            LogOnce(Format("RenderingCommandBuffer: command %s of '%s' ends past the stream (previous command: %s)",
                           GetRenderCommandName(type), m_Buffer.GetName().c_str(), NameOrNull(previous)));
            break;
        }
        // The reader covers this record's payload alone, so a handler that reads too much gets
        // zeros instead of the bytes of the next record.
        PayloadReader reader(stream.data() + payload, size);
        Perform(reader);
        // Logged after the command has run: the message warns about the command but does not hold
        // it back.
        if (m_QueueType != kCommandBufferGraphicsQueue && !IsRenderCommandAsync(type))
            LogOnce(Format("Command buffer %s contains at least one command (command type: %s) that is not suitable "
                           "to be executed in async compute: (previous command: %s)",
                           m_Buffer.GetName().c_str(), GetRenderCommandName(type), NameOrNull(previous)));
        previous = GetRenderCommandName(type);
        // The next record is found from the computed size and not from how far the handler read.
        // Handlers may therefore return early, in the middle of their payload, without upsetting
        // the walk.
        offset = payload + size;
    }
    // Reached on every way out of the loop, including the breaks, so the device does not stay on
    // the async queue. It has to precede Restore, which sets graphics state.
    if (m_QueueType != kCommandBufferGraphicsQueue)
        m_Device.SetCommandQueueType(kCommandBufferGraphicsQueue);
    // With the flag set, the caller gets the device and the context as the last record left them,
    // including the context's executing flag.
    if ((flags & kCommandBufferExecuteNoRestore) == 0)
        Restore();
}

// Applies each wanted pass of the material's active sub-shader and calls draw once for each pass
// that could be applied. Pass -1 stands for all passes in order; another value selects one. A
// material without a usable shader draws nothing and logs nothing. The callback gets
// ApplyPassWithKeywords' result, which the mesh draws need and the procedural ones ignore.
template <class Draw>
void RenderingCommandBufferExecutor::ForEachPass(int materialSlot, int pass, const char* commandName,
                                                 ShaderPropertySheet* sheet, Draw draw, int extraKeyword)
{
    // A keyword the command adds on top of the material's, for its passes only.
    struct KeywordScope
    {
        ShaderPassContext& context;
        ShaderKeywordSet saved;
        // Restoring in the destructor covers the early returns below too, so the extra keyword
        // cannot leak into later records.
        ~KeywordScope() { context.keywords = saved; }
    } keywordScope{m_Context, m_Context.keywords};
    // Must be on before the passes are applied, because ApplyPassWithKeywords works with the
    // context's keywords.
    if (extraKeyword >= 0)
        m_Context.keywords.Enable(extraKeyword);
    SharedMaterialData* material = m_State.GetSharedMaterialData(materialSlot);
    Shader* shader = m_State.GetShader(materialSlot);
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (material == nullptr || impl == nullptr || impl->GetSubShaderCount() == 0)
        return;
    const SubShader& sub = impl->GetActiveSubShader();
    const int count = sub.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        LogOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName));
        return;
    }
    // A half-open range: with three passes, -1 gives 0 to 3 and so passes 0, 1 and 2, while pass 1
    // gives 1 to 2 and so only pass 1.
    const int first = pass == -1 ? 0 : pass;
    const int last = pass == -1 ? count : pass + 1;
    for (int p = first; p < last; ++p)
    {
        // -1 means that the pass was not applied. It is left out, and the remaining passes are
        // still tried.
        const int applied = material->ApplyPassWithKeywords(m_Context, shader, *sub.GetPass(p), nullptr);
        if (applied == -1)
            continue;
        // The sheet goes to the device after the pass is applied and before its draw, and again
        // for each pass, so that each draw has the sheet's values on top of the pass that was just
        // set up.
        if (sheet != nullptr)
            m_Device.SetShaderPropertiesCopied(*sheet);
        draw(applied);
    }
}

// Draws a renderer through the callback of its node in the queue. The world matrix comes from the
// node, not from the record, so the draw uses the transform the node holds at replay.
void RenderingCommandBufferExecutor::DrawRenderer(PayloadReader& r)
{
    const int32_t materialSlot = r.Read<int32_t>();
    const int subMesh = r.Read<int16_t>();
    const int pass = r.Read<int16_t>();
    const int32_t entry = r.Read<int32_t>();
    if (!CheckEntry(entry) || !CheckMaterialSlot(materialSlot))
        return;
    const int nodeIndex = m_State.GetNodeIndex(entry);
    // Entries are shared between the kinds of draw: one with a mesh belongs to the mesh draws, and
    // a negative node index means that there is no node to draw. Both are skipped without a
    // message.
    if (nodeIndex < 0 || m_State.GetEntryMesh(entry) != nullptr)
        return;
    RenderNodeQueue& queue = m_State.GetNodeQueue();
    const RenderNode& node = queue.GetNode(uint32_t(nodeIndex));
    if (node.drawCallback == nullptr)
        return;
    SetDeviceWorldMatrixAndType(node.worldMatrix, node.transformType);
    // The node's callback takes the slot's index and adds the first sub-mesh of a static
    // batch itself: an index past the batch's slice stays on its last sub-mesh.
    int drawSubMesh = subMesh;
    // With three sub-meshes, index 5 becomes 2. A count of zero turns the limit off and the
    // recorded index is passed on, which also avoids a result of -1.
    if (node.rendererData.subMeshCount != 0 && drawSubMesh >= node.rendererData.subMeshCount)
        drawSubMesh = node.rendererData.subMeshCount - 1;
    ForEachPass(materialSlot, pass, "DrawRenderer", nullptr,
                [&](int applied) { node.drawCallback(node, drawSubMesh, uint32_t(applied)); });
}

// Draws a mesh with the matrix stored in the record. The mesh itself is found through the entry,
// and the entry must also have a node index of zero or more, or the draw is skipped without a
// message.
void RenderingCommandBufferExecutor::DrawMesh(PayloadReader& r)
{
    const Matrix4x4f matrix = r.Read<Matrix4x4f>();
    const int32_t materialSlot = r.Read<int32_t>();
    const int subMesh = r.Read<int16_t>();
    const int pass = r.Read<int16_t>();
    const int32_t sheetIndex = r.Read<int32_t>();
    const int32_t entry = r.Read<int32_t>();
    ShaderPropertySheet* sheet = nullptr;
    if (!CheckEntry(entry) || !CheckMaterialSlot(materialSlot) || !CheckSheet(sheetIndex, sheet))
        return;
    Mesh* mesh = m_State.GetEntryMesh(entry);
    if (m_State.GetNodeIndex(entry) < 0 || mesh == nullptr)
        return;
    // No node supplies a transform type here, so it is worked out from the matrix, once for all
    // passes.
    const int transformType = ComputeTransformType(matrix, 1e-5f);
    ForEachPass(materialSlot, pass, "DrawMesh", sheet,
                [&](int applied) { DrawUtil::DrawMesh(uint32_t(applied), *mesh, subMesh, matrix, transformType); });
}

// Handles both the plain and the indexed record, which differ only by the 8-byte index buffer
// address in front. That address must be read first and only for the indexed kind, or every later
// field would be read 8 bytes off.
void RenderingCommandBufferExecutor::DrawProcedural(PayloadReader& r, bool indexed)
{
    const uint64_t indexAddress = indexed ? r.Read<uint64_t>() : 0;
    const Matrix4x4f matrix = r.Read<Matrix4x4f>();
    const int32_t materialSlot = r.Read<int32_t>();
    const int pass = r.Read<int32_t>();
    const int topology = r.Read<int32_t>();
    const int count = r.Read<int32_t>();
    const int instances = r.Read<int32_t>();
    const int32_t sheetIndex = r.Read<int32_t>();
    ShaderPropertySheet* sheet = nullptr;
    if (!CheckProceduralDraw(materialSlot, sheetIndex, sheet, topology))
        return;
    // Without an index buffer the index count is the vertex count.
    ComputeBuffer* indices = nullptr;
    // An address of zero is accepted and gives a draw without indices. An address that is not zero
    // but has no usable live buffer drops the whole draw, so it does not fall back to the plain
    // form with the wrong count.
    if (indexAddress != 0 && (indices = IndexBuffer(indexAddress)) == nullptr)
        return;
    // Set once before the passes, since neither procedural draw call below takes a matrix.
    SetDeviceWorldMatrixAndType(matrix, 1);
    ForEachPass(materialSlot, pass, indexed ? "DrawProceduralIndexed" : "DrawProcedural", sheet,
                [&](int)
                {
                    if (indices != nullptr)
                        DrawUtil::DrawProceduralIndexed(GfxPrimitiveType(topology), indices->GetBuffer(), count,
                                                        instances, 0);
                    else
                        DrawUtil::DrawProcedural(GfxPrimitiveType(topology), count, instances);
                });
}

// FindLive decides by the address alone, without reading from it. Both tests are needed: a
// ComputeBuffer object can be live and yet have no device buffer, and callers use GetBuffer's
// result without testing it again.
ComputeBuffer* RenderingCommandBufferExecutor::CarriedBuffer(uint64_t address, const char* what)
{
    ComputeBuffer* buffer = ComputeBuffer::FindLive(uintptr_t(address));
    if (buffer == nullptr || buffer->GetBuffer() == nullptr)
    {
        LogOnce(Format("RenderingCommandBuffer: the %s of %s in '%s' is a compute buffer that no longer exists; the "
                       "command was skipped",
                       what, GetRenderCommandName(m_Type), m_Buffer.GetName().c_str()),
                kLogMessageFlagScriptingWarning);
        return nullptr;
    }
    return buffer;
}

ComputeBuffer* RenderingCommandBufferExecutor::IndexBuffer(uint64_t address)
{
    ComputeBuffer* buffer = CarriedBuffer(address, "index buffer");
    // A null buffer skips this test and is returned as null, since CarriedBuffer has already
    // logged why. A stride of 2 or 4 is an element size an index can have; a stride of 12, say,
    // logs a message and gives null.
    if (buffer != nullptr && buffer->GetStride() != 2 && buffer->GetStride() != 4)
    {
        LogOnce(Format("RenderingCommandBuffer: the index buffer of %s in '%s' has %u-byte elements (indices are 2 or "
                       "4 bytes); the command was skipped",
                       GetRenderCommandName(m_Type), m_Buffer.GetName().c_str(), uint32_t(buffer->GetStride())));
        return nullptr;
    }
    return buffer;
}

// Draws many copies of one mesh, with the instance data taken from the property sheet. It goes
// through the passes itself instead of using ForEachPass, because the batcher needs the programs
// that each applied pass selected.
void RenderingCommandBufferExecutor::DrawMeshInstanced(PayloadReader& r)
{
    const int32_t materialSlot = r.Read<int32_t>();
    const int subMesh = r.Read<int16_t>();
    const int pass = r.Read<int16_t>();
    const int32_t sheetIndex = r.Read<int32_t>();
    const int32_t entry = r.Read<int32_t>();
    ShaderPropertySheet* sheet = nullptr;
    if (!CheckEntry(entry) || !CheckMaterialSlot(materialSlot) || !CheckSheet(sheetIndex, sheet))
        return;
    if (sheet == nullptr)
    {
        // The instances live in the sheet: without one there is nothing to draw.
        LogOnce(Format("RenderingCommandBuffer: DrawMeshInstanced of '%s' names no property sheet; the command was "
                       "skipped",
                       m_Buffer.GetName().c_str()),
                kLogMessageFlagScriptingWarning);
        return;
    }
    Mesh* mesh = m_State.GetEntryMesh(entry);
    SharedMaterialData* material = m_State.GetSharedMaterialData(materialSlot);
    Shader* shader = m_State.GetShader(materialSlot);
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    // The material and shader tests that ForEachPass would make are repeated here, as this handler
    // does not go through it.
    if (m_State.GetNodeIndex(entry) < 0 || mesh == nullptr || material == nullptr || impl == nullptr ||
        impl->GetSubShaderCount() == 0)
        return;
    if (!SupportsInstancing())
    {
        LogOnce("RenderingCommandBuffer: DrawMeshInstanced needs a device that draws instanced; the command was "
                "skipped");
        return;
    }
    const SubShader& sub = impl->GetActiveSubShader();
    const int count = sub.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        LogOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, "DrawMeshInstanced"));
        return;
    }
    // The mesh as a draw record: its buffers (uploading what is pending), format and data.
    MeshRenderingData data = {};
    // These tests must stay in front of AcquireSharedMeshData: a return from here has nothing to
    // release yet.
    if (!mesh->GetVertexStreamLayout(data.buffers, nullptr) || mesh->GetVertexFormat() == nullptr)
        return;
    // Acquired once for all passes and released after the loop. Code added in between must not
    // return early, or the shared mesh data stays held.
    data.sharedMesh = mesh->AcquireSharedMeshData();
    data.vertexFormat = mesh->GetVertexFormat();
    data.indexStride = data.sharedMesh->GetIndexSize();
    struct KeywordScope
    {
        ShaderPassContext& context;
        ShaderKeywordSet saved;
        ~KeywordScope() { context.keywords = saved; }
    } keywordScope{m_Context, m_Context.keywords};
    // Comes before the loop so that each pass is applied with the instancing keywords on. The
    // scope above puts the old set back when the function ends.
    SetInstancingKeywords(m_Context.keywords, kInstancingKeywordsInstanced);
    const int first = pass == -1 ? 0 : pass;
    const int last = pass == -1 ? count : pass + 1;
    for (int p = first; p < last; ++p)
    {
        // Filled by ApplyPassWithKeywords with the programs of the pass. The array is cleared for
        // each pass, so an entry that stays null means no program there and is carried into
        // parameters as null.
        ShaderSubProgram* programs[6] = {};
        const int applied = material->ApplyPassWithKeywords(m_Context, shader, *sub.GetPass(p), programs);
        if (applied == -1)
            continue;
        const GpuProgramParamRecord* parameters[6] = {};
        for (int i = 0; i < 6; ++i)
            parameters[i] = programs[i] != nullptr ? programs[i]->GetParametersPtr() : nullptr;
        InstancingBatcher batcher;
        batcher.Setup(parameters);
        InstancingPreparedDraw draw;
        // A pass is left out if its programs do not make the batcher active or if the sub-mesh
        // cannot be prepared. The test comes after Setup, which is what the batcher's answer
        // depends on.
        if (!batcher.IsActive() || !PrepareSubMeshDraw(data, m_Device, uint32_t(applied), subMesh, draw))
            continue;
        // The instances' own matrices place them; the device's world matrix is the identity.
        SetDeviceWorldMatrixAndType(Matrix4x4f::identity, 0);
        InstancedDrawBuiltins builtins(*sheet);
        batcher.RenderMeshInstanced(draw, *sheet, builtins, -1, &material->properties);
    }
    m_Device.ReleaseSharedMeshData(data.sharedMesh);
}

// Copies a buffer's counter into another buffer at a byte offset. The destination is looked up
// only when the source exists, so a record with two dead buffers logs one message.
void RenderingCommandBufferExecutor::CopyCounterValue(PayloadReader& r)
{
    const uint64_t sourceAddress = r.Read<uint64_t>();
    const uint64_t destinationAddress = r.Read<uint64_t>();
    const int32_t offset = r.Read<int32_t>();
    ComputeBuffer* source = CarriedBuffer(sourceAddress, "source");
    ComputeBuffer* destination = source != nullptr ? CarriedBuffer(destinationAddress, "destination") : nullptr;
    if (source == nullptr || destination == nullptr)
        return;
    // The counter takes 4 bytes. In a 16-byte destination, offset 12 is the last that fits, as 12
    // + 4 = 16; offset 16 would end at 20 and is refused, as are 6, which is not a multiple of 4,
    // and negative values. The sign is tested first because the cast to uint64_t would turn a
    // negative offset into a huge one.
    if (offset < 0 || offset % 4 != 0 || uint64_t(offset) + 4 > destination->GetCount() * destination->GetStride())
    {
        LogOnce(Format("RenderingCommandBuffer: CopyCounterValue of '%s' writes at offset %d, outside its destination "
                       "(%u bytes) or not a multiple of 4; the command was skipped",
                       m_Buffer.GetName().c_str(), offset,
                       uint32_t(destination->GetCount() * destination->GetStride())));
        return;
    }
    ComputeBuffer::CopyCount(source, destination, uint32_t(offset));
}

void RenderingCommandBufferExecutor::SetRandomWriteBuffer(PayloadReader& r)
{
    const int index = r.Read<int32_t>();
    const bool keepCounter = r.Read<uint8_t>() != 0;
    // The index takes 4 bytes and the flag 1, so 3 bytes of padding bring the address to payload
    // offset 8.
    r.Skip(3);
    const uint64_t address = r.Read<uint64_t>();
    ComputeBuffer* buffer = CarriedBuffer(address, "buffer");
    if (buffer == nullptr)
        return;
    // The counter is reset before the buffer is bound, unless the record asks to keep it.
    if (!keepCounter)
        buffer->SetCounterValue(0);
    m_Device.SetRandomWriteTargetBuffer(index, buffer->GetBuffer());
}

// Looks the buffer up by ID when the record runs, so a buffer released since recording is noticed
// here. The caller gives the bytes its command reads: 12 for a dispatch, 16 for a plain procedural
// draw, 20 for an indexed one.
ComputeBuffer* RenderingCommandBufferExecutor::ArgumentsBuffer(int32_t handle, int32_t offset, uint32_t bytes)
{
    ComputeBuffer* buffer = ComputeBuffer::FindByID(uint32_t(handle));
    if (buffer == nullptr || buffer->GetBuffer() == nullptr)
    {
        LogOnce(Format("RenderingCommandBuffer: %s of '%s' names arguments buffer %d, which does not exist; the "
                       "command was skipped",
                       GetRenderCommandName(m_Type), m_Buffer.GetName().c_str(), handle),
                kLogMessageFlagScriptingWarning);
        return nullptr;
    }
    const uint64_t size = buffer->GetCount() * buffer->GetStride();
    // The whole block has to fit, not only its start: 20 bytes at offset 4 fit a 24-byte buffer,
    // at offset 8 they do not. Adding in 64 bits keeps a large offset from wrapping round to a
    // small sum.
    if (offset < 0 || offset % 4 != 0 || uint64_t(offset) + bytes > size)
    {
        LogOnce(Format("RenderingCommandBuffer: the arguments of %s in '%s' at offset %d lie outside their buffer "
                       "(%u bytes); the command was skipped",
                       GetRenderCommandName(m_Type), m_Buffer.GetName().c_str(), offset, uint32_t(size)));
        return nullptr;
    }
    return buffer;
}

// On success sheet is set, or null if the record names none. The slot check must come before
// GetMaterial, which uses the slot, and a slot without a material fails without a message.
bool RenderingCommandBufferExecutor::CheckProceduralDraw(int32_t materialSlot, int32_t sheetIndex,
                                                         ShaderPropertySheet*& sheet, int topology)
{
    if (!CheckMaterialSlot(materialSlot) || !CheckSheet(sheetIndex, sheet) ||
        m_State.GetMaterial(materialSlot) == nullptr)
        return false;
    // The handlers cast this number to GfxPrimitiveType, so values outside the range from
    // triangles to points have to stop here.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
    {
        LogOnce(Format("RenderingCommandBuffer: topology %d of %s is not a primitive type", topology,
                       GetRenderCommandName(m_Type)));
        return false;
    }
    return true;
}

// Like DrawProcedural, but the counts come from an arguments buffer that the device reads, so they
// are not known or checked here; only the place of the arguments is.
void RenderingCommandBufferExecutor::DrawProceduralIndirect(PayloadReader& r, bool indexed)
{
    const uint64_t indexAddress = indexed ? r.Read<uint64_t>() : 0;
    const Matrix4x4f matrix = r.Read<Matrix4x4f>();
    const int32_t materialSlot = r.Read<int32_t>();
    const int pass = r.Read<int32_t>();
    const int topology = r.Read<int32_t>();
    const int32_t arguments = r.Read<int32_t>();
    const int32_t offset = r.Read<int32_t>();
    const int32_t sheetIndex = r.Read<int32_t>();
    ShaderPropertySheet* sheet = nullptr;
    if (!CheckProceduralDraw(materialSlot, sheetIndex, sheet, topology))
        return;
    ComputeBuffer* indices = nullptr;
    // Unlike in DrawProcedural, an indexed record must have a live index buffer even if its
    // address is zero: the indexed arguments have five words and would be misread by the four-word
    // draw.
    if (indexed && (indices = IndexBuffer(indexAddress)) == nullptr)
        return;
    // Indexed: index count, instance count, first index, base vertex, first instance;
    // else vertex count, instance count, first vertex, first instance.
    ComputeBuffer* buffer = ArgumentsBuffer(arguments, offset, indexed ? 20 : 16);
    if (buffer == nullptr)
        return;
    SetDeviceWorldMatrixAndType(matrix, 1);
    ForEachPass(materialSlot, pass, indexed ? "DrawProceduralIndexedIndirect" : "DrawProceduralIndirect", sheet,
                [&](int)
                {
                    if (indices != nullptr)
                        DrawUtil::DrawProceduralIndexedIndirect(GfxPrimitiveType(topology), indices->GetBuffer(),
                                                                buffer->GetBuffer(), uint32_t(offset));
                    else
                        DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), buffer->GetBuffer(),
                                                         uint32_t(offset));
                });
}

// The counterpart of DrawMeshInstanced with the counts in an arguments buffer. The sheet is
// optional here, and ForEachPass does the pass work with the procedural instancing keyword added
// for the length of the draw.
void RenderingCommandBufferExecutor::DrawMeshInstancedIndirect(PayloadReader& r)
{
    const int32_t materialSlot = r.Read<int32_t>();
    const int subMesh = r.Read<int16_t>();
    const int pass = r.Read<int16_t>();
    const int32_t arguments = r.Read<int32_t>();
    const int32_t offset = r.Read<int32_t>();
    const int32_t sheetIndex = r.Read<int32_t>();
    const int32_t entry = r.Read<int32_t>();
    ShaderPropertySheet* sheet = nullptr;
    if (!CheckEntry(entry) || !CheckMaterialSlot(materialSlot) || !CheckSheet(sheetIndex, sheet))
        return;
    Mesh* mesh = m_State.GetEntryMesh(entry);
    if (m_State.GetNodeIndex(entry) < 0 || mesh == nullptr)
        return;
    // Index count, instance count, first index, base vertex, first instance.
    ComputeBuffer* buffer = ArgumentsBuffer(arguments, offset, 20);
    if (buffer == nullptr)
        return;
    ForEachPass(
        materialSlot, pass, "DrawMeshInstancedIndirect", sheet,
        [&](int applied)
        { DrawUtil::DrawSubMeshIndirect(uint32_t(applied), *mesh, subMesh, buffer->GetBuffer(), uint32_t(offset)); },
        kKeywordProceduralInstancingOn);
}

// Binds one colour target together with its depth. The target is found by slot, or by built-in
// type and name ID if the slot is -1; if that fails, the old targets stay bound and
// m_TargetsChanged is not set.
void RenderingCommandBufferExecutor::SetRenderTarget(PayloadReader& r)
{
    const CommandTargetRef ref = r.Read<CommandTargetRef>();
    const int mip = r.Read<int32_t>();
    const int face = r.Read<int32_t>();
    const int slice = r.Read<int32_t>();
    const uint8_t colorLoad = r.Read<uint8_t>();
    const uint8_t colorStore = r.Read<uint8_t>();
    const uint8_t depthLoad = r.Read<uint8_t>();
    const uint8_t depthStore = r.Read<uint8_t>();
    Texture* texture = nullptr;
    if (!TargetSlot(ref.slot, texture) ||
        !m_State.GetAndCheckRT(ref.builtinType, ref.nameID, "SetRenderTarget", texture))
        return;
    RenderTexture* target = AsRenderTexture(texture);
    // Creation is deferred for render textures, so the surfaces must be created before the setup
    // is built from them.
    if (target != nullptr && !target->IsCreated())
        target->Create();
    int useMip = 0;
    // Keeps the mip inside the texture's chain: with 4 levels, mip 7 becomes 3 and -1 becomes 0. A
    // texture with one level, or no render texture at all, uses 0.
    if (target != nullptr && target->GetMipmapCount() > 1)
        useMip = std::max(0, std::min(mip, target->GetMipmapCount() - 1));
    RenderTargetSetup setup = MakeRenderTargetSetup(target, useMip, face, slice, 0);
    // Only these action values replace the binding's own.
    if (colorLoad == 2)
        setup.colorLoadAction[0] = colorLoad;
    if (colorStore == 3)
        setup.colorStoreAction[0] = colorStore;
    if (depthLoad == 2)
        setup.depthLoadAction = depthLoad;
    if (depthStore == 3)
        setup.depthStoreAction = depthStore;
    // The target may be null here, when the reference did not lead to a render texture; the setup
    // above was built from the same pointer.
    RenderTexture* textures[1] = {target};
    ApplyRenderTargetSetup(setup, textures, 0);
    m_TargetsChanged = true;
}

// Binds up to eight colour targets with one depth target. Everything is resolved into local arrays
// first and bound with one call at the end, so a bad reference in the middle leaves the old
// targets bound in full.
void RenderingCommandBufferExecutor::SetRTBuffers(PayloadReader& r)
{
    const int count = r.Read<int32_t>();
    int32_t slots[8], types[8], names[8];
    // The record always holds eight entries per array, whatever the count says, so all of them
    // must be read to reach the depth reference behind them.
    for (int32_t& v : slots)
        v = r.Read<int32_t>();
    for (int32_t& v : types)
        v = r.Read<int32_t>();
    for (int32_t& v : names)
        v = r.Read<int32_t>();
    const CommandTargetRef depthRef = r.Read<CommandTargetRef>();
    const int mip = r.Read<int32_t>();
    const int face = r.Read<int32_t>();
    const int slice = r.Read<int32_t>();
    // Checked before the loop below, which uses count to index arrays of eight.
    if (count < 1 || count > 8)
    {
        LogOnce(Format("RenderingCommandBuffer: SetRTBuffers of '%s' names %d colour buffers",
                       m_Buffer.GetName().c_str(), count));
        return;
    }
    RenderSurfaceHandle colors[8];
    RenderTexture* textures[8] = {};
    for (int i = 0; i < count; ++i)
    {
        Texture* texture = nullptr;
        if (!TargetSlot(slots[i], texture) ||
            !m_State.GetAndCheckRT(types[i], names[i], "SetRenderTarget color buffer", texture))
            return;
        RenderTexture* target = AsRenderTexture(texture);
        if (target != nullptr && !target->IsCreated())
            target->Create();
        textures[i] = target;
        // A target without a valid colour surface is replaced by the back buffer's, so each of the
        // count handles is set. textures[i] may then be null or have no colour surface of its own.
        colors[i] = target != nullptr && target->GetColorSurface().IsValid() ? target->GetColorSurface()
                                                                             : m_Device.GetBackBufferColorSurface();
    }
    Texture* depthTexture = nullptr;
    if (!TargetSlot(depthRef.slot, depthTexture) ||
        !m_State.GetAndCheckRT(depthRef.builtinType, depthRef.nameID, "SetRenderTarget depth buffer", depthTexture))
        return;
    RenderTexture* depthTarget = AsRenderTexture(depthTexture);
    if (depthTarget != nullptr && !depthTarget->IsCreated())
        depthTarget->Create();
    // The depth falls back to the back buffer's in the same way, for instance when the reference
    // leads to a texture that has no depth surface.
    RenderSurfaceHandle depth = depthTarget != nullptr && depthTarget->GetDepthSurface().IsValid()
                                    ? depthTarget->GetDepthSurface()
                                    : m_Device.GetBackBufferDepthSurface();
    RenderTexture::SetActiveSurfaces(count, colors, depth, textures, mip, face, slice, 0);
    m_TargetsChanged = true;
}

// Binds a texture for random writes at an index. When no suitable render texture is found, an
// empty TextureID is bound instead, so the index does not keep the texture of an earlier record. A
// reference that cannot be resolved returns sooner and leaves the binding alone.
void RenderingCommandBufferExecutor::SetRandomWriteTexture(PayloadReader& r)
{
    const int index = r.Read<int32_t>();
    const CommandTargetRef ref = r.Read<CommandTargetRef>();
    Texture* texture = nullptr;
    if (!TargetSlot(ref.slot, texture) ||
        !m_State.GetAndCheckRT(ref.builtinType, ref.nameID, "SetRWTexture target", texture))
        return;
    RenderTexture* target = AsRenderTexture(texture);
    if (target == nullptr)
    {
        m_Device.SetRandomWriteTargetTexture(index, TextureID());
        return;
    }
    if (!target->IsRandomWriteEnabled())
    {
        LogOnce(Format("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not "
                       "have random write enabled",
                       target->GetName()));
        m_Device.SetRandomWriteTargetTexture(index, TextureID());
        return;
    }
    if (!target->IsCreated())
        target->Create();
    // IsCreated is asked again because Create may have failed; the empty ID is bound in that case.
    m_Device.SetRandomWriteTargetTexture(index, target->IsCreated() ? target->GetTextureID() : TextureID());
}

// One record serves four forms of copy, from whole textures to a region, and always carries the
// fields of the largest form. The mode decides which of them are used.
void RenderingCommandBufferExecutor::CopyTextureCommand(PayloadReader& r)
{
    const int32_t sourceSlot = r.Read<int32_t>();
    const int sourceType = r.Read<int32_t>();
    const int sourceName = r.Read<int32_t>();
    const int sourceElement = r.Read<int32_t>();
    const int sourceMip = r.Read<int32_t>();
    // Reads in separate declarators run from left to right, so x, y, width and height come in
    // stream order. The same reads written as function arguments would have no fixed order.
    const int sx = r.Read<int32_t>(), sy = r.Read<int32_t>(), sw = r.Read<int32_t>(), sh = r.Read<int32_t>();
    const int32_t destinationSlot = r.Read<int32_t>();
    const int destinationType = r.Read<int32_t>();
    const int destinationName = r.Read<int32_t>();
    const int destinationElement = r.Read<int32_t>();
    const int destinationMip = r.Read<int32_t>();
    const int dx = r.Read<int32_t>(), dy = r.Read<int32_t>();
    const int mode = r.Read<int32_t>();
    Texture* source = nullptr;
    Texture* destination = nullptr;
    // Both ends use the source texture table, the destination included. Only an end that is still
    // null afterwards is resolved by type and name.
    if (!SourceSlot(sourceSlot, source) || !SourceSlot(destinationSlot, destination))
        return;
    if (source == nullptr && !m_State.GetAndCheckRT(sourceType, sourceName, "Copy source", source))
        return;
    if (destination == nullptr &&
        !m_State.GetAndCheckRT(destinationType, destinationName, "Copy destination", destination))
        return;
    if (source == nullptr || destination == nullptr)
        return;
    // Only the destination is created on demand, since it has to exist to receive the copy.
    if (RenderTexture* rt = AsRenderTexture(destination); rt != nullptr && !rt->IsCreated())
        rt->Create();
    switch (mode)
    {
    case 1:
        CopyTexture(source, destination);
        break;
    case 2:
        CopyTexture(source, sourceElement, destination, destinationElement);
        break;
    case 3:
        CopyTexture(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
        break;
    case 4:
        CopyTexture(source, sourceElement, sourceMip, sx, sy, sw, sh, destination, destinationElement, destinationMip,
                    dx, dy);
        break;
    default:
        // An unknown mode copies nothing, so it must return before the update count goes up.
        return;
    }
    // Tells users of the texture that its content has changed.
    destination->IncrementUpdateCount();
}

// Copies a source to a destination, with or without a material. The source may be null at the end
// and is passed on as such; a destination that cannot be resolved drops the command.
void RenderingCommandBufferExecutor::Blit(PayloadReader& r)
{
    // Static, so the name is looked up on the first blit and not on every one.
    static const FastPropertyName kMainTex("_MainTex");
    const int32_t sourceSlot = r.Read<int32_t>();
    const int sourceType = r.Read<int32_t>();
    const int sourceName = r.Read<int32_t>();
    const CommandTargetRef destinationRef = r.Read<CommandTargetRef>();
    const int32_t materialSlot = r.Read<int32_t>();
    const int pass = r.Read<int16_t>();
    // The pass takes 2 bytes; the other 2 are padding in front of the floats.
    r.Skip(2);
    Vector2f scale, offset;
    scale.x = r.Read<float>();
    scale.y = r.Read<float>();
    offset.x = r.Read<float>();
    offset.y = r.Read<float>();
    const int sourceSlice = r.Read<int32_t>();
    int destinationSlice = r.Read<int32_t>();
    Texture* source = nullptr;
    if (!SourceSlot(sourceSlot, source))
        return;
    // Material slot -1 means a plain copy and must not reach CheckMaterialSlot, whose message is
    // for slots that are truly out of range.
    if (materialSlot != -1 && !CheckMaterialSlot(materialSlot))
        return;
    // Three cases: a texture found by slot is kept; without one the type and name are resolved,
    // and a failure leaves the source null without dropping the blit; the "current active" type
    // takes the active colour target, even over a texture from the slot. This must happen before
    // the blit binds its destination, which replaces the active target.
    if (source == nullptr && sourceType != kBuiltinRenderTextureCurrentActive)
    {
        if (!m_State.GetAndCheckRT(sourceType, sourceName, "Blit source", source))
            source = nullptr;
    }
    else if (sourceType == kBuiltinRenderTextureCurrentActive)
        source = RenderTexture::GetActive(0);
    Texture* destinationTexture = nullptr;
    if (!TargetSlot(destinationRef.slot, destinationTexture) ||
        !m_State.GetAndCheckRT(destinationRef.builtinType, destinationRef.nameID, "Blit destination",
                               destinationTexture))
        return;
    RenderTexture* destination = AsRenderTexture(destinationTexture);
    Material* material = m_State.GetMaterial(materialSlot);
    uint32_t blitFlags = 0;
    // A blit into the current target must not bind anything, as the target is already active;
    // every other destination has to be bound by the blit itself.
    if (destinationRef.builtinType != kBuiltinRenderTextureCurrentActive)
        blitFlags |= kBlitSetRenderTarget;
    // The source is bound as the main texture only when the material has that property.
    if (source != nullptr && material != nullptr && m_State.GetSharedMaterialData(materialSlot) != nullptr &&
        m_State.GetSharedMaterialData(materialSlot)->properties.HasProperty(kMainTex))
        blitFlags |= kBlitBindMainTexture;
    // The recorded slice is replaced in two cases. Drawing into the current target keeps the slice
    // that is active on the device. Between two texture arrays that both have VR usage 2, the
    // slice becomes -1. Otherwise the recorded value is used.
    if (destinationRef.builtinType == kBuiltinRenderTextureCurrentActive)
        destinationSlice = m_Device.GetActiveDepthSlice();
    else if (source != nullptr && destination != nullptr && source->GetDimension() == kTexDim2DArray &&
             destination->GetDimension() == kTexDim2DArray && source->GetVRUsage() == 2 &&
             destination->GetVRUsage() == 2)
        destinationSlice = -1;
    if (material == nullptr)
        ImageFilters::Blit(m_Context, source, destination, sourceSlice, destinationSlice, scale, offset, blitFlags);
    else
        ImageFilters::BlitWithMaterial(m_Context, source, destination, destinationSlice, material, pass, blitFlags, -1,
                                       Vector2f(1, 1), Vector2f(0, 0));
    if (destination != nullptr)
        destination->IncrementUpdateCount();
    m_TargetsChanged = true;
}

// Takes a render texture from the shared pool, files it in the state's list of temporaries under
// its name ID and sets it as a global texture of that name, so later records can use it by name.
// ReleaseTemporaryRT is the matching record.
void RenderingCommandBufferExecutor::GetTemporaryRT(PayloadReader& r)
{
    const int32_t nameID = r.Read<int32_t>();
    RenderTextureDesc desc;
    static_assert(sizeof(RenderTextureDesc) == 48, "the record holds the descriptor's 12 fields");
    // The descriptor is copied as raw bytes, hence the size assertion above: a change to the
    // struct would shift the filter mode and the flag that follow it in the record.
    std::memcpy(&desc, r.Here(), sizeof(desc));
    r.Skip(sizeof(desc));
    const int filterMode = r.Read<int32_t>();
    const uint8_t useCurrentStereo = r.Read<uint8_t>();
    // Must precede GetTempBuffer, which picks the texture by the descriptor. The device's stereo
    // mode at replay decides, not the one at recording.
    if (useCurrentStereo != 0)
        desc.vrUsage = m_Device.GetSinglePassStereo() != 0 ? 2 : 0;
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    if (!texture->IsCreated())
        texture->Create();
    texture->SetFilterMode(filterMode);
    m_State.GetTemporaries().push_back(TempRTPair{nameID, texture});
    texture->SetAsTextureProperty(nameID, m_Context.properties);
}

// Sets a global texture property from a slot, from a type and name (type -1 means none), or to
// nothing. Render textures set themselves as the property; for other textures a description is
// built, and if that fails the property keeps its old value.
void RenderingCommandBufferExecutor::SetGlobalTexture(PayloadReader& r)
{
    const int32_t nameID = r.Read<int32_t>();
    const int32_t slot = r.Read<int32_t>();
    const int type = r.Read<int32_t>();
    const int targetName = r.Read<int32_t>();
    Texture* texture = nullptr;
    if (!SourceSlot(slot, texture))
        return;
    if (type != -1 && !m_State.GetAndCheckRT(type, targetName, "SetGlobalTexture", texture))
        return;
    // With no texture, the property is set to texture 0 with a 2D dimension, so the value of an
    // earlier record does not stay in place.
    if (texture == nullptr)
        m_Context.properties.SetTextureByID(FastPropertyName::FromIndex(nameID), 0, kTexDim2D, 0);
    else if (RenderTexture* rt = AsRenderTexture(texture))
        rt->SetAsTextureProperty(nameID, m_Context.properties);
    else
    {
        ShaderTextureSource described;
        if (DescribeTextureForSheet(texture->GetInstanceID(), described))
            m_Context.properties.SetTexture(TexturePropertyNames(FastPropertyName::FromIndex(nameID)), &described);
    }
}

// Sets the projection, the view or both; the flags come after the matrices, and both matrices are
// in the record even if only one is used.
void RenderingCommandBufferExecutor::SetViewProjection(PayloadReader& r)
{
    const Matrix4x4f projection = r.Read<Matrix4x4f>();
    const Matrix4x4f view = r.Read<Matrix4x4f>();
    const bool setProjection = r.Read<uint8_t>() != 0;
    const bool setView = r.Read<uint8_t>() != 0;
    if (setProjection)
    {
        m_Device.SetProjectionMatrix(projection);
        // The projection goes first. If no view matrix follows, the combined matrix has to be
        // updated by its own call, or it would still hold the old projection.
        if (setView)
            m_Device.SetViewMatrix(view);
        else
            m_Device.UpdateViewProjectionMatrix();
    }
    else if (setView)
        m_Device.SetViewMatrix(view);
    RecomputeCameraValues(m_Device, m_Context);
}

void RenderingCommandBufferExecutor::SetShadowSamplingMode(PayloadReader& r)
{
    const CommandTargetRef ref = r.Read<CommandTargetRef>();
    const int mode = r.Read<int32_t>();
    // A slot outside the table is not reported here; it counts as no texture, and the type and
    // name decide.
    Texture* texture = m_State.IsTargetSlotInTable(ref.slot) ? m_State.GetRenderTargetTexture(ref.slot) : nullptr;
    if (!m_State.GetAndCheckRT(ref.builtinType, ref.nameID, "Shadowmap", texture))
        return;
    RenderTexture* target = AsRenderTexture(texture);
    if (target == nullptr || !target->IsDepthTexture())
        return;
    // Must be read before the filter mode is changed below, since Restore puts this value back.
    m_ShadowFilterMode = target->GetFilterMode();
    target->SetShadowSamplingMode(mode);
    m_ShadowTexture = target;
    // Mode 1 also sets the filter mode to 0; for other modes the filter stays as it is.
    if (mode == 1)
        target->SetFilterMode(0);
}

void RenderingCommandBufferExecutor::IncrementUpdateCount(PayloadReader& r)
{
    const int32_t slot = r.Read<int32_t>();
    const int type = r.Read<int32_t>();
    const int name = r.Read<int32_t>();
    Texture* texture = nullptr;
    if (!SourceSlot(slot, texture))
        return;
    // The "current active" type is left unresolved, so such a record without a slot texture does
    // nothing.
    if (texture == nullptr && type != kBuiltinRenderTextureCurrentActive &&
        !m_State.GetAndCheckRT(type, name, "IncrementUpdateCount", texture))
        return;
    if (texture != nullptr)
        texture->IncrementUpdateCount();
}

// Handles the four compute records, which all begin with the compute shader's instance ID; it is
// read here, and each case carries on from payload offset 4. The shader is looked up at replay, so
// one destroyed since recording is noticed here.
void RenderingCommandBufferExecutor::Compute(PayloadReader& r)
{
    const int32_t computeShaderID = r.Read<int32_t>();
    ComputeShader* shader = dynamic_kolvi_object_cast<ComputeShader>(DereferenceObjectByInstanceID(computeShaderID));
    if (shader == nullptr)
    {
        LogOnce(Format("RenderingCommandBuffer: %s of '%s' names compute shader %d, which does not exist; the command "
                       "was skipped",
                       GetRenderCommandName(m_Type), m_Buffer.GetName().c_str(), computeShaderID),
                kLogMessageFlagScriptingWarning);
        return;
    }
    switch (m_Type)
    {
    case kRenderCommandSetComputeValueParam:
    {
        const int32_t nameID = r.Read<int32_t>();
        const int32_t bytes = r.Read<int32_t>();
        // The value starts at payload offset 12, right after the byte count. Run used this same
        // count to size the record, so the bytes from Here on lie inside the payload.
        shader->SetValueParam(FastPropertyName::FromIndex(nameID), bytes, r.Here(), false);
        break;
    }
    case kRenderCommandSetComputeTextureParam:
    {
        const int32_t kernel = r.Read<int32_t>();
        const int32_t nameID = r.Read<int32_t>();
        const int32_t textureID = r.Read<int32_t>();
        const int32_t type = r.Read<int32_t>();
        const int32_t targetName = r.Read<int32_t>();
        int mip = r.Read<int32_t>();
        Texture* texture = dynamic_kolvi_object_cast<Texture>(DereferenceObjectByInstanceID(textureID));
        // The texture ID is tried first, then the type and name. If both fail, the black texture
        // takes its place, so that the kernel still gets something bound.
        if (texture == nullptr && !m_State.GetAndCheckRT(type, targetName, "SetComputeTextureParam", texture))
            texture = nullptr;
        if (texture == nullptr)
            texture = GetBlackTexture();
        if (texture == nullptr)
            break;
        RenderTexture* rt = AsRenderTexture(texture);
        // Comes before GetTextureID below, so that the ID belongs to a created texture.
        if (rt != nullptr && !rt->IsCreated())
            rt->Create();
        const int mipCount = texture->GetMipmapCount();
        // A level the texture does not have is reported and replaced by 0: with 5 levels, 0 to 4
        // are valid and 5 becomes 0. The command is still carried out.
        if (mip < 0 || mip >= mipCount)
        {
            DebugStringToFile(Format("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has "
                                     "%d MIP levels!",
                                     mip, int(texture->GetTextureID().m_ID), mipCount)
                                  .c_str(),
                              "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer", 1893,
                              kLogMessageFlagScriptingError);
            mip = 0;
        }
        shader->SetTexture(uint32_t(kernel), FastPropertyName::FromIndex(nameID), int32_t(texture->GetTextureID().m_ID),
                           int32_t(texture->GetDimension()), uint8_t(mip), false,
                           rt == nullptr || !rt->IsRandomWriteEnabled());
        break;
    }
    case kRenderCommandSetComputeBufferParam:
    {
        const int32_t kernel = r.Read<int32_t>();
        const int32_t nameID = r.Read<int32_t>();
        // Kernel and name are read into locals first because the order in which arguments are
        // evaluated is not fixed; only the last read may stand inside the call.
        shader->SetBuffer(uint32_t(kernel), FastPropertyName::FromIndex(nameID), r.Read<int32_t>(), false);
        break;
    }
    case kRenderCommandDispatchCompute:
    {
        const int32_t kernel = r.Read<int32_t>();
        const int x = r.Read<int32_t>(), y = r.Read<int32_t>(), z = r.Read<int32_t>();
        const int32_t arguments = r.Read<int32_t>();
        const int32_t offset = r.Read<int32_t>();
        // Handle 0 means a direct dispatch with the group counts from the record. Any other handle
        // names an arguments buffer with three 4-byte counts, hence 12 bytes; if it cannot be
        // used, ArgumentsBuffer has logged it and nothing is dispatched.
        if (arguments == 0)
            shader->Dispatch(uint32_t(kernel), x, y, z, &m_Context);
        else if (ComputeBuffer* buffer = ArgumentsBuffer(arguments, offset, 12))
            shader->DispatchIndirect(uint32_t(kernel), *buffer, uint32_t(offset), &m_Context);
        break;
    }
    default:
        break;
    }
}

// Chooses the handler by m_Type, which Run has set and checked for range. Short commands are done
// in place. A type with a payload size but no case here ends in the default branch with a warning.
void RenderingCommandBufferExecutor::Perform(PayloadReader& r)
{
    switch (m_Type)
    {
    case kRenderCommandDrawRenderer:
        DrawRenderer(r);
        break;
    case kRenderCommandDrawMesh:
        DrawMesh(r);
        break;
    case kRenderCommandDrawProcedural:
        DrawProcedural(r, false);
        break;
    case kRenderCommandDrawProceduralIndexed:
        DrawProcedural(r, true);
        break;
    case kRenderCommandDrawProceduralIndirect:
        DrawProceduralIndirect(r, false);
        break;
    case kRenderCommandDrawProceduralIndexedIndirect:
        DrawProceduralIndirect(r, true);
        break;
    case kRenderCommandDrawMeshInstanced:
        DrawMeshInstanced(r);
        break;
    case kRenderCommandCopyCounterValue:
        CopyCounterValue(r);
        break;
    case kRenderCommandSetRandomWriteBuffer:
        SetRandomWriteBuffer(r);
        break;
    case kRenderCommandDrawMeshInstancedIndirect:
        DrawMeshInstancedIndirect(r);
        break;
    case kRenderCommandDrawOcclusionMesh:
        break; // no VR device here
    case kRenderCommandSetComputeValueParam:
    case kRenderCommandSetComputeTextureParam:
    case kRenderCommandSetComputeBufferParam:
    case kRenderCommandDispatchCompute:
        Compute(r);
        break;
    case kRenderCommandSetRenderTarget:
        SetRenderTarget(r);
        break;
    case kRenderCommandSetRTBuffers:
        SetRTBuffers(r);
        break;
    case kRenderCommandSetRandomWriteTexture:
        SetRandomWriteTexture(r);
        break;
    case kRenderCommandClearRandomWriteTargets:
        m_Device.ClearRandomWriteTargets();
        break;
    case kRenderCommandSetViewport:
    {
        const int x = r.Read<int32_t>(), y = r.Read<int32_t>(), w = r.Read<int32_t>(), h = r.Read<int32_t>();
        m_Device.SetViewport(RectInt(x, y, w, h));
        break;
    }
    case kRenderCommandEnableScissor:
    {
        const int x = r.Read<int32_t>(), y = r.Read<int32_t>(), w = r.Read<int32_t>(), h = r.Read<int32_t>();
        m_Device.SetScissorRect(RectInt(x, y, w, h));
        m_ScissorChanged = true;
        break;
    }
    case kRenderCommandDisableScissor:
        m_Device.DisableScissor();
        m_ScissorChanged = true;
        break;
    case kRenderCommandCopyTexture:
        CopyTextureCommand(r);
        break;
    case kRenderCommandConvertTexture:
    {
        const int32_t sourceSlot = r.Read<int32_t>();
        const int sourceElement = r.Read<int32_t>();
        const int32_t destinationSlot = r.Read<int32_t>();
        const int destinationElement = r.Read<int32_t>();
        Texture* source = nullptr;
        Texture* destination = nullptr;
        // There is no fallback to type and name here: a slot of -1 leaves a null texture, and the
        // conversion is skipped without a message.
        if (SourceSlot(sourceSlot, source) && SourceSlot(destinationSlot, destination) && source != nullptr &&
            destination != nullptr)
            ConvertTexture(source, sourceElement, destination, destinationElement);
        break;
    }
    case kRenderCommandBlit:
        Blit(r);
        break;
    case kRenderCommandClearRenderTarget:
    {
        ColorRGBAf color;
        color.r = r.Read<float>();
        color.g = r.Read<float>();
        color.b = r.Read<float>();
        color.a = r.Read<float>();
        const float depth = r.Read<float>();
        const int clearFlags = r.Read<int32_t>();
        const int stencil = r.Read<int32_t>();
        GraphicsHelper::Clear(uint32_t(clearFlags), color, depth, stencil);
        break;
    }
    case kRenderCommandGetTemporaryRT:
        GetTemporaryRT(r);
        break;
    case kRenderCommandReleaseTemporaryRT:
    {
        const int32_t nameID = r.Read<int32_t>();
        std::vector<TempRTPair>& table = m_State.GetTemporaries();
        // Removes the first entry with the name and stops, so if two temporaries share a name, one
        // release gives back only one of them. A name that is not in the list does nothing.
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (table[i].nameID != nameID)
                continue;
            if (RenderBufferManager* manager = GetRenderBufferManager())
                manager->GetTextures().ReleaseTempBuffer(table[i].texture);
            // The last entry fills the gap, which avoids moving the rest but changes the order:
            // releasing A from A, B, C leaves C, B.
            table[i] = table.back();
            table.pop_back();
            break;
        }
        break;
    }
    case kRenderCommandSetSinglePassStereo:
        m_Device.SetSinglePassStereo(r.Read<int32_t>());
        break;
    case kRenderCommandSetGlobalFloat:
    {
        const int32_t nameID = r.Read<int32_t>();
        m_Context.properties.SetFloat(FastPropertyName::FromIndex(nameID), r.Read<float>());
        break;
    }
    case kRenderCommandSetGlobalVector:
    {
        const int32_t nameID = r.Read<int32_t>();
        const Vector4f value = r.Read<Vector4f>();
        // The top two bits of the name ID tell the kind of name: 1 is a built-in vector, and the
        // low 30 bits are its index. 0x40000005 shifted right by 30 gives 1, so it means built-in
        // vector 5. Built-in values live on the device and not in the context's properties.
        if (nameID != -1 && (uint32_t(nameID) >> 30) == 1)
        {
            const int index = int(uint32_t(nameID) & 0x3FFFFFFFu);
            // An index beyond the built-in vectors writes nothing, which keeps the access inside
            // the table.
            if (index < kShaderVecCount)
                m_Device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
            m_Device.GetBuiltinParamValues().SetDirty();
        }
        else
            m_Context.properties.SetVector(FastPropertyName::FromIndex(nameID), value);
        break;
    }
    case kRenderCommandSetGlobalMatrix:
    {
        const int32_t nameID = r.Read<int32_t>();
        const Matrix4x4f value = r.Read<Matrix4x4f>();
        // The same scheme as for vectors, with 2 as the kind: 0x80000002 is built-in matrix 2.
        if (nameID != -1 && (uint32_t(nameID) >> 30) == 2)
        {
            const int index = int(uint32_t(nameID) & 0x3FFFFFFFu);
            if (index < kShaderMatCount)
                m_Device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(index), value);
            m_Device.GetBuiltinParamValues().SetDirty();
        }
        else
            m_Context.properties.SetMatrix(FastPropertyName::FromIndex(nameID), value);
        break;
    }
    case kRenderCommandSetGlobalTexture:
        SetGlobalTexture(r);
        break;
    case kRenderCommandSetGlobalBuffer:
    {
        const int32_t nameID = r.Read<int32_t>();
        m_Context.properties.SetBuffer(FastPropertyName::FromIndex(nameID), r.Read<int32_t>());
        break;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        const int32_t nameID = r.Read<int32_t>();
        const int32_t count = r.Read<int32_t>();
        // The three records share one layout, so only the element type differs. It must agree with
        // the element sizes Run used to measure the payload.
        const int type = m_Type == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                         : m_Type == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                        : kShaderPropMatrix;
        // Here points at the first element, at payload offset 8, and Run has already made sure
        // that count elements fit and that count is not negative.
        m_Context.properties.SetArray(FastPropertyName::FromIndex(nameID), type, r.Here(), count);
        break;
    }
    case kRenderCommandSetShaderKeyword:
    {
        const int keyword = r.Read<int32_t>();
        const bool enable = r.Read<uint8_t>() != 0;
        // The keyword set has 64 bits per word, so the valid numbers end at kWords * 64 - 1;
        // anything else would address a bit outside the set.
        if (keyword < 0 || keyword >= ShaderKeywordSet::kWords * 64)
        {
            LogOnce(Format("RenderingCommandBuffer: keyword %d of '%s' is not a keyword", keyword,
                           m_Buffer.GetName().c_str()));
            break;
        }
        // Changes the context's own keywords, so it affects all later records and lasts beyond the
        // replay.
        if (enable)
            m_Context.keywords.Enable(keyword);
        else
            m_Context.keywords.Disable(keyword);
        break;
    }
    case kRenderCommandSetViewProjectionMatrices:
        SetViewProjection(r);
        break;
    case kRenderCommandSetGlobalDepthBias:
    {
        const float bias = r.Read<float>();
        // The first value is read into a local because two reads in one argument list could run in
        // either order and swap bias and slope bias.
        m_Device.SetGlobalDepthBias(bias, r.Read<float>());
        break;
    }
    case kRenderCommandSetShadowSamplingMode:
        SetShadowSamplingMode(r);
        break;
    case kRenderCommandBeginSample:
    case kRenderCommandEndSample:
        break; // the sampler is skipped
    case kRenderCommandIssuePluginEvent:
    {
        const uint64_t callback = r.Read<uint64_t>();
        const int32_t eventId = r.Read<int32_t>();
        if (callback != 0)
            m_Device.IssuePluginEvent(reinterpret_cast<GfxPluginEventFunc>(uintptr_t(callback)), eventId);
        break;
    }
    case kRenderCommandIssuePluginEventAndData:
    {
        const uint64_t callback = r.Read<uint64_t>();
        const int32_t eventId = r.Read<int32_t>();
        r.Skip(4);
        void* data = reinterpret_cast<void*>(uintptr_t(r.Read<uint64_t>()));
        if (callback != 0)
            m_Device.IssuePluginEventAndData(reinterpret_cast<GfxPluginEventAndDataFunc>(uintptr_t(callback)), eventId,
                                             data);
        break;
    }
    case kRenderCommandGenerateMips:
    {
        const int32_t id = r.Read<int32_t>();
        if (RenderTexture* texture = dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(id)))
            texture->GenerateMips();
        break;
    }
    case kRenderCommandResolveAntiAliasedSurface:
    {
        RenderTexture* source = dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(r.Read<int32_t>()));
        const int32_t targetID = r.Read<int32_t>();
        RenderTexture* target = dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(targetID));
        if (source == nullptr)
            break;
        // With a target the source is resolved into it. ID 0 means that no target was named, and
        // the source is resolved on its own; an ID that no longer leads to a render texture does
        // nothing.
        if (target != nullptr)
            source->ResolveAntiAliasedSurfaceInto(*target);
        else if (targetID == 0)
            source->ResolveAntiAliasedSurface();
        break;
    }
    case kRenderCommandSetInvertCulling:
        m_Device.SetUserBackfaceMode(r.Read<uint8_t>() != 0);
        break;
    case kRenderCommandSetGlobalConstantBuffer:
    {
        const int32_t handle = r.Read<int32_t>();
        const int32_t nameID = r.Read<int32_t>();
        const int32_t offset = r.Read<int32_t>();
        const int32_t size = r.Read<int32_t>();
        m_Context.properties.SetConstantBuffer(FastPropertyName::FromIndex(nameID), handle, offset, size);
        break;
    }
    case kRenderCommandIncrementUpdateCount:
        IncrementUpdateCount(r);
        break;
    default:
        NotAvailable();
        break;
    }
}

// Builds what one replay needs and runs it: a node queue, the state that resolves slots and names,
// and the executor. Without a pass context or a device it returns at once.
void RenderingCommandBuffer::Execute(const CommandBufferExecuteParams& params)
{
    if (params.passContext == nullptr || !HasGfxDevice())
        return;
    // Stands in when the caller passes no queue, since the state needs one by reference. It is
    // declared outside the block so that it outlives the state that refers to it.
    RenderNodeQueue ownQueue(kMemTempJobAlloc);
    RenderNodeQueue& queue = params.nodeQueue != nullptr ? *params.nodeQueue : ownQueue;
    {
        // Created anew for each execution, while the temporaries a caller shares through the
        // parameters can be used across several.
        RenderingCommandBufferState state(*this, queue, params.sharedTemporaries, params.cameraTarget);
        // The device (and through a client, the real device in command order) learns of each
        // execution.
        GetGfxDevice().ExecuteCommandBufferHook(this);
        RenderingCommandBufferExecutor executor(*this, state, *params.passContext, params.queueType);
        executor.Run(params.flags);
    }
}

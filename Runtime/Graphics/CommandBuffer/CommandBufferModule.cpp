/*
 * Binds the managed CommandBuffer class to RenderingCommandBuffer. Most internal calls turn their
 * managed arguments into native ones and append one record to the buffer behind the passed
 * pointer; bad arguments raise a managed exception before anything is recorded. The set of
 * wrapper-held buffers, guarded by a mutex, decides who drops a wrapper's reference: its release
 * call or the module's cleanup, whichever removes the entry first. RegisterCommandBufferModule
 * hooks up the internal calls, the device service and the start-up and shutdown callbacks.
 */
#include "Runtime/Graphics/CommandBuffer/CommandBufferModule.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/ComputeBufferBindings.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cmath>
#include <mutex>
#include <unordered_set>

namespace
{
    // Set by the first RegisterCommandBufferModule and not reset by cleanup, so the registrar and
    // the callback node are added once per process.
    bool s_Registered = false;
    // Handed to the callback registry by reference, so it has static lifetime rather than living
    // in the registering function.
    RuntimeInitializeAndCleanupNode s_CleanupNode;

    // The buffers whose reference a managed wrapper holds. A wrapper still alive when the
    // module shuts down never runs its finalizer: the module drops those references then,
    // and a finalizer that runs later finds its buffer gone from the set and does nothing.
    std::unordered_set<RenderingCommandBuffer*>& WrapperBuffers()
    {
        // A function-local static is built on first use, so the set does not depend on the
        // initialisation order of other globals.
        static std::unordered_set<RenderingCommandBuffer*> s_Buffers;
        return s_Buffers;
    }
    // Taken around each access to WrapperBuffers, since InitBuffer, finalizers and module cleanup
    // can touch the set from different threads.
    std::mutex& WrapperBuffersMutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }

    // Resolves the managed side's pointer for the calls below. A null pointer raises a managed
    // null reference exception instead of being dereferenced.
    RenderingCommandBuffer& Buffer(void* pointer)
    {
        return ScriptCommandBuffer(pointer);
    }

    // Read straight from memory the managed side passes by pointer, so the order and width of
    // these three 32-bit fields must match the managed struct: 12 bytes in all.
    struct ManagedTarget
    {
        int32_t type, nameID, instanceID;
    };
    // A null target gives a default-constructed identifier. For a real one only these three fields
    // are copied; whatever else the identifier holds keeps its default.
    RenderTargetIdentifier ToIdentifier(const ManagedTarget* target)
    {
        RenderTargetIdentifier out;
        if (target != nullptr)
        {
            out.type = target->type;
            out.nameID = target->nameID;
            out.instanceID = target->instanceID;
        }
        return out;
    }

    // The returned pointer carries the one reference the managed wrapper owns. It is entered in
    // the set before the wrapper sees it, so a release call can always find it.
    void* CommandBuffer_InitBuffer()
    {
        RenderingCommandBuffer* buffer = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        std::lock_guard<std::mutex> lock(WrapperBuffersMutex());
        WrapperBuffers().insert(buffer);
        return buffer;
    }
    // Finalizers run on the collector's thread.
    void CommandBuffer_ReleaseBuffer(void* pointer)
    {
        // The pointer is only compared with the set's entries until the erase succeeds. It may
        // therefore name a buffer that cleanup has already released, and it is not dereferenced in
        // that case.
        RenderingCommandBuffer* buffer = static_cast<RenderingCommandBuffer*>(pointer);
        {
            std::lock_guard<std::mutex> lock(WrapperBuffersMutex());
            // Erasing is the ownership test: it returns 1 for a single caller, so a second
            // release, or one after cleanup, stops here and the reference is dropped once.
            if (buffer == nullptr || WrapperBuffers().erase(buffer) == 0)
                return;
        }
        // Called after the lock's scope ends, so that whatever the release destroys does not run
        // with the mutex held.
        buffer->Release();
    }
    // Makes a new managed string on each call; later changes to the buffer's name do not reach
    // strings already returned.
    ScriptingStringPtr CommandBuffer_GetName(void* pointer)
    {
        return ScriptingStringNew(Buffer(pointer).GetName().c_str());
    }
    void CommandBuffer_SetName(void* pointer, ScriptingStringPtr name)
    {
        Marshalling::StringMarshaller text(name);
        // A null managed string clears the name to an empty one rather than raising.
        Buffer(pointer).SetName(text.IsNull() ? std::string() : std::string(text.Get().c_str()));
    }
    int32_t CommandBuffer_GetSizeInBytes(void* pointer)
    {
        return int32_t(Buffer(pointer).GetSizeInBytes());
    }
    // Drops the recorded commands only. The buffer stays in the wrapper set and keeps its
    // reference, so the wrapper can go on recording into it.
    void CommandBuffer_ClearCommands(void* pointer)
    {
        Buffer(pointer).ClearCommands();
    }
    // Mesh and material arrive as integers, not object pointers. The matrix does come by pointer
    // and is dereferenced at once, so it must not be null.
    void CommandBuffer_DrawMesh(void* pointer, int32_t mesh, const Matrix4x4f* matrix, int32_t material,
                                int32_t subMesh, int32_t pass)
    {
        Buffer(pointer).AddDrawMesh(mesh, *matrix, material, subMesh, pass, nullptr);
    }
    void CommandBuffer_DrawRenderer(void* pointer, int32_t renderer, int32_t material, int32_t subMesh, int32_t pass)
    {
        Buffer(pointer).AddDrawRenderer(renderer, material, subMesh, pass);
    }
    // Vertex and instance counts are passed on unchecked here, unlike the instanced mesh draw,
    // which limits its count.
    void CommandBuffer_DrawProcedural(void* pointer, const Matrix4x4f* matrix, int32_t material, int32_t pass,
                                      int32_t topology, int32_t vertexCount, int32_t instanceCount)
    {
        Buffer(pointer).AddDrawProcedural(*matrix, material, pass, topology, vertexCount, instanceCount, nullptr);
    }
    // A null target is accepted and recorded as the default identifier from ToIdentifier.
    void CommandBuffer_SetRenderTarget(void* pointer, const ManagedTarget* target)
    {
        Buffer(pointer).AddSetRenderTarget(ToIdentifier(target), 0, -1, 0);
    }
    // The two flags come over as 32-bit integers, and any non-zero value counts as true.
    void CommandBuffer_ClearRenderTarget(void* pointer, int32_t clearDepth, int32_t clearColor, const float* color,
                                         float depth)
    {
        Buffer(pointer).AddClearRenderTarget(clearDepth != 0, clearColor != 0, color, depth, 0);
    }
    // Rounds the four values independently, halves away from zero: x 10.5 becomes 11, x -0.5
    // becomes -1 and width 99.4 becomes 99. Viewport and scissor share it, so the same managed
    // rectangle yields the same pixels for both.
    RectInt PixelRect(const Rectf* rect)
    {
        return RectInt(int(std::lround(rect->x)), int(std::lround(rect->y)), int(std::lround(rect->width)),
                       int(std::lround(rect->height)));
    }
    void CommandBuffer_SetViewport(void* pointer, const Rectf* rect)
    {
        const RectInt r = PixelRect(rect);
        Buffer(pointer).AddSetViewport(r.x, r.y, r.width, r.height);
    }
    void CommandBuffer_EnableScissorRect(void* pointer, const Rectf* rect)
    {
        const RectInt r = PixelRect(rect);
        Buffer(pointer).AddEnableScissor(r.x, r.y, r.width, r.height);
    }
    void CommandBuffer_DisableScissorRect(void* pointer)
    {
        Buffer(pointer).AddDisableScissor();
    }
    // Both matrices are dereferenced while recording, so neither pointer may be null; the record
    // does not refer back to the managed arguments through these references' pointers.
    void CommandBuffer_SetViewProjectionMatrices(void* pointer, const Matrix4x4f* view, const Matrix4x4f* projection)
    {
        Buffer(pointer).AddSetViewProjectionMatrices(*view, *projection);
    }
    // Source and destination may each be null, which records the default identifier for that side.
    void CommandBuffer_Blit(void* pointer, const ManagedTarget* source, const ManagedTarget* destination,
                            int32_t material, int32_t pass)
    {
        Buffer(pointer).AddBlit(ToIdentifier(source), ToIdentifier(destination), material, pass, 1, 1, 0, 0);
    }
    // The name ID is the key: ReleaseTemporaryRT takes the same ID to give the texture back. The
    // descriptor is passed through as a plain array of 32-bit integers, so its layout is agreed
    // between the managed side and AddGetTemporaryRT.
    void CommandBuffer_GetTemporaryRT(void* pointer, int32_t nameID, const int32_t* descriptor, int32_t filter)
    {
        Buffer(pointer).AddGetTemporaryRT(nameID, descriptor, filter);
    }
    void CommandBuffer_ReleaseTemporaryRT(void* pointer, int32_t nameID)
    {
        Buffer(pointer).AddReleaseTemporaryRT(nameID);
    }
    void CommandBuffer_SetGlobalFloat(void* pointer, int32_t nameID, float value)
    {
        Buffer(pointer).AddSetGlobalFloat(nameID, value);
    }
    void CommandBuffer_SetGlobalVector(void* pointer, int32_t nameID, const float* value)
    {
        Buffer(pointer).AddSetGlobalVector(nameID, value);
    }
    void CommandBuffer_SetGlobalMatrix(void* pointer, int32_t nameID, const Matrix4x4f* value)
    {
        Buffer(pointer).AddSetGlobalMatrix(nameID, *value);
    }
    // The texture is named by an identifier, as render targets are, so the type field as well as
    // the IDs goes into the record.
    void CommandBuffer_SetGlobalTexture(void* pointer, int32_t nameID, const ManagedTarget* texture)
    {
        Buffer(pointer).AddSetGlobalTexture(nameID, ToIdentifier(texture));
    }
    void CommandBuffer_SetComputeValueParam(void* pointer, int32_t shader, int32_t nameID, const float* values,
                                            int32_t byteCount)
    {
        // A value holds at most 16 bytes, the size of four floats: three floats pass 12, and five
        // would pass 20 and raise. The count is signed, so negative ones are refused here as well.
        if (byteCount < 0 || byteCount > 16)
            Scripting::RaiseArgumentException("a compute value takes 0 to 16 bytes, not %d", byteCount);
        Buffer(pointer).AddSetComputeValueParam(shader, nameID, values, byteCount);
    }
    void CommandBuffer_SetComputeTextureParam(void* pointer, int32_t shader, int32_t kernel, int32_t nameID,
                                              const ManagedTarget* texture)
    {
        Buffer(pointer).AddSetComputeTextureParam(shader, kernel, nameID, ToIdentifier(texture), 0);
    }
    // The three group counts go into the record as given; the indirect form below takes a buffer
    // and an offset in their place.
    void CommandBuffer_DispatchCompute(void* pointer, int32_t shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
    {
        Buffer(pointer).AddDispatchCompute(shader, kernel, x, y, z);
    }
    // A released script buffer (or none) names no buffer: the record is made and skipped when it runs.
    int32_t ScriptBufferHandle(void* computeBuffer)
    {
        // CarriedScriptBuffer relies on the same ID, where 0 means released.
        return int32_t(GetScriptComputeBufferID(computeBuffer));
    }
    // The offset is already unsigned in this signature, so there is no negative case to refuse,
    // unlike in the indirect draws.
    void CommandBuffer_DispatchComputeIndirect(void* pointer, int32_t shader, int32_t kernel, void* arguments,
                                               uint32_t offset)
    {
        Buffer(pointer).AddDispatchComputeIndirect(shader, kernel, ScriptBufferHandle(arguments), offset);
    }
    // Binds by ID, so a buffer released before this call does not raise; compare
    // CarriedScriptBuffer, which does.
    void CommandBuffer_SetComputeBufferParam(void* pointer, int32_t shader, int32_t kernel, int32_t nameID,
                                             void* computeBuffer)
    {
        Buffer(pointer).AddSetComputeBufferParam(shader, kernel, nameID, ScriptBufferHandle(computeBuffer));
    }
    void CommandBuffer_DrawProceduralIndirect(void* pointer, const Matrix4x4f* matrix, int32_t material, int32_t pass,
                                              int32_t topology, void* arguments, int32_t offset)
    {
        // Checked before the cast to uint32_t below, which would turn -4 into 4294967292.
        if (offset < 0)
            Scripting::RaiseArgumentException("argsOffset must not be negative (%d)", offset);
        Buffer(pointer).AddDrawProceduralIndirect(*matrix, material, pass, topology, ScriptBufferHandle(arguments),
                                                  uint32_t(offset), nullptr);
    }
    void CommandBuffer_DrawMeshInstancedIndirect(void* pointer, int32_t mesh, int32_t subMesh, int32_t material,
                                                 int32_t pass, void* arguments, int32_t offset)
    {
        // Same rule as for the procedural draw: the signed offset is refused while its sign can
        // still be seen.
        if (offset < 0)
            Scripting::RaiseArgumentException("argsOffset must not be negative (%d)", offset);
        Buffer(pointer).AddDrawMeshInstancedIndirect(mesh, subMesh, material, pass, ScriptBufferHandle(arguments),
                                                     uint32_t(offset), nullptr);
    }

    // A script buffer for the records that carry one by address; a released one raises.
    const ComputeBuffer* CarriedScriptBuffer(void* computeBuffer, const char* name)
    {
        // A record that holds an address cannot be skipped by looking up an ID later, so the check
        // happens while recording. The name goes into the message, telling the script author which
        // argument was at fault.
        if (GetScriptComputeBufferID(computeBuffer) == 0)
            Scripting::RaiseArgumentException("%s has been released", name);
        // The managed side's pointer is the ComputeBuffer itself; the cast adds no reference.
        return static_cast<const ComputeBuffer*>(computeBuffer);
    }
    void CommandBuffer_DrawMeshInstanced(void* pointer, int32_t mesh, int32_t subMesh, int32_t material, int32_t pass,
                                         const Matrix4x4f* matrices, int32_t count)
    {
        // A missing matrix array is reported with the same message as a bad count. A count of 0
        // raises too, rather than recording an empty draw.
        if (matrices == nullptr || count < 1 || count > kMaxInstancedDrawCount)
            Scripting::RaiseArgumentException("DrawMeshInstanced draws 1 to %d instances (%d given)",
                                              kMaxInstancedDrawCount, count);
        Buffer(pointer).AddDrawMeshInstanced(mesh, subMesh, material, pass, matrices, count, nullptr);
    }
    void CommandBuffer_DrawProceduralIndexed(void* pointer, void* indexBuffer, const Matrix4x4f* matrix,
                                             int32_t material, int32_t pass, int32_t topology, int32_t indexCount,
                                             int32_t instanceCount)
    {
        // Resolved before the buffer is touched, so a released index buffer leaves no partial
        // record.
        const ComputeBuffer* indices = CarriedScriptBuffer(indexBuffer, "indexBuffer");
        Buffer(pointer).AddDrawProceduralIndexed(indices, *matrix, material, pass, topology, indexCount, instanceCount,
                                                 nullptr);
    }
    void CommandBuffer_DrawProceduralIndexedIndirect(void* pointer, void* indexBuffer, const Matrix4x4f* matrix,
                                                     int32_t material, int32_t pass, int32_t topology, void* arguments,
                                                     int32_t offset)
    {
        if (offset < 0)
            Scripting::RaiseArgumentException("argsOffset must not be negative (%d)", offset);
        // The two buffers follow different rules: a released index buffer raises here, while a
        // released argument buffer is recorded as an ID and skipped when the record runs.
        const ComputeBuffer* indices = CarriedScriptBuffer(indexBuffer, "indexBuffer");
        Buffer(pointer).AddDrawProceduralIndexedIndirect(indices, *matrix, material, pass, topology,
                                                         ScriptBufferHandle(arguments), uint32_t(offset), nullptr);
    }
    void CommandBuffer_CopyCounterValue(void* pointer, void* source, void* destination, uint32_t offset)
    {
        // Both ends are checked before anything is recorded, the source first, so if both are
        // released the message names src.
        const ComputeBuffer* from = CarriedScriptBuffer(source, "src");
        const ComputeBuffer* to = CarriedScriptBuffer(destination, "dst");
        Buffer(pointer).AddCopyCounterValue(from, to, offset);
    }
    void CommandBuffer_ClearRandomWriteTargets(void* pointer)
    {
        Buffer(pointer).AddClearRandomWriteTargets();
    }
    void CommandBuffer_SetRandomWriteTargetBuffer(void* pointer, int32_t index, void* buffer, int32_t keepCounter)
    {
        // The buffer is carried by address, so a released one raises; this call cannot be used to
        // unbind a slot by passing none. ClearRandomWriteTargets records the clearing.
        Buffer(pointer).AddSetRandomWriteBuffer(index, CarriedScriptBuffer(buffer, "buffer"), keepCounter != 0);
    }

    void InitializeCommandBufferModule(void*)
    {
        // Registration has already installed the service, but cleanup uninstalls it, so a start-up
        // after a shutdown needs it installed again.
        InstallCommandBufferDeviceService();
        // The events' markers exist from start-up, so that a recorder can ask for one by
        // name before its event first runs.
        GetCameraEventMarkers();
        GetLightEventMarkers();
    }
    // Drops the references of wrappers that were never finalized, then removes the device service.
    // The releases come first, so the service is still installed while buffers are being
    // destroyed.
    void CleanupCommandBufferModule(void*)
    {
        std::unordered_set<RenderingCommandBuffer*> held;
        {
            std::lock_guard<std::mutex> lock(WrapperBuffersMutex());
            // Swapping empties the shared set in one step under the lock. A finalizer arriving
            // afterwards finds no entry and returns, so no buffer is released from both places.
            held.swap(WrapperBuffers());
        }
        // Runs on the local set with the mutex free, as in ReleaseBuffer.
        for (RenderingCommandBuffer* buffer : held)
            buffer->Release();
        UninstallCommandBufferDeviceService();
    }
} // namespace

// Declared outside the unnamed namespace, so other code that receives a command buffer from script
// can resolve it with the same null check.
RenderingCommandBuffer& ScriptCommandBuffer(void* pointer)
{
    // The managed side passes the buffer's pointer; it is null only after Release, which the
    // managed wrapper checks first.
    if (pointer == nullptr)
        Scripting::RaiseNullReferenceExceptionEmpty();
    // Only null is detected; the cast takes any other value to be a live RenderingCommandBuffer.
    return *static_cast<RenderingCommandBuffer*>(pointer);
}

// Ties each managed method name to its native function. The string is the link between the two
// sides, so a renamed method or a changed parameter list has to be changed on both. Names ending
// in _Injected belong to calls that receive a managed struct, such as a matrix, rectangle or
// target, through a pointer.
void RegisterCommandBufferInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::InitBuffer", &CommandBuffer_InitBuffer);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::ReleaseBuffer", &CommandBuffer_ReleaseBuffer);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::GetName", &CommandBuffer_GetName);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetName", &CommandBuffer_SetName);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::GetSizeInBytes", &CommandBuffer_GetSizeInBytes);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::ClearCommands", &CommandBuffer_ClearCommands);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawMesh_Injected", &CommandBuffer_DrawMesh);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawRenderer", &CommandBuffer_DrawRenderer);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawProcedural_Injected",
                         &CommandBuffer_DrawProcedural);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetRenderTarget_Injected",
                         &CommandBuffer_SetRenderTarget);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::ClearRenderTarget_Injected",
                         &CommandBuffer_ClearRenderTarget);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetViewport_Injected", &CommandBuffer_SetViewport);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::EnableScissorRect_Injected",
                         &CommandBuffer_EnableScissorRect);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::DisableScissorRectImpl",
                         &CommandBuffer_DisableScissorRect);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetViewProjectionMatrices_Injected",
                         &CommandBuffer_SetViewProjectionMatrices);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Blit_Injected", &CommandBuffer_Blit);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::GetTemporaryRT_Injected", &CommandBuffer_GetTemporaryRT);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::ReleaseTemporaryRTImpl",
                         &CommandBuffer_ReleaseTemporaryRT);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetGlobalFloatImpl", &CommandBuffer_SetGlobalFloat);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetGlobalVector_Injected",
                         &CommandBuffer_SetGlobalVector);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetGlobalMatrix_Injected",
                         &CommandBuffer_SetGlobalMatrix);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetGlobalTexture_Injected",
                         &CommandBuffer_SetGlobalTexture);
    // No _Injected form here: the values come as a pointer with a byte count, not as one struct of
    // fixed size.
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetComputeValueParam",
                         &CommandBuffer_SetComputeValueParam);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetComputeTextureParam_Injected",
                         &CommandBuffer_SetComputeTextureParam);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::DispatchComputeImpl", &CommandBuffer_DispatchCompute);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::DispatchComputeIndirectImpl",
                         &CommandBuffer_DispatchComputeIndirect);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetComputeBufferParamImpl",
                         &CommandBuffer_SetComputeBufferParam);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndirect_Injected",
                         &CommandBuffer_DrawProceduralIndirect);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawMeshInstancedIndirect",
                         &CommandBuffer_DrawMeshInstancedIndirect);
    // The matrices arrive as an array with a count, so this one also goes without the suffix that
    // the single-matrix draws carry.
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawMeshInstanced",
                         &CommandBuffer_DrawMeshInstanced);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndexed_Injected",
                         &CommandBuffer_DrawProceduralIndexed);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndexedIndirect_Injected",
                         &CommandBuffer_DrawProceduralIndexedIndirect);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::CopyCounterValueImpl", &CommandBuffer_CopyCounterValue);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::ClearRandomWriteTargetsImpl",
                         &CommandBuffer_ClearRandomWriteTargets);
    RegisterInternalCall("KolviEngine.Rendering.CommandBuffer::SetRandomWriteTargetBufferImpl",
                         &CommandBuffer_SetRandomWriteTargetBuffer);
}

// Entry point for the module; calls after the first do nothing.
void RegisterCommandBufferModule()
{
    if (s_Registered)
        return;
    s_Registered = true;
    // Only the function's address is handed over here; the registrar list decides when the names
    // are bound.
    AddInternalCallRegistrar(&RegisterCommandBufferInternalCalls);
    // Installed at once, so the service is available even before the start-up callback runs.
    InstallCommandBufferDeviceService();
    RegisterRuntimeInitializeAndCleanup(s_CleanupNode, &InitializeCommandBufferModule, &CleanupCommandBufferModule, 0);
}

/*
 * Copies texture and buffer contents from the GPU into CPU memory without stalling the caller, and
 * calls scripts back when a copy ends. A request is validated, given a pooled node whose
 * AsyncGPUReadbackData owns the destination memory and the device's record, and queued on the
 * device. The manager's Update has to run regularly: it polls the nodes in flight, moves finished
 * ones to a completed list and runs their callbacks, and the following Update recycles them.
 * Callers hold a node pointer with a version, and recycling raises the version, so an old Request
 * turns invalid instead of reading someone else's data. Nothing here takes a lock, so calls must
 * not overlap between threads.
 */
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <cstring>

namespace
{
    // Texture formats a read-back can read from or write to: the uncompressed 8-bit, 16-bit
    // and float colour formats.
    bool IsReadbackTextureFormat(uint32_t format)
    {
        return (format >= 1 && format <= 9) || (format >= 13 && format <= 23) || format == 62 || format == 63 ||
               format == 1000 || format == 1002;
    }

    // A volume loses slices with the mip level, so 16 slices leave 4 at mip 2. A cube has its 6
    // faces at each level, and other textures keep their image count.
    int SourceDepth(const Texture& texture, int mip)
    {
        if (texture.GetDimension() == kTexDim3D)
            return std::max(1, texture.GetImageCount() >> mip);
        return texture.GetDimension() == kTexDimCUBE ? 6 : texture.GetImageCount();
    }

    // The last check before the device sees the descriptor.
    bool DescriptorInBounds(const AsyncReadbackRequest& d, uint32_t width, uint32_t height, uint32_t depth,
                            uint32_t mipCount)
    {
        if (d.resource == 0 || d.destination == nullptr)
            return false;
        // Format and kind go together: both zero for a buffer, both set for a texture.
        if ((d.format == 0) != (d.kind == 0))
            return false;
        if (d.format != 0 && IsCompressedFormat(GraphicsFormat(d.format)))
            return false;
        if (d.mipLevel >= mipCount)
            return false;
        // Sizes halve per level and stop at 1: a width of 256 is 32 at mip 3, and a width of 4 is
        // 1.
        const uint32_t mipWidth = std::max(1u, width >> d.mipLevel);
        const uint32_t mipHeight = std::max(1u, height >> d.mipLevel);
        // Depth shrinks for kind 2 alone. The caller therefore passes the slice count of mip 0, as
        // a count already reduced would be shifted twice.
        const uint32_t mipDepth = d.kind == 2 ? std::max(1u, depth >> d.mipLevel) : depth;
        // Added in 64 bits, so a large offset plus a size cannot wrap round and pass as small.
        return uint64_t(d.x) + d.width <= mipWidth && uint64_t(d.y) + d.height <= mipHeight &&
               uint64_t(d.z) + d.depth <= mipDepth;
    }
} // namespace

// Finds the format through the concrete type, as the base texture is not asked for one. A null
// texture or a type not handled here gives kFormatNone.
GraphicsFormat GetTextureGraphicsFormat(const Texture* texture)
{
    if (texture == nullptr)
        return kFormatNone;
    if (texture->IsRenderTexture())
        return static_cast<const RenderTexture*>(texture)->GetGraphicsFormat();
    if (const Texture2D* texture2D = dynamic_kolvi_object_cast<Texture2D>(const_cast<Texture*>(texture)))
        return texture2D->GetGraphicsFormat();
    // Volumes and arrays keep their format as the device names it.
    if (const CPUStorageTexture* storage = dynamic_kolvi_object_cast<CPUStorageTexture>(const_cast<Texture*>(texture)))
        return storage->GetFormat();
    return kFormatNone;
}

// Returns the number of bytes the destination needs, or 0 for a refused request, so callers use
// the size as the verdict too. The checks build on one another: the texture is known to exist
// before it is queried, and the mip level is in range before sizes are derived from it.
uint32_t ValidateTextureReadback(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth,
                                 GraphicsFormat destinationFormat)
{
    if (texture == nullptr)
    {
        ErrorString("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (!texture->GetTextureID().IsValid())
    {
        ErrorString("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    const GraphicsFormat source = GetTextureGraphicsFormat(texture);
    if (IsCompressedFormat(source))
    {
        ErrorString(Format("AsyncGPUReadback - The source format %s (%d) is a compressed format which is not supported "
                           "by async read back",
                           GetGraphicsFormatString(source).c_str(), (int)source)
                        .c_str());
        return 0;
    }
    if (IsCompressedFormat(destinationFormat))
    {
        ErrorString(Format("AsyncGPUReadback - The destination format %s (%d) is a compressed format which is not "
                           "supported by async read back",
                           GetGraphicsFormatString(destinationFormat).c_str(), (int)destinationFormat)
                        .c_str());
        return 0;
    }
    if (!IsReadbackTextureFormat(GetGraphicsFormatTextureFormat(source)))
    {
        ErrorString(Format("AsyncGPUReadback - %s (%d) graphics format is not supported as source for async read back",
                           GetGraphicsFormatString(source).c_str(), (int)source)
                        .c_str());
        return 0;
    }
    if (!IsReadbackTextureFormat(GetGraphicsFormatTextureFormat(destinationFormat)))
    {
        ErrorString(Format("AsyncGPUReadback - %s (%d) graphics format is not supported as destination for async read "
                           "back",
                           GetGraphicsFormatString(destinationFormat).c_str(), (int)destinationFormat)
                        .c_str());
        return 0;
    }
    // Has to precede the shifts below, since shifting by a negative or too large count is
    // undefined.
    if (mip < 0 || mip >= texture->GetMipmapCount())
    {
        ErrorString(Format("AsyncGPUReadback - Invalid mipIndex: %u", (unsigned)mip).c_str());
        return 0;
    }
    // Negative sizes stop here as well, so the later conversions to unsigned keep their values.
    if (width <= 0 || height <= 0 || depth <= 0)
    {
        ErrorString("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    const int mipWidth = std::max(1, texture->GetDataWidth() >> mip);
    const int mipHeight = std::max(1, texture->GetDataHeight() >> mip);
    const int sourceDepth = SourceDepth(*texture, mip);
    // The sums are taken in 64 bits because an int offset plus an int size could overflow.
    if (x < 0 || y < 0 || z < 0 || int64_t(x) + width > mipWidth || int64_t(y) + height > mipHeight ||
        int64_t(z) + depth > sourceDepth)
    {
        ErrorString(Format("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src "
                           "dim:(%u,%u,%u)",
                           (unsigned)x, (unsigned)y, (unsigned)z, (unsigned)width, (unsigned)height, (unsigned)depth,
                           (unsigned)mipWidth, (unsigned)mipHeight, (unsigned)sourceDepth)
                        .c_str());
        return 0;
    }
    // The size of one layer times the layer count: two layers of 64 bytes need 128.
    const uint64_t bytes = ComputeTextureSize(width, height, destinationFormat) * uint64_t(depth);
    // A size a 32-bit count cannot hold is refused rather than wrapped.
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return 0;
    return uint32_t(bytes);
}

// ---------------------------------------------------------------------------------------
// One read-back

void AsyncGPUReadbackData::Init(uint64_t capacity)
{
    // A pooled node is used again and again, so whatever the last read-back left is given up
    // first.
    Release();
    // Small results stay inside the object and need no allocation. m_Destination then points into
    // the object itself, so it must not be moved or copied while in use.
    if (capacity <= sizeof(m_Inline))
    {
        m_Destination = m_Inline;
        m_HeapDestination = false;
    }
    else
    {
        m_Destination = static_cast<uint8_t*>(
            MemAlloc(capacity, 16, kMemTempBackgroundJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        // Set only for memory that was really allocated, as Release frees by this flag. A failed
        // allocation leaves a capacity of 0, which the request functions then refuse as too small.
        m_HeapDestination = m_Destination != nullptr;
        if (m_Destination == nullptr)
            capacity = 0;
    }
    m_Capacity = capacity;
    // Without a device the record stays null from Release, and requests then report an error.
    if (HasGfxDevice())
        m_DeviceData = GetGfxDevice().CreateAsyncReadbackData();
}

// Returns the size unchanged when the range fits the buffer, or 0 when the request is refused; an
// empty range is refused too.
uint32_t ValidateBufferReadback(const GfxBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        ErrorString("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (buffer->GetDesc().bufferID == 0)
    {
        ErrorString("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t total = buffer->GetDesc().size;
    // The sum is 64-bit, so it cannot wrap. In a buffer of 256 bytes, offset 200 with size 56
    // passes and size 57 does not.
    if (size == 0 || total < uint64_t(size) + offset)
    {
        ErrorString(Format("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset,
                           size, (unsigned)total)
                        .c_str());
        return 0;
    }
    return size;
}

// Needs a prior Init for the destination and the device record. The range is validated here again,
// so a direct call meets the same bounds as one through the manager.
int32_t AsyncGPUReadbackData::RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset)
{
    // Reset first, so a refused request leaves no fields of an earlier one behind.
    m_Descriptor = AsyncReadbackRequest();
    if (ValidateBufferReadback(buffer, size, offset) == 0)
        return kStatusError;
    const uint64_t total = buffer->GetDesc().size;
    if (m_DeviceData == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kStatusError;
    }
    if (m_Capacity < size)
    {
        ErrorString(
            Format("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", size, (unsigned)m_Capacity)
                .c_str());
        return kStatusError;
    }
    // The byte range is described as a region one row high: x is the offset and width the byte
    // count. Format and kind are not set, as DescriptorInBounds expects them to be zero for a
    // buffer.
    m_Descriptor.resource = buffer->GetDesc().bufferID;
    m_Descriptor.destination = m_Destination;
    m_Descriptor.x = offset;
    m_Descriptor.width = size;
    m_Descriptor.height = m_Descriptor.depth = 1;
    if (!DescriptorInBounds(m_Descriptor, uint32_t(total), 1, 1, 1))
        return kStatusError;
    // A buffer counts as one layer, so the layer size is the whole size.
    m_LayerDataSize = size;
    GetGfxDevice().QueueAsyncReadback(m_DeviceData, &m_Descriptor);
    // Read back from the record rather than assumed pending, as the device may have changed it
    // while queueing.
    return GetStatus();
}

// Follows the same path as RequestBuffer: validate, check record and capacity, fill the
// descriptor, check it once more and queue it. A failure before the queueing returns kStatusError
// and leaves the device untouched.
int32_t AsyncGPUReadbackData::RequestTexture(Texture* texture, int mip, int x, int width, int y, int height, int z,
                                             int depth, GraphicsFormat destinationFormat)
{
    m_Descriptor = AsyncReadbackRequest();
    const uint32_t needed = ValidateTextureReadback(texture, mip, x, width, y, height, z, depth, destinationFormat);
    if (needed == 0)
        return kStatusError;
    if (m_DeviceData == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kStatusError;
    }
    const int dimension = texture->GetDimension();
    // The descriptor's kind is derived from the dimension, so values outside the known range must
    // not get that far.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorString(Format("AsyncGPUReadback - Invalid texture dimension: %d", dimension).c_str());
        return kStatusError;
    }
    if (m_Capacity < needed)
    {
        ErrorString(
            Format("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", needed, (unsigned)m_Capacity)
                .c_str());
        return kStatusError;
    }
    m_Descriptor.resource = texture->GetTextureID().m_ID;
    m_Descriptor.destination = m_Destination;
    m_Descriptor.format = destinationFormat;
    m_Descriptor.kind = dimension - 1;
    m_Descriptor.x = uint32_t(x);
    m_Descriptor.y = uint32_t(y);
    m_Descriptor.z = uint32_t(z);
    m_Descriptor.width = uint32_t(width);
    m_Descriptor.height = uint32_t(height);
    m_Descriptor.depth = uint32_t(depth);
    m_Descriptor.mipLevel = uint32_t(mip);
    // The slice count of mip 0 for a volume, because DescriptorInBounds applies the mip level
    // itself.
    const uint32_t sourceDepth =
        dimension == kTexDim3D ? uint32_t(texture->GetImageCount()) : uint32_t(SourceDepth(*texture, 0));
    if (!DescriptorInBounds(m_Descriptor, uint32_t(texture->GetDataWidth()), uint32_t(texture->GetDataHeight()),
                            sourceDepth, uint32_t(texture->GetMipmapCount())))
        return kStatusError;
    // Layers are equally large and packed one after another: 128 bytes over 2 layers give 64, the
    // step GetDataRaw uses.
    m_LayerDataSize = depth > 0 ? needed / uint32_t(depth) : 0;
    GetGfxDevice().QueueAsyncReadback(m_DeviceData, &m_Descriptor);
    return GetStatus();
}

// An object without a device record, before Init or after Release, reads as failed.
int32_t AsyncGPUReadbackData::GetStatus() const
{
    return m_DeviceData != nullptr ? m_DeviceData->status : kStatusError;
}

// Asks the device only while the read-back is pending, so a final status is not touched again.
// With wait set, the device is told to finish the copy first. The status is read after that call
// because the device updates it in the record.
int32_t AsyncGPUReadbackData::Update(bool wait)
{
    if (m_DeviceData == nullptr)
        return kStatusError;
    if (m_DeviceData->status == GfxAsyncReadbackData::kStatusPending)
        GetGfxDevice().UpdateAsyncReadbackData(m_DeviceData, wait);
    return m_DeviceData->status;
}

void AsyncGPUReadbackData::Release()
{
    if (m_DeviceData != nullptr && HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // The device may still write to the destination while the copy is pending, so it has to
        // finish before the memory below is freed.
        if (m_DeviceData->status == GfxAsyncReadbackData::kStatusPending)
            device.UpdateAsyncReadbackData(m_DeviceData, true);
        device.DestroyAsyncReadbackData(m_DeviceData);
    }
    m_DeviceData = nullptr;
    // Inline storage is part of this object and must not reach MemFree. The label matches the one
    // used in Init.
    if (m_HeapDestination)
        MemFree(m_Destination, kMemTempBackgroundJobAlloc);
    m_Destination = nullptr;
    // With the flag and the pointers cleared, a second Release finds nothing to free.
    m_HeapDestination = false;
    m_Descriptor = AsyncReadbackRequest();
    m_LayerDataSize = 0;
    m_Capacity = 0;
}

// ---------------------------------------------------------------------------------------
// The manager

struct AsyncGPUReadbackManager::Node
{
    // Links the node into the one list it is on: free, in flight or completed.
    Node* next = nullptr;
    AsyncGPUReadbackData data;
    // Raised by Recycle. A Request that carries an older number no longer refers to this node's
    // contents.
    int32_t version = 0;
    // The managed completion callback while the request is pending.
    ScriptingGCHandle callback;
};

namespace
{
    // Null until the first GetInstance and again after Shutdown.
    AsyncGPUReadbackManager* s_ReadbackManager = nullptr;

    // Through the delegate's Invoke, with the request value as its one argument.
    void InvokeReadbackCallback(ScriptingObjectPtr callback, AsyncGPUReadbackManager::Request request)
    {
        ScriptingInvocation invocation(callback, "Invoke");
        // The address is that of the by-value parameter, which lives until Invoke has returned.
        invocation.Arguments().AddStruct(&request);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
} // namespace

namespace
{
    // A callback holds a handle to a managed delegate: it has to go before the scripting
    // domain that owns the delegate does.
    void ReleaseReadbacksBeforeDomainUnload()
    {
        if (s_ReadbackManager != nullptr)
            s_ReadbackManager->ReleaseAll();
    }
} // namespace

AsyncGPUReadbackManager& AsyncGPUReadbackManager::GetInstance()
{
    if (s_ReadbackManager == nullptr)
    {
        // The instance and its unload hook are set up together and taken down together in
        // Shutdown, so the hook is registered once per instance.
        s_ReadbackManager = new AsyncGPUReadbackManager();
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ReleaseReadbacksBeforeDomainUnload);
    }
    return *s_ReadbackManager;
}

void AsyncGPUReadbackManager::Shutdown()
{
    if (s_ReadbackManager == nullptr)
        return;
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseReadbacksBeforeDomainUnload);
    delete s_ReadbackManager;
    s_ReadbackManager = nullptr;
}

AsyncGPUReadbackManager::~AsyncGPUReadbackManager()
{
    // Puts the nodes of both active lists on the free list, so the loop below deletes them along
    // with the idle ones.
    ReleaseAll();
    while (m_Free != nullptr)
    {
        Node* next = m_Free->next;
        delete m_Free;
        m_Free = next;
    }
}

bool AsyncGPUReadbackManager::Request::IsValid() const
{
    // Nodes are recycled, not deleted, while the manager exists, so an old pointer can still be
    // compared: a request of version 3 turns invalid once its node reaches 4. A Request must not
    // be used after the manager is gone.
    return node != nullptr && node->version == version;
}

bool AsyncGPUReadbackManager::Request::IsDone() const
{
    // An invalid request counts as done, so a loop that polls it comes to an end; HasError then
    // tells it apart from a success.
    return !IsValid() || node->data.GetStatus() != GfxAsyncReadbackData::kStatusPending;
}

bool AsyncGPUReadbackManager::Request::HasError() const
{
    return !IsValid() || node->data.GetStatus() == AsyncGPUReadbackData::kStatusError;
}

int AsyncGPUReadbackManager::Request::GetLayerCount() const
{
    if (!IsValid() || node->data.GetStatus() == AsyncGPUReadbackData::kStatusError)
        return 0;
    // The depth of the requested region, which is known while the copy is still pending.
    return int(node->data.GetDescriptor().depth);
}

uint32_t AsyncGPUReadbackManager::Request::GetLayerDataSize() const
{
    if (!IsValid() || node->data.GetStatus() != GfxAsyncReadbackData::kStatusDone)
        return 0;
    return node->data.GetLayerDataSize();
}

const uint8_t* AsyncGPUReadbackManager::Request::GetDataRaw(int layer) const
{
    if (!IsValid() || node->data.GetStatus() != GfxAsyncReadbackData::kStatusDone)
        return nullptr;
    // With 64-byte layers, layer 1 starts at byte 64. The caller has to keep layer within 0 and
    // GetLayerCount() - 1. The pointer holds until the node is recycled, so data needed longer has
    // to be copied.
    return node->data.GetDestination() + size_t(layer) * node->data.GetLayerDataSize();
}

// Brings the data in but leaves the node in flight. A callback set on the request still waits for
// the manager's next Update.
void AsyncGPUReadbackManager::Request::WaitForCompletion() const
{
    if (IsValid() && node->data.GetStatus() == GfxAsyncReadbackData::kStatusPending)
        node->data.Update(true);
}

AsyncGPUReadbackManager::Request AsyncGPUReadbackManager::RequestTexture(Texture* texture, int mip)
{
    // Passed on so that the validation logs the null texture; the sizes do not matter by then.
    if (texture == nullptr)
        return RequestTextureRegion(nullptr, mip, 0, 0, 0, 0, 0, 0, kFormatNone);
    // A negative mip is raised to 0 for the shift alone. The original value goes on to the
    // validation, which refuses it with a message.
    const int width = std::max(1, texture->GetDataWidth() >> std::max(mip, 0));
    const int height = std::max(1, texture->GetDataHeight() >> std::max(mip, 0));
    const int depth = SourceDepth(*texture, std::max(mip, 0));
    return RequestTextureRegion(texture, mip, 0, width, 0, height, 0, depth, GetTextureGraphicsFormat(texture));
}

AsyncGPUReadbackManager::Request AsyncGPUReadbackManager::RequestTextureRegion(Texture* texture, int mip, int x,
                                                                               int width, int y, int height, int z,
                                                                               int depth,
                                                                               GraphicsFormat destinationFormat)
{
    // Validated before a node is taken, so a refused request costs no node, and the size found
    // here sets the destination's capacity.
    const uint32_t size = ValidateTextureReadback(texture, mip, x, width, y, height, z, depth, destinationFormat);
    if (size == 0)
        return Request();
    Node* node = TakeNode(size);
    // A read-back the device refuses still goes on in flight: it reads as done, in error.
    node->data.RequestTexture(texture, mip, x, width, y, height, z, depth, destinationFormat);
    Request request;
    request.node = node;
    // Ties the handle to this use of the node; the next Recycle invalidates it.
    request.version = node->version;
    return request;
}

AsyncGPUReadbackManager::Request AsyncGPUReadbackManager::RequestBuffer(GfxBuffer* buffer, uint32_t size,
                                                                        uint32_t offset)
{
    const uint32_t bytes = ValidateBufferReadback(buffer, size, offset);
    if (bytes == 0)
        return Request();
    Node* node = TakeNode(bytes);
    // The returned status is not needed here, as the Request reads it from the node.
    node->data.RequestBuffer(buffer, size, offset);
    Request request;
    request.node = node;
    request.version = node->version;
    return request;
}

// Reuses an idle node or creates one; the pool shrinks only in the destructor. New nodes go to the
// head, so the in-flight list runs from newest to oldest.
AsyncGPUReadbackManager::Node* AsyncGPUReadbackManager::TakeNode(uint32_t size)
{
    Node* node = m_Free;
    if (node != nullptr)
        m_Free = node->next;
    else
        node = new Node();
    node->data.Init(size);
    node->next = m_InFlight;
    m_InFlight = node;
    return node;
}

void AsyncGPUReadbackManager::SetScriptingCallback(const Request& request, ScriptingObjectPtr callback)
{
    // A refused request will not come up in Update, so its callback runs right here and the script
    // still gets an answer.
    if (!request.IsValid())
    {
        if (callback != nullptr)
            InvokeReadbackCallback(callback, request);
        return;
    }
    // A request has one callback at most: a new one replaces the old, and null just removes it.
    request.node->callback.ReleaseAndClear();
    if (callback == nullptr)
        return;
    if (!request.IsDone())
    {
        // The strong handle keeps the delegate from being collected until the read-back is over.
        request.node->callback.AcquireStrong(callback);
        return;
    }
    // Already finished, so the callback runs at once and is not stored; Update would otherwise
    // call it a second time.
    InvokeReadbackCallback(callback, request);
}

// Ends the node's use and returns it to the pool. Release waits for a copy still pending, so this
// can block. The node's link is overwritten, so the caller must have saved the next node
// beforehand.
void AsyncGPUReadbackManager::Recycle(Node* node)
{
    node->callback.ReleaseAndClear();
    node->data.Release();
    ++node->version;
    node->next = m_Free;
    m_Free = node;
}

void AsyncGPUReadbackManager::Update()
{
    if (m_InFlight == nullptr && m_Completed == nullptr)
        return;
    // These finished in an earlier Update. Their data stayed readable from then until now, and
    // from here on their Requests are invalid.
    while (m_Completed != nullptr)
    {
        Node* next = m_Completed->next;
        Recycle(m_Completed);
        m_Completed = next;
    }
    // Points at the pointer that leads to the current node, so unlinking works the same at the
    // head and in the middle.
    Node** link = &m_InFlight;
    // Appending at the tail keeps the in-flight order, so of two read-backs that finish in the
    // same Update the newer one is called back first.
    Node** completedTail = &m_Completed;
    while (*link != nullptr)
    {
        Node* node = *link;
        // Failed read-backs leave the list here too, so their callbacks run and can see the error.
        if (node->data.Update(false) != GfxAsyncReadbackData::kStatusPending)
        {
            *link = node->next;
            node->next = nullptr;
            *completedTail = node;
            completedTail = &node->next;
        }
        else
        {
            link = &node->next;
        }
    }
    // Callbacks run after the lists are settled: one may request or release read-backs.
    std::vector<std::pair<Request, ScriptingGCHandle>> callbacks;
    // The handles are moved into a local list, so a callback runs once and its delegate stays
    // reachable even if an earlier callback recycles the node.
    for (Node* node = m_Completed; node != nullptr; node = node->next)
        if (node->callback.GetHandle() != ScriptingGCHandle::kInvalid)
            callbacks.emplace_back(Request{node, node->version}, std::move(node->callback));
    // A read-back requested from a callback joins the in-flight list and is first polled by the
    // next Update.
    for (auto& [request, callback] : callbacks)
        InvokeReadbackCallback(callback.Resolve(), request);
}

// Invalidates the outstanding Requests and drops their callbacks without calling them. Pending
// copies are waited for on the way.
void AsyncGPUReadbackManager::ReleaseAll()
{
    for (Node** list : {&m_Completed, &m_InFlight})
        while (*list != nullptr)
        {
            // Saved first, because Recycle points the node's link into the free list.
            Node* next = (*list)->next;
            Recycle(*list);
            *list = next;
        }
}

// Counts by walking the list. A copy that has finished is still included until Update moves its
// node to the completed list.
int AsyncGPUReadbackManager::GetInFlightCount() const
{
    int count = 0;
    for (Node* node = m_InFlight; node != nullptr; node = node->next)
        ++count;
    return count;
}

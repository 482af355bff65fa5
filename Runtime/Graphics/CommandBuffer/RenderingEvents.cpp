/*
 * Keeps command buffers attached to numbered events and runs them on request. Each event has two
 * parallel lists, buffer pointers and masks, which are edited together so that index i in one
 * belongs to index i in the other. Adding takes one reference per entry; removal and the
 * destructor give it back, while CopyConstruct hands references from one table to another.
 * ExecuteCommandBuffers leaves at once for an empty event; otherwise RunEventBuffers opens a
 * profiler scope, picks entries by mask and puts a fence before those on another queue. The marker
 * tables are built on first request.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GPUFence.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <string>

namespace
{
    // Indexed by CameraEvent, so the order must match the enum: entry 0 is BeforeDepthTexture,
    // entry 24 AfterHaloAndLensFlares. The array size comes from the enum count, so a missing name
    // would leave a null pointer at the end, which EventMarkers would then append to a string.
    const char* const kCameraEventNames[kCameraEventCount] = {"BeforeDepthTexture",
                                                              "AfterDepthTexture",
                                                              "BeforeDepthNormalsTexture",
                                                              "AfterDepthNormalsTexture",
                                                              "BeforeGBuffer",
                                                              "AfterGBuffer",
                                                              "BeforeLighting",
                                                              "AfterLighting",
                                                              "BeforeFinalPass",
                                                              "AfterFinalPass",
                                                              "BeforeForwardOpaque",
                                                              "AfterForwardOpaque",
                                                              "BeforeImageEffectsOpaque",
                                                              "AfterImageEffectsOpaque",
                                                              "BeforeSkybox",
                                                              "AfterSkybox",
                                                              "BeforeForwardAlpha",
                                                              "AfterForwardAlpha",
                                                              "BeforeImageEffects",
                                                              "AfterImageEffects",
                                                              "AfterEverything",
                                                              "BeforeReflections",
                                                              "AfterReflections",
                                                              "BeforeHaloAndLensFlares",
                                                              "AfterHaloAndLensFlares"};
    const char* const kLightEventNames[kLightEventCount] = {"BeforeShadowMap",       "AfterShadowMap",
                                                            "BeforeScreenspaceMask", "AfterScreenspaceMask",
                                                            "BeforeShadowMapPass",   "AfterShadowMapPass"};

    // Marker names outlive the markers: they are string literals.
    template <int N> struct EventMarkers
    {
        // Taking the array by reference keeps N in the type, so a name table of another length
        // does not compile.
        explicit EventMarkers(const char* const (&names)[N])
        {
            for (int i = 0; i < N; ++i)
            {
                static const std::string prefix = "CommandBuffer.";
                storage[i] = prefix + names[i];
                // The name passed is the joined text held in storage[i], for example
                // "CommandBuffer.AfterSkybox", so it stays valid only as long as this table; both
                // users therefore keep the table in a function-local static.
                markers[i] = new ProfilerMarker(0, storage[i].c_str());
            }
        }
        std::string storage[N];
        const ProfilerMarker* markers[N];
    };

    // Pairs a CPU marker with a device profile event for the length of a scope. The device event
    // is opened last and closed first, so it nests inside the marker.
    struct ScopedProfileEvent
    {
        explicit ScopedProfileEvent(const ProfilerMarker* marker) : m_Marker(marker)
        {
            if (m_Marker != nullptr)
                m_Marker->Begin();
            // The device event opens even for a null marker, because the destructor closes it
            // without looking at the marker. The destructor also looks the device up again, so the
            // current device must stay the same during the scope for the two calls to pair up.
            if (HasGfxDevice())
                GetGfxDevice().BeginProfileEvent(marker);
        }
        ~ScopedProfileEvent()
        {
            if (HasGfxDevice())
                GetGfxDevice().EndProfileEvent();
            if (m_Marker != nullptr)
                m_Marker->End();
        }
        const ProfilerMarker* m_Marker;
    };
} // namespace

const ProfilerMarker* const* GetCameraEventMarkers()
{
    // Built once, on the first call, and never rebuilt, so the returned array can be kept and
    // indexed by event without asking again.
    static EventMarkers<kCameraEventCount> s_Markers(kCameraEventNames);
    return s_Markers.markers;
}

const ProfilerMarker* const* GetLightEventMarkers()
{
    static EventMarkers<kLightEventCount> s_Markers(kLightEventNames);
    return s_Markers.markers;
}

const char* GetCameraEventName(int event)
{
    // The event is a signed int, so both ends are tested before indexing; 25, the camera event
    // count itself, is already out of range.
    return event >= 0 && event < kCameraEventCount ? kCameraEventNames[event] : "";
}

const char* GetLightEventName(int event)
{
    return event >= 0 && event < kLightEventCount ? kLightEventNames[event] : "";
}

// Both outer vectors get one empty list per event, and GetEventCount reads that size back.
// eventCount must not be negative, since the cast to size_t would turn it into a huge size.
RenderingEvents::RenderingEvents(MemLabelId label, int eventCount)
    : m_Label(label), m_Buffers(size_t(eventCount)), m_Masks(size_t(eventCount))
{
}

// The two tables must be distinct, because the destination is emptied before the source is read.
// The destination also adopts the source's event count, whatever its own was.
void RenderingEvents::CopyConstruct(RenderingEvents& destination, RenderingEvents& source)
{
    destination.RemoveAllCommandBuffers();
    destination.m_Buffers.resize(source.m_Buffers.size());
    destination.m_Masks = source.m_Masks;
    // Pointers move across without AddRef or Release: the source's slot is overwritten by a copy,
    // so its old reference now belongs to the destination. Each entry is copied separately, so a
    // source list of a, b, a ends up with three distinct buffers, and the two entries for a no
    // longer share one object.
    for (size_t e = 0; e < source.m_Buffers.size(); ++e)
    {
        // The new table takes over the references; the table left behind gets copies.
        destination.m_Buffers[e] = source.m_Buffers[e];
        for (RenderingCommandBuffer*& buffer : source.m_Buffers[e])
            if (buffer != nullptr)
                buffer = buffer->CopyConstruct();
    }
}

RenderingEvents::~RenderingEvents()
{
    RemoveAllCommandBuffers();
}

void RenderingEvents::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (event < 0 || event >= GetEventCount() || buffer == nullptr)
        return;
    // The reference is taken per entry, not per buffer, which lets the removal code release once
    // for each entry it drops. The caller keeps its own reference and still has to release it.
    buffer->AddRef();
    m_Buffers[size_t(event)].push_back(buffer);
    m_Masks[size_t(event)].push_back(mask);
}

void RenderingEvents::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= GetEventCount() || buffer == nullptr)
        return;
    std::vector<RenderingCommandBuffer*>& buffers = m_Buffers[size_t(event)];
    std::vector<uint32_t>& masks = m_Masks[size_t(event)];
    // Walks backwards so that an erase shifts only entries already visited. Removing a from a, b,
    // a erases index 2, skips index 1 and erases index 0, leaving b. With an empty list the test
    // compares 0 with 0 and the body never runs.
    for (size_t i = buffers.size(); i-- > 0;)
    {
        if (buffers[i] != buffer)
            continue;
        buffers.erase(buffers.begin() + std::ptrdiff_t(i));
        masks.erase(masks.begin() + std::ptrdiff_t(i));
        // Released only after both erases, so this entry is already out of the lists if that was
        // the last reference. A caller without a reference of its own must not use the pointer
        // afterwards.
        buffer->Release();
    }
}

void RenderingEvents::RemoveCommandBuffers(int event)
{
    if (event < 0 || event >= GetEventCount())
        return;
    // The list is swapped out before anything is released, so the event already reads as empty,
    // masks included, if a buffer's destruction leads back to this table.
    std::vector<RenderingCommandBuffer*> buffers;
    buffers.swap(m_Buffers[size_t(event)]);
    m_Masks[size_t(event)].clear();
    for (RenderingCommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            buffer->Release();
}

void RenderingEvents::RemoveAllCommandBuffers()
{
    for (int e = 0; e < GetEventCount(); ++e)
        RemoveCommandBuffers(e);
}

size_t RenderingEvents::GetCommandBufferCount() const
{
    // Counts entries rather than distinct buffers: one attached twice adds 2.
    size_t count = 0;
    for (const auto& list : m_Buffers)
        count += list.size();
    return count;
}

namespace
{
    // An asynchronous queue starts after the work submitted so far: a fence goes in on the
    // current queue and the buffer's queue waits on it.
    void OrderAsyncQueueAfterCurrentWork(int queueType)
    {
        // Work on the graphics queue needs no fence here. Without a pool or a device the buffer
        // still runs, just with no ordering added; the same holds when the pool has no node to
        // give.
        if (queueType == kCommandBufferGraphicsQueue || !GPUFencePool::IsCreated() || !HasGfxDevice())
            return;
        GPUFenceNode* node = GPUFencePool::Acquire(0);
        if (node == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        // The order of these three calls matters: the fence must be inserted before the queue type
        // changes, so that it marks the end of the earlier work, and the wait must come after, so
        // that it is the buffer's queue that waits.
        device.InsertGraphicsFence(&node->fence, 0, 2);
        device.SetCommandQueueType(queueType);
        device.WaitOnGraphicsFence(&node->fence, 1);
        // The pool's pending stack keeps its own reference until the fence has passed.
        GPUFencePool::Release(node);
    }

    // Kept out of line: a camera reaches about a dozen events a frame, nearly all without a
    // buffer, and the test before it then costs no more than itself.
    [[gnu::noinline]] void RunEventBuffers(const std::vector<RenderingCommandBuffer*>& attached,
                                           const std::vector<uint32_t>& attachedMasks, uint32_t mask,
                                           ShaderPassContext& passContext, RenderNodeQueue* nodeQueue,
                                           const ProfilerMarker* marker)
    {
        // Opened before the masks are looked at, so an event with buffers shows up in the profiler
        // even when none of them runs.
        ScopedProfileEvent scope(marker);
        // A buffer may be attached twice: it runs once per entry. The lists are copied, as a
        // buffer may change them while it runs.
        const std::vector<RenderingCommandBuffer*> buffers = attached;
        const std::vector<uint32_t> masks = attachedMasks;
        // One shared bit is enough: entries with masks 0x1, 0x2 and 0x3 against 0x2 run the second
        // and third. An entry added with mask 0 never runs.
        for (size_t i = 0; i < buffers.size(); ++i)
            if ((masks[i] & mask) != 0 && buffers[i] != nullptr)
            {
                // Called inside the mask test, so a skipped buffer inserts no fence, and each
                // asynchronous buffer that runs gets its own, covering the buffers run before it
                // as well.
                OrderAsyncQueueAfterCurrentWork(buffers[i]->queueType);
                buffers[i]->Execute(passContext, nodeQueue);
            }
    }
} // namespace

void RenderingEvents::ExecuteCommandBuffers(int event, uint32_t mask, ShaderPassContext& passContext,
                                            RenderNodeQueue* nodeQueue, const ProfilerMarker* const* markers) const
{
    if (event < 0 || event >= GetEventCount() || m_Buffers[size_t(event)].empty())
        return;
    // The markers array may be null, but otherwise needs an entry for each event of this table: a
    // table with 25 events must not be given the 6 light markers.
    RunEventBuffers(m_Buffers[size_t(event)], m_Masks[size_t(event)], mask, passContext, nodeQueue,
                    markers != nullptr ? markers[event] : nullptr);
}

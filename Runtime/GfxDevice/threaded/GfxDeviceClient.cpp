/*
 * Implements the device the main thread draws with: a call is either forwarded at once to the real
 * device or written as a command into a stream that the render thread replays. m_Serialize chooses
 * between the two for most operations, while some also look at m_Threaded. State that getters
 * answer for is mirrored here before the command leaves, so reading it needs no round trip.
 * Surfaces, state objects and compute programs are handed out as client records whose real
 * counterpart is filled in directly or during replay, and GfxTranslate maps one to the other.
 * Recording a display list swaps the current context and stream for a second pair until
 * EndRecording swaps them back and plays the list. Calls that need an answer publish the stream
 * and wait for the worker's signal.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GpuFrameObject.h"

#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientObjects.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

namespace
{
    // The key is the raw memory of the description, built with an explicit length so that zero
    // bytes inside it are kept. Padding bytes, if the type has them, take part in the comparison:
    // two equal descriptions with different padding would cost a second state object, but two
    // different descriptions can never share one.
    template <class Description> std::string ClientStateKey(const Description& description)
    {
        return std::string(reinterpret_cast<const char*>(&description), sizeof(Description));
    }

    // Nanoseconds spent waiting for room in the ring since BeginFrameStats last cleared the sum on
    // the serialized path. Atomic because the waiting thread adds to it while another may read it;
    // relaxed order is enough for a plain sum.
    std::atomic<uint64_t> s_WriterWaitTicks{0};
    // Start of the wait in progress, kept per thread so that two writers waiting at once cannot
    // overwrite each other's start.
    thread_local uint64_t s_WriterWaitStart = 0;

    // Nanoseconds of the steady clock. It does not jump when the wall clock is set, so the
    // difference of two readings on one thread is never negative.
    uint64_t ClientMonotonicTicks()
    {
        return uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    // How many entries each patch list of a recording held at one moment.
    struct ParamPatchMarks
    {
        // The order is floats, vectors, matrices, textures, buffers. Of and OffsetPatches both
        // depend on it, so a new kind of patch has to be added in the same place in each, and the
        // array length and loop bound raised with it.
        size_t counts[5] = {};
        static ParamPatchMarks Of(const ParamPatchList& patches)
        {
            return {{patches.floats.size(), patches.vectors.size(), patches.matrices.size(), patches.textures.size(),
                     patches.buffers.size()}};
        }
    };

    // Moves the patches entered between two marks by `delta` bytes (their values were
    // prepared in a scratch block, then copied into the recording).
    void OffsetPatches(ParamPatchList& patches, const ParamPatchMarks& from, const ParamPatchMarks& to, uint64_t delta)
    {
        // Entries are taken from the first mark up to, not including, the second: marks of 2 and 5
        // floats move entries 2, 3 and 4. `delta` is unsigned and may stand for a move backwards,
        // because the addition wraps. With a scratch offset of 100 and a target of 40, a patch at
        // 108 ends at 48.
        dynamic_array<ParamPatchList::Entry>* lists[5] = {&patches.floats, &patches.vectors, &patches.matrices,
                                                          &patches.textures, &patches.buffers};
        for (int kind = 0; kind < 5; ++kind)
            for (size_t i = from.counts[kind]; i < to.counts[kind]; ++i)
                (*lists[kind])[i].streamPosition += delta;
    }

    // The main thread's waits for room in the ring, so that frame times can leave them out.
    void WriterWaitTimer(bool waiting)
    {
        // The stream calls this with true when a wait starts and with false when it ends. The pair
        // has to come from the same thread, since the start is kept per thread.
        if (waiting)
            s_WriterWaitStart = ClientMonotonicTicks();
        else
            s_WriterWaitTicks.fetch_add(ClientMonotonicTicks() - s_WriterWaitStart, std::memory_order_relaxed);
    }
} // namespace

// ---- Client stand-ins: what the real device sees ----

RenderSurfaceBase* GfxTranslate(RenderSurfaceBase* surface)
{
    // Null and records that are no proxies come back unchanged, so translating an already
    // translated surface does no harm. A proxy whose real surface has not been allocated yet gives
    // null, which callers have to expect.
    if (surface == nullptr || !surface->isClientProxy)
        return surface;
    return static_cast<ClientRenderSurface*>(surface)->realSurface;
}

const RenderSurfaceBase* GfxTranslate(const RenderSurfaceBase* surface)
{
    // Shares the lookup of the non-const overload; the cast only removes const for the call, and
    // nothing is written through the pointer.
    return GfxTranslate(const_cast<RenderSurfaceBase*>(surface));
}

RenderSurfaceHandle GfxTranslate(RenderSurfaceHandle surface)
{
    // An invalid handle holds a null object and therefore stays invalid after translation.
    return RenderSurfaceHandle(GfxTranslate(surface.object));
}

const DeviceBlendState* GfxTranslate(const DeviceBlendState* state)
{
    // State objects carry no proxy flag, so the cast relies on the pointer having come from a
    // client's Create call; a real device's state must not be passed here. For a state created
    // through the stream, realState is filled only when its command is replayed, so this
    // translation belongs on the replaying side or on the direct path.
    return state != nullptr ? static_cast<const ClientBlendState*>(state)->realState : nullptr;
}

const DeviceDepthState* GfxTranslate(const DeviceDepthState* state)
{
    return state != nullptr ? static_cast<const ClientDepthState*>(state)->realState : nullptr;
}

const DeviceStencilState* GfxTranslate(const DeviceStencilState* state)
{
    return state != nullptr ? static_cast<const ClientStencilState*>(state)->realState : nullptr;
}

const DeviceRasterState* GfxTranslate(const DeviceRasterState* state)
{
    return state != nullptr ? static_cast<const ClientRasterState*>(state)->realState : nullptr;
}

GfxComputeProgram* GfxTranslate(GfxComputeProgram* program)
{
    // The GfxComputeProgram pointer callers hold is really the address of a ClientComputeProgram
    // cell made by CreateComputeProgram, hence the reinterpret_cast between unrelated types. The
    // result is null until the program has been created, and also when creation gave none.
    return program != nullptr ? reinterpret_cast<ClientComputeProgram*>(program)->real : nullptr;
}

// Keyed by the description's bytes: every distinct description is created on the real
// device once per client.
struct GfxDeviceClient::StateMaps
{
    // The map owns the client records. Their addresses stay the same while the map grows, because
    // it stores pointers to heap objects; that matters since the addresses are handed to callers
    // and written into the stream.
    std::map<std::string, ClientBlendState*> blend;
    std::map<std::string, ClientDepthState*> depth;
    std::map<std::string, ClientStencilState*> stencil;
    std::map<std::string, ClientRasterState*> raster;

    // Only the client's records are deleted. The real device is not asked to do anything about the
    // states they point to.
    ~StateMaps()
    {
        for (auto& entry : blend)
            delete entry.second;
        for (auto& entry : depth)
            delete entry.second;
        for (auto& entry : stencil)
            delete entry.second;
        for (auto& entry : raster)
            delete entry.second;
    }
};

// The write in progress of each buffer the client maps for the main thread.
struct GfxDeviceClient::BufferWrites
{
    struct Write
    {
        // Memory the caller fills when the device cannot map the buffer for this thread. Null for
        // a threadable write. The entry owns it until EndBufferWrite or DeleteBuffer frees it, or
        // until a new BeginBufferWrite on the same buffer replaces it.
        uint8_t* staging = nullptr;
        // Set when the device itself gave the mapping through its threadable interface.
        // EndBufferWrite has to close the write through that same interface, and then sends
        // nothing through the stream.
        bool threadable = false;
        // Where the staged bytes go in the buffer. Together with `size`, the length reserved for
        // staging, it is meaningful only for staged writes.
        uint64_t offset = 0;
        uint64_t size = 0;
        // The size the caller asked for (0: the rest of the buffer), as the device is asked.
        uint64_t requested = 0;
    };
    // Keyed by the buffer's address, so a buffer has at most one open write; a second
    // BeginBufferWrite reuses its entry.
    std::unordered_map<const GfxBuffer*, Write> writes;
    // Buffers deleted with a write still open: their late EndBufferWrite is refused once.
    std::unordered_map<const GfxBuffer*, bool> deletedWhileOpen;
};

// ---- Writing commands ----

template <GfxOp Op, class... A> void GfxDeviceClient::Write(const A&... args)
{
    // An operation flagged as once-only makes the list being recorded unusable for a second
    // playing. The flag is a compile-time constant, so operations without it carry no test at run
    // time.
    if constexpr ((GfxOpInfo<Op>::flags & kGfxOpOnce) != 0)
        if (m_RecordingDepth > 0)
            m_CurrentContext->listNotReusable = true;
    gfxstream::WriteCommand<Op>(*m_CurrentStream, args...);
}

void GfxDeviceClient::WriteCommandId(uint32_t command)
{
    // The run-time twin of the check in Write, for commands whose payload is written by hand. The
    // caller must follow the id with exactly the values the replay reads, in the same order and
    // widths: the stream holds no lengths that would let a reader skip a wrong command.
    if (m_RecordingDepth > 0 && IsOnceOnlyGfxCommand(command))
        m_CurrentContext->listNotReusable = true;
    m_CurrentStream->WriteValueType<uint32_t>(command);
}

// A call that must not be recorded goes where it would go outside the recording (the main
// ring, or the real device), and the recording is not kept: waiting for an answer to a
// command that only runs when the list is played would never end, and a present or a CPU
// fence played again would put the counters out of step.
class GfxDeviceClient::UnrecordedScope
{
  public:
    // Outside a recording the scope stays inactive and changes nothing, so functions can declare
    // one unconditionally. It has to be declared before the function tests Direct() or takes a
    // reference to m_CurrentStream, because both answers may change here.
    explicit UnrecordedScope(GfxDeviceClient& client) : m_Client(client), m_Active(client.m_RecordingDepth > 0)
    {
        if (!m_Active)
            return;
        m_Context = client.m_CurrentContext;
        m_Stream = client.m_CurrentStream;
        // Marks the recording's own context, which is why it is set through the saved pointer and
        // before the switch to context 0.
        m_Context->listNotReusable = true;
        client.m_CurrentContext = &client.m_Contexts[0];
        client.m_CurrentStream = client.m_Contexts[0].stream;
        // The same value EndRecording restores. Unthreaded, it is what lets a call in the middle
        // of a recording reach the real device directly.
        client.m_Serialize = client.MainSerialize();
    }
    ~UnrecordedScope()
    {
        if (!m_Active)
            return;
        m_Client.m_CurrentContext = m_Context;
        m_Client.m_CurrentStream = m_Stream;
        // The scope is active only inside a recording, and BeginRecording sets m_Serialize to true
        // in both modes, so true is the value to return to.
        m_Client.m_Serialize = true;
    }
    // A copy would restore the recording state a second time, possibly after the recording had
    // ended.
    UnrecordedScope(const UnrecordedScope&) = delete;
    UnrecordedScope& operator=(const UnrecordedScope&) = delete;

  private:
    GfxDeviceClient& m_Client;
    bool m_Active;
    // The recording's context and stream, remembered for the destructor; both stay null when the
    // scope is inactive.
    RecordingContext* m_Context = nullptr;
    ThreadedStreamBuffer* m_Stream = nullptr;
};

// Chooses between forwarding and writing. The paths differ when the client is threaded but
// m_Serialize is false, as while the main thread holds the device through AcquireThreadOwnership:
// a kGfxPathSerialize operation is then forwarded at once, while a kGfxPathThreaded or
// kGfxPathEither one still goes into the stream. During an unthreaded recording m_Serialize is
// true, so every path writes.
template <GfxOp Op, GfxCommandPath Path, class... A> void GfxDeviceClient::Submit(const A&... args)
{
    bool write = m_Serialize;
    if constexpr (Path == kGfxPathThreaded)
        write = m_Threaded || m_Serialize;
    else if constexpr (Path == kGfxPathEither)
        write = m_Threaded || m_Serialize;
    if (!write)
    {
        gfxstream::Forward<Op>(*m_Real, args...);
        return;
    }
    Write<Op>(args...);
}

void GfxDeviceClient::Publish()
{
    // The bytes are released to the reader before it is woken. In the other order it could wake,
    // find nothing new and go back to sleep with the command still waiting.
    m_CurrentStream->WriteSubmitData();
    m_CurrentStream->WakeReader();
}

// In nanoseconds, despite the name; EndFrameStats divides the same counter by 1e9 to get seconds.
uint64_t GfxDeviceClient::GetWriterWaitTicks()
{
    return s_WriterWaitTicks.load(std::memory_order_relaxed);
}

// ---- The generated operations ----

#define KOLVI_GFX_UNPACK(...) __VA_ARGS__
// Expands to one method body per row of the operation table, picked by pasting the row's `client`
// column onto the macro name. A row with another word in that column fails to compile. The
// remaining columns are accepted and ignored here.
#define KOLVI_GFX_CLIENT_BODY(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)             \
    KOLVI_GFX_CLIENT_BODY_##client(ret, name, params, args, cv)
// Runs on the real device from the calling thread in every mode and does not touch the stream, so
// the operation must be one the device can answer while the render thread is working. This is the
// only variant that returns a value.
#define KOLVI_GFX_CLIENT_BODY_FWD(ret, name, params, args, cv)                                                         \
    ret GfxDeviceClient::name params cv                                                                                \
    {                                                                                                                  \
        return gfxstream::Forward<GfxOp::name>(*m_Real KOLVI_GFX_COMMA_ARGS args);                                     \
    }
// Submit returns nothing, so this and the two variants after it suit only operations without a
// result.
#define KOLVI_GFX_CLIENT_BODY_SER(ret, name, params, args, cv)                                                         \
    ret GfxDeviceClient::name params cv                                                                                \
    {                                                                                                                  \
        Submit<GfxOp::name, kGfxPathSerialize>(KOLVI_GFX_UNPACK args);                                                 \
    }
// Stays in the stream as long as a render thread exists, even while the main thread has taken over
// the device.
#define KOLVI_GFX_CLIENT_BODY_THR(ret, name, params, args, cv)                                                         \
    ret GfxDeviceClient::name params cv                                                                                \
    {                                                                                                                  \
        Submit<GfxOp::name, kGfxPathThreaded>(KOLVI_GFX_UNPACK args);                                                  \
    }
#define KOLVI_GFX_CLIENT_BODY_ANY(ret, name, params, args, cv)                                                         \
    ret GfxDeviceClient::name params cv                                                                                \
    {                                                                                                                  \
        Submit<GfxOp::name, kGfxPathEither>(KOLVI_GFX_UNPACK args);                                                    \
    }
// CUSTOM and BASE rows produce no definition here. A row marked CUSTOM therefore needs its method
// written out by hand, or linking fails.
#define KOLVI_GFX_CLIENT_BODY_CUSTOM(ret, name, params, args, cv)
#define KOLVI_GFX_CLIENT_BODY_BASE(ret, name, params, args, cv)
// `args` arrives in parentheses: (a, b) becomes ", a, b", while () becomes nothing, so that
// Forward called with the device alone gets no stray comma.
#define KOLVI_GFX_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
// Defines the methods of all rows at once; changing how an operation travels means changing its
// row in the table and not this place.
KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_CLIENT_BODY)

// ---- Construction ----

GfxDeviceClient::GfxDeviceClient(MemLabelId label, uint32_t clientFlags, size_t ringSize, GfxDeviceWorker* worker)
    : GfxDevice(label), m_Real(nullptr), m_Worker(worker), m_Threaded(false), m_Serialize(false),
      m_WorkerNotOwned((clientFlags & 1) != 0), m_RecordingDepth(0), m_CurrentContext(&m_Contexts[0]),
      m_CurrentStream(nullptr), m_States(new StateMaps), m_BufferWrites(new BufferWrites), m_ScissorState(-1),
      m_Wireframe(false), m_SRGBWrite(false), m_RandomWrite(false), m_ActiveColorCount(0),
      m_ClientBackBufferColor(nullptr), m_ClientBackBufferDepth(nullptr), m_ThreadOwnershipCount(0),
      m_PresentPending(false), m_PresentCount(0), m_CpuFenceIssued(0), m_FrameStateToken(0), m_FrameKeyValue(0),
      m_GatheringStats(false), m_ValueScratch(kMemGfxThread), m_RangeScratch(kMemGfxThread)
{
    // Lets code holding a plain GfxDevice, such as CopyDeviceStateFrom, know that it may cast to
    // GfxDeviceClient.
    m_IsDeviceClient = true;
    m_RenderStateDirty = true;
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // The test is a range over the enum, so the threaded modes have to stay next to each other in
    // it. m_Threaded then holds until SwitchToDirect, while m_Serialize changes with recordings
    // and thread ownership.
    m_Threaded = m_Serialize = mode >= kGfxThreadingModeThreadedClient && mode <= kGfxThreadingModeThreadedNativeJobs;
    if (m_Threaded)
    {
        // The ring exists only when threaded. It is made before the worker, which receives it in
        // its constructor.
        m_Contexts[0].stream =
            KOLVI_NEW(ThreadedStreamBuffer, kMemGfxThread)(label, ThreadedStreamBuffer::kModeThreaded, ringSize);
        if (!m_WorkerNotOwned)
            m_Contexts[0].stream->SetWriterWaitCallback(&WriterWaitTimer);
    }
    // Made in both modes, since an unthreaded client can record display lists too. It grows where
    // the ring would block: nobody reads a recording before it is finished, so a writer waiting
    // for room would wait for ever.
    m_Contexts[1].stream =
        KOLVI_NEW(ThreadedStreamBuffer, kMemGfxThread)(label, ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentStream = m_Contexts[0].stream;
    // m_MadeWorker is kept apart from m_WorkerNotOwned, which is bit 0 of clientFlags. With flags
    // 1 and a null worker, the client counts as not owning one, yet it makes one here, and the
    // destructor deletes it because of m_MadeWorker.
    if (m_Worker == nullptr)
    {
        m_Worker = new GfxDeviceWorker(m_Contexts[0].stream);
        m_MadeWorker = true;
    }
    m_ClientBackBufferColor = new ClientRenderSurface;
    InitClientSurface(*m_ClientBackBufferColor, true, true);
    m_ClientBackBufferDepth = new ClientRenderSurface;
    InitClientSurface(*m_ClientBackBufferDepth, false, true);
    // The base class's back-buffer pointers name the client's proxies, so callers that ask for the
    // back buffer get records GfxTranslate can map.
    m_BackBufferColor = m_ClientBackBufferColor;
    m_BackBufferDepth = m_ClientBackBufferDepth;
    // Chunks of dynamic geometry cross the stream into the real device's buffer while the
    // client writes commands (a display list records them too), and go straight to it otherwise.
    m_DynamicVBO = KOLVI_NEW(ThreadedDynamicVBO, label)(*this);
}

GfxDeviceClient::~GfxDeviceClient()
{
    // Without a real device there is nothing to shut down in this way, and a worker that is not
    // owned goes on running for its owner.
    if (m_Threaded && !m_WorkerNotOwned && m_Real != nullptr)
    {
        // The render thread leaves its loop; the worker's destructor joins it.
        WriteControl(kGfxCmd_QuitWorker);
        // Waits until the command has been taken, so that the ring is not torn down under a render
        // thread still reading it.
        m_Worker->WaitForCommandSignal();
    }
    // The worker goes before the streams, the proxies and the state records below, because
    // commands still in the ring point at them.
    if (!m_WorkerNotOwned || m_MadeWorker)
        delete m_Worker;
    // The client's own dynamic buffer, when no meshes' service is there to destroy it.
    if (m_DynamicVBO != nullptr && DynamicGeometryService::IsNull())
    {
        KOLVI_DELETE(m_DynamicVBO, m_MemoryLabel);
        m_DynamicVBO = nullptr;
    }
    // Context 0 has no stream when the client was built unthreaded, hence the null test.
    for (RecordingContext& context : m_Contexts)
        if (context.stream != nullptr)
            KOLVI_DELETE(context.stream, kMemGfxThread);
    delete m_ClientBackBufferColor;
    delete m_ClientBackBufferDepth;
    // The base class's destructor still runs after this body; cleared, these pointers cannot lead
    // it to the proxies just deleted.
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    delete m_States;
    delete m_BufferWrites;
}

void GfxDeviceClient::WriteControl(uint32_t command)
{
    // Writes the id without the once-only check of WriteCommandId. It goes to the current stream,
    // so a caller that may be recording has to switch back to the main ring first, as
    // SwitchToDirect does.
    m_CurrentStream->WriteValueType<uint32_t>(command);
    Publish();
}

// The last command written must be one the worker answers with a signal, otherwise this never
// returns. For the same reason the current stream must be the main ring: a command in a recording
// is not run until the list is played. Callers that can be reached while recording open an
// UnrecordedScope first.
void GfxDeviceClient::WaitForWorker()
{
    Publish();
    m_Worker->WaitForCommandSignal();
}

// Connects the client to its device, or disconnects it when `real` is null. The values copied
// below let the client answer for renderer, frame token and frame key without asking a device the
// render thread may be using.
void GfxDeviceClient::AdoptRealDevice(GfxDevice* real)
{
    m_Real = real;
    m_Worker->SetRealDevice(real);
    // Without a device the client presents itself as the null renderer with one buffered frame,
    // and the back-buffer proxies keep what they last held.
    if (real == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_FrameStateToken = 0;
        m_FrameKeyValue = 0;
        return;
    }
    m_Renderer = real->GetRenderer();
    m_MaxBufferedFrames = real->GetMaxBufferedFrames();
    m_FrameStateToken = real->GetFrameStateToken();
    m_FrameKeyValue = real->GetFrameKeyValue();
    // Reads both back-buffer records through m_Real, so it has to follow the assignment above.
    RefreshBackBuffers();
    // The default vertex streams stay the client's own, made through it on first use: a
    // stream is grown by deleting the one in the slot, which, were it the real device's,
    // would leave that device drawing with and deleting a freed buffer.
}

// Ends the render thread and goes on with direct calls on the calling thread. The order is: drop
// an open recording, take the device from the render thread, let that thread quit, bind the device
// to this thread, and only then clear the threaded flags. Does nothing when unthreaded, when the
// worker belongs to someone else or when there is no real device.
void GfxDeviceClient::SwitchToDirect()
{
    if (!m_Threaded || m_WorkerNotOwned || m_Real == nullptr)
        return;
    // A recording still open is dropped: nothing of it was played.
    if (m_RecordingDepth > 0)
    {
        ResetRecordingContext(m_Contexts[1]);
        m_RecordingDepth = 0;
        m_IsRecording = false;
    }
    // The two control commands below have to reach the render thread, which reads the main ring
    // and not the recording's buffer.
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // The render thread gives up the device before it is told to quit, and both steps are waited
    // for, so the two threads do not hold the device at the same time.
    WriteControl(kGfxCmd_AcquireThreadOwnership);
    m_Worker->WaitForCommandSignal();
    WriteControl(kGfxCmd_QuitWorker);
    m_Worker->WaitForCommandSignal();
    m_Worker->StopThread();
    m_Real->AcquireThreadOwnership();
    // The global record of the real device and its thread has to follow the move: CreateGpuProgram
    // and DestroyGpuProgram ask IsRealGfxDeviceThread to decide whether they may call the device.
    SetRealGfxDevice(m_Real);
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    // Cleared last, since the control commands above still needed the threaded path. From here
    // operations are forwarded, and nested ownership counts no longer mean anything.
    m_Threaded = m_Serialize = false;
    m_ThreadOwnershipCount = 0;
}

void GfxDeviceClient::InitClientSurface(ClientRenderSurface& surface, bool isColor, bool backBuffer)
{
    // Zeroes the whole client record, including realSurface and contentState, so the function
    // suits fresh memory only; a real surface still linked would be lost. isClientProxy is what
    // permits the casts to ClientRenderSurface elsewhere.
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.mipCount = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = isColor;
    surface.backBuffer = backBuffer;
    surface.isClientProxy = true;
}

// The proxies of the back buffer follow the real device's records (their size and flags).
// Threaded, the render thread does this when it replays the commands that change them.
void GfxDeviceClient::RefreshBackBuffers()
{
    // Reads the real device's records from the calling thread, so the render thread must not be
    // changing them: callers are on the direct path, adopting the device, or past a CPU fence.
    RenderSurfaceBase* realColor = m_Real->GetBackBufferColorSurface().object;
    RenderSurfaceBase* realDepth = m_Real->GetBackBufferDepthSurface().object;
    ClientRenderSurface* records[2] = {m_ClientBackBufferColor, m_ClientBackBufferDepth};
    RenderSurfaceBase* reals[2] = {realColor, realDepth};
    for (int i = 0; i < 2; ++i)
    {
        // Only the base part is copied, which leaves contentState alone. The copy brings the real
        // record's flags with it, so the fields below are set again afterwards. With no real
        // surface the old description stays, but realSurface becomes null.
        if (reals[i] != nullptr)
            std::memcpy(static_cast<void*>(records[i]), reals[i], sizeof(RenderSurfaceBase));
        records[i]->colorSurface = i == 0;
        records[i]->backBuffer = true;
        records[i]->isClientProxy = true;
        // The copied pointer would name a record of the real device, which a client record must
        // not hand out.
        records[i]->resolveSurface = nullptr;
        records[i]->realSurface = reals[i];
    }
}

bool GfxDeviceClient::StatsGathering() const
{
    return m_GatheringStats;
}

// Finds the state for a description or makes it. The map gives a null pointer for a new key, and
// the reference `slot` stores the new record straight into the map. Asking twice for the same
// description returns the same pointer and sends no second command.
template <class Map, class Description, class Create>
typename Map::mapped_type GfxDeviceClient::FindOrCreateState(Map& map, const Description& description, uint32_t command,
                                                             Create create)
{
    typename Map::mapped_type& slot = map[ClientStateKey(description)];
    if (slot == nullptr)
    {
        slot = new typename std::remove_pointer<typename Map::mapped_type>::type;
        // Stored before the command is written: the command carries only the record's address, so
        // the replaying side has to find the description in the record itself.
        slot->sourceState = description;
        if (Direct())
            slot->realState = create(description);
        else
        {
            WriteCommandId(command);
            gfxstream::WriteValue(*m_CurrentStream, slot);
            Publish();
        }
    }
    return slot;
}

void CopyClientDescriptorToReal(RenderSurfaceBase* surface);

void GfxDeviceClient::CopyDescriptorToReal(RenderSurfaceBase* surface)
{
    CopyClientDescriptorToReal(surface);
}

void CopyClientDescriptorToReal(RenderSurfaceBase* surface)
{
    // Nothing to copy for null, for a record that is already the real device's, or for a proxy
    // whose real surface does not exist yet.
    if (surface == nullptr || !surface->isClientProxy)
        return;
    RenderSurfaceBase* real = static_cast<ClientRenderSurface*>(surface)->realSurface;
    if (real == nullptr)
        return;
    // The base part of the proxy replaces that of the real record, so two fields have to be
    // repaired: the proxy flag, or the real record would later be cast to a client one, and the
    // resolve surface, which in the proxy names another client record.
    std::memcpy(static_cast<void*>(real), surface, sizeof(RenderSurfaceBase));
    real->isClientProxy = false;
    real->resolveSurface = GfxTranslate(surface->resolveSurface);
}

void ApplyClientRenderTargets(GfxDevice& real, const RenderTargetSetup& setup)
{
    // Works on a copy so that the caller's setup keeps its client surfaces; the client's own
    // mirrors hold the same handles.
    RenderTargetSetup translated = setup;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        // An invalid result means the real back buffer. This covers a handle the caller left empty
        // as well as a proxy whose real surface is still null.
        translated.color[i] = GfxTranslate(setup.color[i]);
        if (!translated.color[i].IsValid())
            translated.color[i] = real.GetBackBufferColorSurface();
        else if (setup.color[i].object->isClientProxy)
            translated.color[i].object->resolveSurface = GfxTranslate(setup.color[i].object->resolveSurface);
    }
    // Depth follows the same rule as the colors, but its resolve surface is not refreshed here.
    translated.depth = GfxTranslate(setup.depth);
    if (!translated.depth.IsValid())
        translated.depth = real.GetBackBufferDepthSurface();
    ApplyRenderTargetSetup(real, translated);
}

void StartClientRenderPass(GfxDevice& real, const RenderPassSetup& setup)
{
    RenderPassSetup translated = setup;
    // Attachments are translated one by one and, unlike in ApplyClientRenderTargets, nothing
    // stands in for a missing one: a null surface stays null.
    for (RenderPassSetup::Attachment& attachment : translated.attachments)
        attachment.surface = GfxTranslate(attachment.surface);
    StartRenderPass(real, translated);
}

void GfxDeviceClient::SetRenderTargetsOnReal(const RenderTargetSetup& setup)
{
    ApplyClientRenderTargets(*m_Real, setup);
}

void GfxDeviceClient::StartRenderPassOnReal(const RenderPassSetup& setup)
{
    StartClientRenderPass(*m_Real, setup);
}

// ---- Render state ----

void GfxDeviceClient::InvalidateState()
{
    // The base class's state is reset first, then the client's mirrors, and last the real device,
    // directly or in stream order.
    GfxDevice::InvalidateState();
    // The matrices the client answers for are forgotten with the rest of the state, on both
    // paths, so that no getter keeps a transform from before the invalidation.
    m_WorldMatrix = Matrix4x4f::identity;
    m_WorldViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetDirty();
    // World and view are both identity now, so the identity stored above already is their product
    // and need not be computed again.
    m_WorldViewStale = false;
    m_TransformDirtyBits = 3;
    m_RenderStateDirty = true;
    Submit<GfxOp::InvalidateState, kGfxPathSerialize>();
}

void GfxDeviceClient::BeforePluginRender()
{
    // The real device hears of plug-in rendering on its own thread, not through the client.
}

void GfxDeviceClient::AfterPluginRender()
{
    // As BeforePluginRender.
}

void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    GfxDevice::SetMaxBufferedFrames(count);
    // The base call above keeps the client's own count, which getters read, and this one brings
    // the real device's into line.
    Submit<GfxOp::SetMaxBufferedFrames, kGfxPathSerialize>(count);
}

// contentState as this code uses it: 0 when earlier content need not be restored, 1 after a clear,
// 2 after a draw, and 3 once a surface that held content stops being a target. Clears and draws
// are tracked only between BeginFrameStats and EndFrameStats.
void GfxDeviceClient::TrackClear(uint32_t clearFlags)
{
    if (!StatsGathering())
        return;
    // A color clear marks every bound color target. Depth and stencil share one surface record, so
    // either bit marks it.
    if ((clearFlags & kGfxClearColor) != 0)
        for (RenderSurfaceHandle& color : m_ActiveColor)
            if (color.IsValid() && color.object->isClientProxy)
                static_cast<ClientRenderSurface*>(color.object)->contentState = 1;
    if ((clearFlags & (kGfxClearDepth | kGfxClearStencil)) != 0 && m_ActiveDepth.IsValid() &&
        m_ActiveDepth.object->isClientProxy)
        static_cast<ClientRenderSurface*>(m_ActiveDepth.object)->contentState = 1;
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    // Tracked before the command leaves, on both paths, because the real device knows nothing of
    // the client's contentState.
    TrackClear(clearFlags);
    Submit<GfxOp::Clear, kGfxPathSerialize>(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // Dropping an unchanged value keeps needless commands out of the stream. It works only while
    // the mirror and the real device agree, so the two must not be changed separately.
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    Submit<GfxOp::SetInvertProjectionMatrix, kGfxPathSerialize>(invert);
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    // The lambda is called only on the direct path and only for a description not seen before;
    // through the stream, the command id stands in for it. The three creators that follow work in
    // the same way, each with its own map.
    return FindOrCreateState(m_States->blend, state, kGfxCmd_CreateBlendState,
                             [this](const GfxBlendState& s) { return m_Real->CreateBlendState(s); });
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateState(m_States->depth, state, kGfxCmd_CreateDepthState,
                             [this](const GfxDepthState& s) { return m_Real->CreateDepthState(s); });
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateState(m_States->stencil, state, kGfxCmd_CreateStencilState,
                             [this](const GfxStencilState& s) { return m_Real->CreateStencilState(s); });
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateState(m_States->raster, state, kGfxCmd_CreateRasterState,
                             [this](const GfxRasterState& s) { return m_Real->CreateRasterState(s); });
}

void GfxDeviceClient::SetStencilReference(int stencilRef)
{
    // The reference travels with SetStencilState.
    m_StencilRef = stencilRef;
    // Kept in the context as well, because a finished recording hands its last value to the
    // display list, and CallDisplayList then applies it to the context that played the list.
    m_CurrentContext->stencilRef = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    Submit<GfxOp::SetSRGBWrite, kGfxPathSerialize>(enable);
}

bool GfxDeviceClient::GetSRGBWrite()
{
    // Answered from the mirror, so it reflects the last call made here and not what the render
    // thread has replayed so far.
    return m_SRGBWrite;
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    // The flag marks the client's render state for a fresh setup, since states chosen under the
    // old mode may no longer fit.
    m_RenderStateDirty = true;
    Submit<GfxOp::SetUserBackfaceMode, kGfxPathSerialize>(enable);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_RenderStateDirty = true;
    Submit<GfxOp::SetForceCullMode, kGfxPathSerialize>(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    Submit<GfxOp::SetWireframe, kGfxPathSerialize>(wire);
}

bool GfxDeviceClient::GetWireframe() const
{
    return m_Wireframe;
}

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    // Uses the base class's method, not the client's override, which would send a SetWorldMatrix
    // command of its own.
    GfxDevice::SetWorldMatrix(matrix);
    if (Direct())
    {
        m_Real->SetWorldMatrixAndType(matrix, transformTypeBits);
        return;
    }
    // The transform type does not travel as such. Only its bit of value 4 is sent, as the
    // front-face flip: type bits 5 (binary 101) give true, 3 (binary 011) give false. Both
    // commands are written each time, so a flip from an earlier object cannot remain.
    Write<GfxOp::SetWorldMatrix>(matrix);
    Write<GfxOp::SetFrontFaceFlip>((transformTypeBits & 4) != 0);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // Sends the matrix alone, without the front-face command that SetWorldMatrixAndType adds.
    Submit<GfxOp::SetWorldMatrix, kGfxPathSerialize>(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    Submit<GfxOp::SetViewMatrix, kGfxPathSerialize>(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    Submit<GfxOp::SetProjectionMatrix, kGfxPathSerialize>(matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    // The client and the real device each update from the matrices they hold themselves, so no
    // matrix is sent. The command therefore has to come after the SetViewMatrix and
    // SetProjectionMatrix calls it is meant to cover.
    GfxDevice::UpdateViewProjectionMatrix();
    Submit<GfxOp::UpdateViewProjectionMatrix, kGfxPathSerialize>();
}

void GfxDeviceClient::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    Submit<GfxOp::SetStereoMatrix, kGfxPathSerialize>(eye, kind, matrix);
}

void GfxDeviceClient::UpdateStereoViewProjectionMatrix(int eye)
{
    GfxDevice::UpdateStereoViewProjectionMatrix(eye);
    Submit<GfxOp::UpdateStereoViewProjectionMatrix, kGfxPathSerialize>(eye);
}

void GfxDeviceClient::SetStereoViewport(int eye, const RectInt& rect)
{
    m_Stereo.SetStereoViewport(eye, rect, false);
    Submit<GfxOp::SetStereoViewport, kGfxPathSerialize>(eye, rect);
}

void GfxDeviceClient::SetStereoActiveEye(int eyeMask)
{
    // An unchanged mask sends nothing, as in SetInvertProjectionMatrix and SetSinglePassStereo.
    if (eyeMask == m_StereoEyeMask)
        return;
    GfxDevice::SetStereoActiveEye(eyeMask);
    Submit<GfxOp::SetStereoActiveEye, kGfxPathSerialize>(eyeMask);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Submit<GfxOp::SetViewport, kGfxPathSerialize>(rect);
}

RectInt GfxDeviceClient::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // The constructor starts this at -1, meaning neither call has been made yet; SetScissorRect
    // makes it 1 and DisableScissor 0. IsScissorEnabled is true for 1 alone, so a new client
    // reports the scissor as off.
    m_ScissorState = 1;
    Submit<GfxOp::SetScissorRect, kGfxPathSerialize>(rect);
}

void GfxDeviceClient::DisableScissor()
{
    // m_Scissor is left as it was, so GetScissorRect still returns the last rectangle while the
    // scissor is off.
    m_ScissorState = 0;
    Submit<GfxOp::DisableScissor, kGfxPathSerialize>();
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    return m_ScissorState == 1;
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    return m_Scissor;
}

// ---- Shader properties and programs ----

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (Direct())
    {
        m_Real->SetShaderPropertiesCopied(properties);
        return;
    }
    const ShaderPropertyLookup& sheets = ShaderPropertyLookup::Get();
    // An empty sheet sets nothing, so no copy is made and no command sent.
    if (sheets.PropertyCount(properties) == 0)
        return;
    // The render thread uses the copy and drops it.
    ShaderPropertySheet* copy = sheets.CopySheet(properties, kMemGfxThread);
    // Checked before the command id is written: an id without its payload would make the reader
    // take the next command's bytes for the missing pointer.
    if (copy == nullptr)
        return;
    WriteCommandId(kGfxCmd_SetShaderPropertiesCopied);
    gfxstream::WriteValue(*m_CurrentStream, copy);
}

// Sends the sheet itself where SetShaderPropertiesCopied sends a copy. It costs one reference and
// no copying, but the sheet is read only at replay, so its values must not change until then.
void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (Direct())
    {
        m_Real->SetShaderPropertiesShared(properties);
        return;
    }
    const ShaderPropertyLookup& sheets = ShaderPropertyLookup::Get();
    if (sheets.PropertyCount(properties) == 0)
        return;
    // One reference travels with the command; the render thread drops it after use.
    sheets.RetainSheet(properties);
    WriteCommandId(kGfxCmd_SetShaderPropertiesShared);
    gfxstream::WriteValue(*m_CurrentStream, const_cast<ShaderPropertySheet*>(&properties));
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                              GpuProgramCreationOutput& output)
{
    // The second test covers a main thread that has taken over the device: it would otherwise wait
    // for a queue that nobody is processing.
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_Real->CreateGpuProgram(programType, data, size, output);
    // `program` may live on this stack frame, and `output` with the caller, because WaitAndRelease
    // does not return before the render thread has stored the result and signalled.
    GpuProgram* program = nullptr;
    // The job is queued before the command that announces it. In the other order the render thread
    // could look at the queue, find it empty and move on while this thread waits.
    GpuProgramCreateJob* job = GfxCreateGpuProgramQueue::Enqueue(m_Worker->GetProgramQueue(), uint32_t(programType),
                                                                 data, size, &output, &program);
    // Into the main ring even while recording: the program is needed now.
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    // Written straight into the ring without WriteCommandId, which would test the command against
    // an open recording although it does not go there.
    ring.WriteValueType<uint32_t>(kGfxCmd_CreateGpuProgram);
    ring.WriteSubmitData();
    ring.WakeReader();
    // Blocks until the render thread reaches the command, which means after everything written to
    // the ring before it.
    return GfxCreateGpuProgramQueue::WaitAndRelease(job);
}

// Binds a pass's programs and sends the constant values they need. Depending on the device and
// mode the work is left to the real device, evaluated here and passed on directly, or evaluated
// here and written into the stream. In each case the active stages are recorded first, so that
// IsShaderActive can answer from the client.
void GfxDeviceClient::SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                           const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    RecordingContext& current = *m_CurrentContext;
    // Cleared for all stages first, so a stage of the previous pass that this one lacks does not
    // remain active.
    for (bool& active : current.activeStages)
        active = false;
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    const GpuProgramParamRecord* parameters[kShaderTypeCount] = {};
    ParamLookupCache* caches[kShaderTypeCount] = {};
    const ShaderPropertyLookup& shaders = ShaderPropertyLookup::Get();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        ShaderSubProgram* sub = programs[stage];
        if (sub == nullptr)
            continue;
        // False means the stage has no program parts to bind, and its entries in the three arrays
        // stay as they were initialised.
        if (!shaders.ProgramParts(*sub, gpuPrograms[stage], parameters[stage], caches[stage]))
        {
            // The Null renderer makes no GPU programs: its device binds the pass's stages
            // without them, and so does the mirror here.
            if (m_Renderer == kGfxRendererNull)
                current.activeStages[stage] = true;
            continue;
        }
        // Set even when the GPU program pointer is null: what counts is that the shader supplied
        // this stage's parts.
        current.activeStages[stage] = true;
        // A linked GLSL program holds the vertex and the fragment stage at once.
        if (gpuPrograms[stage] != nullptr && gpuPrograms[stage]->GetKind() == kGpuProgramKindGLSL)
            current.activeStages[kShaderVertex] = current.activeStages[kShaderFragment] = true;
    }
    // Tells a display list built from this context that it changed the shaders, so that playing it
    // updates the stages of the context it is played in.
    current.shadersSet = true;
    // A device that is not threadable evaluates the sheets itself. Its built-in values are marked
    // clean afterwards, having just been used.
    if (Direct() && !m_Real->IsThreadable())
    {
        m_Real->SetShadersMainThread(programs, material, context);
        m_Real->GetBuiltinParamValues().ClearDirty();
        return;
    }
    // Every stage's constant values, evaluated here from the sheets into one block.
    m_ValueScratch.clear();
    // Offsets into the scratch block rather than pointers, because the block may move while later
    // stages add to it.
    size_t start[kShaderTypeCount];
    // While recording: the patches each stage added (first of each list), placed in the scratch
    // block until the block's place in the recording is known.
    ParamPatchMarks patchBegin[kShaderTypeCount], patchEnd[kShaderTypeCount];
    // Patches are wanted only while recording: they note where a value must be replaced when the
    // list is played with other properties.
    ParamPatchList* patches = m_RecordingDepth > 0 ? &current.patches : nullptr;
    bool cannotReplay = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // SIZE_MAX marks a stage without a value block. That differs from a stage whose block is
        // empty, which has a valid offset and a size of zero.
        start[stage] = SIZE_MAX;
        const GpuProgramParamRecord* record = parameters[stage];
        if (record == nullptr || !record->IsFinalized())
            continue;
        start[stage] = m_ValueScratch.size();
        if (patches != nullptr)
            patchBegin[stage] = ParamPatchMarks::Of(*patches);
        bool missingTexture = false;
        // Appends this stage's values to the scratch block. The marks taken on either side enclose
        // the patches it entered, which are moved further down.
        record->PrepareValues(*this, material, context, m_ValueScratch, 0, patches, &missingTexture, caches[stage]);
        if (patches != nullptr)
            patchEnd[stage] = ParamPatchMarks::Of(*patches);
        cannotReplay = cannotReplay || missingTexture;
    }
    // A texture that was missing during evaluation would stay missing each time the list is
    // played, so the list is used once and not kept.
    if (cannotReplay && m_RecordingDepth > 0)
        current.listNotReusable = true;
    if (Direct())
    {
        // Pointers are formed only now that the scratch block has stopped growing.
        const uint8_t* values[kShaderTypeCount] = {};
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (start[stage] != SIZE_MAX)
                values[stage] = m_ValueScratch.data() + start[stage];
        static_cast<GfxThreadableDevice*>(m_Real)->SetShadersThreadable(gpuPrograms, parameters, values);
        // As on the render thread: the built-in values went into the stage blocks.
        m_Real->GetBuiltinParamValues().ClearDirty();
        return;
    }
    // Layout after the id: the program pointers, the parameter-record pointers, then for each
    // stage a 32-bit size and, if there are bytes, the block. The pointer arrays are aligned to 8
    // bytes.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_SetShadersMainThread);
    std::memcpy(stream.GetWriteDataPointer(sizeof(gpuPrograms), 8), gpuPrograms, sizeof(gpuPrograms));
    std::memcpy(stream.GetWriteDataPointer(sizeof(parameters), 8), parameters, sizeof(parameters));
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // A stage ends where the next stage that has a block begins, or at the end of the scratch
        // data. With starts 0, none and 64 and 100 bytes in all, stage 0 is 64 bytes long and
        // stage 2 is 36.
        size_t end = m_ValueScratch.size();
        for (int next = stage + 1; next < kShaderTypeCount; ++next)
            if (start[next] != SIZE_MAX)
            {
                end = start[next];
                break;
            }
        // 0xFFFFFFFF tells the reader that the stage has no block at all, while 0 means an empty
        // one; neither is followed by data.
        const uint32_t size = start[stage] == SIZE_MAX ? 0xFFFFFFFFu : uint32_t(end - start[stage]);
        stream.WriteValueType<uint32_t>(size);
        if (size == 0xFFFFFFFFu || size == 0)
            continue;
        uint8_t* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(size));
        std::memcpy(block, m_ValueScratch.data() + start[stage], size);
        // Patch positions were counted in the scratch block and have to become positions in the
        // recording. With the stage at 64 in the scratch block and its copy at 200 in the stream,
        // a patch at 72 moves to 208.
        if (patches != nullptr)
            OffsetPatches(*patches, patchBegin[stage], patchEnd[stage],
                          uint64_t(block - stream.GetWrittenData()) - uint64_t(start[stage]));
    }
    Publish();
}

bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    if (stage < 0 || stage >= kShaderTypeCount)
        return false;
    // The mirror answers whenever this client evaluates shaders or a render thread exists. Only an
    // unthreaded device that is not threadable is asked itself, and that happens on its own
    // thread.
    if (m_Real->IsThreadable() || m_Threaded)
        return m_CurrentContext->activeStages[stage];
    return m_Real->IsShaderActive(stage);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // The same test as in CreateGpuProgram: a caller on the device's own thread destroys the
    // program at once.
    if (!m_Threaded || IsRealGfxDeviceThread())
    {
        m_Real->DestroyGpuProgram(program);
        return;
    }
    // A program can be destroyed only once, so a recording that contains this command must not be
    // played again.
    m_CurrentContext->listNotReusable = true;
    Write<GfxOp::DestroyGpuProgram>(program);
}

void GfxDeviceClient::AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count)
{
    // On the direct path the real device supplies the memory, and ReleaseScratchConstantBuffers
    // gives it back to that device. Blocks must therefore be allocated and released on the same
    // path.
    if (Direct())
    {
        m_Real->AllocateScratchConstantBuffers(outBlocks, sizes, count);
        return;
    }
    // Filled by a job and freed by the render thread: memory any thread may free.
    for (int i = 0; i < count; ++i)
        outBlocks[i] = MemAlloc(sizes[i], 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void GfxDeviceClient::ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                                    const uint32_t* sizes, int count)
{
    if (Direct())
    {
        m_Real->ReleaseScratchConstantBuffers(fence, blocks, ids, sizes, count);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    // The fence comes first, so the replaying side has it before the blocks. Then follow the count
    // and, for each block, its address, buffer id and size. The blocks themselves are not copied,
    // so the caller must not use them after this call.
    WriteCommandId(kGfxCmd_ReleaseScratchConstantBuffers);
    gfxstream::WriteValue(stream, fence);
    stream.WriteValueType<uint32_t>(uint32_t(count));
    for (int i = 0; i < count; ++i)
    {
        gfxstream::WriteValue(stream, blocks[i]);
        stream.WriteValueType<int32_t>(ids[i]);
        stream.WriteValueType<uint32_t>(sizes[i]);
    }
    // The render thread now owns the wait.
    fence.Clear();
}

// ---- Buffers ----

void GfxDeviceClient::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (Direct())
    {
        m_Real->InitializeBuffer(buffer, data, flags);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_InitializeBuffer);
    gfxstream::WriteValue(stream, buffer);
    stream.WriteValueType<uint32_t>(flags);
    // The whole buffer is sent: `data` has to hold as many bytes as GetBufferSize() reports. A
    // null buffer sends an empty block, which keeps the payload complete for the reader.
    gfxstream::WriteBlock(stream, buffer != nullptr ? data : nullptr, buffer != nullptr ? buffer->GetBufferSize() : 0);
    Publish();
}

// Uses the same payload as InitializeBuffer under another command id; the two layouts have to stay
// in step with their readers separately.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (Direct())
    {
        m_Real->UpdateBuffer(buffer, data, flags);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_UpdateBuffer);
    gfxstream::WriteValue(stream, buffer);
    stream.WriteValueType<uint32_t>(flags);
    // No length is passed in, so an update covers the buffer's full size. UpdateBufferRanges is
    // the call for parts of it.
    gfxstream::WriteBlock(stream, buffer != nullptr ? data : nullptr, buffer != nullptr ? buffer->GetBufferSize() : 0);
    Publish();
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                         uint32_t first, uint32_t end)
{
    if (Direct())
    {
        m_Real->UpdateBufferRanges(buffer, ranges, rangeCount, first, end);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_UpdateBufferRanges);
    gfxstream::WriteValue(stream, buffer);
    stream.WriteValueType<uint32_t>(first);
    stream.WriteValueType<uint32_t>(end);
    // The count is written even when it is zero, and the block only when it is positive, so the
    // reader can tell from the count whether a block follows.
    stream.WriteValueType<uint32_t>(uint32_t(rangeCount));
    if (rangeCount > 0)
    {
        // One block: every range's offset and size, then all the ranges' bytes in order. A
        // small one is packed in place in the stream, so no memory is taken for it.
        uint64_t size = 8 * uint64_t(rangeCount);
        for (int i = 0; i < rangeCount; ++i)
            size += ranges[i].size;
        // Two ranges of 16 and 4 bytes make a block of 36: headers in bytes 0 to 15, the first
        // range's data from 16, the second's from 32. The total is summed in 64 bits, since range
        // sizes are only 32 bits wide and their sum could overflow.
        uint8_t* block = gfxstream::BeginBlock(stream, size, m_RangeScratch);
        uint8_t* bytes = block + 8 * size_t(rangeCount);
        for (int i = 0; i < rangeCount; ++i)
        {
            // The reader finds a range's data only by adding up the sizes before it, so the
            // headers and the data have to be written in the same order.
            const uint32_t header[2] = {ranges[i].offset, ranges[i].size};
            std::memcpy(block + 8 * size_t(i), header, sizeof(header));
            // A range without bytes writes zeros rather than reading through a null pointer.
            if (ranges[i].data != nullptr)
                std::memcpy(bytes, ranges[i].data, ranges[i].size);
            else
                std::memset(bytes, 0, ranges[i].size);
            bytes += ranges[i].size;
        }
        // Must get the same size and scratch array as BeginBlock, because the block may have been
        // built in either the stream or the scratch memory.
        gfxstream::EndBlock(stream, size, m_RangeScratch);
    }
    Publish();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // A null buffer is left to the real device to answer, so it does not become a key in the table
    // of open writes.
    if (Direct() || buffer == nullptr)
        return m_Real->BeginBufferWrite(buffer, offset, size);
    BufferWrites::Write& write = m_BufferWrites->writes[buffer];
    // A new buffer may have been allocated at the address of one that was deleted during a write;
    // without this its EndBufferWrite would be refused.
    m_BufferWrites->deletedWhileOpen.erase(buffer);
    if (m_Real->IsThreadable())
        if (void* mapped = static_cast<GfxThreadableDevice*>(m_Real)->BeginBufferWriteThreadable(buffer, offset, size))
        {
            // The caller writes straight into the device's mapping. If the device returns null
            // instead, the code goes on to staging memory.
            write.threadable = true;
            write.staging = nullptr;
            return mapped;
        }
    // Kept before `size` is replaced below. For a 256-byte buffer opened with offset 0 and size 0,
    // 256 bytes are staged, but the device is later asked for 0, just as the caller asked.
    write.requested = size;
    if (offset == 0 && size == 0)
        size = size_t(buffer->GetBufferSize());
    // The previous write on this buffer was never ended. Its bytes are dropped and its memory
    // freed, so that the new pointer does not leak the old one.
    if (write.staging != nullptr)
        MemFree(write.staging, kMemGfxThread);
    write.threadable = false;
    // At least one byte is allocated, so an empty write still gets memory of its own.
    write.staging = static_cast<uint8_t*>(
        MemAlloc(size != 0 ? size : 1, 32, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    write.offset = offset;
    write.size = size;
    return write.staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (Direct() || buffer == nullptr)
    {
        m_Real->EndBufferWrite(buffer, bytesWritten);
        return;
    }
    // Three cases follow: no entry, a write mapped by the device, and a staged write whose bytes
    // have to be sent.
    auto found = m_BufferWrites->writes.find(buffer);
    if (found == m_BufferWrites->writes.end())
    {
        // The buffer was deleted with its write open: its staging memory went with it.
        if (m_BufferWrites->deletedWhileOpen.erase(buffer) != 0)
        {
            ErrorString("EndBufferWrite: the buffer was deleted while it was being written; nothing was written");
            return;
        }
        // A write the render thread's device opened (buffers kept mapped there between
        // frames, as the particle geometry pool's): the bytes are already in its mapping,
        // so only the end travels, in order with the draws that read it.
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        // Nothing but the end of the write and its length is sent; the tag RealDeviceMapping tells
        // the reader that no offset, requested size or bytes follow.
        WriteCommandId(kGfxCmd_EndBufferWrite);
        gfxstream::WriteValue(stream, buffer);
        stream.WriteValueType<uint32_t>(uint32_t(GfxBufferWriteEnd::RealDeviceMapping));
        stream.WriteValueType<uint64_t>(bytesWritten, 8);
        Publish();
        return;
    }
    // Copied out before the entry is erased, as the iterator and the entry are gone after that.
    BufferWrites::Write write = found->second;
    m_BufferWrites->writes.erase(found);
    if (write.threadable)
    {
        static_cast<GfxThreadableDevice*>(m_Real)->EndBufferWriteThreadable(buffer, bytesWritten);
        return;
    }
    // More bytes than were staged cannot be sent: reading them would run past the end of the
    // staging memory.
    if (bytesWritten > write.size)
        bytesWritten = size_t(write.size);
    // A staged write that ends with no bytes sends no command at all, so the real device never
    // learns that it was opened.
    if (bytesWritten != 0)
    {
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        WriteCommandId(kGfxCmd_EndBufferWrite);
        gfxstream::WriteValue(stream, buffer);
        stream.WriteValueType<uint32_t>(uint32_t(GfxBufferWriteEnd::StagedBytes));
        stream.WriteValueType<uint64_t>(write.offset, 8);
        stream.WriteValueType<uint64_t>(write.requested, 8);
        gfxstream::WriteBlock(stream, write.staging, bytesWritten);
        Publish();
    }
    // Freed at once, because WriteBlock has taken the bytes into the stream.
    MemFree(write.staging, kMemGfxThread);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    auto found = m_BufferWrites->writes.find(buffer);
    if (found != m_BufferWrites->writes.end())
    {
        // Null for a write the device mapped itself, which has no memory here to free.
        if (found->second.staging != nullptr)
            MemFree(found->second.staging, kMemGfxThread);
        m_BufferWrites->writes.erase(found);
        // Remembered because EndBufferWrite takes a buffer without an entry for one that the
        // render thread's device has mapped, and would send an end command naming the deleted
        // buffer.
        m_BufferWrites->deletedWhileOpen[buffer] = true;
    }
    Submit<GfxOp::DeleteBuffer, kGfxPathSerialize>(buffer);
}

// ---- Geometry jobs ----

// Jobs scheduled here write into memory the client staged for the main thread (the range
// was opened through the client); their draw waits for them on the main thread and sends
// the bytes. Jobs the render thread schedules write into buffers it mapped itself.
void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                                     JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                                     uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                                     const GeometryBufferRef* indexRef)
{
    // A mapped pointer in either reference shows that the range was opened through the client, so
    // the job writes into staging memory.
    const bool staged =
        (vertexRef != nullptr && vertexRef->mapped != nullptr) || (indexRef != nullptr && indexRef->mapped != nullptr);
    // Asks m_Threaded as well as Direct(): while the main thread merely holds the device of a
    // threaded client, jobs still go to the client's table or the stream.
    if (Direct() && !m_Threaded)
    {
        m_Real->ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef,
                                               indexRef);
        return;
    }
    if (staged)
    {
        // The client itself is passed as the device, so the staged bytes are later sent through
        // its own buffer calls.
        GeometryJobTable::ScheduleDynamicVBOGeometryJobs(*this, fence, itemFunction, releaseFunction, nullptr, nullptr,
                                                         jobData, itemCount, vertexRef, indexRef);
        return;
    }
    Write<GfxOp::ScheduleDynamicVBOGeometryJobs>(fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef,
                                                 indexRef);
}

void GfxDeviceClient::DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                             const GeometryBufferRef& indexRef, uint32_t indexSize,
                                             GeometryJobFenceNumber fence, const DrawBuffersRange* ranges,
                                             int rangeCount, VertexDeclaration* vertexDecl)
{
    if (!m_Threaded)
    {
        m_Real->DrawGeometryJobBuffers(vertexRef, vertexStride, indexRef, indexSize, fence, ranges, rangeCount,
                                       vertexDecl);
        return;
    }
    if (vertexRef.mapped != nullptr || indexRef.mapped != nullptr)
    {
        // Staged here: the job's bytes go into the stream before the draw.
        GeometryJobTable::WaitOnJob(*this, fence);
        // The wait has been done here, and the fence belongs to the client's job table. Passing it
        // on would make the render thread look for a job it did not schedule.
        fence = kInvalidGeometryJobFence;
    }
    GeometryBufferRef vertex = vertexRef, index = indexRef;
    // The mapped addresses are client staging memory. They are cleared in copies, so that the draw
    // does not carry them while the caller's references stay as they were.
    vertex.mapped = index.mapped = nullptr;
    Write<GfxOp::DrawGeometryJobBuffers>(vertex, vertexStride, index, indexSize, fence, ranges, rangeCount, vertexDecl);
}

void GfxDeviceClient::WaitOnGeometryJob(GeometryJobFenceNumber& fence)
{
    // Nothing to wait for. Both ends of this function keep the rule that a fence already waited
    // for is invalid, so a second call does nothing.
    if (fence == kInvalidGeometryJobFence)
        return;
    if (!m_Threaded)
    {
        m_Real->WaitOnGeometryJob(fence);
        return;
    }
    WriteCommandId(kGfxCmd_WaitOnGeometryJob);
    m_CurrentStream->WriteValueType<uint32_t>(fence);
    // The caller's fence is cleared although the wait happens only at replay: the stream's order
    // puts it ahead of whatever is drawn next.
    fence = kInvalidGeometryJobFence;
}

void GfxDeviceClient::FinishPendingGeometryJobs()
{
    // Finishes the jobs held by the client. The real device's jobs are finished from here only
    // when unthreaded, as its table otherwise belongs to the render thread.
    GfxDevice::FinishPendingGeometryJobs();
    if (!m_Threaded)
        m_Real->FinishPendingGeometryJobs();
}

void GfxDeviceClient::WaitOnAllGeometryJobs(uint32_t count)
{
    if (!m_Threaded)
    {
        m_Real->WaitOnAllGeometryJobs(count);
        return;
    }
    // The jobs staged here finish here; the render thread finishes its own.
    GeometryJobTable::WaitOnAllJobs(*this, count);
    Write<GfxOp::WaitOnAllGeometryJobs>(count);
}

// ---- Render surfaces and targets ----

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return;
    if (surface.object->isClientProxy)
    {
        // The surface's old content is given up: the statistics see nothing to restore, and the
        // record's load action says the same to whoever binds it next.
        static_cast<ClientRenderSurface*>(surface.object)->contentState = 0;
        surface.object->loadAction = kLoadActionDontCare;
    }
    Submit<GfxOp::SetSurfaceFlags, kGfxPathSerialize>(surface);
}

// Content tracking only: no device gives the two skips a body, so nothing travels.
void GfxDeviceClient::SkipNextRestoreOnActiveTargets()
{
    for (RenderSurfaceHandle& color : m_ActiveColor)
        if (color.IsValid() && color.object->isClientProxy)
            static_cast<ClientRenderSurface*>(color.object)->contentState = 0;
    if (m_ActiveDepth.IsValid() && m_ActiveDepth.object->isClientProxy)
        static_cast<ClientRenderSurface*>(m_ActiveDepth.object)->contentState = 0;
}

void GfxDeviceClient::SkipNextRestoreOnSurface(RenderSurfaceHandle surface)
{
    if (surface.IsValid() && surface.object->isClientProxy)
        static_cast<ClientRenderSurface*>(surface.object)->contentState = 0;
}

// Inside a render pass the active targets are the current subpass's attachments; the mirrors
// keep what SetRenderTargets last set.
namespace
{
    // Null outside a pass, and also when the index is past the pass's list; the getters below then
    // fall back on the SetRenderTargets mirrors.
    const RenderPassSetup::SubPass* CurrentSubPassOrNull(const GfxDevice& device)
    {
        const int current = device.GetCurrentSubPass();
        const RenderPassSetup& pass = device.GetCurrentRenderPass();
        return current >= 0 && size_t(current) < pass.subPasses.size() ? &pass.subPasses[size_t(current)] : nullptr;
    }
} // namespace

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (const RenderPassSetup::SubPass* subPass = CurrentSubPassOrNull(*this))
    {
        const RenderPassSetup& pass = GetCurrentRenderPass();
        if (index < 0 || size_t(index) >= subPass->colors.size())
            return RenderSurfaceHandle();
        // A subpass lists attachment indices, not surfaces: with colors {2, 0}, index 0 gives
        // attachment 2. An index that is negative or past the attachments yields an invalid
        // handle, and not the surface bound before the pass.
        const int32_t attachment = subPass->colors[size_t(index)];
        return attachment >= 0 && size_t(attachment) < pass.attachments.size()
                   ? RenderSurfaceHandle(pass.attachments[size_t(attachment)].surface)
                   : RenderSurfaceHandle();
    }
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_ActiveColor[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    if (CurrentSubPassOrNull(*this) != nullptr)
    {
        const RenderPassSetup& pass = GetCurrentRenderPass();
        // Depth is chosen once for the whole pass, so the subpass matters only in that one is
        // active.
        return pass.depthAttachment >= 0 && size_t(pass.depthAttachment) < pass.attachments.size()
                   ? RenderSurfaceHandle(pass.attachments[size_t(pass.depthAttachment)].surface)
                   : RenderSurfaceHandle();
    }
    return m_ActiveDepth;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    if (const RenderPassSetup::SubPass* subPass = CurrentSubPassOrNull(*this))
        return int(subPass->colors.size());
    return m_ActiveColorCount;
}

namespace
{
    // A record the engine filled without a size (the back buffer's, adopted from the real
    // device) takes the real surface's; a dynamically scaled target answers with the size
    // it is drawn at, rounded up as render textures round theirs.
    int ActiveSurfaceExtent(RenderSurfaceHandle surface, bool width)
    {
        const RenderSurfaceBase* record = surface.object;
        if (record == nullptr)
            return 0;
        // The size is settled in three steps: the client's record, then the real record if the
        // client's says 0, then the dynamic scale. A proxy without a real surface yet answers 0.
        int value = width ? record->width : record->height;
        if (value == 0 && record->isClientProxy)
        {
            // The worker stores the real record once, when it replays the allocation.
            const RenderSurfaceBase* real =
                __atomic_load_n(&static_cast<const ClientRenderSurface*>(record)->realSurface, __ATOMIC_ACQUIRE);
            value = real == nullptr ? 0 : (width ? real->width : real->height);
        }
        // The size is scaled and rounded up: 1001 pixels at a scale of 0.5 give 500.5 and so 501.
        // Width and height have scales of their own.
        if ((record->flags & kSurfaceCreateDynamicScale) != 0)
        {
            const DynamicResolutionScaler& scaler = GetDynamicResolutionScaler();
            const float scale = width ? scaler.GetWidthScale() : scaler.GetHeightScale();
            value = int(std::ceil(float(value) * scale));
        }
        return value;
    }
} // namespace

int GfxDeviceClient::GetActiveRenderSurfaceWidth() const
{
    // The first color target stands for the whole set. Without one the answer is 0, even if a
    // depth target is bound.
    return ActiveSurfaceExtent(GetActiveRenderColorSurface(0), true);
}

int GfxDeviceClient::GetActiveRenderSurfaceHeight() const
{
    return ActiveSurfaceExtent(GetActiveRenderColorSurface(0), false);
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Direct())
    {
        // The real device must get its own records, and it may change them in the call, so the
        // proxies are read back from it afterwards.
        m_Real->SetBackBufferColorDepthSurface(GfxTranslate(color), GfxTranslate(depth));
        RefreshBackBuffers();
        return;
    }
    // The proxies take the new records' descriptors now; the render thread links them.
    ClientRenderSurface* proxies[2] = {m_ClientBackBufferColor, m_ClientBackBufferDepth};
    RenderSurfaceBase* sources[2] = {color, depth};
    for (int i = 0; i < 2; ++i)
        if (sources[i] != nullptr)
        {
            // The proxy keeps its current link until the render thread replaces it in stream
            // order; commands already written still mean the old surface.
            RenderSurfaceBase* keepReal = proxies[i]->realSurface;
            std::memcpy(static_cast<void*>(proxies[i]), sources[i], sizeof(RenderSurfaceBase));
            proxies[i]->isClientProxy = true;
            proxies[i]->backBuffer = true;
            proxies[i]->resolveSurface = nullptr;
            proxies[i]->realSurface = keepReal;
        }
    // Sends the caller's records untranslated, since a real surface allocated by an earlier
    // command may not exist yet on this thread.
    Write<GfxOp::SetBackBufferColorDepthSurface>(color, depth);
}

size_t GfxDeviceClient::GetRenderSurfaceRecordSize(bool isColor) const
{
    // Larger than the base record and the same for color and depth, so memory a caller reserves
    // with this size can hold a proxy.
    return sizeof(ClientRenderSurface);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(
        MemAlloc(sizeof(ClientRenderSurface), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    // Initialised before the address is published: the render thread links realSurface into this
    // record and must not be overwritten by the setup.
    InitClientSurface(*surface, isColor, false);
    if (Direct())
        surface->realSurface = m_Real->AllocRenderSurface(isColor);
    else
    {
        WriteCommandId(kGfxCmd_AllocRenderSurface);
        gfxstream::WriteValue(*m_CurrentStream, surface);
        gfxstream::WriteValue(*m_CurrentStream, isColor);
        Publish();
    }
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // A record without the proxy flag was not allocated by this client, so its memory is not freed
    // here.
    if (!surface->isClientProxy)
    {
        Submit<GfxOp::DeallocRenderSurface, kGfxPathSerialize>(surface);
        return;
    }
    if (Direct())
    {
        ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
        // The real surface goes first, as the proxy holds the only pointer to it that this code
        // has.
        if (client->realSurface != nullptr)
            m_Real->DeallocRenderSurface(client->realSurface);
        MemFree(client, kMemGfxThread);
        return;
    }
    // The record goes when the render thread has replayed every command that names it.
    Write<GfxOp::DeallocRenderSurface>(surface);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format)
{
    // The identity a multisampled surface resolves into is given on the caller's record, at
    // once, so the caller can bind it before the render thread has made the surface.
    m_Real->CreateSurfaceResolveTarget(surface);
    if (Direct())
    {
        // The real record was allocated without a description. The caller filled in the proxy, so
        // its fields have to be copied over before the platform creates the surface.
        CopyDescriptorToReal(surface);
        return m_Real->CreateColorRenderSurfacePlatform(GfxTranslate(surface), mipCount, format);
    }
    Write<GfxOp::CreateColorRenderSurfacePlatform>(surface, mipCount, format);
    // Means that the command was written, not that the surface exists: a failure on the render
    // thread is not reported through this result.
    return true;
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    // The identity a multisampled surface resolves into is given on the caller's record, at
    // once, so the caller can bind it before the render thread has made the surface.
    m_Real->CreateSurfaceResolveTarget(surface);
    if (Direct())
    {
        // As for color surfaces, the real record gets its description before it is created.
        CopyDescriptorToReal(surface);
        return m_Real->CreateDepthRenderSurfacePlatform(GfxTranslate(surface), depthFormat);
    }
    Write<GfxOp::CreateDepthRenderSurfacePlatform>(surface, depthFormat);
    return true;
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination->isClientProxy && source->isClientProxy)
    {
        ClientRenderSurface* to = static_cast<ClientRenderSurface*>(destination);
        const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
        // The whole client record is copied, contentState included, except for the link. If both
        // proxies named the same real surface, it would be freed twice and the destination's own
        // would be lost.
        RenderSurfaceBase* keepReal = to->realSurface;
        std::memcpy(static_cast<void*>(to), from, sizeof(ClientRenderSurface));
        to->realSurface = keepReal;
    }
    Submit<GfxOp::CopyRenderSurfaceDesc, kGfxPathSerialize>(destination, source);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    if (Direct())
    {
        // The real record takes the new description first, because the alias is made from it.
        CopyDescriptorToReal(surface);
        m_Real->AliasRenderSurfacePlatform(GfxTranslate(surface), previousTexture);
        return;
    }
    Write<GfxOp::AliasRenderSurfacePlatform>(surface, previousTexture);
}

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Runs before the mirrors change, since it compares the new targets with those still held in
    // them.
    if (StatsGathering())
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            RenderSurfaceHandle held = m_ActiveColor[i];
            // A slot is given up when the new setup has fewer colors or another surface there. A
            // surface that is kept is left alone, and one whose contentState is 0 has no content
            // to record.
            const bool replaced = i >= setup.colorCount || setup.color[i] != held;
            if (held.IsValid() && held.object->isClientProxy && replaced)
            {
                ClientRenderSurface* client = static_cast<ClientRenderSurface*>(held.object);
                if (client->contentState != 0)
                    client->contentState = 3;
            }
        }
        if (m_ActiveDepth.IsValid() && m_ActiveDepth.object->isClientProxy && setup.depth != m_ActiveDepth)
        {
            ClientRenderSurface* client = static_cast<ClientRenderSurface*>(m_ActiveDepth.object);
            if (client->contentState != 0)
                client->contentState = 3;
        }
    }
    // All slots are written, so those past colorCount become invalid and do not keep a surface
    // from the previous setup.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = setup.colorCount;
    // Said, not refused: the device draws into the overlap of the two.
    const RenderSurfaceBase* color = m_ActiveColor[0].object;
    const RenderSurfaceBase* depth = m_ActiveDepth.object;
    // The check leaves out a back-buffer color target and setups without both surfaces.
    if (color != nullptr && !color->backBuffer && depth != nullptr &&
        (color->width != depth->width || color->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (Direct())
    {
        SetRenderTargetsOnReal(setup);
        return;
    }
    // The command carries the client's surfaces; they are translated by ApplyClientRenderTargets
    // when it is applied to the real device.
    Write<GfxOp::SetRenderTargets>(setup);
}

namespace
{
    void WriteRenderPassIndexList(ThreadedStreamBuffer& stream, const dynamic_array<int32_t>& indices)
    {
        // An empty list is its count alone. The count is 64 bits wide and aligned to 8, and the
        // indices take 4 bytes each.
        stream.WriteValueType<uint64_t>(indices.size(), 8);
        if (!indices.empty())
            std::memcpy(stream.GetWriteDataPointer(indices.size() * 4), indices.data(), indices.size() * 4);
    }
} // namespace

void GfxDeviceClient::BeginRenderPass(const RenderPassSetup& setup)
{
    // A device without passes of its own gets the emulation's target switches and clears,
    // run here so that the active-target mirrors follow the subpasses.
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::BeginRenderPass(setup);
        return;
    }
    if (Direct())
    {
        StartRenderPassOnReal(setup);
        return;
    }
    // The pass flattened into one command: each list a 64-bit count and one block.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_BeginRenderPass);
    // Order in the stream: the subpass count, for each subpass its inputs, colors and
    // read-only-depth flag, then the attachment count and attachments, and last the depth
    // attachment's index.
    stream.WriteValueType<uint64_t>(setup.subPasses.size(), 8);
    for (const RenderPassSetup::SubPass& subPass : setup.subPasses)
    {
        WriteRenderPassIndexList(stream, subPass.inputs);
        WriteRenderPassIndexList(stream, subPass.colors);
        stream.WriteValueType<uint32_t>(subPass.readOnlyDepth ? 1u : 0u);
    }
    stream.WriteValueType<uint64_t>(setup.attachments.size(), 8);
    if (!setup.attachments.empty())
    {
        const size_t bytes = setup.attachments.size() * sizeof(RenderPassSetup::Attachment);
        // The attachments are copied as raw memory, so their surface pointers are still the
        // client's and need the translation that StartClientRenderPass does.
        std::memcpy(stream.GetWriteDataPointer(bytes, 8), setup.attachments.data(), bytes);
    }
    stream.WriteValueType<int32_t>(setup.depthAttachment);
    Publish();
}

void GfxDeviceClient::NextSubPass()
{
    // BeginRenderPass, NextSubPass and EndRenderPass ask the same question about native passes, so
    // one pass is carried through either by the emulation or by the device and the two are not
    // mixed.
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::NextSubPass();
        return;
    }
    if (Direct())
    {
        AdvanceSubPass(*m_Real);
        return;
    }
    Write<GfxOp::NextSubPass>();
}

void GfxDeviceClient::EndRenderPass()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::EndRenderPass();
        return;
    }
    if (Direct())
    {
        FinishRenderPass(*m_Real);
        return;
    }
    Write<GfxOp::EndRenderPass>();
}

// ---- Textures ----

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // No job may still read the texture when it is deleted: unthreaded, the jobs were
    // scheduled on the real device and run there.
    FinishGeometryJobsOnGfxDevice();
    Submit<GfxOp::DeleteTexture, kGfxPathSerialize>(texture);
}

GfxFormatSamples GfxDeviceClient::QueryTextureFormatSamples(GraphicsFormat format, int samples)
{
    UnrecordedScope unrecorded(*this);
    // Tested after the scope has been opened: during an unthreaded recording, that is what makes
    // the direct path available.
    if (Direct())
        return m_Real->QueryTextureFormatSamples(format, samples);
    // The address of this local is sent to the render thread. That is possible only because
    // WaitForWorker returns after the command has been carried out; the other calls that return an
    // answer follow the same pattern.
    GfxFormatSamples result;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_QueryTextureFormatSamples);
    stream.WriteValueType<uint32_t>(uint32_t(format));
    stream.WriteValueType<int32_t>(samples);
    gfxstream::WriteValue(stream, &result);
    WaitForWorker();
    return result;
}

// ---- Frames and presentation ----

bool GfxDeviceClient::IsValid() const
{
    // A threaded client answers true without touching the device, which belongs to the render
    // thread; only the unthreaded client asks it.
    return m_Threaded || m_Real->IsValid();
}

namespace
{
    // Time the main thread spends held by a frame the render thread has not presented yet.
    ProfilerMarker s_WaitForPresentMarker(kProfilerCategoryRender, "Gfx.WaitForPresentOnGfxThread");
} // namespace

void GfxDeviceClient::WaitForPresentOnGfxThread()
{
    if (XRService::Get().DeviceWaitsForPresent())
        return;
    // Reported even when no present is pending, so listeners hear of the sync point on each call
    // that gets this far.
    OnFrameSyncPoint(kGfxSyncWaitForPresent);
    // At most one present signal is outstanding. Waiting without one would block for ever, which
    // is why PresentFrameAlt sets this flag in step with the signal it asks for.
    if (!m_PresentPending)
        return;
    ProfilerMarkerScope scope(s_WaitForPresentMarker);
    m_Worker->WaitForPresentSignal();
    m_PresentPending = false;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    m_RenderStateDirty = true;
    // Taken once per frame, so GetFrameKeyValue can answer later without reading a device that is
    // in use on the render thread.
    if (m_Real != nullptr)
        m_FrameKeyValue = m_Real->GetFrameKeyValue();
    if (Direct())
    {
        m_Real->BeginFrame();
        // A device may rebind its back buffer to the display's surfaces at the frame start
        // (Metal takes the frame's drawable then): the proxies follow its size and flags.
        RefreshBackBuffers();
        m_FrameStateToken = m_Real->GetFrameStateToken();
        return;
    }
    // A placement of 0 waits here, before the new frame starts, and 1 waits in EndFrame. With
    // another value neither of the two waits.
    if (m_PresentSyncPlacement == 0)
        WaitForPresentOnGfxThread();
    Write<GfxOp::BeginFrame>();
    // The Metal device takes the frame's drawable as its back buffer when the frame starts:
    // the proxies follow it once the render thread has.
    if (m_Renderer == kGfxRendererMetal)
    {
        // The fence follows BeginFrame in the ring, so once it has passed, the real device has its
        // back buffer for this frame and its records can be read from this thread.
        m_Worker->WaitOnCPUFence(InsertCPUFence());
        RefreshBackBuffers();
        m_FrameStateToken = m_Real->GetFrameStateToken();
    }
}

void GfxDeviceClient::EndFrame()
{
    // A frame that is not open is not ended again, and the real device hears nothing.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    m_RenderStateDirty = true;
    if (Direct())
    {
        m_Real->EndFrame();
        return;
    }
    // The wait comes before the EndFrame command is written, so the render thread is not given the
    // end of this frame until an earlier present is done.
    if (m_PresentSyncPlacement == 1)
        WaitForPresentOnGfxThread();
    Write<GfxOp::EndFrame>();
}

void GfxDeviceClient::InvokeWithDevice(GfxDeviceInvokeFunc function)
{
    if (Direct())
    {
        m_Real->InvokeWithDevice(function);
        return;
    }
    // Called at once with the client and false; the function pointer then travels to the render
    // side as well. A callback must therefore expect more than one call and tell them apart by its
    // arguments.
    function(*this, false);
    Write<GfxOp::InvokeWithDevice>(function);
}

void GfxDeviceClient::PresentFrame()
{
    // -1 stands for a plain present; PresentFrameAlt turns it back into PresentFrame on the direct
    // path.
    PresentFrameAlt(-1);
}

void GfxDeviceClient::PresentFrameAlt(int value)
{
    UnrecordedScope unrecorded(*this);
    // After a present the back buffer's old content counts as gone, on both paths.
    m_ClientBackBufferColor->contentState = 0;
    m_ClientBackBufferDepth->contentState = 0;
    if (Direct())
    {
        if (value == -1)
            m_Real->PresentFrame();
        else
            m_Real->PresentFrameAlt(value);
        return;
    }
    // A signal is asked for only when none is outstanding. Two presents without a wait between
    // them send 1 and then 0, so the single wait in WaitForPresentOnGfxThread uses up the single
    // signal and none is left to end a later wait too early.
    const bool signal = !m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_PresentFrameAlt);
    stream.WriteValueType<uint32_t>(signal ? 1u : 0u);
    stream.WriteValueType<int32_t>(value);
    // The running number of presents travels with the command, so the render side knows which
    // present it is carrying out.
    stream.WriteValueType<uint32_t>(m_PresentCount);
    Publish();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The frame being dropped still ends: its geometry jobs and end-of-frame tasks run.
    RunEndOfFrameProcessing(*this);
    // EndFrame clears m_InsideFrame, so the state is remembered here to reopen the frame after
    // recovery.
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    // Recovery calls the real device from this thread, which is allowed only while the render
    // thread has given it up.
    AcquireThreadOwnership();
    const bool recovered = m_Real->HandleInvalidState();
    ReleaseThreadOwnership();
    // The caller goes on drawing in a new frame if the device came back. If it did not, the frame
    // stays closed and false is returned.
    if (wasInsideFrame && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::FlushRendering()
{
    UnrecordedScope unrecorded(*this);
    if (Direct())
    {
        m_Real->FlushRendering();
        return;
    }
    WriteCommandId(kGfxCmd_FlushRendering);
    // Blocks until the render thread has replayed everything before the flush and the flush
    // itself.
    WaitForWorker();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    // Without a render thread the work has been done by the time the call returns; 0 is the fence
    // that stands for this.
    if (!m_Threaded)
        return 0;
    UnrecordedScope unrecorded(*this);
    WriteCommandId(kGfxCmd_InsertCPUFence);
    Publish();
    ++m_CpuFenceIssued;
    // After 0xFFFFFFFF the counter goes to 1 and leaves out 0. The number does not travel with the
    // command, so the render side has to count in the same way for fences to match.
    if (m_CpuFenceIssued == 0)
        m_CpuFenceIssued = 1;
    return m_CpuFenceIssued;
}

bool GfxDeviceClient::IsCPUFencePassed(uint32_t fence)
{
    if (!m_Threaded)
        return true;
    return m_Worker->IsCPUFencePassed(fence);
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference survives the counter's wrap. With 5 issued, fence 6 gives 1 and is
    // refused, since waiting for a fence nobody wrote would not end. With 2 issued after a wrap,
    // fence 0xFFFFFFFF gives -3 and is accepted as older.
    if (int32_t(fence - m_CpuFenceIssued) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Calls may be nested: only the outermost one talks to the render thread.
    if (m_ThreadOwnershipCount++ != 0)
        return;
    // Written to the main ring directly, so that it works in the middle of a recording without
    // becoming part of it.
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    ring.WriteValueType<uint32_t>(kGfxCmd_AcquireThreadOwnership);
    ring.WriteSubmitData();
    ring.WakeReader();
    // A client that does not own its worker goes on without waiting for the signal, here and in
    // ReleaseThreadOwnership.
    if (!m_WorkerNotOwned)
        m_Worker->WaitForCommandSignal();
    m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    // Calls now go straight to the real device, except while recording, when they still have to be
    // written into the list.
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    // After two acquires, the first release leaves 1 and returns; the second reaches 0 and hands
    // the device back.
    if (--m_ThreadOwnershipCount > 0)
        return;
    m_ThreadOwnershipCount = 0;
    // The mirror image of the acquire: this thread lets go of the device before the render thread
    // is told to take it, and m_Serialize is raised so that later calls are queued behind that
    // command.
    m_Real->ReleaseThreadOwnership();
    m_Serialize = true;
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    ring.WriteValueType<uint32_t>(kGfxCmd_ReleaseThreadOwnership);
    ring.WriteSubmitData();
    ring.WakeReader();
    if (!m_WorkerNotOwned)
        m_Worker->WaitForCommandSignal();
}

// ---- Immediate mode, read-back, statistics ----

void GfxDeviceClient::ImmediateEnd()
{
    // An immediate-mode batch counts as a draw, so the bound targets are marked as drawn to.
    TrackDrawCall();
    Submit<GfxOp::ImmediateEnd, kGfxPathSerialize>();
}

bool GfxDeviceClient::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    UnrecordedScope unrecorded(*this);
    if (Direct())
        return m_Real->ReadbackTexture(x, y, width, height, destination);
    // Starts as false, so a command that leaves it alone reports failure.
    bool result = false;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_ReadbackTexture);
    const int32_t rect[4] = {x, y, width, height};
    // The rectangle is written as one value of four integers, then come the addresses of the
    // destination and the result. Pixels are stored through `destination` by the other thread, so
    // the memory has to stay valid until the wait ends.
    gfxstream::WriteValue(stream, rect);
    gfxstream::WriteValue(stream, destination);
    gfxstream::WriteValue(stream, &result);
    WaitForWorker();
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                    int destinationY)
{
    UnrecordedScope unrecorded(*this);
    if (Direct())
        return m_Real->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    bool result = false;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_ReadbackImage);
    const int32_t values[6] = {x, y, width, height, destinationX, destinationY};
    gfxstream::WriteValue(stream, values);
    // The image is sent by address and not copied; the wait below keeps the reference valid for as
    // long as the render thread uses it.
    gfxstream::WriteValue(stream, &image);
    gfxstream::WriteValue(stream, &result);
    WaitForWorker();
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x,
                                            int y, int width, int height)
{
    Submit<GfxOp::GrabIntoRenderTexture, kGfxPathSerialize>(surface, resolveSurface, x, y, width, height);
    if (surface.IsValid())
        surface.object->loadAction = 0;
}

void GfxDeviceClient::TrackDrawCall()
{
    if (!StatsGathering())
        return;
    // Every bound proxy is marked as drawn to, whichever of them the shader really writes; the
    // client does not look at write masks.
    for (RenderSurfaceHandle& color : m_ActiveColor)
        if (color.IsValid() && color.object->isClientProxy)
            static_cast<ClientRenderSurface*>(color.object)->contentState = 2;
    if (m_ActiveDepth.IsValid() && m_ActiveDepth.object->isClientProxy)
        static_cast<ClientRenderSurface*>(m_ActiveDepth.object)->contentState = 2;
}

void GfxDeviceClient::BeforeDrawCall()
{
    TrackDrawCall();
    // The back ends make the call themselves before each of their draws.
    if (!m_Threaded)
        m_Real->BeforeDrawCall();
}

void GfxDeviceClient::BeforeStereoDraw(const GfxStereoDrawRecord* record)
{
    // The back ends hand stereo draws to their stereo support; the client has none.
}

void GfxDeviceClient::ResetFrameStats()
{
    // The client counts separately from the real device, so both sets are reset.
    m_Stats.ResetCounters();
    m_Stats.accumulatedFrameTime = 0.0f;
    Submit<GfxOp::ResetFrameStats, kGfxPathSerialize>();
}

void GfxDeviceClient::BeginFrameStats()
{
    m_ClientBackBufferColor->contentState = 0;
    m_ClientBackBufferDepth->contentState = 0;
    // Switches the content tracking on. The back buffers were set to 0 just before, so the frame's
    // tracking starts without content from the last one.
    m_GatheringStats = true;
    GfxDevice::BeginFrameStats();
    if (Direct())
    {
        m_Real->BeginFrameStats();
        return;
    }
    // Cleared so that EndFrameStats subtracts only the waits that fall between the two calls.
    s_WriterWaitTicks.store(0, std::memory_order_relaxed);
    Write<GfxOp::BeginFrameStats>();
}

void GfxDeviceClient::EndFrameStats()
{
    m_GatheringStats = false;
    GfxDevice::EndFrameStats();
    if (Direct())
    {
        m_Real->EndFrameStats();
        return;
    }
    // The main thread's time blocked on a full ring is not time spent on the frame.
    const double waited = double(s_WriterWaitTicks.load(std::memory_order_relaxed)) / 1e9;
    m_Stats.accumulatedFrameTime = std::max(0.0f, float(m_Stats.accumulatedFrameTime - waited));
    Write<GfxOp::EndFrameStats>();
}

void GfxDeviceClient::SaveStats()
{
    GfxDevice::SaveStats();
    Submit<GfxOp::SaveStats, kGfxPathSerialize>();
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    Submit<GfxOp::RestoreStats, kGfxPathSerialize>();
}

void GfxDeviceClient::SyncStats()
{
    // The real device's statistics as they stand: nothing is asked of the device itself.
    if (!m_Threaded)
    {
        // Unthreaded, the real device's numbers replace the client's own.
        m_Stats = m_Real->GetFrameStats();
        return;
    }
    // The statistics of the render thread's previous synchronisation.
    m_Worker->GetLastFrameStats(m_Stats);
    // Written after the read above: it asks for a new snapshot that a later call will pick up, so
    // threaded statistics lag behind and no wait is needed.
    Write<GfxOp::SyncStats>();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    Submit<GfxOp::SetGlobalDepthBias, kGfxPathSerialize>(bias, slopeBias);
}

void GfxDeviceClient::SetBackBufferSize(int width, int height)
{
    GfxDevice::SetBackBufferSize(width, height);
    Submit<GfxOp::SetBackBufferSize, kGfxPathSerialize>(width, height);
}

void* GfxDeviceClient::GetNativeRenderingDevice()
{
    // The pair of ownership calls lets this thread use the real device. Unthreaded both return at
    // once, so no separate branch is needed.
    AcquireThreadOwnership();
    void* device = m_Real->GetNativeRenderingDevice();
    ReleaseThreadOwnership();
    return device;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (!m_Threaded)
        return m_Real->GetNativeTexturePointer(texture);
    // Taking ownership waits for the commands written so far to the main ring, so a texture
    // created by one of them exists by the time its pointer is asked for.
    AcquireThreadOwnership();
    intptr_t pointer = m_Real->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return pointer;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // Answered before the render thread is stopped for nothing.
    if (buffer == nullptr)
        return nullptr;
    if (!m_Threaded)
        return m_Real->GetNativeBufferPointer(buffer);
    AcquireThreadOwnership();
    void* pointer = m_Real->GetNativeBufferPointer(buffer);
    ReleaseThreadOwnership();
    return pointer;
}

// ---- Compute and asynchronous read-back ----

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    UnrecordedScope unrecorded(*this);
    if (Direct())
    {
        m_Real->GetComputeBufferData(buffer, destination, size, offset);
        return;
    }
    Write<GfxOp::GetComputeBufferData>(buffer, destination, size, offset);
    // The render thread writes into the caller's memory, which holds the data only once this wait
    // has returned.
    WaitForWorker();
}

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    // The caller gets the client's record at once. Its realData is set here on the direct path and
    // during replay on the other.
    ThreadedAsyncReadbackData* data = KOLVI_NEW(ThreadedAsyncReadbackData, kMemGfxThread)();
    if (Direct())
        data->realData = m_Real->CreateAsyncReadbackData();
    else
    {
        WriteCommandId(kGfxCmd_CreateAsyncReadbackData);
        gfxstream::WriteValue(*m_CurrentStream, data);
        Publish();
    }
    return data;
}

void GfxDeviceClient::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* threaded = static_cast<ThreadedAsyncReadbackData*>(data);
    if (Direct())
    {
        // The real record is destroyed before the wrapper that points to it. On the stream path
        // both are left to the render side, since earlier commands may still name the wrapper.
        m_Real->DestroyAsyncReadbackData(threaded->realData);
        KOLVI_DELETE(threaded, kMemGfxThread);
        return;
    }
    Write<GfxOp::DestroyAsyncReadbackData>(data);
}

void GfxDeviceClient::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    ThreadedAsyncReadbackData* threaded = static_cast<ThreadedAsyncReadbackData*>(data);
    if (Direct())
    {
        m_Real->QueueAsyncReadback(threaded->realData, request);
        threaded->status =
            threaded->realData != nullptr ? threaded->realData->status : int32_t(GfxAsyncReadbackData::kStatusNone);
        return;
    }
    // Numbers this request so that UpdateAsyncReadbackData can tell its result from that of an
    // earlier request on the same record.
    ++threaded->requestNumber;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_QueueAsyncReadback);
    gfxstream::WriteValue(stream, data);
    gfxstream::WriteValue(stream, *request);
    stream.WriteValueType<uint32_t>(threaded->requestNumber);
    Publish();
    // `status` is the main thread's own copy. The render thread reports through publishedStatus
    // and completedRequest instead, so this assignment cannot wipe out a result that arrived
    // quickly.
    threaded->status = GfxAsyncReadbackData::kStatusPending;
}

void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    UnrecordedScope unrecorded(*this);
    ThreadedAsyncReadbackData* threaded = static_cast<ThreadedAsyncReadbackData*>(data);
    if (Direct())
    {
        m_Real->UpdateAsyncReadbackData(threaded->realData, wait);
        threaded->status =
            threaded->realData != nullptr ? threaded->realData->status : int32_t(GfxAsyncReadbackData::kStatusNone);
        return;
    }
    for (;;)
    {
        // The request number is read first, with acquire order, and the status only if it matches;
        // a status left by an older request is thus not taken for this one.
        if (threaded->completedRequest.load(std::memory_order_acquire) == threaded->requestNumber)
            threaded->status = threaded->publishedStatus.load(std::memory_order_acquire);
        // Once a final status is known, more calls send nothing.
        if (threaded->status != GfxAsyncReadbackData::kStatusPending)
            return;
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        WriteCommandId(kGfxCmd_UpdateAsyncReadbackData);
        gfxstream::WriteValue(stream, data);
        stream.WriteValueType<uint32_t>(wait ? 1u : 0u);
        stream.WriteValueType<uint32_t>(threaded->requestNumber);
        // Without waiting, the question is sent and the status stays pending; the answer is picked
        // up by a later call.
        if (!wait)
        {
            Publish();
            return;
        }
        // With `wait`, the command has been carried out when this returns, so the result is read
        // once more and the caller sees it now.
        WaitForWorker();
        if (threaded->completedRequest.load(std::memory_order_acquire) == threaded->requestNumber)
            threaded->status = threaded->publishedStatus.load(std::memory_order_acquire);
        return;
    }
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // One flag covers textures and buffers at all indices: binding either sets it, and
    // ClearRandomWriteTargets is what clears it.
    m_RandomWrite = true;
    Submit<GfxOp::SetRandomWriteTargetTexture, kGfxPathSerialize>(index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    m_RandomWrite = true;
    Submit<GfxOp::SetRandomWriteTargetBuffer, kGfxPathSerialize>(index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWrite = false;
    Submit<GfxOp::ClearRandomWriteTargets, kGfxPathSerialize>();
}

// Answered here on every path, so that the main thread never asks a device the render thread
// may be using; a device that can bind no random-write target never has one active.
bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    return GetGraphicsCaps().maxRandomWriteTargets > 0 && m_RandomWrite;
}

GfxComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    // The cell is what callers hold as their program. It exists at once, while `real` inside it
    // may be filled later by the render thread.
    ClientComputeProgram* cell = KOLVI_NEW(ClientComputeProgram, kMemGfxThread)();
    if (Direct())
        cell->real = m_Real->CreateComputeProgram(code, size, name);
    else
    {
        // Played again, the command would create a second program into the same cell and lose the
        // first.
        m_CurrentContext->listNotReusable = true;
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        WriteCommandId(kGfxCmd_CreateComputeProgram);
        gfxstream::WriteValue(stream, cell);
        gfxstream::WriteString(stream, name);
        gfxstream::WriteBlock(stream, code != nullptr ? code : reinterpret_cast<const uint8_t*>(""), size);
        Publish();
    }
    return reinterpret_cast<GfxComputeProgram*>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(GfxComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ClientComputeProgram* cell = reinterpret_cast<ClientComputeProgram*>(program);
    // The caller's pointer is cleared on both paths, so the program cannot be used or destroyed
    // through it again. The cell lives on until the command below is replayed, because earlier
    // commands may refer to it.
    program = nullptr;
    if (Direct())
    {
        m_Real->DestroyComputeProgram(cell->real);
        KOLVI_DELETE(cell, kMemGfxThread);
        return;
    }
    WriteCommandId(kGfxCmd_DestroyComputeProgram);
    gfxstream::WriteValue(*m_CurrentStream, cell);
    Publish();
}

void GfxDeviceClient::ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources)
{
    if (program == nullptr)
        return;
    UnrecordedScope unrecorded(*this);
    if (Direct())
    {
        m_Real->ResolveComputeProgramResources(GfxTranslate(program), resources);
        return;
    }
    WriteCommandId(kGfxCmd_ResolveComputeProgramResources);
    gfxstream::WriteValue(*m_CurrentStream, program);
    // `resources` is filled by the other thread through this address, hence the wait that follows.
    gfxstream::WriteValue(*m_CurrentStream, &resources);
    WaitForWorker();
}

namespace
{
    // The limit for one call of the three functions below; the error text repeats the number and
    // has to change with it.
    const int kMaxComputeConstantBuffers = 16;

    bool RefuseComputeConstantBuffers(int count, const char* operation)
    {
        // A call is taken whole or refused whole: 16 buffers pass, 17 log an error and none of
        // them is handled.
        if (count <= kMaxComputeConstantBuffers)
            return false;
        ErrorString((std::string(operation) + ": at most 16 constant buffers in one call; " + std::to_string(count) +
                     " given, none handled")
                        .c_str());
        return true;
    }
} // namespace

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds)
{
    if (RefuseComputeConstantBuffers(count, "CreateComputeConstantBuffers"))
        return;
    if (Direct())
    {
        m_Real->CreateComputeConstantBuffers(count, sizes, outIds);
        return;
    }
    // The ids are the real device's: the call waits for them.
    WriteCommandId(kGfxCmd_CreateComputeConstantBuffers);
    m_CurrentStream->WriteValueType<int32_t>(count);
    std::memcpy(m_CurrentStream->GetWriteDataPointer(count * sizeof(uint32_t)), sizes, count * sizeof(uint32_t));
    // The render thread stores the new ids straight into the caller's array, which needs room for
    // `count` of them.
    gfxstream::WriteValue(*m_CurrentStream, outIds);
    WaitForWorker();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    if (RefuseComputeConstantBuffers(count, "DestroyComputeConstantBuffers"))
        return;
    Submit<GfxOp::DestroyComputeConstantBuffers, kGfxPathSerialize>(count, ids);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
                                                   uint64_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int32_t* bindPoints)
{
    // The zero test comes first, so an empty call is neither an error nor a command.
    if (count == 0 || RefuseComputeConstantBuffers(count, "UpdateComputeConstantBuffers"))
        return;
    if (Direct())
    {
        m_Real->UpdateComputeConstantBuffers(count, ids, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_UpdateComputeConstantBuffers);
    stream.WriteValueType<int32_t>(count);
    stream.WriteValueType<uint32_t>(dirtyMask);
    // Four arrays in this fixed order, `count` entries of 4 bytes each: 3 buffers make four runs
    // of 12 bytes. The bind points are signed, and the cast merely lets them share the loop, as
    // the bits are copied unchanged.
    for (const uint32_t* array : {ids, sizes, offsets, reinterpret_cast<const uint32_t*>(bindPoints)})
        std::memcpy(stream.GetWriteDataPointer(count * sizeof(uint32_t)), array, count * sizeof(uint32_t));
    // The block is copied as its owner sized it: an entry supplied from outside it (bit 31 of
    // its bind point) has an offset and size in another buffer.
    gfxstream::WriteBlock(stream, data, data != nullptr ? dataSize : 0);
    Publish();
}

// A null program (one that failed to compile) selects and dispatches nothing: neither the
// real device nor the render thread hears of it.
void GfxDeviceClient::SetComputeProgram(GfxComputeProgram* program)
{
    // A cell whose real program is missing still passes this test: only the null handle is
    // filtered out here.
    if (program != nullptr)
        Submit<GfxOp::SetComputeProgram, kGfxPathSerialize>(program);
}

void GfxDeviceClient::DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program != nullptr)
        Submit<GfxOp::DispatchComputeProgram, kGfxPathSerialize>(program, x, y, z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset)
{
    if (program != nullptr)
        Submit<GfxOp::DispatchComputeProgramIndirect, kGfxPathSerialize>(program, argsBuffer, offset);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    if (Direct())
    {
        m_Real->UpdateComputeResources(bindings);
        return;
    }
    // Bound before the dispatch that follows: the record is copied.
    ComputeResourceBindings* copy = new ComputeResourceBindings(bindings);
    WriteCommandId(kGfxCmd_UpdateComputeResources);
    gfxstream::WriteValue(*m_CurrentStream, copy);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    if (mode == m_SinglePassStereo)
        return;
    GfxDevice::SetSinglePassStereo(mode);
    Submit<GfxOp::SetSinglePassStereo, kGfxPathSerialize>(mode);
}

// The client answers GetFrameValue itself; the render thread's device gets a copy of the
// value, so the caller's may change at once.
void GfxDeviceClient::StoreFrameValue(const uint64_t* value)
{
    if (value == nullptr)
        return;
    GfxDevice::StoreFrameValue(value);
    Submit<GfxOp::StoreFrameValue, kGfxPathSerialize>(value);
}

int GfxDeviceClient::GetFrameKeyValue() const
{
    // As of the last BeginFrame or AdoptRealDevice, not a live value.
    return m_FrameKeyValue;
}

// The reference taken here keeps the object alive until the render thread has handed it to
// the real device; the worker drops it then.
void GfxDeviceClient::BeginGpuObjectUse(GpuFrameObject* object, uint32_t a, uint32_t b)
{
    // The condition is the one Submit uses for kGfxPathSerialize. A forwarded call takes no
    // reference, since no worker would drop it. If the operation's path changes, this test has to
    // change with it.
    if (m_Serialize && object != nullptr)
        RetainGpuFrameObject(*object);
    Submit<GfxOp::BeginGpuObjectUse, kGfxPathSerialize>(object, a, b);
}

void GfxDeviceClient::EndGpuObjectUse(GpuFrameObject* object, uint32_t a)
{
    // The end takes a reference of its own, so the object outlives this command even if the caller
    // lets go of it right after.
    if (m_Serialize && object != nullptr)
        RetainGpuFrameObject(*object);
    Submit<GfxOp::EndGpuObjectUse, kGfxPathSerialize>(object, a);
}

int GfxDeviceClient::GetFrameStateToken() const
{
    // Threaded, the value kept by BeginFrame or AdoptRealDevice is returned, so the device is not
    // read while the render thread uses it.
    return m_Threaded ? m_FrameStateToken : m_Real->GetFrameStateToken();
}

void GfxDeviceClient::SetRenderingDisplay(int displayIndex)
{
    if (Direct())
    {
        // Another display means other back-buffer surfaces, so the proxies are linked to them
        // again straight away.
        m_Real->SetRenderingDisplay(displayIndex);
        RefreshBackBuffers();
        return;
    }
    // The render thread re-links the client's back-buffer records once the display is set.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_SetRenderingDisplay);
    stream.WriteValueType<int32_t>(displayIndex);
    gfxstream::WriteValue(stream, m_ClientBackBufferColor);
    gfxstream::WriteValue(stream, m_ClientBackBufferDepth);
    Publish();
}

void GfxDeviceClient::CopyDeviceStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyDeviceStateFrom(other);
    // Bound targets are not taken over from the other device: after the base copy they are reset,
    // and the caller has to set its own.
    for (RenderSurfaceHandle& color : m_ActiveColor)
        color.Reset();
    m_ActiveDepth.Reset();
    m_ActiveColorCount = 0;
    // m_SRGBWrite is a member of the client, so the base copy cannot reach it; the cast is allowed
    // because the other device says that it is a client.
    if (other.IsDeviceClient())
        m_SRGBWrite = static_cast<const GfxDeviceClient&>(other).m_SRGBWrite;
}

void GfxDeviceClient::ProcessEndOfFrameTasks()
{
    if (Direct())
    {
        GfxDevice::ProcessEndOfFrameTasks();
        m_Real->ProcessEndOfFrameTasks();
        return;
    }
    // No command is sent for a frame without tasks.
    if (m_EndOfFrameTasks.empty())
        return;
    // The tasks run here first, with the client and false, and are then sent as a count and a list
    // of function pointers. As with InvokeWithDevice, a task has to expect being run on both
    // sides.
    for (GfxEndOfFrameTask task : m_EndOfFrameTasks)
        task(*this, false);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_ProcessEndOfFrameTasks);
    stream.WriteValueType<uint32_t>(uint32_t(m_EndOfFrameTasks.size()));
    for (GfxEndOfFrameTask task : m_EndOfFrameTasks)
        gfxstream::WriteValue(stream, task);
    Publish();
}

// A client answers every fence as passed, direct or threaded, and never asks the real device:
// only a back end compares fences with its own counters. Read-backs do not go through here;
// they wait through their own blocking calls.
bool GfxDeviceClient::IsFencePassed(uint64_t) const
{
    return true;
}

void GfxDeviceClient::SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                        const void* data)
{
    if (Direct())
    {
        m_Real->SetComputeUniform(GfxTranslate(program), param, size, data);
        return;
    }
    // The parameter record is the program's own and outlives the command; the value is copied.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommandId(kGfxCmd_SetComputeUniform);
    gfxstream::WriteValue(stream, program);
    gfxstream::WriteValue(stream, &param);
    // Null data is sent as an empty block, so the reader still finds a complete payload.
    gfxstream::WriteBlock(stream, data, data != nullptr ? size : 0);
}

// Unthreaded, the real device makes the surface and the client wraps it; threaded, the
// base composition runs on the client (allocation and platform creation become commands).
RenderSurfaceHandle GfxDeviceClient::WrapRealSurface(RenderSurfaceHandle real)
{
    // A failed creation is passed on as it is, and no proxy is made for it.
    if (!real.IsValid())
        return real;
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(
        MemAlloc(sizeof(ClientRenderSurface), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    // Gives the client part its starting values. The copy after it overwrites the base part with
    // the real description, including the proxy flag, which therefore has to be set again.
    InitClientSurface(*client, real.object->colorSurface, false);
    std::memcpy(static_cast<void*>(client), real.object, sizeof(RenderSurfaceBase));
    client->isClientProxy = true;
    client->resolveSurface = nullptr;
    client->realSurface = real.object;
    return RenderSurfaceHandle(client);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurfaceSimple(TextureID texture, int width, int height,
                                                                    int samples, int depth, int dim, uint32_t flags,
                                                                    GraphicsFormat format)
{
    // The choice depends on m_Threaded and not on Direct(), so DestroyRenderSurface, which asks
    // the same, later takes a surface apart in the way it was put together here.
    if (m_Threaded)
        return GfxDevice::CreateRenderColorSurfaceSimple(texture, width, height, samples, depth, dim, flags, format);
    return WrapRealSurface(
        m_Real->CreateRenderColorSurfaceSimple(texture, width, height, samples, depth, dim, flags, format));
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                              int depth, int mipCount, int dim, uint32_t flags,
                                                              GraphicsFormat format)
{
    if (m_Threaded)
        return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, mipCount, dim, flags,
                                                   format);
    return WrapRealSurface(
        m_Real->CreateRenderColorSurface(texture, width, height, samples, depth, mipCount, dim, flags, format));
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                              int depth, int dim, DepthBufferFormat depthFormat,
                                                              uint32_t flags)
{
    if (m_Threaded)
        return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, depth, dim, depthFormat, flags);
    return WrapRealSurface(
        m_Real->CreateRenderDepthSurface(texture, width, height, samples, depth, dim, depthFormat, flags));
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (m_Threaded)
    {
        GfxDevice::DestroyRenderSurface(surface);
        return;
    }
    // The back buffers belong to the device and are left alone, and the caller's handle is not
    // reset for them.
    if (!surface.IsValid() || surface.object->backBuffer)
        return;
    if (!surface.object->isClientProxy)
    {
        m_Real->DestroyRenderSurface(surface);
        return;
    }
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface.object);
    // Destroying takes its handle by reference, so a local one is passed; the caller's handle
    // still names the proxy, which is freed next and only then reset.
    RenderSurfaceHandle real(client->realSurface);
    m_Real->DestroyRenderSurface(real);
    MemFree(client, kMemGfxThread);
    surface.Reset();
}

// ---- Display lists ----

bool GfxDeviceClient::BeginRecording()
{
    // Recordings do not nest: there is one recording context, and a second start would mix two
    // lists in its stream.
    if (m_RecordingDepth > 0)
    {
        ErrorString("BeginRecording: a display list is being recorded already");
        return false;
    }
    RecordingContext& outer = *m_CurrentContext;
    RecordingContext& context = m_Contexts[1];
    ++m_RecordingDepth;
    m_IsRecording = true;
    // The recording starts with the active stages of its surroundings, so IsShaderActive gives the
    // same answer until shaders are set inside it. shadersSet starts as false, so that only a list
    // that sets shaders itself changes the stages when played.
    std::memcpy(context.activeStages, outer.activeStages, sizeof(context.activeStages));
    context.shadersSet = false;
    context.stencilRef = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    // Forces writing even when unthreaded; otherwise calls would run on the device and be missing
    // from the list.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties)
{
    // Cleared first, so the caller holds null after each return of false.
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
    {
        ErrorString("EndRecording: no display list is being recorded");
        return false;
    }
    RecordingContext& context = *m_CurrentContext;
    ThreadedStreamBuffer& buffer = *context.stream;
    // The end marker is part of the recorded bytes, and it is submitted before they are measured
    // and taken into the list.
    buffer.WriteValueType<uint32_t>(kGfxCmd_EndRecording);
    buffer.WriteSubmitData();
    // Read now, because ResetRecordingContext clears it.
    const bool notReusable = context.listNotReusable;
    // The list takes its commands, patches, stages and stencil reference from the context, so it
    // has to be built before the context is reset for the next recording.
    ThreadedDisplayList* list = KOLVI_NEW(ThreadedDisplayList, kMemGfxDevice)(kMemGfxDevice, buffer.GetWrittenData(),
                                                                              buffer.GetWritePosition(), context);
    ResetRecordingContext(context);
    --m_RecordingDepth;
    m_IsRecording = false;
    // The main context, stream and mode are back before the list is called. Otherwise the call
    // would be written into the recording buffer and not carried out.
    m_Serialize = MainSerialize();
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // A recording draws its content once, here, whether or not the list can be kept.
    CallDisplayList(*list, properties);
    // False therefore does not mean that nothing was drawn, but that there is no list to play
    // again. The release gives up the creator's reference; a queued call holds one of its own.
    if (notReusable || outList == nullptr)
    {
        list->Release();
        return false;
    }
    *outList = list;
    // The creator's reference passes to the caller, who has to release the list.
    return true;
}

void GfxDeviceClient::ResetRecordingContext(RecordingContext& context)
{
    context.listNotReusable = false;
    context.shadersSet = false;
    for (bool& active : context.activeStages)
        active = false;
    context.stencilRef = 0;
    // The entries and the running totals belong together: totals left over from the last recording
    // would give the next one's patches wrong places.
    ParamPatchList& patches = context.patches;
    for (dynamic_array<ParamPatchList::Entry>* list :
         {&patches.floats, &patches.vectors, &patches.matrices, &patches.textures, &patches.buffers})
        list->clear();
    patches.floatElements = patches.vectorElements = patches.matrixElements = 0;
    patches.textureEntries = patches.bufferEntries = 0;
    if (context.stream != nullptr)
        context.stream->Clear();
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties)
{
    // Two ways to play: queued for the render thread, or at once on this one.
    if (m_Serialize)
    {
        // The render thread plays the list and drops this reference.
        list.Retain();
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        WriteCommandId(kGfxCmd_CallDisplayList);
        gfxstream::WriteValue(stream, &list);
        // The values for the patched places are worked out now and travel with the call, so the
        // same list can be queued several times with different properties.
        list.WritePatchData(stream, properties, GetBuiltinParamValues(), m_ValueScratch);
        Publish();
    }
    else
    {
        // Direct playing changes the list's own commands in place just before they run, so the
        // values of the last call stay in it until the next one replaces them.
        list.PatchCommands(properties, GetBuiltinParamValues());
        m_Worker->PlayDisplayList(list);
    }
    // After the list has been played, the device has the list's programs bound, so the mirror has
    // to follow. A list that set no shaders leaves the stages as they were.
    if (list.ShadersSet())
        std::memcpy(m_CurrentContext->activeStages, list.GetActiveStages(), sizeof(m_CurrentContext->activeStages));
    // Applied even if the list never set a reference; BeginRecording starts it at 0.
    SetStencilReference(list.GetStencilRef());
}

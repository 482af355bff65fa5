/*
 * Replays, on the render thread, the graphics commands a client has written into a
 * ThreadedStreamBuffer, by calling the real GfxDevice. A command is an id followed by its payload;
 * RunCommand finds the id's handler in a table built once, and the handler must read just what was
 * written, in the same order, since nothing else marks where the next command starts. ThreadMain
 * runs the main ring until it ends; display lists and nested streams pass through the same
 * RunCommand. Room in the ring goes back through ReadSubmitData once data read in place is done
 * with, and blocking commands then signal the waiting client.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/GpuFrameObject.h"

#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientObjects.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <chrono>
#include <cstdio>
#include <cstring>

void CopyClientDescriptorToReal(RenderSurfaceBase* surface);
void ApplyClientRenderTargets(GfxDevice& real, const RenderTargetSetup& setup);
void StartClientRenderPass(GfxDevice& real, const RenderPassSetup& setup);

namespace
{
    // Nanoseconds spent waiting since the last ResetWaitTicks. It is atomic so that GetWaitTicks
    // may be called from another thread; relaxed order is enough because no other data depends on
    // the count.
    std::atomic<uint64_t> s_WorkerWaitTicks{0};
    // Start of the wait in progress. It is a plain variable because the wait callback runs on the
    // thread that reads the main ring, so the start and the end of a wait are seen by the same
    // thread.
    uint64_t s_WorkerWaitStart = 0;

    // A steady clock cannot step backwards, so the unsigned difference of two readings taken in
    // order does not wrap.
    uint64_t WorkerMonotonicTicks()
    {
        return uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    // The render thread's waits for commands, left out of the frames' render times.
    void WorkerWaitTimer(bool waiting)
    {
        // The calls must come in pairs, true before false: the end of a wait is measured from the
        // start stored by the call before it.
        if (waiting)
            s_WorkerWaitStart = WorkerMonotonicTicks();
        else
            s_WorkerWaitTicks.fetch_add(WorkerMonotonicTicks() - s_WorkerWaitStart, std::memory_order_relaxed);
    }

    // Both ends of the range count, hence the + 1: ids 10 to 12 would need 3 slots.
    const uint32_t kHandlerCount = kGfxCmd_Last - kGfxCmd_First + 1;

    // Takes the argument types from the signature of the device's member function and the wire
    // layout from GfxOpInfo, so a handler that uses it need not spell out its payload. Pointers in
    // the returned tuple may lead into the ring or into the worker's scratch memory, and hold only
    // until one of these is released.
    template <GfxOp Op> auto ReadOpArgs(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
    {
        using Info = GfxOpInfo<Op>;
        using Params = typename GfxMemberTraits<typename Info::Member>::Params;
        return gfxstream::ReadArgs<Info::layout, Params>(stream, worker.Scratch(),
                                                         std::make_index_sequence<std::tuple_size_v<Params>>());
    }

    // Replays an operation that needs nothing but its arguments: read them, translate them from
    // the client's objects to the real ones, call the member function. The order matters, because
    // arguments may still point into the ring or the scratch memory during the call; both are
    // given back only after it.
    template <GfxOp Op> void ReplayGeneric(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
    {
        auto args = ReadOpArgs<Op>(worker, stream);
        GfxDevice& real = worker.GetRealDevice();
        std::apply([&](auto&... values) { (real.*GfxOpInfo<Op>::member)(GfxTranslate(values)...); }, args);
        if (!worker.Scratch().empty())
            worker.ReleaseScratch(stream);
        // Operations without this flag leave their room to be returned by a later command or by
        // the periodic publish in RunStream.
        if constexpr ((GfxOpInfo<Op>::flags & kGfxOpPublish) != 0)
            stream.ReadSubmitData();
    }

    template <class T> T Read(ThreadedStreamBuffer& stream)
    {
        return gfxstream::ReadValue<T>(stream);
    }

    // Commands the client writes without publishing whose room the render thread returns
    // as soon as it has replayed them.
    template <GfxOp Op> void ReplayGenericAndPublish(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
    {
        ReplayGeneric<Op>(worker, stream);
        stream.ReadSubmitData();
    }

    void ReplaySetRenderingDisplayAndLink(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
} // namespace

// Maps a command id to its handler, indexed by the id's distance from kGfxCmd_First. A slot nobody
// sets stays null, which RunCommand treats as an unhandled command.
struct GfxWorkerHandlerTable
{
    GfxDeviceWorker::Handler handlers[kHandlerCount] = {};

    GfxWorkerHandlerTable()
    {
// The replay column of the operation list picks one of the three macros below by token pasting:
// GEN registers the generic replay, CUSTOM a member named Replay plus the operation's name, and
// NONE registers nothing. A new operation marked CUSTOM therefore fails to compile until
// GfxDeviceWorker has that member.
#define KOLVI_GFX_WORKER_HANDLER(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)          \
    KOLVI_GFX_WORKER_HANDLER_##replay(name, cmd)
#define KOLVI_GFX_WORKER_HANDLER_GEN(name, cmd) Set(cmd, &ReplayGeneric<GfxOp::name>);
#define KOLVI_GFX_WORKER_HANDLER_CUSTOM(name, cmd) Set(cmd, &GfxDeviceWorker::Replay##name);
#define KOLVI_GFX_WORKER_HANDLER_NONE(name, cmd)
        // The list is expanded first and the single calls follow. Set overwrites a slot, so for a
        // command present in both, the later call decides; moving the list to the end would undo
        // such replacements.
        KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_WORKER_HANDLER)
        Set(kGfxCmd_QuitWorker, &GfxDeviceWorker::ReplayQuitWorker);
        Set(kGfxCmd_EndRecording, &GfxDeviceWorker::ReplayEndStream);
        Set(kGfxCmd_EndCommandStream, &GfxDeviceWorker::ReplayEndStream);
        Set(kGfxCmd_ExecuteCommandStream, &GfxDeviceWorker::ReplayExecuteCommandStream);
        Set(kGfxCmd_CallDisplayList, &GfxDeviceWorker::ReplayCallDisplayList);
        Set(kGfxCmd_DynamicVBOReleaseChunk, &ThreadedDynamicVBO::ReplayReleaseChunk);
        Set(kGfxCmd_DynamicVBODrawChunk, &ThreadedDynamicVBO::ReplayDrawChunk);
        Set(kGfxCmd_DynamicVBOResetBuffers, &ThreadedDynamicVBO::ReplayResetBuffers);
        Set(kGfxCmd_DiscardColorSurfaceContents, &ReplayGenericAndPublish<GfxOp::DiscardColorSurfaceContents>);
        Set(kGfxCmd_DiscardDepthSurfaceContents, &ReplayGenericAndPublish<GfxOp::DiscardDepthSurfaceContents>);
        Set(kGfxCmd_UpdateColorSurfaceUsage, &ReplayGenericAndPublish<GfxOp::UpdateColorSurfaceUsage>);
        Set(kGfxCmd_UpdateDepthSurfaceUsage, &ReplayGenericAndPublish<GfxOp::UpdateDepthSurfaceUsage>);
        Set(kGfxCmd_ScaleRenderSurface, &ReplayGenericAndPublish<GfxOp::ScaleRenderSurface>);
        Set(kGfxCmd_SetRenderingDisplay, &ReplaySetRenderingDisplayAndLink);
    }

    void Set(uint32_t command, GfxDeviceWorker::Handler handler)
    {
        // An id outside the range is ignored here rather than written past the array.
        if (command < kGfxCmd_First || command > kGfxCmd_Last)
            return;
        handlers[command - kGfxCmd_First] = handler;
    }
};

namespace
{
    const GfxWorkerHandlerTable& GetHandlerTable()
    {
        // Built on the first call. C++ guarantees that a local static is initialised once even if
        // several threads arrive together, and afterwards the table is only read, so no lock is
        // needed.
        static const GfxWorkerHandlerTable table;
        return table;
    }
} // namespace

GfxDeviceWorker::Handler GfxDeviceWorker::GetHandler(uint32_t id)
{
    if (id < kGfxCmd_First || id > kGfxCmd_Last)
        return nullptr;
    return GetHandlerTable().handlers[id - kGfxCmd_First];
}

bool IsHandledGfxCommand(uint32_t id)
{
    return GfxDeviceWorker::GetHandler(id) != nullptr;
}

uint64_t GfxDeviceWorker::GetWaitTicks()
{
    return s_WorkerWaitTicks.load(std::memory_order_relaxed);
}

void GfxDeviceWorker::ResetWaitTicks()
{
    s_WorkerWaitTicks.store(0, std::memory_order_relaxed);
}

// ---- Life cycle ----

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream)
    : m_Scratch(kMemGfxThread), m_LastCommand(0), m_RealDevice(nullptr), m_Thread(nullptr), m_MainStream(mainStream),
      m_PassedCPUFence(0), m_OwnsRealDevice(true), m_ProgramQueue(GfxCreateGpuProgramQueue::Create()),
      m_RunningMain(false)
{
    // The signals exist before StartThread can run, so the render thread finds them ready from its
    // first command on.
    m_PresentSignal.Create();
    m_CpuFenceSignal.Create();
    m_CommandSignal.Create();
    m_LastFrameStats.ResetCounters();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread has to be gone before the program queue and the signals are destroyed, because
    // its handlers use them.
    StopThread();
    GfxCreateGpuProgramQueue::Destroy(m_ProgramQueue);
    m_PresentSignal.Destroy();
    m_CpuFenceSignal.Destroy();
    m_CommandSignal.Destroy();
}

// Does nothing when a thread is already running or there is no main stream to read, as for a
// worker that only plays recorded data. The real device must be set before the call, since
// ownership of it is released here for ThreadMain to acquire; the release has to come before Run.
void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_MainStream == nullptr)
        return;
    m_Thread = new Thread();
    m_Thread->SetName("KolviGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(0x40000);
    // The render thread takes the real device as it starts.
    m_RealDevice->ReleaseThreadOwnership();
    m_Thread->SetPriority(kRealtimePriority);
    m_Thread->Run(&GfxDeviceWorker::ThreadMain, this, 0, -1);
}

void GfxDeviceWorker::StopThread()
{
    if (m_Thread != nullptr)
    {
        // The thread leaves its loop only when its stream ends, so a quit command must have been
        // written to the main ring before this call or the wait does not finish.
        m_Thread->WaitForExit(false);
        delete m_Thread;
        m_Thread = nullptr;
    }
    // With the render thread gone, the caller becomes the thread registered for the real device.
    // This happens even if no thread was ever started.
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
}

uint64_t GfxDeviceWorker::GetThreadId() const
{
    return m_Thread != nullptr ? m_Thread->GetThreadId() : 0;
}

// The render thread's entry. It acquires the device and registers itself before anything calls the
// device, and finishes the device's threaded initialisation before the first command is replayed.
void* GfxDeviceWorker::ThreadMain(void* self)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(self);
    worker.m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    if (worker.m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker.m_RealDevice)->FinishThreadedInitialization(true);
    // Installed before the loop starts, so that the very first wait for a command is already
    // counted.
    worker.m_MainStream->SetReaderWaitCallback(&WorkerWaitTimer);
    // Tells ReportUnhandledCommand that the main ring is being read by its loop, where a command
    // that cannot be replayed is fatal.
    worker.m_RunningMain = true;
    worker.RunStream(*worker.m_MainStream);
    worker.m_RunningMain = false;
    return nullptr;
}

// Checks again after each wake-up, because one signal may belong to an earlier fence than the one
// awaited.
void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    while (!IsCPUFencePassed(fence))
        m_CpuFenceSignal.WaitForSignal();
}

bool GfxDeviceWorker::IsCPUFencePassed(uint32_t fence) const
{
    // The signed difference keeps the comparison right across the counter's wrap. With 7 passed,
    // fence 5 gives -2 and has passed; with 0xFFFFFFFF passed, fence 2 gives 3 and has not. It
    // holds as long as the two numbers are less than half the range apart. The acquire pairs with
    // the release store in ReplayInsertCPUFence.
    return int32_t(fence - m_PassedCPUFence.load(std::memory_order_acquire)) <= 0;
}

void GfxDeviceWorker::GetLastFrameStats(DeviceFrameStats& out)
{
    // ReplaySyncStats writes the same copy on the render thread; the lock keeps a caller from
    // getting half of one frame's numbers and half of another's.
    m_StatsMutex.Lock();
    out = m_LastFrameStats;
    m_StatsMutex.Unlock();
}

// ---- The loop ----

namespace
{
    // RunInAutoreleasePool takes a plain function and one context pointer, so the worker and the
    // stream travel together in this struct. It lives on the stack of RunPooledCommand for the
    // length of the call.
    struct CommandCall
    {
        GfxDeviceWorker* worker;
        ThreadedStreamBuffer* stream;
    };

    bool RunOneCommand(void* context)
    {
        CommandCall& call = *static_cast<CommandCall*>(context);
        return call.worker->RunCommand(*call.stream);
    }
} // namespace

// Returns the device only if it is a threadable Metal device, and null otherwise, which makes
// RunPooledCommand call RunCommand directly. Callers look it up once before their loop instead of
// once per command.
GfxThreadableDevice* GfxDeviceWorker::PoolingDevice() const
{
    if (m_RealDevice == nullptr || m_RealDevice->GetRenderer() != kGfxRendererMetal || !m_RealDevice->IsThreadable())
        return nullptr;
    return static_cast<GfxThreadableDevice*>(m_RealDevice);
}

bool GfxDeviceWorker::RunPooledCommand(GfxThreadableDevice* pooling, ThreadedStreamBuffer& stream)
{
    if (pooling == nullptr)
        return RunCommand(stream);
    CommandCall call{this, &stream};
    return pooling->RunInAutoreleasePool(&RunOneCommand, &call);
}

// Replays commands until one of them ends the stream.
void GfxDeviceWorker::RunStream(ThreadedStreamBuffer& stream)
{
    // On Metal what one command autoreleases is released before the next runs.
    GfxThreadableDevice* pooling = PoolingDevice();
    int sincePublish = 0;
    for (;;)
    {
        if (RunPooledCommand(pooling, stream))
            break;
        // Many handlers do not publish what they have read. Publishing after every 64 commands
        // bounds how long their room stays taken, so the client does not run out of space behind a
        // long run of such commands.
        if (++sincePublish == 64)
        {
            stream.ReadSubmitData();
            sincePublish = 0;
        }
    }
}

// Replays one command and returns true when the stream is over: after a quit or end command, or
// after an id without a handler, whose payload length is unknown.
bool GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t id = stream.ReadValueType<uint32_t>();
    const Handler handler = GetHandler(id);
    if (handler == nullptr)
    {
        ReportUnhandledCommand(id, stream);
        m_LastCommand = id;
        return true;
    }
    handler(*this, stream);
    // Set only after the handler returns, so that a report about an unknown id names the command
    // before it. A handler that plays a nested stream changes the value meanwhile, and it is put
    // right here.
    m_LastCommand = id;
    return id == kGfxCmd_QuitWorker || id == kGfxCmd_EndRecording || id == kGfxCmd_EndCommandStream;
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", int(id),
                  int(m_LastCommand));
    ErrorString(message);
    // Its payload cannot be found: the stream ends here. Nothing after it in the main ring
    // can be read, and the client would wait for the render thread for ever.
    if (&stream == m_MainStream && m_RunningMain)
        AbortProcess(message);
}

// Plays a block of recorded commands from its start through a stream of its own. The loop stops at
// an end command, not at the size, so a recording must finish with one.
void GfxDeviceWorker::PlayRecorded(const void* data, size_t size)
{
    ThreadedStreamBuffer stream(data, size);
    while (!RunCommand(stream))
    {
    }
}

void GfxDeviceWorker::PlayDisplayList(const ThreadedDisplayList& list)
{
    PlayRecorded(list.GetCommands().data(), list.GetCommands().size());
}

// The patch data follows the list pointer in the calling stream, not in the list, so it must be
// read from there before the list is played, or the next command would be read from the middle of
// it.
void GfxDeviceWorker::ReplayCallDisplayList(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = Read<ThreadedDisplayList*>(stream);
    list->ApplyPatchData(stream, worker.Scratch());
    // The listed commands use the same scratch memory, so it is emptied before they run.
    if (!worker.Scratch().empty())
        worker.ReleaseScratch(stream);
    worker.PlayDisplayList(*list);
    // The reference the call took; the last one frees the list here.
    list->Release();
}

// Gives back the ring's room and frees the scratch memory in one step. Blocks from ReadBlock may
// lie in either, so no pointer from it may be used afterwards. It publishes even when the scratch
// memory is empty, which is why handlers ending with it do not call ReadSubmitData as well.
void GfxDeviceWorker::ReleaseScratch(ThreadedStreamBuffer& stream)
{
    stream.ReadSubmitData();
    m_Scratch.clear_dealloc();
}

// ---- Stream control ----

void GfxDeviceWorker::ReplayQuitWorker(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    stream.ReadSubmitData();
    // Wakes the client waiting for the quit. The worker itself has yet to leave its loop, so
    // StopThread still waits for the thread's exit.
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayEndStream(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Only the room is returned here; it is RunCommand that recognises the end commands and stops
    // the loop playing the stream.
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayExecuteCommandStream(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* nested = Read<ThreadedStreamBuffer*>(stream);
    // A null stream is skipped as if it were empty.
    if (nested == nullptr)
        return;
    GfxThreadableDevice* pooling = worker.PoolingDevice();
    // The render thread stays with the nested stream until that one ends, and nothing more is read
    // from the outer stream meanwhile. Commands publish on the nested stream, so the room of the
    // outer one is returned later.
    while (!worker.RunPooledCommand(pooling, *nested))
    {
    }
}

// ---- State objects and shader state ----

namespace
{
    // Fills in the real state of a client record that already exists. The client is not signalled:
    // commands using the state come later in the stream, and are replayed after realState has been
    // set.
    template <class Client, class Create> void ReplayCreateState(ThreadedStreamBuffer& stream, Create create)
    {
        Client* state = Read<Client*>(stream);
        state->realState = create(state->sourceState);
        stream.ReadSubmitData();
    }
} // namespace

void GfxDeviceWorker::ReplayCreateBlendState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxDevice& real = worker.GetRealDevice();
    ReplayCreateState<ClientBlendState>(stream, [&](const GfxBlendState& s) { return real.CreateBlendState(s); });
}

void GfxDeviceWorker::ReplayCreateDepthState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxDevice& real = worker.GetRealDevice();
    ReplayCreateState<ClientDepthState>(stream, [&](const GfxDepthState& s) { return real.CreateDepthState(s); });
}

void GfxDeviceWorker::ReplayCreateStencilState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxDevice& real = worker.GetRealDevice();
    ReplayCreateState<ClientStencilState>(stream, [&](const GfxStencilState& s) { return real.CreateStencilState(s); });
}

void GfxDeviceWorker::ReplayCreateRasterState(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxDevice& real = worker.GetRealDevice();
    ReplayCreateState<ClientRasterState>(stream, [&](const GfxRasterState& s) { return real.CreateRasterState(s); });
}

void GfxDeviceWorker::ReplaySetShaderPropertiesCopied(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ShaderPropertySheet* copy = Read<ShaderPropertySheet*>(stream);
    worker.GetRealDevice().SetShaderPropertiesCopied(*copy);
    // The sheet is handed back only after the device has used it, as the command carries just a
    // pointer to it.
    ShaderPropertyLookup::Get().ReleaseSheet(*copy);
}

void GfxDeviceWorker::ReplaySetShaderPropertiesShared(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ShaderPropertySheet* sheet = Read<ShaderPropertySheet*>(stream);
    worker.GetRealDevice().SetShaderPropertiesShared(*sheet);
    ShaderPropertyLookup::Get().ReleaseSheet(*sheet);
}

void GfxDeviceWorker::ReplayCreateGpuProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The command has no payload: the programs to create wait in m_ProgramQueue. Its room can thus
    // be returned before the work, and the client can go on writing while a program is being
    // created.
    stream.ReadSubmitData();
    GfxCreateGpuProgramQueue::Process(worker.m_ProgramQueue, worker.GetRealDevice());
}

void GfxDeviceWorker::ReplaySetShadersMainThread(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParamRecord* parameters[kShaderTypeCount];
    // Both arrays hold pointers and were written at 8-byte alignment, so the reads have to ask for
    // the same or they would start at the wrong byte.
    std::memcpy(programs, stream.GetReadDataPointer(sizeof(programs), 8), sizeof(programs));
    std::memcpy(parameters, stream.GetReadDataPointer(sizeof(parameters), 8), sizeof(parameters));
    const uint8_t* values[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const uint32_t size = stream.ReadValueType<uint32_t>();
        // The size 0xFFFFFFFF means the stage has no value block and leaves its pointer null,
        // while 0 means a block that is empty and gives a non-null pointer. Sizes of 0xFFFFFFFF, 0
        // and 64 yield null, kEmptyArray and a pointer to 64 bytes in the stream.
        if (size == 0xFFFFFFFFu)
            continue;
        values[stage] = size != 0 ? static_cast<const uint8_t*>(stream.GetReadDataPointer(size))
                                  : reinterpret_cast<const uint8_t*>(gfxstream::kEmptyArray);
    }
    GfxDevice& real = worker.GetRealDevice();
    // The payload has been read in full by now, so even a device that is not threadable leaves the
    // stream at the next command.
    if (real.IsThreadable())
        static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(programs, parameters, values);
    // The client evaluated the built-in values into the stage blocks: none waits for upload.
    real.GetBuiltinParamValues().ClearDirty();
    // The value pointers lead into the ring, so its room may be returned only after the device
    // call above.
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayReleaseScratchConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    JobFence fence = Read<JobFence>(stream);
    const uint32_t count = stream.ReadValueType<uint32_t>();
    // The blocks may still be being filled by the job behind this fence; their contents may be
    // read only once it has completed.
    fence.Complete();
    GfxDevice& real = worker.GetRealDevice();
    for (uint32_t i = 0; i < count; ++i)
    {
        void* block = Read<void*>(stream);
        const int32_t id = stream.ReadValueType<int32_t>();
        const uint32_t size = stream.ReadValueType<uint32_t>();
        real.UpdateConstantBuffer(id, block, size);
        // The command owns the blocks, and each is freed as soon as the device has taken its
        // contents.
        MemFree(block, kMemTempJobAlloc);
    }
}

// ---- Buffers ----

void GfxDeviceWorker::ReplayInitializeBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = Read<GfxBuffer*>(stream);
    const uint32_t flags = stream.ReadValueType<uint32_t>();
    // A block may lie in the ring or, if it came streamed, in the scratch memory. Either way it
    // lasts until ReleaseScratch, which therefore follows the device call.
    const void* data = gfxstream::ReadBlock(stream, worker.m_Scratch);
    worker.GetRealDevice().InitializeBuffer(buffer, data, flags);
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayUpdateBuffer(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = Read<GfxBuffer*>(stream);
    const uint32_t flags = stream.ReadValueType<uint32_t>();
    const void* data = gfxstream::ReadBlock(stream, worker.m_Scratch);
    worker.GetRealDevice().UpdateBuffer(buffer, data, flags);
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayUpdateBufferRanges(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = Read<GfxBuffer*>(stream);
    const uint32_t first = stream.ReadValueType<uint32_t>();
    const uint32_t end = stream.ReadValueType<uint32_t>();
    const uint32_t count = stream.ReadValueType<uint32_t>();
    dynamic_array<GfxBufferUpdateRange> ranges(kMemTempAlloc);
    // No ranges, nothing to update: the device is not called.
    if (count == 0)
    {
        stream.ReadSubmitData();
        return;
    }
    // The block: each range's offset and size, then the ranges' bytes in order. A block that
    // does not hold what its headers add up to is refused rather than read past.
    uint64_t size = 0;
    const uint8_t* block = static_cast<const uint8_t*>(gfxstream::ReadBlock(stream, worker.m_Scratch, &size));
    // Position of the next range's bytes, starting behind the headers of 8 bytes each. With two
    // ranges of 16 and 32 bytes the block is 64 bytes long, and the data starts at 16 and at 32.
    // The 64-bit product cannot overflow for a 32-bit count.
    uint64_t at = 8 * uint64_t(count);
    if (block == nullptr || size < at)
    {
        ErrorString("UpdateBufferRanges: the ranges' block is shorter than its range count; nothing was updated");
        worker.ReleaseScratch(stream);
        return;
    }
    ranges.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t header[2];
        std::memcpy(header, block + 8 * size_t(i), sizeof(header));
        ranges[i].offset = header[0];
        ranges[i].size = header[1];
        // At this point at never exceeds size, so the subtraction does not wrap; comparing the
        // remainder also avoids adding a size from the stream first. The device is called only
        // after the loop, so a bad last range means that the earlier ones are not applied either.
        if (size - at < header[1])
        {
            ErrorString("UpdateBufferRanges: the ranges' block is shorter than its ranges; nothing was updated");
            worker.ReleaseScratch(stream);
            return;
        }
        ranges[i].data = block + at;
        at += header[1];
    }
    worker.GetRealDevice().UpdateBufferRanges(buffer, ranges.data(), int(count), first, end);
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayEndBufferWrite(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = Read<GfxBuffer*>(stream);
    const uint32_t end = stream.ReadValueType<uint32_t>();
    // The client wrote straight into the real device's mapping, so no data follows and only the
    // write has to be ended. The other case carries the bytes, and the mapping is made here.
    if (end == uint32_t(GfxBufferWriteEnd::RealDeviceMapping))
    {
        const uint64_t bytesWritten = stream.ReadValueType<uint64_t>(8);
        worker.GetRealDevice().EndBufferWrite(buffer, size_t(bytesWritten));
        stream.ReadSubmitData();
        return;
    }
    const uint64_t offset = stream.ReadValueType<uint64_t>(8);
    const uint64_t requested = stream.ReadValueType<uint64_t>(8);
    uint64_t size = 0;
    // Read before the checks, so that a refused write still leaves the stream at the next command.
    const uint8_t* data = static_cast<const uint8_t*>(gfxstream::ReadBlock(stream, worker.m_Scratch, &size));
    const uint64_t bufferSize = buffer->GetBufferSize();
    // The range the device is asked to map (0: the rest of the buffer) must lie inside the
    // buffer as well as the bytes copied into it.
    const uint64_t mapped = requested != 0 ? requested : size;
    // The first two tests keep the sum and the subtraction after them from wrapping, so their
    // order matters. In a buffer of 256 bytes at offset 192, 64 bytes with requested 0 just fit; a
    // requested 128 is refused, because only 64 bytes are left.
    if (offset > bufferSize || size > bufferSize || offset + size > bufferSize || mapped > bufferSize - offset)
        ErrorString("Illegal offset/size in BeginBufferWrite()");
    else if (data != nullptr && size != 0)
    {
        GfxDevice& real = worker.GetRealDevice();
        // The device may return no mapping; then nothing is copied and there is no write to end.
        if (void* target = real.BeginBufferWrite(buffer, size_t(offset), size_t(requested)))
        {
            std::memcpy(target, data, size_t(size));
            real.EndBufferWrite(buffer, size_t(size));
        }
    }
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayWaitOnGeometryJob(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GeometryJobFenceNumber fence = stream.ReadValueType<uint32_t>();
    worker.GetRealDevice().WaitOnGeometryJob(fence);
}

// ---- Render surfaces and targets ----

void GfxDeviceWorker::ReplaySetBackBufferColorDepthSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [color, depth] = ReadOpArgs<GfxOp::SetBackBufferColorDepthSurface>(worker, stream);
    worker.GetRealDevice().SetBackBufferColorDepthSurface(GfxTranslate(color), GfxTranslate(depth));
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayAllocRenderSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The client's record was made before the command and can already be named by later commands;
    // GfxTranslate leads them to the real surface stored here.
    ClientRenderSurface* surface = Read<ClientRenderSurface*>(stream);
    const bool isColor = Read<bool>(stream);
    surface->realSurface = worker.GetRealDevice().AllocRenderSurface(isColor);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayDeallocRenderSurface(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [surface] = ReadOpArgs<GfxOp::DeallocRenderSurface>(worker, stream);
    GfxDevice& real = worker.GetRealDevice();
    // For a client proxy there are two things to free: the real surface, if one was ever
    // allocated, and the client's own record. The record is freed here and not by the client,
    // because commands queued before this one may still refer to it. Other surfaces, null
    // included, go to the device as they are.
    if (surface != nullptr && surface->isClientProxy)
    {
        ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
        if (client->realSurface != nullptr)
            real.DeallocRenderSurface(client->realSurface);
        MemFree(client, kMemGfxThread);
    }
    else
        real.DeallocRenderSurface(surface);
    stream.ReadSubmitData();
}

namespace
{
    // Both records say so: the main thread reads the client's, the real device its own.
    void MarkSurfaceCreationFailed(RenderSurfaceBase* surface)
    {
        surface->flags |= kSurfaceCreateNeverUsed;
        if (RenderSurfaceBase* real = GfxTranslate(surface))
            real->flags |= kSurfaceCreateNeverUsed;
    }
} // namespace

void GfxDeviceWorker::ReplayCreateColorRenderSurfacePlatform(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [surface, mipCount, format] = ReadOpArgs<GfxOp::CreateColorRenderSurfacePlatform>(worker, stream);
    // The real record must have the client's description before the device creates anything from
    // it, so this copy comes before both device calls.
    CopyClientDescriptorToReal(surface);
    // The identity a multisampled surface resolves into is given on the real record here.
    worker.GetRealDevice().CreateSurfaceResolveTarget(GfxTranslate(surface));
    if (!worker.GetRealDevice().CreateColorRenderSurfacePlatform(GfxTranslate(surface), mipCount, format))
        MarkSurfaceCreationFailed(surface);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayCreateDepthRenderSurfacePlatform(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [surface, depthFormat] = ReadOpArgs<GfxOp::CreateDepthRenderSurfacePlatform>(worker, stream);
    CopyClientDescriptorToReal(surface);
    // The identity a multisampled surface resolves into is given on the real record here.
    worker.GetRealDevice().CreateSurfaceResolveTarget(GfxTranslate(surface));
    if (!worker.GetRealDevice().CreateDepthRenderSurfacePlatform(GfxTranslate(surface), depthFormat))
        MarkSurfaceCreationFailed(surface);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayAliasRenderSurfacePlatform(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [surface, previousTexture] = ReadOpArgs<GfxOp::AliasRenderSurfacePlatform>(worker, stream);
    CopyClientDescriptorToReal(surface);
    worker.GetRealDevice().AliasRenderSurfacePlatform(GfxTranslate(surface), previousTexture);
}

void GfxDeviceWorker::ReplaySetRenderTargets(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [setup] = ReadOpArgs<GfxOp::SetRenderTargets>(worker, stream);
    ApplyClientRenderTargets(worker.GetRealDevice(), setup);
    stream.ReadSubmitData();
}

namespace
{
    // Reads a 64-bit count and then that many 32-bit indices. A count of 0 has no data behind it
    // and leaves the list as it was, which is empty for a new sub-pass.
    void ReadRenderPassIndexList(ThreadedStreamBuffer& stream, dynamic_array<int32_t>& indices)
    {
        const size_t count = size_t(stream.ReadValueType<uint64_t>(8));
        if (count == 0)
            return;
        indices.resize_uninitialized(count);
        std::memcpy(indices.data(), stream.GetReadDataPointer(count * 4), count * 4);
    }
} // namespace

void GfxDeviceWorker::ReplayBeginRenderPass(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Rebuilds the setup in the order it was written: the sub-passes with their two index lists
    // and depth flag, then the attachments, then the depth attachment. The result holds copies, so
    // nothing in it points into the ring.
    RenderPassSetup setup;
    const size_t subPasses = size_t(stream.ReadValueType<uint64_t>(8));
    // Sub-passes contain arrays and have to be constructed before they are filled. The attachments
    // further down are copied as raw bytes, so their array needs no initial values.
    setup.subPasses.resize_initialized(subPasses, RenderPassSetup::SubPass());
    for (size_t i = 0; i < subPasses; ++i)
    {
        RenderPassSetup::SubPass& subPass = setup.subPasses[i];
        ReadRenderPassIndexList(stream, subPass.inputs);
        ReadRenderPassIndexList(stream, subPass.colors);
        subPass.readOnlyDepth = stream.ReadValueType<uint32_t>() != 0;
    }
    const size_t attachments = size_t(stream.ReadValueType<uint64_t>(8));
    if (attachments != 0)
    {
        const size_t bytes = attachments * sizeof(RenderPassSetup::Attachment);
        setup.attachments.resize_uninitialized(attachments);
        std::memcpy(setup.attachments.data(), stream.GetReadDataPointer(bytes, 8), bytes);
    }
    setup.depthAttachment = stream.ReadValueType<int32_t>();
    StartClientRenderPass(worker.GetRealDevice(), setup);
    stream.ReadSubmitData();
}

namespace
{
    // The client's back-buffer records come after the display index.
    void ReplaySetRenderingDisplayAndLink(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
    {
        const int32_t displayIndex = stream.ReadValueType<int32_t>();
        ClientRenderSurface* color = Read<ClientRenderSurface*>(stream);
        ClientRenderSurface* depth = Read<ClientRenderSurface*>(stream);
        GfxDevice& real = worker.GetRealDevice();
        // The switch has to come first, because the back buffers asked for below are those of the
        // new display.
        real.SetRenderingDisplay(displayIndex);
        // The display's back buffer may be other surfaces: the client's records follow it.
        if (color != nullptr)
            color->realSurface = real.GetBackBufferColorSurface().object;
        if (depth != nullptr)
            depth->realSurface = real.GetBackBufferDepthSurface().object;
        stream.ReadSubmitData();
    }
} // namespace

// ---- Blocking commands and frames ----

void GfxDeviceWorker::ReplayQueryTextureFormatSamples(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const GraphicsFormat format = GraphicsFormat(stream.ReadValueType<uint32_t>());
    const int samples = stream.ReadValueType<int32_t>();
    // Points into the memory of the client, which waits for this command. Blocking commands keep
    // one order: write the result, return the room, signal. Once signalled, the client may go on
    // and the result's memory may be gone, so nothing may be written to it after the signal.
    GfxFormatSamples* result = Read<GfxFormatSamples*>(stream);
    *result = worker.GetRealDevice().QueryTextureFormatSamples(format, samples);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayInvokeWithDevice(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [function] = ReadOpArgs<GfxOp::InvokeWithDevice>(worker, stream);
    // The room is returned before the call, so a function that runs long does not hold the
    // client's space in the ring.
    stream.ReadSubmitData();
    // The real device calls it with itself, on this thread.
    worker.GetRealDevice().InvokeWithDevice(function);
}

void GfxDeviceWorker::ReplayPresentFrameAlt(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const bool signal = stream.ReadValueType<uint32_t>() != 0;
    const int32_t value = stream.ReadValueType<int32_t>();
    // This value is not used, but has to be read to bring the stream to the next command.
    stream.ReadValueType<uint32_t>();
    GfxDevice& real = worker.GetRealDevice();
    // The value -1 selects the ordinary present; other values are passed to PresentFrameAlt.
    if (value == -1)
        real.PresentFrame();
    else
        real.PresentFrameAlt(value);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    stream.ReadSubmitData();
    // Not every present is waited for; a signal nobody waits for could let a later wait through
    // too early.
    if (signal)
        worker.m_PresentSignal.Signal();
}

void GfxDeviceWorker::ReplayFlushRendering(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.GetRealDevice().FlushRendering();
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayInsertCPUFence(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The stream carries no fence number: the render thread counts the fence commands it passes,
    // so the client has to number its fences in the same way.
    uint32_t passed = worker.m_PassedCPUFence.load(std::memory_order_relaxed) + 1;
    // The number 0 is left out when the counter wraps: after 0xFFFFFFFF comes 1.
    if (passed == 0)
        passed = 1;
    worker.m_PassedCPUFence.store(passed, std::memory_order_release);
    stream.ReadSubmitData();
    // Signalled after the store, so a thread woken in WaitOnCPUFence finds the new number when it
    // checks again.
    worker.m_CpuFenceSignal.Signal();
}

// Named from the client's side: when the main thread acquires the device, the render thread must
// let go of it. The release comes before the signal, so the main thread does not wake while the
// device is still held here.
void GfxDeviceWorker::ReplayAcquireThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The main thread takes the device.
    worker.GetRealDevice().ReleaseThreadOwnership();
    worker.m_OwnsRealDevice.store(false, std::memory_order_release);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayReleaseThreadOwnership(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The main thread has given the device back.
    worker.GetRealDevice().AcquireThreadOwnership();
    // The main thread may have been registered for the device in the meantime, so the render
    // thread registers itself again before the client goes on.
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    worker.m_OwnsRealDevice.store(true, std::memory_order_release);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayReadbackTexture(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    int32_t rect[4];
    std::memcpy(rect, stream.GetReadDataPointer(sizeof(rect)), sizeof(rect));
    // Both pointers lead to memory of the waiting client; the pixels and the result are written
    // there before the signal.
    uint8_t* destination = Read<uint8_t*>(stream);
    bool* result = Read<bool*>(stream);
    *result = worker.GetRealDevice().ReadbackTexture(rect[0], rect[1], rect[2], rect[3], destination);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayReadbackImage(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    int32_t v[6];
    std::memcpy(v, stream.GetReadDataPointer(sizeof(v)), sizeof(v));
    ImageReference* image = Read<ImageReference*>(stream);
    bool* result = Read<bool*>(stream);
    *result = worker.GetRealDevice().ReadbackImage(*image, v[0], v[1], v[2], v[3], v[4], v[5]);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayBeginFrameStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.GetRealDevice().BeginFrameStats();
    // Starts the count anew, so that ReplayEndFrameStats subtracts just the waits since this
    // command.
    ResetWaitTicks();
}

void GfxDeviceWorker::ReplayEndFrameStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxDevice& real = worker.GetRealDevice();
    real.EndFrameStats();
    // The render thread's waits for commands are not render time.
    real.GetFrameStats().accumulatedFrameTime -= float(double(GetWaitTicks()) / 1e9);
    if (real.GetFrameStats().accumulatedFrameTime < 0.0f)
        real.GetFrameStats().accumulatedFrameTime = 0.0f;
}

void GfxDeviceWorker::ReplaySyncStats(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The real device's statistics as they stand: nothing is asked of the device itself.
    GfxDevice& real = worker.GetRealDevice();
    worker.m_StatsMutex.Lock();
    worker.m_LastFrameStats = real.GetFrameStats();
    worker.m_StatsMutex.Unlock();
}

void GfxDeviceWorker::ReplayProcessEndOfFrameTasks(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint32_t count = stream.ReadValueType<uint32_t>();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each task is copied out of the stream and run before the next is read, so the tasks run
        // in the order the client wrote them.
        GfxEndOfFrameTask task = Read<GfxEndOfFrameTask>(stream);
        task(worker.GetRealDevice(), true);
    }
    stream.ReadSubmitData();
}

// ---- GPU frame objects ----

// The client took a reference for the command; it goes once the real device has the object
// (the last one hands the object's resource back to the real device).
void GfxDeviceWorker::ReplayBeginGpuObjectUse(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [object, a, b] = ReadOpArgs<GfxOp::BeginGpuObjectUse>(worker, stream);
    GfxDevice& real = worker.GetRealDevice();
    real.BeginGpuObjectUse(object, a, b);
    ReleaseGpuFrameObject(object, real);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayEndGpuObjectUse(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [object, a] = ReadOpArgs<GfxOp::EndGpuObjectUse>(worker, stream);
    GfxDevice& real = worker.GetRealDevice();
    real.EndGpuObjectUse(object, a);
    ReleaseGpuFrameObject(object, real);
    stream.ReadSubmitData();
}

// ---- Compute and asynchronous read-back ----

void GfxDeviceWorker::ReplayGetComputeBufferData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [buffer, destination, size, offset] = ReadOpArgs<GfxOp::GetComputeBufferData>(worker, stream);
    worker.GetRealDevice().GetComputeBufferData(buffer, destination, size, offset);
    // The data has reached the client's destination by now; the signal after this lets the client
    // read it.
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayCreateAsyncReadbackData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedAsyncReadbackData* data = Read<ThreadedAsyncReadbackData*>(stream);
    data->realData = worker.GetRealDevice().CreateAsyncReadbackData();
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayDestroyAsyncReadbackData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    auto [data] = ReadOpArgs<GfxOp::DestroyAsyncReadbackData>(worker, stream);
    ThreadedAsyncReadbackData* threaded = static_cast<ThreadedAsyncReadbackData*>(data);
    // The real data goes first, because its pointer is kept in the wrapper. The wrapper is deleted
    // on this thread, after the commands queued earlier that may still use it.
    worker.GetRealDevice().DestroyAsyncReadbackData(threaded->realData);
    KOLVI_DELETE(threaded, kMemGfxThread);
    stream.ReadSubmitData();
}

namespace
{
    // Makes the outcome visible to the client without a wait. The status is stored before the
    // request number, both with release order, so a thread that reads the number with acquire
    // order also sees a status at least as new. Without real data the status is kStatusNone.
    void PublishReadbackStatus(ThreadedAsyncReadbackData& data, uint32_t request)
    {
        data.publishedStatus.store(data.realData != nullptr ? data.realData->status
                                                            : int32_t(GfxAsyncReadbackData::kStatusNone),
                                   std::memory_order_release);
        data.completedRequest.store(request, std::memory_order_release);
    }
} // namespace

void GfxDeviceWorker::ReplayQueueAsyncReadback(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedAsyncReadbackData* data = static_cast<ThreadedAsyncReadbackData*>(Read<GfxAsyncReadbackData*>(stream));
    const AsyncReadbackRequest request = Read<AsyncReadbackRequest>(stream);
    const uint32_t number = stream.ReadValueType<uint32_t>();
    worker.GetRealDevice().QueueAsyncReadback(data->realData, &request);
    // Published at once, so the client can see a request that has already failed or finished
    // without sending an update.
    PublishReadbackStatus(*data, number);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayUpdateAsyncReadbackData(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ThreadedAsyncReadbackData* data = static_cast<ThreadedAsyncReadbackData*>(Read<GfxAsyncReadbackData*>(stream));
    const bool wait = stream.ReadValueType<uint32_t>() != 0;
    const uint32_t number = stream.ReadValueType<uint32_t>();
    worker.GetRealDevice().UpdateAsyncReadbackData(data->realData, wait);
    PublishReadbackStatus(*data, number);
    stream.ReadSubmitData();
    // Only a client that asked to wait is signalled, and by then the new status is published.
    // Otherwise it has gone on, and the signal would be left over for the next blocking command.
    if (wait)
        worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayCreateComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ClientComputeProgram* cell = Read<ClientComputeProgram*>(stream);
    const char* name = gfxstream::ReadString(stream);
    // The name is read in place; the code block after it may come streamed.
    std::string keptName = name != nullptr ? name : "";
    uint64_t size = 0;
    const uint8_t* code = static_cast<const uint8_t*>(gfxstream::ReadBlock(stream, worker.m_Scratch, &size));
    // A null name is passed on as null and is not turned into an empty string, so the device can
    // still tell the two apart.
    cell->real =
        worker.GetRealDevice().CreateComputeProgram(code, size_t(size), name != nullptr ? keptName.c_str() : nullptr);
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayDestroyComputeProgram(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ClientComputeProgram* cell = Read<ClientComputeProgram*>(stream);
    worker.GetRealDevice().DestroyComputeProgram(cell->real);
    // The cell is the client's handle for the program and is deleted here, after the earlier
    // commands that name it have been replayed.
    KOLVI_DELETE(cell, kMemGfxThread);
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayResolveComputeProgramResources(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxComputeProgram* program = Read<GfxComputeProgram*>(stream);
    ComputeProgramResources* resources = Read<ComputeProgramResources*>(stream);
    worker.GetRealDevice().ResolveComputeProgramResources(GfxTranslate(program), *resources);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayCreateComputeConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const int32_t count = stream.ReadValueType<int32_t>();
    uint32_t sizes[16];
    std::memcpy(sizes, stream.GetReadDataPointer(count * sizeof(uint32_t)), count * sizeof(uint32_t));
    // The device writes the new ids straight into the client's memory, so the client has to wait
    // for the signal before it reads them.
    uint32_t* outIds = Read<uint32_t*>(stream);
    worker.GetRealDevice().CreateComputeConstantBuffers(count, sizes, outIds);
    stream.ReadSubmitData();
    worker.m_CommandSignal.Signal();
}

void GfxDeviceWorker::ReplayUpdateComputeConstantBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const int32_t count = stream.ReadValueType<int32_t>();
    const uint32_t dirtyMask = stream.ReadValueType<uint32_t>();
    uint32_t arrays[4][16];
    // Four parallel arrays of count entries follow one another; with a count of 3 that is four
    // times 12 bytes. They are copied out before the data block is read, since a streamed block
    // may reuse the ring's room they came from.
    for (auto& array : arrays)
        std::memcpy(array, stream.GetReadDataPointer(count * sizeof(uint32_t)), count * sizeof(uint32_t));
    uint64_t dataSize = 0;
    const uint8_t* data = static_cast<const uint8_t*>(gfxstream::ReadBlock(stream, worker.m_Scratch, &dataSize));
    worker.GetRealDevice().UpdateComputeConstantBuffers(count, arrays[0], dirtyMask, dataSize, data, arrays[1],
                                                        arrays[2], reinterpret_cast<const int32_t*>(arrays[3]));
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayUpdateComputeResources(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    ComputeResourceBindings* bindings = Read<ComputeResourceBindings*>(stream);
    worker.GetRealDevice().UpdateComputeResources(*bindings);
    // The bindings object belongs to the command and is used once; the client must not touch it
    // after writing the command.
    delete bindings;
}

void GfxDeviceWorker::ReplaySetComputeUniform(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    GfxComputeProgram* program = Read<GfxComputeProgram*>(stream);
    // Only the pointer travels in the stream, so the parameter it names has to stay alive and
    // unchanged until this command has been replayed.
    const ComputeShaderParam* param = Read<const ComputeShaderParam*>(stream);
    uint64_t size = 0;
    const void* data = gfxstream::ReadBlock(stream, worker.m_Scratch, &size);
    worker.GetRealDevice().SetComputeUniform(GfxTranslate(program), *param, size_t(size), data);
    worker.ReleaseScratch(stream);
}

void GfxDeviceWorker::ReplayNextSubPass(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // The client's calls for the passes come in stream order, so this acts on the pass that the
    // last ReplayBeginRenderPass started.
    AdvanceSubPass(worker.GetRealDevice());
    stream.ReadSubmitData();
}

void GfxDeviceWorker::ReplayEndRenderPass(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    FinishRenderPass(worker.GetRealDevice());
    stream.ReadSubmitData();
}

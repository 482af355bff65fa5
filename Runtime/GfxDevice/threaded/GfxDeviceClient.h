#pragma once
// GfxDeviceClient: the device the engine draws through in the client threading modes
// (1 to 4), standing in front of the real back end.
//
// Unthreaded (mode 1) every operation goes to the real device at once. Threaded (modes 2
// to 4) the client writes each operation as a command into an 8 MiB ring that the
// render thread "KolviGfxDeviceWorker" (GfxDeviceWorker) replays against the real device,
// which that thread owns. Either way the client first updates the state it mirrors, so
// that getters (viewport, scissor, wireframe, sRGB write, active targets, matrices, stereo,
// active shader stages) never ask the real device or wait for the render thread. Only a
// fixed set of calls waits for the render thread: program creation, thread-ownership
// hand-over, the read-backs, format queries, FlushRendering, CPU-fence waits, the compute
// buffer read and resource resolve, waiting asynchronous read-backs, and a frame start
// while the previous present still runs (at most one present is outstanding).
//
// Which operations forward, write or do more is the operation table
// (GfxDeviceOperations.h); the command ids are GfxCommands.h.
//
// Client objects: state objects, render surfaces, compute programs and constant buffers,
// asynchronous read-backs handed out are the client's own records holding the real
// device's object, filled at once (direct) or when the worker replays the creating
// command. An object whose pointer travels in the stream is freed only by a command the
// worker replays after its last use.
//
// Ownership: created by CreateGfxDeviceForMode (label GfxDevice); owns its worker (unless
// client flag bit 0), which owns the real device in threaded modes. Threading: one thread
// drives the client (the main thread); the render thread never calls it.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"

#include <atomic>

class GfxDeviceWorker;
class GfxDisplayList;
class ShaderPropertySheet;
class ThreadedDisplayList;
class ThreadedStreamBuffer;

// The client's render-surface record: the descriptor the engine fills, then the real
// device's record behind it.
struct ClientRenderSurface : RenderSurfaceBase
{
    // Written by the worker when it replays the allocation (the client reads it only on the
    // direct path or after the worker has passed a blocking command).
    RenderSurfaceBase* realSurface;
    uint32_t copiedWord;
    // 0 nothing tracked, 1 cleared, 2 drawn into, 3 switched away from (while statistics run).
    uint32_t contentState;
};

// The client's asynchronous read-back: the status the main thread sees, and the real
// device's object with the status the worker publishes for a request number.
class ThreadedAsyncReadbackData;

class GfxDeviceClient : public GfxDevice
{
  public:
    // Client flags bit 0: the client does not own a worker. `ringSize` is the main ring of
    // the threaded modes (8 MiB from the factory); `worker` may be null (the client makes
    // its own).
    GfxDeviceClient(MemLabelId label, uint32_t clientFlags, size_t ringSize = 0x800000,
                    GfxDeviceWorker* worker = nullptr);
    ~GfxDeviceClient() override;

    // Takes the real device: renderer, buffered frames and back-buffer records follow it.
    void AdoptRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    // Stops the render thread and hands the real device to the calling thread for good
    // (engine shutdown); every later operation goes to the real device at once.
    void SwitchToDirect();

    // The main ring (null unthreaded).
    ThreadedStreamBuffer* GetMainStream() const { return m_Contexts[0].stream; }
    // Where commands go now (valid while serializing).
    ThreadedStreamBuffer& GetCurrentStream() const { return *m_CurrentStream; }
    // The process-wide time the main thread waited for room in the ring, in ticks.
    static uint64_t GetWriterWaitTicks();
    // Presents written so far (the main thread's count; a frame that wrote none presented nothing).
    uint32_t GetPresentCount() const { return m_PresentCount; }

    // Display lists (ThreadedDisplayList.h). BeginRecording: every later call is kept in the
    // display-list buffer instead of running, until EndRecording, which plays what was
    // recorded once with `properties` and hands the list (one reference) to `outList`;
    // false (and null) when the recording held a call that replaying cannot repeat (an
    // upload, a copy, a name, an object made or freed), whose list is played once and not
    // kept. Calls that wait for the render thread's answer, presents and CPU fences are
    // never recorded: they run where they would run outside the recording, before the
    // recorded calls, and the list is not kept. One level only: BeginRecording inside a
    // recording is refused (false).
    virtual bool BeginRecording();
    virtual bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties);
    // Plays a list once: threaded, the CallDisplayList command with the current values of its
    // patches; otherwise patched and played here. The mirrors then match what it leaves.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties);

#define KOLVI_GFX_CLIENT_DECL(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)             \
    KOLVI_GFX_CLIENT_DECL_##client(ret, name, params, cv)
#define KOLVI_GFX_CLIENT_DECL_FWD(ret, name, params, cv) ret name params cv override;
#define KOLVI_GFX_CLIENT_DECL_SER(ret, name, params, cv) ret name params cv override;
#define KOLVI_GFX_CLIENT_DECL_THR(ret, name, params, cv) ret name params cv override;
#define KOLVI_GFX_CLIENT_DECL_ANY(ret, name, params, cv) ret name params cv override;
#define KOLVI_GFX_CLIENT_DECL_CUSTOM(ret, name, params, cv) ret name params cv override;
#define KOLVI_GFX_CLIENT_DECL_BASE(ret, name, params, cv)
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_CLIENT_DECL)

    // One recording context per stream: 0 the main ring, 1 display-list recording.
    struct RecordingContext
    {
        ThreadedStreamBuffer* stream = nullptr;
        bool listNotReusable = false;
        bool shadersSet = false;
        bool activeStages[kShaderTypeCount] = {};
        int stencilRef = 0;
        ParamPatchList patches;
    };

  private:
    struct StateMaps;
    struct BufferWrites;
    class UnrecordedScope;
    // Forgets a recording: flags, patches and the recorded bytes (the buffer keeps its memory).
    static void ResetRecordingContext(RecordingContext& context);
    // Writes a command's id; one replaying cannot repeat marks the recording not to be kept.
    void WriteCommandId(uint32_t command);
    // Whether calls are written outside a recording: threaded and not holding the device.
    bool MainSerialize() const
    {
        return m_Threaded && m_ThreadOwnershipCount == 0;
    }
    template <GfxOp Op, GfxCommandPath Path, class... A> void Submit(const A&... args);
    template <GfxOp Op, class... A> void Write(const A&... args);
    // Publishes what is written and wakes a waiting render thread.
    void Publish();
    // A command without payload, published.
    void WriteControl(uint32_t command);
    // Waits for the render thread's answer to a blocking command just written.
    void WaitForWorker();
    // True when the call must take the real device path.
    bool Direct() const
    {
        return !m_Serialize;
    }
    template <class Map, class Description, class Create>
    typename Map::mapped_type FindOrCreateState(Map& map, const Description& description, uint32_t command,
                                                Create create);
    static void InitClientSurface(ClientRenderSurface& surface, bool isColor, bool backBuffer);
    RenderSurfaceHandle WrapRealSurface(RenderSurfaceHandle real);
    void CopyDescriptorToReal(RenderSurfaceBase* surface);
    void RefreshBackBuffers();
    void SetRenderTargetsOnReal(const RenderTargetSetup& setup);
    void StartRenderPassOnReal(const RenderPassSetup& setup);
    void WaitForPresentOnGfxThread();
    void TrackClear(uint32_t clearFlags);
    void TrackDrawCall();
    bool StatsGathering() const;

    GfxDevice* m_Real;
    GfxDeviceWorker* m_Worker;
    bool m_Threaded;
    bool m_Serialize;
    bool m_WorkerNotOwned;
    // A worker this client made for itself is its own, whatever the flags say of a given one.
    bool m_MadeWorker = false;
    RecordingContext m_Contexts[2];
    int m_RecordingDepth;
    RecordingContext* m_CurrentContext;
    ThreadedStreamBuffer* m_CurrentStream;
    StateMaps* m_States;
    BufferWrites* m_BufferWrites;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_ScissorState; // -1 not set yet, 0 disabled, 1 enabled
    bool m_Wireframe;
    bool m_SRGBWrite;
    bool m_RandomWrite;
    RenderSurfaceHandle m_ActiveColor[kMaxSupportedRenderTargets];
    RenderSurfaceHandle m_ActiveDepth;
    int m_ActiveColorCount;
    ClientRenderSurface* m_ClientBackBufferColor;
    ClientRenderSurface* m_ClientBackBufferDepth;
    int m_ThreadOwnershipCount;
    bool m_PresentPending;
    uint32_t m_PresentCount;
    uint32_t m_CpuFenceIssued;
    int m_FrameStateToken;
    int m_FrameKeyValue; // the real device's answer, as of its adoption or the last frame start
    bool m_GatheringStats;
    dynamic_array<uint8_t> m_ValueScratch;
    // A packed range update too large to go in place in the stream, until it is streamed.
    dynamic_array<uint8_t> m_RangeScratch;
};

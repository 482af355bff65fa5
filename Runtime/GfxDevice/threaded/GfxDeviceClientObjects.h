#pragma once
// The client's stand-ins for objects of the real device that the render thread creates
// later: the client hands them out at once, and the real object is stored inside when the
// creating command is replayed (or at once on the direct path). The worker reads the real
// object when it replays a later command naming the stand-in; the main thread reads it only
// on the direct path.
//
// Ownership: state objects live as long as the client; the others are freed by the
// command that destroys them, on the thread that replays it.

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>

template <class Device> struct ClientState : Device
{
    Device* realState = nullptr;
};
typedef ClientState<DeviceBlendState> ClientBlendState;
typedef ClientState<DeviceDepthState> ClientDepthState;
typedef ClientState<DeviceStencilState> ClientStencilState;
typedef ClientState<DeviceRasterState> ClientRasterState;

struct GfxComputeProgram;

// What callers hold as a compute program: the cell the real program is stored in.
struct ClientComputeProgram
{
    GfxComputeProgram* real = nullptr;
};

// The client's asynchronous read-back. `status` is the main thread's view; the worker
// publishes the real object's status for a request number (release order), and the
// client takes it only when the number is its latest request.
class ThreadedAsyncReadbackData : public GfxAsyncReadbackData
{
  public:
    GfxAsyncReadbackData* realData = nullptr;
    uint32_t requestNumber = 0;
    // No request published yet: never equal to a request number the client has issued.
    std::atomic<uint32_t> completedRequest{0xFFFFFFFFu};
    std::atomic<int32_t> publishedStatus{kStatusNone};
};

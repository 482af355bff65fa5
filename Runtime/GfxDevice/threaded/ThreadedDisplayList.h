#pragma once
// ThreadedDisplayList: a recorded run of device calls that the device client plays again
// any number of times. Recorded between GfxDeviceClient::BeginRecording and EndRecording:
// the calls of that stretch are written into the client's display-list buffer instead of
// running; the list keeps a copy of those bytes and the places (patches) where the
// recorded shader values came from the per-draw property sheet or from the device's
// built-in parameters: floats, vectors, matrices, texture bindings and buffer handles.
//
// A call writes the current values into those places, then plays the bytes on the thread
// that owns the real device: threaded, the call is a CallDisplayList command carrying the
// values, which the render thread writes into the list and plays; otherwise (no render
// thread, or the main thread holds the device) the client patches and plays at once.
// Values are found by name in the sheet given to the call; a property the sheet lacks
// gives zeros (floats, vectors, buffer handles), the identity (matrices) or no texture
// (the binding keeps its units).
//
// Ownership: reference counted (ThreadSharedObject, label GfxDevice): the recording hands
// one reference to its caller, and each threaded call holds one more until the render
// thread has played it. Threading: Call on the thread that drives the client; patching
// and playing on the thread that replays, one call after the other in the order written.

#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class BuiltinShaderParamValues;
class ShaderPropertySheet;
class ThreadedStreamBuffer;

// A display list of any device.
class GfxDisplayList : public ThreadSharedObject
{
  public:
    explicit GfxDisplayList(MemLabelId label) : ThreadSharedObject(label) {}
    // Plays the list once with `properties` (null or empty: every patched value is missing).
    virtual void Call(const ShaderPropertySheet* properties) = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
  public:
    // Copies `size` recorded bytes (ending with EndRecording) and the context's patches,
    // shader flags and stencil reference.
    ThreadedDisplayList(MemLabelId label, const void* commands, size_t size,
                        const GfxDeviceClient::RecordingContext& context);

    // Through the current device, which must be the device client that recorded the list.
    void Call(const ShaderPropertySheet* properties) override;

    // The client's side: every patch's values, as one block after the list's pointer in the
    // stream (`scratch` holds a block too large to go inline), or straight into the
    // recorded bytes.
    void WritePatchData(ThreadedStreamBuffer& stream, const ShaderPropertySheet* properties,
                        const BuiltinShaderParamValues& builtins, dynamic_array<uint8_t>& scratch) const;
    void PatchCommands(const ShaderPropertySheet* properties, const BuiltinShaderParamValues& builtins);
    // The render thread's side of CallDisplayList: the block that follows in `stream`,
    // written into the recorded bytes.
    void ApplyPatchData(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch);

    const dynamic_array<uint8_t>& GetCommands() const { return m_Commands; }
    const ParamPatchList& GetPatches() const { return m_Patches; }
    bool ShadersSet() const { return m_ShadersSet; }
    const bool* GetActiveStages() const { return m_ActiveStages; }
    int GetStencilRef() const { return m_StencilRef; }
    // Bytes of the patch block a call carries.
    uint64_t GetPatchDataSize() const;

  private:
    ~ThreadedDisplayList() override = default;
    // Resolves every patch into `out` (GetPatchDataSize bytes), in the order of the block.
    void ResolvePatches(uint8_t* out, const ShaderPropertySheet* properties,
                        const BuiltinShaderParamValues& builtins) const;
    // Writes the block's values at their patches' places in the recorded bytes.
    void WriteIntoCommands(const uint8_t* block, uint64_t size);

    dynamic_array<uint8_t> m_Commands;
    ParamPatchList m_Patches;
    bool m_ShadersSet;
    bool m_ActiveStages[kShaderTypeCount];
    int m_StencilRef;
};

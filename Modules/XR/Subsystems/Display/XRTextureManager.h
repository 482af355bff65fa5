#pragma once
// The display subsystem's texture manager: a display plug-in's texture requests, from any
// thread, become engine render textures marked as eye textures, carried out on the main thread
// at the frame's GPU fence point (when the render thread is known to be idle with respect to
// earlier work), and the plug-in gets the native handles back. A texture the plug-in owns is
// wrapped: its native handle waits in the eye-texture queue for the graphics device to take
// when it creates that surface.
//
// A request that finds its queue full fails (status 1, one warning) instead of being lost.
// The processing step is put on the fence point by the subsystem's Initialize (main thread),
// so no request races the main thread running it.
//
// Threading: requests from any thread, each queue taking several writers; everything else on
// the main thread; the eye-texture queue from the thread that creates surfaces.

#include "Modules/XR/XRDisplayPluginInterface.h"
#include "Runtime/Core/Containers/Map.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

class RenderTexture;

struct XRTextureEntry
{
    int32_t renderTexture = 0; // instance id of the engine RenderTexture
    XRTextureDescriptor descriptor{};
    bool sharesColor = false;
    bool sharesDepth = false;
    int32_t sharedColorTexture = 0; // the render texture whose surfaces are aliased
    int32_t sharedDepthTexture = 0;
    bool externalColor = false;
    bool externalDepth = false;
    bool hasDepth = false;
};

enum class XRTextureRequestResult : int32_t
{
    kOk = 0,
    kQueueFull = 1,
    kInvalidFormat = 2,
};

class XRTextureManager
{
  public:
    XRTextureManager();
    virtual ~XRTextureManager();
    XRTextureManager(const XRTextureManager&) = delete;
    XRTextureManager& operator=(const XRTextureManager&) = delete;

    // Puts the processing step on the fence point (main thread, once).
    void Register();
    void Unregister();

    // The new id in `outId` (ids count from 1 across the process).
    XRTextureRequestResult RequestCreateTexture(const XRTextureDescriptor& descriptor, uint32_t* outId);
    XRTextureRequestResult RequestDestroyTexture(uint32_t id);

    RenderTexture* GetRenderTexture(uint32_t id) const;
    bool GetTextureDesc(uint32_t id, XRTextureDescriptor* out) const;
    bool HasDepth(uint32_t id) const;

    // The fence-point step: creates what was requested, then destroys what was requested.
    void ProcessRequests();
    // Destroys every texture (the display subsystem's Shutdown).
    void ShutdownTextures();

    size_t GetTextureCount() const { return m_Textures.size(); }

  private:
    RenderTexture* SharedRenderTexture(uint64_t sharedId) const;
    void SetupRenderTextureFromXRRequest(uint32_t id, const XRTextureDescriptor& descriptor, XRTextureEntry& entry);

    MultiWriterSingleReaderAtomicCircularBuffer m_CreateQueue{1024};
    MultiWriterSingleReaderAtomicCircularBuffer m_DestroyQueue{128};
    // Counted with the rest of the XR layer.
    core::map<uint32_t, XRTextureEntry, std::less<uint32_t>, kMemLabel_VR> m_Textures;
    bool m_Registered = false;
    // A full queue has been reported since the fence step last drained it.
    std::atomic<bool> m_CreateQueueWarned{false};
    std::atomic<bool> m_DestroyQueueWarned{false};
    // The device's eye-texture questions are answered through the VR device shim from the
    // first processing step with requests to the first without (and at shutdown).
    void InstallEyeTextureEntries();
    void ResetEyeTextureEntries();
    bool m_EyeTextureEntries = false;
};

// The graphics device's eye-texture callbacks: the oldest native handle a wrapped texture
// queued (null when none; false then, so the device allocates storage itself), and the
// release that leaves a wrapped handle to its owner.
bool CreateEyeTextureResources(void* nativeTextureOut);
bool DestroyEyeTextureResources();
size_t PendingEyeTextureCount();

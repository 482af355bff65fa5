#pragma once
// Rendering events: the fixed points in a camera's render (25 events) and in a light's
// shadow rendering (6 events) at which command buffers run, and the table that keeps,
// per event, the attached RenderingCommandBuffers with one mask each. A render loop
// that reaches an event calls ExecuteCommandBuffers, which runs the buffers whose mask
// meets the given one, in attachment order, inside the event's profiler marker.
//
// Storage: the table owns one reference on every buffer it lists (a buffer attached
// twice is listed, and referenced, twice); arrays use the table's memory label.
// Threading: main thread; buffer reference counts are atomic.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <cstdint>
#include <vector>

class ProfilerMarker;
class RenderNodeQueue;
struct ShaderPassContext;

enum CameraEvent : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture,
    kCameraEventBeforeDepthNormalsTexture,
    kCameraEventAfterDepthNormalsTexture,
    kCameraEventBeforeGBuffer,
    kCameraEventAfterGBuffer,
    kCameraEventBeforeLighting,
    kCameraEventAfterLighting,
    kCameraEventBeforeFinalPass,
    kCameraEventAfterFinalPass,
    kCameraEventBeforeForwardOpaque,
    kCameraEventAfterForwardOpaque,
    kCameraEventBeforeImageEffectsOpaque,
    kCameraEventAfterImageEffectsOpaque,
    kCameraEventBeforeSkybox,
    kCameraEventAfterSkybox,
    kCameraEventBeforeForwardAlpha,
    kCameraEventAfterForwardAlpha,
    kCameraEventBeforeImageEffects,
    kCameraEventAfterImageEffects,
    kCameraEventAfterEverything,
    kCameraEventBeforeReflections,
    kCameraEventAfterReflections,
    kCameraEventBeforeHaloAndLensFlares,
    kCameraEventAfterHaloAndLensFlares,
    kCameraEventCount
};

enum LightEvent : int
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap,
    kLightEventBeforeScreenspaceMask,
    kLightEventAfterScreenspaceMask,
    kLightEventBeforeShadowMapPass,
    kLightEventAfterShadowMapPass,
    kLightEventCount
};

// The profiler markers of the events ("CommandBuffer.<event name>"), indexed by event.
const ProfilerMarker* const* GetCameraEventMarkers();
const ProfilerMarker* const* GetLightEventMarkers();
const char* GetCameraEventName(int event);
const char* GetLightEventName(int event);

class RenderingEvents
{
  public:
    RenderingEvents(MemLabelId label, int eventCount);
    // Takes over the source's buffers; the source keeps private copies of them.
    static void CopyConstruct(RenderingEvents& destination, RenderingEvents& source);
    ~RenderingEvents();
    RenderingEvents(const RenderingEvents&) = delete;
    RenderingEvents& operator=(const RenderingEvents&) = delete;

    int GetEventCount() const { return int(m_Buffers.size()); }
    // Appends a buffer with its mask; the table takes one reference.
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask);
    // Removes every entry of the buffer at the event (releasing each reference).
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    const std::vector<RenderingCommandBuffer*>& GetCommandBuffers(int event) const { return m_Buffers[size_t(event)]; }
    size_t GetCommandBufferCount() const;
    // Runs the event's buffers whose mask meets `mask`; nothing (not even the profiler
    // event) when the event has no buffer.
    void ExecuteCommandBuffers(int event, uint32_t mask, ShaderPassContext& passContext, RenderNodeQueue* nodeQueue,
                               const ProfilerMarker* const* markers) const;

  private:
    MemLabelId m_Label;
    std::vector<std::vector<RenderingCommandBuffer*>> m_Buffers;
    std::vector<std::vector<uint32_t>> m_Masks;
};

struct SharedLightData;
// Runs the light's buffers of the event (nothing when the light never had a buffer), with
// the light events' markers and the execution's own node queue.

#pragma once
// The small services the player's start-up provides (Runtime/Player installs them as it
// brings the engine up): what the graphics device reads of the quality level and the plug-ins,
// how the device runs a plug-in's callback on the render thread, the project's colour space,
// and the object model's housekeeping after a level load. Each null implementation answers
// as an engine that was not started as a player: no vertical sync, no upload settings, no
// plug-in answering or called, gamma colour space, no housekeeping. Tests derive from the null
// implementations to record the calls they check.
//
// Threading: installed on the main thread before the device is created; the device's four
// are called on the thread that drives the device, the housekeeping on the main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

struct AsyncUploadSettings;

// The active quality level's vertical sync count, which the device's frame timing records.
class FrameTimingSettingsService
{
  public:
    KOLVI_SERVICE_ACCESS(FrameTimingSettingsService)
    virtual ~FrameTimingSettingsService() = default;

    virtual int VSyncCount() = 0;
};

class NullFrameTimingSettingsService : public FrameTimingSettingsService
{
  public:
    int VSyncCount() override { return 0; }
};

// The active quality level's asynchronous upload settings: its ring buffer and the time
// slice a frame gives the uploads, in milliseconds. False without a quality level; the
// arguments are then left as they are.
class AsyncUploadSettingsService
{
  public:
    KOLVI_SERVICE_ACCESS(AsyncUploadSettingsService)
    virtual ~AsyncUploadSettingsService() = default;

    virtual bool CurrentSettings(AsyncUploadSettings& settings, int& timeSliceMs) = 0;
};

class NullAsyncUploadSettingsService : public AsyncUploadSettingsService
{
  public:
    bool CurrentSettings(AsyncUploadSettings&, int&) override { return false; }
};

// Whether any native plug-in answers true to an extension query (single-pass stereo).
class PluginExtensionService
{
  public:
    KOLVI_SERVICE_ACCESS(PluginExtensionService)
    virtual ~PluginExtensionService() = default;

    virtual bool AnyPluginAnswers(int queryId) = 0;
};

class NullPluginExtensionService : public PluginExtensionService
{
  public:
    bool AnyPluginAnswers(int) override { return false; }
};

// How the current graphics device runs a callback (a plug-in's KolviRenderingEvent,
// Runtime/PluginInterface/PluginInterface.h) on the render thread in command order (its
// InsertCustomMarkerCallback). The null implementation runs nothing, so the render-thread
// broadcast calls no plug-in.
class PluginRenderThreadService
{
  public:
    KOLVI_SERVICE_ACCESS(PluginRenderThreadService)
    virtual ~PluginRenderThreadService() = default;
    virtual void InsertCustomMarker(void (*callback)(int32_t eventId, void* data), int32_t eventId, void* data) = 0;
};

class NullPluginRenderThreadService : public PluginRenderThreadService
{
  public:
    void InsertCustomMarker(void (*)(int32_t, void*), int32_t, void*) override {}
};

// The project's active colour space (0 gamma, 1 linear, -1 unknown), from the player
// settings. The null implementation answers gamma.
class ActiveColorSpaceService
{
  public:
    KOLVI_SERVICE_ACCESS(ActiveColorSpaceService)
    virtual ~ActiveColorSpaceService() = default;
    virtual int ActiveColorSpace() = 0;
};

class NullActiveColorSpaceService : public ActiveColorSpaceService
{
  public:
    int ActiveColorSpace() override { return 0; }
};

// The object model's housekeeping after a level was loaded (after the awakening): particles
// refreshed, the physics managers awake.
class SceneLoadHousekeepingService
{
  public:
    KOLVI_SERVICE_ACCESS(SceneLoadHousekeepingService)
    virtual ~SceneLoadHousekeepingService() = default;
    virtual void AfterLevelLoad() = 0;
};

class NullSceneLoadHousekeepingService : public SceneLoadHousekeepingService
{
  public:
    void AfterLevelLoad() override {}
};

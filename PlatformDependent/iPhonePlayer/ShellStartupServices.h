#pragma once
// The small services the shell's start-up provides (LibEntryPoint and the capture
// authorisation install them): what the shell's screen and display managers tell the cameras,
// and what its deferred platform requests do once the engine may be entered (the displays'
// script event, the end of the camera authorisation). Each null implementation hears
// nothing: a screen or display change reaches no camera, a request is consumed without an
// action. Tests derive from the null implementations to record the calls they check.
//
// Thread: main thread.

#include "Runtime/Core/Services/Service.h"

struct RenderSurfaceGLES;

// Hears every SetReportedSize, after the back buffer changed (cameras with an automatic
// aspect recompute it).
class ReportedScreenSizeService
{
  public:
    KOLVI_SERVICE_ACCESS(ReportedScreenSizeService)
    virtual ~ReportedScreenSizeService() = default;
    virtual void ReportedSizeChanged() = 0;
};

class NullReportedScreenSizeService : public ReportedScreenSizeService
{
  public:
    void ReportedSizeChanged() override {}
};

// Hears a display's surface going away with its screen, before it is freed, so that
// cameras rendering into it can go back to the main display.
class DisplaySurfaceReleaseService
{
  public:
    KOLVI_SERVICE_ACCESS(DisplaySurfaceReleaseService)
    virtual ~DisplaySurfaceReleaseService() = default;
    virtual void SurfaceReleased(RenderSurfaceGLES* color, RenderSurfaceGLES* depth) = 0;
};

class NullDisplaySurfaceReleaseService : public DisplaySurfaceReleaseService
{
  public:
    void SurfaceReleased(RenderSurfaceGLES*, RenderSurfaceGLES*) override {}
};

// What the display-list request does (PlatformRequests.h).
class DisplayListChangeService
{
  public:
    KOLVI_SERVICE_ACCESS(DisplayListChangeService)
    virtual ~DisplayListChangeService() = default;
    virtual void DisplayListChanged() = 0;
};

class NullDisplayListChangeService : public DisplayListChangeService
{
  public:
    void DisplayListChanged() override {}
};

// What the camera-authorisation request does (PlatformRequests.h).
class CameraAuthorizationService
{
  public:
    KOLVI_SERVICE_ACCESS(CameraAuthorizationService)
    virtual ~CameraAuthorizationService() = default;
    virtual void AuthorizationFinished() = 0;
};

class NullCameraAuthorizationService : public CameraAuthorizationService
{
  public:
    void AuthorizationFinished() override {}
};

#pragma once
// The legacy input back end: touches from the engine view's handlers are collected in
// 128 slots between frames; FinishInputFrame (once per frame, before the player loop)
// applies pending phases, marks untouched touches stationary, publishes the frame's
// touch list (what GetTouch/GetTouchCount read) and frees finished slots. Also keeps
// the last accelerometer sample and the current input frame's acceleration events.
//
// Positions: `position` is in screen pixels with the origin at the bottom left
// (x = L.x / W * Sw, y = (1 - L.y / H) * Sh, W x H the coordinate view's bounds in
// points, Sw x Sh the screen in pixels); `rawPosition` is the view location in points.
//
// Threading: main thread, except AddAccelerationEvent / ClearAccelerationEvents /
// GetAcceleration, which lock.
#include "Runtime/Core/Services/Service.h"
#include "Runtime/Input/Touch.h"

#include <cstdint>
#include <vector>

namespace hk
{
    class Touch;
    class View;
    struct Point;
} // namespace hk

// What the back end asks of the shell, installed by the application controller. The null
// implementation: no main view, no screen size (positions stay in the coordinate view's
// bounds at scale 1), no force touch, no stylus, one touch, legacy input on.
class TouchInputShellService
{
  public:
    KOLVI_SERVICE_ACCESS(TouchInputShellService)
    virtual ~TouchInputShellService() = default;
    virtual hk::View* MainView() = 0;
    // The screen in pixels; false: the caller measures in the touched view's bounds.
    virtual bool ScreenSize(float& width, float& height) = 0;
    virtual bool ForceTouchAvailable() = 0;
    virtual bool StylusSupported() = 0;
    virtual bool MultipleTouchEnabled() = 0;
    // Legacy input off: "disableOldInputManagerSupport" of the player settings.
    virtual bool LegacyInputDisabled() = 0;
};

// Tests derive from it to answer what they check.
class NullTouchInputShellService : public TouchInputShellService
{
  public:
    hk::View* MainView() override { return nullptr; }
    bool ScreenSize(float&, float&) override { return false; }
    bool ForceTouchAvailable() override { return false; }
    bool StylusSupported() override { return false; }
    bool MultipleTouchEnabled() override { return false; }
    bool LegacyInputDisabled() override { return false; }
};

namespace iphone
{
    struct AccelerationEvent
    {
        float x, y, z, deltaTime;
    };

    // Shell side.
    void HandleTouches(const std::vector<hk::Touch*>& changed, const std::vector<hk::Touch*>& all);
    // mode 0: ignored view, 1: measured in the main view, other: neither.
    void SetViewTouchMode(hk::View* view, int32_t mode);
    void AddAccelerationEvent(float x, float y, float z, double timestamp);
    void SetStylusTouchDataEnabled(bool enabled);

    // Engine side.
    void InitInput();
    void ResetInput();
    void ResetTouches();
    void ClearAccelerationEvents();
    void FinishInputFrame();
    bool GetTouch(int32_t index, Touch& destination);
    int32_t GetActiveTouchCount();
    void GetAcceleration(float out[3]);
    std::vector<AccelerationEvent> GetAccelerationEvents();
    uint32_t GetInputFrameNumber();
    bool IsMousePresent();
    // Device answers through the hooks, each asked once and kept: they do not change while
    // the process runs.
    bool IsForceTouchAvailable();
    bool IsStylusSupported();
    // Force touch, else a stylus.
    bool IsTouchPressureSupported();
    // Tests: the next question asks the hooks again.
    void ForgetTouchCapabilityAnswers();
    // The engine main view's multiple-touch setting (false without a hook).
    bool IsMultipleTouchEnabled();
    void ShutdownInput();
    // The input manager's quit requests, which Application.Quit sets, as the shell's
    // frame function reads them after a frame (false without an input manager).
    bool ExitRequested();
    bool QuitRequested();

    // A location in `view` (points, origin top left) in screen pixels, origin bottom left.
    void ViewPointToScreen(const hk::Point& location, const hk::View* view, float out[2]);
    hk::View* InputMainView();

    // Installs the back end as the input manager's touch source.
    void InstallInputBackend();
} // namespace iphone

int32_t GetTouchCount();

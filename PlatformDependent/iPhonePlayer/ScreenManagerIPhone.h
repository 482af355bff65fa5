#pragma once
// The iOS form of the engine's screen manager. It owns no window: it keeps the screen
// state the shell reports (drawable size, orientation, safe area, cutouts) and passes
// orientation and resolution requests back to the shell through that state, which the
// engine view applies (ScreenEntryPoints.h).
//
// Sizes are drawable pixels. Orientations: 0 none reported yet, 1 portrait, 2 portrait
// upside down, 3 landscape left, 4 landscape right; 5 requests automatic rotation.
// Thread: main thread.

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class ScreenManagerIPhone : public ScreenManager
{
  public:
    ScreenManagerIPhone();
    ~ScreenManagerIPhone() override;

    void RequestResolution(int width, int height, int fullScreenMode, int refreshRate) override;
    // The shell applies requests when it checks its surface: nothing to do here.
    bool SetResolutionImmediate(int, int, int, int) override { return true; }
    Resolution GetDisplayResolution() override;
    Resolution GetCurrentResolution() override;
    float GetBrightness() override;
    void SetBrightness(float value) override;
    int GetSleepTimeout() override;
    void SetSleepTimeout(int value) override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    Rectf GetSafeArea() override;
    void GetCutouts(std::vector<Rectf>& out) override;
    void SetCutouts(const std::vector<Rectf>& cutouts) override;
    float GetDPI() override;
    // Returns the orientation in effect after the request (the reported one when the
    // device does not allow the orientation and the request is dropped).
    int RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_Orientation; }
    // Not supported: prints a message and changes nothing.
    void SetScreenOrientation(int orientation) override;
    void SetAllowedAutorotation(int orientationBit, bool allowed) override;

    // Shell-facing entry points.
    int UpdateScreenSizeAndOrientation(unsigned systemWidth, unsigned systemHeight, int orientation);
    void SetSafeArea(float x, float y, float width, float height);
    // Rectangles in the shell's view coordinates; converted to drawable pixels in the
    // orientation-independent frame by the current orientation.
    void SetCutoutsFromShell(const float* x, const float* y, const float* width, const float* height, int count);
    int ReportedOrientation() const
    {
        return m_OrientationRequestPending ? m_RequestedOrientationState : m_Orientation;
    }
    void SetReportedSize(int width, int height);

    unsigned GetSystemWidth() const { return m_SystemWidth; }
    unsigned GetSystemHeight() const { return m_SystemHeight; }
    int GetRequestedWidthState() const { return m_RequestedWidthState; }
    int GetRequestedHeightState() const { return m_RequestedHeightState; }
    bool IsOrientationRequestPending() const { return m_OrientationRequestPending; }
    bool IsAutorotationRequested() const { return m_AutorotationRequested; }
    bool HaveAllowedOrientationsChanged() const { return m_AllowedOrientationsChanged; }
    // The shell applied the pending request (and saw the allowed-set change).
    void OrientationRequestApplied();

    // Player settings served to the view controllers: deferred system-gesture edges
    // (1 top, 2 left, 4 bottom, 8 right) and whether the home indicator hides itself.
    int GetDeferSystemGesturesEdges() const;
    bool GetHideHomeIndicator() const;

    // Creates the one manager, installs it as the engine's and as the screen state behind
    // the shell's screen entry points. Destroy undoes both.
    static ScreenManagerIPhone* Create();
    static void Destroy();
    static ScreenManagerIPhone* Get();

  protected:
    bool GetOtherDisplaySize(int displayIndex, int& width, int& height) override;

  private:
    void AlignRequestedSize(int orientation);

    // Drawable pixels in the fixed frame, as the shell last reported them.
    dynamic_array<Rectf> m_Cutouts{kMemDynamicArray};
    unsigned m_SystemWidth = 0;
    unsigned m_SystemHeight = 0;
    int m_Width = 0;
    int m_Height = 0;
    Rectf m_SafeArea;
    int m_Orientation = 0;
    int m_RequestedWidthState = 0;
    int m_RequestedHeightState = 0;
    int m_RequestedOrientationState = 0;
    bool m_AutorotationRequested = false;
    bool m_OrientationRequestPending = false;
    bool m_AllowedOrientationsChanged = false;
};

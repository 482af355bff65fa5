#pragma once
// The frame's touches, the screen height and the accelerometer, as the platform's touch
// back end publishes them (the shell installs it at start-up). The null source has no
// touches, a screen height of 0 and no acceleration. Main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

struct Touch;

class TouchSource
{
  public:
    KOLVI_SERVICE_ACCESS(TouchSource)
    virtual ~TouchSource() = default;

    virtual int32_t TouchCount() = 0;
    // False when the touch cannot be given.
    virtual bool GetTouch(int32_t index, Touch& destination) = 0;
    virtual int32_t ActiveTouchCount() = 0;
    virtual float ScreenHeight() = 0;
    // Leaves `out` as it is without an accelerometer.
    virtual void Acceleration(float out[3]) = 0;
};

// The answers without a touch back end; tests derive from it to give their touches.
class NullTouchSource : public TouchSource
{
  public:
    int32_t TouchCount() override { return 0; }
    bool GetTouch(int32_t, Touch&) override { return false; }
    int32_t ActiveTouchCount() override { return 0; }
    float ScreenHeight() override { return 0.0f; }
    void Acceleration(float[3]) override {}
};

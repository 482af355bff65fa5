#pragma once
// Touch: the legacy touch record as the managed input API reads it (68 bytes, packed,
// little-endian; the managed Touch value shares this layout).

#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCanceled = 4,
};

enum TouchType : int32_t
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

#pragma pack(push, 4)
struct Touch
{
    int32_t fingerId = 0;
    float position[2] = {0, 0};    // screen pixels, origin bottom left
    float rawPosition[2] = {0, 0}; // view points, origin top left, unscaled
    float deltaPosition[2] = {0, 0};
    float deltaTime = 0;
    int32_t tapCount = 0;
    int32_t phase = kTouchPhaseBegan;
    int32_t type = kTouchTypeDirect;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float radius = 0;
    float radiusVariance = 0;
    float altitudeAngle = 0;
    float azimuthAngle = 0;
};
#pragma pack(pop)

static_assert(sizeof(Touch) == 68, "Touch is shared with managed code");

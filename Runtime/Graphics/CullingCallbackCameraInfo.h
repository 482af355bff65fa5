#pragma once
// What the will-render callbacks of the renderer types learn of the pass that will draw their
// renderers. The cameras and lights fill it as they cull (Runtime/Camera/CullResults.h); the
// renderers below them read it to face their strips and billboards to the view.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// GlobalCallbacks::willRender's argument three: from the camera, or from the culling camera
// data a pass culled with.
struct CullingCallbackCameraInfo
{
    // The camera's type (1 game) from a camera; 1 from culling camera data.
    int32_t cameraValue = 1;
    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Quaternionf rotation{0, 0, 0, 1};
    Vector3f position{0, 0, 0};
    // The world-space width of the view at the far clip distance.
    float viewSize = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    bool orthographic = false;
    bool fromCullingData = false;
    // A light collecting shadow casters rather than a camera.
    bool shadowCasterPass = false;
};

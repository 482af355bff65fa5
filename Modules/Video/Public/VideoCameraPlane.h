#pragma once
// The quad a video player draws for a camera in its far-plane and near-plane modes: a
// one-frame renderer in the camera's list of intermediate renderers, sorted with the
// scene's transparent objects, that draws four world-space corners through the video
// composite material with the player's picture and opacity.
//
// Thread: main thread, between the player-loop's canvas emission and the camera's render.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Texture;

namespace Video
{
    struct CameraPlaneQuad
    {
        Vector3f corners[4]; // world positions, in drawing order
        Vector2f uv[4];
        float alpha = 1.0f;
        int layer = 0;
        // Where the right eye's half lies from the left eye's (stereo packing); zero for mono.
        Vector4f rightEyeUVOffset = Vector4f(0, 0, 0, 0);
    };

    // How the player's picture is packed for the eyes (the player's 3D layout).
    enum class CameraPlanePacking : int
    {
        kMono = 0,
        kLeftRight = 1, // left eye in the left half
        kTopBottom = 2, // left eye in the upper half
    };

    // What a camera plane's depth and texture coordinates are for the camera's clip range,
    // the plane (far or near), the packing, and whether the camera renders stereo: a mono
    // camera shows the left eye's half only; a stereo one also gets the right eye's offset.
    struct CameraPlaneLayout
    {
        float depth = 0.0f;
        Vector2f uv[4];
        Vector4f rightEyeUVOffset = Vector4f(0, 0, 0, 0);
    };
    CameraPlaneLayout LayOutCameraPlane(float nearClip, float farClip, bool nearPlane, bool stereoCamera,
                                        CameraPlanePacking packing);

    // False when there is no composite material or the camera's list refuses it.
    bool SubmitCameraPlane(Camera& camera, Texture& texture, const CameraPlaneQuad& quad);
} // namespace Video

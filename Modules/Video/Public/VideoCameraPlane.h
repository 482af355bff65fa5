#pragma once
// The quad a video player draws for a camera in its far-plane and near-plane modes: a
// one-frame renderer in the camera's list of intermediate renderers, sorted with the
// scene's transparent objects, that draws four world-space corners through the video
// composite material with the player's picture and opacity.
//
// Thread: main thread, between the player-loop's canvas emission and the camera's render.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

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
    };

    // False when there is no composite material or the camera's list refuses it.
    bool SubmitCameraPlane(Camera& camera, Texture& texture, const CameraPlaneQuad& quad);
} // namespace Video

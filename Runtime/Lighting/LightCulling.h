#pragma once
// Light culling of one camera pass: which realtime lights can affect the image, in which
// order the render loops see them (main directional light, other directional lights,
// on-screen spot, point and area lights, then the lights kept only because they are near the
// view, with a fade), how much of the screen each covers and which may cast shadows.
//
// CullLights gathers on the calling (main) thread, runs the distance tests of the local
// lights as range jobs (at least 16 lights per job, at most 16 jobs) and builds the
// VisibleLightSet in a completion job; the returned fence covers all of it. Gathered
// lights are held by reference until the completion job, so lights may change meanwhile.
//
// Threading: CullLights on the main thread; the output is read after the fence.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Light;

// The culling camera as light culling, shadows and the will-render callbacks see it.
struct LightCullingCameraData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f projection;
    Quaternionf rotation{0, 0, 0, 1};
    // The world-space width of the view at the far clip distance.
    float viewSize = 0.0f;
    bool orthographic = false;
    Vector3f position;
    Vector3f forward{0.0f, 0.0f, 1.0f};
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float shadowDistance = 0.0f; // min(quality shadow distance, far clip)
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = ~uint64_t(0);
    // Culling planes, normals pointing inward.
    Plane planes[6];
    int planeCount = 0;
    bool stereo = false;
    Matrix4x4f viewProjection[2];
    // Every visible local light covers the whole view.
    bool fullScreenLights = false;
    bool hasShadowCullingSphere = false;
    Vector4f shadowCullingSphere; // centre, radius
    // The shadow culling volume (normals inward); a box outside one of its planes casts no
    // visible shadow. No planes pass every box.
    Plane shadowCullingPlanes[6];
    int shadowCullingPlaneCount = 0;
};

// What a light-culling callback (GlobalCallbacks::lightCulling) adds for a camera: its own
// lights of the asked type, each entry with one reference on its SharedLightData (Add takes
// it). Culling lists them after the on-screen lights of that type and then drops the
// record's references; entries without light data are ignored.
struct LightCullingCallbackRecord
{
    VisibleLightSet lights{kMemTempJobAlloc};
    int64_t spotCount = 0;
    int64_t pointCount = 0;
};

// The culling planes, position, forward and near/far of a camera's view-projection and
// camera-to-world matrices.
void SetupLightCullingCameraData(LightCullingCameraData& data, const Matrix4x4f& viewProjection,
                                 const Matrix4x4f& cameraToWorld, float nearDistance, float farDistance);

// False for baked lights, lights outside the mask, lights of intensity below 0.001 and lights
// without a volume (IsLightEffective).
bool IsLightActiveForCulling(const SharedLightData& light, uint32_t cullingMask);

// Index of the brightest directional light (intensity x luminance weights, x16 with
// shadows) whose render mode is not 2; ties keep the earlier light; -1 when none.
int FindMainLightIndex(const SharedLightData* const* lights, int count);

// The viewport-space rectangle per eye of a light's hull (bit e of the mask set when eye e
// got one); directional and disc lights get none. A hull entirely behind an eye gets no
// rectangle for it; one that reaches behind it covers that eye's whole view.
void CalculateLightScreenRects(const LightCullingCameraData& camera, const Vector4f& sphere,
                               const SharedLightData& light, Rectf rectsOut[2], int& maskOut);

// Culls the light manager's lights (those whose scene shares a bit with the camera's scene
// culling mask) and the light-culling callbacks' lights for one camera into `out` (cleared
// first). Wait on the returned fence before reading `out`; `out` must live until then.
// `fullStrengthShadowFlags`, when given, receives one byte per gathered local light (1 when
// it casts shadows at strength 1 or more) before the call returns. `pass` is handed to the
// callbacks (a camera pass gives its CullResults).
JobFence CullLights(const LightCullingCameraData& camera, VisibleLightSet& out,
                    dynamic_array<uint8_t>* fullStrengthShadowFlags = nullptr, const void* pass = nullptr);

// The brightest directional light of the light manager whose scene shares a bit with
// sceneMask (and, when onlyActive, that is active for culling with every mask bit).
Light* FindBrightestDirectionalLight(bool onlyActive, uint64_t sceneMask);

#pragma once
// The capture of a realtime reflection probe into a pooled render record: the hidden
// "Reflection Probes Camera" takes the probe's position, clip planes, shadow distance, clear
// flags, background and culling mask and renders the faces of a mask into the record's
// capture cube (a card probe: one orthographic view into its flat capture); finishing filters
// a cube's levels against the record's scratch cube.
// Threading: main thread.

#include <cstdint>

class Camera;
class ReflectionProbeCaptureService;

// The camera type of the hidden capture camera: a camera of this type is rendering a probe.
constexpr int kReflectionProbeCameraType = 16;

// A probe's "m_Type": what its capture sees.
enum ReflectionProbeType : int32_t
{
    // The six faces of a cube around the probe.
    kReflectionProbeTypeCube = 0,
    // One orthographic view from the probe's near plane along its forward axis.
    kReflectionProbeTypeCard = 1,
};
struct AABB;
struct SceneNode;
class ReflectionProbe;
struct CubemapConvolutionArgs;
struct ReflectionProbeRenderData;

// Renders the masked faces (no probe: only the sky, from the origin, whatever the camera's
// culling mask: the faces' culling keeps no renderer); a card probe renders its one view, the
// face mask unused, and a probe of another type renders nothing. False when the record has no
// capture texture or the render failed.
bool RenderReflectionProbeRenderData(ReflectionProbeRenderData& record, const ReflectionProbe* probe, int faceMask,
                                     bool occlusionCulling);
// Filters the capture's levels; the filter's result (-1 failed, 1 complete), 0 when the
// capture has no levels to filter or is no cube (a card's flat capture).
int FinishReflectionProbeRenderData(ReflectionProbeRenderData& record, const CubemapConvolutionArgs& args);
// The scene-culling callback of a sky-only capture: it keeps no renderer.
int CullAllButTheSky(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int count, void* userData);
// The hidden capture camera, made on first use (disabled, camera type reflection).
Camera* GetReflectionProbeCaptureCamera();
// What the reflection probes reach the capture and the cube filtering through; the camera
// module installs it.
ReflectionProbeCaptureService& GetReflectionProbeCaptureService();

#pragma once
// The capture of a realtime reflection probe: the hidden "Reflection Probes Camera" takes the
// probe's position, clip planes, clear flags, background and culling mask and renders the
// six faces into the probe's realtime texture.
// Threading: main thread.

class Camera;
class ReflectionProbe;

// False when the probe's texture could not be made or the render failed.
bool CaptureReflectionProbe(ReflectionProbe& probe);
// The hidden capture camera, made on first use (disabled, camera type reflection).
Camera* GetReflectionProbeCaptureCamera();

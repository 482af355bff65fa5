#pragma once
// Skybox drawing: geometry centred on the camera and pushed to the far plane by an
// infinite projection, so it never clips. A material of six passes (whose shader uses no
// lighting passes) draws one cube face per pass; any other skybox shader draws a
// tessellated unit sphere with its ALWAYS, VERTEX and FORWARDBASE passes.
//
// The sun of the render settings (else the brightest directional light) lights it: its
// colour and direction become the main light's, and the ambient is set up before drawing.
//
// Storage: both geometries are built once into static buffers of the device and kept until
// ReleaseSkyboxGeometry (at graphics shutdown). Threading: main thread.

#include "Runtime/Math/Vector3.h"

#include <vector>

class Camera;
class Material;

// Nothing for a null material.
void RenderSkybox(Material* material, Camera& camera);
// A camera rendering stereo eyes whose VR device asks for a mono sky (its stereo-skybox
// query false): the sky's geometry is held inside the far plane and drawn through the
// camera's own (eye) matrices, instead of through each eye's infinite projection.
bool SkyboxIsMono(const Camera& camera);
// One cube face (0-5: +X, -X, +Y, -Y, +Z, -Z) of the sky around the origin into the active
// target: a 90-degree square view along the face (near 0.1, far 10), the face's pass of a
// six-pass material (+X pass 2, -X 3, +Y 4, -Y 5, +Z 0, -Z 1), else the sky sphere. The
// caller sets the target, clears it and keeps the device's matrices. False when nothing
// could be drawn.
bool RenderSkyboxCubeFace(Material* material, int face);
// Deletes the static buffers (while a device exists) and the sphere's vertices.
void ReleaseSkyboxGeometry();

// The three rows of the view rotation of cube face 0-5 (+X, -X, +Y, -Y, +Z, -Z), as a
// camera looks when it renders that face of a cubemap; null for another face.
const Vector3f* GetCubemapFaceBasis(int face);

// The unit-sphere triangle list (positions equal the texture directions).
const std::vector<Vector3f>& GetSkyboxSphereVertices();

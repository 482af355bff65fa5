#pragma once
// Skybox drawing: geometry centred on the camera and pushed to the far plane by an
// infinite projection, so it never clips. A material of six passes (whose shader uses no
// lighting passes) draws one cube face per pass; any other skybox shader draws a
// tessellated unit sphere with its ALWAYS, VERTEX and FORWARDBASE passes.
//
// Storage: both geometries are built once and kept until ReleaseSkyboxGeometry.
// Threading: main thread.

#include "Runtime/Math/Vector3.h"

#include <vector>

class Camera;
class Material;

// Nothing for a null material.
void RenderSkybox(Material* material, Camera& camera);
void ReleaseSkyboxGeometry();

// The unit-sphere triangle list (positions equal the texture directions).
const std::vector<Vector3f>& GetSkyboxSphereVertices();

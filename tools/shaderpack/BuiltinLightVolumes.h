#pragma once
// The light volumes the deferred paths draw local lights with, in the resource file:
// "icosahedron.fbx" (10212) and "icosphere.fbx" (10211, the icosahedron split once) hold the
// unit sphere (their faces touch it from outside, so a volume scaled by a light's range
// covers the whole range), and "pyramid.fbx" (10213) has its apex at the origin and its base
// at z = 1 with corners (+-1, +-1, 1), the bounds of a spot light's cone scaled by
// (range / cot, range / cot, range). The reflection probes' boxes are drawn with "Cube.fbx"
// (10202), the unit cube around the origin (corners at +-0.5). Spot lights without a cookie
// of their own take "Soft.psd" (10001): a round cone, full within half its radius and falling
// linearly to nothing at its edge (alpha; white colour, clamped, bilinear).

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

enum BuiltinLightVolumeIDs : int64_t
{
    kBuiltinIcosphereID = 10211,
    kBuiltinIcosahedronID = 10212,
    kBuiltinPyramidID = 10213,
    kBuiltinCubeID = 10202,
    // "Quad.fbx": the unit quad in the xy plane (corners at +-0.5), facing -z, with UVs.
    kBuiltinQuadID = 10210,
    kBuiltinSpotCookieID = 10001,
};
constexpr int kBuiltinSpotCookieSize = 32;

struct LightVolumeGeometry
{
    std::vector<Vector3f> vertices;
    // Triangles, counter-clockwise seen from outside.
    std::vector<uint32_t> indices;
};

// The three volumes' geometry (subdivisions 0 and 1 of the sphere; the pyramid).
LightVolumeGeometry MakeLightSphereGeometry(int subdivisions);
LightVolumeGeometry MakeLightPyramidGeometry();
LightVolumeGeometry MakeUnitCubeGeometry();
// The spot cookie's RGBA32 pixels, bottom row first.
std::vector<uint8_t> BuiltinSpotCookiePixels();

class SerializedFileWriter;
// Adds the four meshes and the spot cookie to a resource file being written. False with `error` set when the
// mesh or texture class is not registered.
bool AddBuiltinLightVolumes(SerializedFileWriter& writer, std::string& error);

#pragma once
// Two numeric helpers of the lighting code: the order-2 SH projection of one cube-map face
// (added to a set; six faces together cover the sphere), and the barycentric weights of a
// point in a triangle (projected along the axis the triangle's normal is largest on).
// Threading: any thread; pure functions.

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

class ImageReference;

// Faces of ARGB32 or ARGBFloat only (others add nothing); axisU, axisV and the centre
// direction span the face; with convertFromSRGB each channel is made linear first.
void ProjectCubemapFaceToSH(SphericalHarmonicsL2& sh, const ImageReference& face, int faceIndex, const Vector3f& axisU,
                            const Vector3f& axisV, const Vector3f& centre, bool convertFromSRGB);
Vector3f TriangleBarycentricWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);

#pragma once
// The camera values that camera-facing billboard shaders read: the billboard tangent and
// normal (horizontal directions from the camera's orientation), the camera position with
// the camera's yaw angle, and the keyword "BILLBOARD_FACE_CAMERA_POS" that turns
// billboards toward the camera position instead of along the view direction. Set
// whenever a camera's matrices are set up; a scope puts back what a temporary camera
// changed.
//
// Storage: values live in the device's built-in block and a pass context's keywords.
// Threading: main thread (the keyword is registered on first use).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class BuiltinShaderParamValues;
struct ShaderKeywordSet;

struct BillboardProperties
{
    Vector3f tangent;
    Vector3f normal;
    // Yaw in [0, 2 pi).
    float angle;
};

// From the view (world-to-camera) matrix, with up = (0, 1, 0).
BillboardProperties CalculateBillboardProperties(const Matrix4x4f& view);
// The global keyword index of "BILLBOARD_FACE_CAMERA_POS".
int GetBillboardFaceCameraPositionKeyword();
void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                              const Matrix4x4f& view, const Vector3f& cameraPosition);

class BillboardCameraParamsScope
{
  public:
    BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    // Puts the saved values back when Set was called.
    ~BillboardCameraParamsScope();
    BillboardCameraParamsScope(const BillboardCameraParamsScope&) = delete;
    BillboardCameraParamsScope& operator=(const BillboardCameraParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition);

  private:
    ShaderKeywordSet* m_Keywords;
    BuiltinShaderParamValues* m_Builtins;
    Vector4f m_Tangent, m_Normal, m_CameraParams;
    bool m_Keyword;
    bool m_Modified = false;
};

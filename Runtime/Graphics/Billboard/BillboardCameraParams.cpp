#include "Runtime/Graphics/Billboard/BillboardCameraParams.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>

namespace
{
    const BuiltinShaderVectorParam kBillboardNormal = BuiltinShaderVectorParam(108);
    const BuiltinShaderVectorParam kBillboardTangent = BuiltinShaderVectorParam(109);
    const BuiltinShaderVectorParam kBillboardCameraParams = BuiltinShaderVectorParam(110);

    Vector3f Row(const Matrix4x4f& m, int r)
    {
        return Vector3f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2));
    }
} // namespace

BillboardProperties CalculateBillboardProperties(const Matrix4x4f& view)
{
    const Vector3f up(0, 1, 0);
    BillboardProperties out;
    out.tangent = Cross(Row(view, 2), up);
    if (SqrMagnitude(out.tangent) > 1e-6f)
        out.tangent = Normalize(out.tangent);
    else
        out.tangent = Row(view, 0);
    out.normal = Cross(up, out.tangent);
    if (SqrMagnitude(out.normal) > 1e-6f)
        out.normal = Normalize(out.normal);
    else
        out.normal = Row(view, 1);
    out.angle = std::atan2(-out.tangent.x, out.tangent.z);
    if (out.angle < 0.0f)
        out.angle += 6.2831855f;
    return out;
}

int GetBillboardFaceCameraPositionKeyword()
{
    static const CachedGlobalKeyword s_Keyword("BILLBOARD_FACE_CAMERA_POS");
    return s_Keyword.Get();
}

void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                              const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        if (faceCameraPosition)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }
    const BillboardProperties p = CalculateBillboardProperties(view);
    builtins.SetVectorParam(kBillboardTangent, Vector4f(p.tangent.x, p.tangent.y, p.tangent.z, 0));
    builtins.SetVectorParam(kBillboardNormal, Vector4f(p.normal.x, p.normal.y, p.normal.z, 0));
    builtins.SetVectorParam(kBillboardCameraParams,
                            Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, p.angle));
}

BillboardCameraParamsScope::BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(&keywords), m_Builtins(&builtins)
{
    m_Tangent = builtins.GetVectorParam(kBillboardTangent);
    m_Normal = builtins.GetVectorParam(kBillboardNormal);
    m_CameraParams = builtins.GetVectorParam(kBillboardCameraParams);
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    m_Keyword = keyword >= 0 && keywords.IsEnabled(keyword);
}

BillboardCameraParamsScope::~BillboardCameraParamsScope()
{
    if (!m_Modified)
        return;
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        if (m_Keyword)
            m_Keywords->Enable(keyword);
        else
            m_Keywords->Disable(keyword);
    }
    m_Builtins->SetVectorParam(kBillboardTangent, m_Tangent);
    m_Builtins->SetVectorParam(kBillboardNormal, m_Normal);
    m_Builtins->SetVectorParam(kBillboardCameraParams, m_CameraParams);
}

void BillboardCameraParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetBillboardCameraParams(*m_Keywords, *m_Builtins, faceCameraPosition, view, cameraPosition);
    m_Modified = true;
}

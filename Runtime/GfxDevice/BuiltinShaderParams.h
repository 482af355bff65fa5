#pragma once
// The values of the engine's built-in shader parameters that every graphics device
// carries: 121 vectors, 21 matrices and 26 built-in texture slots, indexed by the
// enumerations below (their names are in BuiltinShaderParamsNames.h), plus a dirty flag
// that every write sets and back ends clear when they upload.
//
// Storage: one block embedded in the device. Threading: the thread that drives the
// device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

enum BuiltinShaderVectorParam : int32_t
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecVertexLightParams = 32,
    kShaderVecLightModelAmbient = 33,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecLightColor0Forward = 35,
    kShaderVecWorldSpaceCameraPos = 36,
    kShaderVecWorldTransformParams = 37,
    kShaderVecProjectionParams = 38,
    kShaderVecScreenParams = 39,
    kShaderVecZBufferParams = 40,
    kShaderVecOrthoParams = 41,
    kShaderVecLightPositionRange = 42,
    kShaderVecLightProjectionParams = 43,
    kShaderVecAmbient = 44,
    kShaderVecLightmapFade = 45,
    kShaderVecShadowOffsets0 = 48, // 48-51
    kShaderVecLightShadowData = 52,
    kShaderVecLightShadowBias = 53,
    kShaderVecLightSplitsNear = 54,
    kShaderVecLightSplitsFar = 55,
    kShaderVecShadowSplitSpheres0 = 56, // 56-59
    kShaderVecShadowSplitSqRadii = 60,
    kShaderVecShadowCascadeScales = 61,
    kShaderVecShadowFadeCenterAndType = 62,
    kShaderVecSHAr = 68,
    kShaderVecTime = 75,
    kShaderVecCameraWorldClipPlanes0 = 90,
    kShaderVecSpecCube0HDR = 100,   // then BoxMax, BoxMin, ProbePosition
    kShaderVecSpecCube1HDR = 104,   // the same four of the second probe
    kShaderVecProbeVolumeMin = 111, // then SizeInv, Params
    kShaderVecStereoEyeIndex = 114,
    kShaderVecLightIndices0 = 116,
    kShaderVecHalfStereoSeparation = 120,
    kShaderVecCount = 121,
};

enum BuiltinShaderMatrixParam : int32_t
{
    kShaderMatProj = 0, // the device projection
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatWorldToCamera = 4,
    kShaderMatCameraToWorld = 5,
    kShaderMatWorldToShadow = 6, // 6-9
    kShaderMatLightmapMatrix = 10,
    kShaderMatProjector = 11,
    kShaderMatProjectorDistance = 12,
    kShaderMatProjectorClip = 13,
    kShaderMatGUIClipTexture = 14,
    kShaderMatWorldToLight = 15,
    kShaderMatCameraProjection = 16,
    kShaderMatCameraInvProjection = 17,
    kShaderMatProbeVolumeWorldToObject = 18,
    kShaderMatPreviousM = 19,
    kShaderMatPreviousMI = 20,
    kShaderMatCount = 21,
};

enum BuiltinShaderTexParam : int32_t
{
    kShaderTexWhite = 0,
    kShaderTexBlack = 1,
    kShaderTexSpecCube0 = 23,
    kShaderTexSpecCube1 = 24,
    kShaderTexProbeVolumeSH = 25,
    kShaderTexCount = 26,
};

// Per-object matrices that programs read but that have no slot in the block.
enum BuiltinInstanceMatrixParam : int32_t
{
    kShaderInstanceMatM = 0,
    kShaderInstanceMatInvM = 1,
    kShaderInstanceMatV = 2,
    kShaderInstanceMatInvV = 3,
    kShaderInstanceMatP = 4,
    kShaderInstanceMatVP = 5,
    kShaderInstanceMatCount = 6,
};

// A built-in texture slot (24 bytes): the texture and the sampling words the texture
// property code fills (empty: 0, 1, 0, 0, -1).
struct BuiltinTextureValue
{
    TextureID textureID;
    int32_t samplingWords[5];
};
static_assert(sizeof(BuiltinTextureValue) == 24, "a built-in texture slot is 24 bytes");

class BuiltinShaderParamValues
{
  public:
    BuiltinShaderParamValues() { Reset(); }

    // Clears the dirty flag and every value; light positions get x = 1 and every texture
    // slot its empty value.
    void Reset();

    bool IsDirty() const { return m_Dirty; }
    void SetDirty() { m_Dirty = true; }
    void ClearDirty() { m_Dirty = false; }

    const Vector4f& GetVectorParam(BuiltinShaderVectorParam param) const { return m_Vectors[param]; }
    const Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam param) const { return m_Matrices[param]; }
    const BuiltinTextureValue& GetTexParam(BuiltinShaderTexParam param) const { return m_Textures[param]; }
    Vector4f& GetWritableVectorParam(BuiltinShaderVectorParam param)
    {
        m_Dirty = true;
        return m_Vectors[param];
    }
    Matrix4x4f& GetWritableMatrixParam(BuiltinShaderMatrixParam param)
    {
        m_Dirty = true;
        return m_Matrices[param];
    }
    BuiltinTextureValue& GetWritableTexParam(BuiltinShaderTexParam param)
    {
        m_Dirty = true;
        return m_Textures[param];
    }
    void SetVectorParam(BuiltinShaderVectorParam param, const Vector4f& value)
    {
        m_Dirty = true;
        m_Vectors[param] = value;
    }
    void SetMatrixParam(BuiltinShaderMatrixParam param, const Matrix4x4f& value)
    {
        m_Dirty = true;
        m_Matrices[param] = value;
    }

    // Address of the first vector / matrix / texture value (prepared-value writers).
    const Vector4f* GetVectors() const { return m_Vectors; }
    const Matrix4x4f* GetMatrices() const { return m_Matrices; }
    const BuiltinTextureValue* GetTextures() const { return m_Textures; }

  private:
    bool m_Dirty;
    Vector4f m_Vectors[kShaderVecCount];
    Matrix4x4f m_Matrices[kShaderMatCount];
    BuiltinTextureValue m_Textures[kShaderTexCount];
};

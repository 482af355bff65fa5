#pragma once
// Camera: the component through which a scene is seen. This build keeps its stored
// record (defaults, consistency clamps and the serialized form) so that scenes holding
// cameras load and save them unchanged; it does not render, register with a render
// manager or derive matrices yet.
//
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Camera(MemLabelId label, ObjectCreationMode mode);

    // The defaults of a new camera (viewport (0, 0, 1, 1), near 0.3, far 1000, ...).
    void Reset() override;
    // Clamps the rendering path, near and far planes and the field of view.
    void CheckConsistency() override;

    unsigned int GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetFieldOfView() const { return m_FieldOfView; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetDepth() const { return m_Depth; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    int GetRenderingPath() const { return m_RenderingPath; }
    int GetProjectionMatrixMode() const { return m_ProjectionMatrixMode; }

  protected:
    ~Camera() override;

  private:
    unsigned int m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
    int m_ProjectionMatrixMode = 1;
    int m_GateFitMode = 2;
    Vector2f m_SensorSize{36.0f, 24.0f};
    Vector2f m_LensShift{0.0f, 0.0f};
    float m_FocalLength = 50.0f;
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 0.0f, 0.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    float m_Depth = 0.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int m_RenderingPath = -1;
    int32_t m_TargetTexture = 0; // instance ID of a render texture
    int m_TargetDisplay = 0;
    int m_TargetEye = 3;
    bool m_HDR = true;
    bool m_AllowMSAA = true;
    bool m_AllowDynamicResolution = false;
    bool m_ForceIntoRT = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;
};

// Registers the Camera class with the type registry. Idempotent.
void RegisterCameraClass();

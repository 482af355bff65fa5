#pragma once
// Camera: the component through which a scene is seen: its stored record (defaults,
// consistency clamps, serialized form), its registration with the render manager's
// depth-sorted lists, the viewport in normalized and pixel terms, the matrices it derives
// (world-to-camera from the transform, orthographic, perspective or physical projection),
// the per-camera built-in shader constants and the clear its clear flags ask for.
// Projections are computed lazily: setters of their inputs mark them dirty.
//
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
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

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- viewport ----
    // The target's size: the screen's (no render textures in this build) or the size set
    // for tests and tools with SetTargetSizeOverride.
    Vector2f GetRenderTargetSize() const;
    Rectf GetPixelRect() const;
    RectInt GetScreenViewportRect() const;
    void SetPixelRect(const Rectf& rect);
    void SetNormalizedViewportRect(const Rectf& rect);
    bool IsValidToRender() const;
    void SetTargetSizeOverride(float width, float height);

    // ---- aspect and matrices ----
    float GetAspect() const { return m_Aspect; }
    void ResetAspect();
    void SetAspect(float aspect);
    const Matrix4x4f& GetWorldToCameraMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix() { m_ImplicitWorldToCamera = true; }
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    float GetProjectionNear();
    float GetProjectionFar();
    void SetOrthographic(bool orthographic);
    void SetOrthographicSize(float size);
    void SetFieldOfView(float degrees);
    void SetNear(float value);
    void SetFar(float value);
    void SetClearFlags(unsigned int flags) { m_ClearFlags = flags; }
    void SetDepth(float depth);
    void SetFocalLengthClamped();
    void UpdateGateFit();
    void SetProjectionMatrixMode(int mode);

    // ---- render set-up and clearing ----
    // Device view and projection matrices, viewport and the built-in camera constants.
    void SetupRender();
    void SetCameraShaderProps();
    // Clears the current target as the clear flags say (no skybox materials in this build).
    void Clear(bool colorOnly = false);
    // Clear bits (1 colour, 2 depth, 4 stencil) of a clear type; 0 for "nothing".
    static uint32_t GetClearBits(unsigned int clearType, bool hasSkybox, bool colorOnly);
    void ClearTarget(unsigned int clearType, const ColorRGBAf& color, bool hasSkybox, bool colorOnly,
                     const Rectf& rect);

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

    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_Projection;
    Matrix4x4f m_NonJitteredProjection;
    float m_Aspect = 1.0f;
    float m_GateFittedFieldOfView = 60.0f;
    Vector2f m_GateFittedLensShift{0.0f, 0.0f};
    bool m_ProjectionDirty = true;
    bool m_PhysicalValuesDirty = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitNonJitteredProjection = true;
    bool m_ImplicitAspect = true;
    bool m_AddedToManager = false;
    Vector2f m_TargetSizeOverride{0.0f, 0.0f};
};

// The physical-camera projection from sensor size, lens shift, gate fit and focal length.
void CalculatePhysicalProjection(Matrix4x4f& out, const Vector2f& sensor, const Vector2f& lensShift, int gateFit,
                                 float focalLength, float nearClip, float farClip, float aspect);

// Registers the Camera class with the type registry. Idempotent.
void RegisterCameraClass();

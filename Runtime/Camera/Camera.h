#pragma once
// Camera: the component through which a scene is seen: its stored record (defaults,
// consistency clamps, serialized form), its registration with the render manager's
// depth-sorted lists, the viewport in normalized and pixel terms, the matrices it derives
// (world-to-camera from the transform, orthographic, perspective or physical projection),
// conversions between screen, viewport, camera and world space, its render targets and
// image filters, and the per-frame render sequence (cull, draw, post steps) that
// CameraRender.cpp implements.
// Projections are computed lazily: setters of their inputs mark them dirty.
//
// Storage: targets and replacement shaders are held by instance ID, so a destroyed
// texture or shader resolves to null instead of dangling.
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CullResults;
class GfxDevice;
class Material;
class PersistentShadowMaps;
class RenderTexture;
class Texture;
class Shader;
struct CullingParameters;
struct ImageFilterEntry;
struct RenderLoop;
class RenderingEvents;
struct Ray;
struct ShaderPassContext;
struct AABB;
struct SceneNode;
// As in CullResults.h: keeps a prefix of the survivors of a culling range, returns its length.
typedef int (*SceneCullingCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int count,
                                    void* userData);

// What SaveMatrices keeps of a camera: its matrices and whether each follows its inputs.
// Both eyes' view and projection while a camera draws them in one pass.
struct CameraStereoEyes
{
    Matrix4x4f view[2];
    Matrix4x4f projection[2];
};

struct CameraMatricesSnapshot
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f nonJitteredProjection;
    bool implicitWorldToCamera = true;
    int projectionMatrixMode = 1;
    bool implicitNonJitteredProjection = true;
};

// The per-render camera parameters captured before drawing.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f worldPosition{0, 0, 0};
    float stereoSeparation = 0.0f;
};

// The image-effect lists a camera owns: after-opaque (stage 0) and final (any other stage).
struct ImageFilterLists
{
    std::vector<ImageFilterEntry>* afterOpaque = nullptr;
    std::vector<ImageFilterEntry>* final = nullptr;
    int* countedEntries = nullptr;
};

enum GraphicsFormat : uint32_t;

// Bits of GetTargetGraphicsFormat's keepDefault.
enum TargetFormatFlags : uint32_t
{
    kTargetFormatNoFlags = 0,
    kKeepDefaultTargetFormat = 1,
};

class IVRDevice;

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // Bits of every render request.
    enum RenderFlag : uint32_t
    {
        kRenderFlagExplicitRender = 0x1,
        kRenderFlagSinglePassStereo = 0x2,
        kRenderFlagSetRenderTarget = 0x4,
        kRenderFlagDontRestoreRenderState = 0x10,
        kRenderFlagReplacementShader = 0x40,
        kRenderFlagInstancingStereo = 0x100,
        kRenderFlagMultiviewStereo = 0x200,
    };
    // Bits of every culling request.
    enum CullFlag : uint32_t
    {
        kCullFlagForceEvenIfCameraIsNotActive = 0x1,
        kCullFlagOcclusionCull = 0x2,
        kCullFlagNeedsLighting = 0x4,
        kCullFlagNeedsReflectionProbes = 0x8,
        kCullFlagStereo = 0x10,
    };
    // The camera type whose on-demand renders leave the canvases' geometry as it is.
    static constexpr int kCameraTypeNoCanvasPreparation = 4;
    enum DepthTextureMode : uint32_t
    {
        kDepthTexDepthBit = 0x1,
        kDepthTexDepthNormalsBit = 0x2,
        kDepthTexMotionVectorsBit = 0x4,
    };

    // The step that draws a culled camera; the default runs the camera's render loop.
    class PerformRenderFunction
    {
      public:
        virtual ~PerformRenderFunction() = default;
        virtual void Render(Camera* camera, int renderingPath, CullResults* cullResults) = 0;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);

    // The defaults of a new camera (viewport (0, 0, 1, 1), near 0.3, far 1000, ...).
    void Reset() override;
    // Clamps the rendering path, near and far planes and the field of view.
    void CheckConsistency() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // ---- viewport ----
    // The size of the target: the current (else the stored) target texture's, else the
    // first explicit colour buffer's when it is not the back buffer, else (`stereo`, with an
    // active VR device) the device's eye textures', else the back buffer's when it was set
    // explicitly, else the screen's; or the size set for tests and tools
    // with SetTargetSizeOverride. With dynamic resolution, dynamically scaled targets give
    // their scaled size.
    Vector2f GetRenderTargetSize(bool useDynamicResolution = false, bool stereo = false) const;
    // Whether the camera renders at the dynamic-resolution scale: its current target's
    // setting, else its explicit buffers', else its own ("m_AllowDynamicResolution"); all
    // need a device that supports it.
    bool GetUsesDynamicResolution() const;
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
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    const Matrix4x4f& GetWorldToCameraMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix() { m_ImplicitWorldToCamera = true; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCamera; }
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    // Projection times world-to-camera.
    Matrix4x4f GetWorldToClipMatrix();
    // The culling matrix: the explicit one when set, else world-to-clip.
    Matrix4x4f GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjection; }
    void SetPreviousViewProjectionMatrix(const Matrix4x4f& matrix) { m_PreviousViewProjection = matrix; }
    // The same per eye (0 left, 1 right), for a camera that draws stereo eyes.
    const Matrix4x4f& GetStereoPreviousViewProjectionMatrix(int eye) const
    {
        return m_StereoPreviousViewProjection[eye == 1 ? 1 : 0];
    }
    void SetStereoPreviousViewProjectionMatrix(int eye, const Matrix4x4f& matrix)
    {
        m_StereoPreviousViewProjection[eye == 1 ? 1 : 0] = matrix;
    }
    // Copies the current view-projection into the previous one (the motion-vector history).
    void UpdatePreviousViewProjectionMatrix();
    float GetProjectionNear();
    float GetProjectionFar();
    // Width and height of the view at a distance in front of the camera (the full height for
    // an orthographic camera).
    Vector2f GetFrustumSizeAtDistance(float distance);
    void SaveMatrices(CameraMatricesSnapshot& snapshot) const;
    // Puts the saved matrices back and marks the projection and physical values dirty.
    void RestoreMatrices(const CameraMatricesSnapshot& snapshot);
    Vector3f GetPosition() const;

    // ---- properties (setters store only a changed value and mark the projection dirty) ----
    void SetOrthographic(bool orthographic);
    void SetOrthographicSize(float size);
    // Clamped to [1e-5, 179]; in physical mode the focal length follows.
    void SetFieldOfView(float degrees);
    void SetFocalLength(float focalLength);
    void SetNear(float value);
    void SetFar(float value);
    void SetClearFlags(unsigned int flags) { m_ClearFlags = flags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    void SetBackgroundColor(const ColorRGBAf& color);
    void SetDepth(float depth);
    void SetTargetEye(int eye) { m_TargetEye = eye; }
    // The display the camera draws for (0 the primary one).
    void SetTargetDisplay(int display) { m_TargetDisplay = display; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    void SetFocalLengthClamped();
    void UpdateGateFit();
    void SetProjectionMatrixMode(int mode);
    void SetLayerCullDistances(const float distances[32]);
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    void SetCameraType(int type) { m_CameraType = type; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    void SetForceIntoRenderTexture(bool force) { m_ForceIntoRT = force; }
    void SetOcclusionCulling(bool occlusion) { m_OcclusionCulling = occlusion; }

    // ---- render-loop sorting ----
    // Opaque order: 0 default (front to back unless the device removes hidden surfaces
    // itself), 1 front to back, 2 no distance sort.
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    // Transparent order: 0 default, 1 perspective, 2 orthographic, 3 custom axis; the
    // graphics settings' mode and axis apply while the flag is set.
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; }
    bool GetTransparencySortFromGraphicsSettings() const { return m_TransparencySortFromGraphicsSettings; }
    void SetTransparencySortFromGraphicsSettings(bool use) { m_TransparencySortFromGraphicsSettings = use; }
    // The camera's render-loop holder (made with the camera).
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    // The command buffers of the camera's 25 rendering events.
    RenderingEvents& GetRenderEvents() const { return *m_RenderEvents; }
    // Whether a buffer at any of the events asks the camera stack for its own target (bit 0
    // of its camera-stack flags).
    bool HasCommandBufferFlag() const;
    // The shadow maps this camera rendered in its current render, by light.
    PersistentShadowMaps& GetShadowCache() const { return *m_ShadowCache; }
    // Runs the buffers of one camera event (mask -1) with the pass context the firing point
    // renders with, and with the default one where that is the context in force.
    void FireRenderEvent(int event, ShaderPassContext& passContext) const;
    void FireRenderEvent(int event) const;

    // ---- depth textures ----
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    // Motion vectors need depth: a mode with 0x4 and without 0x1 gets 0x1 with a warning.
    void SetDepthTextureMode(uint32_t mode);
    // Renders the depth textures the current render needs and publishes them globally.
    void UpdateDepthTextures(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags);
    void RenderDepthTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags);
    // With the graphics settings' depth-normals shader: view-space normals and depth,
    // published as "_CameraDepthNormalsTexture".
    void RenderDepthNormalsTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags);
    // Clears the active target (the texture) to clearColour and draws the scene with the
    // replacement shader by "RenderType" between the two events, then publishes the
    // texture under both properties.
    void RenderWithReplacementForTexture(CullResults& cullResults, ShaderPassContext& passContext, uint32_t flags,
                                         Shader* shader, RenderTexture* texture, const char* textureProperty,
                                         const ColorRGBAf& clearColour, const char* lastTextureProperty,
                                         int beforeEvent);
    // Returns the depth textures of the render to the pool.
    void CleanupDepthTextures();
    // 2 the current target, 3 the depth texture, 4 the depth-normals texture; other types
    // come from the current camera stack.
    RenderTexture* GetBuiltinRenderTexture(int type);

    // ---- coordinate conversions (eye 0 left, 1 right, 2 or more mono) ----
    Vector3f WorldToScreenPoint(const Vector3f& world, int eye = 2, bool* visible = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& world, int eye = 2, bool* visible = nullptr);
    Vector3f ScreenToWorldPoint(const Vector3f& screen, int eye = 2);
    Vector3f ViewportToWorldPoint(const Vector3f& viewport, int eye = 2);
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Ray ScreenPointToRay(const Vector2f& screen, int eye = 2);
    Vector3f ViewportToCameraPoint(const Vector3f& viewport, int eye = 2);
    // Four camera-space corners of a normalized rect at a distance.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4]);
    float GetFarPlaneWidth();
    // The object hit along the ray within the distance (null without a physics world).
    Object* RaycastTry(const Ray& ray, float distance);
    Object* RaycastTry2D(const Ray& ray, float distance);

    // ---- render targets ----
    RenderTexture* GetTargetTexture() const;
    int32_t GetTargetTextureInstanceID() const { return m_TargetTexture; }
    // Null means the screen; re-registers the camera so it moves between the lists.
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffers(RenderTexture* texture, int colorCount, const RenderSurfaceHandle* colors,
                          RenderSurfaceHandle depth, RenderTexture* const* colorTextures);
    // The texture the camera draws into right now (null: the back buffer).
    RenderTexture* GetCurrentTargetTexture() const;
    void SetCurrentTargetTexture(RenderTexture* texture);
    // Activates the current target (texture or explicit buffers).
    void ActivateTargetBuffers();
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffer[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    // The render-texture hooks: a released surface, a destroyed target texture.
    static void OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture);
    static void OnTargetTextureDestroyed(RenderTexture* texture);

    // ---- image filters ----
    ImageFilterLists GetImageFilterLists();
    bool HasAnyImageFilters() const;
    bool HasCountedImageFilters() const { return m_CountedImageFilters > 0; }
    const std::vector<ImageFilterEntry>& GetAfterOpaqueImageFilters() const;
    const std::vector<ImageFilterEntry>& GetFinalImageFilters() const;

    // ---- rendering (CameraRender.cpp) ----
    // On-demand render with save and restore of the device state (the managed Camera.Render).
    static void CustomRender(Camera* camera, uint32_t flags, Shader* replacementShader,
                             const std::string& replacementTag, PerformRenderFunction* performRender);
    // Renders the scene around the camera into the faces of a cube render texture (bit i of
    // faceMask: face i), each face through a temporary texture of the cube's size blitted into
    // it, or of a readable cubemap (each face read back). False, with an error naming the
    // camera, for anything else. A culling callback, when given, filters what each face's
    // scene culling keeps (one that keeps nothing leaves only the clear and the sky).
    bool RenderToCubemap(Texture* texture, int faceMask, SceneCullingCallback cullingCallback = nullptr);
    // Filters what the camera's scene culling keeps until set back to null (a cubemap render
    // sets its callback for its faces).
    void SetSceneCullingCallback(SceneCullingCallback callback) { m_SceneCullingCallback = callback; }
    // Renders the camera into the device's eye textures, with each eye's view, projection and
    // viewport, then gives the camera its own matrices and rectangle back: once for both eyes
    // when the device's stereo path draws them in one pass (a double-wide texture, or the
    // slices of an array through instancing), else once per eye.
    static void RenderStereoEyes(Camera* camera, IVRDevice& device);
    // The one-pass half of RenderStereoEyes; false (nothing drawn) when the eyes need a pass each.
    static bool RenderStereoSinglePass(Camera* camera, IVRDevice& device);
    // The pass-per-eye half: every eye's cull first, then each eye's render.
    static void RenderStereoEyePasses(Camera* camera, IVRDevice& device);
    // After the eyes, the further passes the device offers textures for (GetEyeTextureAt 2, 3,
    // ...), each begun, culled, drawn and ended on its own.
    static void RenderStereoExtraPasses(Camera* camera, IVRDevice& device);
    // While the camera draws both eyes in one pass, gives the device each eye's matrices again
    // after a load of the camera's own (which single-pass stereo sends to both eyes).
    void LoadSinglePassEyeMatrices(GfxDevice& device) const;
    // Both eyes' view and projection while the camera draws them in one pass; null otherwise.
    const CameraStereoEyes* GetSinglePassEyes() const { return m_SinglePassEyes; }
    // The shared core once the camera is culled; `params` may be null.
    static void Render(Camera* camera, CullResults& cullResults, ShaderPassContext& passContext,
                       const CameraRenderingParams* params, uint32_t flags, PerformRenderFunction* performRender);
    static void Cull(Camera* camera, uint32_t cullFlags, Shader* replacementShader, int replacementTagID,
                     CullResults& cullResults);
    static void CustomCull(Camera* camera, Shader* replacementShader, const std::string& replacementTag,
                           CullResults& cullResults);
    static void StandaloneCull(Camera* camera, CullResults& cullResults, uint32_t extraFlags);
    void CalculateCullingParameters(CullingParameters& parameters);
    int GetResolvedRenderingPath();
    // The colour format of this camera's intermediate textures: the tier's HDR format when the
    // tier and allowHDR let it render HDR (not on OpenGL ES 2 with restrictOnES2); else, unless
    // keepDefault says kKeepDefaultTargetFormat, a renderable 10-bit format; else the device's
    // default render-texture format.
    GraphicsFormat GetTargetGraphicsFormat(bool allowHDR, bool restrictOnES2, TargetFormatFlags keepDefault) const;
    void UpdateVelocity();
    CameraRenderingParams GetRenderingParams();
    static PerformRenderFunction& DefaultPerformRenderFunction();

    // Device view and projection matrices, viewport and the built-in camera constants.
    void SetupRender();
    void SetupRender(const CameraRenderingParams& params, uint32_t flags);
    void SetCameraShaderProps();
    void SetCameraShaderProps(const CameraRenderingParams& params);
    // Clears the current target as the clear flags say (a skybox clear clears depth only
    // when a skybox material is drawn after it).
    void Clear(bool colorOnly = false);
    // Clear bits (1 colour, 2 depth, 4 stencil) of a clear type; 0 for "nothing".
    static uint32_t GetClearBits(unsigned int clearType, bool hasSkybox, bool colorOnly);
    void ClearTarget(unsigned int clearType, const ColorRGBAf& color, bool hasSkybox, bool colorOnly,
                     const Rectf& rect);
    // The rectangle drawn into on the current target.
    Rectf GetRenderRectangle() const;
    // Draws the skybox when the clear flags ask for it and a skybox material exists, between
    // the command buffers of the before-skybox and after-skybox events.
    void RenderSkybox();
    Material* GetSkyboxMaterial() const;

    bool IsRendering() const { return m_IsRendering; }
    bool IsCulling() const { return m_IsCulling; }
    bool IsCustomRendering() const { return m_IsCustomRendering; }
    bool IsRenderingStereoEyes() const { return m_IsRenderingStereoEyes; }
    int GetCameraType() const { return m_CameraType; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    unsigned int GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    // The device's while a VR device drives this camera's field of view, else the camera's own.
    float GetFieldOfView() const;
    bool IsFieldOfViewDrivenByDevice() const;
    float GetFocalLength() const { return m_FocalLength; }
    const Vector2f& GetSensorSize() const { return m_SensorSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetDepth() const { return m_Depth; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    // The scenes this camera sees (every camera sees the default scene mask here).
    uint64_t GetSceneCullingMask() const { return 0x8000000000000000ull; }
    bool HasReplacementShader() const { return m_ReplacementShader != 0; }
    uint32_t GetEventMask() const { return m_EventMask; }
    int GetRenderingPath() const { return m_RenderingPath; }
    // The slice of an array target the camera draws into: an eye's, or -1 for all of them.
    int GetTargetSlice() const { return m_TargetSlice; }
    int GetProjectionMatrixMode() const { return m_ProjectionMatrixMode; }
    int GetTargetEye() const { return m_TargetEye; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    bool GetHDR() const { return m_HDR; }
    // Whether the target the last SetupRender found current has a floating-point format
    // (the HDR keyword follows it).
    bool IsCurrentTargetHDR() const { return m_CurrentTargetIsHDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    void SetAllowDynamicResolution(bool allow) { m_AllowDynamicResolution = allow; }
    bool GetForceIntoRenderTexture() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    // A VR device renders the engine into its eye textures, and this camera draws to the
    // screen for both eyes: its screen rendering becomes one render per eye.
    bool GetStereoEnabled() const;
    // The temporary-texture pool's stereo mode while this camera's image effects run: 0 for a
    // mono camera, else by the device's single-pass mode: 1 eye by eye, 2 both eyes side by
    // side, 3 instanced or multiview.
    int32_t GetImageEffectStereoMode() const;
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }

  protected:
    ~Camera() override;

  private:
    friend struct CameraRenderAccess;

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
    bool m_CurrentTargetIsHDR = false;
    bool m_AllowMSAA = true;
    bool m_AllowDynamicResolution = false;
    bool m_ForceIntoRT = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;

    Matrix4x4f m_WorldToCamera;
    // The transform's pose m_WorldToCamera was made from, while m_WorldToCameraFromPose holds
    // (a frame reads these matrices many times while the camera stays put); and
    // m_WorldToCamera's inverse while m_CameraToWorldValid holds.
    Vector3f m_WorldToCameraPosition;
    Quaternionf m_WorldToCameraRotation;
    Matrix4x4f m_CameraToWorld;
    bool m_WorldToCameraFromPose = false;
    bool m_CameraToWorldValid = false;
    Matrix4x4f m_Projection;
    Matrix4x4f m_NonJitteredProjection;
    Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_StereoPreviousViewProjection[2];
    float m_Aspect = 1.0f;
    float m_GateFittedFieldOfView = 60.0f;
    Vector2f m_GateFittedLensShift{0.0f, 0.0f};
    bool m_ProjectionDirty = true;
    bool m_PhysicalValuesDirty = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitNonJitteredProjection = true;
    bool m_ImplicitAspect = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_AddedToManager = false;
    Vector2f m_TargetSizeOverride{0.0f, 0.0f};

    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_LayerCullDistances[32] = {};
    bool m_LayerCullSpherical = false;
    uint32_t m_DepthTextureMode = 0;
    int m_CameraType = 1;
    int m_OpaqueSortMode = 0;
    int m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_TransparencySortFromGraphicsSettings = true;
    RenderLoop* m_RenderLoop = nullptr;
    RenderingEvents* m_RenderEvents = nullptr;
    PersistentShadowMaps* m_ShadowCache = nullptr;
    int32_t m_ReplacementShader = 0;
    std::string m_ReplacementTag;

    // Render state.
    bool m_IsRendering = false;
    bool m_IsCulling = false;
    bool m_IsCustomRendering = false;
    SceneCullingCallback m_SceneCullingCallback = nullptr;
    bool m_IsRenderingStereoEyes = false;
    // After the eyes: the camera's own rectangle, matrices and target again.
    void EndStereoEyes(const Rectf& rect, const CameraMatricesSnapshot& matrices);
    // The eyes of a single-pass render; every matrix load gives them to the device.
    const CameraStereoEyes* m_SinglePassEyes = nullptr;
    // The slice of an array target the camera draws into (an eye of an eye-texture array).
    int m_TargetSlice = 0;
    int32_t m_CurrentTargetTexture = 0;
    RenderSurfaceHandle m_TargetColorBuffer[kMaxSupportedRenderTargets];
    int32_t m_TargetBuffersOriginatedFrom[kMaxSupportedRenderTargets] = {};
    int m_TargetColorBufferCount = 1;
    RenderSurfaceHandle m_TargetDepthBuffer;
    Vector3f m_Velocity{0, 0, 0};
    Vector3f m_LastPosition{0, 0, 0};
    int32_t m_DepthTexture = 0;
    int32_t m_DepthNormalsTexture = 0;

    std::vector<ImageFilterEntry>* m_AfterOpaqueImageFilters = nullptr;
    std::vector<ImageFilterEntry>* m_FinalImageFilters = nullptr;
    int m_CountedImageFilters = 0;
};

// The physical-camera projection from sensor size, lens shift, gate fit and focal length.
void CalculatePhysicalProjection(Matrix4x4f& out, const Vector2f& sensor, const Vector2f& lensShift, int gateFit,
                                 float focalLength, float nearClip, float farClip, float aspect);

// The messages a camera's render sends to the components of its game object.
class MessageIdentifier;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kPostRender;

// Every constructed camera, for the hooks that must reach cameras that are not enabled.
const std::vector<Camera*>& GetAllCameraObjects();

// The main camera: among the active game objects tagged "MainCamera", the first whose camera
// is enabled; null when there is none.
Camera* FindMainCamera();

// Registers the Camera class with the type registry. Idempotent.
void RegisterCameraClass();

// Drops the list of one-frame renderers kept for the camera (a camera that goes away).
void RemoveCameraIntermediateRenderers(int32_t cameraID);

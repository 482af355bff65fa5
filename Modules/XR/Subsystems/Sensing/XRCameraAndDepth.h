#pragma once
// The camera and depth kinds of XR subsystem, for augmented-reality plug-ins.
// While a camera subsystem runs, each frame's early update asks its provider for the device
// camera's frame: the values it filled are kept (and the projection matrix handed to the
// subsystem's camera, the display matrix to its material as "_KolviDisplayTransform"), up
// to eight native textures are wrapped as engine textures bound to the material by their
// property names (re-created only when size or format change; a new native pointer is
// re-registered in place), and managed code hears InvokeFrameReceivedEvent.
// While a depth subsystem runs, each frame's early update schedules one job that asks the
// provider for its point cloud; the frame's update waits for it, publishes the points and
// raises InvokePointCloudUpdatedEvent. A failing provider call keeps the previous values and
// raises nothing.
//
// Threading: the camera on the main thread; the depth provider and the point-cloud entries
// on a job worker, the published arrays on the main thread.

#include "Modules/XR/Subsystems/Trackables/XRTrackableSubsystems.h"
#include "Modules/XR/XRSensingPluginInterface.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;

// What the subsystem keeps of the last frame; bits of XRCameraSubsystem::GetValidFields.
enum XRCameraValidField : uint32_t
{
    kXRCameraValidAverageBrightness = 1u << 0,
    kXRCameraValidAverageColorTemperature = 1u << 1,
    kXRCameraValidProjectionMatrix = 1u << 2,
    kXRCameraValidDisplayMatrix = 1u << 3,
    kXRCameraValidTimestamp = 1u << 4,
};

// One wrapped camera texture: the engine texture (instance id, 0 when none) and the
// descriptor it was made from.
struct XRCameraTextureEntry
{
    int32_t texture = 0;
    XRCameraTextureDescriptor descriptor{};
};

class XRCameraSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kCameraSubsystem>
{
  public:
    XRCameraSubsystem();
    ~XRCameraSubsystem() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;
    void Shutdown() override;

    int32_t RegisterCameraProvider(const XRCameraProvider* provider);

    // Nothing of the engine sets these; managed code may (0: none).
    void SetCamera(int32_t cameraInstanceID) { m_Camera = cameraInstanceID; }
    void SetMaterial(int32_t materialInstanceID) { m_Material = materialInstanceID; }
    int32_t GetCamera() const { return m_Camera; }
    int32_t GetMaterial() const { return m_Material; }

    // The early-update step (public for the callback list's entry and tests).
    void UpdateCameraFrame();
    // Wraps the first `count` descriptors (at most eight), reusing entries whose size and
    // format still match.
    void UpdateCameraTextures(Material* material, const XRCameraTextureDescriptor* descriptors, size_t count);

    const XRArray<XRCameraTextureEntry>& GetTextureEntries() const { return m_TextureEntries; }
    int32_t GetLastFrame() const { return m_LastFrame; }
    uint32_t GetValidFields() const { return m_ValidFields; }
    float GetAverageBrightness() const { return m_AverageBrightness; }
    float GetAverageColorTemperature() const { return m_AverageColorTemperature; }
    int64_t GetTimestamp() const { return m_Timestamp; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDisplayMatrix() const { return m_DisplayMatrix; }

  private:
    void ResetProvider();
    void Unregister();
    void DestroyEntryTexture(XRCameraTextureEntry& entry);
    void CreateEntryTexture(XRCameraTextureEntry& entry, Material* material);

    int32_t m_Material = 0;
    int32_t m_Camera = 0;
    XRArray<XRCameraTextureEntry> m_TextureEntries;
    XRCameraProvider m_Provider{};
    int32_t m_LastFrame = 0;
    float m_AverageBrightness = 0.0f;
    float m_AverageColorTemperature = 0.0f;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_DisplayMatrix;
    int64_t m_Timestamp = 0;
    uint32_t m_ValidFields = 0;
    bool m_Registered = false;
};

// The point cloud a depth job fills; a point-cloud handle is the address of a slot that
// holds the address of one of these.
struct XRPointCloud
{
    XRJobArray<float> positions; // three floats per point
    XRJobArray<float> confidences;
};

class XRDepthSubsystem final : public XRTrackableKind<XRManagedClassSlot::kDepthSubsystem>
{
  public:
    XRDepthSubsystem();
    ~XRDepthSubsystem() override;
    void Shutdown() override;

    int32_t RegisterDepthProvider(const XRDepthProvider* provider);
    // ScheduleDepthJob and CompleteDepthJob: the two XR steps of a frame.
    void ScheduleTrackableUpdate() override;
    void ApplyTrackableChanges() override;

    int32_t GetLastFrame() const { return m_LastFrame; }
    const XRArray<float>& GetPositions() const { return m_Positions; }
    const XRArray<float>& GetConfidences() const { return m_Confidences; }

  private:
    struct Job;
    void FreeJob(void* job) override;

    XRDepthProvider m_Provider{};
    int32_t m_LastFrame = 0;
    XRArray<float> m_Positions;
    XRArray<float> m_Confidences;
};

// What the two kinds tell managed code; the production sink invokes the subsystem's managed
// mirror, tests record.
class XRSensingEventSink
{
  public:
    virtual ~XRSensingEventSink() = default;
    virtual void FrameReceived(XRCameraSubsystem& camera) = 0;
    virtual void PointCloudUpdated(XRDepthSubsystem& depth) = 0;
};
// Null puts back the production sink.
void SetXRSensingEventSink(XRSensingEventSink* sink);

#pragma once
// VRInput: the input tracker of a loaded VRDevice. The back end fills its tracked-node
// records (eyes, head, hands, trackers) and controller records through the device's context
// every frame; the tracker hands both to the VR input subsystem, which publishes them as XR
// input devices, answers the node and eye-pose queries of the device, and remembers the base
// local pose of every transform VR drives so that a reset puts each back where it was.
// VRInputTracking, embedded in it, is what the XR input tracking asks for node poses while
// no XR input device feeds them.
//
// Contract:
// - The two records are fixed layouts the back end writes into (checked below); a node
//   record of kind 9 is not in use, a controller record with an empty name is not in use,
//   an axis of 255.0 or more and a button byte of 255 are absent.
// - Reset restores every tracked transform that still exists (position, then rotation),
//   forgets them and leaves 20 unused node records.
// - Node queries for kinds 6 to 8 (which may occur several times) are refused with a
//   warning; a missing node answers the zero position and the identity rotation.
// Threading: main thread.

#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class VRHapticBuffers;
class VRInput;

// What a tracked-node record's availableData says it carries.
enum VRNodeDataBits : uint32_t
{
    kVRNodePosition = 1u << 0,
    kVRNodeRotation = 1u << 1,
    kVRNodeVelocity = 1u << 2,
    kVRNodeAngularVelocity = 1u << 3,
    kVRNodeAcceleration = 1u << 4,
    kVRNodeAngularAcceleration = 1u << 5,
};

// Node kinds: 0-2 the eyes, 3-5 further single nodes, 6-8 kinds that may occur several times.
inline constexpr int32_t kVRNodeKindUnused = 9;
inline constexpr int32_t kVRNodeKindFirstMultiple = 6;
inline constexpr int kVRTrackedNodeCount = 20;
inline constexpr int kVRControllerCount = 12;
inline constexpr int kVRControllerAxisCount = 28;
inline constexpr int kVRControllerButtonCount = 20;
inline constexpr float kVRAbsentAxis = 255.0f;
inline constexpr uint8_t kVRAbsentButton = 255;

struct TrackedNodeState
{
    char name[64];
    int32_t uniqueId;
    int32_t nodeType;
    uint32_t availableData;
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    uint8_t tracked;
    uint8_t padding[3];
};
static_assert(sizeof(TrackedNodeState) == 156, "the back end writes 156-byte node records");
static_assert(offsetof(TrackedNodeState, uniqueId) == 64);
static_assert(offsetof(TrackedNodeState, position) == 76);
static_assert(offsetof(TrackedNodeState, rotation) == 88);
static_assert(offsetof(TrackedNodeState, angularAcceleration) == 140);
static_assert(offsetof(TrackedNodeState, tracked) == 152);

struct ControllerState
{
    char name[64];
    int32_t deviceId;
    float axes[kVRControllerAxisCount];
    uint8_t buttons[kVRControllerButtonCount];
};
static_assert(sizeof(ControllerState) == 200, "the back end writes 200-byte controller records");
static_assert(offsetof(ControllerState, axes) == 68);
static_assert(offsetof(ControllerState, buttons) == 180);

// The record a reset leaves: unused, identity rotation.
TrackedNodeState MakeUnusedTrackedNode();

// What the XR input tracking reaches this tracker through while no XR input device feeds a
// node: the legacy device's node poses.
class VRInputTracking final : public IXRInputBackupTrackingProvider
{
  public:
    explicit VRInputTracking(const VRInput& owner) : m_Owner(owner) {}
    bool GetLocalPosition(XRNode node, float out[3]) override;
    bool GetLocalRotation(XRNode node, float out[4]) override;
    void Recenter();
    int32_t GetUpdateCount() const;
    void GetNodeStates(std::vector<TrackedNodeState>& out) const;
    bool GetDisablePositionalTracking() const;
    void SetDisablePositionalTracking(bool disable);

  private:
    const VRInput& m_Owner;
};

class VRInput
{
  public:
    struct Pose
    {
        Vector3f position;
        Quaternionf rotation;
    };

    // haptics belongs to the device and outlives the tracker (it may be null).
    VRInput(const VRDeviceDefinition* definition, VRDeviceContext* context, VRHapticBuffers* haptics);
    ~VRInput();
    VRInput(const VRInput&) = delete;
    VRInput& operator=(const VRInput&) = delete;

    void Reset();
    void UpdateNodes();
    void UpdateControllers();
    void UpdateHaptics();

    void TrackTransform(int32_t transformInstanceID);
    void UntrackTransform(int32_t transformInstanceID);
    const Pose& GetTrackedTransformPose(int32_t transformInstanceID) const;

    Vector3f GetNodeLocalPosition(int node, int32_t transformInstanceID) const;
    Quaternionf GetNodeLocalRotation(int node, int32_t transformInstanceID) const;
    void GetNodeStates(std::vector<TrackedNodeState>& out) const;
    Matrix4x4f GetEyeViewMatrix(int eyeNode, int32_t transformInstanceID) const;
    float GetEyeSeparation() const;

    int32_t GetUpdateCount() const { return m_UpdateCount; }
    const std::vector<TrackedNodeState>& GetNodes() const { return m_Nodes; }
    std::vector<TrackedNodeState>& GetNodesForWriting() { return m_Nodes; }
    size_t GetTrackedTransformCount() const { return m_TrackedTransforms.size(); }
    VRInputTracking& GetTracking() { return m_Tracking; }

  private:
    const TrackedNodeState* FirstNode(int node) const;
    const TrackedNodeState* LastNode(int node) const;
    void RefreshNodePointers();

    VRDeviceContext* m_Context;
    std::map<int32_t, Pose> m_TrackedTransforms;
    std::vector<TrackedNodeState> m_Nodes;
    const TrackedNodeState* m_FirstNode = nullptr;
    const TrackedNodeState* m_SecondNode = nullptr;
    VRHapticBuffers* m_Haptics;
    VRInputTracking m_Tracking;
    int32_t m_UpdateCount = 0;
};

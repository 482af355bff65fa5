#include "Modules/VR/VRInput.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRHapticBuffers.h"
#include "Modules/VR/VRInputSubsystem.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace
{
    Transform* ResolveTrackedTransform(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_cast<Transform*>(Object::IDToPointer(instanceID)) : nullptr;
    }

    Vector3f NodeVector(const float v[3])
    {
        return Vector3f(v[0], v[1], v[2]);
    }
    Quaternionf NodeRotation(const TrackedNodeState& node)
    {
        return Quaternionf(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]);
    }

    const char kVRNonSingletonPositionWarning[] =
        "Calling InputTracking.GetLocalPosition(XRNode) with a non-singleton node.  Please use "
        "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.";
    const char kVRNonSingletonRotationWarning[] =
        "Calling InputTracking.GetLocalRotation(XRNode) with a non-singleton node.  Please use "
        "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.";
    void WarnNonSingletonNode(const char* message)
    {
        DebugStringToFile(message, "Modules/VR/VRInput", 0, LogTypeToMode(kLogTypeWarning));
    }

    const VRInput::Pose kDefaultTrackedPose = {Vector3f(0, 0, 0), Quaternionf::identity()};
} // namespace

TrackedNodeState MakeUnusedTrackedNode()
{
    TrackedNodeState node;
    std::memset(&node, 0, sizeof(node));
    node.nodeType = kVRNodeKindUnused;
    node.rotation[3] = 1.0f;
    return node;
}

// ---------------------------------------------------------------------------------------
// What the XR input tracking asks while no XR input device feeds a node.

bool VRInputTracking::GetLocalPosition(XRNode node, float out[3])
{
    const Vector3f p = m_Owner.GetNodeLocalPosition(int(node), 0);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
}

bool VRInputTracking::GetLocalRotation(XRNode node, float out[4])
{
    const Quaternionf q = m_Owner.GetNodeLocalRotation(int(node), 0);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
    return true;
}

void VRInputTracking::Recenter()
{
    if (VRDevice* device = GetLoadedVRDevice())
        device->Recenter();
}

int32_t VRInputTracking::GetUpdateCount() const
{
    return m_Owner.GetUpdateCount();
}

void VRInputTracking::GetNodeStates(std::vector<TrackedNodeState>& out) const
{
    if (VRDevice* device = GetLoadedVRDevice())
        if (const VRInput* input = device->GetInputTracker())
            input->GetNodeStates(out);
}

bool VRInputTracking::GetDisablePositionalTracking() const
{
    VRDevice* device = GetLoadedVRDevice();
    return device != nullptr && device->GetDisablePositionalTracking();
}

void VRInputTracking::SetDisablePositionalTracking(bool disable)
{
    if (VRDevice* device = GetLoadedVRDevice())
        device->SetDisablePositionalTracking(disable);
}

// ---------------------------------------------------------------------------------------
// The tracker.

VRInput::VRInput(const VRDeviceDefinition* definition, VRDeviceContext* context, VRHapticBuffers* haptics)
    : m_Context(context), m_Haptics(haptics), m_Tracking(*this)
{
    Reset();
    XRInputTrackingFacade::Get().SetBackupProvider(&m_Tracking);
    VRInputSubsystem::Get().Initialize(definition, context, haptics);
}

VRInput::~VRInput()
{
    VRInputSubsystem::Get().Shutdown();
    XRInputTrackingFacade::Get().ClearBackupProvider(&m_Tracking);
}

void VRInput::RefreshNodePointers()
{
    m_FirstNode = m_Nodes.size() > 0 ? &m_Nodes[0] : nullptr;
    m_SecondNode = m_Nodes.size() > 1 ? &m_Nodes[1] : nullptr;
}

void VRInput::Reset()
{
    for (const auto& [id, pose] : m_TrackedTransforms)
        if (Transform* transform = ResolveTrackedTransform(id))
        {
            transform->SetLocalPosition(pose.position);
            transform->SetLocalRotation(pose.rotation);
        }
    m_TrackedTransforms.clear();
    m_Nodes.assign(kVRTrackedNodeCount, MakeUnusedTrackedNode());
    RefreshNodePointers();
    if (m_Context != nullptr && m_Context->OnTrackingReset != nullptr)
        m_Context->OnTrackingReset();
}

void VRInput::UpdateNodes()
{
    if (m_Context == nullptr || m_Context->UpdateTrackingNodes == nullptr)
        return;
    for (TrackedNodeState& node : m_Nodes)
        node.nodeType = kVRNodeKindUnused;
    m_Context->UpdateTrackingNodes(m_Nodes.data(), int(m_Nodes.size()));
    VRInputSubsystem::Get().UpdateNodes(m_Nodes.data(), int(m_Nodes.size()));
    ++m_UpdateCount;
    RefreshNodePointers();
}

void VRInput::UpdateControllers()
{
    if (m_Context == nullptr || m_Context->UpdateControllerStates == nullptr)
        return;
    ControllerState records[kVRControllerCount];
    for (ControllerState& record : records)
    {
        std::memset(&record, 0, sizeof(record));
        for (float& axis : record.axes)
            axis = kVRAbsentAxis;
        std::memset(record.buttons, kVRAbsentButton, sizeof(record.buttons));
    }
    m_Context->UpdateControllerStates(records, kVRControllerCount);
    // The back end's names are terminated within their field whatever it wrote.
    for (ControllerState& record : records)
        record.name[sizeof(record.name) - 1] = '\0';
    VRInputSubsystem::Get().UpdateControllers(records, kVRControllerCount);
}

void VRInput::UpdateHaptics()
{
    if (m_Haptics != nullptr)
        m_Haptics->Update();
}

void VRInput::TrackTransform(int32_t transformInstanceID)
{
    Transform* transform = ResolveTrackedTransform(transformInstanceID);
    if (transform == nullptr || m_TrackedTransforms.count(transformInstanceID) != 0)
        return;
    Pose& saved = m_TrackedTransforms[transformInstanceID];
    saved.position = transform->GetLocalPosition();
    saved.rotation = transform->GetLocalRotation();
    if (m_Context != nullptr && m_Context->OnTrackTransform != nullptr)
        m_Context->OnTrackTransform(uint32_t(transformInstanceID), &saved.position, &saved.rotation);
}

void VRInput::UntrackTransform(int32_t transformInstanceID)
{
    Transform* transform = ResolveTrackedTransform(transformInstanceID);
    auto found = m_TrackedTransforms.find(transformInstanceID);
    if (transform == nullptr || found == m_TrackedTransforms.end())
        return;
    transform->SetLocalPosition(found->second.position);
    transform->SetLocalRotation(found->second.rotation);
    m_TrackedTransforms.erase(found);
}

const VRInput::Pose& VRInput::GetTrackedTransformPose(int32_t transformInstanceID) const
{
    auto found = m_TrackedTransforms.find(transformInstanceID);
    return found != m_TrackedTransforms.end() ? found->second : kDefaultTrackedPose;
}

const TrackedNodeState* VRInput::FirstNode(int node) const
{
    for (const TrackedNodeState& record : m_Nodes)
        if (record.nodeType == node)
            return &record;
    return nullptr;
}

const TrackedNodeState* VRInput::LastNode(int node) const
{
    for (size_t i = m_Nodes.size(); i-- > 0;)
        if (m_Nodes[i].nodeType == node)
            return &m_Nodes[i];
    return nullptr;
}

Vector3f VRInput::GetNodeLocalPosition(int node, int32_t transformInstanceID) const
{
    if (node >= kVRNodeKindFirstMultiple)
    {
        WarnNonSingletonNode(kVRNonSingletonPositionWarning);
        return Vector3f(0, 0, 0);
    }
    const TrackedNodeState* record = FirstNode(node);
    if (record == nullptr)
        return Vector3f(0, 0, 0);
    const Vector3f p = NodeVector(record->position);
    if (ResolveTrackedTransform(transformInstanceID) == nullptr)
        return p;
    const Pose& base = GetTrackedTransformPose(transformInstanceID);
    return base.position + RotateVectorByQuat(base.rotation, p);
}

Quaternionf VRInput::GetNodeLocalRotation(int node, int32_t transformInstanceID) const
{
    if (node >= kVRNodeKindFirstMultiple)
    {
        WarnNonSingletonNode(kVRNonSingletonRotationWarning);
        return Quaternionf::identity();
    }
    const TrackedNodeState* record = FirstNode(node);
    if (record == nullptr)
        return Quaternionf::identity();
    const Quaternionf q = NodeRotation(*record);
    if (ResolveTrackedTransform(transformInstanceID) == nullptr)
        return q;
    return GetTrackedTransformPose(transformInstanceID).rotation * q;
}

void VRInput::GetNodeStates(std::vector<TrackedNodeState>& out) const
{
    for (const TrackedNodeState& record : m_Nodes)
        if (record.nodeType != kVRNodeKindUnused)
            out.push_back(record);
}

Matrix4x4f VRInput::GetEyeViewMatrix(int eyeNode, int32_t transformInstanceID) const
{
    const TrackedNodeState* eye = LastNode(eyeNode);
    const TrackedNodeState* centre = LastNode(2);
    Quaternionf rotation = Quaternionf::identity();
    Vector3f position(0, 0, 0);
    if (eye != nullptr && centre != nullptr)
    {
        const Quaternionf inverseCentre = Conjugate(NodeRotation(*centre));
        rotation = NormalizeSafe(inverseCentre * NodeRotation(*eye));
        position = RotateVectorByQuat(inverseCentre, NodeVector(eye->position) - NodeVector(centre->position));
    }
    if (Transform* transform = ResolveTrackedTransform(transformInstanceID))
    {
        position = transform->TransformPoint(position);
        rotation = transform->GetRotation() * rotation;
    }
    // World to eye, with the view space looking down -z.
    Matrix4x4f view;
    view.SetTRInverse(position, rotation);
    for (int column = 0; column < 4; ++column)
        view.Get(2, column) = -view.Get(2, column);
    return view;
}

float VRInput::GetEyeSeparation() const
{
    if (m_FirstNode == nullptr || m_SecondNode == nullptr)
        return 0.0f;
    auto localX = [](const TrackedNodeState& node)
    { return RotateVectorByQuat(Conjugate(NodeRotation(node)), NodeVector(node.position)).x; };
    return std::fabs(localX(*m_SecondNode) - localX(*m_FirstNode));
}

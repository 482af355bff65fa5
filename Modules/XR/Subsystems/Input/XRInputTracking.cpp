/*
 * Turns XR device connections and per-update state into script events and node poses.
 * XRInputDevices and XRInputTracking queue events as devices come and go and pass them in batches
 * to a managed sink during updates; tracking holds its events back until it is marked as started,
 * which a scene load does. XRInputTracking also maps device features to nodes, from which the
 * facade answers pose queries, turning to a backup provider when they yield nothing.
 * XRDisconnectedDeviceInfo keeps the definitions of devices that have left. The listeners are
 * created and destroyed together and are reached through shared globals.
 */
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"

#include "Modules/XR/Subsystems/Input/XRInputManager.h"
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Rows of which usages a device of a role gives which node, searched in order.
    struct TrackedNodeRow
    {
        uint32_t role;
        // The order must match the index array in XRInputTracking::OnDeviceConnected, and entry 1,
        // the rotation, decides whether a row applies at all.
        const char* usages[6];
        XRNode node;
    };
// Adjacent string literals are joined, so the prefix "LeftEye" gives "LeftEyePosition",
// "LeftEyeRotation" and so on.
#define KOLVI_XR_POSE_USAGES(Prefix)                                                                                   \
    {                                                                                                                  \
        Prefix "Position", Prefix "Rotation", Prefix "Velocity", Prefix "AngularVelocity", Prefix "Acceleration",      \
            Prefix "AngularAcceleration"                                                                               \
    }
    // One Generic device can match several rows and gets a node for each. CenterEye and Camera
    // both give kCenterEye; because FirstNode takes the earliest node, the CenterEye row has to
    // stand first for its pose to win on a device with both.
    const TrackedNodeRow kTrackedNodeTable[] = {
        {kKolviXRInputDeviceRoleGeneric, KOLVI_XR_POSE_USAGES("LeftEye"), XRNode::kLeftEye},
        {kKolviXRInputDeviceRoleGeneric, KOLVI_XR_POSE_USAGES("RightEye"), XRNode::kRightEye},
        {kKolviXRInputDeviceRoleGeneric, KOLVI_XR_POSE_USAGES("CenterEye"), XRNode::kCenterEye},
        {kKolviXRInputDeviceRoleGeneric, KOLVI_XR_POSE_USAGES("Camera"), XRNode::kCenterEye},
        {kKolviXRInputDeviceRoleGeneric, KOLVI_XR_POSE_USAGES("Device"), XRNode::kHead},
        {kKolviXRInputDeviceRoleLeftHanded, KOLVI_XR_POSE_USAGES("Device"), XRNode::kLeftHand},
        {kKolviXRInputDeviceRoleRightHanded, KOLVI_XR_POSE_USAGES("Device"), XRNode::kRightHand},
        {kKolviXRInputDeviceRoleGameController, KOLVI_XR_POSE_USAGES("Device"), XRNode::kGameController},
        {kKolviXRInputDeviceRoleTrackingReference, KOLVI_XR_POSE_USAGES("Device"), XRNode::kTrackingReference},
        {kKolviXRInputDeviceRoleHardwareTracker, KOLVI_XR_POSE_USAGES("Device"), XRNode::kHardwareTracker},
    };
#undef KOLVI_XR_POSE_USAGES
    // Indexed by the node's number, so the order must follow the XRNode values from 0 to 3.
    const char* const kNodeDisplayNames[] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
    // Both bits of a device without a tracking-state feature, and the four more it may set.
    constexpr uint32_t kAllTrackingStateBits = 63;
    // Masks for single bits of the tracking state: a state of 1 offers a position but no rotation,
    // and 3 offers both.
    constexpr uint32_t kPositionBit = 1;
    constexpr uint32_t kRotationBit = 2;

    bool g_TrackingStarted = false;

    // The receivers live in the XR module's image, in namespace KolviEngine.XR.
    constexpr const char* kXRModuleImage = "KolviEngine.XRModule.dll";

    // Returns null when scripting isn't up or the class can't be found, which the sink reports as
    // false. The lookup is repeated for each batch, so no method pointer is kept between batches.
    ScriptingMethodPtr FindReceiver(const char* className, const char* methodName, int parameterCount)
    {
        if (GetScriptingManagerPtr() == nullptr)
            return nullptr;
        ScriptingClassPtr klass = GetScriptingClassFromAssembly(kXRModuleImage, "KolviEngine.XR", className);
        if (klass == nullptr)
            return nullptr;
        return ScriptingClassFindMethodByName(klass, methodName, parameterCount);
    }

    class ProductionManagedSink final : public XRInputManagedSink
    {
      public:
        bool DeliverConnectionEvents(const std::vector<XRConnectionEvent>& events) override
        {
            ScriptingMethodPtr method = FindReceiver("InputDevices", "InvokeConnectionEvent", 2);
            if (method == nullptr)
                return false;
            // Each event gets an invocation and an exception slot of its own, so an exception
            // reported for one event doesn't end the loop for the rest.
            for (const XRConnectionEvent& e : events)
            {
                ScriptingInvocation invocation(method);
                invocation.Arguments().AddUInt64(e.deviceId);
                invocation.Arguments().AddBoolean(e.connected);
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            }
            return true;
        }
        bool DeliverTrackingEvents(const std::vector<XRTrackingEvent>& events) override
        {
            ScriptingMethodPtr method = FindReceiver("InputTracking", "InvokeTrackingEvent", 4);
            if (method == nullptr)
                return false;
            for (const XRTrackingEvent& e : events)
            {
                ScriptingInvocation invocation(method);
                // The arguments go in the order of the receiver's parameters, and their number
                // must agree with the 4 used in the lookup above.
                invocation.Arguments().AddEnum(int32_t(e.type));
                invocation.Arguments().AddEnum(int32_t(e.node));
                invocation.Arguments().AddUInt64(e.uniqueId);
                invocation.Arguments().AddBoolean(e.tracked);
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            }
            return true;
        }
    };
    ProductionManagedSink g_ProductionSink;
    // Never null, so the listeners call it without a check; SetXRInputManagedSink puts the
    // production sink back when given null.
    XRInputManagedSink* g_Sink = &g_ProductionSink;

    XRInputTracking* g_Tracking = nullptr;
    XRInputDevices* g_Devices = nullptr;
    XRDisconnectedDeviceInfo* g_Disconnected = nullptr;
    XRInputManager* g_LegacyInput = nullptr;
    XRInputToISX* g_InputPackageBridge = nullptr;

    // A plain function, so that the same address can be used to register, look up and unregister
    // the scene callback.
    void MarkTrackingStarted()
    {
        XRInputTracking::MarkStarted();
    }

    void NormaliseRotation(float q[4])
    {
        const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Below this limit the length is too small to divide by, and the identity is returned
        // instead. A NaN component also ends there, since the comparison is then false. A value of
        // (0, 0, 0, 2) has a squared length of 4 and becomes (0, 0, 0, 1).
        if (lengthSquared > 1e-30f)
        {
            const float length = std::sqrt(lengthSquared);
            for (int i = 0; i < 4; ++i)
                q[i] /= length;
            return;
        }
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
    }
} // namespace

void SetXRInputManagedSink(XRInputManagedSink* sink)
{
    // The sink is borrowed, not owned: it must outlive its use here or be replaced first.
    g_Sink = sink != nullptr ? sink : &g_ProductionSink;
}

// ---------------------------------------------------------------------------------------
// Connection events.

XRInputDevices::XRInputDevices()
{
    ReplayConnectedDevices();
}

void XRInputDevices::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    m_Events.push_back({true, entry->definition.deviceId});
}

void XRInputDevices::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    m_Events.push_back({false, entry->definition.deviceId});
}

void XRInputDevices::OnUpdate(uint32_t updateType)
{
    // Other update types leave the queue alone, so a device that connects and leaves between two
    // dynamic updates still yields both events, in that order.
    if (updateType != kKolviXRInputUpdateTypeDynamic)
        return;
    std::vector<XRConnectionEvent> events;
    // Swapping empties the queue before any receiver runs. An event added during delivery waits
    // for the next dynamic update and can't disturb the list being walked.
    events.swap(m_Events);
    if (!events.empty())
        g_Sink->DeliverConnectionEvents(events);
}

// ---------------------------------------------------------------------------------------
// Tracking nodes.

void XRInputTracking::MarkStarted()
{
    g_TrackingStarted = true;
}

bool XRInputTracking::IsStarted()
{
    return g_TrackingStarted;
}

void XRInputTracking::ClearStarted()
{
    g_TrackingStarted = false;
}

XRInputTracking::XRInputTracking()
{
    ReplayConnectedDevices();
}

void XRInputTracking::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    const KolviXRInputDeviceDefinition& d = entry->definition;
    // There is no break after a match: every row that fits the role and has its rotation adds a
    // node of its own.
    for (const TrackedNodeRow& row : kTrackedNodeTable)
    {
        if (row.role != d.role)
            continue;
        // Rotation is the one feature a node can't do without. A device with only "DevicePosition"
        // gets no node, while one with only "DeviceRotation" gets a node whose position index is
        // -1.
        const int32_t rotation = FindFeatureByUsage(d, XRInputFeatureUsage(row.usages[1]));
        if (rotation == int32_t(kKolviXRInputFeatureUnset))
            continue;
        TrackedNode node;
        const int32_t nodeIndex = int32_t(row.node);
        // Number 0 gives the device name followed by " - Left Eye"; numbers past the table use the
        // device name alone.
        if (nodeIndex < int32_t(sizeof(kNodeDisplayNames) / sizeof(kNodeDisplayNames[0])))
            node.name = d.deviceName + " - " + kNodeDisplayNames[nodeIndex];
        else
            node.name = d.deviceName;
        node.node = row.node;
        node.deviceId = d.deviceId;
        node.device = entry;
        int32_t* indices[6] = {&node.position,        &node.rotation,     &node.velocity,
                               &node.angularVelocity, &node.acceleration, &node.angularAcceleration};
        // Turns the "unset" result into -1, so that later code can test for a missing feature with
        // a plain sign check.
        for (int i = 0; i < 6; ++i)
        {
            const int32_t found = FindFeatureByUsage(d, XRInputFeatureUsage(row.usages[i]));
            *indices[i] = found == int32_t(kKolviXRInputFeatureUnset) ? -1 : found;
        }
        // These two usages carry no prefix, so all nodes of one device share the same tracking
        // state and tracked flag.
        const int32_t state = FindFeatureByUsage(d, XRInputFeatureUsage("TrackingState"));
        node.trackingState = state == int32_t(kKolviXRInputFeatureUnset) ? -1 : state;
        const int32_t isTracked = FindFeatureByUsage(d, XRInputFeatureUsage("IsTracked"));
        node.isTracked = isTracked == int32_t(kKolviXRInputFeatureUnset) ? -1 : isTracked;
        m_Nodes.push_back(node);
        m_Events.push_back({XRTrackingEventType::kNodeAdded, row.node, d.deviceId, false});
    }
}

void XRInputTracking::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    for (const TrackedNode& node : m_Nodes)
    {
        if (node.deviceId != id)
            continue;
        // A node that was tracked reports the loss before its removal, so receivers see the two
        // events in that order.
        if (node.tracked)
            m_Events.push_back({XRTrackingEventType::kTrackingLost, node.node, id, true});
        m_Events.push_back({XRTrackingEventType::kNodeRemoved, node.node, id, node.tracked});
    }
    // Erased only after the loop, which still reads the nodes to build their events. It also drops
    // the device pointers, which must not be read once the entry is gone.
    m_Nodes.erase(
        std::remove_if(m_Nodes.begin(), m_Nodes.end(), [id](const TrackedNode& n) { return n.deviceId == id; }),
        m_Nodes.end());
}

void XRInputTracking::OnUpdate(uint32_t)
{
    // Until tracking starts, added and removed nodes pile up in the queue and no tracked flag is
    // looked at; the first update afterwards delivers the whole backlog.
    if (!g_TrackingStarted)
        return;
    for (TrackedNode& node : m_Nodes)
    {
        // A node without an "IsTracked" feature counts as tracked; one whose feature can't be read
        // counts as not tracked.
        bool now = true;
        if (node.isTracked >= 0)
        {
            bool value = false;
            now = ReadBinary(*node.device, uint32_t(node.isTracked), value) && value;
        }
        // Only a change makes an event, so a steady node adds nothing to the queue.
        if (now == node.tracked)
            continue;
        m_Events.push_back({now ? XRTrackingEventType::kTrackingAcquired : XRTrackingEventType::kTrackingLost,
                            node.node, node.deviceId, now});
        node.tracked = now;
    }
    Dispatch();
}

void XRInputTracking::Dispatch()
{
    // Taken out by swap for the same reason as the connection events: receivers may cause new
    // events while these are being delivered.
    std::vector<XRTrackingEvent> events;
    events.swap(m_Events);
    if (!events.empty())
        g_Sink->DeliverTrackingEvents(events);
}

const TrackedNode* XRInputTracking::FirstNode(XRNode node) const
{
    // Nodes are kept in the order of connection, and within one device in table order, so the
    // device connected first answers for a node that several supply.
    for (const TrackedNode& n : m_Nodes)
        if (n.node == node)
            return &n;
    return nullptr;
}

// Tells whether the part of the pose named by the bit can be used now. It reads the device afresh
// instead of using node.tracked, which changes only in OnUpdate.
bool XRInputTracking::Usable(const TrackedNode& node, uint32_t bit) const
{
    bool tracked = true;
    if (node.isTracked >= 0 && !ReadBinary(*node.device, uint32_t(node.isTracked), tracked))
        tracked = false;
    // Without the feature all bits are set and either mask passes; a failed read clears them all
    // and neither does. With a state of 1, the rotation mask gives 1 & 2 = 0, so the rotation is
    // refused.
    uint32_t state = kAllTrackingStateBits;
    if (node.trackingState >= 0 && !ReadDiscreteStates(*node.device, uint32_t(node.trackingState), state))
        state = 0;
    return tracked && (state & bit) != 0;
}

bool XRInputTracking::GetNodeLocalPosition(XRNode node, float out[3]) const
{
    // Only the first node is considered. If it isn't usable the query fails, even if a later
    // device could supply the same node.
    const TrackedNode* n = FirstNode(node);
    if (n == nullptr || !Usable(*n, kPositionBit) || n->position < 0)
        return false;
    return ReadAxis3D(*n->device, uint32_t(n->position), out);
}

bool XRInputTracking::GetNodeLocalRotation(XRNode node, float out[4]) const
{
    const TrackedNode* n = FirstNode(node);
    if (n == nullptr || !Usable(*n, kRotationBit) || n->rotation < 0)
        return false;
    if (!ReadRotation(*n->device, uint32_t(n->rotation), out))
        return false;
    // Callers get a unit quaternion or the identity, whatever length the device reported.
    NormaliseRotation(out);
    return true;
}

// ---------------------------------------------------------------------------------------
// Definitions of devices that have gone.

XRDisconnectedDeviceInfo::XRDisconnectedDeviceInfo()
{
    ReplayConnectedDevices();
}

void XRDisconnectedDeviceInfo::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    // A device that is back is no longer a disconnected one, so its stored definition goes.
    m_Definitions.erase(std::remove_if(m_Definitions.begin(), m_Definitions.end(),
                                       [id](const KolviXRInputDeviceDefinition& d) { return d.deviceId == id; }),
                        m_Definitions.end());
}

void XRDisconnectedDeviceInfo::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    // Drops an older definition with the same id first, so there is at most one per id and the
    // latest departure is last in the list.
    OnDeviceConnected(entry);
    m_Definitions.push_back(entry->definition);
}

// ---------------------------------------------------------------------------------------
// The facade.

XRInputTrackingFacade& XRInputTrackingFacade::Get()
{
    static XRInputTrackingFacade facade;
    return facade;
}

void XRInputTrackingFacade::ClearBackupProvider(IXRInputBackupTrackingProvider* provider)
{
    // Only the provider now in use can clear itself; a late call from one already replaced leaves
    // its successor in place.
    if (m_Backup == provider)
        m_Backup = nullptr;
}

void XRInputTrackingFacade::GetLocalPosition(int32_t node, float out[3]) const
{
    // The default is set first, so every path that finds no pose returns the origin.
    out[0] = out[1] = out[2] = 0.0f;
    // Node numbers from this limit up can stand for several devices at once, so a single position
    // has no clear meaning; the call warns and keeps the default.
    if (node >= kXRSingletonNodeCount)
    {
        DebugStringToFile("Calling InputTracking.GetLocalPosition(XRNode) with a non-singleton node.  Please use "
                          "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.",
                          "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade", 0,
                          LogTypeToMode(kLogTypeWarning));
        return;
    }
    // Reads go to a local array, so a read that fails partway can't spoil the default already in
    // out.
    float value[3];
    if (node >= 0 && g_Tracking != nullptr && g_Tracking->GetNodeLocalPosition(XRNode(node), value))
    {
        std::copy(value, value + 3, out);
        return;
    }
    // Reached when there is no tracking listener, the node isn't usable or the number is negative.
    if (m_Backup != nullptr && m_Backup->GetLocalPosition(XRNode(node), value))
        std::copy(value, value + 3, out);
}

void XRInputTrackingFacade::GetLocalRotation(int32_t node, float out[4]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    // The default rotation is the identity, since four zeros would not be a rotation.
    out[3] = 1.0f;
    if (node >= kXRSingletonNodeCount)
    {
        DebugStringToFile("Calling InputTracking.GetLocalRotation(XRNode) with a non-singleton node.  Please use "
                          "InputTracking.GetNodeStates to retrieve variable quantity XRNode types.",
                          "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade", 0,
                          LogTypeToMode(kLogTypeWarning));
        return;
    }
    float value[4];
    if (node >= 0 && g_Tracking != nullptr && g_Tracking->GetNodeLocalRotation(XRNode(node), value))
    {
        std::copy(value, value + 4, out);
        return;
    }
    // The backup's rotation is copied as given; only tracked nodes go through NormaliseRotation.
    if (m_Backup != nullptr && m_Backup->GetLocalRotation(XRNode(node), value))
        std::copy(value, value + 4, out);
}

// ---------------------------------------------------------------------------------------
// The process's listeners.

XRInputTracking* GetXRInputTracking()
{
    // Null before CreateXRInputListeners and again after DestroyXRInputListeners, which keeps
    // ownership; the same holds for the getters that follow.
    return g_Tracking;
}
XRInputDevices* GetXRInputDevices()
{
    return g_Devices;
}
XRDisconnectedDeviceInfo* GetXRDisconnectedDeviceInfo()
{
    return g_Disconnected;
}
XRInputManager* GetXRInputManager()
{
    return g_LegacyInput;
}
XRInputToISX* GetXRInputToISX()
{
    return g_InputPackageBridge;
}

void CreateXRInputListeners()
{
    // This one pointer stands for the whole set, so a second call changes nothing.
    if (g_Tracking != nullptr)
        return;
    g_Devices = new XRInputDevices();
    g_Tracking = new XRInputTracking();
    g_Disconnected = new XRDisconnectedDeviceInfo();
    g_LegacyInput = new XRInputManager();
    g_InputPackageBridge = new XRInputToISX();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Checked first, so that the callback is never registered twice by this function.
    if (!callbacks.didLoadScene.IsRegistered(&MarkTrackingStarted))
        callbacks.didLoadScene.Register(&MarkTrackingStarted);
}

void DestroyXRInputListeners()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Unregistering comes before the deletes, which run in the reverse of the order of creation.
    if (callbacks.didLoadScene.IsRegistered(&MarkTrackingStarted))
        callbacks.didLoadScene.Unregister(&MarkTrackingStarted);
    delete g_InputPackageBridge;
    delete g_LegacyInput;
    delete g_Disconnected;
    delete g_Tracking;
    delete g_Devices;
    // Cleared so that the getters return null, a repeated call deletes nothing, and
    // CreateXRInputListeners can build the set again. The started flag isn't touched here;
    // ClearStarted resets it.
    g_InputPackageBridge = nullptr;
    g_LegacyInput = nullptr;
    g_Disconnected = nullptr;
    g_Tracking = nullptr;
    g_Devices = nullptr;
}

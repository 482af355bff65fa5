#pragma once
// The engine's consumers of XR input devices: connection events for managed code
// (XRInputDevices), the fixed tracking nodes with their added/removed/acquired/lost events
// and pose queries (XRInputTracking), the definitions of devices that have gone
// (XRDisconnectedDeviceInfo), and the facade behind the managed node-pose queries, which
// falls back to a backup provider that a VR device layer may install.
//
// Managed code is told through an XRInputManagedSink: the production one calls
// KolviEngine.XR.InputDevices.InvokeConnectionEvent and InputTracking.InvokeTrackingEvent,
// tests install a recorder. Events queued during a dispatch wait for the next one.
//
// Threading: main thread only (listener calls come from the registry's updates).

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <cstdint>
#include <vector>

enum class XRNode : int32_t
{
    kLeftEye = 0,
    kRightEye = 1,
    kCenterEye = 2,
    kHead = 3,
    kLeftHand = 4,
    kRightHand = 5,
    kGameController = 6,
    kTrackingReference = 7,
    kHardwareTracker = 8,
};
inline constexpr int32_t kXRSingletonNodeCount = 6;

enum class XRTrackingEventType : int32_t
{
    kNodeAdded = 0,
    kNodeRemoved = 1,
    kTrackingAcquired = 2,
    kTrackingLost = 3,
};

struct XRTrackingEvent
{
    XRTrackingEventType type;
    XRNode node;
    uint64_t uniqueId;
    bool tracked;
};

struct XRConnectionEvent
{
    bool connected;
    uint64_t deviceId;
};

class XRInputManagedSink
{
  public:
    virtual ~XRInputManagedSink() = default;
    // False when the managed receiver is missing: the events are dropped.
    virtual bool DeliverConnectionEvents(const std::vector<XRConnectionEvent>& events) = 0;
    virtual bool DeliverTrackingEvents(const std::vector<XRTrackingEvent>& events) = 0;
};
// Null puts back the production sink.
void SetXRInputManagedSink(XRInputManagedSink* sink);

struct TrackedNode
{
    core::string name;
    XRNode node;
    uint64_t deviceId;
    XRInputDeviceEntry* device;
    int32_t position = -1, rotation = -1, velocity = -1, angularVelocity = -1, acceleration = -1,
            angularAcceleration = -1, trackingState = -1, isTracked = -1;
    bool tracked = false;
};

class XRInputDevices final : public IXRInputSubsystemListener
{
  public:
    XRInputDevices();
    void OnDeviceConnected(XRInputDeviceEntry* entry) override;
    void OnDeviceDisconnected(XRInputDeviceEntry* entry) override;
    void OnUpdate(uint32_t updateType) override;

  private:
    std::vector<XRConnectionEvent> m_Events;
};

class XRInputTracking final : public IXRInputSubsystemListener
{
  public:
    XRInputTracking();
    void OnDeviceConnected(XRInputDeviceEntry* entry) override;
    void OnDeviceDisconnected(XRInputDeviceEntry* entry) override;
    void OnUpdate(uint32_t updateType) override;

    bool GetNodeLocalPosition(XRNode node, float out[3]) const;
    bool GetNodeLocalRotation(XRNode node, float out[4]) const;
    const std::vector<TrackedNode>& GetNodes() const { return m_Nodes; }

    // Set once the first scene has loaded; tracking changes are looked at only after it.
    static void MarkStarted();
    static bool IsStarted();
    // Back to before the first scene (tests).
    static void ClearStarted();

  private:
    void Dispatch();
    const TrackedNode* FirstNode(XRNode node) const;
    bool Usable(const TrackedNode& node, uint32_t bit) const;

    std::vector<TrackedNode> m_Nodes;
    std::vector<XRTrackingEvent> m_Events;
};

class XRDisconnectedDeviceInfo final : public IXRInputSubsystemListener
{
  public:
    XRDisconnectedDeviceInfo();
    void OnDeviceConnected(XRInputDeviceEntry* entry) override;
    void OnDeviceDisconnected(XRInputDeviceEntry* entry) override;
    void OnUpdate(uint32_t) override {}
    const std::vector<KolviXRInputDeviceDefinition>& GetDefinitions() const { return m_Definitions; }

  private:
    std::vector<KolviXRInputDeviceDefinition> m_Definitions;
};

// What a VR device layer answers for a node when no XR input device feeds it.
class IXRInputBackupTrackingProvider
{
  public:
    virtual bool GetLocalPosition(XRNode node, float out[3]) = 0;
    virtual bool GetLocalRotation(XRNode node, float out[4]) = 0;

  protected:
    ~IXRInputBackupTrackingProvider() = default;
};

class XRInputTrackingFacade
{
  public:
    static XRInputTrackingFacade& Get();
    void SetBackupProvider(IXRInputBackupTrackingProvider* provider) { m_Backup = provider; }
    void ClearBackupProvider(IXRInputBackupTrackingProvider* provider);
    // Non-singleton nodes log a warning and answer the zero position / identity rotation.
    void GetLocalPosition(int32_t node, float out[3]) const;
    void GetLocalRotation(int32_t node, float out[4]) const;

  private:
    IXRInputBackupTrackingProvider* m_Backup = nullptr;
};

// The process's listeners (made by CreateXRInputListeners at start, gone at
// DestroyXRInputListeners); null before and after.
class XRInputManager;
class XRInputToISX;
XRInputTracking* GetXRInputTracking();
XRInputDevices* GetXRInputDevices();
XRDisconnectedDeviceInfo* GetXRDisconnectedDeviceInfo();
XRInputManager* GetXRInputManager();
XRInputToISX* GetXRInputToISX();
void CreateXRInputListeners();
void DestroyXRInputListeners();

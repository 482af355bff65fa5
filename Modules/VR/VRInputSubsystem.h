#pragma once
// VRInputSubsystem: the XR input provider through which a legacy VR back end's nodes and
// controllers become XR input devices. It registers itself in the XR input registry when a
// device initialises its tracker, publishes the head-mounted display at once and every node
// or controller the first time the back end reports it, writes their values each frame and
// drops the devices that stop reporting. Device ids are the registry slot in the high half
// and the back end's own 32-bit id in the low one. Haptic device commands reach the device's
// haptic buffers.
//
// Contract:
// - A value goes into a feature only when the feature exists and its slot is large enough;
//   otherwise it is dropped.
// - The display's entry follows the registry's listening state; node and controller
//   entries connect when they are made.
// - After a node update, the next controller update removes every entry that no update
//   wrote since the last pruning.
// Ownership: the subsystem owns its entries. Threading: main thread.

#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <cstdint>
#include <memory>
#include <vector>

class VRHapticBuffers;
struct TrackedNodeState;
struct ControllerState;

// Device commands, four characters read most significant first.
enum class VRInputCommand : uint32_t
{
    kHapticCapabilities = 0x58484330, // 'XHC0'
    kHapticImpulse = 0x58484930,      // 'XHI0'
    kHapticChannelState = 0x58485330, // 'XHS0'
    kHapticStop = 0x58485354,         // 'XHST'
    kHapticBuffer = 0x58485530,       // 'XHU0'
    kRecenter = 0x58524330,           // 'XRC0'
};

enum class VRInputCommandStatus : int32_t
{
    kHandled = 0,
    kNotHandled = 1,
    kBadLength = 2,
};

inline constexpr uint32_t kVRHapticCommandMaxSamples = 4096;

// One XR input device the subsystem publishes: its definition and state, and where its pose
// values sit among its features.
struct VRInputDeviceEntry
{
    explicit VRInputDeviceEntry(const KolviXRInputDeviceDefinition& definition);
    uint32_t deviceId;
    XRInputDeviceEntry device;
    bool updated = false;
    // Feature indices by usage, -1 when the definition lacks one: position, rotation,
    // velocity, angular velocity, acceleration, angular acceleration.
    int32_t poseGroups[4][6];
    int32_t trackingState;
    int32_t isTracked;
};

class VRInputSubsystem final : public IXRInputSubsystem
{
  public:
    enum PoseGroup
    {
        kGroupDevice = 0,
        kGroupLeftEye = 1,
        kGroupRightEye = 2,
        kGroupCenterEye = 3,
    };

    // The process's one subsystem, made on first use.
    static VRInputSubsystem& Get();
    // Drops it (engine shutdown and tests).
    static void Destroy();

    void Initialize(const VRDeviceDefinition* definition, VRDeviceContext* context, VRHapticBuffers* haptics);
    void Shutdown();
    void UpdateNodes(const TrackedNodeState* records, int count);
    void UpdateControllers(const ControllerState* records, int count);
    // Connects or disconnects every entry when the registry's listening state changed.
    void SyncConnection();
    VRInputCommandStatus HandleDeviceCommand(uint32_t deviceId, uint32_t command, void* buffer, uint32_t size);

    // ---- IXRInputSubsystem ----
    void Update(uint32_t) override {}
    int32_t SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer, uint32_t size) override
    {
        return int32_t(HandleDeviceCommand(uint32_t(deviceId), command, buffer, size));
    }
    XRInputDeviceEntry* GetDevice(uint64_t deviceId) override { return FindDevice(deviceId); }
    std::vector<uint64_t> GetDeviceIds() const override;
    XRInputDeviceEntry* FindDevice(uint64_t deviceId) override;
    // The VR provider has no descriptor id.
    const char* GetDescriptorId() const override { return nullptr; }
    int32_t TryGetDeviceStateAtTime(uint64_t, uint64_t) override { return 3; }

    // The definition of the device with the back end's id (the low half of a 64-bit id).
    const KolviXRInputDeviceDefinition* GetDeviceDefinition(uint32_t legacyId);
    const KolviXRInputDeviceDefinition* GetDeviceDefinitionById(uint64_t deviceId)
    {
        return GetDeviceDefinition(uint32_t(deviceId & 0xFFFFFFFFu));
    }
    int32_t GetProviderIndex() const { return m_ProviderIndex; }
    bool IsConnected() const { return m_Connected; }
    const std::vector<std::unique_ptr<VRInputDeviceEntry>>& GetEntries() const { return m_Entries; }

  private:
    VRInputSubsystem() = default;
    ~VRInputSubsystem();
    VRInputDeviceEntry* FindEntry(uint32_t deviceId);
    VRInputDeviceEntry& AddEntry(const KolviXRInputDeviceDefinition& definition, bool connect);
    KolviXRInputDeviceDefinition MakeDefinition(uint32_t deviceId, const char* name) const;
    void RemoveEntry(size_t index);

    bool m_Connected = true;
    int32_t m_ProviderIndex = -1;
    bool m_NodesUpdated = false;
    std::vector<std::unique_ptr<VRInputDeviceEntry>> m_Entries;
    VRHapticBuffers* m_Haptics = nullptr;
    VRDeviceContext* m_Context = nullptr;
};

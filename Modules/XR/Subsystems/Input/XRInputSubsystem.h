#pragma once
// The input kind of XR subsystem and the process-wide registry around it. A plug-in
// registers a provider (callbacks) on its input subsystem, announces devices by a 32-bit id
// of its own from any thread, describes each device once when the next regular update
// connects it and writes every device's state on every update. The registry indexes the
// running input subsystems, keeps the ids of every connected device (64-bit: the
// subsystem's slot in the high half), runs the updates from the XR engine callbacks and tells
// its listeners (the engine's consumers) of connections, disconnections and updates.
//
// Ownership: a subsystem owns its device entries and its queue nodes; the registry owns
// nothing it points at; a listener adds itself on construction and goes on destruction.
//
// Threading: DeviceConnected and DeviceDisconnected from any thread (they only queue);
// everything else on the main thread.

#include "Modules/XR/Subsystems/Input/XRInputDeviceDefinition.h"
#include "Modules/XR/XRSubsystemKinds.h"

#include <cstdint>
#include <vector>

class AtomicQueue;

class IXRInputSubsystem
{
  public:
    virtual void Update(uint32_t updateType) = 0;
    virtual int32_t SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer, uint32_t size) = 0;
    virtual XRInputDeviceEntry* GetDevice(uint64_t deviceId) = 0;
    virtual std::vector<uint64_t> GetDeviceIds() const = 0;
    // Matches the low 32 bits only.
    virtual XRInputDeviceEntry* FindDevice(uint64_t deviceId) = 0;
    virtual const char* GetDescriptorId() const = 0;
    virtual int32_t TryGetDeviceStateAtTime(uint64_t deviceId, uint64_t time) = 0;

  protected:
    ~IXRInputSubsystem() = default;
};

class IXRInputSubsystemListener
{
  public:
    IXRInputSubsystemListener();
    virtual ~IXRInputSubsystemListener();
    IXRInputSubsystemListener(const IXRInputSubsystemListener&) = delete;
    IXRInputSubsystemListener& operator=(const IXRInputSubsystemListener&) = delete;

    virtual void OnReset() {}
    virtual void OnDeviceConnected(XRInputDeviceEntry* entry) = 0;
    virtual void OnDeviceDisconnected(XRInputDeviceEntry* entry) = 0;
    virtual void OnUpdate(uint32_t updateType) = 0;

  protected:
    // Every concrete listener calls this at the end of its constructor: it then sees the
    // devices that connected before it existed.
    void ReplayConnectedDevices();
};

class XRInputSubsystemRegistry
{
  public:
    static XRInputSubsystemRegistry& Get();
    // Drops the registry (shutdown and tests); the next Get makes a new one.
    static void Destroy();

    // The slot given, or -1 for null.
    int32_t AddSubsystem(IXRInputSubsystem* subsystem);
    void RemoveSubsystem(int32_t slot);
    void OnDeviceConnected(XRInputDeviceEntry* entry);
    void OnDeviceDisconnected(XRInputDeviceEntry* entry);
    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    XRInputDeviceEntry* GetDevice(uint64_t deviceId) const;
    int32_t SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer, uint32_t size) const;
    void Update(uint32_t updateType);
    void Reset();

    const XRArray<IXRInputSubsystem*>& GetSubsystems() const { return m_Subsystems; }
    const XRArray<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDeviceIds; }
    const XRArray<IXRInputSubsystemListener*>& GetListeners() const { return m_Listeners; }

    // Read by the VR device layer: false while a subsystem that disables legacy input runs.
    bool legacyInputEnabled = true;

  private:
    XRInputSubsystemRegistry();
    ~XRInputSubsystemRegistry();

    XRArray<IXRInputSubsystem*> m_Subsystems;
    XRArray<uint64_t> m_ConnectedDeviceIds;
    XRArray<IXRInputSubsystemListener*> m_Listeners;
};

class XRInputSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kInputSubsystem>, public IXRInputSubsystem
{
  public:
    XRInputSubsystem();
    ~XRInputSubsystem() override;

    KolviSubsystemErrorCode Initialize() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;
    void Shutdown() override;

    int32_t RegisterInputProvider(const XRInputProvider* provider);
    int32_t DeviceConnected(uint32_t deviceId);
    int32_t DeviceDisconnected(uint32_t deviceId);
    int32_t QueryVRDeviceNativeHandle(uint64_t* out);

    void Update(uint32_t updateType) override;
    int32_t SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer, uint32_t size) override;
    XRInputDeviceEntry* GetDevice(uint64_t deviceId) override;
    std::vector<uint64_t> GetDeviceIds() const override;
    XRInputDeviceEntry* FindDevice(uint64_t deviceId) override;
    const char* GetDescriptorId() const override;
    int32_t TryGetDeviceStateAtTime(uint64_t deviceId, uint64_t time) override;

    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    const std::vector<XRInputDeviceEntry*>& GetDevices() const { return m_Devices; }
    // The handle plug-ins are given and hand back.
    KolviSubsystemHandle Handle() { return static_cast<XRSubsystem*>(this); }
    static XRInputSubsystem* FromHandle(KolviSubsystemHandle handle);

  private:
    enum class DeviceChange : uint32_t
    {
        kConnect = 0,
        kDisconnect = 1,
    };
    int32_t QueueChange(uint32_t deviceId, DeviceChange change);
    void Connect(uint32_t deviceId);
    void Disconnect(uint32_t deviceId);
    bool DisablesLegacyInput() const;
    void ResetProvider();

    XRInputProvider m_Provider{};
    int32_t m_RegistryIndex = -1;
    std::vector<XRInputDeviceEntry*> m_Devices;
    AtomicQueue* m_PendingChanges = nullptr;
    AtomicQueue* m_FreeNodes = nullptr;
};

// Publishes the current input table and the two older ones (their first publication stays).
void RegisterXRInputProviderInterfaces();

#pragma once
// Every XR input device as a device of the input package. For each connected device (while
// the player setting enableNativePlatformBackendsForNewInputSystem is on at connection) a
// bridge registers a description of interface "XRInputV1" whose capabilities carry the
// whole definition, sends the device's state bytes unchanged as "STAT" events of format
// "XRS0" whenever they change, and answers the package's device commands: "QRIB" (is the
// device a runtime input device: yes), "SYNC" (send the last state again); any other
// command goes to the XR plug-in.
//
// Threading: main thread (listener calls and the package's commands).

#include "Modules/Input/InputSystem.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <cstdint>
#include <vector>

// The capabilities JSON of a definition and the description around it.
core::string XRInputCapabilitiesJson(const KolviXRInputDeviceDefinition& definition);
InputDeviceDescription XRDeviceDescription(const KolviXRInputDeviceDefinition& definition);

class XRToISXDevice final : public InputDeviceCallbacks
{
  public:
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kStateFormat = 0x58525330;             // "XRS0"
    static constexpr uint32_t kQueryRuntimeInputDevice = 0x51524942; // "QRIB"
    static constexpr uint32_t kSync = 0x53594E43;                    // "SYNC"

    explicit XRToISXDevice(XRInputDeviceEntry* entry);
    ~XRToISXDevice() override;
    XRToISXDevice(const XRToISXDevice&) = delete;
    XRToISXDevice& operator=(const XRToISXDevice&) = delete;

    // Sends the state when its bytes differ from the last ones sent.
    void SendIfChanged();
    int64_t IOCTL(uint32_t code, void* buffer, int32_t size) override;

    int32_t GetInputDeviceId() const { return m_InputDeviceId; }
    uint64_t GetXRDeviceId() const { return m_XRDeviceId; }
    const core::string& GetSerialNumber() const { return m_SerialNumber; }
    const std::vector<uint8_t>& GetEventBuffer() const { return m_EventBuffer; }

  private:
    void Send();

    int32_t m_InputDeviceId = 0;
    uint64_t m_XRDeviceId = 0;
    XRInputDeviceEntry* m_Device = nullptr;
    std::vector<uint8_t> m_EventBuffer;
    core::string m_SerialNumber;
};

class XRInputToISX final : public IXRInputSubsystemListener
{
  public:
    XRInputToISX();
    ~XRInputToISX() override;
    void OnDeviceConnected(XRInputDeviceEntry* entry) override;
    void OnDeviceDisconnected(XRInputDeviceEntry* entry) override;
    void OnUpdate(uint32_t updateType) override;
    const std::vector<XRToISXDevice*>& GetBridges() const { return m_Bridges; }

  private:
    std::vector<XRToISXDevice*> m_Bridges;
};

/*
 * Turns XR input devices into devices of the input package. XRInputToISX listens for connections
 * and owns one XRToISXDevice per bridged device; a bridge registers itself on construction and
 * removes itself on destruction, so its lifetime is that of the registration. On every update the
 * listener has each bridge compare the device's current state bytes with the copy in its event
 * buffer and queue an event if they differ. That buffer is built once and reused for every event.
 * Commands travel the other way, through IOCTL.
 */
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"

#include "Modules/Input/InputEventRecord.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // Writes a quoted JSON string. Quotes and backslashes get a backslash, bytes below 0x20 become
    // a numeric escape (a newline, 0x0A, ends in 000a), and everything else passes through
    // unchanged, so multi-byte UTF-8 text stays intact.
    void AppendJsonText(core::string& out, const core::string& text)
    {
        out += '"';
        for (char c : text)
        {
            // Plain char may be signed. Without the cast a byte such as 0xC3 would be negative,
            // count as below 0x20 and be escaped as a control character.
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += c;
            }
            else if (u < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(u));
                out += escaped;
            }
            else
                out += c;
        }
        out += '"';
    }
    void AppendNumber(core::string& out, long long value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%lld", value);
        out += text;
    }
    void AppendUnsigned(core::string& out, unsigned long long value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%llu", value);
        out += text;
    }

    bool NativeBackendsForInputPackage()
    {
        return GetPlayerSettings().enableNativePlatformBackendsForNewInputSystem;
    }
} // namespace

core::string XRInputCapabilitiesJson(const KolviXRInputDeviceDefinition& d)
{
    core::string out = "{\"deviceName\":";
    AppendJsonText(out, d.deviceName);
    out += ",\"manufacturer\":";
    AppendJsonText(out, d.manufacturer);
    out += ",\"serialNumber\":";
    AppendJsonText(out, d.serialNumber);
    out += ",\"deviceRole\":";
    AppendNumber(out, int32_t(d.role));
    out += ",\"deviceId\":";
    // The id is unsigned 64-bit; the signed writer would show one above 2^63 - 1 as negative.
    AppendUnsigned(out, d.deviceId);
    out += ",\"inputFeatures\":[";
    for (size_t i = 0; i < d.features.size(); ++i)
    {
        const XRInputFeature& f = d.features[i];
        // The comma goes before each element but the first, so an empty list gives [] and no comma
        // trails. The usage loop does the same.
        out += i == 0 ? "{\"name\":" : ",{\"name\":";
        AppendJsonText(out, f.name);
        out += ",\"usageHints\":[";
        for (size_t u = 0; u < f.usages.size(); ++u)
        {
            out += u == 0 ? "{\"content\":" : ",{\"content\":";
            AppendJsonText(out, f.usages[u].name);
            out += ",\"id\":";
            AppendUnsigned(out, f.usages[u].hash);
            out += '}';
        }
        out += "],\"featureType\":";
        AppendNumber(out, int32_t(f.featureType));
        out += ",\"customSize\":";
        AppendUnsigned(out, f.customSize);
        out += '}';
    }
    out += "],\"CanQueryForDeviceStateAtTime\":";
    out += d.canQueryForDeviceStateAtTime ? "true" : "false";
    out += '}';
    return out;
}

InputDeviceDescription XRDeviceDescription(const KolviXRInputDeviceDefinition& d)
{
    InputDeviceDescription description;
    description.interfaceName = "XRInputV1";
    description.product = d.deviceName;
    description.manufacturer = d.manufacturer;
    description.serial = d.serialNumber;
    description.capabilities = XRInputCapabilitiesJson(d);
    return description;
}

// ---------------------------------------------------------------------------------------
// One bridged device.

XRToISXDevice::XRToISXDevice(XRInputDeviceEntry* entry)
    : m_XRDeviceId(entry->definition.deviceId), m_Device(entry), m_SerialNumber(entry->definition.serialNumber)
{
    // Zeroed, so that nothing unwritten goes out and a first state of zeros is no change.
    m_EventBuffer.assign(kHeaderSize + entry->currentState.dataSize, 0);
    InputEventRecord::Write<uint32_t>(m_EventBuffer.data(), InputEventRecord::kTypeOffset,
                                      uint32_t(InputEventType::kState));
    // The size counts the header too: a 40-byte state gives 24 + 40 = 64.
    InputEventRecord::Write<uint16_t>(m_EventBuffer.data(), InputEventRecord::kSizeOffset,
                                      uint16_t(m_EventBuffer.size()));
    InputEventRecord::Write<uint32_t>(m_EventBuffer.data(), InputEventRecord::kStateFormatOffset, kStateFormat);
    // Without an input system the id stays 0, which the destructor takes to mean that there is
    // nothing to remove.
    if (InputSystemState* input = GetInputSystemState())
        m_InputDeviceId = int32_t(input->RegisterDeviceWithCapabilities(XRDeviceDescription(entry->definition), this));
    // Filled in last, because the id is known only once registration has returned.
    InputEventRecord::Write<uint16_t>(m_EventBuffer.data(), InputEventRecord::kDeviceIdOffset,
                                      uint16_t(m_InputDeviceId));
}

XRToISXDevice::~XRToISXDevice()
{
    if (InputSystemState* input = GetInputSystemState(); input != nullptr && m_InputDeviceId != 0)
        input->RemoveDevice(m_InputDeviceId, InputSystemGetCurrentTime());
}

void XRToISXDevice::Send()
{
    // The time is stamped on each send; the rest of the buffer goes out as it stands.
    InputEventRecord::Write<double>(m_EventBuffer.data(), InputEventRecord::kTimeOffset, InputSystemGetCurrentTime());
    if (InputSystemState* input = GetInputSystemState())
        input->QueueEvent(m_EventBuffer.data());
}

void XRToISXDevice::SendIfChanged()
{
    const XRInputDeviceState& state = m_Device->currentState;
    const size_t held = m_EventBuffer.size() > kHeaderSize ? m_EventBuffer.size() - kHeaderSize : 0;
    // The buffer was sized from the state at construction, so a state of another size doesn't fit
    // it and is passed over, as are empty and missing ones.
    if (state.dataSize != held || held == 0 || state.data == nullptr)
        return;
    uint8_t* copy = m_EventBuffer.data() + kHeaderSize;
    if (std::memcmp(copy, state.data, held) == 0)
        return;
    // The buffer is both the message and the record of what was last sent, so the copy has to come
    // before Send.
    std::memcpy(copy, state.data, held);
    Send();
}

int64_t XRToISXDevice::IOCTL(uint32_t code, void* buffer, int32_t size)
{
    if (code == kQueryRuntimeInputDevice)
    {
        // The answer is exactly one byte, so any other buffer size is refused.
        if (size != 1 || buffer == nullptr)
            return -1;
        *static_cast<uint8_t*>(buffer) = 1;
        return 1;
    }
    if (code == kSync)
    {
        // Repeats the buffer's copy without reading the device again; before any change has been
        // sent, that copy is all zeros.
        Send();
        return 1;
    }
    // A negative size becomes 0; converted directly to unsigned, -1 would be 4294967295.
    const int32_t result =
        XRInputSubsystemRegistry::Get().SendDeviceCommand(code, m_XRDeviceId, buffer, uint32_t(std::max(size, 0)));
    return result == kKolviXRInputResultOk ? 1 : -1;
}

// ---------------------------------------------------------------------------------------
// The listener.

XRInputToISX::XRInputToISX()
{
    ReplayConnectedDevices();
}

XRInputToISX::~XRInputToISX()
{
    for (XRToISXDevice* bridge : m_Bridges)
        delete bridge;
}

void XRInputToISX::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    // The setting is read only here, so switching it off later leaves existing bridges working.
    if (!NativeBackendsForInputPackage())
        return;
    const uint64_t id = entry->definition.deviceId;
    // A device counts as already bridged only if both id and serial number match.
    for (const XRToISXDevice* bridge : m_Bridges)
        if (bridge->GetXRDeviceId() == id && bridge->GetSerialNumber() == entry->definition.serialNumber)
            return;
    m_Bridges.push_back(new XRToISXDevice(entry));
}

void XRInputToISX::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    auto it = std::find_if(m_Bridges.begin(), m_Bridges.end(),
                           [&](const XRToISXDevice* bridge) {
                               return bridge->GetXRDeviceId() == id &&
                                      bridge->GetSerialNumber() == entry->definition.serialNumber;
                           });
    if (it == m_Bridges.end())
        return;
    // The vector holds plain pointers, so erasing alone would leave the device registered and the
    // bridge leaked.
    delete *it;
    m_Bridges.erase(it);
}

void XRInputToISX::OnUpdate(uint32_t)
{
    for (XRToISXDevice* bridge : m_Bridges)
        bridge->SendIfChanged();
}

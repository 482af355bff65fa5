/*
 * Feeds XR device features into the engine's older joystick input. When a device connects, its
 * usages are resolved once into a list of mappings from feature index to joystick axis or button;
 * each dynamic update then reads the mapped features from the current state and passes them to the
 * sink. Joystick 0 is the union of all devices' buttons, tracked in a two-column table whose
 * columns swap each update so that only changes are sent. A device whose usages match nothing is
 * not tracked at all.
 */
#include "Modules/XR/Subsystems/Input/XRInputManager.h"

#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    class InputManagerSink final : public XRLegacyInputSink
    {
      public:
        int32_t JoystickSlot(const core::string& name) override { return GetJoystickIndexByName(name.c_str()); }
        void SetJoystickConnected(const core::string& name, bool connected) override
        {
            SetJoystickConnectedByName(name.c_str(), connected);
        }
        void SetJoystickAxis(int32_t joystick, int32_t axis, float value) override
        {
            // Without an input manager the value is simply dropped.
            if (InputManager* manager = GetInputManagerPtr())
                manager->SetJoystickPosition(joystick, axis, value);
        }
        void SetJoystickButton(int32_t joystick, int32_t button, bool pressed) override
        {
            InputManager* manager = GetInputManagerPtr();
            // Joysticks past the manager's rows have no key codes.
            if (manager == nullptr || joystick < 0 || joystick >= InputManager::kJoystickRows || button < 0 ||
                button >= InputManager::kJoystickButtonCount)
                return;
            manager->SetKeyState(InputManager::JoystickButtonKeyCode(joystick, button), pressed);
        }
    };
    InputManagerSink g_InputManagerSink;
    // Not owned. All output goes through this pointer, so a replacement sink must stay alive until
    // another one is set.
    XRLegacyInputSink* g_LegacySink = &g_InputManagerSink;

    // One usage and the joystick indices it drives on each hand. The indices are axes or buttons
    // depending on the type, and a second index of -1 means there is none. The weights set the
    // share of an Axis1D value in the combined trigger axis; 0 leaves it out.
    struct HandRow
    {
        const char* usage;
        uint32_t type;
        int32_t left, leftSecond, right, rightSecond;
        bool invertSecond;
        float leftWeight, rightWeight;
    };
    constexpr uint32_t kBinary = kKolviXRInputFeatureTypeBinary;
    constexpr uint32_t kAxis1D = kKolviXRInputFeatureTypeAxis1D;
    constexpr uint32_t kAxis2D = kKolviXRInputFeatureTypeAxis2D;
    // Left and right rows may share indices, as DPad does, because each device writes to its own
    // joystick. Several usages may also lead to the same button: Primary2DAxisClick and
    // 2DAxisClick both give 8 or 9. Button indices here must stay below kButtonCount, since they
    // also index the any-joystick table.
    const HandRow kHandRows[] = {
        {"Primary2DAxis", kAxis2D, 0, 1, 3, 4, true, 0, 0},
        {"DPad", kAxis2D, 5, 6, 5, 6, false, 0, 0},
        {"Trigger", kAxis1D, 8, -1, 9, -1, false, -1, 1},
        {"Grip", kAxis1D, 10, -1, 11, -1, false, 0, 0},
        {"IndexTouch", kAxis1D, 12, -1, 13, -1, false, 0, 0},
        {"ThumbTouch", kAxis1D, 14, -1, 15, -1, false, 0, 0},
        {"Secondary2DAxis", kAxis2D, 16, 17, 18, 19, true, 0, 0},
        {"IndexFinger", kAxis1D, 20, -1, 21, -1, false, 0, 0},
        {"MiddleFinger", kAxis1D, 22, -1, 23, -1, false, 0, 0},
        {"RingFinger", kAxis1D, 24, -1, 25, -1, false, 0, 0},
        {"PinkyFinger", kAxis1D, 26, -1, 27, -1, false, 0, 0},
        {"PrimaryButton", kBinary, 2, -1, 0, -1, false, 0, 0},
        {"PrimaryTouch", kBinary, 12, -1, 10, -1, false, 0, 0},
        {"SecondaryButton", kBinary, 3, -1, 1, -1, false, 0, 0},
        {"SecondaryTouch", kBinary, 13, -1, 11, -1, false, 0, 0},
        {"GripButton", kBinary, 4, -1, 5, -1, false, 0, 0},
        {"TriggerButton", kBinary, 14, -1, 15, -1, false, 0, 0},
        {"MenuButton", kBinary, 6, -1, 7, -1, false, 0, 0},
        {"Primary2DAxisClick", kBinary, 8, -1, 9, -1, false, 0, 0},
        {"Primary2DAxisTouch", kBinary, 16, -1, 17, -1, false, 0, 0},
        {"Thumbrest", kBinary, 18, -1, 19, -1, false, 0, 0},
        {"2DAxisClick", kBinary, 8, -1, 9, -1, false, 0, 0},
        {"2DAxisTouch", kBinary, 16, -1, 17, -1, false, 0, 0},
    };
    constexpr int32_t kGenericAxisCount = 28;

    int32_t FindUsage(const KolviXRInputDeviceDefinition& d, const char* usage)
    {
        return FindFeatureByUsage(d, XRInputFeatureUsage(usage));
    }
} // namespace

void SetXRLegacyInputSink(XRLegacyInputSink* sink)
{
    g_LegacySink = sink != nullptr ? sink : &g_InputManagerSink;
}

XRInputManager::XRInputManager()
{
    // The button history has to hold its markers before the already connected devices are
    // replayed.
    OnReset();
    ReplayConnectedDevices();
}

void XRInputManager::OnReset()
{
    // A byte fill is enough because the entries are single bytes. With both columns equal, a
    // button no device reports causes no event on joystick 0.
    std::memset(m_AnyJoystickButtons, kNotSeen, sizeof(m_AnyJoystickButtons));
    m_CurrentFrame = 0;
}

void XRInputManager::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    const KolviXRInputDeviceDefinition& d = entry->definition;
    std::vector<LegacyInputMapping> mappings;
    char usage[32];
    for (int32_t n = 0; n < kButtonCount; ++n)
    {
        std::snprintf(usage, sizeof(usage), "ButtonId%d", int(n));
        const int32_t f = FindUsage(d, usage);
        // A missing usage gives the unset type here, so one comparison covers both an absent
        // feature and one of the wrong type.
        if (GetFeatureType(d, uint32_t(f)) == kBinary)
            mappings.push_back({f, kBinary, n, -1, false, 0});
    }
    // Usage numbers start at 1 and axis indices at 0. A 2D feature also takes the next axis:
    // AxisId3 fills axes 2 and 3. AxisId28 has no axis after it, so its second value is dropped.
    for (int32_t n = 1; n <= kGenericAxisCount; ++n)
    {
        std::snprintf(usage, sizeof(usage), "AxisId%d", int(n));
        const int32_t f = FindUsage(d, usage);
        const uint32_t type = GetFeatureType(d, uint32_t(f));
        if (type == kAxis1D || type == kAxis2D)
            mappings.push_back({f, type, n - 1, type == kAxis2D && n < kGenericAxisCount ? n : -1, false, 0});
    }
    const bool left = d.role == kKolviXRInputDeviceRoleLeftHanded;
    // These mappings are added to the numbered ones above, so one feature can drive several axes
    // or buttons.
    if (left || d.role == kKolviXRInputDeviceRoleRightHanded)
        for (const HandRow& row : kHandRows)
        {
            const int32_t f = FindUsage(d, row.usage);
            if (GetFeatureType(d, uint32_t(f)) != row.type)
                continue;
            mappings.push_back({f, row.type, left ? row.left : row.right, left ? row.leftSecond : row.rightSecond,
                                row.invertSecond, left ? row.leftWeight : row.rightWeight});
        }
    if (mappings.empty())
        return;
    g_LegacySink->JoystickSlot(d.deviceName);
    g_LegacySink->SetJoystickConnected(d.deviceName, true);
    // The entry is kept as a plain pointer and read on every dynamic update, so it must outlive
    // its place in this list, until OnDeviceDisconnected removes it.
    m_Devices.push_back({d.deviceId, entry, std::move(mappings)});
}

void XRInputManager::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    auto it = std::find_if(m_Devices.begin(), m_Devices.end(),
                           [id](const LegacyInputDevice& device) { return device.deviceId == id; });
    // Devices without mappings were not added on connection, so the sink hears nothing about them
    // here either.
    if (it == m_Devices.end())
        return;
    g_LegacySink->SetJoystickConnected(entry->definition.deviceName, false);
    m_Devices.erase(it);
}

void XRInputManager::OnUpdate(uint32_t updateType)
{
    if (updateType != kKolviXRInputUpdateTypeDynamic || m_Devices.empty())
        return;
    const int32_t current = m_CurrentFrame, other = 1 - m_CurrentFrame;
    // Clears just this update's column; the other still holds the previous update's result for the
    // comparison at the end.
    for (int32_t b = 0; b < kButtonCount; ++b)
        m_AnyJoystickButtons[b][current] = kNotSeen;
    float triggerSum = 0;
    bool weighted = false;
    std::vector<int32_t> joysticks;
    for (const LegacyInputDevice& device : m_Devices)
    {
        const core::string& name = device.device->definition.deviceName;
        // Shifted by one because joystick 0 stands for any joystick: a device in slot 0 writes to
        // joystick 1.
        const int32_t joystick = g_LegacySink->JoystickSlot(name) + 1;
        joysticks.push_back(joystick);
        g_LegacySink->SetJoystickConnected(name, true);
        for (const LegacyInputMapping& m : device.mappings)
        {
            if (m.featureType == kBinary)
            {
                bool pressed = false;
                // A feature that cannot be read sends nothing, and its button stays unseen unless
                // another mapping reports it.
                if (!ReadBinary(*device.device, uint32_t(m.featureIndex), pressed))
                    continue;
                g_LegacySink->SetJoystickButton(joystick, m.index, pressed);
                uint8_t& any = m_AnyJoystickButtons[m.index][current];
                // The first reading replaces the marker, and later ones are ORed in. If one device
                // holds button 0 and another does not, the result is pressed.
                any = any == kNotSeen ? uint8_t(pressed) : uint8_t(any | uint8_t(pressed));
            }
            else if (m.featureType == kAxis1D)
            {
                float value = 0;
                if (!ReadAxis1D(*device.device, uint32_t(m.featureIndex), value))
                    continue;
                // The left trigger weighs -1 and the right one 1, so 0.25 on the left and 1.0 on
                // the right add up to 0.75, and equal pulls cancel out.
                triggerSum += m.triggerWeight * value;
                weighted = weighted || m.triggerWeight != 0;
                g_LegacySink->SetJoystickAxis(joystick, m.index, value);
            }
            else
            {
                float value[2] = {};
                if (!ReadAxis2D(*device.device, uint32_t(m.featureIndex), value))
                    continue;
                g_LegacySink->SetJoystickAxis(joystick, m.index, value[0]);
                // The hand sticks are marked for inversion, so a y of 0.5 is sent as -0.5; DPad
                // and the AxisId features keep their sign.
                if (m.secondIndex != -1)
                    g_LegacySink->SetJoystickAxis(joystick, m.secondIndex, m.invertSecond ? -value[1] : value[1]);
            }
        }
    }
    // Has to wait until all devices are read, since the two triggers usually sit on different
    // ones. The same sum then goes to each joystick, but not to joystick 0. Without a weighted
    // reading the axis is left alone.
    if (weighted)
    {
        const float combined = std::clamp(triggerSum, -1.0f, 1.0f);
        for (int32_t joystick : joysticks)
            g_LegacySink->SetJoystickAxis(joystick, kCombinedTriggerAxis, combined);
    }
    // Only differences from the previous update are sent. A button that was pressed and is now
    // unseen also differs, and is sent as released.
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (m_AnyJoystickButtons[b][current] != m_AnyJoystickButtons[b][other])
            g_LegacySink->SetJoystickButton(0, b, m_AnyJoystickButtons[b][current] == kPressed);
    // The player is always playing: the input manager starts its own frames.
    m_CurrentFrame = other;
}

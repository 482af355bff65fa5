// The manager's side of layouts registered while devices exist: what a registration or removal
// does to the devices built from the layout, to reported devices that had none, and to the
// layout-change listeners.
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace KolviEngine::InputSystem
{
    // Keeps the devices in step with the layouts in the collection. A registration notes whether
    // the name is taken, stores the layout, then rebuilds the devices that use it before the
    // layout-change listeners are told. A new matcher rebuilds the devices for which another
    // layout now wins, and creates devices for reports that had none. Rebuilding replaces the
    // device object and changes m_DeviceList, so the loops here gather their devices first or
    // correct their index.
    InternedString InputManager::RegisterControlLayout(std::string_view json, std::string_view name, bool isOverride)
    {
        if (json.empty())
            throw ArgumentNullException("json");
        InternedString textName;
        std::vector<InternedString> bases;
        InputDeviceMatcher matcher;
        Layouts::InputControlLayout::ParseHeaderFromJson(json, textName, bases, matcher);
        // A name passed by the caller wins over the one in the text. This name only serves the
        // replacement check; the later steps use the name the collection returns.
        const InternedString layoutName = !name.empty() ? InternedString(name) : textName;
        // Asked before registering: afterwards the name would be found in either case, and a new
        // layout would be announced as Replaced.
        const bool isReplacement = !layoutName.isEmpty() && m_Layouts.HasLayout(layoutName);
        // The collection checks the name and bases, stores the text and adds the header's
        // matcher; the manager's matcher step below then applies it to the devices.
        const InternedString registered = m_Layouts.RegisterLayout(json, name, isOverride);
        PerformLayoutPostRegistration(registered, bases, isReplacement, isOverride);
        if (!matcher.empty())
            RegisterControlLayoutMatcher(registered, matcher);
        return registered;
    }

    // Registers a callback that builds the layout. There is no text to read bases from, so the
    // caller names the base, and an empty baseLayout leaves the list of bases empty.
    void
    InputManager::RegisterControlLayoutBuilder(Layouts::InputControlLayoutCollection::LayoutBuilderCallback builder,
                                               std::string_view name, std::string_view baseLayout)
    {
        if (!builder)
            throw ArgumentNullException("builder");
        if (name.empty())
            throw ArgumentNullException("name");
        const InternedString layoutName(name);
        const bool isReplacement = m_Layouts.HasLayout(layoutName);
        m_Layouts.RegisterLayoutBuilder(std::move(builder), name, baseLayout);
        std::vector<InternedString> bases;
        if (!baseLayout.empty())
            bases.emplace_back(baseLayout);
        PerformLayoutPostRegistration(layoutName, bases, isReplacement, false);
    }

    void InputManager::RegisterGeneratedControlLayout(const InternedString& name, const InternedString& baseLayout,
                                                      std::function<std::string()> build)
    {
        const bool isReplacement = m_Layouts.HasLayout(name);
        m_Layouts.RegisterLayoutBuilder(name, baseLayout, std::move(build));
        std::vector<InternedString> bases;
        if (!baseLayout.isEmpty())
            bases.push_back(baseLayout);
        PerformLayoutPostRegistration(name, bases, isReplacement, false);
    }

    InternedString InputManager::RegisterControlLayout(const Layouts::InputTypeDescription& type, std::string_view name)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        if (!type.IsControlType())
            throw ArgumentException("type '" + type.name + "' is no control or device class (its base is '" +
                                    (type.baseType != nullptr ? type.baseType->name : std::string()) + "')");
        const InternedString layoutName(name);
        const bool isReplacement = m_Layouts.HasLayout(layoutName);
        m_Layouts.RegisterLayout(type, layoutName.ToString());
        std::vector<InternedString> bases;
        // The caller gives no base, so it is read back from the collection, which knows it only
        // once the type is registered.
        const InternedString base = m_Layouts.GetBaseLayoutName(layoutName);
        if (!base.isEmpty())
            bases.push_back(base);
        PerformLayoutPostRegistration(layoutName, bases, isReplacement, false);
        return layoutName;
    }

    // Shared last step of the registrations. Listeners are called at the very end, so they find
    // the devices already rebuilt.
    void InputManager::PerformLayoutPostRegistration(const InternedString& name,
                                                     const std::vector<InternedString>& bases, bool isReplacement,
                                                     bool isOverride)
    {
        // The collection has dropped its cache and set the base table already.
        ++m_LayoutRegistrationVersion;
        // An override changes the layouts it is applied to, so the users of its bases are rebuilt,
        // not those of its own name. With bases A and B, the search for B runs on the list as the
        // rebuild for A left it.
        if (!isOverride)
            RecreateDevicesUsingLayout(name);
        else
            for (const InternedString& base : bases)
                RecreateDevicesUsingLayout(base);
        NotifyLayoutChange(name.ToString(),
                           isReplacement ? InputControlLayoutChange::Replaced : InputControlLayoutChange::Added);
    }

    // IsBasedOn takes the base first: this asks whether the control's layout derives from the
    // given one, so changing a base layout also reaches controls of derived layouts.
    bool InputManager::IsControlUsingLayout(const InputControl& control, const InternedString& layout) const
    {
        return control.internedLayout() == layout || m_Layouts.IsBasedOn(layout, control.internedLayout());
    }

    // One child control built from the layout is enough to make its device a user, even if the
    // device's own layout is unrelated.
    bool InputManager::IsControlOrChildUsingLayout(const InputDevice& device, const InternedString& layout) const
    {
        if (IsControlUsingLayout(device, layout))
            return true;
        for (const InputControl* control : device.allControls())
            if (IsControlUsingLayout(*control, layout))
                return true;
        return false;
    }

    void InputManager::RecreateDevicesUsingLayout(const InternedString& layout)
    {
        // Users are gathered before the first rebuild, because RecreateDevice removes from and
        // adds to m_DeviceList, which would upset a loop still running over it.
        std::vector<InputDevice*> users;
        for (InputDevice* device : m_DeviceList)
            if (IsControlOrChildUsingLayout(*device, layout))
                users.push_back(device);
        if (users.empty())
            return;
        // The shared builder held across the devices: they share its layout cache reference,
        // so each layout loads once (given back on every way out).
        const auto held = InputDeviceBuilder::RefInstance(m_Layouts);
        for (InputDevice* device : users)
            RecreateDevice(*device, device->internedLayout());
    }

    // Swaps a device for one newly built from the given layout, keeping its id, description,
    // variants, native and remote flags and disabled state. Callers must go on with the returned
    // reference, not the old one.
    InputDevice& InputManager::RecreateDevice(InputDevice& oldDevice, const InternedString& layout)
    {
        // What is needed later is copied out now, as the old device is not read after
        // RemoveDevice. The layout argument may come from that device too, and is last used for
        // the build.
        const int32_t deviceId = oldDevice.deviceId();
        const InputDeviceDescription description = oldDevice.description();
        const InternedString variants(oldDevice.variants());
        const uint32_t kept = oldDevice.m_DeviceFlags & (InputDevice::kNative | InputDevice::kRemote);
        const bool wasEnabled = oldDevice.enabled();
        // Built before the old one goes: a layout that fails to build leaves the device as it was.
        std::unique_ptr<InputDevice> device =
            InputDevice::BuildDevice<InputDevice>(m_Layouts, layout.ToString(), variants.ToString(), description);
        RemoveDevice(oldDevice, true);
        InputDevice& added = *device;
        if (!description.product.empty())
            added.SetRuntimeDisplayName(description.product);
        added.m_DeviceId = deviceId;
        added.m_DeviceFlags |= kept;
        if (!wasEnabled)
            added.m_DeviceFlags |= InputDevice::kDisabled | InputDevice::kDisabledStateValid;
        m_Devices.push_back(std::move(device));
        AddOwnedDevice(added);
        return added;
    }

    // The matcher enters the collection first, because the lookup for existing devices has to see
    // it. Devices added by the last step are not examined a second time.
    void InputManager::RegisterControlLayoutMatcher(const InternedString& layout, const InputDeviceMatcher& matcher)
    {
        if (layout.isEmpty())
            throw ArgumentNullException("layoutName");
        if (matcher.empty())
            throw ArgumentException("an empty matcher fits no device");
        m_Layouts.AddMatcher(layout, matcher);
        RecreateDevicesUsingLayoutWithInferiorMatch(matcher);
        AddAvailableDevicesMatchingDescription(matcher, layout);
    }

    // Repeats the layout lookup for listed devices the matcher fits and rebuilds those whose
    // answer changed. A score of zero means the new matcher cannot have altered the choice.
    void InputManager::RecreateDevicesUsingLayoutWithInferiorMatch(const InputDeviceMatcher& matcher)
    {
        if (m_DeviceList.empty())
            return;
        const auto held = InputDeviceBuilder::RefInstance(m_Layouts);
        // A re-created device goes to the end of the list: the end moves in with it, and the
        // next device now sits where it was.
        size_t end = m_DeviceList.size();
        for (size_t j = 0; j < end && j < m_DeviceList.size(); ++j)
        {
            InputDevice& device = *m_DeviceList[j];
            if (device.description().empty() || matcher.MatchPercentage(device.description()) <= 0.0f)
                continue;
            InputDeviceDescription description = device.description();
            const InternedString layout = TryFindMatchingControlLayout(description, device.deviceId());
            if (layout.isEmpty() || layout == device.internedLayout())
                continue;
            // RecreateDevice takes the description from the old device, so the copy the lookup
            // worked on has to be stored there first.
            device.m_Description = description;
            RecreateDevice(device, layout);
            --end;
            // With devices A, B, C and A rebuilt, the list becomes B, C, A and end drops from 3 to
            // 2. At j = 0 the decrement wraps to the largest size_t and the loop's increment
            // returns it to 0, where B now sits; the loop ends before the new A.
            --j;
        }
    }

    void InputManager::AddAvailableDevicesMatchingDescription(const InputDeviceMatcher& matcher,
                                                              const InternedString& layout)
    {
        // The loop goes by index and copies the record, so it holds no iterator or reference into
        // m_AvailableDevices while AddDevice runs.
        for (size_t i = 0; i < m_AvailableDevices.size(); ++i)
        {
            const AvailableDevice record = m_AvailableDevices[i];
            // The id check keeps a report from getting a second device, for instance when the step
            // before has just rebuilt its device under the same id.
            if (record.isRemoved || TryGetDeviceById(record.deviceId) != nullptr ||
                matcher.MatchPercentage(record.description) <= 0.0f)
                continue;
            try
            {
                AddDevice(layout.ToString(), record.description, record.deviceId);
            }
            catch (const std::exception& error)
            {
                // The failure with what it was about, then the exception itself, by its kind.
                InputLog::Error("could not add input device of layout '" + layout.ToString() + "' for " +
                                record.description.ToString() + ": " + error.what());
                InputLog::Error(ExceptionHelpers::Describe(std::current_exception()));
                continue;
            }
            // The back end was told to disable the device while it had no layout.
            EnableDeviceCommand enable;
            DeviceCommandForRecord(record.deviceId, enable.baseCommand);
        }
    }

    void InputManager::RemoveControlLayout(std::string_view name, std::string_view nameSpace)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        const std::string fullName =
            nameSpace.empty() ? std::string(name) : std::string(nameSpace) + "::" + std::string(name);
        const InternedString layout(fullName);
        for (size_t i = 0; i < m_DeviceList.size();)
        {
            InputDevice& device = *m_DeviceList[i];
            // After a removal the next device sits in slot i, so i advances only when a device
            // stays. The devices go before the layout because this test relies on the collection's
            // base links.
            if (IsControlOrChildUsingLayout(device, layout))
                RemoveDevice(device, true);
            else
                ++i;
        }
        m_Layouts.RemoveLayout(layout);
        NotifyLayoutChange(fullName, InputControlLayoutChange::Removed);
    }

    std::shared_ptr<Layouts::InputControlLayout> InputManager::TryLoadControlLayout(const InternedString& name)
    {
        // The caller's own layout: what it changes must not reach the devices built from the cache.
        return m_Layouts.TryLoadLayout(name, Layouts::InputControlLayoutCollection::LayoutCacheUse::Fresh);
    }

    std::vector<std::string> InputManager::ListControlLayouts(std::string_view baseLayout) const
    {
        const InternedString base(baseLayout);
        std::vector<std::string> names;
        for (const InternedString& name : m_Layouts.layoutNames())
        {
            if (!base.isEmpty() && !m_Layouts.IsBasedOn(base, name))
                continue;
            names.push_back(name.ToString());
        }
        return names;
    }

    int32_t InputManager::AddLayoutChangeListener(LayoutChangeListener listener)
    {
        m_LayoutChangeListeners.emplace_back(m_NextListenerId, std::move(listener));
        return m_NextListenerId++;
    }

    // An id that is not in the list changes nothing.
    void InputManager::RemoveLayoutChangeListener(int32_t id)
    {
        std::erase_if(m_LayoutChangeListeners, [id](const auto& entry) { return entry.first == id; });
    }

    // Because of the copy, a listener removed during a round is still called in it, and one added
    // hears only of later changes. A std::exception from one listener is logged and the next one
    // runs.
    void InputManager::NotifyLayoutChange(const std::string& name, InputControlLayoutChange change)
    {
        // A copy: a listener may register layouts or remove itself.
        const auto listeners = m_LayoutChangeListeners;
        for (const auto& entry : listeners)
        {
            try
            {
                entry.second(name, change);
            }
            catch (const std::exception& error)
            {
                InputLog::Error("layout-change listener failed for '" + name + "': " + error.what());
            }
        }
    }
} // namespace KolviEngine::InputSystem

#include "input/Devices/InputManager.h"

#include "input/Controls/InputControlPath.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/MemoryHelpers.h"

#include <algorithm>
#include <cstring>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputEventPtr;
    using LowLevel::InputStateBlock;
    using LowLevel::InputStateBuffers;
    using LowLevel::InputUpdate;

    InputManager::InputManager()
    {
        RegisterBuiltInControlClasses();
        BuiltInLayouts::RegisterAll(m_Layouts);
        InputControlPath::SetLayoutCollection(&m_Layouts);
        ApplySettings();
        // The platform back end names three of its motion sensors by what they measure.
        const InputDeviceMatcher platform = InputDeviceMatcher().WithInterface("iOS");
        RegisterLayoutMatcher(InternedString("GravitySensor"), platform.WithDeviceClass("Gravity"));
        RegisterLayoutMatcher(InternedString("AttitudeSensor"), platform.WithDeviceClass("Attitude"));
        RegisterLayoutMatcher(InternedString("LinearAccelerationSensor"),
                              platform.WithDeviceClass("LinearAcceleration"));
    }

    void InputManager::RegisterLayoutMatcher(const InternedString& layout, const InputDeviceMatcher& matcher)
    {
        m_LayoutMatchers.emplace_back(layout, matcher);
    }

    InternedString InputManager::FindLayoutForDevice(const InputDeviceDescription& description) const
    {
        InternedString best;
        float bestFit = 0.0f;
        for (const auto& [layout, matcher] : m_LayoutMatchers)
        {
            const float fit = matcher.MatchPercentage(description);
            if (fit > bestFit && m_Layouts.HasLayout(layout))
            {
                best = layout;
                bestFit = fit;
            }
        }
        if (!best.isEmpty())
            return best;
        const InternedString byClass(description.deviceClass);
        return !byClass.isEmpty() && m_Layouts.HasLayout(byClass) ? byClass : InternedString();
    }

    void InputManager::EnableDevice(InputDevice& device, bool enable)
    {
        InputDeviceCommand command{
            enable ? Utilities::FourCC('E', 'N', 'B', 'L') : Utilities::FourCC('D', 'S', 'B', 'L'), 8};
        ExecuteCommand(device, command);
        device.m_DeviceFlags =
            (enable ? device.m_DeviceFlags & ~InputDevice::kDisabled : device.m_DeviceFlags | InputDevice::kDisabled) |
            InputDevice::kDisabledStateValid;
    }

    void InputManager::ApplySettings()
    {
        const InputSettings& settings = InputSettings::current();
        ButtonControl::s_GlobalDefaultButtonPressPoint = settings.defaultButtonPressPoint;
        Touchscreen::s_TapTime = settings.defaultTapTime;
        Touchscreen::s_TapDelayTime = settings.multiTapDelayTime;
        Touchscreen::s_TapRadiusSquared = settings.tapRadius * settings.tapRadius;
    }

    InputManager::~InputManager()
    {
        for (InputDevice* device : m_DeviceList)
            device->OnRemoved();
        m_StateBuffers.FreeAll();
        InputControlPath::SetLayoutCollection(nullptr);
    }

    InputDevice& InputManager::AddDevice(std::string_view layoutName, const InputDeviceDescription& description,
                                         int32_t deviceId)
    {
        InputDeviceBuilder builder(m_Layouts);
        std::unique_ptr<InputDevice> device = builder.Build(InternedString(layoutName), {}, description);
        InputDevice& added = *device;
        if (!description.product.empty())
            added.SetRuntimeDisplayName(description.product);
        added.m_Manager = this;
        added.m_DeviceId = deviceId != 0 ? deviceId : m_NextLocalDeviceId--;
        if (deviceId != 0)
            added.m_DeviceFlags |= InputDevice::kNative;
        if (dynamic_cast<IInputStateCallbackReceiver*>(&added) != nullptr)
            added.m_DeviceFlags |= InputDevice::kHasStateCallbacks;
        // Laid out from 0 by the builder; placed by the migration.
        added.m_StateBlock.byteOffset = InputStateBlock::InvalidOffset;
        std::vector<InputDevice*> list = m_DeviceList;
        list.push_back(&added);
        m_Devices.push_back(std::move(device));
        ReallocateStateBuffers(std::move(list));
        try
        {
            InitializeDefaultAndNoise(added);
        }
        catch (...)
        {
            // A default value its control cannot hold: the device is not added.
            std::vector<InputDevice*> without(m_DeviceList.begin(), m_DeviceList.end() - 1);
            ReallocateStateBuffers(std::move(without));
            m_Devices.pop_back();
            throw;
        }
        added.OnAdded();
        added.MakeCurrent();
        Notify(added, InputDeviceChange::Added);
        return added;
    }

    void InputManager::RemoveDevice(InputDevice& device)
    {
        auto owned = std::find_if(m_Devices.begin(), m_Devices.end(),
                                  [&](const std::unique_ptr<InputDevice>& d) { return d.get() == &device; });
        if (owned == m_Devices.end())
            return;
        std::vector<InputDevice*> list;
        for (InputDevice* other : m_DeviceList)
            if (other != &device)
                list.push_back(other);
        ReallocateStateBuffers(std::move(list));
        device.m_DeviceIndex = InputDevice::kInvalidDeviceIndex;
        device.OnRemoved();
        Notify(device, InputDeviceChange::Removed);
        m_RemovedDevices.push_back(std::move(*owned));
        m_Devices.erase(owned);
    }

    InputDevice* InputManager::TryGetDeviceById(int32_t deviceId) const
    {
        for (InputDevice* device : m_DeviceList)
            if (device->m_DeviceId == deviceId)
                return device;
        return nullptr;
    }

    void InputManager::ReallocateStateBuffers(std::vector<InputDevice*> newList)
    {
        InputStateBuffers buffers;
        buffers.AllocateAll(newList.data(), int32_t(newList.size()));
        buffers.MigrateAll(newList.data(), int32_t(newList.size()), m_StateBuffers);
        m_StateBuffers = std::move(buffers);
        m_DeviceList = std::move(newList);
        for (size_t i = 0; i < m_DeviceList.size(); ++i)
        {
            m_DeviceList[i]->m_DeviceIndex = int32_t(i);
            // Migration puts every survivor's current state in buffer A.
            m_DeviceList[i]->m_Swapped = false;
        }
        InputStateBuffers::SwitchTo(m_StateBuffers, m_CurrentUpdateType);
        InputStateBuffers::s_DefaultStateBuffer = m_StateBuffers.defaultStateBuffer();
        InputStateBuffers::s_NoiseMaskBuffer = m_StateBuffers.noiseMaskBuffer();
    }

    void InputManager::InitializeDefaultAndNoise(InputDevice& device)
    {
        uint8_t* defaults = m_StateBuffers.defaultStateBuffer();
        uint8_t* noise = m_StateBuffers.noiseMaskBuffer();
        if (defaults == nullptr)
            return;
        const InputStateBlock& deviceBlock = device.stateBlock();
        // Every bit counts as signal unless a noisy control covers it.
        std::memset(noise + deviceBlock.byteOffset, 0xFF, deviceBlock.alignedSizeInBytes());
        for (InputControl* control : device.allControls())
        {
            const InputStateBlock& block = control->stateBlock();
            if (control->noisy())
                Utilities::MemoryHelpers::SetBitsInBuffer(noise, int32_t(block.byteOffset), int32_t(block.bitOffset),
                                                          int32_t(block.sizeInBits), false);
            if (control->hasDefaultState())
                block.WritePrimitiveValue(defaults, control->defaultState());
        }
        // The device starts in its default state.
        std::memcpy(
            static_cast<uint8_t*>(
                m_StateBuffers.GetDoubleBuffersFor(InputUpdateType::Dynamic).GetFrontBuffer(device.deviceIndex())) +
                deviceBlock.byteOffset,
            defaults + deviceBlock.byteOffset, deviceBlock.alignedSizeInBytes());
        std::memcpy(
            static_cast<uint8_t*>(
                m_StateBuffers.GetDoubleBuffersFor(InputUpdateType::Dynamic).GetBackBuffer(device.deviceIndex())) +
                deviceBlock.byteOffset,
            defaults + deviceBlock.byteOffset, deviceBlock.alignedSizeInBytes());
    }

    void InputManager::Notify(InputDevice& device, InputDeviceChange change)
    {
        for (const DeviceListener& listener : m_DeviceListeners)
            listener(device, change);
    }

    int64_t InputManager::ExecuteCommand(InputDevice& device, InputDeviceCommand& command)
    {
        if (!m_CommandHandler)
            return InputDeviceCommand::kGenericFailure;
        return m_CommandHandler(device.deviceId(), command);
    }

    void InputManager::WriteState(InputDevice& device, uint32_t offsetInDevice, const void* data, uint32_t size,
                                  double internalTime)
    {
        const InputStateBlock& block = device.stateBlock();
        const uint32_t deviceSize = block.alignedSizeInBytes();
        if (offsetInDevice >= deviceSize || size == 0)
            return;
        size = std::min(size, deviceSize - offsetInDevice);
        LowLevel::DoubleBuffers buffers = InputStateBuffers::s_CurrentBuffers;
        if (!buffers.valid())
            return;
        const int32_t index = device.deviceIndex();
        const uint32_t step = InputUpdate::s_UpdateStepCount;
        if (m_CurrentUpdateType != InputUpdateType::BeforeRender &&
            (!device.m_Swapped || device.m_LastSwapStepCount != step))
        {
            buffers.SwapBuffers(index);
            device.m_Swapped = true;
            device.m_LastSwapStepCount = step;
            // The new front starts as the previous state so a partial write keeps the rest.
            std::memcpy(static_cast<uint8_t*>(buffers.GetFrontBuffer(index)) + block.byteOffset,
                        static_cast<const uint8_t*>(buffers.GetBackBuffer(index)) + block.byteOffset, deviceSize);
        }
        std::memcpy(static_cast<uint8_t*>(buffers.GetFrontBuffer(index)) + block.byteOffset + offsetInDevice, data,
                    size);
        device.m_LastUpdateTimeInternal = internalTime >= 0.0 ? internalTime : InputRuntimeClock::currentTime();
        device.m_CurrentUpdateStepCount = step;
    }

    void InputManager::ApplyStateEvent(InputDevice& device, InputEventPtr eventPtr)
    {
        if (!eventPtr.valid())
            throw ArgumentNullException("eventPtr");
        const bool isState = eventPtr.IsA(LowLevel::StateEvent::Type);
        if (!isState && !eventPtr.IsA(LowLevel::DeltaStateEvent::Type))
            return;
        if (eventPtr.stateFormat() != device.stateBlock().format)
            throw ArgumentException("state format '" + eventPtr.stateFormat().ToString() +
                                    "' of event does not match '" + device.stateBlock().format.ToString() +
                                    "' of device '" + device.path() + "'");
        if (isState)
        {
            auto* stateEvent = LowLevel::StateEvent::From(eventPtr);
            WriteState(device, 0, stateEvent->state(), stateEvent->stateSizeInBytes(), eventPtr.internalTime());
        }
        else
        {
            auto* delta = LowLevel::DeltaStateEvent::From(eventPtr);
            WriteState(device, delta->stateOffset, delta->deltaState(), delta->deltaStateSizeInBytes(),
                       eventPtr.internalTime());
        }
    }

    void InputManager::ChangeControlState(InputControl& control, const void* value, uint32_t size, double internalTime)
    {
        InputDevice* device = control.device();
        if (device == nullptr || !device->added())
            throw ArgumentException("control '" + control.path() + "' belongs to no added device");
        const InputStateBlock& block = control.stateBlock();
        if (block.bitOffset % 8 != 0)
            throw ArgumentException("control '" + control.path() + "' is not byte-aligned");
        size = std::min(size, block.alignedSizeInBytes());
        WriteState(*device, control.stateOffsetRelativeToDeviceRoot() + block.bitOffset / 8, value, size, internalTime);
    }

    void InputManager::Update(InputUpdateType updateType, const LowLevel::InputEventBuffer& events)
    {
        m_CurrentUpdateType = updateType;
        InputUpdate::s_LatestUpdateType = updateType;
        if (updateType != InputUpdateType::BeforeRender)
            ++InputUpdate::s_UpdateStepCount;
        InputStateBuffers::SwitchTo(m_StateBuffers, updateType);
        InputStateBuffers::s_DefaultStateBuffer = m_StateBuffers.defaultStateBuffer();
        InputStateBuffers::s_NoiseMaskBuffer = m_StateBuffers.noiseMaskBuffer();
        if (updateType != InputUpdateType::BeforeRender)
            for (InputDevice* device : std::vector<InputDevice*>(m_DeviceList))
                if (auto* receiver = dynamic_cast<IInputStateCallbackReceiver*>(device))
                    receiver->OnNextUpdate();

        for (InputEventPtr eventPtr : events)
        {
            InputDevice* device = TryGetDeviceById(eventPtr.deviceId());
            if (device == nullptr)
                continue;
            const LowLevel::FourCC type = eventPtr.type();
            try
            {
                if (type == LowLevel::EventType::kState || type == LowLevel::EventType::kDelta)
                {
                    if (auto* receiver = dynamic_cast<IInputStateCallbackReceiver*>(device))
                        receiver->OnStateEvent(eventPtr);
                    else if (eventPtr.stateFormat() == device->stateBlock().format)
                        ApplyStateEvent(*device, eventPtr);
                    else
                        continue;
                    device->MakeCurrent();
                }
                else if (type == LowLevel::EventType::kText)
                {
                    if (auto* receiver = dynamic_cast<ITextInputReceiver*>(device))
                    {
                        const int32_t character = LowLevel::TextEvent::From(eventPtr)->character;
                        // Characters outside the basic plane arrive as their two surrogates.
                        if (character > 0xFFFF)
                        {
                            const int32_t v = character - 0x10000;
                            receiver->OnTextInput(char16_t(0xD800 + (v >> 10)));
                            receiver->OnTextInput(char16_t(0xDC00 + (v & 0x3FF)));
                        }
                        else
                            receiver->OnTextInput(char16_t(character));
                    }
                }
                else if (type == LowLevel::EventType::kIMEComposition)
                {
                    if (auto* receiver = dynamic_cast<ITextInputReceiver*>(device))
                        receiver->OnIMECompositionChanged(
                            reinterpret_cast<const LowLevel::IMECompositionEvent*>(eventPtr.data())->compositionString);
                }
                else if (type == LowLevel::EventType::kDeviceConfiguration)
                {
                    device->NotifyConfigurationChanged();
                    Notify(*device, InputDeviceChange::ConfigurationChanged);
                }
                else if (type == LowLevel::EventType::kDeviceRemove)
                    RemoveDevice(*device);
            }
            catch (const std::exception& error)
            {
                InputLog::Error(std::string("input event ") + eventPtr.ToString() + " failed: " + error.what());
            }
        }
    }
} // namespace KolviEngine::InputSystem

/*
 * Connects the package's runtime interface to the engine in both directions. Calls going out pass
 * through a table of function pointers, while calls coming in arrive through static slots on
 * NativeInputSystem or through application events, each wrapped in a delegate that captures the
 * runtime and looks up the stored callback when it fires. An input update hands over a raw record
 * of events; OnNativeUpdate shows it to the callback as an event buffer and writes what is left
 * back into the same record. Because the delegates hold a plain pointer to the runtime, they have
 * to be removed before it is destroyed.
 */
#include "Scripting/NativeInputRuntime.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "xk/utf8.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace KolviEngine::InputSystem
{
    using KolviEngineInternal::Input::NativeInputSystem;
    using KolviEngineInternal::Input::NativeInputUpdateType;

    namespace
    {
        // The back end's record of one update's events (Modules/Input/InputEventRecord.h).
        struct NativeInputEventBuffer
        {
            // The update record is cast straight to this struct, so field order and widths have to
            // match what the back end passes. The fields are both input and output: OnNativeUpdate
            // rewrites them to report what remains.
            void* eventBuffer;
            int32_t eventCount;
            int32_t sizeInBytes;
            int32_t capacityInBytes;
        };

        // Serves the log messages in OnNativeUpdate. A value that matches no case also comes out
        // as "None".
        const char* UpdateTypeName(InputUpdateType updateType)
        {
            switch (updateType)
            {
            case InputUpdateType::Dynamic:
                return "Dynamic";
            case InputUpdateType::Fixed:
                return "Fixed";
            case InputUpdateType::BeforeRender:
                return "BeforeRender";
            case InputUpdateType::Editor:
                return "Editor";
            case InputUpdateType::Manual:
                return "Manual";
            case InputUpdateType::None:
                break;
            }
            return "None";
        }
    } // namespace

    // Builds the table the player's instance runs on. The pointers are called without a null test,
    // so a table made elsewhere needs each entry that its use will reach.
    NativeInputRuntime::EngineCalls NativeInputRuntime::EngineCalls::Engine()
    {
        EngineCalls calls{};
        calls.allocateDeviceId = &NativeInputSystem::AllocateDeviceId;
        calls.update = &NativeInputSystem::Update;
        calls.queueInputEvent = &NativeInputSystem::QueueInputEvent;
        calls.ioctl = &NativeInputSystem::IOCTL;
        calls.setPollingFrequency = &NativeInputSystem::SetPollingFrequency;
        calls.currentTime = &NativeInputSystem::get_currentTime;
        calls.currentTimeOffsetToRealtimeSinceStartup = &NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup;
        calls.unscaledTime = &KolviEngine::Time::get_unscaledTime;
        calls.fixedUnscaledTime = &KolviEngine::Time::get_fixedUnscaledTime;
        calls.runInBackground = &KolviEngine::Application::get_runInBackground;
        calls.isBatchMode = &KolviEngine::Application::get_isBatchMode;
        // A lambda without captures still converts to a plain function pointer, which lets the
        // orientation be cast to the integer type the table expects.
        calls.screenOrientation = [] { return int32_t(KolviEngine::Screen::get_orientation()); };
        return calls;
    }

    NativeInputRuntime& NativeInputRuntime::instance()
    {
        // Built on the first call from the engine's table and destroyed at program exit, when the
        // destructor takes its delegates off the engine.
        static NativeInputRuntime runtime(EngineCalls::Engine());
        return runtime;
    }

    // Only copies the table; nothing is registered with the engine until a callback is set.
    NativeInputRuntime::NativeInputRuntime(const EngineCalls& calls) : m_Calls(calls) {}

    NativeInputRuntime::~NativeInputRuntime()
    {
        // A non-empty callback member means this runtime filled the matching static slot, so only
        // those slots are cleared. A delegate left behind would call into a destroyed object.
        if (m_OnUpdate)
            NativeInputSystem::onUpdate = nullptr;
        if (m_OnBeforeUpdate)
            NativeInputSystem::onBeforeUpdate = nullptr;
        if (m_OnShouldRunUpdate)
            NativeInputSystem::onShouldRunUpdate = nullptr;
        if (m_OnDeviceDiscovered)
            NativeInputSystem::set_onDeviceDiscovered(nullptr);
        if (m_QuitHandler.raw() != nullptr)
            KolviEngine::Application::remove_quitting(m_QuitHandler);
        if (m_FocusHandler.raw() != nullptr)
            KolviEngine::Application::remove_focusChanged(m_FocusHandler);
    }

    void NativeInputRuntime::Update(InputUpdateType updateType)
    {
        // The cast goes through the integer value, so both update enums must keep the same
        // numbering.
        m_Calls.update(NativeInputUpdateType(int32_t(updateType)));
    }

    void NativeInputRuntime::QueueEvent(const LowLevel::InputEvent* eventPtr)
    {
        m_Calls.queueInputEvent(const_cast<LowLevel::InputEvent*>(eventPtr));
    }

    int64_t NativeInputRuntime::DeviceCommand(int32_t deviceId, InputDeviceCommand* command)
    {
        // Tested first because the type, payload address and payload size are all read from the
        // command. The back end's result is returned unchanged.
        if (command == nullptr)
            throw ArgumentNullException("command");
        return m_Calls.ioctl(deviceId, command->type.ToInt32(), command->payloadPtr(), command->payloadSizeInBytes());
    }

    void NativeInputRuntime::set_onUpdate(LowLevel::InputUpdateDelegate callback)
    {
        // Stored before the slot is set, since the choice between a delegate and null tests the
        // member; the parameter has been moved from by then.
        m_OnUpdate = std::move(callback);
        NativeInputSystem::onUpdate = m_OnUpdate ? xk::MakeDelegate<NativeInputSystem::UpdateCallback>(
                                                       [this](NativeInputUpdateType updateType, void* record)
                                                       { OnNativeUpdate(updateType, record); })
                                                 : nullptr;
    }

    void NativeInputRuntime::OnNativeUpdate(NativeInputUpdateType nativeType, void* recordPtr)
    {
        auto* record = static_cast<NativeInputEventBuffer*>(recordPtr);
        // With no record or no callback the record is left untouched, so its events are not marked
        // as consumed.
        if (record == nullptr || !m_OnUpdate)
            return;
        const InputUpdateType updateType = InputUpdateType(int32_t(nativeType));
        auto* first = static_cast<LowLevel::InputEvent*>(record->eventBuffer);
        // A null buffer forces the count to 0, so that a stale count cannot lead the callback to
        // read events through a null pointer.
        LowLevel::InputEventBuffer events(first, first != nullptr ? record->eventCount : 0, record->sizeInBytes,
                                          record->capacityInBytes);
        try
        {
            m_OnUpdate(updateType, events);
        }
        catch (const std::exception& error)
        {
            // Offered again, the same events would fail the same way every update.
            InputLog::Error(Layouts::TypeHelpers::SimpleClassName(typeid(error)) + " during event processing of " +
                            UpdateTypeName(updateType) + " update; resetting event buffer");
            InputLog::Error(error.what());
            events.Reset();
        }
        catch (...)
        {
            InputLog::Error(std::string("an exception during event processing of ") + UpdateTypeName(updateType) +
                            " update; resetting event buffer");
            events.Reset();
        }
        // Covers both a callback that consumed everything and a reset after an exception. The
        // record keeps its own buffer and capacity, and any memory the events grew into is
        // released on return.
        if (events.eventCount() <= 0)
        {
            record->eventCount = 0;
            record->sizeInBytes = 0;
            return;
        }
        // Reports the events the callback kept: if 5 came in and 2 remain, the record now says 2,
        // with the byte size of those 2.
        record->eventCount = events.eventCount();
        record->sizeInBytes = int32_t(events.sizeInBytes());
        if (events.ownsMemory())
        {
            // Grown into memory of its own: the back end copies the events from it, and it
            // stays until the next update hands over the buffer again.
            m_GrownEvents = std::make_unique<LowLevel::InputEventBuffer>(std::move(events));
            // Address and capacity come from the member because the local buffer has been moved
            // from. The capacity is limited to what the 32-bit field can hold: 3,000,000,000 bytes
            // would be reported as 2,147,483,647.
            record->eventBuffer = m_GrownEvents->bufferPtr();
            record->capacityInBytes = int32_t(std::min<int64_t>(m_GrownEvents->capacityInBytes(), INT32_MAX));
        }
    }

    void NativeInputRuntime::set_onBeforeUpdate(BeforeUpdateCallback callback)
    {
        m_OnBeforeUpdate = std::move(callback);
        NativeInputSystem::onBeforeUpdate = m_OnBeforeUpdate
                                                ? xk::MakeDelegate<NativeInputSystem::BeforeUpdateCallback>(
                                                      [this](NativeInputUpdateType updateType)
                                                      {
                                                          // Tested again at call time, as the callback may
                                                          // have been cleared since the delegate was made.
                                                          if (m_OnBeforeUpdate)
                                                              m_OnBeforeUpdate(InputUpdateType(int32_t(updateType)));
                                                      })
                                                : nullptr;
    }

    void NativeInputRuntime::set_onShouldRunUpdate(ShouldRunUpdateCallback callback)
    {
        m_OnShouldRunUpdate = std::move(callback);
        NativeInputSystem::onShouldRunUpdate =
            m_OnShouldRunUpdate
                ? xk::MakeDelegate<NativeInputSystem::ShouldRunUpdateCallback>(
                      [this](NativeInputUpdateType updateType)
                      {
                          // The bridge class's static constructor runs when the back end first
                          // calls into the class, after the callbacks were set, and tells the back
                          // end that no discovery callback is set: say again that one is, before
                          // the update announces the devices registered so far.
                          if (m_OnDeviceDiscovered)
                              NativeInputSystem::set_onDeviceDiscovered(NativeInputSystem::get_onDeviceDiscovered());
                          // With no callback stored the answer is false, so the update is
                          // declined.
                          return m_OnShouldRunUpdate && m_OnShouldRunUpdate(InputUpdateType(int32_t(updateType)));
                      })
                : nullptr;
    }

    void NativeInputRuntime::set_onDeviceDiscovered(DeviceDiscoveredCallback callback)
    {
        m_OnDeviceDiscovered = std::move(callback);
        NativeInputSystem::set_onDeviceDiscovered(
            m_OnDeviceDiscovered ? xk::MakeDelegate<NativeInputSystem::DeviceDiscoveredCallback>(
                                       [this](int32_t deviceId, xk::Ref<System::String> description)
                                       {
                                           // The UTF-8 copy lives only for this call, so a
                                           // callback that takes a view of it must copy whatever
                                           // it wants to keep.
                                           const std::string json = xk::Utf8Of(description);
                                           if (m_OnDeviceDiscovered)
                                               m_OnDeviceDiscovered(deviceId, json);
                                       })
                                 : nullptr);
    }

    void NativeInputRuntime::set_onShutdown(ShutdownCallback callback)
    {
        // Subscribes only when going from no callback to one, and unsubscribes on the way back.
        // Setting A and then B keeps the one subscription and swaps the stored callback, so
        // quitting calls B once and A not at all.
        if (!callback && m_QuitHandler.raw() != nullptr)
        {
            KolviEngine::Application::remove_quitting(m_QuitHandler);
            // Cleared so that a later callback subscribes again and the destructor does not remove
            // the handler a second time.
            m_QuitHandler = nullptr;
        }
        else if (callback && m_QuitHandler.raw() == nullptr)
        {
            m_QuitHandler = xk::MakeDelegate<System::Action>(
                [this]
                {
                    if (m_ShutdownMethod)
                        m_ShutdownMethod();
                });
            KolviEngine::Application::add_quitting(m_QuitHandler);
        }
        // Moved last because the tests above still need to see whether the parameter holds a
        // callback.
        m_ShutdownMethod = std::move(callback);
    }

    void NativeInputRuntime::set_onPlayerFocusChanged(FocusChangedCallback callback)
    {
        // Follows the same subscribe-once pattern as set_onShutdown, with the handler reference
        // recording whether a subscription exists.
        if (!callback && m_FocusHandler.raw() != nullptr)
        {
            KolviEngine::Application::remove_focusChanged(m_FocusHandler);
            m_FocusHandler = nullptr;
        }
        else if (callback && m_FocusHandler.raw() == nullptr)
        {
            m_FocusHandler = xk::MakeDelegate<System::Action1<bool>>(
                [this](bool focus)
                {
                    if (m_FocusChangedMethod)
                        m_FocusChangedMethod(focus);
                });
            KolviEngine::Application::add_focusChanged(m_FocusHandler);
        }
        m_FocusChangedMethod = std::move(callback);
    }

    void NativeInputRuntime::set_pollingFrequency(float hertz)
    {
        // The getter answers from this member rather than asking the engine, so it has to be
        // updated together with the engine's value.
        m_PollingFrequency = hertz;
        m_Calls.setPollingFrequency(hertz);
    }

    double NativeInputRuntime::currentTimeForFixedUpdate() const
    {
        // Adding the offset moves a time since startup onto the input clock: a fixed time of 12.5
        // with an offset of 100.25 gives 112.75.
        return double(m_Calls.fixedUnscaledTime()) + m_Calls.currentTimeOffsetToRealtimeSinceStartup();
    }
} // namespace KolviEngine::InputSystem

/*
 * Keeps the process's one input manager together with the objects tied to it: a remoting object
 * and the player's trace recording and replay. manager() makes the manager on demand, starts
 * device support and runs one empty update before handing it out, and the bridge's calls for
 * devices, updates and commands go through it. The trace functions and Shutdown look at the slots
 * first, so none of them starts a manager that is not there. Whatever refers to the manager is
 * released before it, and a replay before the trace it reads.
 */
#include "input/System/InputPackage.h"

#include "input/HID/HIDSupport.h"
#include "input/Remote/InputRemoting.h"
#include "input/System/InputPackageApi.h"
#include "input/XRSupport/XRSupport.h"
#include "input/iOS/iOSSupport.h"

#include "input/Traces/InputEventReplay.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace KolviEngine::InputSystem::InputPackage
{
    namespace
    {
        std::unique_ptr<InputManager>& Instance()
        {
            static std::unique_ptr<InputManager> instance;
            return instance;
        }

        // Installed by a host component; it mirrors the manager, so it goes first.
        std::unique_ptr<InputRemoting>& RemotingSlot()
        {
            static std::unique_ptr<InputRemoting> remoting;
            return remoting;
        }

        // The player's recording and replay; they go before the manager they use.
        struct Traces
        {
            std::unique_ptr<LowLevel::InputEventTrace> recording;
            std::string recordingPath;
            std::unique_ptr<LowLevel::InputEventTrace> played;
            std::unique_ptr<LowLevel::ReplayController> replay;
        };
        Traces& PlayerTraces()
        {
            static Traces traces;
            return traces;
        }

        // A playback device for a recorded one: the same id when it has the recorded layout,
        // else the first device of that layout no other recorded device took, else a new one.
        InputDevice* PlaybackDeviceFor(InputManager& input, const LowLevel::InputEventTrace::DeviceInfo& info,
                                       const std::vector<InputDevice*>& taken)
        {
            auto free = [&](InputDevice* device)
            { return device->layout() == info.layout && std::find(taken.begin(), taken.end(), device) == taken.end(); };
            if (InputDevice* same = input.TryGetDeviceById(info.deviceId); same != nullptr && free(same))
                return same;
            for (InputDevice* device : input.devices())
                if (free(device))
                    return device;
            // Reached only after the loop has ended, so the device list is not changed while it is
            // walked. An exception from here is turned into an error text by PlayTrace.
            return &input.AddDevice(info.layout);
        }
    } // namespace

    InputManager& manager()
    {
        std::unique_ptr<InputManager>& instance = Instance();
        if (instance == nullptr)
        {
            // `instance` refers to the static slot itself, so the slot is filled before device
            // support starts. A call to manager() made during start-up then finds this manager
            // instead of making a second one.
            instance = std::make_unique<InputManager>();
            StartDeviceSupport(*instance);
            RunInitialUpdate(*instance);
        }
        return *instance;
    }

    void StartDeviceSupport(InputManager& input)
    {
        // The iOS bridge's game controllers read their own record; HID devices no layout
        // matches get one generated from their report descriptor, and XR devices one built
        // from their feature lists.
        iOS::iOSSupport::Initialize(input);
        HID::HIDSupport::Initialize(input);
        XR::XRSupport::Initialize(input);
    }

    void RunInitialUpdate(InputManager& input)
    {
        // What start-up queued (a support group's devices, their configuration events) is
        // processed before the first frame reads any state.
        const LowLevel::InputEventBuffer none;
        input.Update(input.defaultUpdateType(), none);
    }

    bool exists()
    {
        return Instance() != nullptr;
    }

    void EnsureInitialized()
    {
        manager();
    }

    void SetCommandHandler(InputDevice::CommandHandler handler)
    {
        // On first use the manager is made and its initial update run before the handler is set,
        // so that start does not use this handler.
        manager().SetCommandHandler(std::move(handler));
    }

    InputDevice* OnDeviceDiscovered(int32_t deviceId, std::string_view descriptionJson)
    {
        return manager().OnNativeDeviceDiscovered(deviceId, descriptionJson);
    }

    void OnUpdate(InputUpdateType updateType, LowLevel::InputEventBuffer& events)
    {
        manager().Update(updateType, events);
    }

    void Shutdown()
    {
        Traces& traces = PlayerTraces();
        // The replay was built on the played trace and the manager, so it goes first and the
        // manager last. Resetting an empty slot does nothing, which makes a second call harmless.
        // A recording still running is dropped without being written to its path.
        traces.replay.reset();
        traces.played.reset();
        traces.recording.reset();
        RemotingSlot().reset();
        Instance().reset();
    }

    InputRemoting* remoting()
    {
        EnsureInitialized();
        return RemotingSlot().get();
    }

    void SetRemoting(std::unique_ptr<InputRemoting> remoting)
    {
        RemotingSlot() = std::move(remoting);
    }

    bool StartTrace(const std::string& path, std::string& error)
    {
        Traces& traces = PlayerTraces();
        // Asks exists() because manager() would make a manager just to record it. The comma in the
        // return fills `error` and then yields false.
        if (!exists())
            return error = "trace-start: the input package does not run in this bundle", false;
        if (traces.recording != nullptr)
            return error = "trace-start: a trace is being recorded (trace-stop ends it)", false;
        // A megabyte of events at most: a longer recording keeps its newest events.
        traces.recording = std::make_unique<LowLevel::InputEventTrace>(1024 * 1024, true, 1024 * 1024);
        traces.recordingPath = path;
        traces.recording->Enable(manager());
        return true;
    }

    bool StopTrace(std::string& error)
    {
        Traces& traces = PlayerTraces();
        if (traces.recording == nullptr)
            return error = "trace-stop: no trace is being recorded (trace-start PATH)", false;
        // Taking the recording out of its slot first frees the slot even when writing fails: the
        // caller gets the error, those events are gone, and a new trace can be started.
        std::unique_ptr<LowLevel::InputEventTrace> recording = std::move(traces.recording);
        recording->Disable();
        try
        {
            recording->WriteTo(traces.recordingPath);
        }
        catch (const std::exception& failure)
        {
            return error = "trace-stop: " + traces.recordingPath + ": " + failure.what(), false;
        }
        return true;
    }

    bool PlayTrace(const std::string& path, std::function<void(int32_t)> finished, std::string& error)
    {
        Traces& traces = PlayerTraces();
        if (!exists())
            return error = "trace-play: the input package does not run in this bundle", false;
        // A finished replay stays in its slot until the next play or Shutdown, so a filled slot
        // alone does not mean that a trace is playing.
        if (traces.replay != nullptr && !traces.replay->isFinished())
            return error = "trace-play: a trace is playing", false;
        auto trace = std::make_unique<LowLevel::InputEventTrace>();
        try
        {
            // Read into a local trace, so a file that is refused leaves the slots as they were.
            trace->ReadFrom(path);
        }
        catch (const std::exception& failure)
        {
            return error = "trace-play: " + path + ": " + failure.what(), false;
        }
        InputManager& input = manager();
        traces.replay.reset();
        traces.played = std::move(trace);
        traces.replay = std::make_unique<LowLevel::ReplayController>(*traces.played, input);
        std::vector<InputDevice*> taken;
        try
        {
            for (const LowLevel::InputEventTrace::DeviceInfo& info : traces.played->deviceInfos())
            {
                // With recorded devices 5 and 7 of one layout and the manager holding 5 and 9 of
                // it, 5 maps to 5, and 7 finds no device of its id and takes 9. A third recorded
                // device of that layout would get a new one.
                InputDevice* device = PlaybackDeviceFor(input, info, taken);
                taken.push_back(device);
                traces.replay->MapDevice(info.deviceId, device->deviceId());
            }
        }
        catch (const std::exception& failure)
        {
            // Same order as in Shutdown: the replay before its trace. Devices already added for
            // the trace stay in the manager.
            traces.replay.reset();
            traces.played.reset();
            return error = "trace-play: " + path + ": " + failure.what(), false;
        }
        LowLevel::ReplayController* replay = traces.replay.get();
        // Set before playing starts, so the end cannot be missed. The callback holds a plain
        // pointer because the replay that calls it is the object it points to.
        replay->SetFinishedCallback(
            [replay, finished]
            {
                if (finished)
                    finished(replay->eventsPlayed());
            });
        replay->PlayFrameByFrame();
        return true;
    }
} // namespace KolviEngine::InputSystem::InputPackage

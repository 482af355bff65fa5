// The environment sensors: each one value, written by a state event of its own format and read
// back through the device's accessor, and each class's current device.
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace environment_sensor_tests
{
    using namespace KolviEngine::InputSystem;

    // Puts one state event for the device in a buffer of its own and runs a Dynamic update with
    // it, so the value can be read as soon as this returns. value must point to at least size
    // bytes.
    void Send(InputManager& manager, InputDevice& device, const void* value, uint32_t size)
    {
        LowLevel::InputEventBuffer events;
        // The payload starts at kStateOffset, so a 4-byte float needs kStateOffset + 4 bytes.
        const uint32_t total = LowLevel::StateEvent::kStateOffset + size;
        LowLevel::InputEvent* event = events.AllocateEvent(total);
        *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, total, device.deviceId(), 1.0);
        auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
        // Taken from the device itself, so one helper serves sensors of different formats.
        stateEvent->stateFormat = device.stateBlock().format;
        std::memcpy(stateEvent->state(), value, size);
        manager.Update(InputUpdateType::Dynamic, events);
    }

    // The pointer to member lets one body serve sensor classes whose controls have different
    // names. The sensor is added and removed here, so a call leaves no device behind.
    template <class TSensor> float ReadAxis(InputManager& manager, const char* layout, AxisControl* TSensor::*control)
    {
        auto& sensor = dynamic_cast<TSensor&>(manager.AddDevice(layout));
        const float value = 42.5f;
        Send(manager, sensor, &value, sizeof(value));
        EXPECT_TRUE((sensor.*control)->noisy()) << layout;
        sensor.MakeCurrent();
        EXPECT_EQ(TSensor::current(), &sensor) << layout;
        // Read before the removal, so the caller gets a plain float and no reference to a removed
        // device.
        const float read = (sensor.*control)->ReadValue();
        manager.RemoveDevice(sensor);
        EXPECT_EQ(TSensor::current(), nullptr) << layout;
        return read;
    }

    TEST(EnvironmentSensors, EachReadsItsOneValue)
    {
        InputManager manager;
        EXPECT_FLOAT_EQ(ReadAxis(manager, "LightSensor", &LightSensor::lightLevel), 42.5f);
        EXPECT_FLOAT_EQ(ReadAxis(manager, "PressureSensor", &PressureSensor::atmosphericPressure), 42.5f);
        EXPECT_FLOAT_EQ(ReadAxis(manager, "ProximitySensor", &ProximitySensor::distance), 42.5f);
        EXPECT_FLOAT_EQ(ReadAxis(manager, "HumiditySensor", &HumiditySensor::relativeHumidity), 42.5f);
        EXPECT_FLOAT_EQ(ReadAxis(manager, "AmbientTemperatureSensor", &AmbientTemperatureSensor::ambientTemperature),
                        42.5f);

        auto& magnetic = dynamic_cast<MagneticFieldSensor&>(manager.AddDevice("MagneticFieldSensor"));
        // Three different values, one negative: reading x or z in place of y, or losing the sign,
        // would fail the check.
        const float field[3] = {1, -2, 3};
        Send(manager, magnetic, field, sizeof(field));
        EXPECT_FLOAT_EQ(magnetic.magneticField->ReadValue().y, -2.0f);

        auto& steps = dynamic_cast<StepCounter&>(manager.AddDevice("StepCounter"));
        // An integer control: the event carries the four bytes of an int32_t, not a float.
        const int32_t count = 1234;
        Send(manager, steps, &count, sizeof(count));
        EXPECT_EQ(steps.stepCounter->ReadValue(), 1234);
        EXPECT_EQ(steps.displayName(), "Step Counter");
    }
} // namespace environment_sensor_tests

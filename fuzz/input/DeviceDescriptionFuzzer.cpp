// Fuzzes device descriptions as the native back end announces them: the input is read as a
// description's JSON and rated by matchers with field, expression and capability patterns.
// Refusals of the text (argument errors) are fine outcomes; anything else escaping, a crash
// or undefined behaviour is a finding.
#include "input/Devices/InputDeviceMatcher.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace KolviEngine::InputSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    InputDeviceDescription description;
    try
    {
        description = InputDeviceDescription::FromJson(text);
    }
    catch (const std::invalid_argument&)
    {
        return 0;
    }
    static const InputDeviceMatcher matchers[] = {
        InputDeviceMatcher().WithInterface("Linux").WithDeviceClass("Gamepad"),
        InputDeviceMatcher().WithProduct("[Pp]ad.*").WithCapability("controllerType", int32_t(1)),
        InputDeviceMatcher().WithCapability("usages[]", std::string("GamePad")).WithCapability("vendor/id", 4.5),
    };
    for (const InputDeviceMatcher& matcher : matchers)
        (void)matcher.MatchPercentage(description);
    (void)description.ToString();
    (void)InputDeviceDescription::FromJson(description.ToJson());
    return 0;
}

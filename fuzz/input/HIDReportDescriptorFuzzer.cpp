// HID report descriptors come from devices: any bytes must parse, refuse or throw the
// package's own errors, within the element bound.
#include "input/HID/HIDDescriptor.h"
#include "input/Utilities/InputErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KolviEngine::InputSystem;
    HID::HIDDeviceDescriptor descriptor;
    try
    {
        if (HID::ParseReportDescriptor(data, size, descriptor) && descriptor.elements.size() > HID::kMaxHIDElements)
            std::abort();
        for (const HID::HIDElementDescriptor& e : descriptor.elements)
            (void)(e.minFloatValue() + e.maxFloatValue());
    }
    catch (const NotImplementedException&)
    {
    }
    return 0;
}

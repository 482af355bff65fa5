// HID report descriptors come from devices: any bytes must parse, refuse or throw the
// package's own errors, within the element bound; what parses must survive its JSON form and
// make a layout the layout reader takes (or refuses with its own errors).
#include "input/HID/HIDDescriptor.h"
#include "input/HID/HIDSupport.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"

#include <stdexcept>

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
        if (descriptor.elements.size() != HID::FromJson(HID::ToJson(descriptor)).elements.size())
            std::abort();
        const std::string layout = HID::HIDLayoutBuilder{"Fuzzed", descriptor, "HID", "HID"}.Build("HID::Fuzzed");
        try
        {
            Layouts::InputControlLayout::FromJson(layout);
        }
        catch (const std::logic_error&)
        {
        }
    }
    catch (const NotImplementedException&)
    {
    }
    return 0;
}

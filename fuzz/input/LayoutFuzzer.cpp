// Fuzzes layout JSON as the input package reads it: the input is registered as a layout in a
// collection that already holds a base layout and the built-in ones, loaded (merged with its
// base), written back as JSON and read again, and built into a device with its control tree and
// state layout; then the same text is registered as an override of the layouts it names and the
// base layout is loaded and built with it. Refusals
// (argument, invalid-operation, not-supported and not-implemented errors, missing layouts)
// are fine outcomes; anything else escaping, a crash or undefined behaviour is a finding.
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/InputDeviceBuilder.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace KolviEngine::InputSystem::Layouts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        KolviEngine::InputSystem::RegisterBuiltInControlClasses();
        InputControlLayoutCollection collection;
        KolviEngine::InputSystem::BuiltInLayouts::RegisterAll(collection);
        collection.RegisterLayout(R"({"name":"Base","format":"BASE","controls":[
            {"name":"x","layout":"Button","bit":0},{"name":"b","layout":"Button","variants":"A;B"}]})");
        const InternedString name = collection.RegisterLayout(text);
        if (std::shared_ptr<InputControlLayout> layout = collection.TryLoadLayout(name))
        {
            int32_t index = 0;
            (void)layout->FindControlIncludingArrayElements("x12", index);
            KolviEngine::InputSystem::InputDeviceBuilder builder(collection);
            std::unique_ptr<KolviEngine::InputSystem::InputDevice> device = builder.Build(name);
            (void)device->TryGetChildControl("x");
            (void)InputControlLayout::FromJson(layout->ToJson());
        }
    }
    catch (const std::logic_error&)
    {
    }
    catch (const LayoutNotFoundException&)
    {
    }
    try
    {
        InputControlLayoutCollection collection;
        KolviEngine::InputSystem::BuiltInLayouts::RegisterAll(collection);
        collection.RegisterLayout(R"({"name":"Base","format":"BASE","controls":[
            {"name":"x","layout":"Button","bit":0},{"name":"b","layout":"Button","variants":"A;B"}]})");
        collection.RegisterLayoutOverride(text, "FuzzedOverride");
        KolviEngine::InputSystem::InputDeviceBuilder builder(collection);
        (void)builder.Build(InternedString("Base"));
    }
    catch (const std::logic_error&)
    {
    }
    catch (const LayoutNotFoundException&)
    {
    }
    return 0;
}

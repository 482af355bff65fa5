// Fuzzes action assets as the input package reads them from ".inputactions" text: the input
// is loaded into an asset, written back and read again, then resolved against a gamepad and a
// keyboard and enabled, so bindings, interactions, processors and composites named by the
// text are all built, and each action's bindings give their display texts (paths read through
// the layouts, composites through their formats). Refusals (argument, invalid-operation, not-supported, format errors)
// are fine outcomes; anything else escaping, a crash or undefined behaviour is a finding.
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Devices/InputManager.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace KolviEngine::InputSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(text);
        const std::string written = asset->ToJson();
        if (InputActionAsset::FromJson(written)->ToJson() != written)
            __builtin_trap();
        InputManager manager;
        manager.AddDevice("Gamepad");
        manager.AddDevice("Keyboard");
        asset->Enable();
        for (InputActionMap* map : asset->actionMaps())
            for (InputAction* action : map->actions())
                (void)action->controls();
        asset->Disable();
        for (InputActionMap* map : asset->actionMaps())
            for (InputAction* action : map->actions())
                (void)InputActionRebinding::GetBindingDisplayString(*action, DisplayStringOptions::DontOmitDevice);
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}

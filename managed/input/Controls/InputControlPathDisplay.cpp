// The display text of a control path: the names a person reads ("Space [Keyboard]",
// "Left Stick/X"), from a control when there is one, else from the layouts.
#include "input/Controls/InputControlPath.h"

#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"

#include <string>
#include <vector>

namespace KolviEngine::InputSystem::InputControlPath
{
    namespace
    {
        // One component's parts, unescaped.
        struct DisplayComponent
        {
            std::string layout;
            std::vector<std::string> usages;
            std::string displayName;
            std::string name;
        };

        // Splits at "/" outside of "<...>", "{...}" and "#(...)"; a "\" keeps the next
        // character as it is.
        std::vector<DisplayComponent> SplitForDisplay(std::string_view path)
        {
            std::vector<DisplayComponent> components;
            size_t i = 0;
            while (i < path.size())
            {
                if (path[i] == '/')
                {
                    // A trailing slash ends the loop here, so "a/" gives one component. A doubled
                    // slash gives an empty component between its neighbours.
                    ++i;
                    if (i == path.size())
                        break;
                }
                DisplayComponent component;
                auto readUntil = [&](char terminator, std::string& into)
                {
                    while (i < path.size() && path[i] != terminator)
                    {
                        // The escaped character is appended without being tested as a terminator.
                        // A backslash at the very end of the path has nothing to protect and is
                        // kept as text.
                        if (path[i] == '\\' && i + 1 < path.size())
                            ++i;
                        into += path[i++];
                    }
                    // Closing brackets are consumed, but a "/" is left in place for the outer
                    // loop, which uses it to step to the next component.
                    if (i < path.size() && terminator != '/')
                        ++i;
                };
                if (i < path.size() && path[i] == '<')
                    ++i, readUntil('>', component.layout);
                // Parts are recognised only in this order: layout, usages, display name, name. A
                // "<" or "{" that comes after the name has begun is read as part of the name.
                while (i < path.size() && path[i] == '{')
                {
                    ++i;
                    component.usages.emplace_back();
                    readUntil('}', component.usages.back());
                }
                // Both characters are needed, so a "#" without "(" stays in the name.
                if (i + 1 < path.size() && path[i] == '#' && path[i + 1] == '(')
                    i += 2, readUntil(')', component.displayName);
                readUntil('/', component.name);
                components.push_back(std::move(component));
            }
            return components;
        }

        // Gives null for a missing manager, an empty name or a load that throws, so a layout that
        // cannot be loaded costs only its nicer name and the caller falls back to the raw text.
        std::shared_ptr<Layouts::InputControlLayout> LoadForDisplay(const std::string& name)
        {
            InputManager* manager = InputManager::current();
            if (manager == nullptr || name.empty())
                return nullptr;
            try
            {
                return manager->layouts().TryLoadLayout(InternedString(name));
            }
            catch (const std::exception&)
            {
                return nullptr;
            }
        }
    } // namespace

    std::string ToHumanReadableString(std::string_view path, HumanReadableStringOptions options, InputControl* control)
    {
        // Receives the two outputs that this overload's caller does not want.
        std::optional<std::string> deviceLayoutName;
        std::optional<std::string> controlPath;
        return ToHumanReadableString(path, deviceLayoutName, controlPath, options, control);
    }

    std::string ToHumanReadableString(std::string_view path, std::optional<std::string>& deviceLayoutName,
                                      std::optional<std::string>& controlPath, HumanReadableStringOptions options,
                                      InputControl* control)
    {
        // Cleared before the first return, so values left from an earlier call never survive an
        // empty path.
        deviceLayoutName.reset();
        controlPath.reset();
        if (path.empty())
            return {};
        const bool omitDevice = (int32_t(options) & int32_t(HumanReadableStringOptions::OmitDevice)) != 0;
        const bool shortNames = (int32_t(options) & int32_t(HumanReadableStringOptions::UseShortNames)) != 0;
        if (control != nullptr)
        {
            // The path is first resolved starting from the control; if that finds nothing, the
            // control itself is used when the path matches it. If both fail, the text comes from
            // the layouts below.
            InputControl* found = TryFindControl(*control, path);
            if (found == nullptr && Matches(path, *control))
                found = control;
            if (found != nullptr)
            {
                std::string text = found->displayName();
                if (shortNames && !found->shortDisplayName().empty())
                    text = found->shortDisplayName();
                InputDevice* device = found->device();
                if (!omitDevice && device != nullptr)
                    text += " [" + device->displayName() + "]";
                // Filled in even with OmitDevice, which affects only the text.
                if (device != nullptr)
                {
                    deviceLayoutName = device->layout();
                    // Cuts off the device's path and the slash after it: "/Keyboard/space" becomes
                    // "space". When the device itself was found there is nothing to cut, and
                    // controlPath stays unset.
                    if (found != device)
                        controlPath = found->path().substr(device->path().size() + 1);
                }
                return text;
            }
        }

        const std::vector<DisplayComponent> components = SplitForDisplay(path);
        // Happens for a path that is just "/", which is returned unchanged.
        if (components.empty())
            return std::string(path);
        std::string deviceText;
        // Layout of the previous component, in which the current name is looked up. It is null for
        // the first component, so a name there is shown as written.
        std::shared_ptr<Layouts::InputControlLayout> layout;
        std::string text;
        std::string relative;
        for (size_t c = 0; c < components.size(); ++c)
        {
            const DisplayComponent& component = components[c];
            std::vector<std::string> pieces;
            if (component.name == "*")
                pieces.emplace_back("Any");
            std::string usages;
            for (const std::string& usage : component.usages)
                usages += (usages.empty() ? "" : " or ") + usage;
            if (!usages.empty())
                pieces.push_back(usages);
            std::shared_ptr<Layouts::InputControlLayout> own = LoadForDisplay(component.layout);
            if (!component.layout.empty())
                pieces.push_back(own != nullptr && !own->storedDisplayName.empty() ? own->storedDisplayName
                                                                                   : component.layout);
            // A layout written in the component itself wins; the layout of the item found below is
            // loaded only when this is null.
            std::shared_ptr<Layouts::InputControlLayout> next = own;
            if (!component.name.empty() && component.name != "*")
            {
                std::string nameText = component.name;
                int32_t arrayIndex = -1;
                const Layouts::ControlItem* item =
                    layout != nullptr ? layout->FindControlIncludingArrayElements(component.name, arrayIndex) : nullptr;
                if (item != nullptr)
                {
                    const std::string& display =
                        shortNames && !item->shortDisplayName.empty() ? item->shortDisplayName : item->displayName;
                    // For element 3 of an array item "touch" displayed as "Touch", the text is
                    // "Touch 3" while the relative path gets "touch3".
                    if (!display.empty())
                        nameText = arrayIndex >= 0 ? display + " " + std::to_string(arrayIndex) : display;
                    relative += (relative.empty() ? "" : "/") + item->name.ToString() +
                                (arrayIndex >= 0 ? std::to_string(arrayIndex) : "");
                    if (next == nullptr)
                        next = LoadForDisplay(item->layout.ToString());
                }
                else if (c > 0)
                    relative.clear();
                pieces.push_back(nameText);
            }
            if (!component.displayName.empty())
                pieces.push_back("\"" + component.displayName + "\"");
            std::string piece;
            for (const std::string& part : pieces)
                piece += (piece.empty() ? "" : " ") + part;
            // The first component is held back as the device text, to be put in brackets at the
            // end. The layout name is returned as written in the path, not as its display name.
            if (c == 0)
            {
                deviceText = piece;
                if (!component.layout.empty())
                    deviceLayoutName = component.layout;
            }
            else if (!piece.empty())
                text += (text.empty() ? "" : "/") + piece;
            layout = next;
        }
        if (!relative.empty())
            controlPath = relative;
        // Brackets are used only behind control text: "<Keyboard>" alone gives the bare device
        // name.
        if (!omitDevice && !deviceText.empty())
            text += text.empty() ? deviceText : " [" + deviceText + "]";
        // With OmitDevice, a path of only a device leaves no text, so the path itself is returned
        // instead of an empty string.
        return text.empty() ? std::string(path) : text;
    }
} // namespace KolviEngine::InputSystem::InputControlPath

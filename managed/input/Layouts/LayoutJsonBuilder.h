#pragma once
// A control layout assembled in code (the generated HID and XR layouts), written out as the
// JSON the layout reader takes, so that it goes through the same checks as every other layout.
// Unset fields are left out and take the base layout's (or the reader's) defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem::Layouts
{
    struct LayoutJsonBuilder
    {
        struct ControlBuilder
        {
            std::string name;
            std::string layout;
            std::string displayName;
            std::string format;
            std::string parameters;
            std::string processors;
            std::vector<std::string> usages;
            std::optional<int32_t> offset;
            std::optional<int32_t> bit;
            std::optional<int32_t> sizeInBits;
            std::optional<int32_t> defaultState;

            ControlBuilder& WithUsages(std::vector<std::string> names)
            {
                usages = std::move(names);
                return *this;
            }
        };

        std::string name;
        std::string displayName;
        std::string type;
        std::string extendsLayout;
        std::string stateFormat;
        bool updateBeforeRender = false;
        std::vector<ControlBuilder> controls;

        ControlBuilder& AddControl(std::string controlName)
        {
            controls.push_back(ControlBuilder{});
            controls.back().name = std::move(controlName);
            return controls.back();
        }
        std::string ToJson() const;
    };
} // namespace KolviEngine::InputSystem::Layouts

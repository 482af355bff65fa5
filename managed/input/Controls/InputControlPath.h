#pragma once
// Control paths: "/" separated components, each "<layout>", any number of "{usage}",
// "#(display name)" and a name, with "*" wildcards in names and "\" escaping a character
// ("<Gamepad>/leftStick/x", "/gamepad1/{Submit}", "<Keyboard>/*"). Names, usages and layouts
// compare ignoring case. Searches walk a control tree from a given control; Matches asks
// whether a control's chain from its device matches a path. Failed matches never throw.
#include "input/Controls/InputControl.h"
#include "input/Controls/PackedControlList.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    namespace Layouts
    {
        class InputControlLayoutCollection;
    }

    namespace InputControlPath
    {
        enum class PathComponentType
        {
            Name,
            DisplayName,
            Usage,
            Layout,
        };

        // The parent's path, "/" and the name; without parent "/" and the name.
        std::string Combine(InputControl* parent, std::string_view path);
        // One element of `path` from indexInPath against `text` from indexInComponent. On
        // success indexInPath moves past the element; on failure it is unchanged.
        bool MatchPathComponent(std::string_view text, std::string_view path, size_t& indexInPath,
                                PathComponentType type, size_t indexInComponent = 0);
        bool PathComponentCanYieldMultipleMatches(std::string_view path, size_t indexInPath);

        // The first component is matched against `control` itself.
        InputControl* TryFindControl(InputControl& control, std::string_view path, size_t indexInPath = 0);
        size_t TryFindControls(InputControl& control, std::string_view path, size_t indexInPath,
                               std::vector<InputControl*>& matches);
        // Every match, in a list of the caller's own.
        std::vector<InputControl*> FindControls(InputControl& control, std::string_view path, size_t indexInPath = 0);
        // The matches of the class TControl appended to a packed list, in match order; the
        // number added. ArgumentNullException naming the control, then the path.
        template <class TControl>
        int32_t FindControls(InputControl* control, std::string_view path, size_t indexInPath,
                             PackedControlList<TControl>& controls)
        {
            if (control == nullptr)
                throw ArgumentNullException("control");
            if (path.data() == nullptr)
                throw ArgumentNullException("path");
            const int32_t before = controls.Count();
            std::vector<InputControl*> matches;
            TryFindControls(*control, path, indexInPath, matches);
            for (InputControl* match : matches)
                if (auto* typed = dynamic_cast<TControl*>(match))
                    controls.Add(typed);
            return controls.Count() - before;
        }
        // The first component is matched against the control's direct children.
        InputControl* TryFindChild(InputControl& control, std::string_view path, size_t indexInPath = 0);

        // ArgumentNullException for an empty path. True when the control's chain from its
        // device matches the leading components (later ones are not examined).
        bool Matches(std::string_view path, InputControl& control);
        // True when the whole path matches the control or one of its ancestors.
        bool MatchesPrefix(std::string_view path, InputControl& control);
        // The first component's layout, "*" for a wildcard device, none otherwise.
        std::optional<std::string> TryGetDeviceLayout(std::string_view path);
        std::vector<std::string> TryGetDeviceUsages(std::string_view path);
        // The layout of the control a path designates, from the layouts (no device needed):
        // a last component that is only a layout names it; otherwise the device layout's items
        // are searched component by component (layout, usages and name, "*" wildcards, no
        // display names). None when the path says nothing, when nothing matches and when
        // matches disagree; "*" for a wildcard below the device. ArgumentNullException for an
        // empty path, NotImplementedException for a wildcard device.
        std::optional<std::string> TryGetControlLayout(std::string_view path);
        // Ignoring case, with "*" skipping up to the next character of the element (to the
        // end when it ends the element); both wholly consumed.
        bool ComparePathElementToString(std::string_view element, std::string_view text);
        // "<deviceLayout>", "{usage}" for each of the device's usages, "/" and the control's
        // path below its device. ArgumentNullException for no control or an empty layout.
        std::string BuildPath(InputControl* control, std::string_view deviceLayout);

        enum class HumanReadableStringOptions : int32_t
        {
            None = 0,
            OmitDevice = 1 << 1,
            UseShortNames = 1 << 2,
        };
        // What a person reads for a path: with a control the path finds from it (or that it
        // matches), its display name and "[device]"; otherwise the layouts' display names of
        // each component ("Space [Keyboard]", "Left Stick [Gamepad]"). The outputs give the
        // device's layout and the control's path below the device where known. An empty path
        // gives an empty text; a path nothing can be said of, itself.
        std::string ToHumanReadableString(std::string_view path,
                                          HumanReadableStringOptions options = HumanReadableStringOptions::None,
                                          InputControl* control = nullptr);
        std::string ToHumanReadableString(std::string_view path, std::optional<std::string>& deviceLayoutName,
                                          std::optional<std::string>& controlPath,
                                          HumanReadableStringOptions options = HumanReadableStringOptions::None,
                                          InputControl* control = nullptr);

        // Layout components match a control's layout or any of its base layouts, which come from
        // this collection (the input manager's; none: the control's own layout only).
        void SetLayoutCollection(Layouts::InputControlLayoutCollection* layouts);
    } // namespace InputControlPath
} // namespace KolviEngine::InputSystem

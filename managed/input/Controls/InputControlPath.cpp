#include "input/Controls/InputControlPath.h"

#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <cctype>

namespace KolviEngine::InputSystem::InputControlPath
{
    namespace
    {
        Layouts::InputControlLayoutCollection* s_Layouts = nullptr;

        char LowerChar(char c)
        {
            return char(std::tolower(static_cast<unsigned char>(c)));
        }

        bool EqualsIgnoringCase(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (LowerChar(a[i]) != LowerChar(b[i]))
                    return false;
            return true;
        }

        bool IsTerminator(char c, PathComponentType type)
        {
            return (c == ')' && type == PathComponentType::DisplayName) ||
                   (c == '}' && type == PathComponentType::Usage) || (c == '>' && type == PathComponentType::Layout);
        }

        // Does the layout or one of its bases match the layout element at index?
        bool MatchLayout(const InternedString& layout, std::string_view path, size_t& index)
        {
            InternedString current = layout;
            for (int guard = 0; !current.isEmpty() && guard < 64; ++guard)
            {
                if (MatchPathComponent(current.ToString(), path, index, PathComponentType::Layout))
                    return true;
                if (s_Layouts == nullptr)
                    break;
                current = s_Layouts->GetBaseLayoutName(current);
            }
            return false;
        }

        InputControl* MatchControl(InputControl& control, std::string_view path, size_t index,
                                   std::vector<InputControl*>* matches);

        InputControl* MatchAmongChildren(InputControl& control, std::string_view path, size_t index,
                                         std::vector<InputControl*>* matches)
        {
            const bool multiple = matches != nullptr && PathComponentCanYieldMultipleMatches(path, index);
            InputControl* first = nullptr;
            for (InputControl* child : control.children())
            {
                if (child == nullptr)
                    continue;
                InputControl* found = MatchControl(*child, path, index, matches);
                if (found != nullptr)
                {
                    if (first == nullptr)
                        first = found;
                    if (!multiple)
                        break;
                }
            }
            return first;
        }

        InputControl* MatchAmongRootUsages(InputControl& device, std::string_view path, size_t index,
                                           std::vector<InputControl*>* matches)
        {
            // "{usage}" right below a device: the device's usage table names the control.
            InputDevice* asDevice = dynamic_cast<InputDevice*>(&device);
            if (asDevice == nullptr)
                throw NotImplementedException("usage components below controls that are not devices");
            if (index + 1 >= path.size())
                throw ArgumentException("path '" + std::string(path) + "' ends inside a usage");
            const size_t usageStart = index + 1;
            InputControl* first = nullptr;
            for (InputControl* control : asDevice->allControls())
            {
                if (control == nullptr)
                    continue;
                for (const InternedString& usage : control->usages())
                {
                    size_t next = usageStart;
                    if (!MatchPathComponent(usage.ToString(), path, next, PathComponentType::Usage))
                        continue;
                    InputControl* found = nullptr;
                    if (next >= path.size())
                    {
                        found = control;
                        if (matches != nullptr)
                            matches->push_back(control);
                    }
                    else if (path[next] == '/')
                        found = MatchAmongChildren(*control, path, next + 1, matches);
                    if (found != nullptr && first == nullptr)
                        first = found;
                    if (found != nullptr && matches == nullptr)
                        return first;
                    break;
                }
            }
            return first;
        }

        InputControl* MatchControl(InputControl& control, std::string_view path, size_t index,
                                   std::vector<InputControl*>* matches)
        {
            if (index < path.size() && path[index] == '<')
            {
                ++index;
                if (!MatchLayout(control.internedLayout(), path, index))
                    return nullptr;
            }
            while (index < path.size() && path[index] == '{')
            {
                ++index;
                bool matched = false;
                for (const InternedString& usage : control.usages())
                    if (MatchPathComponent(usage.ToString(), path, index, PathComponentType::Usage))
                    {
                        matched = true;
                        break;
                    }
                if (!matched)
                    return nullptr;
            }
            if (index + 1 < path.size() && path[index] == '#' && path[index + 1] == '(')
            {
                index += 2;
                if (!MatchPathComponent(control.displayName(), path, index, PathComponentType::DisplayName))
                    return nullptr;
            }
            if (index < path.size() && path[index] != '/')
            {
                bool matched = MatchPathComponent(control.name(), path, index, PathComponentType::Name);
                if (!matched && control.device() != nullptr)
                    for (const InternedString& alias : control.aliases())
                        if (MatchPathComponent(alias.ToString(), path, index, PathComponentType::Name))
                        {
                            matched = true;
                            break;
                        }
                if (!matched)
                    return nullptr;
                if (index < path.size() && path[index] == '*')
                    ++index;
            }
            if (index >= path.size())
            {
                if (matches != nullptr)
                    matches->push_back(&control);
                return &control;
            }
            if (path[index] != '/')
                return nullptr;
            ++index;
            if (index >= path.size())
            {
                if (matches != nullptr)
                    matches->push_back(&control);
                return &control;
            }
            if (path[index] == '{')
                return MatchAmongRootUsages(control, path, index, matches);
            return MatchAmongChildren(control, path, index, matches);
        }

        struct ParsedPathComponent
        {
            std::string_view layout;
            std::vector<std::string_view> usages;
            std::string_view name;
            std::string_view displayName;
            bool hasLayout = false;
            bool hasDisplayName = false;
        };

        std::string_view ParseComponentPart(std::string_view path, size_t& index, char terminator)
        {
            const size_t start = index;
            while (index < path.size() && path[index] != terminator)
                ++index;
            std::string_view part = path.substr(start, index - start);
            if (index < path.size() && terminator != '/')
                ++index;
            return part;
        }

        bool MoveToNextComponent(std::string_view path, size_t& index, ParsedPathComponent& component)
        {
            component = ParsedPathComponent();
            if (index >= path.size())
                return false;
            if (path[index] == '/')
            {
                ++index;
                if (index >= path.size())
                    return false;
            }
            const size_t start = index;
            if (path[index] == '<')
            {
                ++index;
                component.layout = ParseComponentPart(path, index, '>');
                component.hasLayout = true;
            }
            while (index < path.size() && path[index] == '{')
            {
                ++index;
                component.usages.push_back(ParseComponentPart(path, index, '}'));
            }
            if (index + 1 < path.size() && path[index] == '#' && path[index + 1] == '(')
            {
                index += 2;
                component.displayName = ParseComponentPart(path, index, ')');
                component.hasDisplayName = true;
            }
            if (index < path.size() && path[index] != '/')
                component.name = ParseComponentPart(path, index, '/');
            return index > start;
        }

        bool LayoutOrBaseEquals(const InternedString& layout, std::string_view expected)
        {
            InternedString current = layout;
            for (int guard = 0; !current.isEmpty() && guard < 64; ++guard)
            {
                if (EqualsIgnoringCase(current.ToString(), expected))
                    return true;
                if (s_Layouts == nullptr)
                    break;
                current = s_Layouts->GetBaseLayoutName(current);
            }
            return false;
        }

        bool ComponentMatches(const ParsedPathComponent& component, InputControl& control)
        {
            if (component.hasLayout && !LayoutOrBaseEquals(control.internedLayout(), component.layout))
                return false;
            for (std::string_view usage : component.usages)
            {
                bool found = false;
                for (const InternedString& own : control.usages())
                    if (EqualsIgnoringCase(own.ToString(), usage))
                        found = true;
                if (!found)
                    return false;
            }
            if (!component.name.empty() && component.name != "*" && !EqualsIgnoringCase(control.name(), component.name))
                return false;
            if (component.hasDisplayName && !EqualsIgnoringCase(control.displayName(), component.displayName))
                return false;
            return true;
        }

        bool MatchChain(std::string_view path, size_t& index, InputControl& control, InputControl* stopAt)
        {
            if (control.parent() != nullptr && &control != stopAt)
                if (!MatchChain(path, index, *control.parent(), stopAt))
                    return false;
            ParsedPathComponent component;
            if (!MoveToNextComponent(path, index, component))
                return false;
            return ComponentMatches(component, control);
        }
    } // namespace

    std::string Combine(InputControl* parent, std::string_view path)
    {
        if (parent == nullptr)
        {
            if (path.empty())
                return {};
            if (path.front() == '/')
                return std::string(path);
            return "/" + std::string(path);
        }
        if (path.empty())
            return parent->path();
        return parent->path() + "/" + std::string(path);
    }

    bool MatchPathComponent(std::string_view text, std::string_view path, size_t& indexInPath, PathComponentType type,
                            size_t indexInComponent)
    {
        size_t pi = indexInPath;
        size_t ci = indexInComponent;
        while (true)
        {
            if (pi >= path.size() || path[pi] == '/')
            {
                if (ci != text.size())
                    return false;
                indexInPath = pi;
                return true;
            }
            char c = path[pi];
            if (IsTerminator(c, type))
            {
                if (ci != text.size())
                    return false;
                indexInPath = pi + 1;
                return true;
            }
            if (c == '*')
            {
                while (true)
                {
                    size_t next = pi + 1;
                    if (MatchPathComponent(text, path, next, type, ci))
                    {
                        indexInPath = next;
                        return true;
                    }
                    if (ci >= text.size())
                    {
                        indexInPath = pi;
                        return true;
                    }
                    ++ci;
                }
            }
            if (c == '\\' && pi + 1 < path.size())
                c = path[++pi];
            if (ci >= text.size() || LowerChar(c) != LowerChar(text[ci]))
                return false;
            ++pi;
            ++ci;
        }
    }

    bool PathComponentCanYieldMultipleMatches(std::string_view path, size_t indexInPath)
    {
        for (size_t i = indexInPath; i < path.size() && path[i] != '/'; ++i)
            if (path[i] == '*' || path[i] == '<')
                return true;
        return false;
    }

    InputControl* TryFindControl(InputControl& control, std::string_view path, size_t indexInPath)
    {
        if (indexInPath < path.size() && path[indexInPath] == '/')
            ++indexInPath;
        // Nothing left to match ("/" or an empty path) finds nothing.
        if (indexInPath >= path.size())
            return nullptr;
        return MatchControl(control, path, indexInPath, nullptr);
    }

    size_t TryFindControls(InputControl& control, std::string_view path, size_t indexInPath,
                           std::vector<InputControl*>& matches)
    {
        const size_t before = matches.size();
        if (indexInPath < path.size() && path[indexInPath] == '/')
            ++indexInPath;
        if (indexInPath >= path.size())
            return 0;
        MatchControl(control, path, indexInPath, &matches);
        return matches.size() - before;
    }

    std::vector<InputControl*> FindControls(InputControl& control, std::string_view path, size_t indexInPath)
    {
        std::vector<InputControl*> matches;
        TryFindControls(control, path, indexInPath, matches);
        return matches;
    }

    InputControl* TryFindChild(InputControl& control, std::string_view path, size_t indexInPath)
    {
        // Each child is where a path is matched from: a leading slash is skipped there, where
        // matching among the children would take it for the step down to their own controls.
        for (InputControl* child : control.children())
            if (child != nullptr)
                if (InputControl* found = TryFindControl(*child, path, indexInPath))
                    return found;
        return nullptr;
    }

    bool Matches(std::string_view path, InputControl& control)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        size_t index = 0;
        return MatchChain(path, index, control, nullptr);
    }

    bool MatchesPrefix(std::string_view path, InputControl& control)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        for (InputControl* current = &control; current != nullptr; current = current->parent())
        {
            size_t index = 0;
            if (MatchChain(path, index, *current, nullptr) && index >= path.size())
                return true;
        }
        return false;
    }

    std::optional<std::string> TryGetDeviceLayout(std::string_view path)
    {
        size_t index = 0;
        ParsedPathComponent component;
        if (!MoveToNextComponent(path, index, component))
            return std::nullopt;
        if (component.hasLayout)
            return std::string(component.layout);
        if (component.name == "*")
            return std::string("*");
        return std::nullopt;
    }

    std::vector<std::string> TryGetDeviceUsages(std::string_view path)
    {
        size_t index = 0;
        ParsedPathComponent component;
        std::vector<std::string> usages;
        if (MoveToNextComponent(path, index, component))
            for (std::string_view usage : component.usages)
                usages.emplace_back(usage);
        return usages;
    }

    bool ComparePathElementToString(std::string_view element, std::string_view text)
    {
        size_t e = 0;
        size_t t = 0;
        while (e < element.size())
        {
            if (element[e] == '*')
            {
                if (e + 1 == element.size())
                    return true;
                // Skip up to the first following occurrence of the next character, and take it.
                const char next = LowerChar(element[e + 1]);
                while (t < text.size() && LowerChar(text[t]) != next)
                    ++t;
                if (t == text.size())
                    return false;
                e += 2;
                ++t;
                continue;
            }
            if (t == text.size() || LowerChar(element[e]) != LowerChar(text[t]))
                return false;
            ++e;
            ++t;
        }
        return t == text.size();
    }

    namespace
    {
        bool ItemMatches(const Layouts::ControlItem& item, const ParsedPathComponent& component)
        {
            if (component.hasLayout && !ComparePathElementToString(component.layout, item.layout.ToString()))
                return false;
            for (std::string_view usage : component.usages)
                if (std::none_of(item.usages.begin(), item.usages.end(),
                                 [&](const InternedString& own)
                                 { return ComparePathElementToString(usage, own.ToString()); }))
                    return false;
            return component.name.empty() || ComparePathElementToString(component.name, item.name.ToString());
        }

        // Walks the items of `layout` that match the component at `index`; at the last
        // component each match's layout is a candidate. False when two candidates differ.
        bool CollectControlLayouts(Layouts::InputControlLayoutCollection& layouts,
                                   const Layouts::InputControlLayout& layout, std::string_view path, size_t index,
                                   std::optional<std::string>& candidate, int depth)
        {
            ParsedPathComponent component;
            if (layout.controls == nullptr || depth > 32 || !MoveToNextComponent(path, index, component))
                return true;
            const bool last = index >= path.size() || (path[index] == '/' && index + 1 == path.size());
            for (const Layouts::ControlItem& item : *layout.controls)
            {
                if (!ItemMatches(item, component))
                    continue;
                if (last)
                {
                    if (candidate && !EqualsIgnoringCase(*candidate, item.layout.ToString()))
                        return false;
                    candidate = item.layout.ToString();
                    continue;
                }
                const std::shared_ptr<Layouts::InputControlLayout> child = layouts.FindOrLoadLayout(item.layout, false);
                if (child != nullptr && !CollectControlLayouts(layouts, *child, path, index, candidate, depth + 1))
                    return false;
            }
            return true;
        }
    } // namespace

    std::optional<std::string> TryGetControlLayout(std::string_view path)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        if (path.find('/', 1) == std::string_view::npos)
            return std::nullopt;
        const std::string_view last = path.substr(path.rfind('/') + 1);
        if (last.size() >= 2 && last.front() == '<' && last.back() == '>' && last.find('>') == last.size() - 1)
            return std::string(last.substr(1, last.size() - 2));
        size_t index = 0;
        ParsedPathComponent device;
        MoveToNextComponent(path, index, device);
        if (!device.hasLayout && device.name == "*")
            throw NotImplementedException("a path whose device is a wildcard has no control layout to look up");
        if (!device.hasLayout)
            return std::nullopt;
        ParsedPathComponent next;
        size_t afterDevice = index;
        if (!MoveToNextComponent(path, afterDevice, next))
            return std::nullopt;
        if (next.name == "*" && !next.hasLayout && next.usages.empty() && !next.hasDisplayName)
            return std::string("*");
        if (s_Layouts == nullptr)
            return std::nullopt;
        const auto held = s_Layouts->CacheRef();
        const std::shared_ptr<Layouts::InputControlLayout> layout =
            s_Layouts->FindOrLoadLayout(InternedString(device.layout), false);
        if (layout == nullptr)
            return std::nullopt;
        std::optional<std::string> candidate;
        if (!CollectControlLayouts(*s_Layouts, *layout, path, index, candidate, 0))
            return std::nullopt;
        return candidate;
    }

    std::string BuildPath(InputControl* control, std::string_view deviceLayout)
    {
        if (control == nullptr)
            throw ArgumentNullException("control");
        if (deviceLayout.empty())
            throw ArgumentNullException("deviceLayout");
        InputDevice* device = control->device();
        std::string path = "<" + std::string(deviceLayout) + ">";
        if (device != nullptr)
            for (const InternedString& usage : device->usages())
                path += "{" + usage.ToString() + "}";
        path += "/";
        const std::string& own = control->path();
        if (device != nullptr && control != device && own.size() > device->path().size())
            path += own.substr(device->path().size() + 1);
        return path;
    }

    void SetLayoutCollection(Layouts::InputControlLayoutCollection* layouts)
    {
        s_Layouts = layouts;
    }
} // namespace KolviEngine::InputSystem::InputControlPath

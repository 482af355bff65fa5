/*
 * Compares, masks and hashes input bindings, and picks the control scheme that best fits a set of
 * devices. The text helpers fold case byte by byte and read lists separated by semicolons; binding
 * masks and comparisons are built on them. For schemes, PickDevicesFrom gives each requirement at
 * most one control and scores the outcome, and FindControlSchemeForDevices keeps the candidate
 * with the highest score. MatchResult then answers from its requirement and control lists, which
 * run in parallel by index. Equality and hash functions have to change together, or equal objects
 * would hash differently.
 */
#include "input/Actions/InputBinding.h"

#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/SingleOrList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

namespace KolviEngine::InputSystem
{
    namespace ActionText
    {
        // Has to fold exactly as EqualsIgnoringCase does, since texts that compare equal must hash
        // equal.
        int32_t HashIgnoringCase(std::string_view text)
        {
            // FNV-1a over the folded bytes.
            uint32_t hash = 2166136261u;
            for (char c : text)
                hash = (hash ^ uint32_t(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
            // An empty text hashes to 0 instead of the start value, so an unset field brings no
            // bits of its own into a combined hash.
            return text.empty() ? 0 : int32_t(hash);
        }

        bool EqualsIgnoringCase(std::string_view a, std::string_view b)
        {
            // The size test comes first because std::equal takes its length from the first range
            // alone and would read past a shorter second one.
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                      [](char x, char y) {
                                                          // tolower is undefined for negative values, which a
                                                          // plain char above 127 can be, hence the casts.
                                                          // Folding goes byte by byte, so multi-byte
                                                          // characters are not folded as whole letters.
                                                          return std::tolower(static_cast<unsigned char>(x)) ==
                                                                 std::tolower(static_cast<unsigned char>(y));
                                                      });
        }

        // Tries each element of the first list against the whole second list. With "a;b" and
        // "B;c", "a" meets "B" and "c" without success, then "b" equals "B" and the answer is
        // true. Elements are not trimmed, so a space beside a separator counts as part of the
        // element.
        bool ListsHaveCommonElement(std::string_view first, std::string_view second, char separator)
        {
            size_t start = 0;
            // The bound includes the size itself: after a trailing separator start equals the size
            // and yields one empty element. After the last element start is size + 1, which ends
            // the loop. An empty list never enters it.
            while (start <= first.size() && !first.empty())
            {
                size_t end = first.find(separator, start);
                if (end == std::string_view::npos)
                    end = first.size();
                const std::string_view element = first.substr(start, end - start);
                size_t otherStart = 0;
                // Empty elements are skipped here, so "a;" and ";b" do not count as sharing the
                // empty text.
                while (!element.empty() && otherStart <= second.size() && !second.empty())
                {
                    size_t otherEnd = second.find(separator, otherStart);
                    if (otherEnd == std::string_view::npos)
                        otherEnd = second.size();
                    if (EqualsIgnoringCase(element, second.substr(otherStart, otherEnd - otherStart)))
                        return true;
                    otherStart = otherEnd + 1;
                }
                start = end + 1;
            }
            return false;
        }

        // Builds a random version 4 identifier as 36 characters: 32 lower-case hex digits in
        // groups of 8-4-4-4-12.
        std::string NewId()
        {
            // One generator per thread, seeded on that thread's first call, so concurrent callers
            // need no lock.
            static thread_local std::mt19937_64 generator{std::random_device{}()};
            const uint64_t high = generator();
            const uint64_t low = generator();
            uint8_t bytes[16];
            for (int i = 0; i < 8; ++i)
            {
                // Highest byte first: i = 0 shifts by 56, i = 7 by 0.
                bytes[i] = uint8_t(high >> (56 - 8 * i));
                bytes[8 + i] = uint8_t(low >> (56 - 8 * i));
            }
            // Only the upper four bits are replaced, so the third group of the text starts with 4.
            // In byte 8 the top two bits become 10, so the fourth group starts with 8, 9, a or b.
            bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40); // version 4
            bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
            static const char kHex[] = "0123456789abcdef";
            std::string text;
            for (int i = 0; i < 16; ++i)
            {
                // The index counts bytes, two digits each: hyphens before bytes 4, 6, 8 and 10
                // fall after digits 8, 12, 16 and 20.
                if (i == 4 || i == 6 || i == 8 || i == 10)
                    text += '-';
                text += kHex[bytes[i] >> 4];
                text += kHex[bytes[i] & 0xF];
            }
            return text;
        }

        // Reduces an identifier to 32 lower-case hex digits, so that spellings differing in case,
        // hyphens or enclosing braces compare equal. None for anything else, the empty text
        // included.
        std::optional<std::string> NormalizeId(std::string_view text)
        {
            // Both braces must be present to be dropped; a single one stays and fails the hex test
            // below.
            if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
                text = text.substr(1, text.size() - 2);
            std::string digits;
            for (char c : text)
            {
                // Hyphens are passed over wherever they stand; their positions are not checked.
                if (c == '-')
                    continue;
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    return std::nullopt;
                digits += char(std::tolower(static_cast<unsigned char>(c)));
            }
            if (digits.size() != 32)
                return std::nullopt;
            return digits;
        }

        std::optional<std::string> StandardId(std::string_view text)
        {
            std::optional<std::string> digits = NormalizeId(text);
            if (!digits)
                return std::nullopt;
            // Inserted from the back, so that each insertion leaves the offsets still to come
            // unchanged. Going forward, the hyphen at 8 would push the second one's place from 12
            // to 13.
            for (size_t hyphen : {20u, 16u, 12u, 8u})
                digits->insert(hyphen, 1, '-');
            return digits;
        }
    } // namespace ActionText

    using ActionText::EqualsIgnoringCase;
    using ActionText::HashIgnoringCase;
    using ActionText::ListsHaveCommonElement;

    // In the initialisers the name inside std::move is the parameter, the one outside the member.
    // The id is not set here.
    InputBinding::InputBinding(std::string path, std::string action, std::string groups, std::string processors,
                               std::string interactions, std::string name)
        : name(std::move(name)), path(std::move(path)), interactions(std::move(interactions)),
          processors(std::move(processors)), groups(std::move(groups)), action(std::move(action))
    {
    }

    std::string InputBinding::GetNameOfComposite() const
    {
        if (!isComposite())
            return {};
        // Parameters are cut off by the parse: an effective path of "2DVector(mode=1)" gives
        // "2DVector". An override therefore changes the reported name.
        return Utilities::NameAndParameters::Parse(effectivePath()).name;
    }

    InputBinding InputBinding::MaskByGroup(std::string group)
    {
        InputBinding mask;
        mask.groups = std::move(group);
        return mask;
    }

    InputBinding InputBinding::MaskByGroups(const std::vector<std::string>& groups)
    {
        InputBinding mask;
        for (const std::string& group : groups)
        {
            // Skipping empty names avoids stray separators: "A", "" and "B" give "A;B". If no name
            // is left, groups stays empty, and Matches does not test an empty field.
            if (group.empty())
                continue;
            mask.groups += (mask.groups.empty() ? "" : ";") + group;
        }
        return mask;
    }

    // This object is the mask: each of its fields that is empty is left untested, and the others
    // must all agree with the binding. Paths are compared as stored, without overrides, unlike
    // operator==, which takes the effective ones. Fields may be lists, where one common element is
    // enough.
    bool InputBinding::Matches(const InputBinding& binding, MatchOptions options) const
    {
        if (!path.empty() && (binding.path.empty() || !ListsHaveCommonElement(path, binding.path, ';')))
            return false;
        if (!action.empty() && (binding.action.empty() || !ListsHaveCommonElement(action, binding.action, ';')))
            return false;
        if (!groups.empty())
        {
            // A binding without groups fails a group mask unless the caller passes
            // EmptyGroupsMatchAny; one that has groups must share one with the mask whatever the
            // options.
            if (!binding.groups.empty())
            {
                if (!ListsHaveCommonElement(groups, binding.groups, ';'))
                    return false;
            }
            else if ((int32_t(options) & int32_t(MatchOptions::EmptyGroupsMatchAny)) == 0)
                return false;
        }
        if (id.empty())
            return true;
        const std::optional<std::string> mine = ActionText::NormalizeId(id);
        const std::optional<std::string> theirs = ActionText::NormalizeId(binding.id);
        // A malformed id in the mask throws, but only once path, action and groups have agreed; a
        // malformed or empty id in the binding is merely no match.
        if (!mine)
            throw FormatException("binding id '" + id + "' is no identifier");
        return theirs && *mine == *theirs;
    }

    // Two bindings are equal when they act alike: overrides count through the effective values,
    // while name and id are left out. Groups are compared as one text here, so "A;B" differs from
    // "B;A".
    bool operator==(const InputBinding& a, const InputBinding& b)
    {
        return EqualsIgnoringCase(a.effectivePath(), b.effectivePath()) &&
               EqualsIgnoringCase(a.effectiveInteractions(), b.effectiveInteractions()) &&
               EqualsIgnoringCase(a.effectiveProcessors(), b.effectiveProcessors()) &&
               EqualsIgnoringCase(a.groups, b.groups) && EqualsIgnoringCase(a.action, b.action);
    }

    namespace
    {
        // Wraps around as 32-bit arithmetic does, without signed overflow.
        int32_t Mix(int32_t hash, int32_t next)
        {
            return int32_t(uint32_t(hash ^ next) * 397u);
        }
    } // namespace

    // Covers the same five fields as operator==, folded the same way. The multiplication in Mix
    // makes the position of a field matter, so swapping the texts of two fields normally changes
    // the hash.
    int32_t InputBinding::GetHashCode() const
    {
        int32_t hash = Mix(0, HashIgnoringCase(effectivePath()));
        hash = Mix(hash, HashIgnoringCase(effectiveInteractions()));
        hash = Mix(hash, HashIgnoringCase(effectiveProcessors()));
        hash = Mix(hash, HashIgnoringCase(groups));
        return hash ^ HashIgnoringCase(action);
    }

    // Action "fire" with path "p" and groups "PC" gives "fire:p[PC]"; empty action or groups leave
    // out their punctuation too.
    std::string InputBinding::ToString() const
    {
        std::string text;
        if (!action.empty())
            text += action + ":";
        text += effectivePath();
        if (!groups.empty())
            text += "[" + groups + "]";
        return text;
    }

    InputControlScheme::InputControlScheme(std::string schemeName, std::vector<DeviceRequirement> requirements,
                                           std::string group)
        : deviceRequirements(std::move(requirements))
    {
        // Checked here because SetNameAndBindingGroup takes an empty name without complaint.
        if (schemeName.empty())
            throw ArgumentNullException("name");
        SetNameAndBindingGroup(std::move(schemeName), std::move(group));
    }

    void InputControlScheme::SetNameAndBindingGroup(std::string schemeName, std::string group)
    {
        name = std::move(schemeName);
        if (group.empty())
        {
            // A group derived from the name must not hold the list separator: "PC;Mac" becomes
            // "PCMac", where the raw name would be read as two groups. A group given by the caller
            // is stored unchanged.
            group = name;
            group.erase(std::remove(group.begin(), group.end(), ';'), group.end());
        }
        bindingGroup = std::move(group);
    }

    // One requirement that finds a control on the device is enough, optional or not, and
    // alternatives are not treated specially. Requirements with an empty path are passed over, so
    // a scheme without any paths supports no device.
    bool InputControlScheme::SupportsDevice(InputDevice& device) const
    {
        for (const DeviceRequirement& requirement : deviceRequirements)
            if (!requirement.controlPath.empty() && InputControlPath::TryFindControl(device, requirement.controlPath))
                return true;
        return false;
    }

    std::string InputControlScheme::DeviceRequirement::ToString() const
    {
        if (controlPath.empty())
            return "DeviceRequirement";
        return controlPath + (isOptional() ? " (optional)" : " (required)");
    }

    int32_t InputControlScheme::DeviceRequirement::GetHashCode() const
    {
        // std::hash is case-sensitive and differs between standard libraries, so this value is for
        // use within a run and not for storing.
        const uint32_t path = uint32_t(std::hash<std::string>()(controlPath));
        uint32_t hash = (path * 397u) ^ uint32_t(m_Flags);
        hash = (hash * 397u) ^ path;
        return int32_t((hash * 397u) ^ uint32_t(isOptional()));
    }

    int32_t InputControlScheme::GetHashCode() const
    {
        // Requirements enter by their number alone, since operator== accepts them in a different
        // order and the hash must not depend on it.
        const int32_t hash = Mix(Mix(HashIgnoringCase(name), 0), HashIgnoringCase(bindingGroup));
        return hash ^ int32_t(deviceRequirements.size());
    }

    InputControlScheme::MatchResult::Match InputControlScheme::MatchResult::Enumerator::Current() const
    {
        // Tested before indexing so that a badly placed enumerator raises
        // InvalidOperationException, not the ArgumentOutOfRangeException of operator[].
        if (m_Index < 0 || m_Index >= m_Result->count())
            throw InvalidOperationException("the enumerator stands before the first or past the last requirement");
        return (*m_Result)[m_Index];
    }

    InputDevice* InputControlScheme::MatchResult::Match::device() const
    {
        // Null for a requirement that took no control, for instance an alternative that was not
        // needed.
        InputControl* taken = control();
        return taken != nullptr ? taken->device() : nullptr;
    }

    InputControlScheme::MatchResult::Match InputControlScheme::MatchResult::operator[](int32_t index) const
    {
        if (index < 0 || index >= count())
            throw ArgumentOutOfRangeException("requirement " + std::to_string(index) + " is outside the " +
                                              std::to_string(count()) + " requirements of the match");
        // The match points into this result's own lists, so it must not be used after the result
        // is gone.
        return Match{index, &m_Requirements, &m_Controls};
    }

    // Each device once, in the order of the requirements that took its controls. Empty for an
    // unsuccessful match, even if some requirements did find controls.
    std::vector<InputDevice*> InputControlScheme::MatchResult::devices() const
    {
        std::vector<InputDevice*> found;
        if (!isSuccessfulMatch())
            return found;
        for (InputControl* control : m_Controls)
            if (control != nullptr && std::find(found.begin(), found.end(), control->device()) == found.end())
                found.push_back(control->device());
        return found;
    }

    // Goes through the requirements once, in order, each taking the first free control it finds.
    // Nothing is given back later, so the order of requirements and devices can decide the
    // outcome. A requirement marked OR continues the chain of the one before it, and a chain needs
    // just one match.
    InputControlScheme::MatchResult InputControlScheme::PickDevicesFrom(const DeviceSource& devices,
                                                                        InputDevice* favoredDevice) const
    {
        MatchResult result;
        if (deviceRequirements.empty())
        {
            // Below the 1.0 that a single satisfied requirement brings, so a scheme that asks for
            // nothing loses to one whose request was met.
            result.m_Score = 0.5f;
            return result;
        }
        InputManager* manager = InputManager::current();
        bool missingRequired = false;
        bool missingOptional = false;
        // The chain of alternatives the current requirement belongs to.
        bool chainMatched = false;
        bool chainHasRequired = false;
        // Where the favoured device stands (the count when it is not in the collection).
        int32_t favoredAt = devices.count;
        if (favoredDevice != nullptr)
            for (int32_t j = 0; j < devices.count; ++j)
                if (devices[j] == favoredDevice)
                {
                    favoredAt = j;
                    break;
                }
        for (size_t i = 0; i < deviceRequirements.size(); ++i)
        {
            const DeviceRequirement& requirement = deviceRequirements[i];
            // The first requirement opens a chain even when it is marked OR, as there is nothing
            // before it to be an alternative to.
            if (i == 0 || !requirement.isOR())
            {
                chainMatched = false;
                chainHasRequired = false;
            }
            // One required member makes the whole chain required.
            chainHasRequired = chainHasRequired || !requirement.isOptional();
            InputControl* taken = nullptr;
            // An empty path is satisfied without a device: it scores 1.0, and its entry in the
            // control list stays null.
            if (!chainMatched && requirement.controlPath.empty())
            {
                result.m_Score += 1.0f;
                chainMatched = true;
            }
            else if (!chainMatched)
            {
                for (int32_t j = 0; j < devices.count && taken == nullptr; ++j)
                {
                    // A favoured device from the collection changes places with the first one: for
                    // a, b, c with c favoured, the order tried is c, b, a.
                    InputDevice* device = favoredDevice == nullptr ? devices[j]
                                          : j == 0                 ? favoredDevice
                                          : j == favoredAt         ? devices[0]
                                                                   : devices[j];
                    if (device == nullptr)
                        continue;
                    InputControl* control = InputControlPath::TryFindControl(*device, requirement.controlPath);
                    // A control serves one requirement only. The test is on controls, not devices,
                    // so two requirements may still take different controls of one device.
                    if (control == nullptr || std::find(result.m_Controls.begin(), result.m_Controls.end(), control) !=
                                                  result.m_Controls.end())
                        continue;
                    taken = control;
                }
                if (taken != nullptr)
                {
                    chainMatched = true;
                    std::optional<int32_t> distance;
                    const std::optional<std::string> layout =
                        InputControlPath::TryGetDeviceLayout(requirement.controlPath);
                    // Without a manager or a layout in the path the distance stays unknown and the
                    // match scores a plain 1.0.
                    if (layout && !layout->empty() && manager != nullptr)
                        distance = manager->layouts().ComputeInheritanceDistance(InternedString(*layout),
                                                                                 taken->device()->internedLayout());
                    // Closer layouts score higher: distance 0 gives 2.0, distance 1 gives 1.5 and
                    // distance 3 gives 1.25. This lets a scheme written for the exact device beat
                    // one written for a base layout.
                    result.m_Score += distance ? 1.0f + 1.0f / float(std::abs(*distance) + 1) : 1.0f;
                }
            }
            // Pushed even when null, so that control i always belongs to requirement i.
            result.m_Controls.push_back(taken);
            // A chain is judged only at its last member, since a later alternative may still save
            // it. If A fails and its alternative B matches, nothing is missing.
            const bool chainEnds = i + 1 == deviceRequirements.size() || !deviceRequirements[i + 1].isOR();
            if (chainEnds && !chainMatched)
                (chainHasRequired ? missingRequired : missingOptional) = true;
        }
        // A missing required chain outweighs any number of missing optional ones.
        result.m_Result = missingRequired   ? MatchOutcome::MissingRequired
                          : missingOptional ? MatchOutcome::MissingOptional
                                            : MatchOutcome::AllSatisfied;
        result.m_Requirements = deviceRequirements;
        return result;
    }

    // Both outputs are written on every return: the winner and its match, or null and an empty
    // match with false. The scheme is a pointer to the candidate itself, so it is valid only as
    // long as that candidate is.
    bool InputControlScheme::FindControlSchemeForDevices(const DeviceSource& devices, const SchemeSource& schemes,
                                                         const InputControlScheme*& scheme, MatchResult& match,
                                                         InputDevice* mustIncludeDevice, bool allowIncompleteMatch)
    {
        const InputControlScheme* best = nullptr;
        MatchResult bestMatch;
        for (int32_t s = 0; s < schemes.count; ++s)
        {
            const InputControlScheme& candidate = *schemes[s];
            MatchResult result = candidate.PickDevicesFrom(devices, mustIncludeDevice);
            // An incomplete match is considered only on request, and then only if something in it
            // scored.
            if (!result.isSuccessfulMatch() && (!allowIncompleteMatch || result.m_Score <= 0.0f))
                continue;
            if (mustIncludeDevice != nullptr)
            {
                // devices() is empty for an unsuccessful match and for a scheme without
                // requirements, so neither passes this test when a device must be included.
                const std::vector<InputDevice*> used = result.devices();
                if (std::find(used.begin(), used.end(), mustIncludeDevice) == used.end())
                    continue;
            }
            // The comparison keeps the earlier scheme on equal scores, so the order of the schemes
            // breaks ties. The score alone ranks the candidates that got this far.
            if (best != nullptr && bestMatch.m_Score >= result.m_Score)
                continue;
            best = &candidate;
            bestMatch = std::move(result);
        }
        if (best == nullptr)
        {
            scheme = nullptr;
            match = MatchResult();
            return false;
        }
        scheme = best;
        match = std::move(bestMatch);
        return true;
    }

    const InputControlScheme* InputControlScheme::FindSchemeForDevices(const DeviceSource& devices,
                                                                       const SchemeSource& schemes,
                                                                       InputDevice* mustIncludeDevice,
                                                                       bool allowIncompleteMatch)
    {
        const InputControlScheme* scheme = nullptr;
        MatchResult match;
        return FindControlSchemeForDevices(devices, schemes, scheme, match, mustIncludeDevice, allowIncompleteMatch)
                   ? scheme
                   : nullptr;
    }

    // With one device on offer, a scheme that requires both a keyboard and a mouse comes out as
    // MissingRequired.
    const InputControlScheme* InputControlScheme::FindSchemeForDevice(InputDevice& device,
                                                                      const std::vector<InputControlScheme>& schemes)
    {
        const SingleOrList<InputDevice*, ReadOnlyArrayView<InputDevice*>> single(&device);
        return FindSchemeForDevices(single, schemes);
    }

    // Names and groups compare ignoring case, and requirements may stand in a different order:
    // keyboard then mouse equals mouse then keyboard.
    bool operator==(const InputControlScheme& a, const InputControlScheme& b)
    {
        if (!EqualsIgnoringCase(a.name, b.name) || !EqualsIgnoringCase(a.bindingGroup, b.bindingGroup) ||
            a.deviceRequirements.size() != b.deviceRequirements.size())
            return false;
        for (const auto& requirement : a.deviceRequirements)
            if (std::find(b.deviceRequirements.begin(), b.deviceRequirements.end(), requirement) ==
                b.deviceRequirements.end())
                return false;
        return true;
    }

    // A scheme "PC" with paths "a" and "b" gives "PC(a,b)"; whether a requirement is optional or
    // an alternative does not show.
    std::string InputControlScheme::ToString() const
    {
        if (name.empty())
            return "InputControlScheme";
        if (deviceRequirements.empty())
            return name;
        std::string text = name + "(";
        for (size_t i = 0; i < deviceRequirements.size(); ++i)
            text += (i == 0 ? "" : ",") + deviceRequirements[i].controlPath;
        return text + ")";
    }
} // namespace KolviEngine::InputSystem

/*
 * Fits a list of devices to control schemes. FindControlSchemeForDevices runs PickDevicesFrom once
 * per scheme; that walks the scheme's requirements in order, adds a RequirementScore for each
 * control it takes and settles one outcome for the whole scheme. RequirementScore asks
 * BaseDistance how far apart two layouts are, which reads the layouts of the current InputManager.
 * Nothing is kept here between calls.
 */
#include "input/Actions/InputControlSchemeMatch.h"

#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // Steps from `layout` up its base chain to `target`; none when it never gets there.
        std::optional<int32_t> BaseDistance(InternedString layout, const InternedString& target)
        {
            InputManager* manager = InputManager::current();
            // The cap of 64 steps ends the walk even if the registered base layouts form a loop.
            for (int32_t distance = 0; !layout.isEmpty() && distance < 64; ++distance)
            {
                if (layout == target)
                    return distance;
                // Without a manager no base can be looked up, so just an identical layout, at
                // distance 0, is recognised.
                if (manager == nullptr)
                    return std::nullopt;
                layout = manager->layouts().GetBaseLayoutName(layout);
            }
            return std::nullopt;
        }

        float RequirementScore(const std::string& path, const InputControl& control)
        {
            const std::optional<std::string> layout = InputControlPath::TryGetDeviceLayout(path);
            if (!layout || layout->empty() || *layout == "*")
                return 1.0f;
            const InternedString wanted(*layout);
            const InternedString deviceLayout = control.device()->internedLayout();
            std::optional<int32_t> distance = BaseDistance(deviceLayout, wanted);
            // The requirement may also name the more derived layout: a device whose layout is a
            // base of the wanted one scores by the same distance.
            if (!distance)
                distance = BaseDistance(wanted, deviceLayout);
            if (!distance)
                return 1.0f;
            // Distance 2 gives 1 + 1/3, about 1.33, so a nearer layout scores higher and a related
            // one stays above the plain 1.
            return 1.0f + 1.0f / float(std::abs(*distance) + 1);
        }
    } // namespace

    std::vector<InputDevice*> MatchResult::devices() const
    {
        std::vector<InputDevice*> result;
        if (!isSuccessfulMatch())
            return result;
        for (InputControl* control : m_Controls)
            if (control != nullptr && std::find(result.begin(), result.end(), control->device()) == result.end())
                result.push_back(control->device());
        return result;
    }

    namespace ControlSchemeMatching
    {
        MatchResult PickDevicesFrom(const InputControlScheme& scheme, const std::vector<InputDevice*>& devices,
                                    InputDevice* favoredDevice)
        {
            MatchResult result;
            const std::vector<InputControlScheme::DeviceRequirement>& requirements = scheme.deviceRequirements;
            if (requirements.empty())
            {
                // A scheme without requirements succeeds with 0.5, below the 1 or more that a
                // served requirement adds, so it loses to a scheme that is served.
                result.m_Score = 0.5f;
                return result;
            }
            result.m_Controls.reserve(requirements.size());
            bool missingRequired = false, missingOptional = false;
            bool chainMatched = false, chainHasRequired = false;
            for (size_t r = 0; r < requirements.size(); ++r)
            {
                const InputControlScheme::DeviceRequirement& requirement = requirements[r];
                // A requirement that is not OR opens a new chain: A, B, OR C makes the chains {A}
                // and {B, C}. The first requirement opens one whatever its isOR says.
                if (r == 0 || !requirement.isOR())
                {
                    chainMatched = false;
                    chainHasRequired = false;
                }
                // One non-optional member makes the whole chain required.
                chainHasRequired = chainHasRequired || !requirement.isOptional();
                InputControl* taken = nullptr;
                if (!chainMatched)
                {
                    if (requirement.controlPath.empty())
                    {
                        // An empty path asks for no particular control: the chain counts as
                        // served, with a null entry.
                        result.m_Score += 1.0f;
                        chainMatched = true;
                    }
                    else
                    {
                        const size_t count = devices.size();
                        for (size_t j = 0; j < count && taken == nullptr; ++j)
                        {
                            InputDevice* device = devices[j];
                            if (favoredDevice != nullptr)
                            {
                                // Swaps the favored device with the first: for the list A, B, F
                                // with F favored, the order tried is F, B, A.
                                if (j == 0)
                                    device = favoredDevice;
                                else if (devices[j] == favoredDevice)
                                    device = devices[0];
                            }
                            InputControl* control = InputControlPath::TryFindControl(*device, requirement.controlPath);
                            // Compared by control and not by device, so one device can serve two
                            // requirements through different controls.
                            if (control == nullptr || std::find(result.m_Controls.begin(), result.m_Controls.end(),
                                                                control) != result.m_Controls.end())
                                continue;
                            taken = control;
                        }
                        if (taken != nullptr)
                        {
                            result.m_Score += RequirementScore(requirement.controlPath, *taken);
                            chainMatched = true;
                        }
                    }
                }
                // Pushed even when null, also for members skipped after their chain was served, so
                // that m_Controls[r] belongs to requirements[r].
                result.m_Controls.push_back(taken);
                // A chain is judged at its last member, since a later alternative may still serve
                // it.
                const bool lastOfChain = r + 1 == requirements.size() || !requirements[r + 1].isOR();
                if (lastOfChain && !chainMatched)
                {
                    if (chainHasRequired)
                        missingRequired = true;
                    else
                        missingOptional = true;
                }
            }
            // A missing required chain outranks a missing optional one.
            result.m_Result = missingRequired   ? MatchOutcome::MissingRequired
                              : missingOptional ? MatchOutcome::MissingOptional
                                                : MatchOutcome::AllSatisfied;
            result.m_Requirements = requirements;
            return result;
        }

        std::optional<SchemeAndMatch> FindControlSchemeForDevices(const std::vector<InputDevice*>& devices,
                                                                  const std::vector<InputControlScheme>& schemes,
                                                                  InputDevice* mustIncludeDevice,
                                                                  bool allowIncompleteMatch)
        {
            std::optional<SchemeAndMatch> best;
            for (const InputControlScheme& scheme : schemes)
            {
                MatchResult match = PickDevicesFrom(scheme, devices, mustIncludeDevice);
                if (!match.isSuccessfulMatch() && (!allowIncompleteMatch || match.m_Score <= 0.0f))
                    continue;
                if (mustIncludeDevice != nullptr)
                {
                    // devices() is empty when a required device is missing, so with
                    // mustIncludeDevice only successful matches get past this test.
                    const std::vector<InputDevice*> used = match.devices();
                    if (std::find(used.begin(), used.end(), mustIncludeDevice) == used.end())
                        continue;
                }
                if (best && best->match.m_Score >= match.m_Score)
                    continue;
                // The scheme is copied, so the result does not depend on the list passed in.
                best = SchemeAndMatch{scheme, std::move(match)};
            }
            return best;
        }
    } // namespace ControlSchemeMatching
} // namespace KolviEngine::InputSystem

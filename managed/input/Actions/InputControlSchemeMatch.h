#pragma once
// Which devices serve a control scheme: each requirement of the scheme takes the first device
// that has a control on its path no earlier requirement took, and the match is scored by how
// closely the devices' layouts fit the requirements' layouts (an exact layout 2, a direct base
// 1.5, a path without a layout 1). Requirements chained by OR are served by any one member.
// The search over several schemes keeps the best score, the earlier scheme on a tie.
//
// Plain values; the controls are held by pointer and stay valid while their devices do.
// Thread of the input updates.

#include "input/Actions/InputBinding.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;

    enum class MatchOutcome : int32_t
    {
        AllSatisfied = 0,
        MissingRequired = 1,
        MissingOptional = 2,
    };

    struct MatchResult
    {
        MatchOutcome m_Result = MatchOutcome::AllSatisfied;
        float m_Score = 0.0f;
        // One entry per requirement, null where none was taken.
        std::vector<InputControl*> m_Controls;
        std::vector<InputControlScheme::DeviceRequirement> m_Requirements;

        bool isSuccessfulMatch() const { return m_Result != MatchOutcome::MissingRequired; }
        bool hasMissingRequiredDevices() const { return m_Result == MatchOutcome::MissingRequired; }
        bool hasMissingOptionalDevices() const { return m_Result == MatchOutcome::MissingOptional; }
        float score() const { return m_Score; }
        // The devices of the controls taken, each once, in requirement order; none for an
        // unsuccessful match.
        std::vector<InputDevice*> devices() const;
    };

    namespace ControlSchemeMatching
    {
        // A favored device is tried first, and the list's first device at its place.
        MatchResult PickDevicesFrom(const InputControlScheme& scheme, const std::vector<InputDevice*>& devices,
                                    InputDevice* favoredDevice = nullptr);

        struct SchemeAndMatch
        {
            InputControlScheme scheme;
            MatchResult match;
        };
        // None when no scheme serves. An incomplete match counts only with allowIncompleteMatch
        // and a score above 0; with mustIncludeDevice only matches using that device count.
        std::optional<SchemeAndMatch> FindControlSchemeForDevices(const std::vector<InputDevice*>& devices,
                                                                  const std::vector<InputControlScheme>& schemes,
                                                                  InputDevice* mustIncludeDevice = nullptr,
                                                                  bool allowIncompleteMatch = false);
    } // namespace ControlSchemeMatching
} // namespace KolviEngine::InputSystem

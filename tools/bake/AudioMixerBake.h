#pragma once
// Compiles an audio mixer asset of the content ("mixer") into its mixer constant:
//
//   "groups": [{"name", "parent" (a group named before; none for the first, the master),
//               "mute", "solo", "bypassEffects"}]
//   "effects": [{"name" (unique; by default the type's name), "group",
//                "type": "duck" | "receive" | "send" | "fader" | "lowpass" | "highpass" |
//                        "echo" | "plugin" | built-in unit number 1..999,
//                "target" (a send: the duck, receive or plug-in effect it feeds), "bypass",
//                "plugin" (a plug-in effect: its definition's name; "name" defaults to it),
//                "parameters" (a plug-in effect: [{"name", "default"}] in its order)}]
//   "snapshots": [{"name", "curve": "linear" | "smooth" | "squared" | "square root" |
//                  "step at start" | "step at end", "values": {"PARAMETER": value},
//                  "curves": {"PARAMETER": curve}}]
//   "startSnapshot": a snapshot name (the first by default)
//   "exposed": [{"name", "parameter"}]
//
// Parameters are named "GROUP/volume" (dB, 0), "GROUP/pitch" (1), "EFFECT/wet" (dB, 0; the
// send level of a send, the wet level of a unit effect) and "EFFECT/NAME" for an effect's
// own parameters (a plug-in's as listed; the duck's "Threshold", "Ratio", "Attack Time", "Release Time",
// "Make-up Gain", "Knee", "Sidechain Mix"; the low-pass's "Cutoff", "Resonance"), each
// starting at its default; a snapshot sets what it names. Group GUIDs come from the mixer's
// and the group's names. Unknown names and kinds are bake errors naming the file and path.

#include "Modules/Audio/AudioMixerConstant.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

struct BakedMixer
{
    MixerConstant constant;
    std::vector<std::string> snapshotNames;
    int32_t startSnapshot = 0;
    std::vector<std::string> exposedNames;
};

// Throws BakeError.
BakedMixer BakeAudioMixer(const rapidjson::Value& mixer, const std::string& mixerName, const std::string& file,
                          const std::string& path);

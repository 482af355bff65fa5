#pragma once
// Compiles an animator controller asset of the content into the controller's constant:
//
//   "parameters": [{"name", "type": "float" | "int" | "bool" | "trigger", "default"}]
//   "layers": [{"name", "weight", "blending": "override" | "additive", "defaultState",
//               "states": [{"name", "clip", "speed", "speedParameter", "cycleOffset", "mirror",
//                           "writeDefaults", "iKOnFeet", "tag", "behaviours": [script class],
//                           "transitions"}],
//               "anyState": [transition]}]
//   transition: {"to", "conditions": [{"parameter", "mode", "threshold"}], "exitTime",
//                "duration", "fixedDuration", "offset", "interruption", "orderedInterruption",
//                "canTransitionToSelf"}
//
// Names become CRC-32 IDs (states by name and by "layer.state" path) and the string table
// keeps every name; clips become the controller's clip list. A missing state, parameter,
// clip or script, or a condition mode its parameter's kind has no meaning for, is a bake
// error naming the file and JSON path.

#include <rapidjson/document.h>

#include <functional>
#include <string>

class AnimatorController;
class AnimationClip;
class Object;

struct AnimatorControllerBakeContext
{
    std::string file;
    // The clip asset of that name, or null.
    std::function<AnimationClip*(const std::string& name)> findClip;
    // A behaviour asset running the script class (throws BakeError when there is none).
    std::function<Object*(const std::string& scriptClass, const std::string& path)> makeBehaviour;
};

// Throws BakeError.
void BakeAnimatorController(AnimatorController& controller, const rapidjson::Value& asset, const std::string& path,
                            const AnimatorControllerBakeContext& context);

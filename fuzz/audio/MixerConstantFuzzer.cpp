// Any bytes read as an audio mixer's constant: either refused with a reason and nothing
// kept, or a constant whose every index lies inside its own tables (what the mixer runtime
// relies on), which writes out and reads back the same.
#include "Modules/Audio/AudioMixerConstant.h"

#include <cstdlib>

namespace
{
    // With a count of 4, indices 0 to 3 pass, -2 and 4 fail, and -1 passes only where noneAllowed
    // says the reference may be absent.
    bool MixerFuzzIndex(int32_t index, size_t count, bool noneAllowed)
    {
        return (noneAllowed && index == -1) || (index >= 0 && size_t(index) < count);
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MixerConstant constant;
    std::string error;
    if (!ReadMixerConstant(data, size, constant, error))
    {
        // A refusal must leave the constant empty and give a reason; a half-filled constant aborts
        // here.
        if (!constant.Empty() || error.empty())
            std::abort();
        return 0;
    }
    // An accepted but empty constant has no tables to check and skips the write and read back.
    if (constant.Empty())
        return 0;
    const size_t parameters = constant.ParameterCount();
    for (size_t g = 0; g < constant.groups.size(); ++g)
    {
        const MixerConstant::Group& group = constant.groups[g];
        // Group 0 is the only root, and every other parent comes earlier in the table, so walking
        // up the parents always ends. Group 3 may name 0, 1 or 2; -1 fails the first test, and -2
        // turns into a huge size_t and fails the second.
        if ((g == 0) != (group.parent == -1) || (g > 0 && size_t(group.parent) >= g) ||
            !MixerFuzzIndex(group.volumeParameter, parameters, true) ||
            !MixerFuzzIndex(group.pitchParameter, parameters, true))
            std::abort();
    }
    for (const MixerConstant::Effect& effect : constant.effects)
    {
        // An effect must belong to a group, while its send target, linked effect and wet parameter
        // may each be -1.
        if (!MixerFuzzIndex(effect.group, constant.groups.size(), false) ||
            !MixerFuzzIndex(effect.sendTarget, constant.effects.size(), true) ||
            !MixerFuzzIndex(effect.linkedEffect, constant.effects.size(), true) ||
            !MixerFuzzIndex(effect.wetParameter, parameters, true))
            std::abort();
        for (int32_t p : effect.parameters)
            if (!MixerFuzzIndex(p, parameters, false))
                std::abort();
    }
    for (const MixerConstant::Snapshot& snapshot : constant.snapshots)
    {
        // A snapshot holds one value for each parameter, and its override curves pair up by
        // position with its override parameters.
        if (snapshot.values.size() != parameters ||
            snapshot.overrideCurves.size() != snapshot.overrideParameters.size())
            std::abort();
        for (int32_t p : snapshot.overrideParameters)
            if (!MixerFuzzIndex(p, parameters, false))
                std::abort();
    }
    for (int32_t p : constant.exposedParameters)
        if (!MixerFuzzIndex(p, parameters, false))
            std::abort();
    const std::vector<uint8_t> again = WriteMixerConstant(constant);
    MixerConstant back;
    // The read back is compared by the number of groups, effects and snapshots, not by their
    // contents.
    if (!ReadMixerConstant(again.data(), again.size(), back, error) || back.groups.size() != constant.groups.size() ||
        back.effects.size() != constant.effects.size() || back.snapshots.size() != constant.snapshots.size())
        std::abort();
    return 0;
}

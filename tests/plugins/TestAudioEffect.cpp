// The test audio effect plug-in: a shared object the player loads from a bundle's
// Data/Plugins. Its one effect, "Kolvi Test Gain", multiplies its input by its "Gain"
// parameter (0 to 4, 1 by default) and counts the blocks it processed in its own data.
#include "Modules/Audio/Public/AudioPluginInterface.h"

#include <cstdlib>

namespace
{
    struct TestGainData
    {
        float gain = 1.0f;
        unsigned long blocks = 0;
    };

    int TestGainCreate(AudioPluginEffectState* state)
    {
        state->effectData = new TestGainData();
        return 0;
    }

    int TestGainRelease(AudioPluginEffectState* state)
    {
        delete static_cast<TestGainData*>(state->effectData);
        state->effectData = nullptr;
        return 0;
    }

    int TestGainProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int length, int inChannels,
                        int outChannels)
    {
        TestGainData* data = static_cast<TestGainData*>(state->effectData);
        if (data == nullptr || inChannels != outChannels)
            return 1;
        for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
            out[i] = in[i] * data->gain;
        ++data->blocks;
        return 0;
    }

    int TestGainSetFloat(AudioPluginEffectState* state, int index, float value)
    {
        TestGainData* data = static_cast<TestGainData*>(state->effectData);
        if (data == nullptr || index != 0)
            return 1;
        data->gain = value < 0.0f ? 0.0f : value > 4.0f ? 4.0f : value;
        return 0;
    }

    int TestGainGetFloat(AudioPluginEffectState* state, int index, float* value, char*)
    {
        TestGainData* data = static_cast<TestGainData*>(state->effectData);
        if (data == nullptr || index != 0)
            return 1;
        if (value != nullptr)
            *value = data->gain;
        return 0;
    }

    AudioPluginParameterDefinition g_TestGainParameters[1] = {
        {"Gain", "x", "Linear gain applied to the input", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f, {}},
    };

    AudioPluginEffectDefinition g_TestGain = {
        sizeof(AudioPluginEffectDefinition),
        sizeof(AudioPluginParameterDefinition),
        kAudioPluginHostApiVersion,
        1,
        0,
        1,
        0,
        "Kolvi Test Gain",
        &TestGainCreate,
        &TestGainRelease,
        nullptr,
        &TestGainProcess,
        nullptr,
        g_TestGainParameters,
        &TestGainSetFloat,
        &TestGainGetFloat,
        nullptr,
    };
    AudioPluginEffectDefinition* g_TestDefinitions[1] = {&g_TestGain};
} // namespace

extern "C" __attribute__((visibility("default"))) int KolviAudioEffectDefinitions(void* definitions)
{
    *static_cast<AudioPluginEffectDefinition***>(definitions) = g_TestDefinitions;
    return 1;
}

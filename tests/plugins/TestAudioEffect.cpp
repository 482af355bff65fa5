// The test audio effect plug-in: a shared object the player loads from a bundle's
// Data/Plugins. "Kolvi Test Gain" multiplies its input by its "Gain" parameter (0 to 4, 1 by
// default) and counts the blocks it processed in its own data. "Kolvi Test Spatializer" (a
// spatializer) pans the mean of its input between left and right by where its source lies
// from the listener (the spatializer data's matrices): all right for a source on the
// listener's right axis, all left for one on the other side, both at 1/sqrt(2) straight ahead
// (equal power). "Kolvi Test Decoder" (an ambisonic decoder) renders the mean of its input
// into the right channel only, at the volume its ambisonic data gives.
#include "Modules/Audio/Public/AudioPluginInterface.h"

#include <cmath>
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
    int TestPanProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int length, int inChannels,
                       int outChannels)
    {
        const AudioPluginSpatializerData* data = static_cast<const AudioPluginSpatializerData*>(state->spatializerData);
        if (data == nullptr || inChannels != outChannels || inChannels < 2)
            return 1;
        // Column-major matrices: the listener's is its world-to-local one, so the source's
        // position (the fourth column of its own) taken through it lies in the listener's
        // space, where its right is +x.
        const float* l = data->listenerMatrix;
        const float* s = data->sourceMatrix;
        float rel[3];
        for (int r = 0; r < 3; ++r)
            rel[r] = l[r] * s[12] + l[4 + r] * s[13] + l[8 + r] * s[14] + l[12 + r];
        const float length2 = rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2];
        float pan = 0.0f;
        if (length2 > 1e-12f)
            pan = rel[0] / std::sqrt(length2);
        pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
        const float left = std::sqrt((1.0f - pan) * 0.5f), right = std::sqrt((1.0f + pan) * 0.5f);
        for (unsigned int f = 0; f < length; ++f)
        {
            float mean = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                mean += in[f * unsigned(inChannels) + unsigned(c)];
            mean /= float(inChannels);
            for (int c = 0; c < outChannels; ++c)
                out[f * unsigned(outChannels) + unsigned(c)] = c % 2 == 0 ? mean * left : mean * right;
        }
        return 0;
    }

    AudioPluginEffectDefinition g_TestPan = {
        sizeof(AudioPluginEffectDefinition),
        sizeof(AudioPluginParameterDefinition),
        kAudioPluginHostApiVersion,
        1,
        0,
        0,
        kAudioPluginSpatializer,
        "Kolvi Test Spatializer",
        nullptr,
        nullptr,
        nullptr,
        &TestPanProcess,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    int TestDecoderProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int length, int inChannels,
                           int outChannels)
    {
        const AudioPluginAmbisonicData* data = static_cast<const AudioPluginAmbisonicData*>(state->spatializerData);
        if (data == nullptr || inChannels != outChannels || inChannels < 2)
            return 1;
        const float volume = data->volume;
        for (unsigned int f = 0; f < length; ++f)
        {
            float mean = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                mean += in[f * unsigned(inChannels) + unsigned(c)];
            mean /= float(inChannels);
            for (int c = 0; c < outChannels; ++c)
                out[f * unsigned(outChannels) + unsigned(c)] = c % 2 == 1 ? mean * volume : 0.0f;
        }
        return 0;
    }

    AudioPluginEffectDefinition g_TestDecoder = {
        sizeof(AudioPluginEffectDefinition),
        sizeof(AudioPluginParameterDefinition),
        kAudioPluginHostApiVersion,
        1,
        0,
        0,
        kAudioPluginAmbisonicDecoder,
        "Kolvi Test Decoder",
        nullptr,
        nullptr,
        nullptr,
        &TestDecoderProcess,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    AudioPluginEffectDefinition* g_TestDefinitions[3] = {&g_TestGain, &g_TestPan, &g_TestDecoder};
} // namespace

extern "C" __attribute__((visibility("default"))) int KolviAudioEffectDefinitions(void* definitions)
{
    *static_cast<AudioPluginEffectDefinition***>(definitions) = g_TestDefinitions;
    return 3;
}

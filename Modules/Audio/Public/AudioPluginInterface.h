#pragma once
// The native audio effect plug-in interface: what a plug-in library exports and what the
// engine hands its callbacks. Plain C layout (a plug-in is built apart from the engine):
//
//   extern "C" int KolviAudioEffectDefinitions(void* definitions);
//
// stores an AudioPluginEffectDefinition** through `definitions` (an
// AudioPluginEffectDefinition***) and answers their count: the library's effect definitions,
// valid while it is loaded. Each effect instance gets one AudioPluginEffectState, zeroed,
// passed to every callback; a callback returns 0 on success.
//
// Sizes and offsets are fixed (checked below): definition 136 bytes, parameter definition 64,
// state 128 (its first 80 bytes are the structure size it announces).
#include <cstddef>
#include <cstdint>

struct AudioPluginEffectState;

enum AudioPluginEffectFlags : uint64_t
{
    kAudioPluginSideChainTarget = 1u << 0,
    kAudioPluginSpatializer = 1u << 1,
    // A spatializer that attenuates by distance itself: the source hands it its sound at
    // full level instead of attenuating first.
    kAudioPluginAppliesDistanceAttenuation = 1u << 2,
    // An ambisonic decoder: its state points at the engine's shared ambisonic record when it
    // is given no data of its own.
    kAudioPluginAmbisonicDecoder = 1u << 4,
};

typedef int (*AudioPluginCreateCallback)(AudioPluginEffectState* state);
typedef int (*AudioPluginReleaseCallback)(AudioPluginEffectState* state);
typedef int (*AudioPluginResetCallback)(AudioPluginEffectState* state);
typedef int (*AudioPluginProcessCallback)(AudioPluginEffectState* state, float* in, float* out, unsigned int length,
                                          int inChannels, int outChannels);
typedef int (*AudioPluginSetPositionCallback)(AudioPluginEffectState* state, unsigned int position);
typedef int (*AudioPluginSetFloatParameterCallback)(AudioPluginEffectState* state, int index, float value);
typedef int (*AudioPluginGetFloatParameterCallback)(AudioPluginEffectState* state, int index, float* value,
                                                    char* valueText);
typedef int (*AudioPluginGetFloatBufferCallback)(AudioPluginEffectState* state, const char* name, float* buffer,
                                                 int count);

struct AudioPluginParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint8_t reserved[4];
};

struct AudioPluginEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioPluginCreateCallback create;
    AudioPluginReleaseCallback release;
    AudioPluginResetCallback reset;
    AudioPluginProcessCallback process;
    AudioPluginSetPositionCallback setPosition;
    AudioPluginParameterDefinition* parameters;
    AudioPluginSetFloatParameterCallback setFloatParameter;
    AudioPluginGetFloatParameterCallback getFloatParameter;
    AudioPluginGetFloatBufferCallback getFloatBuffer;
};

// A spatializer's answer to the distance attenuation the source computed (`attenuationIn`,
// at `distance`): 0 with `*attenuationOut` set replaces it.
typedef int (*AudioPluginDistanceAttenuationCallback)(AudioPluginEffectState* state, float distance,
                                                      float attenuationIn, float* attenuationOut);

// What a spatializer effect (flag bit 1) is handed for its source and listener, filled by
// the source every frame: the listener's world-to-local and the source's local-to-world
// matrices (identity at creation), the source's spatial blend, reverb-zone mix, spread
// (degrees) and stereo pan, the plug-in's own attenuation callback (it may set it in
// create; null: none) and the source's distances. All zero at creation but the matrices.
struct AudioPluginSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioPluginDistanceAttenuationCallback distanceAttenuation;
    float minDistance;
    float maxDistance;
};
static_assert(sizeof(AudioPluginSpatializerData) == 160, "spatializer data layout");

// What an ambisonic decoder (flag bit 4) reads: the spatializer fields, the output's speaker
// count, the volume (1 at creation) and the decoder's parameter values (+infinity: not set).
struct AudioPluginAmbisonicData
{
    AudioPluginSpatializerData common;
    int32_t speakerCount;
    float volume;
    float* parameters;
    int32_t parameterCount;
    uint8_t reserved[12];
};
static_assert(sizeof(AudioPluginAmbisonicData) == 192, "ambisonic data layout");

// One record for the process, kept by the engine: the mixer's tick (frames mixed), its
// flags (bit 0 updated, bit 1 the player is paused), the output rate and block length.
struct AudioPluginHostRecord
{
    uint64_t tick;
    uint32_t flags;
    uint32_t sampleRate;
    uint32_t bufferSize;
};

struct AudioPluginEffectState
{
    uint32_t structSize; // 80
    uint32_t sampleRate;
    uint64_t currentTick;
    uint64_t previousTick;
    float* sideChainBuffer;
    void* effectData; // the plug-in's own data (it allocates it in create)
    uint32_t flags;   // bits 0-1 from the host record; bit 2 the group is muted; bit 3 side-chain target
    uint32_t reserved0;
    const AudioPluginHostRecord* hostRecord;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostApiVersion; // 0x10402
    void* callerContext;
    uint8_t reserved1[32];
    void* definitionHolder;
    void* dsp;
};

static_assert(sizeof(AudioPluginParameterDefinition) == 64, "parameter definition layout");
static_assert(offsetof(AudioPluginParameterDefinition, minimum) == 40, "parameter definition layout");
static_assert(sizeof(AudioPluginEffectDefinition) == 136, "effect definition layout");
static_assert(offsetof(AudioPluginEffectDefinition, name) == 32, "effect definition layout");
static_assert(offsetof(AudioPluginEffectDefinition, getFloatBuffer) == 128, "effect definition layout");
static_assert(sizeof(AudioPluginEffectState) == 128, "effect state layout");
static_assert(offsetof(AudioPluginEffectState, hostRecord) == 48, "effect state layout");
static_assert(offsetof(AudioPluginEffectState, callerContext) == 72, "effect state layout");
static_assert(offsetof(AudioPluginEffectState, definitionHolder) == 112, "effect state layout");

constexpr uint32_t kAudioPluginHostApiVersion = 0x10402;
constexpr const char kAudioPluginEntryName[] = "KolviAudioEffectDefinitions";
typedef int (*AudioPluginEntry)(void* definitions);

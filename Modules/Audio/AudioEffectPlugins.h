#pragma once
// Audio effect plug-ins: the definitions that loaded native plug-ins export
// (Public/AudioPluginInterface.h) become effects that mixers instantiate as custom units of
// the audio kit, each with its own effect state handed to the plug-in's callbacks on the
// kit's mixer thread.
//
// The host record (mixer tick, flags, output rate, block length) is written by the main
// thread and the mixer thread and read by every callback: it is published under a sequence
// count, and each effect reads a whole record into its own copy before a callback sees it.
//
// The player loads the plug-ins of its bundle (Data/Plugins/*.so, each exporting
// "KolviAudioEffectDefinitions") once, when audio first starts.
//
// Threads: refresh, instantiate and loading on the main thread; the units' callbacks on the
// kit's mixer thread.
#include "Modules/Audio/Public/AudioPluginInterface.h"

#include "platform/audiokit/Common.h"

#include <memory>
#include <string>
#include <vector>

namespace AudioPlugins
{
    // The host record as one whole (never torn).
    AudioPluginHostRecord ReadHostRecord();
    void PublishHostTick(uint64_t tick);
    void PublishHostSettings(uint32_t flags, uint32_t sampleRate, uint32_t bufferSize);

    // A definition copied out of its plug-in, with the kit's unit description built from it.
    struct EffectDefinitionHolder
    {
        AudioPluginEffectDefinition definition = {};
        std::vector<AudioPluginParameterDefinition> parameters;
        std::vector<std::string> descriptions;
    };

    struct Effect
    {
        std::shared_ptr<const EffectDefinitionHolder> holder;
        // A built-in unit type of the kit (0: the effect is a plug-in's).
        int32_t builtInType = 0;
        bool keep = false;
    };

    // Rebuilds the list from the loaded plug-ins: definitions already listed (same name) are
    // kept, new ones appended (a definition whose sizes or names do not hold is left out
    // with a warning), and effects no plug-in exports any more are dropped unless built in.
    // Without audio (disabled, or no kit system) the answer is empty and the list unchanged.
    const std::vector<Effect>& RefreshDefinitions();
    const std::vector<Effect>& GetEffects();
    // The listed plug-in effect of that name, or null.
    const Effect* FindEffect(const char* name);
    // Appends every listed effect whose definition flags intersect `mask`.
    void DefinitionsWithFlags(uint64_t mask, std::vector<const Effect*>& out);

    // A unit of the kit running the effect; null when the kit refuses it or the plug-in's
    // create fails. `sideChain` (block length × output channels floats) is zeroed around
    // processing for side-chain targets; `effectData` starts the state's effect data. A
    // spatializer's unit gets its own data (AudioPluginSpatializerData, made in the unit's
    // create, freed in its release); an ambisonic decoder with none points at the shared
    // ambisonic record. `spatializerData`, when given, receives what the state points at.
    // The unit's create, release, reset, read, set-position and parameter callbacks reach
    // the plug-in's with the state.
    ak::DSP* Instantiate(const Effect& effect, ak::System* system, float* sideChain, size_t sideChainLength,
                         void* callerContext, void* effectData = nullptr, void** spatializerData = nullptr);
    // The process's one ambisonic record (the audio manager's): the default data of
    // ambisonic decoders (identity matrices, two speakers, volume 1).
    AudioPluginAmbisonicData& SharedAmbisonicData();
    // Points a plug-in unit's state at the data its owner fills (an ambisonic decoder's).
    void SetSpatializerData(ak::DSP* dsp, void* data);
    // Sets or clears bit 2 (the group is muted) of a plug-in unit's effect state.
    void SetMutedFlag(ak::DSP* dsp, bool muted);
    // The effect state behind a plug-in unit (null for other units).
    const AudioPluginEffectState* StateOf(ak::DSP* dsp);

    // Loads every "*.so" of `folder` that exports the entry into the native plug-in list
    // (in name order); returns how many were added.
    int LoadPluginFolder(const std::string& folder);
    // The player's plug-ins: <data folder>/Plugins, once per process.
    void LoadBundlePlugins();
    // Forgets the list (tests, shutdown).
    void ClearDefinitions();
} // namespace AudioPlugins

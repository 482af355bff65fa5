/*
 * Lets native plug-ins supply audio effects: it collects their definitions, creates kit units from
 * them and forwards the kit's callbacks to the plug-in's functions. RefreshDefinitions copies each
 * valid definition into a shared holder, and Instantiate joins a holder with a fresh state that
 * becomes the unit's user data. Each callback finds its instance through that user data, and the
 * release callback destroys it. The mixer tick and the audio settings reach the instances through
 * one host record, written under a sequence count and copied into the state before processing. The
 * effect list and the set of live instances have no lock of their own and belong to the main
 * thread.
 */
#include "Modules/Audio/AudioEffectPlugins.h"

#include "Modules/Audio/AudioManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/GfxDevice/Plugins.h"

#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>

namespace
{
    // The host record under a sequence count: odd while a writer is inside. Writers come from
    // two threads (the mixer's tick, the main thread's settings): they take turns.
    struct PluginHostRecordCell
    {
        // The fields are atomics so that a reader may overlap a writer without a data race; the
        // sequence count tells the reader whether the values belong together.
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> tick{0};
        std::atomic<uint32_t> flags{0}, sampleRate{0}, bufferSize{0};
        std::mutex writers;
    };
    PluginHostRecordCell& PluginHostCell()
    {
        static PluginHostRecordCell cell;
        return cell;
    }

    // Each write raises the count twice, for example from 6 to 7 on entry and to 8 on exit. A
    // reader that sees 7, or sees 6 before and 8 after its loads, tries again. The mutex keeps two
    // writers from overlapping, which would make the count even in the middle of a write.
    template <class F> void PluginHostWrite(F write)
    {
        PluginHostRecordCell& cell = PluginHostCell();
        std::lock_guard<std::mutex> guard(cell.writers);
        cell.sequence.fetch_add(1, std::memory_order_acq_rel);
        write(cell);
        cell.sequence.fetch_add(1, std::memory_order_release);
    }

    std::vector<AudioPlugins::Effect>& PluginEffectList()
    {
        static std::vector<AudioPlugins::Effect> effects;
        return effects;
    }

    // One instance's state and what keeps it alive: the unit's user data.
    struct PluginInstance
    {
        AudioPluginEffectState state = {};
        // Shares ownership of the definition copy, so its parameters and texts stay valid for this
        // unit even after the effect has left the list.
        std::shared_ptr<const AudioPlugins::EffectDefinitionHolder> holder;
        // This instance's private copy of the host record; the state's hostRecord points here, so
        // the instance must not move in memory.
        AudioPluginHostRecord host = {};
        // Counted in floats, not frames; limits how much of the side-chain buffer PluginUnitRead
        // clears.
        size_t sideChainLength = 0;
        std::unique_ptr<AudioPluginSpatializerData> spatializer;
    };
    // The unit's user data is the instance and its plug-in data is the state, so both pointers
    // hold the same address.
    static_assert(offsetof(PluginInstance, state) == 0, "the state leads its instance");

    // The live instances (made and released on the main thread), so that a unit's user data
    // is known to be one before it is read as one.
    std::set<const PluginInstance*>& PluginInstances()
    {
        static std::set<const PluginInstance*> instances;
        return instances;
    }

    // The instance behind a unit's callback; a failed fetch answers its own result, a unit
    // without an instance 36.
    PluginInstance* PluginInstanceOf(ak::DSPState* state, ak::Result& failure)
    {
        void* data = nullptr;
        failure = ak::Result(36);
        if (state == nullptr || state->instance == nullptr)
            return nullptr;
        const ak::Result fetched = state->instance->getUserData(&data);
        if (fetched != ak::kOK)
        {
            failure = fetched;
            return nullptr;
        }
        // May be null after a successful fetch, once PluginUnitRelease has cleared the user data;
        // failure then still holds the value set at the top.
        return static_cast<PluginInstance*>(data);
    }

    void PluginRefreshState(PluginInstance& instance)
    {
        instance.host = AudioPlugins::ReadHostRecord();
        // Only the two lowest bits come from the host; the others, such as mute (4) and side chain
        // (8), are the instance's own. State flags 14 with host flags 1 become 13.
        instance.state.flags = (instance.state.flags & ~3u) | (instance.host.flags & 3u);
        instance.state.currentTick = instance.host.tick;
        instance.state.sampleRate = instance.host.sampleRate;
        instance.state.dspBufferSize = instance.host.bufferSize;
    }

    ak::Result PluginUnitRead(ak::DSPState* dspState, float* in, float* out, unsigned int length, int inChannels,
                              int outChannels)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        PluginRefreshState(*instance);
        AudioPluginEffectState& state = instance->state;
        // Clamped to the real buffer: 1024 frames of 2 channels ask for 2048 floats, but a side
        // chain of 1024 floats gets only 1024 cleared. A negative channel count is treated as
        // zero.
        const size_t samples = std::min(size_t(length) * size_t(std::max(inChannels, 0)), instance->sideChainLength);
        // Needs both a buffer and the flag that Instantiate sets for side-chain targets; a buffer
        // given to another kind of effect is left untouched.
        const bool sideChained = state.sideChainBuffer != nullptr && (state.flags & 8u) != 0;
        // After a gap (ticks skipped) the buffer holds stale sends: cleared before use;
        // otherwise what this block's sends added is used, then cleared for the next. The
        // kit mixes blocks shorter than its block length too (up to the frame clock): the
        // longer of the two is one block.
        const uint64_t block = std::max<uint64_t>(length, state.dspBufferSize);
        // With a block of 1024, going from tick 2048 to 3072 is continuous, while going from 2048
        // to 4096 means that a block was skipped.
        const bool gap = state.currentTick - state.previousTick > block;
        if (sideChained && gap)
            std::fill(state.sideChainBuffer, state.sideChainBuffer + samples, 0.0f);
        int result = 0;
        if (instance->holder->definition.process != nullptr)
            result = instance->holder->definition.process(&state, in, out, length, inChannels, outChannels);
        else
            std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(std::max(inChannels, 0)));
        // Not repeated after a gap, since the buffer was already cleared before processing.
        if (sideChained && !gap)
            std::fill(state.sideChainBuffer, state.sideChainBuffer + samples, 0.0f);
        // Stored even when the plug-in reports an error, so a failed block does not look like a
        // gap to the next one.
        state.previousTick = state.currentTick;
        return result != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    // Inside the kit's createDSP: the state sees the host record, a spatializer gets its
    // data, then the plug-in makes its own.
    ak::Result PluginUnitCreate(ak::DSPState* dspState)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        // The plug-in's create function may already need the sample rate or block size, so the
        // state is filled before it runs.
        PluginRefreshState(*instance);
        const AudioPluginEffectDefinition& d = instance->holder->definition;
        if ((d.flags & kAudioPluginSpatializer) != 0)
        {
            instance->spatializer = std::make_unique<AudioPluginSpatializerData>();
            *instance->spatializer = {};
            // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as
            // identity.
            for (int i = 0; i < 4; ++i)
                instance->spatializer->listenerMatrix[i * 5] = instance->spatializer->sourceMatrix[i * 5] = 1.0f;
            instance->state.spatializerData = instance->spatializer.get();
        }
        // The spatializer data is already attached at this point, so the create function can use
        // it. A definition without a create function counts as success.
        const int result = d.create != nullptr ? d.create(&instance->state) : 0;
        dspState->pluginData = &instance->state;
        return result != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    ak::Result PluginUnitRelease(ak::DSPState* dspState)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        // Detaches the unit first, so any callback after this one finds no instance instead of
        // freed memory.
        dspState->instance->setUserData(nullptr);
        // The plug-in frees its own data while the state and the spatializer data it points to
        // still exist; the instance is deleted last.
        if (instance->holder->definition.release != nullptr)
            instance->holder->definition.release(&instance->state);
        instance->spatializer.reset();
        PluginInstances().erase(instance);
        delete instance;
        return ak::kOK;
    }

    ak::Result PluginUnitReset(ak::DSPState* dspState)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        AudioPluginResetCallback reset = instance->holder->definition.reset;
        // A callback that the definition lacks counts as success; any nonzero answer from the
        // plug-in becomes kErrUnsupported. The three callbacks that follow keep the same rule.
        return reset != nullptr && reset(&instance->state) != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    ak::Result PluginUnitSetPosition(ak::DSPState* dspState, unsigned int position)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        AudioPluginSetPositionCallback set = instance->holder->definition.setPosition;
        return set != nullptr && set(&instance->state, position) != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    ak::Result PluginUnitSetParameter(ak::DSPState* dspState, int index, float value)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        AudioPluginSetFloatParameterCallback set = instance->holder->definition.setFloatParameter;
        return set != nullptr && set(&instance->state, index, value) != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    ak::Result PluginUnitGetParameter(ak::DSPState* dspState, int index, float* value, char* text)
    {
        ak::Result failure = ak::kOK;
        PluginInstance* instance = PluginInstanceOf(dspState, failure);
        if (instance == nullptr)
            return failure;
        AudioPluginGetFloatParameterCallback get = instance->holder->definition.getFloatParameter;
        return get != nullptr && get(&instance->state, index, value, text) != 0 ? ak::kErrUnsupported : ak::kOK;
    }

    // A copy of the definition, or null with a warning when it does not hold together.
    std::shared_ptr<AudioPlugins::EffectDefinitionHolder> PluginHolderOf(const AudioPluginEffectDefinition* d)
    {
        if (d == nullptr)
            return nullptr;
        // The name is a fixed array that need not be terminated, so the end is searched for within
        // its bounds before the name is used as a string.
        const void* nameEnd = std::memchr(d->name, 0, sizeof(d->name));
        // A larger structure than the one known here is accepted and only its known part is
        // copied; a smaller one is refused, since reading it would run past its end.
        if (d->structSize < sizeof(AudioPluginEffectDefinition) || nameEnd == nullptr || d->name[0] == 0 ||
            d->parameterCount > 256 || (d->parameterCount > 0 && d->parameters == nullptr) ||
            (d->parameterCount > 0 && d->parameterStructSize < sizeof(AudioPluginParameterDefinition)) ||
            d->channels > 8)
        {
            WarningStringFormat("The audio effect definition '%.31s' does not hold together and is left out.",
                                nameEnd != nullptr ? d->name : "");
            return nullptr;
        }
        auto holder = std::make_shared<AudioPlugins::EffectDefinitionHolder>();
        holder->definition = *d;
        for (uint32_t p = 0; p < d->parameterCount; ++p)
        {
            // Steps by the plug-in's own structure size, which may exceed the host's: with a
            // stride of 64, the third parameter is read at byte 128. Plain array indexing would
            // land in the wrong place.
            const AudioPluginParameterDefinition& source = *reinterpret_cast<const AudioPluginParameterDefinition*>(
                reinterpret_cast<const uint8_t*>(d->parameters) + size_t(p) * d->parameterStructSize);
            AudioPluginParameterDefinition copy = source;
            // Forces an end on both texts, because the plug-in's arrays may be filled to the last
            // character.
            copy.name[sizeof(copy.name) - 1] = 0;
            copy.unit[sizeof(copy.unit) - 1] = 0;
            holder->descriptions.push_back(source.description != nullptr ? source.description : "");
            holder->parameters.push_back(copy);
        }
        // A second pass, because adding to the list of descriptions can move the strings; pointers
        // are taken only once it is complete.
        for (size_t p = 0; p < holder->parameters.size(); ++p)
            holder->parameters[p].description = holder->descriptions[p].c_str();
        // Redirects the copied definition from the plug-in's parameter array to the holder's own,
        // so later readers depend only on the holder.
        holder->definition.parameters = holder->parameters.empty() ? nullptr : holder->parameters.data();
        return holder;
    }
} // namespace

namespace AudioPlugins
{
    AudioPluginHostRecord ReadHostRecord()
    {
        PluginHostRecordCell& cell = PluginHostCell();
        AudioPluginHostRecord record = {};
        for (;;)
        {
            // An odd count means that a write is under way, so the values are not even read. The
            // loop has no limit, as a write consists of just a few stores.
            const uint32_t before = cell.sequence.load(std::memory_order_acquire);
            if ((before & 1u) == 0)
            {
                record.tick = cell.tick.load(std::memory_order_relaxed);
                record.flags = cell.flags.load(std::memory_order_relaxed);
                record.sampleRate = cell.sampleRate.load(std::memory_order_relaxed);
                record.bufferSize = cell.bufferSize.load(std::memory_order_relaxed);
                // Keeps the loads above from being ordered after the second look at the sequence;
                // without it a torn record could pass the check.
                std::atomic_thread_fence(std::memory_order_acquire);
                if (cell.sequence.load(std::memory_order_relaxed) == before)
                    return record;
            }
        }
    }

    void PublishHostTick(uint64_t tick)
    {
        PluginHostWrite([tick](PluginHostRecordCell& cell) { cell.tick.store(tick, std::memory_order_relaxed); });
    }

    void PublishHostSettings(uint32_t flags, uint32_t sampleRate, uint32_t bufferSize)
    {
        // All three values go into one write, so a reader cannot pair a new sample rate with an
        // old buffer size.
        PluginHostWrite(
            [&](PluginHostRecordCell& cell)
            {
                cell.flags.store(flags, std::memory_order_relaxed);
                cell.sampleRate.store(sampleRate, std::memory_order_relaxed);
                cell.bufferSize.store(bufferSize, std::memory_order_relaxed);
            });
    }

    const std::vector<Effect>& RefreshDefinitions()
    {
        // Without audio there are no units to make: nothing is listed (the list is kept for
        // the next start). The manager's own start-up refreshes before the manager table
        // holds it: no manager there is no answer.
        AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && (manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr))
        {
            static const std::vector<Effect> s_NoPluginEffects;
            return s_NoPluginEffects;
        }
        std::vector<Effect>& effects = PluginEffectList();
        // Mark and sweep: built-in entries start as kept, and plug-in entries must be found again
        // in the loop below or they are removed at the end.
        for (Effect& e : effects)
            e.keep = e.builtInType != 0;
        for (int plugin = 0; plugin < Plugins::GetCount(); ++plugin)
        {
            AudioPluginEffectDefinition** definitions = nullptr;
            const int count = Plugins::InvokeAudioEffectHook(plugin, &definitions);
            for (int i = 0; i < count && definitions != nullptr; ++i)
            {
                const AudioPluginEffectDefinition* d = definitions[i];
                if (d == nullptr || std::memchr(d->name, 0, sizeof(d->name)) == nullptr)
                    continue;
                // Effects are identified by name alone. A name already listed keeps its existing
                // copy, so when two plug-ins offer the same name the first one stays.
                auto listed = std::find_if(
                    effects.begin(), effects.end(),
                    [&](const Effect& e) { return e.holder && std::strcmp(e.holder->definition.name, d->name) == 0; });
                if (listed != effects.end())
                {
                    listed->keep = true;
                    continue;
                }
                if (std::shared_ptr<EffectDefinitionHolder> holder = PluginHolderOf(d))
                {
                    Effect effect;
                    effect.holder = std::move(holder);
                    effect.keep = true;
                    effects.push_back(std::move(effect));
                }
            }
        }
        for (size_t i = 0; i < effects.size();)
            if (!effects[i].keep)
            {
                // Fills the hole with the last entry and looks at the same index again: dropping A
                // from A, B, C leaves C, B. The order is therefore not stable, and pointers or
                // indices into the list do not survive a refresh.
                effects[i] = std::move(effects.back());
                effects.pop_back();
            }
            else
                ++i;
        return effects;
    }

    const std::vector<Effect>& GetEffects()
    {
        return PluginEffectList();
    }

    // Only entries with a holder can match. The result points into the list and is valid until the
    // list next changes.
    const Effect* FindEffect(const char* name)
    {
        for (const Effect& e : PluginEffectList())
            if (e.holder && std::strcmp(e.holder->definition.name, name) == 0)
                return &e;
        return nullptr;
    }

    // One matching bit of the mask is enough. Results are appended without clearing out, and the
    // pointers last only until the next change of the list.
    void DefinitionsWithFlags(uint64_t mask, std::vector<const Effect*>& out)
    {
        for (const Effect& e : RefreshDefinitions())
            if (e.holder && (e.holder->definition.flags & mask) != 0)
                out.push_back(&e);
    }

    ak::DSP* Instantiate(const Effect& effect, ak::System* system, float* sideChain, size_t sideChainLength,
                         void* callerContext, void* effectData, void** spatializerData)
    {
        // Cleared first, so the caller reads null on failures and for built-in effects, which
        // carry no plug-in state.
        if (spatializerData != nullptr)
            *spatializerData = nullptr;
        if (system == nullptr)
            return nullptr;
        if (effect.builtInType != 0)
        {
            ak::DSP* dsp = nullptr;
            return system->createDSPByType(ak::DSPType(effect.builtInType), &dsp) == ak::kOK ? dsp : nullptr;
        }
        if (!effect.holder)
            return nullptr;
        const AudioPluginEffectDefinition& d = effect.holder->definition;
        auto instance = std::make_unique<PluginInstance>();
        instance->holder = effect.holder;
        AudioPluginEffectState& state = instance->state;
        state.structSize = 80;
        state.effectData = effectData;
        state.sideChainBuffer = sideChain;
        // The length counts only together with a buffer; without one it is zero whatever the
        // caller passed.
        instance->sideChainLength = sideChain != nullptr ? sideChainLength : 0;
        state.callerContext = callerContext;
        state.hostRecord = &instance->host;
        state.hostApiVersion = kAudioPluginHostApiVersion;
        state.definitionHolder = const_cast<EffectDefinitionHolder*>(effect.holder.get());
        // PluginUnitRead tests this bit before it touches the side-chain buffer, and the host
        // refresh leaves it alone.
        if ((d.flags & kAudioPluginSideChainTarget) != 0)
            state.flags |= 8u;
        ak::DSPDescription description;
        std::strncpy(description.name, d.name, sizeof(description.name) - 1);
        description.channels = int(d.channels);
        description.numParameters = int(d.parameterCount);
        // The copies the holder keeps (names and units cut to 15 characters, its own texts).
        description.parameterDescriptions =
            effect.holder->parameters.empty()
                ? nullptr
                : const_cast<AudioPluginParameterDefinition*>(effect.holder->parameters.data());
        description.create = &PluginUnitCreate;
        description.release = &PluginUnitRelease;
        description.reset = &PluginUnitReset;
        description.read = &PluginUnitRead;
        description.setPosition = &PluginUnitSetPosition;
        description.setParameter = &PluginUnitSetParameter;
        description.getParameter = &PluginUnitGetParameter;
        // The state has to be complete by now, since the kit calls PluginUnitCreate before
        // createDSP returns.
        description.userData = instance.get();
        // Known as an instance from here (the create callback runs inside createDSP); the
        // unit owns it once made: its release callback frees it.
        PluginInstance* made = instance.get();
        PluginInstances().insert(made);
        ak::DSP* dsp = nullptr;
        if (system->createDSP(&description, &dsp) != ak::kOK || dsp == nullptr)
        {
            // The kit freed the unit without its release: the instance (and a spatializer's
            // data) goes here.
            PluginInstances().erase(made);
            // The unique pointer still owns the instance here and frees it on return; the set
            // entry went first, so the set never holds a dead pointer.
            return nullptr;
        }
        // Ownership passes to the unit; from here on only PluginUnitRelease deletes the instance.
        instance.release();
        state.dsp = dsp;
        // Attached after createDSP, so a decoder's create function does not see this data yet. An
        // effect that is also a spatializer keeps its own block.
        if (made->spatializer == nullptr && (d.flags & kAudioPluginAmbisonicDecoder) != 0)
            made->state.spatializerData = &SharedAmbisonicData();
        if (spatializerData != nullptr)
            *spatializerData = made->state.spatializerData;
        return dsp;
    }

    AudioPluginAmbisonicData& SharedAmbisonicData()
    {
        // One block serves all ambisonic decoders that were not given other data, so a change made
        // through it is seen by each of them. It starts with identity matrices.
        static AudioPluginAmbisonicData data = []
        {
            AudioPluginAmbisonicData made = {};
            for (int i = 0; i < 4; ++i)
                made.common.listenerMatrix[i * 5] = made.common.sourceMatrix[i * 5] = 1.0f;
            made.speakerCount = 2;
            made.volume = 1.0f;
            return made;
        }();
        return data;
    }

    // Changes only the pointer that the plug-in sees. The instance still owns the block it made
    // itself, and new data remains the caller's to keep alive; a unit without an instance is
    // ignored.
    void SetSpatializerData(ak::DSP* dsp, void* data)
    {
        if (AudioPluginEffectState* state = const_cast<AudioPluginEffectState*>(StateOf(dsp)))
            state->spatializerData = data;
    }

    void SetMutedFlag(ak::DSP* dsp, bool muted)
    {
        AudioPluginEffectState* state = const_cast<AudioPluginEffectState*>(StateOf(dsp));
        if (state == nullptr)
            return;
        // Bit 4 lies outside the two bits that PluginRefreshState overwrites, so the setting
        // persists from block to block.
        if (muted)
            state->flags |= 4u;
        else
            state->flags &= ~4u;
    }

    const AudioPluginEffectState* StateOf(ak::DSP* dsp)
    {
        void* data = nullptr;
        if (dsp == nullptr || dsp->getUserData(&data) != ak::kOK || data == nullptr)
            return nullptr;
        const PluginInstance* instance = static_cast<const PluginInstance*>(data);
        // Other units, such as the script filters, also carry user data, but of another type. The
        // pointer is therefore only compared with the known instances and is not read through
        // unless it is one of them.
        return PluginInstances().count(instance) != 0 ? &instance->state : nullptr;
    }

    int LoadPluginFolder(const std::string& folder)
    {
        std::vector<std::string> names;
        // A folder that cannot be opened leaves the list of names empty, and the result is 0.
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                // Requires at least one character before the suffix, so a file named just ".so" is
                // skipped.
                if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                    names.push_back(name);
            }
            closedir(dir);
        }
        // Directory order is unspecified; sorting makes the plug-ins load and register in the same
        // order on each run.
        std::sort(names.begin(), names.end());
        int added = 0;
        for (const std::string& name : names)
        {
            void* library = Plugins::LoadDynamicLibrary((folder + "/" + name).c_str());
            if (library == nullptr)
                continue;
            void* entry = Plugins::FindSymbol(library, kAudioPluginEntryName);
            if (entry == nullptr)
            {
                WarningStringFormat("The native plug-in %s has no %s; it adds no audio effects.", name.c_str(),
                                    kAudioPluginEntryName);
                Plugins::UnloadDynamicLibrary(library);
                continue;
            }
            NativePluginRecord record;
            // Only the entry point is recorded here. The definitions behind it are fetched by the
            // next RefreshDefinitions, so the library stays loaded.
            record.audioEffectHook = reinterpret_cast<AudioPluginEntry>(entry);
            Plugins::AddPlugin(record);
            ++added;
        }
        return added;
    }

    void LoadBundlePlugins()
    {
        static bool s_Loaded = false;
        if (s_Loaded)
            return;
        // Set before the work, so there is one attempt per process, whatever its outcome; a second
        // one would register the same libraries again.
        s_Loaded = true;
        const core::string data = GetDataFolderPath();
        if (!data.empty())
            LoadPluginFolder(std::string(data.c_str()) + "/Plugins");
    }

    // Drops built-in entries as well and invalidates pointers into the list. Units that are still
    // alive keep their definition through their own share of the holder.
    void ClearDefinitions()
    {
        PluginEffectList().clear();
    }
} // namespace AudioPlugins

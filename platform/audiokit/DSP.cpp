/*
 * Carries out the public calls on mix-graph units and on the connections between them. A call
 * first passes through a guard macro that finds the owning system, takes its lock and casts the
 * handle to the state object behind it; the body then works on `system` and `self`. Links are made
 * and cut through the system's Connect and Disconnect, which edit the input and output lists, so
 * loops that cut links run over a copy or until a list is empty. Taking a unit out also repairs
 * the group and voice chain heads that pointed at it.
 */
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ak
{
    namespace
    {
        // Takes `unit` out of its chain: its first input takes over its outputs, and a group or
        // voice whose chain ended with it now ends with that input.
        void RemoveFromChain(SystemState& system, UnitState& unit)
        {
            // Input 0 is the one that carries the chain on. Further inputs are cut by the last
            // loop and not joined to anything.
            UnitState* in = unit.inputs.empty() ? nullptr : unit.inputs[0]->input;
            // Heads are moved along with the links, so no group or voice is left pointing at a
            // unit that release() is about to free. With nothing upstream, the head falls back to
            // the group's own mixer.
            for (std::unique_ptr<GroupState>& group : system.groups)
                if (group->head == &unit)
                    group->head = in != nullptr ? in : group->mixer;
            // Pool slots not in use are skipped. A voice left without a chain falls back to its
            // own unit.
            for (ChannelState* voice : system.channelPool)
                if (voice->inUse && voice->head == &unit)
                    voice->head = in != nullptr ? in : voice->unit;
            // A copy is needed: Disconnect alters the connection lists while the loop runs, which
            // would upset an iterator over unit.outputs.
            std::vector<ConnectionState*> outs = unit.outputs;
            for (ConnectionState* c : outs)
            {
                if (in != nullptr)
                {
                    // Target and mix are read before the cut, because `c` must not be used after
                    // Disconnect. With A feeding the unit and the unit feeding B at 0.5, the
                    // result is A feeding B at 0.5.
                    UnitState* target = c->output;
                    const float mix = c->mix;
                    system.Disconnect(c);
                    system.Connect(in, target)->mix = mix;
                }
                else
                    system.Disconnect(c);
            }
            // Disconnect takes the connection out of unit.inputs, which is what ends this loop.
            while (!unit.inputs.empty())
                system.Disconnect(unit.inputs.back());
        }
    } // namespace

// Opens a method on a unit and returns kErrInvalidHandle when the handle is not a live one.
// Ownership is tested again under the lock, since another thread may have released the unit
// between the lookup and the lock; the cast to UnitState waits for that test. The lock lasts to
// the end of the method and is recursive, so a unit callback run under it may call these methods
// on the same thread. The void cast quiets the unused-variable warning.
#define AK_DSP_GUARD()                                                                                                 \
    SystemState* owner = LiveOwner(static_cast<const DSP*>(this));                                                     \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    SystemState& system = *owner;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(system.lock);                                                          \
    if (!system.OwnsUnit(this))                                                                                        \
        return kErrInvalidHandle;                                                                                      \
    UnitState& self = *static_cast<UnitState*>(this);                                                                  \
    (void)self;

    // Order matters: the unit leaves the graph and the voices first, then the callback runs while
    // self.state still exists, and the memory goes last. `self` must not be touched after
    // FreeUnit.
    Result DSP::release()
    {
        AK_DSP_GUARD();
        // Internal units are refused here and in remove(), before the graph is touched, so a
        // caller holding one cannot take it away from the system.
        if (self.internal)
            return kErrInvalidParam;
        RemoveFromChain(system, self);
        // A voice that has this unit as its source must not keep the pointer once the unit is
        // freed, so it is ended and the pointer cleared.
        for (ChannelState* voice : system.channelPool)
            if (voice->inUse && voice->sourceUnit == &self)
            {
                system.EndVoice(voice);
                voice->sourceUnit = nullptr;
            }
        if (self.description.release != nullptr)
            self.description.release(&self.state);
        system.FreeUnit(&self);
        return kOK;
    }

    // Feeds `input` into this unit. Both ends must belong to the same system, and a unit cannot be
    // its own input. `connection` may be null if the caller does not want the handle.
    Result DSP::addInput(DSP* input, DSPConnection** connection)
    {
        AK_DSP_GUARD();
        if (!system.OwnsUnit(input) || input == this)
            return kErrInvalidParam;
        ConnectionState* made = system.Connect(static_cast<UnitState*>(input), &self);
        if (connection != nullptr)
            *connection = made;
        return kOK;
    }

    // Cuts the links to `target` in both directions, or the whole set of links when it is null.
    // Finding no match still gives kOK.
    Result DSP::disconnectFrom(DSP* target)
    {
        AK_DSP_GUARD();
        // Both lists are copied into one first, because Disconnect edits the lists being searched.
        std::vector<ConnectionState*> all = self.inputs;
        all.insert(all.end(), self.outputs.begin(), self.outputs.end());
        for (ConnectionState* c : all)
            if (target == nullptr || c->input == target || c->output == target)
                system.Disconnect(c);
        return kOK;
    }

    // Cuts links without joining the neighbours to each other; remove() is the call that keeps the
    // chain going.
    Result DSP::disconnectAll(bool inputs, bool outputs)
    {
        AK_DSP_GUARD();
        if (inputs)
            while (!self.inputs.empty())
                system.Disconnect(self.inputs.back());
        if (outputs)
            while (!self.outputs.empty())
                system.Disconnect(self.outputs.back());
        return kOK;
    }

    // Unlike release(), this leaves the unit allocated with its settings, so it can be connected
    // again with addInput.
    Result DSP::remove()
    {
        AK_DSP_GUARD();
        if (self.internal)
            return kErrInvalidParam;
        RemoveFromChain(system, self);
        return kOK;
    }

    Result DSP::getNumInputs(int* count)
    {
        AK_DSP_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = int(self.inputs.size());
        return kOK;
    }

    Result DSP::getNumOutputs(int* count)
    {
        AK_DSP_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = int(self.outputs.size());
        return kOK;
    }

    // Indexes run from 0 to getNumInputs() - 1, so a unit without inputs refuses index 0. Either
    // out pointer may be null.
    Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
    {
        AK_DSP_GUARD();
        if (index < 0 || size_t(index) >= self.inputs.size())
            return kErrInvalidParam;
        if (input != nullptr)
            *input = self.inputs[size_t(index)]->input;
        if (connection != nullptr)
            *connection = self.inputs[size_t(index)];
        return kOK;
    }

    Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
    {
        AK_DSP_GUARD();
        if (index < 0 || size_t(index) >= self.outputs.size())
            return kErrInvalidParam;
        if (output != nullptr)
            *output = self.outputs[size_t(index)]->output;
        if (connection != nullptr)
            *connection = self.outputs[size_t(index)];
        return kOK;
    }

    Result DSP::setActive(bool active)
    {
        AK_DSP_GUARD();
        self.active = active;
        return kOK;
    }

    Result DSP::getActive(bool* active)
    {
        AK_DSP_GUARD();
        if (active == nullptr)
            return kErrInvalidParam;
        *active = self.active;
        return kOK;
    }

    Result DSP::setBypass(bool bypass)
    {
        AK_DSP_GUARD();
        self.bypass = bypass;
        return kOK;
    }

    Result DSP::getBypass(bool* bypass)
    {
        AK_DSP_GUARD();
        if (bypass == nullptr)
            return kErrInvalidParam;
        *bypass = self.bypass;
        return kOK;
    }

    Result DSP::reset()
    {
        AK_DSP_GUARD();
        // A custom unit keeps its history in its own state, so the work is left to its callback;
        // having no callback counts as success.
        if (self.kind == UnitKind::Custom)
            return self.description.reset != nullptr ? self.description.reset(&self.state) : kOK;
        // Clears the filter's memory of past samples; cutoff and resonance stay as set.
        for (auto& channel : self.lowpassState)
            channel[0] = channel[1] = 0.0f;
        if (self.room != nullptr)
            self.room->Reset();
        return kOK;
    }

    // A custom unit's index is checked against numParameters before the callback sees it, and the
    // callback's result goes straight back to the caller.
    Result DSP::setParameter(int index, float value)
    {
        AK_DSP_GUARD();
        // Tested before the clamps, because std::clamp would let a NaN through into the stored
        // setting.
        if (!std::isfinite(value))
            return kErrInvalidFloat;
        // Low-pass values are pulled into range without an error: a cutoff of 30000 is stored as
        // 22000, and a resonance of 0.5 as 1.
        if (self.kind == UnitKind::Lowpass && index == kLowpassCutoff)
            self.cutoff = std::clamp(value, 10.0f, 22000.0f);
        else if (self.kind == UnitKind::Lowpass && index == kLowpassResonance)
            self.resonance = std::clamp(value, 1.0f, 10.0f);
        else if (self.kind == UnitKind::Custom && index >= 0 && index < self.description.numParameters &&
                 self.description.setParameter != nullptr)
            return self.description.setParameter(&self.state, index, value);
        else
            return kErrInvalidParam;
        return kOK;
    }

    // Both outputs are optional. The text is made from the number for built-in and custom units
    // alike, so 5000 gives 5000.00, and snprintf cuts it to valueTextLength with the terminator
    // included.
    Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
    {
        AK_DSP_GUARD();
        float v = 0.0f;
        if (self.kind == UnitKind::Lowpass && index == kLowpassCutoff)
            v = self.cutoff;
        else if (self.kind == UnitKind::Lowpass && index == kLowpassResonance)
            v = self.resonance;
        else if (self.kind == UnitKind::Custom && index >= 0 && index < self.description.numParameters &&
                 self.description.getParameter != nullptr)
        {
            char text[32] = {};
            // If the callback fails, its result is returned and the caller's outputs stay
            // untouched.
            const Result result = self.description.getParameter(&self.state, index, &v, text);
            if (result != kOK)
                return result;
        }
        else
            return kErrInvalidParam;
        if (value != nullptr)
            *value = v;
        if (valueText != nullptr && valueTextLength > 0)
            std::snprintf(valueText, size_t(valueTextLength), "%.2f", double(v));
        return kOK;
    }

    Result DSP::getNumParameters(int* count)
    {
        AK_DSP_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = self.kind == UnitKind::Lowpass ? 2 : self.description.numParameters;
        return kOK;
    }

    // `name` must have room for the whole array, since sizeof(self.name) bytes are copied however
    // short the name is. Null pointers are skipped.
    Result DSP::getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight)
    {
        AK_DSP_GUARD();
        if (name != nullptr)
            std::memcpy(name, self.name, sizeof(self.name));
        if (version != nullptr)
            *version = self.description.version;
        if (channels != nullptr)
            *channels = self.channels;
        if (configWidth != nullptr)
            *configWidth = 0;
        if (configHeight != nullptr)
            *configHeight = 0;
        return kOK;
    }

    Result DSP::getType(DSPType* type)
    {
        AK_DSP_GUARD();
        if (type == nullptr)
            return kErrInvalidParam;
        *type = self.type;
        return kOK;
    }

    // The pointer is just stored for getUserData; these methods do not follow or free it.
    Result DSP::setUserData(void* userData)
    {
        AK_DSP_GUARD();
        self.userData = userData;
        return kOK;
    }

    Result DSP::getUserData(void** userData)
    {
        AK_DSP_GUARD();
        if (userData == nullptr)
            return kErrInvalidParam;
        *userData = self.userData;
        return kOK;
    }

    Result DSP::getSystemObject(System** systemOut)
    {
        AK_DSP_GUARD();
        if (systemOut == nullptr)
            return kErrInvalidParam;
        *systemOut = &system;
        return kOK;
    }

// The same guard for a connection. A connection can end while both of its units live on, so its
// handle is checked by itself and not through the units.
#define AK_CONNECTION_GUARD()                                                                                          \
    SystemState* owner = LiveOwner(static_cast<const DSPConnection*>(this));                                           \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    SystemState& system = *owner;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(system.lock);                                                          \
    if (!system.Owns(static_cast<const DSPConnection*>(this)))                                                         \
        return kErrInvalidHandle;                                                                                      \
    ConnectionState& self = *static_cast<ConnectionState*>(this);                                                      \
    (void)self;

    // Negative levels become 0 and there is no upper limit: -0.5 is stored as 0, and 2 as 2. The
    // finite test comes first, as std::max would hand a NaN back.
    Result DSPConnection::setMix(float volume)
    {
        AK_CONNECTION_GUARD();
        if (!std::isfinite(volume))
            return kErrInvalidFloat;
        self.mix = std::max(volume, 0.0f);
        return kOK;
    }

    Result DSPConnection::getMix(float* volume)
    {
        AK_CONNECTION_GUARD();
        if (volume == nullptr)
            return kErrInvalidParam;
        *volume = self.mix;
        return kOK;
    }

    Result DSPConnection::getInput(DSP** input)
    {
        AK_CONNECTION_GUARD();
        if (input == nullptr)
            return kErrInvalidParam;
        *input = self.input;
        return kOK;
    }

    // Gives the unit being fed, the one that lists this connection among its inputs.
    Result DSPConnection::getOutput(DSP** output)
    {
        AK_CONNECTION_GUARD();
        if (output == nullptr)
            return kErrInvalidParam;
        *output = self.output;
        return kOK;
    }
} // namespace ak

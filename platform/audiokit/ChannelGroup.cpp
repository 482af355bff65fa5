/*
 * Carries out the public calls on a submix group by editing state that the whole system shares.
 * Each call starts with AK_GROUP_GUARD, which turns the handle into the owning system and the
 * group's own state, with the system's lock held until the call returns. Arguments are checked
 * before anything changes, so a refused call leaves the group as it was. Setters only store a
 * value here, while moves in the group tree go through the system's detach and attach calls and
 * changes to the unit graph through its connect and disconnect calls.
 */
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ak
{
// Must be the first statement of a method, since it declares owner, system, guard and self in the
// method's own scope. Parameters cannot reuse those names, which is why getSystemObject takes
// systemOut. LiveOwner runs before the lock is taken, so OwnsGroup asks again under the lock:
// another thread may have released the group while this one waited. The cast to GroupState comes
// only after that check.
#define AK_GROUP_GUARD()                                                                                               \
    SystemState* owner = LiveOwner(static_cast<const ChannelGroup*>(this));                                            \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    SystemState& system = *owner;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(system.lock);                                                          \
    if (!system.OwnsGroup(this))                                                                                       \
        return kErrInvalidHandle;                                                                                      \
    GroupState& self = *static_cast<GroupState*>(this);                                                                \
    (void)self;

    Result ChannelGroup::release()
    {
        AK_GROUP_GUARD();
        if (self.master)
            return kErrInvalidParam;
        // A group without a parent hands its contents to the master group, so no voice or child is
        // left without a place.
        GroupState* parent = self.parent != nullptr ? self.parent : system.masterGroup;
        // The loop walks a copy because moving voices changes group membership, and an edit of
        // self.channels during the walk would invalidate its iterators.
        std::vector<ChannelState*> voices = self.channels;
        for (ChannelState* voice : voices)
        {
            system.DetachVoice(voice);
            system.AttachVoice(voice, parent);
        }
        // Copied for the same reason as the voices.
        std::vector<GroupState*> children = self.children;
        for (GroupState* child : children)
        {
            system.DetachGroup(child);
            system.AttachGroup(child, parent);
        }
        // Done after the voices and children have moved, so the group leaves the tree with nothing
        // below it.
        system.DetachGroup(&self);
        // Units added to the group leave the graph; their owners release them.
        for (UnitState* unit = self.head; unit != nullptr && unit != self.mixer;)
        {
            // The next unit is read before the links are cut, because inputs[0] is the only way on
            // towards the mixer. With units B (head) and A, the walk goes B, A and stops at the
            // mixer; a unit without inputs also ends it.
            UnitState* next = unit->inputs.empty() ? nullptr : unit->inputs[0]->input;
            while (!unit->inputs.empty())
                system.Disconnect(unit->inputs.back());
            while (!unit->outputs.empty())
                system.Disconnect(unit->outputs.back());
            unit = next;
        }
        system.FreeUnit(self.mixer);
        // The key is the ChannelGroup pointer, the same type the guard passes to LiveOwner.
        system.liveObjects.erase(static_cast<const ChannelGroup*>(&self));
        for (size_t i = 0; i < system.groups.size(); ++i)
            if (system.groups[i].get() == &self)
            {
                // Drops the system's owning pointer, so self must not be used after this line. The
                // lock belongs to the system and outlives the group.
                system.groups.erase(system.groups.begin() + long(i));
                break;
            }
        return kOK;
    }

    Result ChannelGroup::setVolume(float volume)
    {
        AK_GROUP_GUARD();
        if (!std::isfinite(volume))
            return kErrInvalidFloat;
        // Negative volumes become 0 and there is no upper limit: -0.5 is stored as 0, 1.5 as 1.5.
        // NaN has to be refused earlier, because std::max(NaN, 0.0f) returns NaN.
        self.volume = std::max(volume, 0.0f);
        return kOK;
    }

    Result ChannelGroup::getVolume(float* volume)
    {
        AK_GROUP_GUARD();
        if (volume == nullptr)
            return kErrInvalidParam;
        *volume = self.volume;
        return kOK;
    }

    Result ChannelGroup::setMute(bool mute)
    {
        AK_GROUP_GUARD();
        self.mute = mute;
        return kOK;
    }

    Result ChannelGroup::getMute(bool* mute)
    {
        AK_GROUP_GUARD();
        if (mute == nullptr)
            return kErrInvalidParam;
        *mute = self.mute;
        return kOK;
    }

    Result ChannelGroup::setPitch(float pitch)
    {
        AK_GROUP_GUARD();
        if (!std::isfinite(pitch))
            return kErrInvalidFloat;
        // The same rule as for volume: below 0 becomes 0, with no upper limit.
        self.pitch = std::max(pitch, 0.0f);
        return kOK;
    }

    Result ChannelGroup::getPitch(float* pitch)
    {
        AK_GROUP_GUARD();
        if (pitch == nullptr)
            return kErrInvalidParam;
        *pitch = self.pitch;
        return kOK;
    }

    Result ChannelGroup::addGroup(ChannelGroup* group)
    {
        AK_GROUP_GUARD();
        // Ownership is checked before the cast below, so a group of another system is refused
        // without its state being read.
        if (!system.OwnsGroup(group) || group == this)
            return kErrInvalidParam;
        GroupState* child = static_cast<GroupState*>(group);
        if (child->master)
            return kErrInvalidParam;
        // A group cannot become a child of its own subtree.
        for (GroupState* g = &self; g != nullptr; g = g->parent)
            if (g == child)
                return kErrInvalidParam;
        // The child leaves its old parent before it joins this one, so it is never listed under
        // two. All checks are done by now, so a refusal cannot leave it detached.
        system.DetachGroup(child);
        system.AttachGroup(child, &self);
        return kOK;
    }

    // Writes null and still returns kOK when the group has no parent.
    Result ChannelGroup::getParentGroup(ChannelGroup** group)
    {
        AK_GROUP_GUARD();
        if (group == nullptr)
            return kErrInvalidParam;
        *group = self.parent;
        return kOK;
    }

    Result ChannelGroup::getNumGroups(int* count)
    {
        AK_GROUP_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = int(self.children.size());
        return kOK;
    }

    Result ChannelGroup::getGroup(int index, ChannelGroup** group)
    {
        AK_GROUP_GUARD();
        // With three children, indices 0 to 2 are valid. An index is a position in the current
        // list, so it may name another group once the tree changes.
        if (group == nullptr || index < 0 || size_t(index) >= self.children.size())
            return kErrInvalidParam;
        *group = self.children[size_t(index)];
        return kOK;
    }

    Result ChannelGroup::getNumChannels(int* count)
    {
        AK_GROUP_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = int(self.channels.size());
        return kOK;
    }

    Result ChannelGroup::getChannel(int index, Channel** channel)
    {
        AK_GROUP_GUARD();
        if (channel == nullptr || index < 0 || size_t(index) >= self.channels.size())
            return kErrInvalidParam;
        *channel = self.channels[size_t(index)];
        return kOK;
    }

    Result ChannelGroup::getDSPHead(DSP** dsp)
    {
        AK_GROUP_GUARD();
        if (dsp == nullptr)
            return kErrInvalidParam;
        *dsp = self.head;
        return kOK;
    }

    Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
    {
        AK_GROUP_GUARD();
        // Internal units are refused: only units made for callers may be placed in a group's
        // chain.
        if (!system.OwnsUnit(dsp) || static_cast<UnitState*>(dsp)->internal)
            return kErrInvalidParam;
        UnitState* unit = static_cast<UnitState*>(dsp);
        // A unit that is already the head stays where it is; cutting its links would separate the
        // head from the rest of the chain.
        if (unit == self.head)
            return kOK;
        // The unit's old links are cut first, so it takes no connection along from an earlier
        // place. Both loops rely on Disconnect removing the link from the unit's list.
        while (!unit->inputs.empty())
            system.Disconnect(unit->inputs.back());
        while (!unit->outputs.empty())
            system.Disconnect(unit->outputs.back());
        system.InsertAfterHead(self.head, unit);
        // Reports the link that feeds the unit after the insertion, or null if it has none.
        if (connection != nullptr)
            *connection = unit->inputs.empty() ? nullptr : unit->inputs[0];
        return kOK;
    }

    Result ChannelGroup::setAudibilityFactor(float factor)
    {
        AK_GROUP_GUARD();
        if (!std::isfinite(factor))
            return kErrInvalidFloat;
        // Kept within 0 to 1, so 1.5 is stored as 1. The finite check comes first because clamp
        // would let NaN through.
        self.audibility = std::clamp(factor, 0.0f, 1.0f);
        return kOK;
    }

    Result ChannelGroup::getAudibilityFactor(float* factor)
    {
        AK_GROUP_GUARD();
        if (factor == nullptr)
            return kErrInvalidParam;
        *factor = self.audibility;
        return kOK;
    }

    Result ChannelGroup::getName(char* name, int nameLength)
    {
        AK_GROUP_GUARD();
        if (name == nullptr || nameLength <= 0)
            return kErrInvalidParam;
        // A name that does not fit is cut and still ends in a null byte: "Music" with nameLength 4
        // gives "Mus" and kOK.
        std::snprintf(name, size_t(nameLength), "%s", self.name.c_str());
        return kOK;
    }

    Result ChannelGroup::getSystemObject(System** systemOut)
    {
        AK_GROUP_GUARD();
        if (systemOut == nullptr)
            return kErrInvalidParam;
        *systemOut = &system;
        return kOK;
    }
} // namespace ak

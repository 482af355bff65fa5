#pragma once
// ak::ChannelGroup: a submix. Its voices and child groups sum into its mixer unit; units
// added with addDSP process that sum (the last added last), and the group's head (the last
// of them, or the mixer unit) feeds its parent's mixer unit. Volume and mute scale the
// group's output, pitch its voices' frequencies (with the parents' pitches).
#include "platform/audiokit/Common.h"

namespace ak
{
    class ChannelGroup
    {
      public:
        // Moves the group's voices and child groups to its parent, then frees it. The
        // master group cannot be released.
        Result release();
        Result setVolume(float volume);
        Result getVolume(float* volume);
        Result setMute(bool mute);
        Result getMute(bool* mute);
        Result setPitch(float pitch);
        Result getPitch(float* pitch);
        // Makes `group` a child of this group (leaving its former parent).
        Result addGroup(ChannelGroup* group);
        Result getParentGroup(ChannelGroup** group);
        Result getNumGroups(int* count);
        Result getGroup(int index, ChannelGroup** group);
        Result getNumChannels(int* count);
        Result getChannel(int index, Channel** channel);
        Result getDSPHead(DSP** dsp);
        Result addDSP(DSP* dsp, DSPConnection** connection);
        // The group's linear volume for voice audibility (kept; virtual voices are chosen by
        // priority and volume).
        Result setAudibilityFactor(float factor);
        Result getAudibilityFactor(float* factor);
        Result getName(char* name, int nameLength);
        Result getSystemObject(System** system);

      protected:
        ChannelGroup() = default;
        ~ChannelGroup() = default;
    };
} // namespace ak

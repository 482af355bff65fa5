#pragma once
// ak::Channel: one voice. Found through the pointer playSound/playDSP gave until the voice
// ends (stopped, or its sound ran out without looping); after that every call answers
// kErrInvalidHandle. The end callback runs inside stop, or, for a voice whose sound ran out,
// in the next System::update.
//
// Gains: volume × (mute ? 0 : 1) × the groups above it; the 2-D pan and the 3-D pan are
// blended by the 3-D pan level (0 = 2-D). A 3-D voice's distance gain comes from the
// system's rolloff callback. Delays are DSP clock values: the voice starts, pauses or ends
// on exactly that frame.
#include "platform/audiokit/Common.h"

namespace ak
{
    class Channel
    {
      public:
        Result stop();
        Result setPaused(bool paused);
        Result getPaused(bool* paused);
        Result setVolume(float volume);
        Result getVolume(float* volume);
        Result setFrequency(float frequency);
        Result getFrequency(float* frequency);
        // -1 left .. 1 right.
        Result setPan(float pan);
        Result setDelay(DelayType type, unsigned int hi, unsigned int lo);
        Result getDelay(DelayType type, unsigned int* hi, unsigned int* lo);
        Result setMute(bool mute);
        Result getMute(bool* mute);
        Result setPriority(int priority);
        Result getPriority(int* priority);
        Result setPosition(unsigned int position, TimeUnit unit);
        Result getPosition(unsigned int* position, TimeUnit unit);
        Result setReverbProperties(const ReverbChannelProperties* properties);
        Result getReverbProperties(ReverbChannelProperties* properties);
        Result setChannelGroup(ChannelGroup* group);
        Result getChannelGroup(ChannelGroup** group);
        Result setCallback(ChannelCallback callback);
        Result set3DAttributes(const Vector* position, const Vector* velocity);
        Result get3DAttributes(Vector* position, Vector* velocity);
        Result set3DMinMaxDistance(float minDistance, float maxDistance);
        Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
        // Degrees, 0..360: how far a 3-D voice spreads over the speakers.
        Result set3DSpread(float angle);
        Result get3DSpread(float* angle);
        // 0 (2-D) .. 1 (3-D panning).
        Result set3DPanLevel(float level);
        Result addDSP(DSP* dsp, DSPConnection** connection);
        Result isPlaying(bool* playing);
        Result isVirtual(bool* isVirtual);
        Result setMode(Mode mode);
        Result getMode(Mode* mode);
        Result setUserData(void* userData);
        Result getUserData(void** userData);
        Result getCurrentSound(Sound** sound);
        Result getSystemObject(System** system);

      protected:
        Channel() = default;
        ~Channel() = default;
    };
} // namespace ak

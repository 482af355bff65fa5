#pragma once
// VRHapticBuffers: the vibration of tracked controllers for back ends that only play
// buffered sample streams. Per device it keeps the haptic capabilities and one byte buffer
// per channel; an impulse becomes a buffer of constant amplitude when the back end has no
// impulse call, and every frame the buffered samples go to the back end in slices that keep
// its queue near the length it prefers.
//
// Contract:
// - A device is registered only when the back end reports impulses or buffers for it; every
//   call for a device it does not know answers false (or does nothing).
// - SendBuffer and a buffered impulse replace what the channel had not played yet.
// - Without the back end's haptic state nothing is fed (the free space counts as zero).
// Threading: main thread.

#include "Modules/VR/VRDeviceRecords.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct VRHapticCapabilities
{
    uint32_t channelCount;
    uint8_t supportsImpulse;
    uint8_t supportsBuffer;
    uint8_t padding[2];
    uint32_t bufferFrequencyHz;
    uint32_t bufferMaxSize;
    uint32_t bufferOptimalSize;
};
static_assert(sizeof(VRHapticCapabilities) == 20, "the back end fills 20 bytes");

struct VRHapticState
{
    uint32_t samplesAvailable;
    uint32_t samplesQueued;
};
static_assert(sizeof(VRHapticState) == 8, "the back end fills 8 bytes");

class VRHapticBuffers
{
  public:
    explicit VRHapticBuffers(const VRDeviceContext* context) : m_Context(context) {}

    bool RegisterDevice(uint32_t device);
    bool GetCapabilities(uint32_t device, VRHapticCapabilities& capabilities) const;
    bool SendImpulse(uint32_t device, int channel, float amplitude, float duration);
    bool SendBuffer(uint32_t device, int channel, const uint8_t* bytes, uint32_t length);
    // The channel's samples and how many of them are to play.
    bool GetChannelBuffer(uint32_t device, int channel, const std::vector<uint8_t>*& samples,
                          uint32_t& sampleCount) const;
    // How far the channel has played, and the size of its sample buffer.
    bool GetChannelPlayback(uint32_t device, int channel, uint32_t& readPosition, uint32_t& bufferSize) const;
    void Stop(uint32_t device);
    void Update();

  private:
    struct Channel
    {
        std::vector<uint8_t> samples;
        uint32_t sampleCount = 0;
        uint32_t readPosition = 0;
    };
    struct Device
    {
        VRHapticCapabilities capabilities{};
        std::vector<Channel> channels;
        bool playing = false;
    };
    Channel* FindChannel(uint32_t device, int channel);

    const VRDeviceContext* m_Context;
    std::unordered_map<uint32_t, Device> m_Devices;
    std::vector<uint8_t> m_Scratch;
};

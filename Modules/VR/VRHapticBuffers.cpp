/*
 * Sample data flows from SendImpulse or SendBuffer into a channel's buffer, and from there through
 * Update to the back end. RegisterDevice has to succeed first, since it creates the entry that the
 * other methods look up. Each channel keeps readPosition <= sampleCount <= samples.size(): a send
 * rewrites the buffer and rewinds the position, Update moves the position forward, and Stop can
 * zero both. Only RegisterDevice tests the context pointer for null; elsewhere it is used only
 * once a device has been found, which implies that it was set.
 */
#include "Modules/VR/VRHapticBuffers.h"

#include <algorithm>
#include <cstring>

bool VRHapticBuffers::RegisterDevice(uint32_t id)
{
    if (m_Context == nullptr || m_Context->GetHapticCapabilities == nullptr)
        return false;
    VRHapticCapabilities capabilities;
    std::memset(&capabilities, 0, sizeof(capabilities));
    if (!m_Context->GetHapticCapabilities(id, &capabilities) ||
        (capabilities.supportsImpulse == 0 && capabilities.supportsBuffer == 0))
        return false;
    Device& device = m_Devices[id];
    // Clearing before resizing gives a device that registers again new channels with zero counts
    // instead of its old unplayed samples.
    device.channels.clear();
    device.channels.resize(capabilities.channelCount);
    if (capabilities.supportsBuffer != 0)
        for (Channel& channel : device.channels)
            channel.samples.resize(capabilities.bufferMaxSize);
    device.playing = false;
    device.capabilities = capabilities;
    return true;
}

bool VRHapticBuffers::GetCapabilities(uint32_t id, VRHapticCapabilities& capabilities) const
{
    auto found = m_Devices.find(id);
    if (found == m_Devices.end())
        return false;
    capabilities = found->second.capabilities;
    return true;
}

// The returned pointer stays valid until the same device is registered again, which rebuilds its
// channel vector. The sign test comes before the cast, because a negative index would turn into a
// huge size_t.
VRHapticBuffers::Channel* VRHapticBuffers::FindChannel(uint32_t id, int channel)
{
    auto found = m_Devices.find(id);
    if (found == m_Devices.end() || channel < 0 || size_t(channel) >= found->second.channels.size())
        return nullptr;
    return &found->second.channels[size_t(channel)];
}

bool VRHapticBuffers::SendImpulse(uint32_t id, int channel, float amplitude, float duration)
{
    if (amplitude < 0.0f || duration < 0.0f)
        return false;
    Channel* target = FindChannel(id, channel);
    if (target == nullptr)
        return false;
    // With a direct impulse call the channel's buffer is left alone and the back end's answer is
    // passed on.
    if (m_Context->SendHapticImpulse != nullptr)
        return m_Context->SendHapticImpulse(id, uint32_t(channel), amplitude, duration);
    VRHapticCapabilities capabilities;
    std::memset(&capabilities, 0, sizeof(capabilities));
    if (m_Context->SendHapticBuffer == nullptr || m_Context->GetHapticCapabilities == nullptr ||
        !m_Context->GetHapticCapabilities(id, &capabilities))
        return false;
    // The count is frequency times duration with the fraction dropped: 320 Hz for 0.5 s gives 160
    // samples. A duration of 0 gives 0 samples, which still succeeds and discards whatever was
    // waiting.
    const uint32_t n = uint32_t(float(capabilities.bufferFrequencyHz) * duration);
    if (target->samples.size() < n)
        target->samples.resize(n);
    // Amplitude is scaled to a byte and truncated: 1.0 becomes 255 and 0.5 becomes 127.
    std::fill_n(target->samples.begin(), n, uint8_t(int(amplitude * 255.0f) & 0xFF));
    target->sampleCount = n;
    target->readPosition = 0;
    return true;
}

bool VRHapticBuffers::SendBuffer(uint32_t id, int channel, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return false;
    Channel* target = FindChannel(id, channel);
    if (target == nullptr)
        return false;
    if (target->samples.size() < length)
        target->samples.resize(length);
    // The bytes are copied, so the caller may release them after the call. Older samples can
    // remain beyond length, but sampleCount keeps them from being played.
    std::memcpy(target->samples.data(), bytes, length);
    target->sampleCount = length;
    target->readPosition = 0;
    return true;
}

bool VRHapticBuffers::GetChannelBuffer(uint32_t id, int channel, const std::vector<uint8_t>*& samples,
                                       uint32_t& sampleCount) const
{
    auto found = m_Devices.find(id);
    if (found == m_Devices.end() || channel < 0 || size_t(channel) >= found->second.channels.size())
        return false;
    // The caller gets a pointer to the channel's own vector, so later sends change what it sees.
    // That vector may be longer than sampleCount.
    samples = &found->second.channels[size_t(channel)].samples;
    sampleCount = found->second.channels[size_t(channel)].sampleCount;
    return true;
}

bool VRHapticBuffers::GetChannelPlayback(uint32_t id, int channel, uint32_t& readPosition, uint32_t& bufferSize) const
{
    const std::vector<uint8_t>* samples = nullptr;
    uint32_t sampleCount = 0;
    if (!GetChannelBuffer(id, channel, samples, sampleCount))
        return false;
    // at() cannot throw here, because GetChannelBuffer has just found this device and channel.
    readPosition = m_Devices.at(id).channels[size_t(channel)].readPosition;
    bufferSize = uint32_t(samples->size());
    return true;
}

void VRHapticBuffers::Update()
{
    for (auto& [id, device] : m_Devices)
    {
        if (device.capabilities.supportsBuffer == 0)
            continue;
        bool fed = false;
        for (size_t j = 0; j < device.channels.size(); ++j)
        {
            Channel& channel = device.channels[j];
            if (channel.sampleCount == channel.readPosition)
                continue;
            // Cannot wrap below zero, since each step advances readPosition by at most what
            // remains.
            const uint32_t remaining = channel.sampleCount - channel.readPosition;
            // Without the back end's state the free space is unknown: nothing is fed.
            uint32_t free = 0;
            if (m_Context->GetHapticState != nullptr)
            {
                VRHapticState state{};
                m_Context->GetHapticState(id, uint32_t(j), &state);
                // Signed 64-bit arithmetic lets a queue longer than the optimum come out negative
                // and be clamped to 0; unsigned subtraction would wrap to a huge amount. With an
                // optimum of 40 and 10 queued, 30 are wanted.
                const int64_t wanted = int64_t(device.capabilities.bufferOptimalSize) - int64_t(state.samplesQueued);
                free = std::min<uint32_t>(state.samplesAvailable, uint32_t(std::max<int64_t>(wanted, 0)));
            }
            const uint32_t n = std::min(remaining, free);
            // A channel with samples left is playing even in a frame the device had no room:
            // a stop then still discards them.
            fed = true;
            if (n == 0)
                continue;
            m_Scratch.assign(channel.samples.begin() + channel.readPosition,
                             channel.samples.begin() + channel.readPosition + n);
            channel.readPosition += n;
            if (m_Context->SendHapticBuffer != nullptr)
                m_Context->SendHapticBuffer(id, uint32_t(j), m_Scratch.data(), n);
        }
        // Falls back to false only in an update that finds all channels played out, which is one
        // update after the last slice went.
        device.playing = fed;
    }
}

void VRHapticBuffers::Stop(uint32_t id)
{
    auto found = m_Devices.find(id);
    if (found == m_Devices.end())
        return;
    Device& device = found->second;
    if (device.capabilities.supportsBuffer != 0 && device.playing)
        for (Channel& channel : device.channels)
            channel.sampleCount = channel.readPosition = 0;
    device.playing = false;
    // Reached for any registered device, even one that was not playing or has no buffer support.
    if (m_Context->StopHaptics != nullptr)
        m_Context->StopHaptics(id);
}

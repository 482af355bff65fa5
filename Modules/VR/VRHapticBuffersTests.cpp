/*
 * Runs VRHapticBuffers against a fake back end made of free functions that read their settings
 * from, and record calls in, the global g_Haptic. Each test resets that global, builds a context
 * from the functions, registers a device and then calls Update once per simulated frame. Changing
 * available or queued between frames changes how much the next Update may send, and the recorded
 * slices and stop count show what reached the device.
 */
#include "Modules/VR/VRHapticBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // A buffered-only back end: 320 Hz, two channels, a queue it likes 40 bytes long.
    struct HapticBackEnd
    {
        bool impulse = false, buffer = true;
        uint32_t available = 1000, queued = 0;
        std::vector<std::vector<uint8_t>> sent;
        int stops = 0;
    };
    HapticBackEnd g_Haptic;

    // Reads the flags at call time, so a test can change what a device supports before registering
    // it, without building a new context.
    bool HapticCapabilities(uint32_t, void* out)
    {
        VRHapticCapabilities c{};
        c.channelCount = 2;
        c.supportsImpulse = g_Haptic.impulse ? 1 : 0;
        c.supportsBuffer = g_Haptic.buffer ? 1 : 0;
        c.bufferFrequencyHz = 320;
        c.bufferMaxSize = 64;
        c.bufferOptimalSize = 40;
        std::memcpy(out, &c, sizeof(c));
        return true;
    }
    void HapticState(uint32_t, uint32_t, void* out)
    {
        const VRHapticState state{g_Haptic.available, g_Haptic.queued};
        std::memcpy(out, &state, sizeof(state));
    }
    void HapticSend(uint32_t, uint32_t, const uint8_t* bytes, uint32_t length)
    {
        // Copies the slice, because the pointer refers to a scratch buffer that the next slice
        // overwrites.
        g_Haptic.sent.emplace_back(bytes, bytes + length);
    }
    void HapticStop(uint32_t)
    {
        ++g_Haptic.stops;
    }

    VRDeviceContext HapticContext(bool withState = true)
    {
        VRDeviceContext context;
        // Zeroing leaves SendHapticImpulse null, which sends every accepted impulse down the
        // buffered path.
        std::memset(&context, 0, sizeof(context));
        context.GetHapticCapabilities = &HapticCapabilities;
        context.GetHapticState = withState ? &HapticState : nullptr;
        context.SendHapticBuffer = &HapticSend;
        context.StopHaptics = &HapticStop;
        return context;
    }
} // namespace

TEST(VRHaptics, AnImpulseBecomesAConstantBufferPlayedInSlicesTheDeviceHasRoomFor)
{
    g_Haptic = HapticBackEnd();
    const VRDeviceContext context = HapticContext();
    VRHapticBuffers haptics(&context);
    ASSERT_TRUE(haptics.RegisterDevice(7));
    ASSERT_TRUE(haptics.SendImpulse(7, 1, 1.0f, 0.5f));
    const std::vector<uint8_t>* samples = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(haptics.GetChannelBuffer(7, 1, samples, count));
    // 320 Hz * 0.5 s = 160 samples, more than the 64 bytes the channel started with, so this also
    // covers the buffer growing.
    EXPECT_EQ(160u, count);
    EXPECT_EQ(std::vector<uint8_t>(160, 255), std::vector<uint8_t>(samples->begin(), samples->begin() + 160));

    // The queue holds 10 of the 40 it likes: 30 go now, and so on until all 160 went.
    g_Haptic.queued = 10;
    uint32_t total = 0;
    // Five slices of 30 and a last one of 10 make six frames. The limit of 10 ends the loop if
    // feeding stalls.
    for (int frame = 0; frame < 10 && total < 160; ++frame)
    {
        haptics.Update();
        ASSERT_FALSE(g_Haptic.sent.empty());
        EXPECT_LE(g_Haptic.sent.back().size(), 30u);
        // Adding only the last slice is enough, because channel 0 has no samples and each update
        // therefore sends a single slice.
        total += uint32_t(g_Haptic.sent.back().size());
    }
    EXPECT_EQ(160u, total);
    for (const std::vector<uint8_t>& slice : g_Haptic.sent)
        for (uint8_t value : slice)
            EXPECT_EQ(255, value);

    // Played out: nothing more is sent.
    const size_t slices = g_Haptic.sent.size();
    haptics.Update();
    EXPECT_EQ(slices, g_Haptic.sent.size());
}

TEST(VRHaptics, RefusalsReplacementsStopsAndAMissingState)
{
    g_Haptic = HapticBackEnd();
    // Registration refuses a device that offers neither kind of output, and impulse is already
    // false by default.
    g_Haptic.buffer = false;
    VRDeviceContext context = HapticContext();
    {
        // Neither impulses nor buffers: never registered, every call refused.
        VRHapticBuffers haptics(&context);
        EXPECT_FALSE(haptics.RegisterDevice(1));
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_FALSE(haptics.SendBuffer(1, 0, bytes, 4));
        EXPECT_FALSE(haptics.SendImpulse(1, 0, 1.0f, 1.0f));
        VRHapticCapabilities capabilities{};
        EXPECT_FALSE(haptics.GetCapabilities(1, capabilities));
    }
    g_Haptic.buffer = true;
    VRHapticBuffers haptics(&context);
    ASSERT_TRUE(haptics.RegisterDevice(2));
    const uint8_t first[3] = {9, 9, 9}, second[2] = {5, 6};
    EXPECT_FALSE(haptics.SendBuffer(2, 2, first, 3)); // no channel 2
    EXPECT_FALSE(haptics.SendBuffer(2, 0, nullptr, 3));
    EXPECT_FALSE(haptics.SendImpulse(2, 0, -1.0f, 1.0f));
    ASSERT_TRUE(haptics.SendBuffer(2, 0, first, 3));
    // The second buffer is shorter on purpose: a count left over from the first would send 5, 6,
    // 9.
    ASSERT_TRUE(haptics.SendBuffer(2, 0, second, 2)); // replaces the unplayed samples
    haptics.Update();
    ASSERT_EQ(1u, g_Haptic.sent.size());
    EXPECT_EQ((std::vector<uint8_t>{5, 6}), g_Haptic.sent[0]);

    // Stopping during playback discards the rest.
    g_Haptic.available = 1;
    ASSERT_TRUE(haptics.SendImpulse(2, 0, 0.5f, 0.1f)); // 32 samples of 127
    haptics.Update();
    haptics.Stop(2);
    EXPECT_EQ(1, g_Haptic.stops);
    const size_t slices = g_Haptic.sent.size();
    // With plenty of room again, only the discarded samples can explain an update that sends
    // nothing.
    g_Haptic.available = 1000;
    haptics.Update();
    EXPECT_EQ(slices, g_Haptic.sent.size());

    // Without the device's state nothing is fed.
    const VRDeviceContext stateless = HapticContext(false);
    VRHapticBuffers blind(&stateless);
    // Registration needs only the capabilities call, so it succeeds without a state call; the gap
    // matters first in Update.
    ASSERT_TRUE(blind.RegisterDevice(3));
    ASSERT_TRUE(blind.SendBuffer(3, 0, first, 3));
    // Drops the slices recorded from the other object, so the final check sees only what this one
    // sends.
    g_Haptic.sent.clear();
    blind.Update();
    EXPECT_TRUE(g_Haptic.sent.empty());
}

// A stop discards what is left to play even when the device had no room in the last frame.
TEST(VRHaptics, AStopDiscardsTheRestWhenTheDeviceHadNoRoomInTheLastFrame)
{
    g_Haptic = HapticBackEnd();
    const VRDeviceContext context = HapticContext();
    VRHapticBuffers haptics(&context);
    ASSERT_TRUE(haptics.RegisterDevice(7));
    const std::vector<uint8_t> bytes(50, 9);
    ASSERT_TRUE(haptics.SendBuffer(7, 0, bytes.data(), uint32_t(bytes.size())));
    haptics.Update();
    ASSERT_EQ(g_Haptic.sent.size(), 1u);
    // The queue is empty and the optimum is 40, so 40 of the 50 bytes go and 10 remain.
    EXPECT_EQ(g_Haptic.sent[0].size(), 40u);
    // The device's queue is full: nothing goes this frame.
    g_Haptic.available = 0;
    // Sends nothing, yet the device must still count as playing, or the Stop below would keep the
    // 10 bytes.
    haptics.Update();
    EXPECT_EQ(g_Haptic.sent.size(), 1u);
    haptics.Stop(7);
    EXPECT_EQ(g_Haptic.stops, 1);
    // Room returns, so any bytes that survived the stop would go out in the next update.
    g_Haptic.available = 1000;
    haptics.Update();
    EXPECT_EQ(g_Haptic.sent.size(), 1u) << "the stopped samples went after all";
}

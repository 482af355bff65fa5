#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include <gtest/gtest.h>

TEST(LightProbeProxyVolume, GridResolutionPerAxis)
{
    struct Case
    {
        const char* name;
        Vector3f size;
        bool custom;
        int customResolution[3];
        float density;
        int expect[3];
    } cases[] = {
        {"density raised to 0.01: 0.1 rounds to 0, one probe",
         Vector3f(10, 10, 10),
         false,
         {0, 0, 0},
         0.001f,
         {1, 1, 1}},
        {"6 is as near 4 as 8: the larger", Vector3f(20, 20, 20), false, {0, 0, 0}, 0.3f, {8, 8, 8}},
        {"5 takes 4, 3 takes 4, 12 takes 16", Vector3f(5, 3, 12), false, {0, 0, 0}, 1.0f, {4, 4, 16}},
        {"at most 32", Vector3f(100, 1, 2), false, {0, 0, 0}, 1.0f, {32, 1, 2}},
        {"custom values, below 2 becoming 1", Vector3f(1, 1, 1), true, {40, 1, 0}, 1.0f, {32, 1, 1}},
    };
    for (const Case& c : cases)
    {
        int out[3] = {};
        ComputeProxyVolumeResolution(c.size, c.custom, c.customResolution, c.density, out);
        EXPECT_EQ(out[0], c.expect[0]) << c.name;
        EXPECT_EQ(out[1], c.expect[1]) << c.name;
        EXPECT_EQ(out[2], c.expect[2]) << c.name;
    }
}

TEST(LightProbeProxyVolume, NodeLightingModes)
{
    struct Case
    {
        const char* name;
        uint32_t contextFlags;
        int usage;
        uint16_t lightmap, dynamicLightmap;
        uint8_t frameState;
        bool proxySupported;
        int expect;
    } cases[] = {
        {"dynamic lightmap wins", 3, 1, 0xFFFF, 2, 0, true, kNodeLightingLightmapped},
        {"explicit probes", 3, 4, 0xFFFF, 0xFFFF, 0, true, kNodeLightingExplicit},
        {"proxy volume this frame", 2, 2, 0xFFFF, 0xFFFF, 2, true, kNodeLightingProbes},
        {"proxy volume over a lightmap", 2, 2, 3, 0xFFFF, 2, true, kNodeLightingLightmapAndProbes},
        {"volumes unsupported: plain probes", 2, 2, 0xFFFF, 0xFFFF, 2, false, kNodeLightingProbes},
        {"probes off in the context", 1, 1, 0xFFFF, 0xFFFF, 0, true, kNodeLightingNone},
        {"custom probes need bit 0", 1, 3, 0xFFFF, 0xFFFF, 0, true, kNodeLightingProbes},
        {"static lightmap without probes", 0, 0, 5, 0xFFFF, 0, true, kNodeLightingLightmapped},
    };
    for (const Case& c : cases)
    {
        NodeLightingInputs node;
        node.lightProbeUsage = c.usage;
        node.lightmapIndex = c.lightmap;
        node.dynamicLightmapIndex = c.dynamicLightmap;
        node.frameState = c.frameState;
        EXPECT_EQ(GetNodeLightingMode(c.contextFlags, node, c.proxySupported), c.expect) << c.name;
    }
}

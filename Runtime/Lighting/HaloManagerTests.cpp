#include "Runtime/Lighting/HaloManager.h"

#include <gtest/gtest.h>

#include <vector>

// One halo is one run of the strip: its centre (a third of its size towards the camera)
// twice, then each ring point of the square around it followed by the centre, then the
// centre again, so that halos drawn back to back are joined by degenerate triangles.
TEST(HaloManagerTest, AHaloIsTwentyOneStripVerticesAroundItsCentre)
{
    HaloVertex v[HaloManager::kVerticesPerHalo];
    BuildHaloVertices(Vector3f(1, 2, -10), 0.5f, ColorRGBA32(10, 20, 30, 40), false, v);
    const Vector3f centre(1, 2, -10 + 0.333f * 0.5f);
    const float ring[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    std::vector<int> centres = {0, 1, 20};
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE(k);
        const HaloVertex& r = v[2 + 2 * k];
        EXPECT_FLOAT_EQ(1 + (2 * ring[k][0] - 1) * 0.5f, r.position.x);
        EXPECT_FLOAT_EQ(2 + (2 * ring[k][1] - 1) * 0.5f, r.position.y);
        EXPECT_FLOAT_EQ(-10.0f, r.position.z);
        EXPECT_FLOAT_EQ(ring[k][0], r.u);
        EXPECT_FLOAT_EQ(ring[k][1], r.v);
        centres.push_back(3 + 2 * k);
    }
    for (int i : centres)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(centre.x, v[i].position.x);
        EXPECT_FLOAT_EQ(centre.y, v[i].position.y);
        EXPECT_FLOAT_EQ(centre.z, v[i].position.z);
        EXPECT_FLOAT_EQ(0.5f, v[i].u);
        EXPECT_FLOAT_EQ(0.5f, v[i].v);
    }
    for (const HaloVertex& vertex : v)
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40).AsUInt32(), vertex.color.AsUInt32());
}

// Nearer than twice its size a halo fades, to nothing at its size; in linear colour space
// its colour is linearised after the fade.
TEST(HaloManagerTest, NearHalosFadeAndLinearColoursComeAfterTheFade)
{
    struct Case
    {
        const char* name;
        float depth;
        bool linear;
        ColorRGBA32 expect;
    } const cases[] = {
        {"far", -10.0f, false, ColorRGBA32(255, 128, 0, 255)},
        {"twice its size", -2.0f, false, ColorRGBA32(255, 128, 0, 255)},
        {"one and a half", -1.5f, false, ColorRGBA32(128, 64, 0, 128)},
        {"at its size", -1.0f, false, ColorRGBA32(0, 0, 0, 0)},
        {"far, linear", -10.0f, true, ColorRGBA32(255, 55, 0, 255)},
        {"one and a half, linear", -1.5f, true, ColorRGBA32(55, 13, 0, 128)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HaloVertex v[HaloManager::kVerticesPerHalo];
        BuildHaloVertices(Vector3f(0, 0, c.depth), 1.0f, ColorRGBA32(255, 128, 0, 255), c.linear, v);
        EXPECT_EQ(c.expect.r, v[0].color.r);
        EXPECT_EQ(c.expect.g, v[0].color.g);
        EXPECT_EQ(c.expect.b, v[0].color.b);
        EXPECT_EQ(c.expect.a, v[0].color.a);
    }
}

TEST(HaloManagerTest, HalosAreDrawnInFrontOfTheCameraOnLayersItSees)
{
    struct Case
    {
        const char* name;
        float depth;
        uint32_t layer;
        uint32_t mask;
        bool visible;
    } const cases[] = {
        {"in front", -5.0f, 1, ~0u, true},
        {"exactly its size in front", -1.0f, 1, ~0u, true},
        {"nearer than its size", -0.9f, 1, ~0u, false},
        {"behind", 3.0f, 1, ~0u, false},
        {"on a layer the camera leaves out", -5.0f, 1u << 8, ~(1u << 8), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.visible, IsHaloVisible(Vector3f(0, 0, c.depth), 1.0f, c.layer, c.mask));
    }
}

// Handles count up from the last entry's: deleting the last lets its value be given again;
// deleting keeps the others' order; updating a handle that does not exist changes nothing.
TEST(HaloManagerTest, HandlesFollowTheLastEntry)
{
    HaloManager manager;
    EXPECT_EQ(1, manager.AddHalo());
    EXPECT_EQ(2, manager.AddHalo());
    EXPECT_EQ(3, manager.AddHalo());
    manager.DeleteHalo(3);
    EXPECT_EQ(3, manager.AddHalo());
    manager.DeleteHalo(1);
    ASSERT_EQ(2u, manager.GetHalos().size());
    EXPECT_EQ(2, manager.GetHalos()[0].handle);
    EXPECT_EQ(3, manager.GetHalos()[1].handle);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255).AsUInt32(), manager.GetHalos()[0].color.AsUInt32());
    EXPECT_FLOAT_EQ(1.0f, manager.GetHalos()[0].size);
    EXPECT_EQ(1u, manager.GetHalos()[0].layerMask);
    manager.UpdateHalo(7, nullptr, ColorRGBA32(1, 2, 3, 4), 8, 2.0f);
    for (const HaloEntry& entry : manager.GetHalos())
        EXPECT_FLOAT_EQ(1.0f, entry.size);
    manager.UpdateHalo(2, nullptr, ColorRGBA32(1, 2, 3, 4), 8, 2.0f);
    EXPECT_FLOAT_EQ(2.0f, manager.GetHalos()[0].size);
    EXPECT_EQ(8u, manager.GetHalos()[0].layerMask);
    EXPECT_EQ(4, manager.GetHalos()[0].color.a);
}

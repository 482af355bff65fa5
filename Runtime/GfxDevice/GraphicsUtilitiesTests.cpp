/*
 * Checks the shared device-layer functions against tables of cases, mostly one loop per table with
 * the inputs streamed into the failure message. The capabilities are global state, so the tests
 * that change them reset them both before and after. The release chain is observed through a node
 * type that writes its fence into a vector when it is released.
 */
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GraphicsUtilities, ShaderLevelOfACapabilityMask)
{
    // The last three masks hold a higher bit without the full set below it, so they exercise the
    // raising steps: 0x21 alone is 25, and adding 0x400 makes it 35.
    struct Case
    {
        uint32_t caps;
        int level;
    } cases[] = {{0, 30},        {0x1, 20},       {0x21, 25},         {0xE3, 30},        {0xEEB, 35},
                 {0x1EEB, 40},   {0x10CEEB, 45},  {0x13CEEB, 50},     {0x40000, 50},     {0x131EEB, 46},
                 {0x13DEEB, 50}, {0x1 | 0x8, 30}, {0x21 | 0x400, 35}, {0x1 | 0x1000, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(GetGraphicsShaderLevel(c.caps), c.level) << std::hex << c.caps;
}

TEST(GraphicsUtilities, FitRectKeepAspect)
{
    // 800x600 into 400x300 is the tie: both products are 240000, the width branch takes it, and
    // 240000 / 800 gives the full height of 300.
    struct Case
    {
        int a, b, c, d;
        RectInt expected;
    } cases[] = {{1920, 1080, 1024, 1024, RectInt(0, 224, 1024, 576)},
                 {1080, 1920, 1024, 1024, RectInt(224, 0, 576, 1024)},
                 {800, 600, 400, 300, RectInt(0, 0, 400, 300)},
                 {0, 600, 400, 300, RectInt(0, 0, 0, 0)}};
    for (const Case& c : cases)
        EXPECT_EQ(FitRectKeepAspect(c.a, c.b, c.c, c.d), c.expected) << c.a << "x" << c.b;
}

TEST(GraphicsUtilities, TextureMipSkip)
{
    ResetGraphicsCaps();
    // A limit of 2048 is what forces the 4096 cases to drop a level even when the request is 0.
    GetGraphicsCaps().maxTextureSize = 2048;
    struct Case
    {
        int skip, mips, width, height;
        bool keepOneMore;
        int expected;
    } cases[] = {{3, 6, 32, 32, false, 2},
                 {3, 6, 32, 32, true, 1},
                 {0, 13, 4096, 4096, false, 1},
                 {0, 6, 32, 32, false, 0},
                 {10, 3, 1024, 1024, false, 2},
                 {-2, 4, 64, 64, false, 0},
                 // A padded copy steps back from the last level the chain has, not from the request.
                 {4, 3, 1024, 1024, true, 1},
                 // After the padded step back the level it lands on is too large: one more level.
                 {1, 13, 4096, 4096, true, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTextureMipSkip(c.skip, c.mips, c.width, c.height, c.keepOneMore), c.expected)
            << c.skip << " " << c.width;

    // One level is dropped, so the offset grows by the size of level 0, 4096 x 2048 at 4 bytes a
    // texel, and the width halves to the limit.
    uint64_t offset = 0;
    int width = 4096, height = 2048, applied = -1;
    EXPECT_TRUE(ApplyTextureMipSkip(0, 4, 13, offset, width, height, applied, false));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(offset, 4096u * 2048 * 4);
    EXPECT_EQ(width, 2048);
    offset = 0;
    width = height = 512;
    EXPECT_TRUE(ApplyTextureMipSkip(0, 4, 10, offset, width, height, applied, false));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(width, 512);
    ResetGraphicsCaps();
}

TEST(GraphicsUtilities, DecompressionFormat)
{
    ResetGraphicsCaps();
    EXPECT_EQ(GetDecompressionTextureFormat(24), 4);
    EXPECT_EQ(GetDecompressionTextureFormat(66), 4);
    GetGraphicsCaps().formatUsage[48] = 1u << kUsageSample;
    GetGraphicsCaps().formatUsage[73] = 1u << kUsageSample;
    EXPECT_EQ(GetDecompressionTextureFormat(24), 17);
    EXPECT_EQ(GetDecompressionTextureFormat(71), 22);
    // Format 12 belongs to neither special case, so it stays at 4 even with both capabilities set.
    EXPECT_EQ(GetDecompressionTextureFormat(12), 4);
    ResetGraphicsCaps();
}

TEST(GraphicsUtilities, BoxAgainstTheFirstPlanes)
{
    Plane planes[2];
    planes[0].SetNormalAndPosition(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    planes[1].SetNormalAndPosition(Vector3f(-1, 0, 0), Vector3f(-10, 0, 0));
    AABB box(Vector3f(-5, 0, 0), Vector3f(1, 1, 1));
    // A count of 0 selects no plane, so nothing can reject the box. With a count of 1 the box
    // around x = -5 lies wholly behind plane 0, which faces +x at the origin.
    EXPECT_TRUE(IntersectAABBFrustum(planes, 0, box));
    EXPECT_FALSE(IntersectAABBFrustum(planes, 1, box));
}

namespace
{
    // Must be created with new, since Release deletes it. The vector is not owned and has to
    // outlive the node.
    class FencedNode : public FencedReleaseChain::Node
    {
      public:
        FencedNode(uint64_t value, std::vector<uint64_t>* released) : m_Released(released) { fence = value; }
        void Release() override
        {
            m_Released->push_back(fence);
            delete this;
        }

      private:
        std::vector<uint64_t>* m_Released;
    };
} // namespace

TEST(GraphicsUtilities, FencedReleaseChain)
{
    // Releases run from newer to older, hence 7, 5, 3 for fence 10. Fence 2 has passed no node, so
    // nothing is released.
    struct Case
    {
        uint64_t fence;
        std::vector<uint64_t> released;
        bool onlyNewestLeft;
    } cases[] = {{6, {3}, false}, {10, {7, 5, 3}, true}, {2, {}, false}};
    for (const Case& c : cases)
    {
        std::vector<uint64_t> released;
        {
            // Declared after the vector and in an inner scope, so the destructor's releases land
            // in a live vector that can be checked afterwards.
            FencedReleaseChain chain;
            for (uint64_t value : {3, 5, 7, 9})
                chain.Push(new FencedNode(value, &released));
            EXPECT_EQ(chain.ReleaseUpTo(c.fence), c.onlyNewestLeft) << c.fence;
            EXPECT_EQ(released, c.released) << c.fence;
            released.clear();
        }
        EXPECT_FALSE(released.empty()); // the destructor releases the rest
    }
    std::vector<uint64_t> released;
    FencedReleaseChain single;
    single.Push(new FencedNode(1, &released));
    // The newest node is never released by this call, so a lone node already counts as only the
    // newest being left.
    EXPECT_TRUE(single.ReleaseUpTo(0));
    EXPECT_TRUE(released.empty());
    FencedReleaseChain empty;
    EXPECT_TRUE(empty.ReleaseUpTo(0));
}

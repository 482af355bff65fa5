/*
 * Checks the helpers that turn triangle strips into 16-bit lists: one test compares the written
 * list with the triangles of the strips taken singly, the other compares the run starts with
 * expected ones. Both walk a table of cases and label failures with the case's text. The reference
 * triangles come from Destripify, so the first test depends on that function too. Output buffers
 * are larger than the result and prefilled, which exposes writes past the end.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{
    DrawBuffersRange StripRange(uint32_t firstVertex, uint32_t vertexCount)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.firstVertex = firstVertex;
        range.vertexCount = vertexCount;
        return range;
    }

    typedef std::array<uint32_t, 3> Triangle;

    // The triangles a device draws for the strips one by one (the strip's own vertex
    // indices through Destripify): what the list form must reproduce, in order.
    std::vector<Triangle> StripTriangles(const std::vector<DrawBuffersRange>& strips)
    {
        std::vector<Triangle> out;
        for (const DrawBuffersRange& strip : strips)
        {
            // Destripify takes indices, not ranges, so the strip's vertices are spelled out: 5
            // vertices from vertex 4 become 4, 5, 6, 7, 8 and give three triangles.
            std::vector<uint32_t> indices;
            for (uint32_t k = 0; k < strip.vertexCount; ++k)
                indices.push_back(strip.firstVertex + k);
            dynamic_array<uint32_t> triangles;
            Destripify(indices.data(), indices.size(), triangles);
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
                out.push_back(Triangle{triangles[t], triangles[t + 1], triangles[t + 2]});
        }
        return out;
    }
} // namespace

TEST(StripRangeListTest, TheListFormHoldsEveryStripsTrianglesInTheirWindingAndNothingPast)
{
    // The last case reaches the limit: its final vertex is 66000 + 536 - 1 = 66535, which less the
    // base of 1000 is 65535, the largest 16-bit index.
    struct Case
    {
        const char* what;
        uint32_t base;
        std::vector<DrawBuffersRange> strips;
    } const cases[] = {
        {"one strip of 5", 0, {StripRange(0, 5)}},
        {"strips back to back, even and odd lengths", 0, {StripRange(0, 4), StripRange(4, 5), StripRange(9, 6)}},
        {"strips of fewer than 3 vertices draw nothing",
         10,
         {StripRange(10, 2), StripRange(12, 0), StripRange(12, 1), StripRange(13, 3)}},
        {"gaps between strips and a base below the first", 100, {StripRange(140, 3), StripRange(200, 4)}},
        {"a run spanning all 16-bit indices", 1000, {StripRange(1000, 65000), StripRange(66000, 536)}},
    };
    const uint16_t kGuard = 0xBEEF;
    for (const Case& c : cases)
    {
        const size_t expectedCount = CountStripRangeListIndices(c.strips.data(), c.strips.size());
        std::vector<uint16_t> out(expectedCount + 4, kGuard);
        const size_t written = WriteStripRangesAsList(c.strips.data(), c.strips.size(), c.base, out.data());
        EXPECT_EQ(expectedCount, written) << c.what;
        for (size_t i = written; i < out.size(); ++i)
            EXPECT_EQ(kGuard, out[i]) << c.what << ": written past the list at " << i;
        std::vector<Triangle> listed;
        // The list holds indices relative to the base, so it is added back before comparing: with
        // base 10, the strip at 13 is stored as 3, 4, 5 and compared as 13, 14, 15.
        for (size_t t = 0; t + 2 < written; t += 3)
            listed.push_back(Triangle{out[t] + c.base, out[t + 1] + c.base, out[t + 2] + c.base});
        EXPECT_EQ(StripTriangles(c.strips), listed) << c.what;
    }
}

TEST(StripRangeListTest, RunsSpanAtMost65536VerticesFromTheirFirst)
{
    struct Case
    {
        const char* what;
        std::vector<DrawBuffersRange> strips;
        std::vector<uint32_t> runStarts;
    } const cases[] = {
        {"none", {}, {}},
        {"all within one span", {StripRange(0, 100), StripRange(100, 100), StripRange(200, 65336)}, {0}},
        {"one vertex past the span starts a run",
         {StripRange(0, 100), StripRange(100, 100), StripRange(200, 65337)},
         {0, 2}},
        {"the 1,000 strokes of 200 vertices of the benchmark", {}, {0, 327, 654, 981}},
        {"a strip before the run's first vertex starts a run", {StripRange(500, 10), StripRange(0, 10)}, {0, 1}},
        {"a strip longer than 16-bit indices stands alone",
         {StripRange(0, 10), StripRange(10, 70000), StripRange(70010, 10)},
         {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        std::vector<DrawBuffersRange> strips = c.strips;
        // These strips are generated, and the case is found by a word in its text, so keep that
        // word when rewording. 327 strokes take 65,400 vertices and a 328th would make 65,600,
        // hence starts 327 apart.
        if (std::string(c.what).find("benchmark") != std::string::npos)
            for (uint32_t i = 0; i < 1000; ++i)
                strips.push_back(StripRange(i * 200, 200));
        // The extra slot keeps starts[runs] readable when there are no strips or when each strip
        // starts its own run.
        std::vector<uint32_t> starts(strips.size() + 1, 0xFFFFFFFFu);
        const size_t runs = SplitStripRangesFor16BitIndices(strips.data(), strips.size(), starts.data());
        EXPECT_EQ(c.runStarts, std::vector<uint32_t>(starts.begin(), starts.begin() + ptrdiff_t(runs))) << c.what;
        EXPECT_EQ(0xFFFFFFFFu, starts[runs]) << c.what << ": written past the runs";
    }
}

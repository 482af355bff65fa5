#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string>& WeldErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    void CaptureWeldError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            WeldErrors().push_back(entry.message);
    }
    struct WeldErrorCapture
    {
        WeldErrorCapture()
        {
            WeldErrors().clear();
            RegisterLogCallback(&CaptureWeldError);
            SetLogConsoleOutputEnabled(false);
        }
        ~WeldErrorCapture()
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureWeldError);
        }
    };

    WeldVertexAttribute MakeWeldAttribute(float v0, uint32_t word4)
    {
        WeldVertexAttribute a;
        for (int k = 0; k < 8; ++k)
            a.data[k] = 0.25f * k;
        a.data[0] = v0;
        std::memcpy(&a.data[4], &word4, sizeof(word4));
        return a;
    }

    template <class T> std::vector<T> WeldToVector(const dynamic_array<T>& a)
    {
        return std::vector<T>(a.begin(), a.end());
    }
} // namespace

TEST(VertexWelding, PositionsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        bool merged;
        std::vector<uint32_t> remap;
        std::vector<uint32_t> weldedIndices;
        size_t keptCount;
    };
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    const Case cases[] = {
        {"no duplicates keeps everything", {a, b, c}, {0, 1, 2}, false, {0, 1, 2}, {0, 1, 2}, 3},
        {"two quads sharing an edge",
         {a, b, c, b, d, c},
         {0, 1, 2, 3, 4, 5},
         true,
         {0, 1, 2, 1, 3, 2},
         {0, 1, 2, 1, 3, 2},
         4},
        {"all the same point", {c, c, c, c}, {3, 2, 1, 0}, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"duplicate of a later vertex maps forward", {a, b, a}, {2, 1, 0}, true, {0, 1, 0}, {0, 1, 0}, 2},
        {"empty mesh", {}, {}, false, {}, {}, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        for (const Vector3f& p : test.positions)
            positions.push_back(p);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t i : test.indices)
            indices.push_back(i);
        dynamic_array<uint32_t> remap(kMemTempAlloc);

        EXPECT_EQ(test.merged, WeldVertices(positions, indices, remap));
        EXPECT_EQ(test.remap, WeldToVector(remap));
        EXPECT_EQ(test.weldedIndices, WeldToVector(indices));
        ASSERT_EQ(test.keptCount, positions.size());
        // Every kept vertex is the first of its group, in input order.
        for (size_t i = 0; i < test.positions.size(); ++i)
        {
            EXPECT_EQ(test.positions[i].x, positions[remap[i]].x);
            EXPECT_EQ(test.positions[i].y, positions[remap[i]].y);
        }
    }
}

TEST(VertexWelding, AttributeTolerances)
{
    struct Case
    {
        const char* name;
        float secondValue0;
        uint32_t secondWord4;
        bool merged;
    };
    const Case cases[] = {
        {"identical", 0.5f, 7, true},
        {"values 5e-7 apart merge", 0.5f + 5e-7f, 7, true},
        {"values 2e-6 apart stay", 0.5f + 2e-6f, 7, false},
        {"one bit in word 4 keeps them apart", 0.5f, 6, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.push_back(Vector3f(1, 2, 3));
        positions.push_back(Vector3f(1, 2, 3));
        dynamic_array<WeldVertexAttribute> attributes(kMemTempAlloc);
        attributes.push_back(MakeWeldAttribute(0.5f, 7));
        attributes.push_back(MakeWeldAttribute(test.secondValue0, test.secondWord4));
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        indices.push_back(1);
        indices.push_back(0);
        dynamic_array<uint32_t> remap(kMemTempAlloc);

        EXPECT_EQ(test.merged, WeldVertices(positions, attributes, indices, remap));
        const size_t expectedCount = test.merged ? 1 : 2;
        EXPECT_EQ(expectedCount, positions.size());
        EXPECT_EQ(expectedCount, attributes.size());
        EXPECT_EQ(test.merged ? std::vector<uint32_t>({0, 0}) : std::vector<uint32_t>({1, 0}), WeldToVector(indices));
    }
}

TEST(VertexWelding, AttributesFollowTheirVertices)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<WeldVertexAttribute> attributes(kMemTempAlloc);
    const float xs[] = {0, 0, 1, 2, 1};
    for (int i = 0; i < 5; ++i)
    {
        positions.push_back(Vector3f(xs[i], 0, 0));
        attributes.push_back(MakeWeldAttribute(xs[i] * 10.0f, 0));
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(WeldVertices(positions, attributes, indices, remap));
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 2, 1}), WeldToVector(remap));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(positions[i].x * 10.0f, attributes[i].data[0]);
}

TEST(VertexWelding, BadInputIsRefusedWithoutChanges)
{
    WeldErrorCapture capture;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.push_back(Vector3f(1, 1, 1));
    positions.push_back(Vector3f(1, 1, 1));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(0);
    indices.push_back(5);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ(5u, indices[1]);

    dynamic_array<WeldVertexAttribute> attributes(kMemTempAlloc);
    attributes.push_back(MakeWeldAttribute(0, 0));
    indices[1] = 1;
    EXPECT_FALSE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ(2u, WeldErrors().size());
}

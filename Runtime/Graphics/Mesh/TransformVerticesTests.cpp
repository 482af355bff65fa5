/*
 * Checks the vertex transforms by exact bytes and floats, using scale matrices whose x translation
 * of 10 separates positions from directions. Single-vertex cases go through a helper that trims
 * its buffer to the reported size, so comparing the result also checks the length. Batch cases
 * call the layout-driven entry point directly.
 */
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.GetPtr()[0] = x;
        m.GetPtr()[5] = y;
        m.GetPtr()[10] = z;
        // Element 12 is the x translation: a position gains 10 in x, while a normal or tangent
        // that gained it would fail the comparisons.
        m.GetPtr()[12] = 10.0f;
        return m;
    }

    // Runs one vertex through TransformVertices. When extra is false the extra source is null,
    // though extraBytes is still passed on.
    std::vector<float> TransformOne(const Matrix4x4f& m, const std::vector<float>& vertex, uint32_t stride, bool extra,
                                    uint32_t extraOffset, uint32_t extraBytes, uint64_t flags,
                                    size_t* written = nullptr)
    {
        // The filler differs from every expected value, so a float that was counted but not
        // written shows up. The 64 floats bound what a case may write.
        std::vector<float> out(64, -99.0f);
        const auto* source = reinterpret_cast<const uint8_t*>(vertex.data());
        size_t bytes = TransformVertices(reinterpret_cast<uint8_t*>(out.data()), m, 1, source, stride,
                                         extra ? source + extraOffset : nullptr, stride, extraBytes, flags);
        if (written)
            *written = bytes;
        out.resize(bytes / 4);
        return out;
    }
} // namespace

// Covers the position-only and general loops.
TEST(TransformVertices, OutputLayoutsPerFlags)
{
    Matrix4x4f m = Scale(2, 3, 4);
    size_t bytes = 0;
    // Flags 0, 8 extra bytes in the same stream: position then the two words.
    std::vector<float> out = TransformOne(m, {1, 1, 1, 7, 8}, 20, true, 12, 8, 0, &bytes);
    EXPECT_EQ(bytes, 20u);
    // x is 1 * 2 + 10 = 12; the last two floats arrive unchanged.
    EXPECT_EQ(out, (std::vector<float>{12, 3, 4, 7, 8}));
    // Without an extra source nothing is read for the extra words.
    out = TransformOne(m, {1, 1, 1, 7, 8}, 20, false, 0, 8, 0, &bytes);
    EXPECT_EQ(bytes, 12u);

    // Normals by the plain 3x3 or by the inverse transpose.
    std::vector<float> withNormal = {1, 1, 1, 1, 1, 0, 1, 0, 0, 1};
    // Normal (1, 1, 0) scales to (2, 3, 0); the tangent at float 6 becomes (2, 0, 0) and keeps its
    // fourth component of 1.
    out = TransformOne(m, withNormal, 40, false, 0, 0, kTransformNormal | kTransformTangent);
    EXPECT_EQ(std::vector<float>(out.begin() + 3, out.begin() + 10), (std::vector<float>{2, 3, 0, 2, 0, 0, 1}));
    out = TransformOne(m, withNormal, 40, false, 0, 0, kTransformNormal | kTransformTangent | kNormalsInverseTranspose);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    EXPECT_FLOAT_EQ(out[4], 1.0f / 3.0f);

    // General form with a flip: positions mirror, synthesised tangents do not.
    out = TransformOne(m, {1, 1, 1}, 12, false, 0, 0, kSynthesizeNormal | kSynthesizeTangent | kFlipX | kWriteZeroUV,
                       &bytes);
    // 12 position, 12 normal, 16 tangent and 8 zero bytes.
    EXPECT_EQ(bytes, 48u);
    // The flip gives 1 * -2 + 10 = 8: it mirrors the source x before the translation is added.
    EXPECT_EQ(out[0], 8.0f);
    // Float 6 is the tangent's x, still +2 because the general loop takes it from the unflipped
    // matrix.
    EXPECT_EQ(out[6], 2.0f);
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
}

// These flags, stride 20 and 8 extra bytes select the sprite loop, even with a null extra source.
TEST(TransformVertices, SpriteRunsWriteFiftyTwoByteVertices)
{
    Matrix4x4f m = Scale(2, 3, 4);
    std::vector<float> sprite = {1, 1, 1, 0.25f, 0.75f};
    uint64_t flags = kSynthesizeNormal | kSynthesizeTangent | kSynthesizedPointBack | kWriteColor |
                     VertexTransformColor(0xAABBCCDDu);
    size_t bytes = 0;
    std::vector<float> out = TransformOne(m, sprite, 20, false, 0, 8, flags, &bytes);
    // 12 position, 12 normal, 16 tangent, 4 colour and 8 texture-coordinate bytes.
    EXPECT_EQ(bytes, 52u);
    // The normal is the negated third column; negative zero compares equal to zero, so its sign
    // does not matter.
    EXPECT_EQ(std::vector<float>(out.begin() + 3, out.begin() + 10), (std::vector<float>{-0, -0, -4, 2, 0, 0, -1}));
    uint32_t color;
    // The colour's bits sit in a float slot, so they are copied out and compared as an integer.
    std::memcpy(&color, &out[10], 4);
    EXPECT_EQ(color, 0xAABBCCDDu);
    EXPECT_EQ(out[11], 0.25f);
    EXPECT_EQ(out[12], 0.75f);
    // Under a flip the sprite kernel's tangent comes from the flipped matrix.
    out = TransformOne(m, sprite, 20, false, 0, 8, flags | kFlipX);
    EXPECT_EQ(out[6], -2.0f);
}

TEST(TransformVertices, BatchLayoutsTransformWhatTheShaderUses)
{
    // Two vertices of position, normal and one texture-coordinate pair in one packed stream.
    VertexChannelsInfo layout;
    // Offsets 0, 12 and 24 describe a 32-byte vertex, matching the eight floats per vertex below.
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelNormal] = {0, 12, 0, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 24, 0, 2};
    const std::vector<float> vertices = {1, 2, 3, 0, 1, 0, 0.25f, 0.5f, 4, 5, 6, 1, 0, 0, 0.75f, 1};
    const auto* source = reinterpret_cast<const uint8_t*>(vertices.data());
    const Matrix4x4f m = Scale(2, 2, 2);
    struct Case
    {
        const char* what;
        uint32_t shaderChannels;
        std::vector<float> expected; // the second vertex
    } const cases[] = {
        {"normal used",
         (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0),
         {18, 10, 12, 2, 0, 0, 0.75f, 1}},
        {"normal skipped", (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), {18, 10, 12, 0.75f, 1}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> out(32, -99.0f);
        // Starting at vertex 1 proves the offset is applied: its x of 4 becomes 4 * 2 + 10 = 18.
        const uint32_t bytes = TransformBatchVertices(reinterpret_cast<uint8_t*>(out.data()), m, source, 1, 1, layout,
                                                      c.shaderChannels, 0);
        // 32 bytes with the normal, 20 without. A wrong size stops the test before the contents
        // are compared.
        ASSERT_EQ(bytes, c.expected.size() * 4) << c.what;
        out.resize(bytes / 4);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    std::vector<float> out(8);
    // An empty run returns 0 before the layout is looked at.
    EXPECT_EQ(TransformBatchVertices(reinterpret_cast<uint8_t*>(out.data()), m, source, 0, 0, layout, 1, 0), 0u);
}

/*
 * Tests the vertex conversions on small inputs: the default vertex, a trip from channels to
 * vertices and back, and the refusal of bad indices or short channels. Channels owns the storage
 * and fills it with values that reveal their origin, and View lends it to the functions as spans.
 */
#include "Modules/UI/UIVertexStreams.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace UI;

    // Channel storage of n vertices, element i of each channel derived from i.
    struct Channels
    {
        explicit Channels(size_t n) : positions(n), colors(n), uv0(n), uv1(n), uv2(n), uv3(n), normals(n), tangents(n)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const float f = float(i);
                // The values tell elements and channels apart. Element 2 has position (2, 3, 4),
                // red 2 and uv1 (2, 1): the first number gives the element, and the second number
                // of a uv gives its channel, so swapped uv channels would show.
                positions[i] = Vector3f(f, f + 1, f + 2);
                colors[i] = ColorRGBA32(uint8_t(i), 2, 3, 4);
                uv0[i] = Vector2f(f, 0);
                uv1[i] = Vector2f(f, 1);
                uv2[i] = Vector2f(f, 2);
                uv3[i] = Vector2f(f, 3);
                normals[i] = Vector3f(0, 0, f);
                tangents[i] = Vector4f(f, 0, 0, 1);
            }
        }
        UIVertexChannels View()
        {
            // The spans point into the vectors below, so a view must not outlive its Channels
            // object.
            UIVertexChannels c;
            c.positions = {positions.data(), positions.size()};
            c.colors = {colors.data(), colors.size()};
            c.uv0 = {uv0.data(), uv0.size()};
            c.uv1 = {uv1.data(), uv1.size()};
            c.uv2 = {uv2.data(), uv2.size()};
            c.uv3 = {uv3.data(), uv3.size()};
            c.normals = {normals.data(), normals.size()};
            c.tangents = {tangents.data(), tangents.size()};
            return c;
        }
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        std::vector<Vector2f> uv0, uv1, uv2, uv3;
        std::vector<Vector3f> normals;
        std::vector<Vector4f> tangents;
    };

    TEST(UIVertexStreamsTest, DefaultVertexMatchesTheManagedDefault)
    {
        const UIVertex v;
        EXPECT_EQ(v.normal, Vector3f(0, 0, -1));
        EXPECT_EQ(v.tangent, Vector4f(1, 0, 0, -1));
        EXPECT_EQ(v.color.a, 255);
    }

    TEST(UIVertexStreamsTest, CreateThenSplitRoundTrips)
    {
        Channels in(4);
        // Six corners over four vertices, the two triangles of a quad; vertices 0 and 2 are each
        // used twice.
        const int32_t indices[] = {0, 1, 2, 2, 3, 0};
        std::vector<UIVertex> vertices(6);
        std::string error;
        ASSERT_TRUE(CreateUIVertexStream(in.View(), indices, 6, vertices.data(), error)) << error;
        EXPECT_EQ(vertices[2].position, vertices[3].position) << "the third and fourth corners are one vertex";
        // Corner 4 has index 3, hence (3, 1); corner 5 below has index 0, hence a tangent with x =
        // 0.
        EXPECT_EQ(vertices[4].uv1, Vector2f(3, 1));
        EXPECT_EQ(vertices[5].tangent, Vector4f(0, 0, 0, 1));

        // Splitting yields one element per corner and does not merge repeats, so six are needed
        // where the input had four. The comparison therefore looks up the source element through
        // the index list.
        Channels out(6);
        SplitUIVertexStreams(vertices.data(), vertices.size(), out.View());
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(out.positions[i], in.positions[size_t(indices[i])]);
            // Red is the only colour component that differs between elements.
            EXPECT_EQ(out.colors[i].r, in.colors[size_t(indices[i])].r);
            EXPECT_EQ(out.uv3[i], in.uv3[size_t(indices[i])]);
            EXPECT_EQ(out.normals[i], in.normals[size_t(indices[i])]);
        }
    }

    TEST(UIVertexStreamsTest, ChannelsShorterThanTheIndicesAreRefused)
    {
        const struct
        {
            const char* name;
            std::vector<int32_t> indices;
            // Numbered in the order of the `counts` table below: 1 is the colours, 7 the tangents.
            int shortChannel; // -1: none; else the channel cut to two elements
            bool accepted;
            const char* message;
        } cases[] = {
            {"all channels long enough", {0, 1, 2}, -1, true, ""},
            {"no indices need no channels", {}, 0, true, ""},
            {"an index past the colour list", {0, 1, 2}, 1, false, "colors"},
            {"an index past the tangent list", {2, 0, 1}, 7, false, "tangents"},
            {"a negative index", {0, -1, 2}, -1, false, "negative"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Channels in(3);
            UIVertexChannels view = in.View();
            // Pointers to the counts inside the view, so a case can shorten what the function sees
            // while the storage keeps its three elements.
            size_t* counts[] = {&view.positions.count, &view.colors.count, &view.uv0.count,     &view.uv1.count,
                                &view.uv2.count,       &view.uv3.count,    &view.normals.count, &view.tangents.count};
            // With two elements left, index 2 is the first one out of range. The tangent case
            // lists it first, so a check of the last index alone would miss it.
            if (c.shortChannel >= 0)
                *counts[c.shortChannel] = 2;
            // One element more than there are indices keeps the vector non-empty in the case
            // without any.
            std::vector<UIVertex> out(c.indices.size() + 1);
            out.back().position = Vector3f(9, 9, 9);
            std::string error;
            EXPECT_EQ(CreateUIVertexStream(view, c.indices.data(), c.indices.size(), out.data(), error), c.accepted);
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            if (!c.accepted)
            {
                // In each refused case the first index is valid and its position is not zero, (0,
                // 1, 2) for index 0, so a write made before the refusal would show here.
                EXPECT_EQ(out[0].position, Vector3f(0, 0, 0)) << "a refused call writes nothing";
            }
        }
    }
} // namespace

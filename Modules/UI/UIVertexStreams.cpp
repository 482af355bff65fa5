/*
 * Converts UI vertices between one array of whole vertices and eight separate channel arrays.
 * Splitting copies element i straight to element i, while building goes through an index list and
 * repeats a channel element for each corner that refers to it. Building makes its checks in full
 * before the first write, which is what leaves the output untouched on refusal.
 */
#include "Modules/UI/UIVertexStreams.h"

#include <algorithm>

namespace UI
{
    void SplitUIVertexStreams(const UIVertex* vertices, size_t n, const UIVertexChannels& out)
    {
        // The counts in `out` are not consulted; the caller must have sized every channel for n
        // elements.
        for (size_t i = 0; i < n; ++i)
        {
            const UIVertex& v = vertices[i];
            out.positions.data[i] = v.position;
            out.normals.data[i] = v.normal;
            out.colors.data[i] = v.color;
            out.uv0.data[i] = v.uv0;
            out.uv1.data[i] = v.uv1;
            out.uv2.data[i] = v.uv2;
            out.uv3.data[i] = v.uv3;
            out.tangents.data[i] = v.tangent;
        }
    }

    bool CreateUIVertexStream(const UIVertexChannels& in, const int32_t* indices, size_t indexCount, UIVertex* out,
                              std::string& error)
    {
        // Stays -1 when there are no indices, which skips the length check below: empty channels
        // are then accepted and nothing is written.
        int64_t highest = -1;
        for (size_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] < 0)
            {
                error = "Index " + std::to_string(indices[i]) + " at position " + std::to_string(i) + " is negative.";
                return false;
            }
            highest = std::max<int64_t>(highest, indices[i]);
        }
        if (highest >= 0)
        {
            const struct
            {
                const char* name;
                size_t count;
            } channels[] = {{"positions", in.positions.count},
                            {"colors", in.colors.count},
                            {"uv0S", in.uv0.count},
                            {"uv1S", in.uv1.count},
                            {"uv2S", in.uv2.count},
                            {"uv3S", in.uv3.count},
                            {"normals", in.normals.count},
                            {"tangents", in.tangents.count}};
            // Comparing the largest index is enough: a highest index of 2 needs three elements, so
            // a count of 2 is refused. When several channels are short, the first in table order
            // is the one reported.
            for (const auto& channel : channels)
                if (uint64_t(highest) >= channel.count)
                {
                    error = std::string("The ") + channel.name + " list has " + std::to_string(channel.count) +
                            " elements but the indices refer to element " + std::to_string(highest) + ".";
                    return false;
                }
        }
        for (size_t i = 0; i < indexCount; ++i)
        {
            const size_t k = size_t(indices[i]);
            UIVertex& v = out[i];
            v.position = in.positions.data[k];
            v.color = in.colors.data[k];
            v.uv0 = in.uv0.data[k];
            v.uv1 = in.uv1.data[k];
            v.uv2 = in.uv2.data[k];
            v.uv3 = in.uv3.data[k];
            v.normal = in.normals.data[k];
            v.tangent = in.tangents.data[k];
        }
        return true;
    }
} // namespace UI

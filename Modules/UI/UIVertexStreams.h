#pragma once
// Conversion between a flat list of UI vertices (one per triangle corner) and separate
// per-channel lists plus an index list, as the widget library builds element geometry.
//
// The conversions work on plain spans; the internal calls of CanvasRendererBindings.cpp
// read and write the managed lists' backing arrays through them. Building vertices from
// channels checks every index against every channel's length first and refuses the whole
// call when one is short, so nothing is read out of range.
//
// Threading: any thread; the functions touch only their arguments.

#include "Modules/TextRendering/UIVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace UI
{
    template <class T> struct UISpan
    {
        T* data = nullptr;
        size_t count = 0;
    };

    // The channel lists, in the managed argument order.
    struct UIVertexChannels
    {
        UISpan<Vector3f> positions;
        UISpan<ColorRGBA32> colors;
        UISpan<Vector2f> uv0, uv1, uv2, uv3;
        UISpan<Vector3f> normals;
        UISpan<Vector4f> tangents;
    };

    // Writes field k of every vertex into each channel (each channel holds vertexCount).
    void SplitUIVertexStreams(const UIVertex* vertices, size_t vertexCount, const UIVertexChannels& out);

    // One vertex per index from element `index` of every channel. Returns false, with a
    // message naming the short channel, when an index is negative or not below a channel's
    // length; `out` is then untouched.
    bool CreateUIVertexStream(const UIVertexChannels& in, const int32_t* indices, size_t indexCount, UIVertex* out,
                              std::string& error);
} // namespace UI

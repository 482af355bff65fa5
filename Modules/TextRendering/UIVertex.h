#pragma once
// The vertex of canvas geometry, in the managed UIVertex's layout (76 bytes). The text
// generator (TextGenerator.h) lays text out in it and the UI module draws and converts it
// (Modules/UI/UIVertexStreams.h): it sits here, below both.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace UI
{
    struct UIVertex
    {
        Vector3f position{0, 0, 0};
        Vector3f normal{0, 0, -1};
        Vector4f tangent{1, 0, 0, -1};
        ColorRGBA32 color{255, 255, 255, 255};
        Vector2f uv0{0, 0};
        Vector2f uv1{0, 0};
        Vector2f uv2{0, 0};
        Vector2f uv3{0, 0};
    };
    static_assert(sizeof(UIVertex) == 76, "a UI vertex is 76 bytes");
} // namespace UI

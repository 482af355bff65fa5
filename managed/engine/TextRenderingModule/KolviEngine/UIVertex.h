#pragma once
// KolviEngine.UIVertex (image "KolviEngine.TextRenderingModule.dll"): one corner of UI
// geometry as the text generator and the canvas renderer's vertex streams exchange it,
// passed by value with the engine's 76-byte layout (position, normal, tangent, colour,
// four texture coordinates). A zero-initialised vertex is all zero; `simpleVert` is the
// default a widget starts from. Any thread.

#include "KolviEngine/Color32.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Vector4.h"

namespace KolviEngine
{
    struct UIVertex
    {
        XK_STRUCT(UIVertex)
        Vector3 position;
        Vector3 normal;
        Vector4 tangent;
        Color32 color;
        Vector2 uv0;
        Vector2 uv1;
        Vector2 uv2;
        Vector2 uv3;

        // White, the tangent (1, 0, 0, -1), and the vertex at the origin facing -z with them.
        static Color32 s_DefaultColor;
        static Vector4 s_DefaultTangent;
        static UIVertex simpleVert;
    };
    static_assert(sizeof(UIVertex) == 76, "the engine reads UI vertices as 76 bytes");
} // namespace KolviEngine

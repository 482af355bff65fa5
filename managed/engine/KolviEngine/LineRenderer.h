#pragma once
// KolviEngine.LineRenderer: the managed wrapper of the engine's line renderer, a polyline
// through a list of points whose width and colour vary along the line. Set the point count
// first: SetPositions copies no more points than the count and SetPosition refuses indices
// at or past it. Widths and colours are the first and last keys of the engine's width
// curve and colour gradient. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"

namespace KolviEngine
{
    class LineRenderer : public Renderer
    {
        XK_CLASS(LineRenderer, Renderer)
      public:
        float get_widthMultiplier();
        void set_startWidth(float value);
        void set_endWidth(float value);
        void set_startColor(Color value);
        void set_endColor(Color value);
        void set_positionCount(int32_t value);
        int32_t get_positionCount();
        // An index outside the count logs an error and gives (0, 0, 0).
        Vector3 GetPosition(int32_t index);
        void SetPosition(int32_t index, Vector3 position);
        // A null array raises ArgumentNullException naming "positions".
        void SetPositions(Ref<xk::Array<Vector3>> positions);

        // Older forms.
        void SetWidth(float start, float end);
        void SetColors(Color start, Color end);
        void SetVertexCount(int32_t count);
    };
} // namespace KolviEngine

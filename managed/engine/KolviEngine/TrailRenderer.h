#pragma once
// KolviEngine.TrailRenderer: the managed wrapper of the engine's trail renderer, a ribbon
// drawn behind a moving object whose points live `time` seconds. The widths are the first
// and last keys of the engine's width curve times its multiplier. Main thread.

#include "KolviEngine/Renderer.h"

namespace KolviEngine
{
    class TrailRenderer : public Renderer
    {
        XK_CLASS(TrailRenderer, Renderer)
      public:
        // Seconds a trail point lives; stored as given.
        float get_time();
        void set_time(float value);
        float get_startWidth();
        void set_startWidth(float value);
        float get_endWidth();
        void set_endWidth(float value);
    };
} // namespace KolviEngine

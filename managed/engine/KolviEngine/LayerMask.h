#pragma once
// KolviEngine.LayerMask: a 32-bit mask whose bit n selects layer n, passed by value with
// the layout of the engine's bit field. NameToLayer asks the engine's tag manager (main
// thread).

#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;

    struct LayerMask
    {
        XK_STRUCT(LayerMask)
        int32_t m_Mask = 0;

        LayerMask() = default;
        // Implicit conversions to and from int: the mask unchanged.
        constexpr LayerMask(int32_t mask) : m_Mask(mask) {}
        constexpr operator int32_t() const { return m_Mask; }

        // -1 when no layer has that name (also for null or empty).
        static int32_t NameToLayer(Ref<System::String> layerName);
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.UI.MaskUtilities: the hierarchy searches of both masking kinds: telling the
// components below a mask that it changed, the stencil depth of a transform up to its
// sort-overriding canvas, and which rectangular masks apply to a clippable. Lists come
// from the list pools. Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Transform.h"
#include "ui/MaskInterfaces.h"

namespace KolviEngine::UI
{
    class RectMask2D;

    class MaskUtilities : public System::Object
    {
        XK_CLASS(MaskUtilities, System::Object)
      public:
        // RecalculateClipping of every clippable below the mask (not on its own object).
        static void Notify2DMaskStateChanged(Ref<Component> mask);
        // RecalculateMasking of every maskable below the mask (not on its own object).
        static void NotifyStencilStateChanged(Ref<Component> mask);
        // The first sort-overriding canvas at or above start, else the outermost one.
        static Ref<Transform> FindRootSortOverrideCanvas(Ref<Transform> start);
        // The number of levels above transform, up to and including stopAfter, that carry
        // an enabled mask with an active graphic.
        static int32_t GetStencilDepth(Ref<Transform> transform, Ref<Transform> stopAfter);
        static bool IsDescendantOrSelf(Ref<Transform> father, Ref<Transform> child);
        static Ref<RectMask2D> GetRectMaskForClippable(Ref<IClippable> clippable);
        // Outermost first, the starting mask last when it is active.
        static void GetRectMasksForClip(Ref<RectMask2D> clipper, Ref<xk::List<Ref<RectMask2D>>> masks);
    };
} // namespace KolviEngine::UI

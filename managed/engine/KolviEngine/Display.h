#pragma once
// KolviEngine.Display: the connected displays with their system and rendering sizes. The
// engine replaces the list whenever the connected displays change (RecreateDisplayList,
// then FireDisplaysUpdated); before its first call the list holds one placeholder whose
// sizes read 0. A display holds the engine's handle of its screen (zero: none, sizes 0).
// Main thread only.

#include "KolviEngine/Vector3.h"
#include "xk/array.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class DisplaysUpdatedDelegate : public xk::DelegateOf<void()>
    {
        XK_CLASS(DisplaysUpdatedDelegate, xk::DelegateOf<void()>)
    };

    class Display : public System::Object
    {
        XK_CLASS(Display, System::Object)
      public:
        void* nativeDisplay = nullptr;

        static inline constinit Ref<xk::Array<Ref<Display>>> displays;
        static inline constinit Ref<Display> _mainDisplay;
        static inline constinit Ref<DisplaysUpdatedDelegate> onDisplaysUpdated;

        void ctor();
        void ctor(void* nativeDisplay);
        static void cctor();

        int32_t get_renderingWidth();
        int32_t get_renderingHeight();
        int32_t get_systemWidth();
        int32_t get_systemHeight();
        // (x, y, display index) of a mouse position; (0, 0, 0) on this platform.
        static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
        static Ref<Display> get_main();
        // The current list (the placeholder list before the engine's first one).
        static Ref<xk::Array<Ref<Display>>> get_displays();

        // Called by the engine with one handle per slot of its display table, the main
        // screen first; an empty list changes nothing.
        static void RecreateDisplayList(Ref<xk::Array<void*>> nativeDisplay);
        static void FireDisplaysUpdated();

      private:
        static void EnsureDisplays();
    };
} // namespace KolviEngine

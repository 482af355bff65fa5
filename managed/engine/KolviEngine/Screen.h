#pragma once
// KolviEngine.Screen: the size, density, orientation and safe area of the screen the
// player renders to, read from the engine's screen manager. KolviEngine.Resolution: one
// screen mode. Main thread only.

#include "KolviEngine/Rect.h"

namespace KolviEngine
{
    using xk::Ref;

    enum class ScreenOrientation : int32_t
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
    };

    struct Resolution
    {
        XK_STRUCT(Resolution)
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        int32_t m_RefreshRate = 0;

        int32_t get_width() { return m_Width; }
        int32_t get_height() { return m_Height; }
        int32_t get_refreshRate() { return m_RefreshRate; }
        // "<width> x <height> @ <refresh rate>Hz".
        Ref<System::String> ToString();
    };

    class Screen : public System::Object
    {
        XK_CLASS(Screen, System::Object)
      public:
        // Pixels.
        static int32_t get_width();
        static int32_t get_height();
        static float get_dpi();
        static ScreenOrientation get_orientation();
        static Rect get_safeArea();

      private:
        static void get_safeArea_Injected(Rect* ret);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::ScreenOrientation)

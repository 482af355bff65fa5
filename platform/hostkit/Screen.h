#pragma once
// Screens: the main screen (from the device profile) and up to 7 more that the host
// can connect and disconnect. A screen has a fixed size in points (portrait), a scale
// and native scale, a maximum frame rate, and the interface orientation the
// application's interface is shown in; bounds and the screen's coordinate space follow
// that orientation, the fixed coordinate space does not.
//
// Orientation values (interface and device agree for 1..4): 1 portrait, 2 portrait
// upside down, 3 landscape with the home button on the right, 4 landscape with the home
// button on the left. Masks have bit n for orientation n (30 = all four).
// Thread: main thread.
#include "platform/hostkit/Geometry.h"

#include <memory>
#include <vector>

namespace hk
{
    struct DeviceProfile;

    constexpr int kMaxScreens = 8;

    // Interface orientations. Landscape right has the home button on the right.
    enum InterfaceOrientation : int
    {
        kInterfaceOrientationUnknown = 0,
        kInterfaceOrientationPortrait = 1,
        kInterfaceOrientationPortraitUpsideDown = 2,
        kInterfaceOrientationLandscapeRight = 3,
        kInterfaceOrientationLandscapeLeft = 4,
    };
    // Orientation masks have bit n for orientation n.
    constexpr int InterfaceOrientationBit(int orientation)
    {
        return 1 << orientation;
    }
    constexpr int kAllOrientationsMask = InterfaceOrientationBit(kInterfaceOrientationPortrait) |
                                         InterfaceOrientationBit(kInterfaceOrientationPortraitUpsideDown) |
                                         InterfaceOrientationBit(kInterfaceOrientationLandscapeRight) |
                                         InterfaceOrientationBit(kInterfaceOrientationLandscapeLeft);

    // What a screen's traits say about sensing a touch's force (the traits' own numbering).
    enum class ForceTouchCapability
    {
        Unknown = 0,
        Unavailable = 1,
        Available = 2,
    };

    class Screen
    {
      public:
        Screen(Size fixedPoints, double scale, double nativeScale, int maximumFramesPerSecond);
        explicit Screen(const DeviceProfile& profile);

        // Points, in the interface orientation (width and height swap in landscape).
        Rect bounds() const;
        // Pixels, portrait.
        Rect nativeBounds() const;
        Size fixedSize() const { return m_Fixed; }
        void setFixedSize(Size points) { m_Fixed = points; }
        double scale() const { return m_Scale; }
        double nativeScale() const { return m_NativeScale; }
        int maximumFramesPerSecond() const { return m_MaxFps; }

        // Display modes: a single mode of the native pixel size (portrait).
        Size preferredModeSize() const;
        Size currentModeSize() const { return preferredModeSize(); }
        int overscanCompensation = 0;
        int displayGamut = 0; // 0 sRGB, 1 P3
        // From the device profile; a screen made from sizes alone senses no force.
        ForceTouchCapability forceTouchCapability = ForceTouchCapability::Unavailable;
        // 0..1; values outside are clamped.
        void setBrightness(float b);
        float brightness() const { return m_Brightness; }

        int interfaceOrientation() const { return m_Orientation; }
        // Values outside 1..4 are ignored.
        void setInterfaceOrientation(int orientation);

        // A point of the screen's (interface-oriented) coordinate space in the fixed
        // (portrait) coordinate space.
        Point convertToFixedSpace(Point p) const;
        Point convertFromFixedSpace(Point p) const;

        // The main screen (null before the application set up its screens).
        static Screen* Main();
        // All connected screens, the main one first.
        static std::vector<Screen*> Screens();
        // Replaces every screen by one main screen of `profile` (no notifications).
        static Screen* ResetMain(const DeviceProfile& profile);
        // Adds a screen and posts ScreenDidConnect; null (screen dropped) beyond kMaxScreens.
        static Screen* Connect(std::unique_ptr<Screen> screen);
        // Posts ScreenDidDisconnect, then removes the screen (not the main one). The object
        // is kept until RemoveAll so that stale pointers held by observers stay valid.
        static bool Disconnect(Screen* screen);
        static void RemoveAll();

      private:
        Size m_Fixed;
        double m_Scale = 1, m_NativeScale = 1;
        int m_MaxFps = 60;
        float m_Brightness = 0.5f;
        int m_Orientation = 1;
    };
} // namespace hk

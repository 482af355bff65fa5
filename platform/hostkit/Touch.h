#pragma once
// Touches and touch events. A Touch object keeps its identity (address and finger id)
// from began to ended/cancelled. The dispatcher holds it while the finger is down;
// code that must keep it longer (past the event that ends it) takes a strong
// reference with retain(). A retained touch's view() may name a view that is gone by
// then: compare it, do not call it.
// Locations are kept in window points and converted to any view on request.
// Thread: main thread.
#include "platform/hostkit/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hk
{
    class View;
    class Window;

    enum class TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Cancelled = 4,
    };

    enum class TouchType
    {
        Direct = 0,
        Indirect = 1,
        Stylus = 2,
    };

    class Touch : public std::enable_shared_from_this<Touch>
    {
      public:
        std::shared_ptr<Touch> retain() { return shared_from_this(); }
        int finger() const { return m_Finger; }
        TouchPhase phase() const { return m_Phase; }
        double timestamp() const { return m_Timestamp; }
        int tapCount() const { return m_TapCount; }
        TouchType type() const { return m_Type; }
        double force() const { return m_Force; }
        double maximumPossibleForce() const { return m_MaxForce; }
        double majorRadius() const { return m_MajorRadius; }
        double majorRadiusTolerance() const { return m_MajorRadiusTolerance; }
        double altitudeAngle() const { return m_Altitude; }
        // Azimuth in window coordinates; views are not rotated against their window here.
        double azimuthAngleInView(const View*) const { return m_Azimuth; }
        View* view() const { return m_View; }
        Window* window() const { return m_Window; }

        // Location in `view`'s coordinates (window coordinates for null).
        Point locationInView(const View* view) const;
        Point previousLocationInView(const View* view) const;
        Point preciseLocationInView(const View* view) const { return locationInView(view); }
        Point precisePreviousLocationInView(const View* view) const { return previousLocationInView(view); }

      private:
        friend class TouchDispatcher;
        int m_Finger = 0;
        TouchPhase m_Phase = TouchPhase::Began;
        double m_Timestamp = 0;
        int m_TapCount = 1;
        TouchType m_Type = TouchType::Direct;
        double m_Force = 0, m_MaxForce = 0;
        bool m_SensesForce = false; // whether the screen it began on senses force
        double m_MajorRadius = 20, m_MajorRadiusTolerance = 5;
        double m_Altitude = 1.5707963267948966, m_Azimuth = 0;
        Point m_Location, m_Previous, m_Start; // window points
        View* m_View = nullptr;
        Window* m_Window = nullptr;
    };

    using TouchSet = std::vector<Touch*>;

    class TouchEvent
    {
      public:
        double timestamp() const { return m_Timestamp; }
        // Every touch of the event: changed ones and the stationary others.
        const TouchSet& allTouches() const { return m_All; }
        TouchSet touchesForView(const View* view) const;

      private:
        friend class TouchDispatcher;
        double m_Timestamp = 0;
        TouchSet m_All;
    };

    // One input sample, as the host or a script produces it.
    struct TouchSample
    {
        int finger = 0;
        TouchPhase phase = TouchPhase::Began;
        Point location; // window points (ignored for stationary/cancelled)
        TouchType type = TouchType::Direct;
        // A sample carries a force of its own when its maximum possible force is above 0 (a
        // stylus's, or a script's pressure); otherwise a finger on a force-sensing screen
        // presses at 1.
        double force = 0;
        double maximumPossibleForce = 0;
        double majorRadius = 20;
        double altitudeAngle = 1.5707963267948966;
        double azimuthAngle = 0;
    };

    // Taps that begin within this time after the previous tap ended, and this close to
    // where it began, continue its tap count; a touch that travelled farther is no tap.
    constexpr double kTapMaxInterval = 0.35;
    // A force-sensing screen's largest possible force, where 1 is an average touch.
    constexpr double kForceTouchMaximumForce = 6.666667;
    constexpr double kTapMaxDistance = 45.0;
} // namespace hk

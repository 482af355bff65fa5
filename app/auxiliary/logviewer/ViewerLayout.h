#pragma once
// ViewerLayout: the log viewer's screen areas and its opening gesture, plain arithmetic the
// viewer behaviour drives with the engine's screen size and pointer.
//
// Contract:
// - Areas are in GUI coordinates (origin top left, y down) for a screen of W x H pixels and a
//   unit size u; they follow the screen at every call.
// - CircleGesture is fed once a frame with the pointer's state; positions are bottom-up screen
//   pixels, as the engine's input gives them. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace auxiliary
{
    struct ViewerRect
    {
        float x = 0, y = 0, width = 0, height = 0;
        // Minimum edges included, maximum edges excluded.
        bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    };

    struct ViewerAreas
    {
        ViewerRect screen, toolbar, list, stackPanel, graphStrip, graphTopRow, graphBottomRow, statusBar;
    };

    ViewerAreas ComputeViewerAreas(int32_t screenWidth, int32_t screenHeight, float unit);

    // The rows a list page lays out at most: (int)(0.75 H / u).
    int32_t ListRowsInView(int32_t screenHeight, float unit);

    // The font size and padding every sized style takes from the unit size.
    struct ViewerStyleMetrics
    {
        int32_t fontSize = 0;
        int32_t paddingX = 0;
        int32_t paddingY = 0;
    };
    ViewerStyleMetrics StyleMetricsFor(float unit);

    struct ViewerPoint
    {
        float x = 0, y = 0;
    };

    // What the pointer did this frame, as the gesture reads it.
    struct PointerFrame
    {
        // Touch platforms: the number of touches; the single touch's phase and position.
        bool touchPlatform = false;
        int32_t touchCount = 0;
        enum class Phase : int32_t
        {
            Began = 0,
            Moved = 1,
            Stationary = 2,
            Ended = 3,
            Canceled = 4,
        } phase = Phase::Began;
        // Elsewhere: mouse button 0 held, and released this frame.
        bool mouseHeld = false;
        bool mouseReleased = false;
        ViewerPoint position;
    };

    // One or more circles drawn in one stroke open the viewer: a path longer than a quarter of
    // (W + H) whose start and end lie less than an eighth of it apart, with no step turning
    // back by more than 90 degrees.
    class CircleGesture
    {
      public:
        int32_t circlesToOpen = 1;

        // True in the frame the last circle needed closes.
        bool Feed(const PointerFrame& pointer, int32_t screenWidth, int32_t screenHeight);

        size_t PointCount() const { return gesturePoints.size(); }
        int32_t CircleCount() const { return circleCount; }

      private:
        void Reset(bool zeroCount);

        std::vector<ViewerPoint> gesturePoints;
        int32_t circleCount = 0;
    };
} // namespace auxiliary

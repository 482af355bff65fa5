/*
 * Slices the screen into bands measured in unit sizes and recognises a closed stroke drawn with
 * one finger or a held mouse button. The sizing functions keep no state, while CircleGesture
 * gathers points across frames, so Feed has to run on idle frames too for a release to reach
 * Reset. Once ten points are stored, a call judges the whole stroke afresh from them.
 */
#include "app/auxiliary/logviewer/ViewerLayout.h"

#include <cmath>

namespace auxiliary
{
    ViewerAreas ComputeViewerAreas(int32_t screenWidth, int32_t screenHeight, float unit)
    {
        const float w = static_cast<float>(screenWidth);
        const float h = static_cast<float>(screenHeight);
        ViewerAreas a;
        a.screen = {0, 0, w, h};
        a.toolbar = {0, 0, w, 2 * unit};
        a.list = {0, 2 * unit, w, 0.75f * h - 2 * unit};
        a.stackPanel = {0, 0.75f * h, w, 0.25f * h - unit};
        a.graphStrip = {0, 0.75f * h, w, 0.25f * h};
        a.graphTopRow = {0, 0.75f * h, w, unit};
        // Sits just above the status bar: at 1024 x 768 and unit 32 it spans 704 to 736.
        a.graphBottomRow = {0, 0.75f * h + (0.25f * h - unit) - unit, w, unit};
        a.statusBar = {0, h - unit, w, unit};
        return a;
    }

    int32_t ListRowsInView(int32_t screenHeight, float unit)
    {
        // The toolbar's two units are not taken off, so 768 pixels at unit 32 give 18 although the
        // list area is 16 units high.
        return static_cast<int32_t>(static_cast<float>(screenHeight) * 0.75f / unit);
    }

    ViewerStyleMetrics StyleMetricsFor(float unit)
    {
        ViewerStyleMetrics m;
        m.fontSize = static_cast<int32_t>(unit * 0.5f);
        m.paddingX = static_cast<int32_t>(unit * 0.2f);
        m.paddingY = static_cast<int32_t>(unit * 0.2f);
        return m;
    }

    void CircleGesture::Reset(bool zeroCount)
    {
        gesturePoints.clear();
        if (zeroCount)
            circleCount = 0;
    }

    bool CircleGesture::Feed(const PointerFrame& pointer, int32_t screenWidth, int32_t screenHeight)
    {
        bool taken = false;
        if (pointer.touchPlatform)
        {
            if (pointer.touchCount != 1)
                Reset(true);
            else if (pointer.phase == PointerFrame::Phase::Ended || pointer.phase == PointerFrame::Phase::Canceled)
                Reset(false);
            else if (pointer.phase == PointerFrame::Phase::Moved)
                taken = true;
        }
        else if (pointer.mouseReleased)
            Reset(true);
        else if (pointer.mouseHeld)
            taken = true;
        if (taken)
        {
            const ViewerPoint p = pointer.position;
            // Points within 10 pixels of the last stored one are dropped, so a trembling hand adds
            // no tiny steps that would count as turning back.
            if (gesturePoints.empty() || std::hypot(p.x - gesturePoints.back().x, p.y - gesturePoints.back().y) > 10.0f)
                gesturePoints.push_back(p);
        }
        if (gesturePoints.size() < 10)
            return false;

        float netX = 0, netY = 0, length = 0;
        float previousX = 0, previousY = 0;
        // The last point takes no part in the sums.
        for (size_t i = 0; i + 2 < gesturePoints.size(); ++i)
        {
            const float stepX = gesturePoints[i + 1].x - gesturePoints[i].x;
            const float stepY = gesturePoints[i + 1].y - gesturePoints[i].y;
            length += std::hypot(stepX, stepY);
            netX += stepX;
            netY += stepY;
            // A negative dot product means a turn of more than 90 degrees; the first step meets a
            // zero previous step and passes.
            if (stepX * previousX + stepY * previousY < 0)
            {
                Reset(true);
                return false;
            }
            previousX = stepX;
            previousY = stepY;
        }
        const int32_t base = screenWidth + screenHeight;
        if (length > static_cast<float>(base / 4) && std::hypot(netX, netY) < static_cast<float>(base / 8))
        {
            // Only the points start over; the kept count lets the next circle of the same stroke
            // add to it.
            Reset(false);
            ++circleCount;
            return circleCount >= circlesToOpen;
        }
        return false;
    }
} // namespace auxiliary

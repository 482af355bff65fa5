#pragma once
// The line-drawing kit's geometry: the triangles of a line of 2D points (pixels), each segment
// a quad as wide as its width and in its colour. Strip joins every point to the next, Pairs
// takes the points two by two, Dots draws a square at every point. Open corners leave each quad
// as it is; Merged moves the two quads' meeting ends to their mitre (at most twice the width
// out, so a sharp turn does not spike); Filled (Strip only) adds the two triangles that close
// the gap outside the turn.
//
// A segment of no length draws nothing; widths and colours come per segment (the last one
// repeats when there are fewer). Thread: any; no state.

#include <cstdint>
#include <vector>

namespace kits::lines
{
    enum class SegmentMode : int32_t
    {
        Strip = 0,
        Pairs = 1,
        Dots = 2,
    };

    enum class CornerMode : int32_t
    {
        Filled = 0,
        Merged = 1,
        Open = 2,
    };

    // A point in pixels; z (a depth) rides along to the corners made from the point.
    struct LinePoint2
    {
        float x = 0, y = 0, z = 0;
    };

    struct LineColour
    {
        uint8_t r = 255, g = 255, b = 255, a = 255;
    };

    struct LineMesh
    {
        std::vector<LinePoint2> vertices;
        std::vector<LineColour> colours;
        // Along the segment 0..1 (u) and across it 0..1 (v), for a texture.
        std::vector<LinePoint2> uvs;
        std::vector<int32_t> triangles;
    };

    // The segments a mode makes of `pointCount` points.
    int32_t CountSegments(SegmentMode mode, int32_t pointCount);

    // How the texture lies along the line: once along each segment, or once along the whole
    // line (u grows with the distance walked, corners at the distance of their joint).
    enum class TextureSpan
    {
        EachSegment = 0,
        WholeLine = 1,
    };

    // How a segment's width runs along it: its own width from end to end, or blended: from the
    // width of the segment it continues, where one does, to its own at its end, so that a line
    // whose widths change grows or narrows along each segment instead of stepping at its joints.
    enum class WidthBlend
    {
        PerSegment = 0,
        Blended = 1,
    };

    // Whether segment `segment` + 1 goes on from where `segment` ends: always in a strip; pairs
    // with Merged corners when the gap between the one's end and the next one's start is at most
    // `joinGap` (above 0). Such segments meet at a mitre, and blended widths run across them.
    bool SegmentContinues(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners, float joinGap,
                          int32_t segment);

    struct SegmentWidths
    {
        float start = 1.0f, end = 1.0f;
    };

    // The width at the start and at the end of `segment` (`widths` as BuildLineMesh takes them).
    SegmentWidths WidthsOfSegment(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                                  const std::vector<float>& widths, float joinGap, WidthBlend blend, int32_t segment);

    // `widths` and `colours` are per segment; empty means 1 pixel and opaque white. `overhang`
    // pixels lengthen each segment of a strip or pairs at both ends. With Merged corners, pairs
    // whose end and the next one's start are at most `joinGap` (above 0) pixels apart
    // meet at a mitre between the two, as a strip's segments do. Dots keep their own widths.
    LineMesh BuildLineMesh(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                           const std::vector<float>& widths, const std::vector<LineColour>& colours,
                           float overhang = 0.0f, TextureSpan span = TextureSpan::EachSegment, float joinGap = 0.0f,
                           WidthBlend blend = WidthBlend::PerSegment);
    // The same into `out`, whose lists are emptied first and keep their room: a line rebuilt
    // every frame allocates nothing once its lists have grown.
    void BuildLineMesh(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                       const std::vector<float>& widths, const std::vector<LineColour>& colours, LineMesh& out,
                       float overhang = 0.0f, TextureSpan span = TextureSpan::EachSegment, float joinGap = 0.0f,
                       WidthBlend blend = WidthBlend::PerSegment);
} // namespace kits::lines

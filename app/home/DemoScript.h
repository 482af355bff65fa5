#pragma once
// The demonstration's script without the engine: what a step's name asks for, and the path the
// pointer takes to a step's target. The studio's Player behaviour reads its steps from the scene
// (a container's children: names and positions) and runs them through these.
//
// Step names hold keywords: "StrokeStart", "StrokeEnd", "Instant", "Commit<N>", "GoToFrame<N>",
// "AddFrame", "PreviousFrame", "NextFrame"; "Tool", "Duplicate" and "Play" must be the whole
// name. A name without a keyword only moves the pointer (and draws there while a stroke is
// open).

#include <cstdint>
#include <string_view>
#include <vector>

namespace home
{
    // Where the pointer goes: the step's own marker or one of the configured targets.
    enum class DemoTarget
    {
        Marker,
        ToolButton,
        AddFrameButton,
        DuplicateButton,
        PlayButton,
    };

    struct DemoStep
    {
        bool strokeStart = false, strokeEnd = false, instant = false;
        bool commit = false, goToFrame = false, tool = false, addFrame = false;
        bool previousFrame = false, nextFrame = false, duplicate = false, play = false;
        // The number after "Commit" or "GoToFrame"; 0 when none follows or it is out of range.
        int32_t frame = 0;
        DemoTarget target = DemoTarget::Marker;
    };

    DemoStep ParseDemoStep(std::string_view name);

    struct DemoPoint
    {
        float x = 0, y = 0;
    };

    // The pointer's positions on its way from `from` to `to`: each move closes `fraction` of the
    // distance left, until the pointer is within `arrive` pixels; after `maxMoves` moves it
    // jumps to `to`. The last position is within `arrive` of `to` (or is `to`); an empty path
    // means it was there already.
    std::vector<DemoPoint> PointerPath(DemoPoint from, DemoPoint to, float fraction, float arrive, int32_t maxMoves);
} // namespace home

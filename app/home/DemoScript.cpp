/*
 * Turns a step's name into flags, a frame number and a pointer target by searching it for
 * keywords, and computes the pointer's way to a target as a list of positions. Both functions
 * depend on their arguments alone, so the same step gives the same result each time.
 */
#include "DemoScript.h"

#include <cmath>

namespace home
{
    namespace
    {
        bool Has(std::string_view name, std::string_view word)
        {
            return name.find(word) != std::string_view::npos;
        }

        // The decimal number right after `word` in `name`; 0 without one or past 100000 frames.
        int32_t NumberAfter(std::string_view name, std::string_view word)
        {
            const size_t at = name.find(word);
            if (at == std::string_view::npos)
                return 0;
            int64_t n = 0;
            size_t i = at + word.size(), digits = 0;
            for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
            {
                n = n * 10 + (name[i] - '0');
                // Testing inside the loop keeps n small enough that no run of digits, however
                // long, can overflow it.
                if (n > 100000)
                    return 0;
            }
            return digits == 0 ? 0 : int32_t(n);
        }
    } // namespace

    DemoStep ParseDemoStep(std::string_view name)
    {
        DemoStep s;
        // Matching parts of the name lets one step ask for several things: "StrokeEndInstant" sets
        // both strokeEnd and instant.
        s.strokeStart = Has(name, "StrokeStart");
        s.strokeEnd = Has(name, "StrokeEnd");
        s.instant = Has(name, "Instant");
        s.commit = Has(name, "Commit");
        s.goToFrame = Has(name, "GoToFrame");
        s.tool = name == "Tool";
        s.addFrame = Has(name, "AddFrame");
        s.previousFrame = Has(name, "PreviousFrame");
        s.nextFrame = Has(name, "NextFrame");
        s.duplicate = name == "Duplicate";
        s.play = name == "Play";
        // Commit takes precedence when a name holds both keywords, even if no number follows it.
        s.frame = s.commit ? NumberAfter(name, "Commit") : s.goToFrame ? NumberAfter(name, "GoToFrame") : 0;
        // The first match wins, as the keywords are tested in this order.
        if (Has(name, "Tool"))
            s.target = DemoTarget::ToolButton;
        else if (s.addFrame)
            s.target = DemoTarget::AddFrameButton;
        else if (Has(name, "Duplicate"))
            s.target = DemoTarget::DuplicateButton;
        else if (Has(name, "Play"))
            s.target = DemoTarget::PlayButton;
        return s;
    }

    std::vector<DemoPoint> PointerPath(DemoPoint from, DemoPoint to, float fraction, float arrive, int32_t maxMoves)
    {
        std::vector<DemoPoint> path;
        DemoPoint p = from;
        // Captures p by reference, so each loop test measures from the pointer's latest position.
        const auto far = [&] { return std::hypot(to.x - p.x, to.y - p.y) > arrive; };
        while (far())
        {
            // Ends the loop for fractions that never converge, such as 0 or 2. The jump comes on
            // top of the moves, so a cap of 600 gives at most 601 positions.
            if (int32_t(path.size()) >= maxMoves)
            {
                path.push_back(to);
                break;
            }
            p.x += (to.x - p.x) * fraction;
            p.y += (to.y - p.y) * fraction;
            path.push_back(p);
        }
        return path;
    }
} // namespace home

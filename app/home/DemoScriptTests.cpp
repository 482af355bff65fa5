#include "app/home/DemoScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace demo_script_tests
{
    using home::DemoTarget;

    TEST(DemoScriptTest, StepNamesSayWhatTheStepDoes)
    {
        struct Case
        {
            const char* name;
            const char* actions; // one letter per action: s e i c g t a p n d y
            int32_t frame;
            DemoTarget target;
        };
        const Case cases[] = {
            {"Point7", "", 0, DemoTarget::Marker},
            {"StrokeStart2", "s", 0, DemoTarget::Marker},
            {"StrokeEndInstant", "ei", 0, DemoTarget::Marker},
            {"Commit12", "c", 12, DemoTarget::Marker},
            {"Commit", "c", 0, DemoTarget::Marker},
            {"GoToFrame3", "g", 3, DemoTarget::Marker},
            {"GoToFrame99999999999", "g", 0, DemoTarget::Marker},
            {"GoToFrame-2", "g", 0, DemoTarget::Marker},
            {"Tool", "t", 0, DemoTarget::ToolButton},
            // Only the whole word acts; the part still aims at the button.
            {"ToolTip", "", 0, DemoTarget::ToolButton},
            {"AddFrame", "a", 0, DemoTarget::AddFrameButton},
            {"PreviousFrame", "p", 0, DemoTarget::Marker},
            {"NextFrame", "n", 0, DemoTarget::Marker},
            {"Duplicate", "d", 0, DemoTarget::DuplicateButton},
            {"Duplicate2", "", 0, DemoTarget::DuplicateButton},
            {"Play", "y", 0, DemoTarget::PlayButton},
            {"Playground", "", 0, DemoTarget::PlayButton},
            // The first target that matches wins.
            {"ToolAddFrame", "a", 0, DemoTarget::ToolButton},
            {"", "", 0, DemoTarget::Marker},
        };
        for (const Case& c : cases)
        {
            const home::DemoStep s = home::ParseDemoStep(c.name);
            std::string got;
            for (auto [flag, letter] : {std::pair{s.strokeStart, 's'},
                                        {s.strokeEnd, 'e'},
                                        {s.instant, 'i'},
                                        {s.commit, 'c'},
                                        {s.goToFrame, 'g'},
                                        {s.tool, 't'},
                                        {s.addFrame, 'a'},
                                        {s.previousFrame, 'p'},
                                        {s.nextFrame, 'n'},
                                        {s.duplicate, 'd'},
                                        {s.play, 'y'}})
                if (flag)
                    got += letter;
            EXPECT_EQ(got, c.actions) << c.name;
            EXPECT_EQ(s.frame, c.frame) << c.name;
            EXPECT_EQ(s.target, c.target) << c.name;
        }
    }

    TEST(DemoScriptTest, ThePointerArrivesOrJumpsAfterTheCap)
    {
        const home::DemoPoint from{100, 100}, to{1100, 600};
        // A quarter of the distance a move: within 5 pixels after a few dozen moves.
        const std::vector<home::DemoPoint> path = home::PointerPath(from, to, 0.25f, 5.0f, 600);
        ASSERT_FALSE(path.empty());
        EXPECT_LT(path.size(), 40u);
        EXPECT_LE(std::hypot(path.back().x - to.x, path.back().y - to.y), 5.0f);
        for (size_t i = 1; i < path.size(); ++i)
            EXPECT_LT(std::hypot(path[i].x - to.x, path[i].y - to.y),
                      std::hypot(path[i - 1].x - to.x, path[i - 1].y - to.y));

        // A fraction that never gets there ends at the cap with a jump onto the target.
        const std::vector<home::DemoPoint> stuck = home::PointerPath(from, to, 0.0f, 5.0f, 600);
        ASSERT_EQ(stuck.size(), 601u);
        EXPECT_EQ(stuck.back().x, to.x);
        EXPECT_EQ(stuck.back().y, to.y);
        // Overshooting fractions are capped the same way.
        EXPECT_EQ(home::PointerPath(from, to, 2.0f, 5.0f, 50).size(), 51u);

        // Already there: no move.
        EXPECT_TRUE(home::PointerPath(to, {to.x + 3, to.y}, 0.25f, 5.0f, 600).empty());
    }
} // namespace demo_script_tests

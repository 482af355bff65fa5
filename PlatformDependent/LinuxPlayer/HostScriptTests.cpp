#include "PlatformDependent/LinuxPlayer/HostScript.h"

#include <gtest/gtest.h>

namespace hostscripttests
{

    TEST(HostScript, ParsesCommandsAndExpandsMovesAndTaps)
    {
        HostScript s;
        std::string error;
        ASSERT_TRUE(s.parse("# comment\n"
                            "down 1 10 20\n"
                            "move 1 40 20 over 3\n"
                            "up 1\n"
                            "tap 5.5 6\n"
                            "wait 2\n"
                            "screenshot \"/tmp/a b.png\"\n"
                            "resign\nactivate\nquit\n",
                            error))
            << error;
        const auto& c = s.commands();
        // down, (move, wait) x2, move, up, down, wait, up, wait, screenshot, resign, activate, quit
        ASSERT_EQ(c.size(), 15u);
        EXPECT_EQ(c[0].op, HostScript::Op::Down);
        EXPECT_EQ(c[1].op, HostScript::Op::Move);
        EXPECT_EQ(c[1].step, 1u);
        EXPECT_EQ(c[5].steps, 3u);
        EXPECT_EQ(c[6].op, HostScript::Op::Up);
        EXPECT_EQ(c[7].op, HostScript::Op::Down);
        EXPECT_DOUBLE_EQ(c[7].x, 5.5);
        EXPECT_EQ(c[11].path, "/tmp/a b.png");
        EXPECT_EQ(c[14].op, HostScript::Op::Quit);
    }

    TEST(HostScript, BadLinesNameTheLine)
    {
        struct Case
        {
            const char* text;
            const char* fragment;
        };
        const Case cases[] = {
            {"wait\n", "line 1: expected 'wait N'"},
            {"wait -3\n", "line 1"},
            {"\ndown 1 x 2\n", "line 2: expected 'down ID X Y'"},
            {"down 10 1 2\n", "expected 'down"},
            {"move 1 1 2 over 0\n", "over K"},
            {"tap 1 nan\n", "expected 'tap X Y'"},
            {"tap 1 1e300\n", "expected 'tap X Y'"},
            {"screenshot \"unterminated\n", "unterminated quote"},
            {"tap-object \"Home/New\"\n", "unsupported command 'tap-object'"},
            {"quit now\n", "unsupported command 'quit'"},
        };
        for (const Case& c : cases)
        {
            HostScript s;
            std::string error;
            EXPECT_FALSE(s.parse(c.text, error)) << c.text;
            EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
        }
    }
} // namespace hostscripttests

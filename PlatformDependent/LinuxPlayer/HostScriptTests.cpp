/*
 * Runs input scripts against an hk::Application inside the test process. Most tests parse a text,
 * hook up the sinks, probes or clock it needs, call attach() for the commands ahead of the first
 * wait, and then call step() by hand with frame numbers from 1, where the player would use a
 * display link. Log lines of a frame go in through noteLogLine() before that frame's step(),
 * because step() stands for the moment after the frame was drawn. Sinks note the frame they are
 * called in, so a test checks when a command ran as well as what it did; frame 0 means during
 * attach(). A script's end is read from app.endRequested(), and 0 in a table's endFrame means that
 * it did not end.
 */
#include "PlatformDependent/LinuxPlayer/HostScript.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/Keys.h"
#include "platform/hostkit/TextInput.h"
#include "platform/hostkit/Screen.h"
#include "tests/support/TemporaryFolder.h"

#include "platform/kits/DialogAnswers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace hostscripttests
{

    // commands() holds the expanded script, not its lines. The nine commands here give 15 entries:
    // `over 3` becomes three moves with a one-frame wait between neighbours (5 entries), `tap`
    // becomes down, wait, up (3), and the other seven give one each. The comment line gives none.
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
        // Steps count from 1 and sit at indices 1, 3 and 5, with the waits at 2 and 4. No wait
        // follows the last step, so the up at index 6 runs in the same frame as the final move.
        EXPECT_EQ(c[1].step, 1u);
        EXPECT_EQ(c[5].steps, 3u);
        EXPECT_EQ(c[6].op, HostScript::Op::Up);
        EXPECT_EQ(c[7].op, HostScript::Op::Down);
        EXPECT_DOUBLE_EQ(c[7].x, 5.5);
        // The quotes are taken off and the blank inside them stays part of the path.
        EXPECT_EQ(c[11].path, "/tmp/a b.png");
        EXPECT_EQ(c[14].op, HostScript::Op::Quit);
    }

    // `over 2` makes two moves at indices 1 and 3 with a wait between them, and both must hold the
    // line's force. A step that lost it would let the touch drop back to the default press halfway
    // along the move.
    TEST(HostScript, TouchesCarryTheirPressureThroughEveryStepOfAMove)
    {
        HostScript s;
        std::string error;
        ASSERT_TRUE(s.parse("down 1 10 20 pressure 0.25\n"
                            "move 1 40 20 over 2 pressure 1.5\n"
                            "move 1 50 20\n"
                            "down 2 5 5 pressure 0\n",
                            error))
            << error;
        const auto& c = s.commands();
        // down, move, wait, move, move, down
        ASSERT_EQ(c.size(), 6u);
        EXPECT_DOUBLE_EQ(c[0].pressure, 0.25);
        EXPECT_DOUBLE_EQ(c[0].y, 20);
        EXPECT_DOUBLE_EQ(c[1].pressure, 1.5);
        EXPECT_DOUBLE_EQ(c[3].pressure, 1.5);
        EXPECT_EQ(c[3].steps, 2u);
        // Without one a touch has no force of its own.
        EXPECT_LT(c[4].pressure, 0);
        // A force of 0 is a given force and differs from none given, which is stored as -1. Code
        // that reads `pressure` therefore has to test for a negative value, not for zero.
        EXPECT_DOUBLE_EQ(c[5].pressure, 0);
    }

    TEST(HostScript, BadLinesNameTheLine)
    {
        struct Case
        {
            const char* text;
            const char* fragment;
        };
        // Grouped by command, with values that sit just outside a range or that a number parser
        // might let through: pressure -1 and 21 around 0..20, `nan`, a finite but huge 1e300, a
        // limit of 0, and 1.5s where whole seconds are required. The type and pasteboard entries
        // with escaped bytes are ill-formed UTF-8 of different kinds: a byte that cannot occur, an
        // encoded surrogate, an overlong form and a code point above U+10FFFF. Commands with a
        // word too many must fail as well; for `quit now` and `close now` the answer is
        // "unsupported command".
        const Case cases[] = {
            {"wait\n", "line 1: expected 'wait N'"},
            {"wait -3\n", "line 1"},
            {"\ndown 1 x 2\n", "line 2: expected 'down ID X Y [pressure P]'"},
            {"down 1 1 2 pressure -1\n", "expected 'pressure P' with P from 0 to 20"},
            {"down 1 1 2 pressure 21\n", "expected 'pressure P'"},
            {"move 1 1 2 over 2 pressure nan\n", "expected 'pressure P'"},
            {"move 1 1 2 pressure\n", "expected 'move ID X Y [over K] [pressure P]'"},
            {"down 1 1 2 force 1\n", "expected 'down ID X Y [pressure P]'"},
            {"down 10 1 2\n", "expected 'down"},
            {"move 1 1 2 over 0\n", "over K"},
            {"tap 1 nan\n", "expected 'tap X Y'"},
            {"tap 1 1e300\n", "expected 'tap X Y'"},
            {"screenshot \"unterminated\n", "unterminated quote"},
            {"tap-object\n", "expected 'tap-object PATH'"},
            {"trace-start\n", "line 1: expected 'trace-start PATH'"},
            {"trace-play a b\n", "line 1: expected 'trace-play PATH'"},
            {"trace-stop now\n", "line 1: expected 'trace-stop'"},
            {"tap-object \"\"\n", "expected 'tap-object PATH'"},
            {"tap-object Home New\n", "expected 'tap-object PATH'"},
            {"quit now\n", "unsupported command 'quit'"},
            {"rss now\n", "line 1: expected 'rss'"},
            {"close now\n", "unsupported command 'close'"},
            {"wait log\n", "expected 'wait log TEXT [max N|max Ns]'"},
            {"wait log \"\"\n", "expected 'wait log TEXT"},
            {"wait log ready max 0\n", "N a frame count from 1"},
            {"wait log ready max 0s\n", "Ns seconds from 1s"},
            {"wait log ready max s\n", "expected 'wait log TEXT [max N|max Ns]'"},
            {"wait log ready max 5m\n", "expected 'wait log TEXT [max N|max Ns]'"},
            {"wait logged ready max 1.5s\n", "expected 'wait logged TEXT [max N|max Ns]'"},
            {"wait log ready max 100001s\n", "Ns seconds from 1s"},
            {"wait log ready after 3\n", "expected 'wait log"},
            {"answer a b\n", "expected 'answer [PATH]'"},
            {"answer \"\"\n", "expected 'answer [PATH]'"},
            {"type\n", "expected 'type \"TEXT\"'"},
            {"type \"\"\n", "not empty"},
            {"type \"a\" \"b\"\n", "expected 'type"},
            {"type \"\xff\"\n", "TEXT in UTF-8"},
            {"type \"\xed\xa0\x80\"\n", "TEXT in UTF-8"},
            {"type \"\xc0\xaf\"\n", "TEXT in UTF-8"},
            {"pasteboard\n", "expected 'pasteboard \"TEXT\"'"},
            {"pasteboard \"\xf4\x90\x80\x80\"\n", "TEXT in UTF-8"},
            {"key home+\n", "expected 'key COMBO'"},
            {"key-down\n", "expected 'key-down NAME'"},
            {"key-down ctrl+z\n", "expected 'key-down NAME'"},
            {"key-up nothing\n", "expected 'key-up NAME'"},
            {"scroll 1\n", "expected 'scroll DX DY'"},
            {"scroll 0 nan\n", "expected 'scroll DX DY'"},
            {"pointer 1\n", "expected 'pointer X Y'"},
            {"accel 0 0\n", "expected 'accel X Y Z'"},
            {"pad\n", "expected 'pad connect'"},
            {"pad plug\n", "expected 'pad connect'"},
            {"pad button jump down\n", "unknown pad button 'jump'"},
            {"pad button south sideways\n", "expected 'pad connect'"},
            {"pad stick middle 0 0\n", "expected 'pad connect'"},
            {"pad stick left 1.5 0\n", "X and Y from -1 to 1"},
            {"pad stick left 0\n", "expected 'pad connect'"},
            {"safe-area 44 0 34\n", "expected 'safe-area TOP LEFT BOTTOM RIGHT'"},
            {"safe-area 44 0 -1 0\n", "each >= 0"},
            {"safe-area 44 0 nan 0\n", "expected 'safe-area"},
        };
        for (const Case& c : cases)
        {
            // A new script and an empty error for each text, so that neither commands nor a
            // message from the previous case can make this one pass.
            HostScript s;
            std::string error;
            EXPECT_FALSE(s.parse(c.text, error)) << c.text;
            EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
        }
    }

    // Only regular files up to 1 MB are read, and the size is known before reading:
    // a device or FIFO would otherwise never end, a folder would read as empty.
    TEST(HostScript, ScriptFilesAreCheckedBeforeTheyAreRead)
    {
        testsupport::TemporaryFolder dir;
        const std::string ok = dir.Path() + "/ok.ks", big = dir.Path() + "/big.ks", limit = dir.Path() + "/limit.ks",
                          fifo = dir.Path() + "/fifo.ks";
        // Creates an empty file and extends it to `size`. truncate() fills the new part with zero
        // bytes, so a file of a megabyte exists without its content being written. False when the
        // size could not be set.
        auto sized = [](const std::string& path, off_t size)
        {
            std::ofstream(path).close();
            return truncate(path.c_str(), size) == 0;
        };
        std::ofstream(ok) << "wait 2\n";
        // The two files lie on either side of the limit: 1 << 20 is 1,048,576 bytes and still
        // accepted, one byte more is refused.
        ASSERT_TRUE(sized(big, (1 << 20) + 1));
        ASSERT_TRUE(sized(limit, 1 << 20));
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
        // reader that opened it that way before looking at its type would hang this test instead
        // of failing it.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // `fragment` is empty for the accepted files, which any error text satisfies. `size` is
        // the length the text must have afterwards: 7 for "wait 2" with its newline, and 0 for
        // everything refused.
        const struct
        {
            std::string path;
            bool ok;
            const char* fragment;
            size_t size;
        } cases[] = {
            {ok, true, "", 7},
            {limit, true, "", 1 << 20},
            {big, false, "larger than 1 MB", 0},
            {dir.Path(), false, "is not a regular file", 0},
            {"/dev/zero", false, "is not a regular file", 0},
            {fifo, false, "is not a regular file", 0},
            {dir.Path() + "/missing.ks", false, "cannot read script", 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            // Starts non-empty, so the expected size of 0 on a refusal proves that ReadScriptFile
            // clears the caller's text and does not just leave it alone.
            std::string text = "left over", error;
            EXPECT_EQ(ReadScriptFile(c.path, text, error), c.ok);
            EXPECT_EQ(text.size(), c.size);
            EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }

    // endFrame() says when a run will end before it starts (the player refuses screenshot
    // frames beyond it): a real run of each script on the virtual clock ends there.
    TEST(HostScript, EndFrameIsWhereARunEnds)
    {
        // Plays the player's part for one run: it calls step() from a real display link and counts
        // the frames. It keeps plain pointers and references to the script and the application, so
        // both must live as long as the link does.
        struct Ticker : hk::ApplicationDelegate
        {
            HostScript* script = nullptr;
            std::unique_ptr<hk::DisplayLink> link;
            uint64_t frames = 0;
            void didBecomeActive(hk::Application& app) override
            {
                // One link per run. An activation that comes again, as an `activate` line may
                // cause, must not add a second link, or each display frame would be counted twice.
                if (link)
                    return;
                link = std::make_unique<hk::DisplayLink>(
                    [this, &app](hk::DisplayLink&)
                    {
                        // Counted before the call, because step() takes the number of the frame
                        // just presented and the first one is 1.
                        ++frames;
                        // The message is dropped: the scripts run here hold no command that needs
                        // a sink or a probe, and a run that stops at the wrong place shows in the
                        // frame count.
                        std::string error;
                        script->step(app, frames, error);
                    });
                link->addToRunLoop(app.runLoop());
            }
        };
        // `end` is the sum of the waits up to the quit or the last command, raised when a
        // screenshot is still due. The tap costs 1 frame and a move over 4 costs 3 waits, so that
        // script ends at 4. A screenshot asked for after frame 2 is taken with frame 3, which
        // moves the end to 3 even though `wait 0` adds nothing. What follows a quit counts neither
        // as a wait nor as a screenshot: b.png and `wait 4` leave the end at 1.
        const struct
        {
            const char* text;
            std::optional<uint64_t> end;
        } cases[] = {
            {"", 0},
            {"resign\nactivate\n", 0},
            {"wait 3\n", 3},
            {"screenshot a.png\n", 1},
            {"wait 2\nscreenshot a.png\nwait 0\n", 3},
            {"screenshot a.png\nwait 5\n", 5},
            {"tap 1 2\nmove 1 5 5 over 4\n", 4},
            {"wait 2\nquit\nwait 9\n", 2},
            // A quit waits for the screenshot asked for just before it.
            {"wait 1\nscreenshot a.png\nquit\n", 2},
            {"screenshot a.png\nquit\nscreenshot b.png\nwait 4\n", 1},
            {"wait 1\nwait log ready\nquit\n", std::nullopt},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.text);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse(c.text, error)) << error;
            EXPECT_EQ(script.endFrame(), c.end);
            // With a `wait log` the end depends on when a line is logged. Nothing logs one here,
            // so there is no end to compare and the script is not run.
            if (!c.end)
                continue;
            Ticker ticker;
            ticker.script = &script;
            hk::ApplicationConfig config;
            // Far above the largest expected end, 5, so this setting cannot be what makes a count
            // come out right.
            config.maxFrames = 100;
            hk::Application app(config, &ticker);
            // Comes before run(), because scripts that end at 0 must have asked for the end before
            // any frame is drawn. The ticker then has to count none.
            script.attach(app);
            app.run();
            EXPECT_EQ(ticker.frames, *c.end);
            // `ticker` is declared before `app` and would be destroyed after it. Resetting the
            // link here takes it down while the application and its run loop still exist.
            ticker.link.reset();
        }
        hk::Screen::RemoveAll();
    }

    // `wait log` holds the commands after it until a line holding its text is logged
    // (lines before the wait began do not count), or fails the script at its limit.
    TEST(HostScript, WaitLogWaitsForTheLineOrFailsAtItsLimit)
    {
        struct Case
        {
            const char* name;
            std::vector<std::pair<uint64_t, const char*>> lines; // logged during frame n
            uint64_t endFrame;                                   // 0: the script failed
            const char* error;
            uint64_t waited; // the frames drawn with no answer yet
        };
        // The wait starts in the step after frame 1. An answer in frame 4 leaves frames 2 and 3
        // unanswered (waited = 2), and the last `wait 1` moves the end to 5. In the second case
        // the line comes in frame 1, before the wait and with no input ahead of it, so it does not
        // count and the six frames of the limit pass unanswered, just as when nothing is logged.
        const Case cases[] = {
            {"seen in frame 4", {{1, "other"}, {4, "[Stroke] began at (1, 2)"}}, 5, "", 2},
            {"seen before the wait", {{1, "[Stroke] began"}}, 0, "line 2: no log line holding '[Stroke] began'", 6},
            {"never seen", {}, 0, "within 6 frames", 6},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse("wait 1\nwait log \"[Stroke] began\" max 6\nwait 1\n", error)) << error;
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            script.attach(app);
            uint64_t end = 0;
            // 20 frames are more than the longest case needs: the wait starts at 1 and its limit
            // is 6. The loop also stops once a command has failed, since a script is not stepped
            // further after that.
            for (uint64_t frame = 1; frame <= 20 && end == 0 && error.empty(); ++frame)
            {
                for (const auto& [when, text] : c.lines)
                    if (when == frame)
                        script.noteLogLine(text);
                if (!script.step(app, frame, error))
                    break;
                if (app.endRequested())
                    end = frame;
            }
            EXPECT_EQ(end, c.endFrame);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(script.logWaitFrames(), c.waited);
        }
        hk::Screen::RemoveAll();
    }
    // A limit in seconds is wall time, however many frames run meanwhile (headless frames
    // run unpaced while another thread does the work waited for), stretched by the run's
    // time scale, and never fewer frames than it holds at 60 Hz; a limit in frames is
    // frames, however long they take.
    TEST(HostScript, AWaitLogBoundedInSecondsCountsWallTimeNotFrames)
    {
        // `secondsPerFrame` is how far the test's clock moves for a frame, which sets the number
        // of frames and the time passed against each other without real waiting.
        struct Case
        {
            const char* name;
            const char* limit;
            double scale;
            double secondsPerFrame;
            uint64_t answerFrame; // 0: never logged
            uint64_t endFrame;    // 0: the script failed
            const char* error;
        };
        // Time passed is about answerFrame times secondsPerFrame. 50,000 frames of 1 ms make 50 s,
        // inside 60; 7,000 of 10 ms make 70 s, too late. With scale 2 the limit is 120 s, so 110 s
        // passes and 130 s fails. `max 20000` is not scaled: it ends long before frame 30,000
        // although barely 2 s have gone by. The 3,600 frames of the slow cases are 60 s at 60
        // frames a second, so an answer at 3,000 is in time and one at 3,700 is not.
        const Case cases[] = {
            // 20,000 unpaced frames in 20 s: the answer after 50 s still comes in time.
            {"many fast frames", "max 60s", 1, 0.001, 50000, 50000, ""},
            {"too late", "max 60s", 1, 0.01, 7000, 0, "line 2: no log line holding '[Web] finished 10' within 60 s"},
            {"stretched by the scale", "max 60s", 2, 0.01, 11000, 11000, ""},
            {"beyond the stretched limit", "max 60s", 2, 0.01, 13000, 0, "(times the run's time scale 2)"},
            {"frames stay frames", "max 20000", 2, 0.0001, 30000, 0, "within 20000 frames"},
            // A frame every half second: 60 s pass at frame 120, but the wait runs the 3,600
            // frames a paced minute holds.
            {"slow frames run their paced count", "max 60s", 1, 0.5, 3000, 3000, ""},
            {"slow frames beyond it", "max 60s", 1, 0.5, 3700, 0, "within 60 s of wall time and 3600 frames"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(
                script.parse(std::string("wait 1\nwait log \"[Web] finished 10\" ") + c.limit + "\nquit\n", error))
                << error;
            // The clock does not begin at 0. A limit has to run from the reading at which the wait
            // started; compared with the bare reading, a 60 s limit would be over before the first
            // frame.
            double now = 100;
            script.setClock([&] { return now; });
            // Set after parse() and before attach(). The parsed command keeps the seconds as
            // written, so the scale takes effect when the wait runs.
            script.setTimeScale(c.scale);
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            script.attach(app);
            uint64_t end = 0;
            // The bound lies above the latest answer expected, at frame 50,000. `quit` follows the
            // wait directly, so the end frame is the very frame of the answer.
            for (uint64_t frame = 1; frame <= 60000 && end == 0; ++frame)
            {
                now += c.secondsPerFrame;
                if (frame == c.answerFrame)
                    script.noteLogLine("[Web] finished 10");
                if (!script.step(app, frame, error))
                    break;
                if (app.endRequested())
                    end = frame;
            }
            EXPECT_EQ(end, c.endFrame);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        hk::Screen::RemoveAll();
    }
    // A `wait log` without a limit never fails: while it goes unanswered the script notes,
    // every kStillWaitingFrames frames, which line waits for what; a bounded wait fails
    // instead, and an answered one says nothing.
    TEST(HostScript, AnUnboundedWaitLogSaysWhatItStillWaitsFor)
    {
        constexpr uint64_t kEvery = HostScript::kStillWaitingFrames;
        struct Case
        {
            const char* name;
            const char* script;
            uint64_t answerFrame; // 0: never logged
            uint64_t notes;       // notes in 2.5 x kEvery frames
        };
        // The wait starts after frame 1 and the loop covers 25,000 frames, so an unanswered wait
        // passes 10,000 and 20,000 and gives two notes. The answer at kEvery + 10 comes shortly
        // after the first note. `max 50` fails and leaves the loop without a note. `max 3600s`
        // neither fails nor notes anything here: its seconds hold 216,000 frames at 60 Hz, more
        // than the loop runs.
        const Case cases[] = {
            {"never answered", "wait 1\nwait log \"[Studio] tool\"\n", 0, 2},
            {"answered at once", "wait 1\nwait log \"[Studio] tool\"\n", 2, 0},
            {"answered after one note", "wait 1\nwait log \"[Studio] tool\"\n", kEvery + 10, 1},
            {"bounded", "wait 1\nwait log \"[Studio] tool\" max 50\n", 0, 0},
            {"bounded in seconds", "wait 1\nwait log \"[Studio] tool\" max 3600s\n", 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse(c.script, error)) << error;
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            script.attach(app);
            uint64_t notes = 0;
            for (uint64_t frame = 1; frame <= kEvery * 5 / 2; ++frame)
            {
                // The logged line is longer than the text waited for; holding the text is enough.
                if (frame == c.answerFrame)
                    script.noteLogLine("[Studio] tool SelectToolEraser");
                if (!script.step(app, frame, error))
                    break;
                // Asked once after each step. stillWaitingNote() is const and keeps no record of a
                // note already given, so a caller must not take asking a second time in the same
                // frame for a new note.
                if (const std::string note = script.stillWaitingNote(); !note.empty())
                {
                    ++notes;
                    EXPECT_EQ(note, "line 2 still waits for a log line holding '[Studio] tool' after " +
                                        std::to_string(notes * kEvery) + " frames");
                }
            }
            EXPECT_EQ(notes, c.notes);
        }
        hk::Screen::RemoveAll();
    }
    // A tap-object asks the probe when its line runs (the object may move or appear while
    // the script waits), taps there and lifts a frame later; an object the probe does not
    // find fails the script naming the line, the path and the probe's reason.
    TEST(HostScript, TapObjectAsksTheProbeWhenItsLineRuns)
    {
        struct Case
        {
            const char* name;
            bool found;
            uint64_t endFrame; // 0: the script failed
            const char* error;
        };
        // The line runs after frame 2, the finger lifts after frame 3, and the last `wait 1` ends
        // the script at 4. When the probe finds nothing the script fails in frame 2, so no end is
        // requested.
        const Case cases[] = {
            {"found", true, 4, ""},
            {"not found", false, 0, "line 2: tap-object 'Canvas/Big Button': no active object at that path"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse("wait 2\ntap-object \"Canvas/Big Button\"\nwait 1\n", error)) << error;
            // tap-object expands like a tap, to the object command, a wait and an up. With the
            // waits before and after it that makes five commands. The coordinates are not known
            // yet at this point; the command holds just the path.
            ASSERT_EQ(script.commands().size(), 5u);
            EXPECT_EQ(script.commands()[1].op, HostScript::Op::TapObject);
            EXPECT_EQ(script.commands()[1].path, "Canvas/Big Button");
            EXPECT_EQ(script.commands()[3].op, HostScript::Op::Up);
            std::vector<std::pair<uint64_t, std::string>> asked;
            // Declared outside the loop because the probe below captures it by reference and
            // records it with the path.
            uint64_t frame = 0;
            // Fills in the position and the reason whatever it returns, so the return value alone
            // decides between a tap and a failure.
            script.setObjectProbe(
                [&](const std::string& path, double& x, double& y, std::string& why)
                {
                    asked.push_back({frame, path});
                    x = 12;
                    y = 34;
                    why = "no active object at that path";
                    return c.found;
                });
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            script.attach(app);
            uint64_t end = 0;
            for (frame = 1; frame <= 10 && end == 0; ++frame)
            {
                if (!script.step(app, frame, error))
                    break;
                if (app.endRequested())
                    end = frame;
            }
            EXPECT_EQ(end, c.endFrame);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Asked once, and in frame 2. Had the script looked the object up in parse() or
            // attach(), the recorded frame would be 0.
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].first, 2u);
            EXPECT_EQ(asked[0].second, "Canvas/Big Button");
        }
        hk::Screen::RemoveAll();
    }
    TEST(HostScript, KeyCombosNameTheirKeys)
    {
        struct Case
        {
            const char* combo;
            bool ok;
            std::vector<int32_t> codes;
        };
        // Letters, digits and brackets have their ASCII codes (z is 122, 7 is 55), while modifiers
        // and arrows have codes above 255. The codes come out in the order written, which is the
        // order the keys go down. Refused are an empty name anywhere around a '+', an upper-case
        // letter, a key named twice and an unknown name.
        const Case cases[] = {
            {"ctrl+z", true, {306, 122}},
            {"ctrl+shift+z", true, {306, 304, 122}},
            {"cmd+s", true, {310, 115}},
            {"return", true, {13}},
            {"space", true, {32}},
            {"up", true, {273}},
            {"down", true, {274}},
            {"backspace", true, {8}},
            {"delete", true, {127}},
            {"[", true, {91}},
            {"]", true, {93}},
            {"shift+home", true, {304, 278}},
            {"end", true, {279}},
            {"7", true, {55}},
            {"", false, {}},
            {"ctrl+", false, {}},
            {"+z", false, {}},
            {"ctrl++z", false, {}},
            {"Z", false, {}},
            {"ctrl+ctrl", false, {}},
            {"hyper+z", false, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.combo);
            // The -1 is a marker: after a refusal the vector must still hold just that, so a
            // caller's keys are not half overwritten. After a success it must be gone, which shows
            // that the codes replace the old content and are not appended.
            std::vector<int32_t> codes{-1};
            EXPECT_EQ(hk::ParseKeyCombo(c.combo, codes), c.ok);
            if (c.ok)
            {
                EXPECT_EQ(codes, c.codes);
            }
            else
            {
                EXPECT_EQ(codes, std::vector<int32_t>{-1});
            }
        }
        // X11 key symbols of the same keys: letters by their lower case, the rest by table.
        EXPECT_EQ(hk::KeyCodeFromKeysym('z'), 122);
        // Upper case is folded here, unlike in a combo, where "Z" is refused.
        EXPECT_EQ(hk::KeyCodeFromKeysym('Z'), 122);
        EXPECT_EQ(hk::KeyCodeFromKeysym(0xff0d), 13);
        EXPECT_EQ(hk::KeyCodeFromKeysym(0xff52), 273);
        EXPECT_EQ(hk::KeyCodeFromKeysym(0xffe3), 306);
        // 0 stands for a symbol the table does not hold, so callers have to treat 0 as no key.
        EXPECT_EQ(hk::KeyCodeFromKeysym(0xffbe), 0);
    }

    // Answers go to the dialogs' queue when their line runs, in order; alone, one cancels.
    TEST(HostScript, AnswersQueueForTheNextDialogs)
    {
        ::unsetenv("KOLVI_DIALOG_ANSWER");
        // The answers are reached through free functions and not through the application, so they
        // outlast a test. Clearing them here and at the end keeps one test's answers from reaching
        // another.
        kits::ClearDialogAnswers();
        HostScript script;
        std::string error;
        ASSERT_TRUE(script.parse("answer \"/home/a b/Project3.kolvi\"\nanswer\nwait 1\nanswer /tmp/x.wav\n", error))
            << error;
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        script.attach(app); // the lines before the first wait run before frame 1
        EXPECT_EQ(kits::TakeDialogAnswer(), std::optional<std::string>("/home/a b/Project3.kolvi"));
        // A cancel is an entry of its own in the queue, but taking it gives nullopt, the same
        // value the next check sees. HasDialogAnswer() tells the two apart: true while the cancel
        // is queued, false once it was taken and nothing is left.
        EXPECT_TRUE(kits::HasDialogAnswer());
        EXPECT_EQ(kits::TakeDialogAnswer(), std::nullopt);
        EXPECT_FALSE(kits::HasDialogAnswer());
        // Ends the `wait 1`, after which the third answer is queued. It was not there before, as
        // the empty queue just above shows.
        ASSERT_TRUE(script.step(app, 1, error)) << error;
        EXPECT_EQ(kits::TakeDialogAnswer(), std::optional<std::string>("/tmp/x.wav"));
        kits::ClearDialogAnswers();
    }

    // `close` asks the program's close handler (the engine's quit request, which may refuse) and
    // the script goes on; without a handler the run ends as the system would end it.
    TEST(HostScript, CloseAsksTheCloseHandlerAndTheScriptGoesOn)
    {
        for (const bool withHandler : {true, false})
        {
            HostScript script;
            std::string error;
            // The last `wait 1` keeps the script unfinished after step 1. Without it the script's
            // own end would request the application's end there, and the check that a handled
            // close does not end the run could not hold.
            ASSERT_TRUE(script.parse("close\nwait 1\nclose\nwait 1\n", error)) << error;
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            int asked = 0;
            if (withHandler)
                app.setCloseHandler([&] { ++asked; });
            script.attach(app);
            // The first close stands ahead of any wait, so it has already reached the handler
            // within attach().
            EXPECT_EQ(asked, withHandler ? 1 : 0);
            EXPECT_EQ(app.endRequested(), !withHandler);
            // The second close runs after frame 1 and asks the handler again: a request the
            // handler did not follow does not use up later ones.
            ASSERT_TRUE(script.step(app, 1, error)) << error;
            EXPECT_EQ(asked, withHandler ? 2 : 0);
            EXPECT_EQ(app.endRequested(), !withHandler);
        }
    }

    // A safe-area line sets the key window's insets before the next frame, and the views
    // below hear of it; insets that leave nothing of the screen, or no key window, fail
    // the script rather than pass unchecked.
    TEST(HostScript, SafeAreaSetsTheKeyWindowsInsets)
    {
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::string error;
        {
            HostScript script;
            ASSERT_TRUE(script.parse("wait 1\nsafe-area 10 0 0 0\n", error)) << error;
            script.attach(app);
            // The key window is static state of hk::Window, so one may exist before this test
            // makes its own. The failure without a key window can be checked just while there is
            // none.
            if (hk::Window::KeyWindow() == nullptr)
            {
                EXPECT_FALSE(script.step(app, 1, error));
                EXPECT_NE(error.find("no key window"), std::string::npos) << error;
            }
        }
        hk::Window window(hk::MakeRect(0, 0, 667, 375));
        window.makeKeyAndVisible();
        // As large as the window and at its origin, so the insets that reach it equal those set on
        // the window and can be compared directly.
        hk::View content(hk::MakeRect(0, 0, 667, 375));
        window.addSubview(&content);
        struct Case
        {
            const char* text;
            bool ok;
            hk::EdgeInsets insets;
        };
        // The order matters, since all cases share one window. The first sets insets and the
        // second puts them back to zero, so the zeros expected from the two refused cases mean
        // that a refusal changed nothing. 200 + 175 uses up the height of 375 and 300 + 367 the
        // width of 667; reaching the full size is already too much.
        const Case cases[] = {
            {"safe-area 0 44 21 44\n", true, {0, 44, 21, 44}},
            {"safe-area 0 0 0 0\n", true, {0, 0, 0, 0}},
            {"safe-area 200 0 175 0\n", false, {0, 0, 0, 0}},
            {"safe-area 0 300 0 367\n", false, {0, 0, 0, 0}},
        };
        for (const Case& c : cases)
        {
            HostScript script;
            ASSERT_TRUE(script.parse(std::string("wait 1\n") + c.text, error)) << error;
            script.attach(app);
            EXPECT_EQ(script.step(app, 1, error), c.ok) << c.text << error;
            if (!c.ok)
            {
                EXPECT_NE(error.find("leave nothing"), std::string::npos) << error;
            }
            EXPECT_EQ(content.safeAreaInsets(), c.insets) << c.text;
        }
        // The window was given a plain pointer to this local view, which is destroyed before the
        // window is. Taking it out first leaves the window without a pointer to a dead view.
        content.removeFromSuperview();
    }

    // A key line presses its keys before the next frame and releases them, last first, before
    // the one after; the keys reach the application's sink in that order.
    TEST(HostScript, KeysGoDownTogetherAndUpAFrameLater)
    {
        HostScript script;
        std::string error;
        ASSERT_TRUE(script.parse("wait 1\nkey ctrl+shift+z\nkey return\n", error)) << error;
        // Parsed by temporaries, so the script above keeps the commands it already has.
        EXPECT_FALSE(HostScript().parse("key\n", error));
        EXPECT_NE(error.find("line 1: expected 'key COMBO'"), std::string::npos) << error;
        EXPECT_FALSE(HostScript().parse("key ctrl+nothing\n", error));
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::vector<std::string> seen;
        uint64_t frame = 0;
        // Captures `frame` by reference, so each entry shows the frame the loop is at when the key
        // moves.
        app.setKeySink([&](int32_t code, bool down)
                       { seen.push_back(std::to_string(frame) + (down ? " down " : " up ") + std::to_string(code)); });
        script.attach(app);
        for (frame = 1; frame <= 4; ++frame)
            ASSERT_TRUE(script.step(app, frame, error)) << error;
        // The second key line starts in the frame that releases the first. In frame 2 the ups of
        // z, shift and ctrl come before the down of return, so return is not pressed with the
        // modifiers still held. One more step releases it in frame 3, and frame 4 must add
        // nothing.
        const std::vector<std::string> expected = {"1 down 306", "1 down 304", "1 down 122", "2 up 122",
                                                   "2 up 304",   "2 up 306",   "2 down 13",  "3 up 13"};
        EXPECT_EQ(seen, expected);
        hk::Screen::RemoveAll();
    }
    // A key-down holds its key until its key-up line; a scroll turns the wheel in the frame of
    // its line.
    TEST(HostScript, HeldKeysAndWheelTurnsReachTheirSinks)
    {
        HostScript script;
        std::string error;
        // `wait 2` after frame 1 brings the second half to frame 3. Shift stays down across it and
        // across both wheel turns, since no frame in between releases it.
        ASSERT_TRUE(script.parse("wait 1\nkey-down shift\nscroll 0 -2\nwait 2\nscroll 1.5 0\nkey-up shift\n", error))
            << error;
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::vector<std::string> seen;
        uint64_t frame = 0;
        app.setKeySink([&](int32_t code, bool down)
                       { seen.push_back(std::to_string(frame) + (down ? " down " : " up ") + std::to_string(code)); });
        app.setScrollSink(
            [&](float dx, float dy)
            { seen.push_back(std::to_string(frame) + " scroll " + std::to_string(dx) + " " + std::to_string(dy)); });
        script.attach(app);
        for (frame = 1; frame <= 4; ++frame)
            ASSERT_TRUE(script.step(app, frame, error)) << error;
        // std::to_string writes six decimals, and -2 and 1.5 are exact as float, so the texts can
        // be compared as they are. A negative second value comes through with its sign unchanged.
        const std::vector<std::string> expected = {"1 down 304", "1 scroll 0.000000 -2.000000",
                                                   "3 scroll 1.500000 0.000000", "3 up 304"};
        EXPECT_EQ(seen, expected);
        hk::Screen::RemoveAll();
    }
    // Pointer moves reach their sink and pad lines their pad sink, in the frame of their line, as
    // evdev codes; a pad line that its sink refuses fails the script with the sink's reason.
    TEST(HostScript, PointerAndPadLinesReachTheirSinks)
    {
        HostScript script;
        std::string error;
        // The first two lines stand before any wait and run in attach(), hence the frame 0 in
        // their entries. The last two share frame 2: the disconnect goes through, and the button
        // after it finds no controller.
        ASSERT_TRUE(script.parse("pointer 10 20\npad connect\nwait 1\npad button dpadLeft down\n"
                                 "pad stick right -1 0.5\nwait 1\npad disconnect\npad button south up\n",
                                 error))
            << error;
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::vector<std::string> seen;
        uint64_t frame = 0;
        app.setPointerSink(
            [&](float x, float y) {
                seen.push_back(std::to_string(frame) + " pointer " + std::to_string(int(x)) + " " +
                               std::to_string(int(y)));
            });
        bool connected = false;
        // Acts as a controller that must be plugged in first. A refused input returns before it is
        // recorded, so it leaves an error and no entry in `seen`.
        script.setPadSink(
            [&](const HostScript::PadInput& pad, std::string& why)
            {
                using Kind = HostScript::PadInput::Kind;
                if (pad.kind == Kind::Connect || pad.kind == Kind::Disconnect)
                    connected = pad.kind == Kind::Connect;
                else if (!connected)
                    return why = "not connected", false;
                seen.push_back(std::to_string(frame) + " pad " + std::to_string(int(pad.kind)) + " " +
                               std::to_string(pad.code) + " " + std::to_string(pad.down) + " " +
                               std::to_string(pad.axisX) + "," + std::to_string(pad.axisY) + " " +
                               std::to_string(pad.x) + " " + std::to_string(pad.y));
                return true;
            });
        script.attach(app);
        frame = 1;
        ASSERT_TRUE(script.step(app, frame, error)) << error;
        frame = 2;
        EXPECT_FALSE(script.step(app, frame, error));
        EXPECT_NE(error.find("not connected"), std::string::npos) << error;
        // The first number is the Kind: 0 connect, 1 disconnect, 2 button, 3 stick. A button
        // carries its evdev code and down as 1, a stick its two axis codes and the position as
        // written, with Y still pointing up (0.5). Fields that do not belong to a kind stay 0, so
        // a sink has to look at the kind before it reads them.
        const std::vector<std::string> expected = {
            "0 pointer 10 20",
            "0 pad 0 0 0 0,0 0.000000 0.000000",
            "1 pad 2 546 1 0,0 0.000000 0.000000",
            "1 pad 3 0 0 3,4 -1.000000 0.500000",
            "2 pad 1 0 0 0,0 0.000000 0.000000",
        };
        EXPECT_EQ(seen, expected);
        hk::Screen::RemoveAll();
    }

    // Typed text and edit keys reach the text input that holds the keyboard, in script order; a
    // pasteboard line sets what ctrl+v pastes. Without a first responder, typing changes nothing.
    TEST(HostScript, TraceLinesReachTheTraceSinkAndItsRefusalFailsTheLine)
    {
        HostScript script;
        std::string error;
        // trace-stop and the first trace-play stand on neighbouring lines with no wait between
        // them, so both reach the sink in frame 1, the stop first. The trace is therefore closed
        // before it is played.
        ASSERT_TRUE(script.parse("trace-start /tmp/a.ievt\nwait 1\ntrace-stop\ntrace-play /tmp/a.ievt\n"
                                 "wait 1\ntrace-play /tmp/missing.ievt\n",
                                 error))
            << error;
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::vector<std::string> seen;
        uint64_t frame = 0;
        // Records the call before it decides, so the refused play is still listed in `seen`. A
        // stop comes with an empty path, which leaves a trailing blank in its entry.
        script.setTraceSink(
            [&](HostScript::Op op, const std::string& path, std::string& why)
            {
                seen.push_back(std::to_string(frame) + " " + std::to_string(int(op)) + " " + path);
                if (path == "/tmp/missing.ievt")
                    return why = "trace-play: /tmp/missing.ievt: cannot open", false;
                return true;
            });
        script.attach(app);
        frame = 1;
        ASSERT_TRUE(script.step(app, frame, error)) << error;
        frame = 2;
        EXPECT_FALSE(script.step(app, frame, error));
        EXPECT_EQ(error, "line 6: trace-play: /tmp/missing.ievt: cannot open");
        const auto op = [](HostScript::Op o) { return std::to_string(int(o)); };
        EXPECT_EQ(seen, (std::vector<std::string>{"0 " + op(HostScript::Op::TraceStart) + " /tmp/a.ievt",
                                                  "1 " + op(HostScript::Op::TraceStop) + " ",
                                                  "1 " + op(HostScript::Op::TracePlay) + " /tmp/a.ievt",
                                                  "2 " + op(HostScript::Op::TracePlay) + " /tmp/missing.ievt"}));
        hk::Screen::RemoveAll();
    }

    // A figure taken once what it measures logged its end: after the frame the line runs in.
    TEST(HostScript, AnRssLineReportsTheMemoryAfterItsFrameAndFailsWithoutASink)
    {
        struct Case
        {
            const char* name;
            bool sink;
            std::vector<uint64_t> reported;
            const char* error; // empty: the script runs through
        };
        // step(1) runs the first rss and step(3) the second, two frames later. The sink gets the
        // number of the frame just presented, giving 1 and 3. Without a sink the first rss already
        // fails, and its line number is 2.
        const Case cases[] = {
            {"reported after its frame", true, {1, 3}, ""},
            {"no sink fails the line", false, {}, "line 2: this build reports no memory"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse("wait 1\nrss\nwait 2\nrss\nquit\n", error)) << error;
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            std::vector<uint64_t> reported;
            if (c.sink)
                script.setMemorySink([&](uint64_t frame) { reported.push_back(frame); });
            bool ok = true;
            script.attach(app);
            // Goes one frame past the quit at 3, so a report made again after the script is done
            // would show up. A failed step ends the loop.
            for (uint64_t frame = 1; frame <= 4 && ok; ++frame)
                ok = script.step(app, frame, error);
            // An empty `error` marks the case that must run through; the next check then also
            // requires that nothing was written to it.
            EXPECT_EQ(ok, *c.error == 0);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(reported, c.reported);
            hk::Screen::RemoveAll();
        }
    }

    TEST(HostScript, TypeAndKeysEditTheFirstResponder)
    {
        HostScript script;
        std::string error;
        // The text before the `wait 1` is typed in attach(). Each key line takes a frame until its
        // release, so backspace goes down after frame 1, home after frame 2, ctrl+v after frame 3,
        // and x is typed after frame 4.
        ASSERT_TRUE(script.parse("type \"h\xc3\xa9llo\"\nwait 1\nkey backspace\nkey home\npasteboard \"> \"\n"
                                 "key ctrl+v\ntype \"x\"\n",
                                 error))
            << error;
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        hk::TextInputView field(false);
        // Before any view has the keyboard, injected text has no receiver, and the field must stay
        // empty.
        app.injectText("ignored");
        EXPECT_EQ(field.text(), u"");
        // Has to come before attach(), which runs the first type line right away; that text would
        // otherwise be lost like the one above.
        field.becomeFirstResponder();
        script.attach(app);
        EXPECT_EQ(field.text(), u"h\u00e9llo");
        for (uint64_t frame = 1; frame <= 6; ++frame)
            ASSERT_TRUE(script.step(app, frame, error)) << error;
        // Backspace takes the o, home moves the caret to the front, the paste puts "> " there and
        // leaves the caret behind it, so x lands between the pasted text and the h.
        EXPECT_EQ(field.text(), u"> xh\u00e9ll");
        // Gives the keyboard up while the field still exists, so no first responder is left
        // pointing at a destroyed local.
        field.resignFirstResponder();
        hk::Screen::RemoveAll();
    }

    // What a key causes is logged in the frame it goes down, while the key line still waits to
    // release it: the `wait log` after it sees that line. A line logged before the last input
    // went in, or already answered by an earlier wait, does not count.
    TEST(HostScript, AWaitLogSeesWhatTheLastInputCausedBeforeItStarted)
    {
        struct Case
        {
            const char* name;
            const char* script;
            // The order within a frame counts: a line is judged by whether it came before or after
            // the one that answered the wait, not by its frame alone.
            std::vector<std::pair<uint64_t, const char*>> logs; // (frame, line) logged in that frame
            uint64_t endFrame;                                  // 0: still waiting at frame 10
        };
        // A `key` at the start goes down in attach() and is released in step 1, where the
        // following wait begins. The release must not count as new input, or the line logged in
        // frame 1 would be forgotten just before the wait looks for it. In the cases with `key a`,
        // the first wait is answered in step 1, a goes down in step 2 and the last waits begin in
        // step 3. "shown 1" from frame 2 is thus older than the input but newer than the answer:
        // `wait logged` finds it and ends at 3, while `wait log` does not.
        const Case cases[] = {
            {"the key's answer came in its press frame", "key return\nwait log added\nquit\n", {{1, "added 2"}}, 1},
            {"a line before the input is not the answer",
             "wait 1\nkey return\nwait log added\nquit\n",
             {{1, "added 1"}},
             0},
            {"an answered wait does not answer the next",
             "key return\nwait log added\nwait log added\nquit\n",
             {{1, "added 2"}},
             0},
            {"a later line still ends the wait", "key return\nwait log added\nquit\n", {{4, "added 2"}}, 4},
            {"a line after the answer, in its frame, answers the next wait",
             "key return\nwait log added\nwait log shown\nquit\n",
             {{2, "added 2"}, {2, "shown 2"}},
             2},
            {"a line after the answer, both in the press frame, answers the next wait",
             "key return\nwait log added\nwait log shown\nquit\n",
             {{1, "added 2"}, {1, "shown 2"}},
             1},
            {"two lines of one frame answer two waits",
             "key return\nwait log added\nwait log added\nquit\n",
             {{3, "added 1"}, {3, "added 2"}},
             3},
            {"a line before the answer does not answer the next wait",
             "key return\nwait log added\nwait log shown\nquit\n",
             {{2, "shown 1"}, {2, "added 2"}},
             0},
            // `wait logged`: input after the last answer does not hide what came before it.
            {"a logged wait sees a line from before the last input",
             "key return\nwait log added\nwait 1\nkey a\nwait logged shown\nquit\n",
             {{1, "added 2"}, {2, "shown 1"}},
             3},
            {"a plain wait does not see that line",
             "key return\nwait log added\nwait 1\nkey a\nwait log shown\nquit\n",
             {{1, "added 2"}, {2, "shown 1"}},
             0},
            {"a logged wait does not see a line from before the last answer",
             "key return\nwait log added\nwait 1\nkey a\nwait logged shown\nquit\n",
             {{1, "shown 1"}, {1, "added 2"}},
             0},
            {"a logged wait's answer answers no later logged wait",
             "key return\nwait logged added\nwait 1\nkey a\nwait logged added\nquit\n",
             {{1, "added 2"}},
             0},
            {"after a logged wait's answer, a plain wait sees what the last input caused",
             "key return\nwait log added\nwait 1\nkey a\nwait logged shown\nwait log typed\nquit\n",
             {{1, "added 2"}, {2, "shown 1"}, {3, "typed a"}},
             3},
            {"a logged wait still waits for a later line",
             "key return\nwait log added\nwait 1\nkey a\nwait logged shown\nquit\n",
             {{1, "added 2"}, {6, "shown 1"}},
             6},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            HostScript script;
            std::string error;
            ASSERT_TRUE(script.parse(c.script, error)) << error;
            hk::ApplicationConfig config;
            hk::Application app(config, nullptr);
            script.attach(app);
            uint64_t end = 0;
            for (uint64_t frame = 1; frame <= 10 && end == 0; ++frame)
            {
                // Lines go in before the step of their frame, as the engine logs while the frame
                // is being made. A key that step() presses can therefore be answered in the next
                // frame at the earliest.
                for (const auto& [at, line] : c.logs)
                    if (at == frame)
                        script.noteLogLine(line);
                // These waits have no limit, so a step must succeed even while one goes
                // unanswered. A case that never ends is recognised by running out of its 10 frames
                // with `end` still 0.
                ASSERT_TRUE(script.step(app, frame, error)) << error;
                if (app.endRequested())
                    end = frame;
            }
            EXPECT_EQ(end, c.endFrame);
        }
        hk::Screen::RemoveAll();
    }
} // namespace hostscripttests

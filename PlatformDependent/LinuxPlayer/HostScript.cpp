/*
 * Turns a text script into a flat list of commands and plays it into the application frame by
 * frame. parse breaks compound lines such as taps and gradual moves into single commands with
 * one-frame waits between them; attach runs what comes before the first wait, and step goes on
 * from m_Next on later frames. Log lines arrive through noteLogLine and can end a wait, so the log
 * state is shared with run under m_LogMutex. Screenshots are only noted as frame and path, for the
 * caller to ask about. parse must come before attach, which otherwise leaves step with nothing to
 * do.
 */
#include "PlatformDependent/LinuxPlayer/HostScript.h"

#include "platform/kits/DialogAnswers.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Keys.h"
#include "platform/hostkit/MotionManager.h"
#include "platform/hostkit/RegularFile.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/Window.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
    const size_t kMaxScriptBytes = 1 << 20;
    const uint64_t kMaxFrames = 10000000;
    const uint64_t kMaxWaitSeconds = 100000;
    // Turns a limit in seconds into a least number of frames. The longest wait allowed, 100000
    // seconds, gives 6000000 frames, so the product cannot overflow.
    const uint64_t kPacedFramesPerSecond = 60;

    double MonotonicSeconds()
    {
        // The steady clock never goes backwards, so a change of the system's time cannot cut a
        // timed wait short or stretch it.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    bool ToNumber(const std::string& s, double& out)
    {
        if (s.empty() || s.size() > 32)
            return false;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would fail a good number.
        errno = 0;
        double v = strtod(s.c_str(), &end);
        // The end test refuses trailing text such as "3x"; the finite test refuses "inf" and
        // "nan", which strtod accepts. Callers can then compare the result without minding NaN.
        if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e6)
            return false;
        out = v;
        return true;
    }

    bool ToCount(const std::string& s, uint64_t& out, uint64_t max)
    {
        // Twelve digits reach at most 999999999999, so the sum cannot wrap and the comparison with
        // max sees the true value.
        if (s.empty() || s.size() > 12)
            return false;
        uint64_t v = 0;
        for (char c : s)
        {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + uint64_t(c - '0');
        }
        if (v > max)
            return false;
        out = v;
        return true;
    }

    // The test controller's buttons by script name, with their evdev key codes.
    struct PadButtonName
    {
        const char* name;
        int32_t code;
    };
    constexpr PadButtonName kPadButtons[] = {
        {"south", 0x130},        {"east", 0x131},          {"north", 0x133},          {"west", 0x134},
        {"leftShoulder", 0x136}, {"rightShoulder", 0x137}, {"leftTrigger", 0x138},    {"rightTrigger", 0x139},
        {"select", 0x13a},       {"start", 0x13b},         {"leftStickPress", 0x13d}, {"rightStickPress", 0x13e},
        {"dpadUp", 0x220},       {"dpadDown", 0x221},      {"dpadLeft", 0x222},       {"dpadRight", 0x223},
    };

    bool ParsePad(const std::vector<std::string>& w, HostScript::PadInput& pad, std::string& reason)
    {
        using Kind = HostScript::PadInput::Kind;
        // Each form below is matched by its exact word count first, which also keeps the indexing
        // in range. Whatever matches none of them ends with this text as the reason.
        const std::string usage = "expected 'pad connect', 'pad disconnect', 'pad button NAME down|up' or "
                                  "'pad stick left|right X Y' (X and Y from -1 to 1)";
        if (w.size() == 2 && (w[1] == "connect" || w[1] == "disconnect"))
        {
            pad.kind = w[1] == "connect" ? Kind::Connect : Kind::Disconnect;
            return true;
        }
        if (w.size() == 4 && w[1] == "button" && (w[3] == "down" || w[3] == "up"))
        {
            for (const PadButtonName& button : kPadButtons)
                if (w[2] == button.name)
                {
                    pad.kind = Kind::Button;
                    pad.code = button.code;
                    pad.down = w[3] == "down";
                    return true;
                }
            reason = "unknown pad button '" + w[2] + "'; " + usage;
            return false;
        }
        // ToNumber allows up to a million, hence the narrower test here. The axes are judged
        // separately, so "1 1" passes although it lies outside the unit circle.
        if (w.size() == 5 && w[1] == "stick" && (w[2] == "left" || w[2] == "right") && ToNumber(w[3], pad.x) &&
            ToNumber(w[4], pad.y) && std::fabs(pad.x) <= 1 && std::fabs(pad.y) <= 1)
        {
            pad.kind = Kind::Stick;
            // ABS_X/ABS_Y for the left stick, ABS_RX/ABS_RY for the right.
            pad.axisX = w[2] == "left" ? 0x00 : 0x03;
            pad.axisY = w[2] == "left" ? 0x01 : 0x04;
            return true;
        }
        reason = usage;
        return false;
    }

    bool ToFinger(const std::string& s, int& out)
    {
        uint64_t v = 0;
        // Fingers are numbered 0 to 9.
        if (!ToCount(s, v, 9))
            return false;
        out = int(v);
        return true;
    }

    // Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or
    // code points past U+10FFFF.
    bool IsUtf8(const std::string& s)
    {
        size_t i = 0;
        while (i < s.size())
        {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // The lead byte gives the length. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1
            // could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF; all of these
            // give 0 and are refused.
            size_t n = c < 0x80                ? 1
                       : c >= 0xC2 && c < 0xE0 ? 2
                       : c >= 0xE0 && c < 0xF0 ? 3
                       : c >= 0xF0 && c < 0xF5 ? 4
                                               : 0;
            if (n == 0 || i + n > s.size())
                return false;
            // The mask keeps the lead byte's payload: five bits for two bytes, four for three,
            // three for four. E2 82 AC starts with 0x2, becomes 0x82 after the second byte and
            // 0x20AC after the third.
            uint32_t v = n == 1 ? c : c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k)
            {
                const unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80)
                    return false;
                v = (v << 6) | (d & 0x3F);
            }
            // Two-byte forms need no test here, since a lead byte from 0xC2 already gives at least
            // 0x80.
            if ((n == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)))
                return false;
            i += n;
        }
        return true;
    }

    // Splits on blanks; "double quoted" words keep their blanks.
    bool Split(const std::string& line, std::vector<std::string>& words)
    {
        words.clear();
        size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            if (i >= line.size())
                break;
            std::string w;
            // A quote counts only at the start of a word; inside one it is an ordinary character.
            // The closing quote ends the word even with no blank after it, and "" yields an empty
            // word, which is why the commands test their texts for emptiness.
            if (line[i] == '"')
            {
                size_t end = line.find('"', i + 1);
                if (end == std::string::npos)
                    return false;
                w = line.substr(i + 1, end - i - 1);
                i = end + 1;
            }
            else
            {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                    w += line[i++];
            }
            words.push_back(w);
        }
        return true;
    }
} // namespace

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error)
{
    std::string why;
    switch (hk::ReadRegularFile(path, kMaxScriptBytes, text, &why))
    {
    case hk::FileReadResult::Read:
        return true;
    case hk::FileReadResult::NotRegular:
        error = "script '" + path + "' is not a regular file";
        return false;
    case hk::FileReadResult::TooLarge:
        error = "script '" + path + "' is larger than 1 MB";
        return false;
    case hk::FileReadResult::CannotOpen:
    case hk::FileReadResult::ReadFailed:
        break;
    }
    // Opening and reading failures share this message, with the reader's own reason at the end.
    error = "cannot read script '" + path + "': " + why;
    return false;
}

bool HostScript::parse(const std::string& text, std::string& error)
{
    m_Commands.clear();
    // An empty script counts as loaded too: attach then runs it, and with nothing left to do run
    // goes straight to the check that ends the run.
    m_Loaded = true;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> w;
    while (std::getline(in, line))
    {
        ++number;
        size_t hash = line.find('#');
        // A quote anywhere on the line turns comment removal off, so that type "a # b" keeps its
        // whole text.
        if (hash != std::string::npos && line.find('"') == std::string::npos)
            line = line.substr(0, hash);
        auto fail = [&](const std::string& why)
        {
            // Always returns false, so a caller can report and leave in one statement.
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (!Split(line, w))
            return fail("unterminated quote");
        if (w.empty())
            continue;
        Command c;
        c.line = number;
        const std::string& op = w[0];
        if (op == "wait" && w.size() >= 2 && (w[1] == "log" || w[1] == "logged"))
        {
            const bool bounded = w.size() == 5 && w[3] == "max";
            // A lone "s" is not taken as seconds; it goes to the frame count and fails there for
            // want of digits.
            const bool inSeconds = bounded && w[4].size() > 1 && w[4].back() == 's';
            // Only the field of the unit that was written gets a value. run tells the two kinds of
            // limit apart by which one is above zero.
            uint64_t& limit = inSeconds ? c.seconds : c.frames;
            // The word count is tested first, so w[2] exists when it is read. A limit of 0 is
            // refused because run takes 0 to mean no limit at all.
            if (!(w.size() == 3 || bounded) || w[2].empty() ||
                (bounded && (!ToCount(inSeconds ? w[4].substr(0, w[4].size() - 1) : w[4], limit,
                                      inSeconds ? kMaxWaitSeconds : kMaxFrames) ||
                             limit == 0)))
                return fail("expected 'wait " + w[1] +
                            " TEXT [max N|max Ns]' with N a frame count from 1 or Ns seconds from 1s");
            c.op = Op::WaitLog;
            c.path = w[2];
            c.pastInput = w[1] == "logged";
            m_Commands.push_back(c);
        }
        else if (op == "wait")
        {
            if (w.size() != 2 || !ToCount(w[1], c.frames, kMaxFrames))
                return fail("expected 'wait N' with N a frame count");
            c.op = Op::Wait;
            m_Commands.push_back(c);
        }
        else if (op == "down" || op == "move")
        {
            bool isMove = op == "move";
            const std::string usage = "expected '" + op + " ID X Y" + (isMove ? " [over K]" : "") + " [pressure P]'";
            // A trailing `pressure P`: the touch's force, from 0 to kMaxScriptPressure.
            if (w.size() >= 6 && w[w.size() - 2] == "pressure")
            {
                if (!ToNumber(w.back(), c.pressure) || !(c.pressure >= 0) || c.pressure > kMaxScriptPressure)
                    return fail("expected 'pressure P' with P from 0 to " + std::to_string(int(kMaxScriptPressure)));
                w.resize(w.size() - 2);
            }
            bool over = isMove && w.size() == 6 && w[4] == "over";
            if (!(w.size() == 4 || over) || !ToFinger(w[1], c.finger) || !ToNumber(w[2], c.x) || !ToNumber(w[3], c.y))
                return fail(usage);
            uint64_t steps = 1;
            // The upper bound also limits memory, as a move of K steps is stored as K moves and K
            // - 1 waits.
            if (over && (!ToCount(w[5], steps, 100000) || steps == 0))
                return fail("expected 'over K' with K from 1");
            c.op = isMove ? Op::Move : Op::Down;
            if (steps == 1)
            {
                m_Commands.push_back(c);
                continue;
            }
            // Interpolated from the finger's position when the first step runs.
            for (uint64_t k = 1; k <= steps; ++k)
            {
                // "move 0 100 0 over 4" from x 0 becomes moves to 25, 50, 75 and 100 with a
                // one-frame wait between neighbours. No wait follows the last step, so the next
                // line of the script runs in the same frame as it.
                Command m = c;
                m.step = uint32_t(k);
                m.steps = uint32_t(steps);
                m_Commands.push_back(m);
                if (k < steps)
                {
                    Command wait;
                    wait.op = Op::Wait;
                    wait.line = number;
                    wait.frames = 1;
                    m_Commands.push_back(wait);
                }
            }
        }
        else if (op == "up" || op == "cancel")
        {
            if (w.size() != 2 || !ToFinger(w[1], c.finger))
                return fail("expected '" + op + " ID'");
            c.op = op == "up" ? Op::Up : Op::Cancel;
            m_Commands.push_back(c);
        }
        else if (op == "tap")
        {
            if (w.size() != 3 || !ToNumber(w[1], c.x) || !ToNumber(w[2], c.y))
                return fail("expected 'tap X Y'");
            // Press and release are the same command with another op, so they share the finger.
            // The wait between them keeps the finger down for a frame, instead of both falling
            // into one.
            c.op = Op::Down;
            m_Commands.push_back(c);
            Command wait;
            wait.op = Op::Wait;
            wait.line = number;
            wait.frames = 1;
            m_Commands.push_back(wait);
            c.op = Op::Up;
            m_Commands.push_back(c);
        }
        else if (op == "tap-object")
        {
            if (w.size() != 2 || w[1].empty())
                return fail("expected 'tap-object PATH'");
            // The path is looked up when the command runs, because the object may not exist yet
            // while the script is read. The release carries no position; run lifts the finger
            // where the press put it.
            c.op = Op::TapObject;
            c.path = w[1];
            m_Commands.push_back(c);
            Command wait;
            wait.op = Op::Wait;
            wait.line = number;
            wait.frames = 1;
            m_Commands.push_back(wait);
            c.op = Op::Up;
            c.path.clear();
            m_Commands.push_back(c);
        }
        else if (op == "key")
        {
            if (w.size() != 2 || !hk::ParseKeyCombo(w[1], c.keys))
                return fail("expected 'key COMBO' (names joined by '+': ctrl, shift, alt, cmd, a..z, 0..9, return, "
                            "space, backspace, delete, tab, escape, up, down, left, right, home, end, [, ])");
            // One command holds all keys of the combination, and the release a frame later uses
            // the same list.
            c.op = Op::KeyDown;
            m_Commands.push_back(c);
            Command wait;
            wait.op = Op::Wait;
            wait.line = number;
            wait.frames = 1;
            m_Commands.push_back(wait);
            c.op = Op::KeyUp;
            m_Commands.push_back(c);
        }
        else if (op == "key-down" || op == "key-up")
        {
            // One key, held until its key-up line (a combination is `key`'s).
            if (w.size() != 2 || w[1].find('+') != std::string::npos || !hk::ParseKeyCombo(w[1], c.keys) ||
                c.keys.size() != 1)
                return fail("expected '" + op + " NAME' with one key name (as in 'key COMBO')");
            c.op = op == "key-down" ? Op::KeyDown : Op::KeyUp;
            m_Commands.push_back(c);
        }
        else if (op == "scroll")
        {
            if (w.size() != 3 || !ToNumber(w[1], c.x) || !ToNumber(w[2], c.y))
                return fail("expected 'scroll DX DY' (wheel notches: DX to the right, DY away from you)");
            c.op = Op::Scroll;
            m_Commands.push_back(c);
        }
        else if (op == "pointer")
        {
            if (w.size() != 3 || !ToNumber(w[1], c.x) || !ToNumber(w[2], c.y))
                return fail("expected 'pointer X Y' (view points)");
            c.op = Op::Pointer;
            m_Commands.push_back(c);
        }
        else if (op == "accel")
        {
            if (w.size() != 4 || !ToNumber(w[1], c.x) || !ToNumber(w[2], c.y) || !ToNumber(w[3], c.z))
                return fail("expected 'accel X Y Z' (g)");
            c.op = Op::Accel;
            m_Commands.push_back(c);
        }
        else if (op == "pad")
        {
            std::string reason;
            if (!ParsePad(w, c.pad, reason))
                return fail(reason);
            c.op = Op::Pad;
            m_Commands.push_back(c);
        }
        else if (op == "type" || op == "pasteboard")
        {
            // An empty text is allowed for the pasteboard, where it is a value like any other, but
            // not for typing.
            if (w.size() != 2 || (op == "type" && w[1].empty()) || !IsUtf8(w[1]))
                return fail("expected '" + op + " \"TEXT\"' with TEXT in UTF-8" + (op == "type" ? ", not empty" : ""));
            c.op = op == "type" ? Op::Type : Op::Pasteboard;
            c.path = w[1];
            m_Commands.push_back(c);
        }
        else if (op == "answer")
        {
            if (w.size() > 2 || (w.size() == 2 && w[1].empty()))
                return fail("expected 'answer [PATH]'");
            c.op = Op::Answer;
            // Leaving out the path means cancelling the dialog. An empty quoted path is refused
            // above, so it cannot be mistaken for either.
            c.cancel = w.size() == 1;
            if (!c.cancel)
                c.path = w[1];
            m_Commands.push_back(c);
        }
        else if (op == "safe-area")
        {
            // Whether the insets fit is left to run, since it depends on the window's size at that
            // moment.
            if (w.size() != 5 || !ToNumber(w[1], c.top) || !ToNumber(w[2], c.left) || !ToNumber(w[3], c.bottom) ||
                !ToNumber(w[4], c.right) || c.top < 0 || c.left < 0 || c.bottom < 0 || c.right < 0)
                return fail("expected 'safe-area TOP LEFT BOTTOM RIGHT' (view points, each >= 0)");
            c.op = Op::SafeArea;
            m_Commands.push_back(c);
        }
        else if (op == "check-controls")
        {
            if (w.size() != 1)
                return fail("expected 'check-controls'");
            c.op = Op::CheckControls;
            m_Commands.push_back(c);
        }
        else if (op == "trace-start" || op == "trace-play")
        {
            if (w.size() != 2 || w[1].empty())
                return fail("expected '" + op + " PATH'");
            c.op = op == "trace-start" ? Op::TraceStart : Op::TracePlay;
            c.path = w[1];
            m_Commands.push_back(c);
        }
        else if (op == "trace-stop")
        {
            if (w.size() != 1)
                return fail("expected 'trace-stop'");
            c.op = Op::TraceStop;
            m_Commands.push_back(c);
        }
        else if (op == "screenshot")
        {
            if (w.size() != 2 || w[1].empty())
                return fail("expected 'screenshot PATH'");
            c.op = Op::Screenshot;
            c.path = w[1];
            m_Commands.push_back(c);
        }
        else if (op == "rss")
        {
            if (w.size() != 1)
                return fail("expected 'rss'");
            c.op = Op::ResidentMemory;
            m_Commands.push_back(c);
        }
        else if (w.size() == 1 && (op == "resign" || op == "activate" || op == "background" || op == "foreground" ||
                                   op == "memory-warning" || op == "close" || op == "quit"))
        {
            c.op = op == "resign"       ? Op::Resign
                   : op == "activate"   ? Op::Activate
                   : op == "background" ? Op::Background
                   : op == "foreground" ? Op::Foreground
                   : op == "quit"       ? Op::Quit
                   : op == "close"      ? Op::Close
                                        : Op::MemoryWarning;
            m_Commands.push_back(c);
        }
        else
            return fail("unknown or unsupported command '" + op + "'");
    }
    return true;
}

std::optional<uint64_t> HostScript::endFrame() const
{
    // Adds up the waits to find the frame each command runs on. A screenshot lands one frame after
    // its command, as in run: "wait 5" alone ends at 5, while "wait 5", "screenshot a.png" and
    // "quit" end at 6. A wait for a log line has no length known in advance, so there is no answer
    // then.
    uint64_t frame = 0, lastShot = 0;
    for (const Command& c : m_Commands)
    {
        if (c.op == Op::WaitLog)
            return std::nullopt;
        if (c.op == Op::Wait)
            frame += c.frames;
        else if (c.op == Op::Screenshot)
            lastShot = frame + 1;
        else if (c.op == Op::Quit)
            break;
    }
    return frame > lastShot ? frame : lastShot;
}

void HostScript::attach(hk::Application& app)
{
    // Without a parsed script this stays false, and every later step returns at once with success.
    m_Attached = m_Loaded;
    if (!m_Attached)
        return;
    // Commands before the first wait take effect before frame 1.
    std::string error;
    run(app, 0, error);
}

bool HostScript::step(hk::Application& app, uint64_t frame, std::string& error)
{
    if (!m_Attached)
        return true;
    return run(app, frame, error);
}

double HostScript::Now() const
{
    // A clock that has been set replaces the real one, for deadlines and for the checks against
    // them alike.
    return m_Clock ? m_Clock() : MonotonicSeconds();
}

void HostScript::noteLogLine(const char* text)
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (text == nullptr)
        return;
    // Only the first match ends the wait. Later lines go into the lists below even if they match,
    // so that they can answer the next wait.
    if (m_LogWaiting && !m_LogSeen && std::strstr(text, m_LogText.c_str()) != nullptr)
    {
        // The answer itself answers no later wait; what follows it may, though the script's
        // next line only runs at the frame's end.
        m_LogSeen = true;
        m_Recent.clear();
        m_SinceAnswer.clear();
        m_Collecting = true;
        return;
    }
    // Both lists drop their oldest line when full, which bounds memory in a long run. A wait
    // therefore finds only answers among the last kRecentLines lines.
    if (m_SinceAnswer.size() == kRecentLines)
        m_SinceAnswer.pop_front();
    m_SinceAnswer.emplace_back(text);
    // Kept for a `wait log` that starts after the line: what the last input caused may be
    // logged in the very frame the input went in, before the script's next line runs.
    if (m_Collecting)
    {
        if (m_Recent.size() == kRecentLines)
            m_Recent.pop_front();
        m_Recent.emplace_back(text);
    }
}

std::string HostScript::stillWaitingNote() const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // m_LogWaitFrames counts on through all waits of the script; the difference to its value at
    // the start is the length of this one.
    const uint64_t waited = m_LogWaitFrames - m_LogWaitStart;
    // Only a wait without any limit gets the note, as the others end by themselves. The test for 0
    // is needed because 0 is a multiple of every number and would give a note before a frame has
    // passed.
    if (!m_LogWaiting || m_LogSeen || m_LogDeadline != 0 || m_LogDeadlineTime != 0 || waited == 0 ||
        waited % kStillWaitingFrames != 0)
        return {};
    return "line " + std::to_string(m_LogCommand->line) + " still waits for a log line holding '" + m_LogText +
           "' after " + std::to_string(waited) + " frames";
}

bool HostScript::run(hk::Application& app, uint64_t frame, std::string& error)
{
    // "wait 3" run on frame 10 sets 13: frames 11 and 12 return here, and frame 13 goes on with
    // the next command.
    if (frame < m_WaitUntil)
        return true;
    {
        // The lock ends with this block. The loop below locks the same mutex again for input and
        // log waits, and a std::mutex held twice by one thread would block it or worse.
        std::lock_guard<std::mutex> lock(m_LogMutex);
        if (m_LogWaiting && !m_LogSeen)
        {
            ++m_LogWaitFrames;
            if (m_LogDeadlineTime != 0)
            {
                // Never before the frames its seconds hold at the display's 60 Hz either: a
                // player given a tenth of a core draws a frame a second, and what it waits for
                // may need frames as well as the other thread's work.
                if (Now() < m_LogDeadlineTime || frame < m_LogDeadline)
                    return true;
                error = "line " + std::to_string(m_LogCommand->line) + ": no log line holding '" + m_LogText +
                        "' within " + std::to_string(m_LogCommand->seconds) + " s";
                if (m_TimeScale != 1)
                {
                    std::ostringstream scaled;
                    scaled << " (times the run's time scale " << m_TimeScale << ")";
                    error += scaled.str();
                }
                error += " of wall time and " + std::to_string(m_LogWaitFrames - m_LogWaitStart) + " frames";
                return false;
            }
            // No limit, or not reached yet. "max 5" begun on frame 10 gives 15, so the wait fails
            // on frame 15 unless the line has come by then.
            if (m_LogDeadline == 0 || frame < m_LogDeadline)
                return true;
            error = "line " + std::to_string(m_LogCommand->line) + ": no log line holding '" + m_LogText + "' within " +
                    std::to_string(m_LogCommand->frames) + " frames";
            return false;
        }
        // The line has come, or no wait was on. From here noteLogLine only collects, until another
        // wait starts.
        m_LogWaiting = false;
    }
    while (m_Next < m_Commands.size())
    {
        // m_Next moves on before the command runs, so a wait that returns from the middle of the
        // loop is not run again on the next frame.
        const Command& c = m_Commands[m_Next++];
        auto last = [&](int finger) -> std::pair<double, double>*
        {
            // Finds where the finger was last put, or adds it at 0, 0. A move or release of a
            // finger that was never down therefore starts there.
            for (auto& f : m_Fingers)
                if (f.first == finger)
                    return &f.second;
            m_Fingers.push_back({finger, {0, 0}});
            return &m_Fingers.back().second;
        };
        hk::TouchSample sample;
        sample.finger = c.finger;
        // Moves and releases are left out because they carry on an input already begun. A line
        // logged while a tap's finger was still down can thus answer a wait written after the tap.
        // m_SinceAnswer is not cleared, which is what "wait logged" relies on.
        if (c.op == Op::Down || c.op == Op::TapObject || c.op == Op::KeyDown || c.op == Op::Scroll ||
            c.op == Op::Type || c.op == Op::Close || c.op == Op::Pointer || c.op == Op::Accel || c.op == Op::Pad ||
            c.op == Op::TracePlay)
        {
            // New input: what a later wait may take as its answer starts here.
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Recent.clear();
            m_Collecting = true;
        }
        switch (c.op)
        {
        case Op::Wait:
            m_WaitUntil = frame + c.frames;
            // "wait 0" does not stop; the next command runs in the same frame.
            if (c.frames > 0)
                return true;
            break;
        case Op::WaitLog:
        {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_LogText = c.path;
            // A line logged since the last input went in (and since the last wait ended)
            // counts: the wait goes on at once.
            // `wait logged` looks back past input too. The answer is found in either list
            // as its distance from the newest line: `m_Recent` is a tail of `m_SinceAnswer`.
            const std::deque<std::string>& seen = c.pastInput ? m_SinceAnswer : m_Recent;
            const auto answer =
                std::find_if(seen.begin(), seen.end(),
                             [&](const std::string& line) { return line.find(c.path) != std::string::npos; });
            if (answer != seen.end())
            {
                // What came after the answer may answer the next wait, as it does when the
                // answer arrives while the wait is on.
                const size_t after = size_t(seen.end() - answer) - 1;
                // With lines A B C D and B the answer, after is 2 and C and D stay. If m_Recent
                // holds B C D it loses B; if it holds only D, the answer was older than the last
                // input and nothing is cut from it.
                m_SinceAnswer.erase(m_SinceAnswer.begin(), m_SinceAnswer.end() - std::ptrdiff_t(after));
                if (m_Recent.size() > after)
                    m_Recent.erase(m_Recent.begin(), m_Recent.end() - std::ptrdiff_t(after));
                break;
            }
            m_Recent.clear();
            m_SinceAnswer.clear();
            // While the wait is on, m_Recent stays empty; noteLogLine starts filling it again once
            // the answer has come.
            m_Collecting = false;
            m_LogWaiting = true;
            m_LogSeen = false;
            // For seconds this is the least number of frames, not the limit itself: "max 2s" begun
            // on frame 10 gives 130, and the wait fails only when both that frame and the time
            // below have been reached.
            m_LogDeadline = c.frames > 0    ? frame + c.frames
                            : c.seconds > 0 ? frame + c.seconds * kPacedFramesPerSecond
                                            : 0;
            // The time scale stretches the wall time only, not the number of frames.
            m_LogDeadlineTime = c.seconds > 0 ? Now() + double(c.seconds) * m_TimeScale : 0;
            // Points into m_Commands, which must stay unchanged while the wait is on, since the
            // error texts read the line and the limits through it.
            m_LogCommand = &c;
            m_LogWaitStart = m_LogWaitFrames;
            return true;
        }
        case Op::Down:
        case Op::Move:
        {
            std::pair<double, double>* pos = last(c.finger);
            double x = c.x, y = c.y;
            if (c.steps > 1)
            {
                // The start has to be saved on the first step, as *pos is overwritten on every
                // one. From 0, 0 to 100, 40 over 4, step 2 has t 0.5 and lands on 50, 20. One
                // saved start is enough, because the steps of a move follow each other with only
                // waits between.
                if (c.step == 1)
                    m_MoveStart = *pos;
                double t = double(c.step) / double(c.steps);
                x = m_MoveStart.first + (c.x - m_MoveStart.first) * t;
                y = m_MoveStart.second + (c.y - m_MoveStart.second) * t;
            }
            *pos = {x, y};
            sample.phase = c.op == Op::Down ? hk::TouchPhase::Began : hk::TouchPhase::Moved;
            sample.location = hk::Point{x, y};
            if (c.pressure >= 0)
            {
                // The force a force-sensing screen would sense; a screen without one drops it.
                sample.force = c.pressure;
                // The maximum rises with the force, so a script asking for more than the usual one
                // never reports a force above its own maximum.
                sample.maximumPossibleForce = std::max(c.pressure, hk::kForceTouchMaximumForce);
            }
            app.injectTouch(sample);
            break;
        }
        case Op::TapObject:
        {
            double x = 0, y = 0;
            // Stands as the reason when no probe is set; a probe that fails can put its own in its
            // place.
            std::string why = "this run has no object probe";
            if (!m_Probe || !m_Probe(c.path, x, y, why))
            {
                error = "line " + std::to_string(c.line) + ": tap-object '" + c.path + "': " + why;
                return false;
            }
            *last(c.finger) = {x, y};
            sample.phase = hk::TouchPhase::Began;
            sample.location = hk::Point{x, y};
            app.injectTouch(sample);
            break;
        }
        case Op::Up:
        case Op::Cancel:
        {
            std::pair<double, double>* pos = last(c.finger);
            sample.phase = c.op == Op::Up ? hk::TouchPhase::Ended : hk::TouchPhase::Cancelled;
            // The position comes from the last press or move, since the command itself has none.
            // The entry stays, so a later move of this finger starts from it.
            sample.location = hk::Point{pos->first, pos->second};
            app.injectTouch(sample);
            break;
        }
        case Op::KeyDown:
            for (int32_t code : c.keys)
                app.injectKey(code, true);
            break;
        case Op::KeyUp:
            // Released in the reverse order of pressing: keys held as ctrl, then a, let go of a
            // first, so the modifier is still down when the key it modifies goes up.
            for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k)
                app.injectKey(*k, false);
            break;
        case Op::Scroll:
            app.injectScroll(float(c.x), float(c.y));
            break;
        case Op::Type:
            app.injectText(c.path);
            break;
        case Op::Pointer:
            app.injectPointer(float(c.x), float(c.y));
            break;
        case Op::Accel:
            hk::MotionManager::Shared().injectAcceleration({c.x, c.y, c.z}, app.clock().now());
            break;
        case Op::Pad:
        {
            std::string reason;
            if (!m_PadSink)
                reason = "this build has no test game controller";
            else if (m_PadSink(c.pad, reason))
                break;
            error = "line " + std::to_string(c.line) + ": " + reason;
            return false;
        }
        case Op::TraceStart:
        case Op::TraceStop:
        case Op::TracePlay:
        {
            std::string reason = "this build records no input traces";
            // One sink serves all three trace commands and tells them apart by the op.
            // "trace-stop" comes with no path of its own.
            if (m_TraceSink && m_TraceSink(c.op, c.path, reason))
                break;
            error = "line " + std::to_string(c.line) + ": " + reason;
            return false;
        }
        case Op::ResidentMemory:
            if (!m_MemorySink)
            {
                error = "line " + std::to_string(c.line) + ": this build reports no memory";
                return false;
            }
            m_MemorySink(frame);
            break;
        case Op::Pasteboard:
            hk::SystemServices::Current().setPasteboardString(c.path);
            break;
        case Op::Answer:
            // Queued for the dialog that asks next, whenever that is.
            kits::QueueDialogAnswer(c.cancel ? kits::DialogAnswer{} : kits::DialogAnswer{c.path});
            break;
        case Op::CheckControls:
        {
            std::vector<std::string> lines;
            std::string why = "this run has no controls probe";
            const bool shown = m_ControlsProbe && m_ControlsProbe(lines, why);
            // Printed and flushed even when the probe fails, so the lines it did gather are out
            // before the run reports the error.
            for (const std::string& line : lines)
                printf("control %s\n", line.c_str());
            fflush(stdout);
            if (!shown)
            {
                error = "line " + std::to_string(c.line) + ": check-controls: " + why;
                return false;
            }
            break;
        }
        case Op::Screenshot:
            // Asked for on the next frame, as the script runs at the end of the current one. A
            // screenshot before the first wait runs as frame 0 and so falls on frame 1; endFrame
            // counts the same way.
            m_Shots.push_back({frame + 1, c.path});
            break;
        case Op::SafeArea:
        {
            hk::Window* window = hk::Window::KeyWindow();
            if (!window)
            {
                error = "line " + std::to_string(c.line) + ": safe-area: no key window";
                return false;
            }
            const hk::Size size = window->bounds().size;
            // Equality is refused as well: insets of 200 and 200 on a width of 400 would leave a
            // safe area of no width.
            if (c.left + c.right >= size.width || c.top + c.bottom >= size.height)
            {
                error = "line " + std::to_string(c.line) + ": safe-area: the insets leave nothing of the screen";
                return false;
            }
            window->setSafeAreaInsets(hk::EdgeInsets{c.top, c.left, c.bottom, c.right});
            break;
        }
        case Op::Resign:
            app.resignActive();
            break;
        case Op::Activate:
            app.becomeActive();
            break;
        case Op::Background:
            app.enterBackground();
            break;
        case Op::Foreground:
            app.enterForeground();
            break;
        case Op::MemoryWarning:
            app.receiveMemoryWarning();
            break;
        case Op::Close:
            app.requestClose();
            break;
        case Op::Quit:
            // Nothing after it runs; the run ends once the screenshots asked for were
            // taken, so a screenshot just before it is not lost.
            m_Next = m_Commands.size();
            break;
        }
    }
    // The script is over (its last command or a quit): end the run once the screenshots
    // it asked for were taken.
    uint64_t until = m_WaitUntil;
    for (const auto& shot : m_Shots)
        until = shot.first > until ? shot.first : until;
    if (until <= frame)
        app.requestTerminate(0);
    return true;
}

bool HostScript::wantsScreenshot(uint64_t frame) const
{
    // Entries are not removed, so asking twice for one frame gives the same answer.
    for (const auto& s : m_Shots)
        if (s.first == frame)
            return true;
    return false;
}

std::vector<std::string> HostScript::screenshotPaths(uint64_t frame) const
{
    // Screenshot lines with no wait between them fall on the same frame, so one frame can have
    // several paths, returned in script order.
    std::vector<std::string> out;
    for (const auto& s : m_Shots)
        if (s.first == frame)
            out.push_back(s.second);
    return out;
}

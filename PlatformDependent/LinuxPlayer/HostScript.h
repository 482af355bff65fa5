#pragma once
// Frame-timed input scripts of kolvi-player (--script FILE). One command per line;
// '#' starts a comment. Times are display-link frames; coordinates are view points
// with the origin at the top left.
//
//   wait N                      let N frames run
//   wait log TEXT [max N|max Ns]
//                               until the engine logs a line holding TEXT (at most N
//                               frames, or N seconds of wall time with 's', else the script
//                               fails); a line logged after the last input line went in and
//                               the last wait log ended counts too (a key's answer comes in
//                               the frame it is pressed). Work of another thread (a web
//                               request, a decoder, a file read, a job, a sound) takes its
//                               time whatever the frames do, and headless frames run
//                               unpaced, as fast as the main thread goes: its waits are
//                               bounded in seconds, which the run's time scale multiplies
//                               (KOLVI_SCRIPT_TIME_SCALE, for a slow sanitizer build); such a
//                               wait also runs at least the frames its seconds hold at 60 Hz
//   wait logged TEXT [max N|max Ns]
//                               as wait log, but any line logged since the last wait log
//                               ended counts, whatever input went in since (an answer that
//                               may come before or after input the script sends meanwhile)
//   down ID X Y [pressure P] | up ID | cancel ID
//   move ID X Y [over K] [pressure P]
//                               K > 1: one move per frame along the way; P (0..20) is the
//                               touch's force, which then reaches the engine as its pressure
//                               (without it a touch has no force and presses at 1)
//   tap X Y                     down now, up one frame later
//   tap-object PATH             tap X Y at the centre of the UI element at hierarchy path
//                               PATH, found when the line runs (the object probe's answer)
//   key COMBO                   presses the keys of COMBO (names joined by '+', e.g.
//                               ctrl+z, ctrl+shift+z, return, up, home, a) together and
//                               releases them a frame later (platform/hostkit/Keys.h); they
//                               reach the legacy input, and edit while a keyboard is open
//   key-down NAME | key-up NAME one key (a name as in `key`) held until its key-up
//   scroll DX DY                wheel notches: DX to the right, DY away from the person
//   pointer X Y                 the pointer over the view without a press (the mouse of
//                               the input package)
//   accel X Y Z                 an accelerometer sample in g (device axes)
//   pad connect | pad disconnect
//                               plugs in or pulls out the test game controller
//   pad button NAME down|up     NAME: south, east, west, north, leftShoulder, rightShoulder,
//                               leftTrigger, rightTrigger, select, start, leftStickPress,
//                               rightStickPress, dpadUp, dpadDown, dpadLeft, dpadRight
//   pad stick left|right X Y    the stick's position, X to the right and Y up, each -1..1
//   type "TEXT"                 types TEXT (UTF-8, not empty) into the text input that has
//                               the on-screen keyboard; nothing while none has it
//   pasteboard "TEXT"           the pasteboard's string becomes TEXT (UTF-8)
//   answer [PATH]               the next dialog's answer (a picked or save path, an alert's
//                               text); alone it cancels that dialog
//   screenshot PATH             the next presented frame, as PNG
//   safe-area TOP LEFT BOTTOM RIGHT
//                               the key window's safe-area insets, in view points (rounded
//                               corners, a notch, a home indicator), as the system reports
//                               them; each >= 0, together leaving some of the screen
//   check-controls              lists every control (selectable) of the loaded scenes,
//                               shown or not, with the icon or text it shows; fails when
//                               one shows neither (the controls probe's answer)
//   close                       the user closes the application: the engine's quit request,
//                               which the application may refuse (what it logs in answer
//                               counts for the next `wait log`, as after an input)
//   rss                         the resident memory now and the most it has been, after this
//                               frame (as --rss-at prints them): for a figure taken once
//                               what it measures has logged its end, at whatever frame
//   resign | activate | background | foreground | memory-warning | quit
//
// Commands of a line take effect before the next frame is drawn. The run ends after
// the last command or at `quit`, once the screenshots asked for were taken. Commands
// this build cannot carry out (scene waits, expectations) are parse errors, and a
// tap-object whose object is not found fails the script, so a script never passes by
// skipping what it meant to check.
//
// Thread: main thread. Parsing checks every field; bad text gives an error naming the line.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hk
{
    class Application;
}

// Reads a script of at most 1 MB from a regular file; anything else (a folder, a device,
// a FIFO, a larger file) is refused with a one-line error before it is read.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);

class HostScript
{
  public:
    // The largest force a script's touch may carry.
    static constexpr double kMaxScriptPressure = 20;
    enum class Op
    {
        Wait,
        WaitLog,
        Down,
        TapObject,
        KeyDown,
        KeyUp,
        Scroll,
        Type,
        Pasteboard,
        Answer,
        Move,
        Up,
        Cancel,
        Screenshot,
        SafeArea,
        CheckControls,
        Resign,
        Activate,
        Background,
        Foreground,
        MemoryWarning,
        Close,
        Quit,
        Pointer,
        Accel,
        Pad,
        TraceStart,
        TraceStop,
        TracePlay,
        ResidentMemory,
    };
    // What a `pad` line does to the test game controller: evdev key and axis codes
    // (linux/input.h) with their values, stick positions scaled to the controller's range.
    struct PadInput
    {
        enum class Kind
        {
            Connect,
            Disconnect,
            Button,
            Stick,
        };
        Kind kind = Kind::Connect;
        int32_t code = 0;
        bool down = false;
        int32_t axisX = 0, axisY = 0;
        double x = 0, y = 0;
    };
    struct Command
    {
        Op op = Op::Wait;
        int line = 0;
        int finger = 0;
        double x = 0, y = 0;
        // A down's or move's force (-1: none given).
        double pressure = -1;
        uint64_t frames = 0;
        // A `wait log`'s limit in seconds of wall time (0: none, or in frames).
        uint64_t seconds = 0;
        // Interpolated moves: step k of `steps` (0: a plain command).
        uint32_t step = 0, steps = 0;
        // Screenshot path, the text a `wait log` waits for, a tap-object's path, or an
        // answer's path (`cancel` set for an answer without one).
        std::string path;
        bool cancel = false;
        // A `wait logged`: input since the last answer does not reset what counts.
        bool pastInput = false;
        // A key command's keys, in the order they go down.
        std::vector<int32_t> keys;
        // A safe-area command's insets, in view points.
        double top = 0, left = 0, bottom = 0, right = 0;
        // An accelerometer sample's z.
        double z = 0;
        PadInput pad;
    };

    // Where the UI element at a hierarchy path is on screen, in view points; false with a
    // one-line reason when there is none. Main thread, between frames.
    using ObjectProbe = std::function<bool(const std::string& path, double& x, double& y, std::string& error)>;
    void setObjectProbe(ObjectProbe probe) { m_Probe = std::move(probe); }
    // One line per control ("PATH: what it shows"); false with the blank controls named
    // in `error` when one shows nothing. Main thread, between frames.
    using ControlsProbe = std::function<bool(std::vector<std::string>& lines, std::string& error)>;
    void setControlsProbe(ControlsProbe probe) { m_ControlsProbe = std::move(probe); }
    // Carries out `pad` lines; false with a one-line reason (no controller support).
    using PadSink = std::function<bool(const PadInput& input, std::string& error)>;
    void setPadSink(PadSink sink) { m_PadSink = std::move(sink); }
    // Carries out `trace-start PATH`, `trace-stop` and `trace-play PATH` (the op and the
    // path, empty for a stop); false with a one-line reason.
    using TraceSink = std::function<bool(Op op, const std::string& path, std::string& error)>;
    void setTraceSink(TraceSink sink) { m_TraceSink = std::move(sink); }
    // Where an `rss` line reports the memory after a frame.
    using MemorySink = std::function<void(uint64_t frame)>;
    void setMemorySink(MemorySink sink) { m_MemorySink = std::move(sink); }

    bool parse(const std::string& text, std::string& error);
    // What a `wait log ... max Ns` limit is multiplied by (above 0; 1 unless set).
    void setTimeScale(double scale) { m_TimeScale = scale; }
    // Seconds of wall time, monotonic; tests give one of their own.
    using Clock = std::function<double()>;
    void setClock(Clock clock) { m_Clock = std::move(clock); }
    const std::vector<Command>& commands() const { return m_Commands; }
    bool loaded() const { return m_Loaded; }
    // The display-link frame after which the script ends the run (0: before the first),
    // as step() will: at a quit or after the last command, once the screenshots asked
    // for were taken. Unknown (nullopt) after a `wait log`.
    std::optional<uint64_t> endFrame() const;

    // Runs the commands due before the first frame.
    void attach(hk::Application& app);
    // Called after frame `frame` was presented: runs the commands due before the next.
    // False when a command failed.
    bool step(hk::Application& app, uint64_t frame, std::string& error);
    bool wantsScreenshot(uint64_t frame) const;
    std::vector<std::string> screenshotPaths(uint64_t frame) const;
    // A line the engine logged (any thread): what a `wait log` waits for.
    void noteLogLine(const char* text);
    // The frames drawn so far while a `wait log` or `wait logged` had no answer yet.
    uint64_t logWaitFrames() const { return m_LogWaitFrames; }
    // Every kStillWaitingFrames frames that a `wait log` without a limit goes unanswered, a
    // note naming its line and text (empty otherwise): such a wait never fails, and a run
    // stuck on it would otherwise look hung with nothing saying what it waits for.
    static constexpr uint64_t kStillWaitingFrames = 10000;
    std::string stillWaitingNote() const;

  private:
    bool run(hk::Application& app, uint64_t frame, std::string& error);
    double Now() const;

    std::vector<Command> m_Commands;
    ObjectProbe m_Probe;
    ControlsProbe m_ControlsProbe;
    PadSink m_PadSink;
    TraceSink m_TraceSink;
    MemorySink m_MemorySink;
    bool m_Loaded = false;
    size_t m_Next = 0;
    std::pair<double, double> m_MoveStart{0, 0};
    uint64_t m_WaitUntil = 0;
    // The running `wait log`: its text, its last frame (0: none) and whether it was seen.
    mutable std::mutex m_LogMutex;
    std::string m_LogText;
    bool m_LogWaiting = false, m_LogSeen = false;
    uint64_t m_LogDeadline = 0;
    double m_LogDeadlineTime = 0; // a limit in seconds: the clock's reading it ends at (0: none)
    double m_TimeScale = 1;
    Clock m_Clock;
    uint64_t m_LogWaitFrames = 0;
    uint64_t m_LogWaitStart = 0; // the frame count of m_LogWaitFrames when the wait began
    const Command* m_LogCommand = nullptr;
    // Lines logged since the last input command went in or since the line that answered the
    // last `wait log` (the newest kRecentLines): a `wait log` that starts later still sees
    // them, even when they came in the answer's own frame.
    static constexpr size_t kRecentLines = 4096;
    std::deque<std::string> m_Recent;
    // Every line since the line that answered the last wait (input or not; the newest
    // kRecentLines), for `wait logged`. `m_Recent` is always a tail of it.
    std::deque<std::string> m_SinceAnswer;
    bool m_Collecting = false;
    bool m_Attached = false;
    std::vector<std::pair<uint64_t, std::string>> m_Shots;
    // Last known position per finger, for up/cancel.
    std::vector<std::pair<int, std::pair<double, double>>> m_Fingers;
};

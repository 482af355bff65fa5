/*
 * Drives each enabled group of engine calls from the behaviour's own messages. Awake applies the
 * clock settings and installs the event hooks, Start runs the one-off resource and text groups,
 * and Update runs the groups that depend on the frame number. The hooks are plain functions that
 * receive no Probe, so they work through file-level globals which Awake fills. The member fields
 * remember what was last seen or already logged, which keeps repeated messages from flooding the
 * log. The log-fault group spreads over frames 2 to 4, where frame 4 takes out the handler that
 * frame 3 put in.
 */
#include "Probe.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"
#include "xk/threading.h"

#include <string>

using namespace xk::literals;

namespace TestBundle
{
    // Passes text on to the handler it replaced; every exception it is given raises
    // "exception handler failed".
    class ProbeFailingLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(ProbeFailingLogHandler, System::Object)
      public:
        // Must be set before this handler is installed, since LogFormatted calls straight through
        // it. Frame 4 of the log-fault group also reads it to put the former handler back.
        Ref<KolviEngine::ILogHandler> inner;

        void LogFormatted(KolviEngine::LogType logType, Ref<KolviEngine::Object> context, Ref<System::String> format,
                          Ref<xk::Array<Ref<System::Object>>> args) override
        {
            inner->LogFormatted(logType, context, format, args);
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override
        {
            xk::Throw(xk::New<System::InvalidOperationException>(u"exception handler failed"_s));
        }
    };

    namespace
    {
        // One set for the whole module, so at most one probe at a time is the hit target.
        // constinit has them initialised at compile time, independent of any start-up order.
        constinit Ref<KolviEngine::GameObject> g_HitTarget;
        constinit Ref<KolviEngine::Component> g_HitCamera;
        // Kept so that OnDestroy can find its own order block by the identity of the delegate.
        constinit Ref<System::Action> g_BeforeRender;
        // Stays set once raised, so a later probe in the same run does not log the line again.
        bool g_BeforeRenderSeen = false;

        void BeforeRender()
        {
            if (g_BeforeRenderSeen)
                return;
            g_BeforeRenderSeen = true;
            LogLine("[Probe] before render frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }

        bool g_HitTestFailed = false;

        // The probe's object lies under the pointer while it is 20 to 40 pixels from the
        // screen's left edge. In frame 12, after the mouse messages, the hit test fails once.
        void HitProbe(KolviEngine::Vector3 mouse, int32_t, Ref<KolviEngine::SendMouseEvents::HitArray> hits)
        {
            if (!g_HitTestFailed && KolviEngine::Time::get_frameCount() == 12)
            {
                // Raised before the throw, because nothing after the throw runs. Further hit tests
                // in frame 12 then take the normal path.
                g_HitTestFailed = true;
                xk::Throw(xk::New<System::InvalidOperationException>(u"hit test fails on purpose"_s));
            }
            // Both ends count as inside: x of 20 and 40 hit, 19.9 and 40.1 miss. The pointer's
            // height plays no part. The null test covers the time after OnDestroy has cleared the
            // target.
            if (mouse.x < 20.0f || mouse.x > 40.0f || !g_HitTarget)
                return;
            // A miss leaves the array as it came, and a hit fills slot 1 alone. The camera member
            // receives the probe's transform, which g_HitCamera can hold because it is typed as a
            // plain Component.
            KolviEngine::SendMouseEvents::HitInfo hit;
            hit.target = g_HitTarget;
            hit.camera = g_HitCamera;
            (*hits)[1] = hit;
        }

        // Throws for texts that begin with the ping prefix only, so other messages logged while it
        // is subscribed pass. The null test has to come before StartsWith.
        void ThrowOnPing(Ref<System::String> message, Ref<System::String>, KolviEngine::LogType)
        {
            if (message.raw() && message->StartsWith(u"[Probe] ping"_s))
                xk::Throw(xk::New<System::InvalidOperationException>(u"log handler failed"_s));
        }
    } // namespace

    void Probe::Awake()
    {
        // The remembered sizes start at -1, which no real screen has, so this first call produces
        // a line.
        LogScreen();
        // This setting and the frame rate below need both the clock switch and a value above 0;
        // otherwise the engine keeps the value it has.
        if (clock && fixedStep > 0.0f)
            KolviEngine::Time::set_fixedDeltaTime(fixedStep);
        if (clock && targetFrameRate > 0)
            KolviEngine::Application::set_targetFrameRate(targetFrameRate);
        if (events)
        {
            using KolviEngine::BeforeRenderHelper;
            // A list that already exists is kept together with its blocks; one is created only
            // when there is none.
            if (!BeforeRenderHelper::s_OrderBlocks.raw())
                BeforeRenderHelper::s_OrderBlocks = xk::New<xk::List<BeforeRenderHelper::OrderBlock>>();
            g_BeforeRender = xk::MakeDelegate<System::Action>(&BeforeRender);
            BeforeRenderHelper::OrderBlock block;
            block.callback = g_BeforeRender;
            BeforeRenderHelper::s_OrderBlocks->Add(block);
            g_HitTarget = get_gameObject();
            g_HitCamera = get_transform();
            // A single slot and not a list: the assignment replaces what was there, and OnDestroy
            // empties it.
            KolviEngine::SendMouseEvents::s_CameraHitTest = &HitProbe;
        }
    }

    void Probe::Start()
    {
        if (resources)
            ProbeResources();
        if (logText)
            ProbeLogText();
    }

    void Probe::Update()
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        LogScreen();
        if (clock && frame == 8)
            ProbeClock();
        if (input)
            ProbeInput();
        // In frame 3 this throws out of Update, so the quit test below is not reached in that
        // frame. With logFaults on, choose another frame for quitAtFrame.
        if (logFaults)
            ProbeLogFaults(frame);
        // The equality asks for the quit in exactly that frame and not in later ones; 0 and
        // negative values switch it off.
        if (quitAtFrame > 0 && frame == quitAtFrame)
        {
            LogLine("[Probe] quit frame=").Int(frame).Post();
            KolviEngine::Application::Quit();
        }
    }

    // Needs two calls. The first only stores its time, the second logs the difference and sets
    // m_StepReported, which ends the work. Times of 0.02 and 0.04 give a step of 0.02.
    void Probe::FixedUpdate()
    {
        if (!clock || m_StepReported)
            return;
        // Inside a fixed step the active clock is the fixed one.
        const float now = KolviEngine::Time::get_time();
        // The "no reading yet" marker is negative because a first reading of 0 is a valid one.
        if (m_LastFixed >= 0.0f)
        {
            LogLine("[Probe] fixed step=").Fixed(now - m_LastFixed, 4).Post();
            m_StepReported = true;
        }
        m_LastFixed = now;
    }

    void Probe::OnDestroy()
    {
        if (!events)
            return;
        using KolviEngine::BeforeRenderHelper;
        Ref<xk::List<BeforeRenderHelper::OrderBlock>> blocks = BeforeRenderHelper::s_OrderBlocks;
        // Runs backwards so that RemoveAt shifts only entries already visited: with three blocks
        // it visits 2, 1 and 0, and removing 1 leaves 0 in place. A missing list starts the index
        // at -1, so the loop does not run.
        for (int32_t i = blocks.raw() ? blocks->get_Count() - 1 : -1; i >= 0; --i)
            if (blocks->get_Item(i).callback.raw() == g_BeforeRender.raw())
                blocks->RemoveAt(i);
        KolviEngine::SendMouseEvents::s_CameraHitTest = nullptr;
        // Drops the static references to the departing object; a null target also makes HitProbe
        // report nothing.
        g_HitTarget = nullptr;
        g_HitCamera = nullptr;
    }

    void Probe::LogMouse(const char* message)
    {
        LogLine("[Probe] ").Text(message).Text(" frame=").Int(KolviEngine::Time::get_frameCount()).Post();
    }

    void Probe::OnMouseEnter()
    {
        LogMouse("OnMouseEnter");
    }

    // Logs the first call only. The flag is not reset on exit, so entering the object a second
    // time logs OnMouseEnter again but not this message.
    void Probe::OnMouseOver()
    {
        if (!m_OverLogged)
            LogMouse("OnMouseOver");
        m_OverLogged = true;
    }

    void Probe::OnMouseDown()
    {
        LogMouse("OnMouseDown");
    }

    // Has its own flag, independent of the one for OnMouseOver; a drag after a second press stays
    // silent too.
    void Probe::OnMouseDrag()
    {
        if (!m_DragLogged)
            LogMouse("OnMouseDrag");
        m_DragLogged = true;
    }

    void Probe::OnMouseUp()
    {
        LogMouse("OnMouseUp");
    }

    void Probe::OnMouseUpAsButton()
    {
        LogMouse("OnMouseUpAsButton");
    }

    void Probe::OnMouseExit()
    {
        LogMouse("OnMouseExit");
    }

    // Runs in Awake and in every Update. All three values are compared together, so a turn from
    // 800x600 to 600x800 that also changes the orientation gives one line and not three.
    void Probe::LogScreen()
    {
        using KolviEngine::Screen;
        const int32_t orientation = int32_t(Screen::get_orientation());
        const int32_t width = Screen::get_width();
        const int32_t height = Screen::get_height();
        if (orientation == m_Orientation && width == m_Width && height == m_Height)
            return;
        m_Orientation = orientation;
        m_Width = width;
        m_Height = height;
        LogLine("[Probe] screen frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" orientation=")
            .Int(orientation)
            .Text(" size=")
            .Int(width)
            .Text("x")
            .Int(height)
            .Post();
    }

    // Update calls this in frame 8 alone.
    void Probe::ProbeClock()
    {
        using KolviEngine::Time;
        // Read before the wait below and compared with a fresh reading at the end, so timeStill
        // covers the whole wait.
        const float time = Time::get_time();
        const float start = Time::get_realtimeSinceStartup();
        // Starting equal to `start` makes the loop take at least one reading; it stops at the
        // first larger one. The bound of 50000000 rounds keeps a standing clock from hanging the
        // player, and realtimeAdvances then logs False.
        float later = start;
        // Real time moves on within the frame while the frame's clock stands still.
        for (int i = 0; i < 50000000 && later <= start; ++i)
            later = Time::get_realtimeSinceStartup();
        LogLine("[Probe] clock frame=")
            .Int(Time::get_frameCount())
            .Text(" time=")
            .Fixed(time, 4)
            .Text(" unscaled=")
            .Fixed(Time::get_unscaledTime(), 4)
            .Text(" fixedUnscaled=")
            .Fixed(Time::get_fixedUnscaledTime(), 4)
            .Text(" delta=")
            .Fixed(Time::get_deltaTime(), 4)
            .Text(" unscaledDelta=")
            .Fixed(Time::get_unscaledDeltaTime(), 4)
            .Text(" smooth=")
            .Fixed(Time::get_smoothDeltaTime(), 4)
            .Text(" scale=")
            .Fixed(Time::get_timeScale(), 2)
            .Text(" realtime=")
            .Fixed(start, 4)
            .Text(" realtimeAdvances=")
            .Bool(later > start && start > 0.0f)
            .Text(" timeStill=")
            .Bool(Time::get_time() == time)
            .Post();
    }

    void Probe::ProbeInput()
    {
        using KolviEngine::Input;
        const bool button = Input::GetButton(u"Fire1"_s);
        const bool down = Input::GetButtonDown(u"Fire1"_s);
        const bool up = Input::GetButtonUp(u"Fire1"_s);
        const float axis = Input::GetAxis(u"Fire1"_s);
        const float raw = Input::GetAxisRaw(u"Fire1"_s);
        // Each value is tested because they need not agree: on release `up` can be set while
        // `button` is not, and a smoothed axis may still be above 0 after the raw one has dropped.
        if (!button && !down && !up && axis == 0.0f && raw == 0.0f)
            return;
        LogLine("[Probe] input frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" button=")
            .Bool(button)
            .Text(" down=")
            .Bool(down)
            .Text(" up=")
            .Bool(up)
            .Text(" axis=")
            .Fixed(axis, 2)
            .Text(" raw=")
            .Fixed(raw, 2)
            .Post();
    }

    void Probe::ProbeResources()
    {
        using KolviEngine::Resources;
        Ref<System::Type> type = xk::TypeOf<KolviEngine::Object>();
        Ref<KolviEngine::Object> found = Resources::GetBuiltinResource(type, u"Capsule.fbx"_s);
        LogLine("[Probe] builtin Capsule.fbx found=").Bool(static_cast<bool>(found)).Post();
        try
        {
            // The result is not used. Either outcome logs a line, acceptance or the
            // ArgumentException's message; an exception of another type would leave Start as well,
            // and the logText group would not run.
            Resources::GetBuiltinResource(type, u""_s);
            LogLine("[Probe] builtin empty path accepted").Post();
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            LogLine("[Probe] builtin empty path: ").Str(e.get()->get_Message()).Post();
        }
    }

    void Probe::ProbeLogText()
    {
        // The texts cover format specifiers and braces that must not be expanded, UTF-8 sequences
        // of two, three and four bytes (the last takes two UTF-16 units), embedded line breaks,
        // and trailing spaces that trimming would lose.
        const char* const texts[] = {
            "[Probe] text 100% {0} {braces} %s %d %n \\ \"quoted\" tab\there",
            "[Probe] text caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
            "[Probe] text first line\nsecond line\nthird line",
            "[Probe] text spaced   ",
        };
        for (const char* text : texts)
            KolviEngine::Debug::Log(xk::NewStringUtf8(text));
        // Comes to 6017 characters: 13 in front, 600 times 10 digits and 4 at the end. The closing
        // word shows whether the text was cut.
        std::string longText = "[Probe] long ";
        for (int i = 0; i < 600; ++i)
            longText += "0123456789";
        longText += " end";
        KolviEngine::Debug::Log(xk::NewStringUtf8(longText.c_str()));
    }

    // Frames 2, 3 and 4 each have one step; in other frames the call does nothing.
    void Probe::ProbeLogFaults(int32_t frame)
    {
        using KolviEngine::Application;
        using KolviEngine::Debug;
        if (frame == 2)
        {
            // Held in a variable so that the very delegate that was added is the one removed.
            Ref<Application::LogCallback> handler = xk::MakeDelegate<Application::LogCallback>(&ThrowOnPing);
            Application::add_logMessageReceived(handler);
            Debug::Log(u"[Probe] ping"_s);
            // Reached only if the handler's exception stays inside Debug::Log; otherwise the
            // handler would remain subscribed.
            Application::remove_logMessageReceived(handler);
        }
        else if (frame == 3)
        {
            Ref<ProbeFailingLogHandler> failing = xk::New<ProbeFailingLogHandler>();
            // Stored before the swap below, so no message can reach the new handler while it has
            // nothing to pass on to.
            failing->inner = Debug::get_logger()->get_handler();
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<KolviEngine::ILogHandler>(failing.get()));
            // Leaves Update with the failing handler in place, so reporting this exception raises
            // a second one. The handler stays until frame 4.
            xk::Throw(xk::New<System::ArgumentException>(u"probe fault"_s));
        }
        else if (frame == 4)
        {
            Ref<KolviEngine::ILogHandler> current = Debug::get_logger()->get_handler();
            // The cast doubles as a test: the former handler is put back only if the failing one
            // is still installed. The line after it is logged in both cases.
            if (ProbeFailingLogHandler* failing = dynamic_cast<ProbeFailingLogHandler*>(current.get()))
                xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())->set_handler(failing->inner);
            LogLine("[Probe] log faults survived").Post();
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::ProbeFailingLogHandler, "Assembly-CSharp.dll", "", "ProbeFailingLogHandler", xk::TA_NotPublic)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(inner, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::Probe, "Assembly-CSharp.dll", "", "Probe", xk::TA_Public)
    XK_FIELD(quitAtFrame, xk::FA_Public)
    XK_FIELD(clock, xk::FA_Public)
    XK_FIELD(fixedStep, xk::FA_Public)
    XK_FIELD(targetFrameRate, xk::FA_Public)
    XK_FIELD(input, xk::FA_Public)
    XK_FIELD(events, xk::FA_Public)
    XK_FIELD(resources, xk::FA_Public)
    XK_FIELD(logText, xk::FA_Public)
    XK_FIELD(logFaults, xk::FA_Public)
    XK_FIELD(m_Orientation, xk::FA_Private)
    XK_FIELD(m_Width, xk::FA_Private)
    XK_FIELD(m_Height, xk::FA_Private)
    XK_FIELD(m_LastFixed, xk::FA_Private)
    XK_FIELD(m_StepReported, xk::FA_Private)
    XK_FIELD(m_OverLogged, xk::FA_Private)
    XK_FIELD(m_DragLogged, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(FixedUpdate, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnMouseEnter, xk::MA_Private)
    XK_METHOD(OnMouseOver, xk::MA_Private)
    XK_METHOD(OnMouseDown, xk::MA_Private)
    XK_METHOD(OnMouseDrag, xk::MA_Private)
    XK_METHOD(OnMouseUp, xk::MA_Private)
    XK_METHOD(OnMouseUpAsButton, xk::MA_Private)
    XK_METHOD(OnMouseExit, xk::MA_Private)
XK_END_CLASS()
// clang-format on

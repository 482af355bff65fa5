// The managed side of logging, time, preferences and touches: what each class
// adds on top of its internal calls (filters, formatting, defaults, copies,
// raised errors). The internal calls are stand-ins registered here, driven by
// the state below.
#include "KolviEngine/Debug.h"
#include "KolviEngine/DebugLogHandler.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Time.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace EngineApiTest
{
    using xk::Ref;

    using xk::test::Utf8;

    // One row for each message that reaches the native logging call. Level and options stay raw
    // integers, as they arrive, so tests compare them with int32_t(LogType::...).
    struct LoggedEntry
    {
        int32_t level;
        int32_t options;
        std::string message;
    };
    std::vector<LoggedEntry> g_Logged;
    int g_LoggedExceptions = 0;
    std::vector<KolviEngine::Touch> g_Touches;
    bool g_RefuseWrites = false;
    std::string g_LastKey;

    // The context object is dropped. A message lands here only after the logger has let it
    // through, which makes the size of g_Logged a measure of what the filter kept.
    void FakeInternalLog(int32_t level, int32_t options, Ref<System::String> msg, Ref<KolviEngine::Object>)
    {
        g_Logged.push_back(LoggedEntry{level, options, Utf8(msg)});
    }
    // Only the count is kept, not the exception. That is enough to tell the default handler's
    // route from RecordingHandler, which has its own counter.
    void FakeInternalLogException(Ref<System::Exception>, Ref<KolviEngine::Object>)
    {
        ++g_LoggedExceptions;
    }
    int32_t FakeTouchCount()
    {
        return int32_t(g_Touches.size());
    }
    // Hands the touch back through the out pointer, which stays unwritten when the index is
    // refused.
    void FakeGetTouch(int32_t index, KolviEngine::Touch* ret)
    {
        // The bounds are checked on the signed value, before the cast to size_t would turn -1 into
        // a huge index. With two touches, index 1 passes and index 2 raises.
        if (index < 0 || index >= int32_t(g_Touches.size()))
            xk::Throw(xk::New<System::ArgumentException>(xk::NewStringUtf8("Index out of bounds.")));
        *ret = g_Touches[size_t(index)];
    }
    // Reports 1 for an accepted write and 0 for a refused one. The value itself is not stored, so
    // a later GetInt cannot return it.
    int32_t FakeTrySetInt(Ref<System::String> key, int32_t)
    {
        g_LastKey = Utf8(key);
        return g_RefuseWrites ? 0 : 1;
    }
    // Acts as a store in which no key exists: the caller gets back the default it passed in. This
    // lets a test see which default the managed side supplied.
    int32_t FakeGetInt(Ref<System::String> key, int32_t defaultValue)
    {
        g_LastKey = Utf8(key);
        return defaultValue;
    }

    // A handler an application could install instead of the default one.
    class RecordingHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(RecordingHandler, System::Object)
      public:
        // Counted per handler object, apart from g_LoggedExceptions, so a test can show that
        // exactly one of the two routes took an exception.
        int32_t exceptions = 0;
        void LogFormatted(KolviEngine::LogType, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override { ++exceptions; }
    };
} // namespace EngineApiTest

// clang-format off
XK_BEGIN_CLASS(EngineApiTest::RecordingHandler, "EngineApiTests.dll", "", "RecordingHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(exceptions, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace engine_api_tests
{
    using namespace EngineApiTest;
    using namespace xk::literals;
    using KolviEngine::LogType;

    // Each test gets empty recordings and a new default logger. The internal calls, in contrast,
    // are registered once and serve all the tests in the process.
    class EngineApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // A function-local static is initialised once, so the lambda runs in the first SetUp
            // only. Anything that must be fresh for each test belongs below it, not inside.
            static const bool s_Registered = []
            {
                xk::AddInternalCall("KolviEngine.DebugLogHandler::Internal_Log", (const void*)&FakeInternalLog);
                xk::AddInternalCall("KolviEngine.DebugLogHandler::Internal_LogException",
                                    (const void*)&FakeInternalLogException);
                xk::AddInternalCall("KolviEngine.Input::get_touchCount", (const void*)&FakeTouchCount);
                xk::AddInternalCall("KolviEngine.Input::GetTouch_Injected", (const void*)&FakeGetTouch);
                xk::AddInternalCall("KolviEngine.PlayerPrefs::TrySetInt", (const void*)&FakeTrySetInt);
                xk::AddInternalCall("KolviEngine.PlayerPrefs::GetInt", (const void*)&FakeGetInt);
                return true;
            }();
            (void)s_Registered;
            g_Logged.clear();
            g_LoggedExceptions = 0;
            g_Touches.clear();
            g_RefuseWrites = false;
            // Dropping the logger also drops the filter, the enabled flag and any custom handler
            // that an earlier test set on it.
            KolviEngine::Debug::s_Logger = nullptr; // a fresh default logger per test
        }
        // Tests here switch the logger off or filter it: later tests start from a fresh one.
        void TearDown() override { KolviEngine::Debug::s_Logger = nullptr; }
    };

    TEST_F(EngineApi, ClassesAreRegisteredInTheirImagesWithEveryField)
    {
        xk::ImageInfo* core = xk_assembly_open(xk_get_domain(), "KolviEngine.CoreModule.dll");
        xk::ImageInfo* input = xk_assembly_open(xk_get_domain(), "KolviEngine.InputLegacyModule.dll");
        // Both images are needed by the loops below, so a missing one ends the test here instead
        // of failing once for each class.
        ASSERT_NE(core, nullptr);
        ASSERT_NE(input, nullptr);
        const char* coreClasses[] = {
            "Debug", "Logger",      "DebugLogHandler",           "ILogHandler", "LogType", "LogOption",
            "Time",  "PlayerPrefs", "PlayerPrefsWriteException", "Vector2"};
        const char* inputClasses[] = {"Input", "Touch", "TouchPhase", "TouchType"};
        for (const char* name : coreClasses)
        {
            xk::ClassInfo* klass = xk_class_from_name(core, "KolviEngine", name);
            ASSERT_NE(klass, nullptr) << name;
            // The helper answers with a description of the problem, and an empty text means there
            // is none. Comparing the text instead of a flag puts the description into the failure
            // message.
            EXPECT_EQ(xk::test::FieldCoverageProblem(klass), "") << name;
        }
        for (const char* name : inputClasses)
        {
            xk::ClassInfo* klass = xk_class_from_name(input, "KolviEngine", name);
            ASSERT_NE(klass, nullptr) << name;
            EXPECT_EQ(xk::test::FieldCoverageProblem(klass), "") << name;
        }
        // The engine's native side finds the mouse-event steps by these names.
        xk::ClassInfo* mouseEvents = xk_class_from_name(input, "KolviEngine", "SendMouseEvents");
        ASSERT_NE(mouseEvents, nullptr);
        // A rename of one of these methods would still compile, since they are looked up by
        // string. This loop is what catches it.
        for (const char* method : {"SetMouseMoved", "DoSendMouseEvents", "HitTestGUILayer", "SendEvents"})
            EXPECT_NE(xk_class_find_method(mouseEvents, method, -1, 0, nullptr), nullptr) << method;
    }

    // Two conditions decide: the logger must be enabled, and the type must get past the filter. A
    // disabled logger drops even exceptions.
    TEST_F(EngineApi, LoggerFilterTable)
    {
        struct Case
        {
            bool enabled;
            LogType filter;
            LogType type;
            bool passes;
        };
        // Filter Warning keeps Warning and Error but drops Log. Exception stands apart: it passes
        // under filter Error as well as under filter Exception, while filter Exception drops
        // Error. A plain comparison in one direction must therefore not lose the exception case.
        const Case cases[] = {
            {true, LogType::Log, LogType::Log, true},
            {true, LogType::Log, LogType::Error, true},
            {true, LogType::Warning, LogType::Log, false},
            {true, LogType::Warning, LogType::Warning, true},
            {true, LogType::Warning, LogType::Error, true},
            {true, LogType::Exception, LogType::Error, false},
            {true, LogType::Exception, LogType::Exception, true},
            {true, LogType::Error, LogType::Exception, true},
            {false, LogType::Log, LogType::Error, false},
            {false, LogType::Log, LogType::Exception, false},
        };
        Ref<KolviEngine::Logger> logger = xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger());
        for (const Case& c : cases)
        {
            // Both settings are written for every row, because the rows share one logger and would
            // otherwise inherit the values of the row before.
            logger->set_logEnabled(c.enabled);
            logger->set_filterLogType(c.filter);
            // The rows have no names, so a failure prints the enabled flag, the filter and the
            // type to identify the row.
            EXPECT_EQ(logger->PassesFilter(c.type), c.passes)
                << c.enabled << " " << int(c.filter) << " " << int(c.type);
        }
    }

    TEST_F(EngineApi, DebugLogPostsTheMessageTextUnformatted)
    {
        // The braces would be placeholders if the text were treated as a format: {0} would be
        // replaced and {braced} would raise. The message has to travel as an argument, not as the
        // format itself.
        KolviEngine::Debug::Log(xk::NewStringUtf8("count {0} stays {braced}"));
        KolviEngine::Debug::Log(nullptr);
        KolviEngine::Debug::LogWarning(u"careful"_s);
        KolviEngine::Debug::LogError(u"broken"_s);
        // The entries are indexed right after this, so a wrong count must stop the test before it
        // reads past the end.
        ASSERT_EQ(g_Logged.size(), 4u);
        EXPECT_EQ(g_Logged[0].message, "count {0} stays {braced}");
        EXPECT_EQ(g_Logged[0].level, int32_t(LogType::Log));
        EXPECT_EQ(g_Logged[0].options, 0);
        // A null message is still logged, as the word Null, and does not raise.
        EXPECT_EQ(g_Logged[1].message, "Null");
        EXPECT_EQ(g_Logged[2].level, int32_t(LogType::Warning));
        EXPECT_EQ(g_Logged[3].level, int32_t(LogType::Error));

        g_Logged.clear();
        // The filter is set on the logger that Debug itself uses, so this checks the whole path
        // from Debug::Log to the native call, where LoggerFilterTable checks only the decision.
        xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())->set_filterLogType(LogType::Warning);
        KolviEngine::Debug::Log(u"dropped"_s);
        KolviEngine::Debug::LogWarning(u"kept"_s);
        ASSERT_EQ(g_Logged.size(), 1u);
        EXPECT_EQ(g_Logged[0].message, "kept");
    }

    // Rows that fail must raise a FormatException, whether the index is out of range, the braces
    // do not pair or the number overflows.
    TEST_F(EngineApi, CompositeFormattingTable)
    {
        struct Case
        {
            const char* format;
            bool fails;
            const char* result;
        };
        // The arguments are "xy" and null. In "{{{0}}}" the first two braces give one literal
        // brace, {0} gives xy and the last two give the closing brace. Width 5 puts three spaces
        // before xy, and width -4 puts two after it. F2 has no effect on a string. {2} fails
        // because the array has two elements, while {1} is valid and prints nothing.
        const Case cases[] = {
            {"a{0}b", false, "axyb"},         {"{{{0}}}", false, "{xy}"}, {"{0,5}|", false, "   xy|"},
            {"{0,-4}|", false, "xy  |"},      {"{0:F2}", false, "xy"},    {"{1}", false, ""},
            {"{2}", true, nullptr},           {"{", true, nullptr},       {"}", true, nullptr},
            {"{x}", true, nullptr},           {"{0", true, nullptr},      {"{0,}", true, nullptr},
            {"{99999999999}", true, nullptr},
        };
        Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(2);
        (*args)[0] = u"xy"_s; // [1] stays null: it prints as nothing
        for (const Case& c : cases)
        {
            Ref<System::String> format = xk::NewStringUtf8(c.format);
            if (c.fails)
            {
                EXPECT_THROW(KolviEngine::DebugLogHandler::FormatComposite(format, args),
                             xk::Thrown<System::FormatException>)
                    << c.format;
                // Failing rows carry a null result, which must not reach the string comparison
                // below.
                continue;
            }
            EXPECT_EQ(Utf8(KolviEngine::DebugLogHandler::FormatComposite(format, args)), c.result) << c.format;
        }
    }

    TEST_F(EngineApi, ExceptionsGoToTheHandlerUnlessTheDefaultOneIsInstalled)
    {
        Ref<System::Exception> boom = xk::New<System::InvalidOperationException>(u"boom"_s);
        // False means that no custom handler took the exception. The call itself logs nothing,
        // which is why the count is 1, not 2, after the LogException that follows.
        EXPECT_FALSE(KolviEngine::Debug::CallOverridenDebugHandler(boom, nullptr));
        KolviEngine::Debug::LogException(boom);
        EXPECT_EQ(g_LoggedExceptions, 1);
        EXPECT_THROW(KolviEngine::Debug::LogException(nullptr), xk::Thrown<System::ArgumentNullException>);

        Ref<RecordingHandler> custom = xk::New<RecordingHandler>();
        // The handler is replaced on the current logger, so it goes away with that logger in
        // TearDown.
        xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
            ->set_handler(Ref<KolviEngine::ILogHandler>(custom.get()));
        EXPECT_TRUE(KolviEngine::Debug::CallOverridenDebugHandler(boom, nullptr));
        EXPECT_EQ(custom->exceptions, 1);
        // The native count stays at 1: the custom handler received the exception instead of the
        // default one, not in addition to it. The null passed earlier was not counted either.
        EXPECT_EQ(g_LoggedExceptions, 1);
    }

    TEST_F(EngineApi, TouchesAreCopiedWholeAndBadIndicesRaise)
    {
        // With no touches the result is an array of length 0, not a null reference, so callers can
        // loop over it without a check.
        EXPECT_EQ(KolviEngine::Input::get_touches()->get_Length(), 0);

        // The fields get distinct values, so that a copy which swaps or drops one of them shows up
        // in the comparisons below.
        KolviEngine::Touch a;
        a.m_FingerId = 3;
        a.m_Position = KolviEngine::Vector2{12.5f, 40.0f};
        a.m_PositionDelta = KolviEngine::Vector2{1.0f, -2.0f};
        a.m_TapCount = 2;
        a.m_Phase = KolviEngine::TouchPhase::Moved;
        a.m_AzimuthAngle = 0.25f;
        KolviEngine::Touch b;
        b.m_FingerId = 7;
        b.m_Phase = KolviEngine::TouchPhase::Ended;
        g_Touches = {a, b};

        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        ASSERT_EQ(touches->get_Length(), 2);
        // Comparing the bytes covers the entire struct, including the fields that are not read
        // through a getter in this test, such as the azimuth angle. It also needs the managed and
        // native sides to agree on the layout.
        EXPECT_EQ(std::memcmp(&(*touches)[0], &a, sizeof(a)), 0);
        EXPECT_EQ((*touches)[1].get_fingerId(), 7);
        EXPECT_EQ((*touches)[1].get_phase(), KolviEngine::TouchPhase::Ended);
        KolviEngine::Touch first = KolviEngine::Input::GetTouch(0);
        EXPECT_EQ(first.get_position().x, 12.5f);
        EXPECT_EQ(first.get_deltaPosition().y, -2.0f);
        EXPECT_EQ(first.get_tapCount(), 2);
        EXPECT_EQ(KolviEngine::Input::get_touchCount(), 2);
        EXPECT_THROW(KolviEngine::Input::GetTouch(2), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(KolviEngine::Input::GetTouch(-1), xk::Thrown<System::ArgumentException>);
    }

    // The display step of the mouse events: where a platform tells which display the pointer
    // is on, a camera sees it only on its own display and within that display's size.
    TEST(SendMouseEventsDisplays, ACameraSeesTheMouseOnItsOwnDisplayOnly)
    {
        using KolviEngine::SendMouseEvents;
        using KolviEngine::Vector2;
        using KolviEngine::Vector3;
        // The position of an entry in systemSizes is the display's number. Display 0 is the
        // exception, as it is measured by screenWidth and screenHeight: x = 400 is refused there,
        // although the 1920 of its entry would allow it.
        SendMouseEvents::MouseDisplaySizes sizes;
        sizes.screenWidth = 320;
        sizes.screenHeight = 240;
        sizes.systemSizes = {Vector2(1920, 1080), Vector2(800, 600), Vector2(0, 0)};
        const Vector3 mouse(50, 60, 0);
        struct Case
        {
            const char* name;
            // x and y are the pointer's place on its display and z is the display's number. All
            // zeros mean that the platform told nothing, and then a camera on display 1 still gets
            // the plain mouse position.
            Vector3 relative;
            // A mismatch with the z of relative hides the mouse: a pointer at (100, 200) on
            // display 0 is not seen by a camera on display 1.
            int32_t cameraDisplay;
            bool sees;
            Vector3 position;
        } cases[] = {
            {"no display told: the mouse itself", Vector3(0, 0, 0), 1, true, mouse},
            {"on the main display", Vector3(100, 200, 0), 0, true, Vector3(100, 200, 0)},
            {"the main display is the screen's size", Vector3(400, 200, 0), 0, false, Vector3()},
            {"on another display", Vector3(100, 200, 0), 1, false, Vector3()},
            {"display 1 by its system size", Vector3(700, 500, 1), 1, true, Vector3(700, 500, 1)},
            {"past display 1's width", Vector3(801, 500, 1), 1, false, Vector3()},
            {"left of display 1", Vector3(-1, 500, 1), 1, false, Vector3()},
            {"a display without a size", Vector3(1, 1, 2), 2, false, Vector3()},
            {"a display past the list: the screen's size", Vector3(300, 10, 5), 5, true, Vector3(300, 10, 5)},
        };
        for (const Case& c : cases)
        {
            // No row expects -7, so a call that returns true without writing the position cannot
            // pass by chance.
            Vector3 position(-7, -7, -7);
            EXPECT_EQ(SendMouseEvents::CameraEventPosition(mouse, c.relative, c.cameraDisplay, sizes, position), c.sees)
                << c.name;
            // The output is checked only where the camera sees the mouse. What it holds after a
            // refusal is not laid down here, so callers should not read it then.
            if (c.sees)
            {
                EXPECT_EQ(position.x, c.position.x) << c.name;
                EXPECT_EQ(position.y, c.position.y) << c.name;
                EXPECT_EQ(position.z, c.position.z) << c.name;
            }
        }
    }

    TEST_F(EngineApi, PreferenceWritesTheStoreRefusesRaise)
    {
        KolviEngine::PlayerPrefs::SetInt(u"level"_s, 4);
        EXPECT_EQ(g_LastKey, "level");
        g_RefuseWrites = true;
        EXPECT_THROW(KolviEngine::PlayerPrefs::SetInt(u"level"_s, 5),
                     xk::Thrown<KolviEngine::PlayerPrefsWriteException>);
        EXPECT_EQ(KolviEngine::PlayerPrefs::GetInt(u"missing"_s), 0);
        EXPECT_EQ(KolviEngine::PlayerPrefs::GetInt(u"missing"_s, 9), 9);
    }
} // namespace engine_api_tests

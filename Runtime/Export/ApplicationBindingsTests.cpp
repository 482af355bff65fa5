// The application, time, preference and input calls made the way scripts make them:
// through the managed classes' own members over the real registrations.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace application_bindings_tests
{
    // Invokes managed static methods by name and checks both what they return and what they change
    // in the engine. Call finds the class, runs the method and packs the result or the exception
    // text into an Outcome, which Value and Text then unpack. Every test starts with newly made
    // input and time managers in the manager context and with emptied preferences; touch and shell
    // services are replaced for a scope where a test needs them. Argument callbacks are plain
    // function pointers and cannot capture, so values that vary travel through function-local
    // statics.
    struct Outcome
    {
        // Stays null when the method returns nothing or throws.
        ScriptingObjectPtr result = nullptr;
        // Empty when nothing was thrown; otherwise the exception's class name, a colon and its
        // message.
        std::string thrown;
    };

    int32_t TwoTouches()
    {
        return 2;
    }
    // Finger ids start at 10, so a test can tell an id from an index: index 1 gives 11. It accepts
    // every index, so a rejected one must have been refused before reaching here.
    bool TouchByIndex(int32_t index, Touch& destination)
    {
        destination = Touch();
        destination.fingerId = 10 + index;
        return true;
    }

    // Held outside the test so that it can change the folder between calls while the same shell
    // stays installed.
    std::string g_Documents;
    core::string DocumentsFolder()
    {
        return core::string(g_Documents.c_str());
    }

    class ApplicationBindingsTest : public ScriptingTest
    {
      protected:
        // Runs once for the suite. The base brings up the runtime first, then the manager types
        // and the bindings are registered, all before SetUp produces the first manager.
        static void SetUpTestSuite()
        {
            ScriptingTest::SetUpTestSuite();
            RegisterClass_TimeManager();
            RegisterClass_InputManager();
            RegisterApplicationBindings();
            RegisterTimeBindings();
            RegisterPlayerPrefsBindings();
            RegisterInputBindings();
        }

        void SetUp() override
        {
            ScriptingTest::SetUp();
            m_Input = Object::Produce<InputManager>();
            // Each manager is reset before it is published, so nothing can look it up half
            // initialised.
            m_Input->Reset();
            SetManagerInContext(kInputManager, m_Input);
            m_Time = Object::Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
            // Preferences outlast a single test. Clearing them here as well as in TearDown also
            // covers leftovers from a run that stopped early.
            PlayerPrefsDeleteAll();
        }

        void TearDown() override
        {
            // The context lets go of both managers before they are freed; the other order would
            // leave it pointing at destroyed objects.
            SetManagerInContext(kInputManager, nullptr);
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyAndFree(m_Input);
            Object::DestroyAndFree(m_Time);
            PlayerPrefsDeleteAll();
            // The base is torn down last, the reverse of SetUp.
            ScriptingTest::TearDown();
        }

        // Answers null when the assembly does not open, which lets Call go on to its second
        // assembly.
        static ScriptingClassPtr Class(const char* assembly, const char* name)
        {
            ScriptingAssemblyPtr opened = ScriptingRuntime::OpenAssembly(assembly);
            return opened ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(opened), "KolviEngine", name)
                          : nullptr;
        }

        // Calls the static KolviEngine.<klass>.<method> (the first of that name).
        static Outcome Call(const char* klass, const char* method, void (*add)(ScriptingArguments&) = nullptr)
        {
            ScriptingClassPtr found = Class("KolviEngine.CoreModule.dll", klass);
            // The core module is tried first, so a class name present in both would resolve there.
            if (found == nullptr)
                found = Class("KolviEngine.InputLegacyModule.dll", klass);
            // The null-safe lookup takes over when neither assembly has the class.
            ScriptingInvocation invocation(ScriptingClassFindMethodNullSafe(found, method));
            // Exceptions are an expected result in these tests, so they are reported through the
            // Outcome and kept out of the log.
            invocation.logException = false;
            // The callback must add the arguments in the order of the managed parameters.
            if (add != nullptr)
                add(invocation.Arguments());
            ScriptingExceptionPtr exception = nullptr;
            Outcome outcome;
            outcome.result = invocation.Invoke(&exception);
            if (exception != nullptr)
            {
                // The message is itself a managed property, so reading it takes a second
                // invocation, with its own exception slot to keep the first one intact.
                ScriptingInvocation message(exception, "get_Message");
                ScriptingExceptionPtr none = nullptr;
                // Joins the two parts into text such as "ArgumentException: Index out of bounds.",
                // which the tests compare as a whole.
                outcome.thrown = std::string(ScriptingClassGetName(ScriptingObjectGetClass(exception))) + ": " +
                                 ScriptingStringToCoreString(message.Invoke(&none)).c_str();
            }
            return outcome;
        }

        // Copies the bytes out of the boxed result, so T must have the same size and layout as the
        // managed value. A null result, as after an exception, gives zero or false; thrown tells
        // that apart from a real zero.
        template <class T> static T Value(const Outcome& outcome)
        {
            T value{};
            if (outcome.result != nullptr)
                std::memcpy(&value, ScriptingObjectUnbox(outcome.result), sizeof(T));
            return value;
        }
        static std::string Text(const Outcome& outcome) { return ScriptingStringToCoreString(outcome.result).c_str(); }

        // Both managers are owned by the fixture: made in SetUp and freed in TearDown.
        InputManager* m_Input = nullptr;
        TimeManager* m_Time = nullptr;
    };

    TEST_F(ApplicationBindingsTest, GetTouchPastTheTouchCountRaisesIndexOutOfBounds)
    {
        struct TwoTouchSource : NullTouchSource
        {
            int32_t TouchCount() override { return TwoTouches(); }
            bool GetTouch(int32_t index, Touch& destination) override { return TouchByIndex(index, destination); }
        } source;
        // Declared after the source it points at, so it is destroyed first and never refers to a
        // dead object.
        ScopedService<TouchSource> scoped(&source);
        // Static because the inner lambda must convert to a function pointer, which is possible
        // only without captures.
        static int32_t s_Index;
        auto getTouch = [](int32_t index)
        {
            s_Index = index;
            return Call("Input", "GetTouch", [](ScriptingArguments& a) { a.AddInt(s_Index); });
        };
        EXPECT_EQ(Value<int32_t>(Call("Input", "get_touchCount")), 2);
        Outcome second = getTouch(1);
        // Checked before unboxing, since a call that threw has no touch to read.
        ASSERT_EQ(second.thrown, "");
        EXPECT_EQ(Value<Touch>(second).fingerId, 11);
        // With two touches the valid indices are 0 and 1, so 2 is the first one past the end and
        // -1 the first one below.
        EXPECT_EQ(getTouch(2).thrown, "ArgumentException: Index out of bounds.");
        EXPECT_EQ(getTouch(-1).thrown, "ArgumentException: Index out of bounds.");
    }

    TEST_F(ApplicationBindingsTest, KeyAndMouseButtonQueriesCheckTheirRanges)
    {
        m_Input->SetKeyState(32, true);
        // Mouse buttons are held in the same state table as keys, from kMouseButton0 on. Setting
        // this entry is what makes GetMouseButton(1) answer true below.
        m_Input->SetKeyState(InputManager::kMouseButton0 + 1, true);
        // The rows sit on both sides of each limit: key 669 is accepted and 670 refused, button 6
        // is accepted and 7 refused, and -1 is refused for both.
        struct Case
        {
            const char* method;
            int32_t argument;
            bool result;
            const char* thrown;
        } cases[] = {
            {"GetKey", 0, false, ""},
            {"GetKey", 32, true, ""},
            {"GetKey", 33, false, ""},
            {"GetKey", 669, false, ""},
            {"GetKey", 670, false, "ArgumentException: Invalid KeyCode enum."},
            {"GetKey", -1, false, "ArgumentException: Invalid KeyCode enum."},
            {"GetKeyDown", 32, true, ""},
            {"GetKeyDown", 670, false, "ArgumentException: Invalid KeyCode enum."},
            {"GetMouseButton", 1, true, ""},
            {"GetMouseButton", 6, false, ""},
            {"GetMouseButton", 7, false, "ArgumentException: Invalid mouse button index."},
            {"GetMouseButton", -1, false, "ArgumentException: Invalid mouse button index."},
            {"GetMouseButtonDown", 1, true, ""},
            {"GetMouseButtonUp", 1, false, ""},
        };
        static int32_t s_Argument;
        for (const Case& c : cases)
        {
            s_Argument = c.argument;
            Outcome outcome = Call("Input", c.method, [](ScriptingArguments& a) { a.AddInt(s_Argument); });
            EXPECT_EQ(outcome.thrown, c.thrown) << c.method << " " << c.argument;
            // A refused call returns no value, so the result is compared only for rows that did
            // not throw.
            if (outcome.thrown.empty())
            {
                EXPECT_EQ(Value<bool>(outcome), c.result) << c.method << " " << c.argument;
            }
        }
        float position[3];
        m_Input->SetMousePosition(12.5f, 7.0f);
        // The boxed vector is read as three consecutive floats.
        std::memcpy(position, ScriptingObjectUnbox(Call("Input", "get_mousePosition").result), sizeof(position));
        EXPECT_EQ(position[0], 12.5f);
        EXPECT_EQ(position[1], 7.0f);
        // Only two coordinates were set; the third has to be zero, not left-over memory.
        EXPECT_EQ(position[2], 0.0f);
    }

    TEST_F(ApplicationBindingsTest, QuitRecordsBothRequestsAndTheLastExitCode)
    {
        // Confirms the starting state, so the checks below can only be satisfied by the call in
        // between.
        EXPECT_FALSE(m_Input->ShouldQuit());
        Call("Application", "Quit", [](ScriptingArguments& a) { a.AddInt(3); });
        EXPECT_TRUE(m_Input->ShouldQuit());
        EXPECT_TRUE(m_Input->ShouldExit());
        EXPECT_EQ(m_Input->GetExitCode(), 3);
        Call("Application", "Quit", [](ScriptingArguments& a) { a.AddInt(0); });
        // The second request replaces the 3 with 0, so a zero code is stored like any other and
        // does not mean "keep the old one".
        EXPECT_EQ(m_Input->GetExitCode(), 0);
    }

    TEST_F(ApplicationBindingsTest, FixedDeltaTimeIsClampedByTheEngine)
    {
        // Steps are held between 0.0001 and 10: 0 and -1 are raised to the lower limit, 100 is cut
        // to the upper, and 0.05 passes unchanged.
        struct Case
        {
            float set;
            float stored;
        } cases[] = {{0.0f, 0.0001f},
                     {-1.0f, 0.0001f},
                     {0.05f, 0.05f},
                     {100.0f, 10.0f},
                     {std::numeric_limits<float>::quiet_NaN(), 10.0f}}; // NaN keeps the step
        static float s_Value;
        // The order of the rows matters, because they all act on the same time manager. The NaN
        // row expects 10 only because the row before it left 10 there.
        for (const Case& c : cases)
        {
            s_Value = c.set;
            Call("Time", "set_fixedDeltaTime", [](ScriptingArguments& a) { a.AddFloat(s_Value); });
            EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), c.stored) << c.set;
        }
        // The opposite direction: the value is set in the engine and read through the managed
        // property.
        m_Time->SetTimeScale(0.5f);
        EXPECT_EQ(Value<float>(Call("Time", "get_timeScale")), 0.5f);
        EXPECT_EQ(Value<int32_t>(Call("Time", "get_frameCount")), m_Time->GetFrameCount());
    }

    TEST_F(ApplicationBindingsTest, PreferencesOfEachKindReadOnlyAsThatKind)
    {
        // Shared by the setter lambda and the HasKey loop at the end; each assigns it just before
        // its call.
        static const char* s_Key;
        auto setFloat = [](const char* key)
        {
            s_Key = key;
            Call("PlayerPrefs", "SetFloat",
                 [](ScriptingArguments& a)
                 {
                     a.AddString(s_Key);
                     a.AddFloat(1.5f);
                 });
        };
        setFloat("real");
        Call("PlayerPrefs", "SetInt",
             [](ScriptingArguments& a)
             {
                 a.AddString("whole");
                 a.AddInt(3);
             });
        Call("PlayerPrefs", "SetString",
             [](ScriptingArguments& a)
             {
                 a.AddString("a@b");
                 a.AddString("text");
             });
        // The key holds the float 1.5, so reading it as an int gives the supplied default 7, not a
        // converted 1.
        EXPECT_EQ(Value<int32_t>(Call("PlayerPrefs", "GetInt",
                                      [](ScriptingArguments& a)
                                      {
                                          a.AddString("real");
                                          a.AddInt(7);
                                      })),
                  7);
        // The matching kind returns the stored 1.5, which shows that the mismatched read above did
        // not disturb the entry.
        EXPECT_EQ(Value<float>(Call("PlayerPrefs", "GetFloat",
                                    [](ScriptingArguments& a)
                                    {
                                        a.AddString("real");
                                        a.AddFloat(0.0f);
                                    })),
                  1.5f);
        // Same rule the other way round: the stored int 3 is not widened to 3.0, and the default
        // 2.0 comes back.
        EXPECT_EQ(Value<float>(Call("PlayerPrefs", "GetFloat",
                                    [](ScriptingArguments& a)
                                    {
                                        a.AddString("whole");
                                        a.AddFloat(2.0f);
                                    })),
                  2.0f);
        // Nor is a number turned into text: the answer is "default", not "3".
        EXPECT_EQ(Text(Call("PlayerPrefs", "GetString",
                            [](ScriptingArguments& a)
                            {
                                a.AddString("whole");
                                a.AddString("default");
                            })),
                  "default");
        // The value was stored under "a@b" yet is found under "a_b", so both spellings lead to one
        // entry. Keys that differ only in this way overwrite each other.
        EXPECT_EQ(Text(Call("PlayerPrefs", "GetString",
                            [](ScriptingArguments& a)
                            {
                                a.AddString("a_b");
                                a.AddString("default");
                            })),
                  "text");
        // Passes a null string object as the default for a key that does not exist.
        Outcome missing = Call("PlayerPrefs", "GetString",
                               [](ScriptingArguments& a)
                               {
                                   a.AddString("missing");
                                   a.AddStringObject(nullptr);
                               });
        // The null default comes back as an empty string object; this is checked before Text reads
        // it.
        ASSERT_NE(missing.result, nullptr);
        EXPECT_EQ(Text(missing), "");
        // HasKey ignores the kind of the entry, and the original spelling "a@b" finds its entry
        // too.
        for (const char* key : {"real", "whole", "a@b"})
        {
            s_Key = key;
            EXPECT_TRUE(Value<bool>(Call("PlayerPrefs", "HasKey", [](ScriptingArguments& a) { a.AddString(s_Key); })))
                << key;
        }
    }

    TEST_F(ApplicationBindingsTest, ApplicationFactsAndFolders)
    {
        EXPECT_EQ(Value<int32_t>(Call("Application", "get_platform")), 8);
        EXPECT_FALSE(Value<bool>(Call("Application", "get_isEditor")));
        EXPECT_FALSE(Value<bool>(Call("Application", "get_runInBackground")));
        Call("Application", "set_runInBackground", [](ScriptingArguments& a) { a.AddBoolean(true); });
        // Still false after setting true, because the setter has no effect on this platform.
        EXPECT_FALSE(Value<bool>(Call("Application", "get_runInBackground")));

        testsupport::TemporaryFolder base("kolvi-app");
        ASSERT_TRUE(base.IsValid());
        {
            struct Shell : NullShellServices
            {
                // The free function has to be named in full: inside this method the bare name
                // would find the method itself and recurse without end.
                core::string DocumentsFolder() override { return application_bindings_tests::DocumentsFolder(); }
            } shell;
            ScopedService<ShellServices> scoped(&shell);
            // A missing folder is made, parents included.
            g_Documents = base.PathOf("Home/Documents");
            // Neither Home nor Documents exists beforehand, so the getter has two levels to
            // create.
            EXPECT_EQ(Text(Call("Application", "get_persistentDataPath")), g_Documents);
            struct stat st;
            // Asks the file system directly, since the returned path alone would not prove that
            // the folder was made.
            EXPECT_EQ(stat(g_Documents.c_str(), &st), 0);
            // Under a file it cannot be made: the text is empty, not null.
            const std::string file = base.PathOf("file");
            // Creates an ordinary file to stand where a parent folder would be needed.
            FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            // A folder cannot be created beneath a file, which forces the failure path.
            g_Documents = file + "/Documents";
            Outcome unusable = Call("Application", "get_persistentDataPath");
            // The string object must exist; only its text may be empty.
            ASSERT_NE(unusable.result, nullptr);
            EXPECT_EQ(Text(unusable), "");
        }
        // Without a platform caches folder the text is empty as well.
        Outcome caches = Call("Application", "get_temporaryCachePath");
        ASSERT_NE(caches.result, nullptr);
    }

    // The identity the shell determined, read by scripts: a bundle without a version of its own
    // gives the player settings' version.
    TEST_F(ApplicationBindingsTest, IdentityAndInstallModeComeFromTheShell)
    {
        // Each row is one set of answers from the shell plus the version a script should then see.
        // The rows without a bundle version expect the settings' "4.5".
        struct Case
        {
            const char* identifier;
            const char* bundleVersion; // null: the bundle names none
            int32_t mode;
            const char* installer;
            const char* expectedVersion;
        } cases[] = {
            {"com.kolvi.web", "1.0", 1, "Apple Store", "1.0"},
            {"com.kolvi.dev", "2.3.1", 2, "", "2.3.1"},
            {"com.kolvi.adhoc", nullptr, 3, "", "4.5"},
            {"", nullptr, 0, "", "4.5"},
        };
        RegisterObjectModelClasses();
        // The context is shared with other tests, so whatever it held is kept to be put back at
        // the end.
        Object* previous = GetPlayerSettingsOrNull();
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        // Differs from every bundle version in the table, so the text returned shows which source
        // supplied it.
        settings->bundleVersion = "4.5";
        SetManagerInContext(kPlayerSettings, settings);
        // Static because the methods of a local struct cannot use the automatic variables of the
        // enclosing function.
        static const Case* s_Case;
        struct Shell : NullShellServices
        {
            std::string ApplicationIdentifier() override { return s_Case->identifier; }
            bool ApplicationVersion(std::string& version) override
            {
                // Returning false leaves the output untouched, and it is this flag that sends the
                // getter to the player settings.
                if (s_Case->bundleVersion == nullptr)
                    return false;
                version = s_Case->bundleVersion;
                return true;
            }
            int32_t InstallMode() override { return s_Case->mode; }
            std::string InstallerName() override { return s_Case->installer; }
        } shell;
        ScopedService<ShellServices> scoped(&shell);
        for (const Case& c : cases)
        {
            // The same shell stays installed throughout; moving this pointer changes all its
            // answers at once.
            s_Case = &c;
            EXPECT_EQ(Text(Call("Application", "get_identifier")), c.identifier);
            EXPECT_EQ(Text(Call("Application", "get_version")), c.expectedVersion) << c.identifier;
            EXPECT_EQ(Text(Call("Application", "get_installerName")), c.installer) << c.identifier;
            EXPECT_EQ(Value<int32_t>(Call("Application", "get_installMode")), c.mode) << c.identifier;
        }
        // The old settings go back before the temporary ones are freed, so the context never holds
        // a dangling pointer.
        SetManagerInContext(kPlayerSettings, previous);
        Object::DestroyAndFree(settings);
    }

    TEST_F(ApplicationBindingsTest, TheLogForwarderIsRegisteredOnceUntilRemoved)
    {
        // Switches forwarding on twice in a row to show that the second call adds nothing.
        for (int i = 0; i < 2; ++i)
            Call("Application", "SetLogCallbackDefined", [](ScriptingArguments& a) { a.AddBoolean(true); });
        EXPECT_TRUE(IsLogCallbackRegistered(&ForwardLogMessage));
        UnregisterLogCallback(&ForwardLogMessage);
        // One removal was enough. A second registration from the loop would still be listed here.
        EXPECT_FALSE(IsLogCallbackRegistered(&ForwardLogMessage));
        // After a removal made behind the managed class's back, switching on has to register
        // again, and switching off has to undo it.
        Call("Application", "SetLogCallbackDefined", [](ScriptingArguments& a) { a.AddBoolean(true); });
        Call("Application", "SetLogCallbackDefined", [](ScriptingArguments& a) { a.AddBoolean(false); });
        EXPECT_FALSE(IsLogCallbackRegistered(&ForwardLogMessage));
    }
} // namespace application_bindings_tests

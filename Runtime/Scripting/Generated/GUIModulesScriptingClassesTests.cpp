/*
 * Tests the GUI modules' class tables, invoke wrappers and class proxies by calling them and
 * reading what the managed side recorded. Test scripts push one line of text per call into
 * TestScriptEvents, so a wrapper test compares joined text, while Logs and the two counting
 * helpers show what reached the log. The tables and proxies are shared by the tests, so a test
 * that clears them rebuilds them before it ends. A null result can mean a raise, a skipped call or
 * a missing class, so most such checks are paired with a look at the exception slot or the log.
 */
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"

#include "KolviEngine/Font.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>
#include <string>

// The tests run against stand-ins of the modules' managed classes (test scripts image),
// which give every logged entry of the three tables, and against the text rendering
// module's own Font, whose rebuild event they subscribe to.

namespace
{
    // Fixture that starts each test with an empty event list and offers short helpers for
    // exception class names and managed type objects.
    class GUIModulesTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            // The base set-up runs first, so that clearing afterwards also drops events recorded
            // while it ran.
            ScriptingTest::SetUp();
            TestScriptEvents().clear();
        }

        // Gives the class name without its namespace, or "none" for a null exception, so a failed
        // comparison prints readable text instead of asking a null object for its class.
        static const char* ExceptionClass(ScriptingExceptionPtr exception)
        {
            return exception ? ScriptingClassGetName(ScriptingObjectGetClass(exception)) : "none";
        }

        // The attribute query takes a managed type object as its argument, not a class handle,
        // hence the conversion.
        static ScriptingObjectPtr TypeOfTestClass(const char* name)
        {
            return ScriptingClassGetTypeObject(TestClass(name));
        }
    };

    // Every slot of a table against its entry: classes and methods of the stand-ins are
    // found, the quiet entries the stand-ins leave out stay null.
    template <class Table>
    void ExpectSlotsMatchEntries(const Table& table, const ScriptingClassTableEntry* entries, size_t count,
                                 const char* assembly)
    {
        // The struct is read below as a plain array of pointers, so the count is checked first to
        // keep the loop inside it. The IMGUI table has 14 pointer fields: with 8-byte pointers
        // that is 112 / 8 = 14 entries.
        ASSERT_EQ(count, sizeof(Table) / sizeof(void*));
        void* const* slots = reinterpret_cast<void* const*>(&table);
        for (size_t i = 0; i < count; ++i)
        {
            const ScriptingClassTableEntry& e = entries[i];
            SCOPED_TRACE(std::string(e.className) + (e.methodName ? std::string("::") + e.methodName : ""));
            // The class is looked up again by name, independently of the table, and serves both
            // kinds of entry: as the expected value for a class slot and as a precondition for a
            // method slot.
            ScriptingClassPtr klass = LookupScriptingClass(assembly, e.ns, e.className);
            if (e.methodName == nullptr)
            {
                EXPECT_EQ(slots[i], klass);
                continue;
            }
            // For a method entry both handles must exist before the name is read. A failed ASSERT
            // leaves only this helper; the calling test goes on with the next table.
            ASSERT_NE(klass, nullptr);
            ASSERT_NE(slots[i], nullptr);
            EXPECT_STREQ(ScriptingMethodGetName(static_cast<ScriptingMethodPtr>(slots[i])), e.methodName);
        }
    }

    TEST_F(GUIModulesTest, TablesHoldTheModulesClassesAndMethodsInEntryOrder)
    {
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetIMGUIScriptingClassEntries(&count);
        // The count is overwritten by each entry getter, so each table must be checked before the
        // next getter is called.
        ExpectSlotsMatchEntries(GetIMGUIScriptingClasses(), entries, count, "KolviEngine.IMGUIModule.dll");
        entries = GetUIScriptingClassEntries(&count);
        ExpectSlotsMatchEntries(GetUIScriptingClasses(), entries, count, "KolviEngine.UIModule.dll");
        entries = GetTextRenderingScriptingClassEntries(&count);
        ExpectSlotsMatchEntries(GetTextRenderingScriptingClasses(), entries, count,
                                "KolviEngine.TextRenderingModule.dll");
        // Null slots can match null lookups in the helper, so these two checks make sure that real
        // classes were found.
        EXPECT_NE(GetIMGUIScriptingClasses().gUIStyle, nullptr);
        EXPECT_NE(GetTextRenderingScriptingClasses().textGenerator, nullptr);
        // A logged entry whose lookup failed would have posted an error, so an empty log shows
        // that the misses, if any, were quiet ones.
        EXPECT_EQ(Logs().size(), 0u);
    }

    TEST_F(GUIModulesTest, WrappersPassTheirArgumentsInOrder)
    {
        // One row per wrapper: a label for the trace, the call, and the exact event text it must
        // leave. The calls are lambdas without captures, which convert to plain function pointers
        // and let the wrappers' default exception argument apply.
        struct Case
        {
            const char* name;
            void (*call)();
            const char* expected;
        };
        const Case cases[] = {
            {"MakeMasterEventCurrent", [] { InvokeEventMakeMasterEventCurrent(2); }, "GUI.MakeMasterEventCurrent:2"},
            {"CallWindowDelegate",
             [] { InvokeGUICallWindowDelegate(nullptr, 5, 9, nullptr, 1, 320.0f, 200.0f, nullptr); },
             "GUI.CallWindowDelegate:5,9,1,320x200"},
            {"BeginGUI", [] { InvokeGUIUtilityBeginGUI(1, 42, 0); }, "GUI.BeginGUI:1,42,0"},
            {"EndGUI", [] { InvokeGUIUtilityEndGUI(1); }, "GUI.EndGUI:1"},
            {"MarkGUIChanged", [] { InvokeGUIUtilityMarkGUIChanged(); }, "GUI.MarkGUIChanged"},
            {"RemoveCapture", [] { InvokeGUIUtilityRemoveCapture(); }, "GUI.RemoveCapture"},
            {"SendWillRenderCanvases", [] { InvokeCanvasSendWillRenderCanvases(); }, "GUI.SendWillRenderCanvases"},
            {"TextureRebuilt",
             []
             {
                 // The rebuild event is static and would keep this delegate after the case, so it
                 // is set just before the call and put back to null right after it.
                 KolviEngine::Font::textureRebuilt = xk::MakeDelegate<System::Action1<xk::Ref<KolviEngine::Font>>>(
                     [](xk::Ref<KolviEngine::Font> font) {
                         // The handler must cope with a null font, because null is what the
                         // wrapper is given here; the text shows that it arrived as null.
                         TestScriptEvents().push_back(font.raw() ? "GUI.TextureRebuilt:font"
                                                                 : "GUI.TextureRebuilt:null");
                     });
                 InvokeFontTextureRebuilt(nullptr);
                 KolviEngine::Font::textureRebuilt = nullptr;
             },
             "GUI.TextureRebuilt:null"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Without this the joined text would also hold the events of the rows before.
            TestScriptEvents().clear();
            c.call();
            // The numbers in a row differ where order matters: window 5, second 9, flag 1, width
            // 320 and height 200 must come out as "5,9,1,320x200", so two swapped integers or
            // floats would change the text. The null object arguments do not appear in it.
            EXPECT_EQ(TestScriptEventsJoined(), c.expected);
        }
        EXPECT_EQ(Logs().size(), 0u);
    }

    TEST_F(GUIModulesTest, ExceptionGoesToTheCallersSlotOrIsLogged)
    {
        // With a slot: stored there, not logged.
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(InvokeGUIUtilityTakeCapture(&exception), nullptr);
        EXPECT_STREQ(ExceptionClass(exception), "InvalidOperationException");
        EXPECT_EQ(CountExceptionLogs(), 0);
        // Without: logged once by the invocation.
        EXPECT_EQ(InvokeGUIUtilityTakeCapture(), nullptr);
        // The count was 0 after the call with a slot, so this 1 belongs to the second call alone.
        EXPECT_EQ(CountExceptionLogs(), 1);
        // A slot is cleared by a call that raises nothing.
        InvokeGUIUtilityMarkGUIChanged(&exception);
        // The slot still held the first call's exception, so null here proves that a successful
        // call writes it too.
        EXPECT_EQ(exception, nullptr);
    }

    TEST_F(GUIModulesTest, BooleanAndIntegerResultsAreFalseAndZeroWhenTheCallRaised)
    {
        // These two exceptions are arguments for the managed method to judge; creating them raises
        // nothing.
        ScriptingExceptionPtr thrown = Scripting::CreateInvalidOperationException("boom");
        ScriptingExceptionPtr other = Scripting::CreateArgumentException("boom");
        EXPECT_TRUE(InvokeGUIUtilityEndGUIFromException(thrown));
        EXPECT_FALSE(InvokeGUIUtilityEndGUIFromException(other));

        ScriptingExceptionPtr exception = nullptr;
        // A normal answer of 7 comes through unchanged and leaves the slot null, which separates
        // it from the failing query next.
        EXPECT_EQ(InvokeGUITargetAttributeGetGUITargetAttrValue(TypeOfTestClass("QueryBase"), "OnGUI", &exception), 7);
        EXPECT_EQ(exception, nullptr);
        // This query raises, so the result is 0 and only the filled slot distinguishes it from a
        // genuine answer of 0.
        EXPECT_EQ(InvokeGUITargetAttributeGetGUITargetAttrValue(TypeOfTestClass("QueryDerived"), "OnGUI", &exception),
                  0);
        EXPECT_STREQ(ExceptionClass(exception), "InvalidOperationException");
    }

    TEST_F(GUIModulesTest, GUITargetValueFallsBackToOneForNullMinusOneOrRaise)
    {
        // Null gives 1 without a query, QueryBase answers 7 and keeps it, QueryOther covers the
        // answer -1, and QueryDerived raises; the last two both end as 1.
        const struct
        {
            const char* behaviour;
            int32_t expected;
        } cases[] = {
            {nullptr, 1},
            {"QueryBase", 7},
            {"QueryOther", 1},
            {"QueryDerived", 1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.behaviour ? c.behaviour : "null");
            // The null row must not reach the class lookup, which needs a name.
            EXPECT_EQ(GetGUITargetValueOfBehaviourType(c.behaviour ? TypeOfTestClass(c.behaviour) : nullptr),
                      c.expected);
        }
        // The null row runs first, yet the first event is QueryBase's, so a null type never
        // reached the managed query.
        EXPECT_STREQ(TestScriptEvents().front().c_str(), "GUI.GetGUITargetAttrValue:QueryBase,OnGUI");
        // The raise of QueryDerived was swallowed: it became the value 1 and left no exception
        // log.
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(GUIModulesTest, MissingMethodSkipsTheCallAndReportsItOncePerMethod)
    {
        // Reported once per process: each run of the test asks for names of its own.
        static int s_Run = 0;
        ++s_Run;
        const std::string method = "KolviEngine.Missing::Method" + std::to_string(s_Run);
        const std::string otherMethod = "KolviEngine.Missing::Other" + std::to_string(s_Run);
        for (int round = 0; round < 3; ++round)
        {
            // The slot starts with a non-null dummy that is never dereferenced, so finding null
            // afterwards proves that even a skipped call clears it.
            ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(0x1);
            ModuleMethodInvocation call(nullptr, method.c_str());
            // Arguments may be added although there is no method; they are simply not used.
            call.Arguments().AddInt(round);
            EXPECT_FALSE(call.InvokeReturningBool(&exception));
            EXPECT_EQ(exception, nullptr);
            ModuleMethodInvocation other(nullptr, otherMethod.c_str());
            EXPECT_EQ(other.InvokeReturningInt(), 0);
            EXPECT_EQ(other.Invoke(), nullptr);
        }
        // Three rounds skip the first method 3 times and the second 6 times, with two calls a
        // round, yet each name is reported once.
        EXPECT_EQ(CountLogsContaining(method.c_str()), 1);
        EXPECT_EQ(CountLogsContaining(otherMethod.c_str()), 1);
        // The plain invocation record calls nothing either.
        ScriptingInvocation invocation(static_cast<ScriptingMethodPtr>(nullptr));
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        EXPECT_EQ(exception, nullptr);
    }

    TEST_F(GUIModulesTest, ProxiesFollowTheClearAndRebuildPasses)
    {
        // The pointers are fetched once and read again after the clear and the rebuild, so the
        // passes must update the proxies in place and not replace them.
        const Scripting::ManagedClassProxy* content =
            Scripting::FindGUIModulesManagedProxy("::Scripting::KolviEngine::GUIContentProxy");
        const Scripting::ManagedClassProxy* vertex =
            Scripting::FindGUIModulesManagedProxy("::Scripting::KolviEngine::UIVertexProxy");
        const Scripting::ManagedClassProxy* glyph = Scripting::FindGUIModulesManagedProxy(
            "::Scripting::KolviEngine::TextCore::LowLevel::GlyphValueRecordProxy");
        ASSERT_NE(content, nullptr);
        ASSERT_NE(vertex, nullptr);
        const Scripting::ManagedClassProxy* yoga =
            Scripting::FindGUIModulesManagedProxy("::Scripting::KolviEngine::Yoga::NativeProxy");
        ASSERT_NE(glyph, nullptr);
        ASSERT_NE(yoga, nullptr);
        // Elements of a value type's empty array are given size 1, those of a reference type the
        // size of a pointer.
        EXPECT_EQ(vertex->elementSize, 1);
        EXPECT_EQ(content->elementSize, int(sizeof(void*)));

        // Run before the clear and again after the rebuild. It reads the class handle anew each
        // time, because the rebuild looks it up afresh.
        auto expectFilled = [&]
        {
            EXPECT_NE(content->klass, nullptr);
            EXPECT_NE(content->array.Resolve(), nullptr);
            const Scripting::GUIContentProxyFields& fields = Scripting::GetGUIContentProxyFields();
            ScriptingClassPtr klass = content->klass;
            // The cached offsets are compared with what the backend reports for the same fields,
            // not with fixed numbers, so a change of object layout does not break the test.
            EXPECT_EQ(fields.text.offset, ScriptingFieldGetOffset(ScriptingClassGetField(klass, "m_Text")));
            EXPECT_EQ(fields.image.offset, ScriptingFieldGetOffset(ScriptingClassGetField(klass, "m_Image")));
            EXPECT_EQ(fields.tooltip.offset, ScriptingFieldGetOffset(ScriptingClassGetField(klass, "m_Tooltip")));
            // The cached name lacks the "m_" prefix that the managed field itself carries.
            EXPECT_STREQ(fields.text.name, "Text");
            EXPECT_NE(Scripting::GetGUIStyleProxyClass(), nullptr);
            // The engine's text images give UIVertex and the font engine's records; modules nobody
            // gives leave their proxies empty.
            EXPECT_NE(vertex->klass, nullptr);
            EXPECT_NE(glyph->klass, nullptr);
            EXPECT_EQ(yoga->klass, nullptr);
        };
        expectFilled();

        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        ClearScriptingClasses(common);
        EXPECT_EQ(content->klass, nullptr);
        // The array handle must be given up along with the class; a strong handle left behind
        // would keep the old array alive.
        EXPECT_EQ(content->array.GetHandle(), ScriptingGCHandle::kInvalid);
        // A cleared field has offset -1, since 0 could be read as a real position.
        EXPECT_EQ(Scripting::GetGUIContentProxyFields().text.offset, -1);
        EXPECT_EQ(Scripting::GetGUIContentProxyFields().tooltip.field, nullptr);
        EXPECT_EQ(Scripting::GetGUIStyleProxyClass(), nullptr);
        // Besides being tested, the rebuild restores the shared classes for whatever runs next.
        RebuildScriptingClasses(common, 0);
        expectFilled();
        // The proxy whose module is absent was looked up again by the rebuild, and that miss must
        // stay silent.
        EXPECT_EQ(Logs().size(), 0u);
    }

    // Every proxy of the font engine's records names a class its image has.
    TEST_F(GUIModulesTest, TheFontEngineImageFillsEveryProxyOfItsRecords)
    {
        size_t count = 0;
        const Scripting::ModuleClassProxy* proxies = Scripting::GetGUIModulesManagedProxies(&count);
        int found = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test: "KolviEngine.TextCore.LowLevel" passes and "KolviEngine" does not.
            if (std::string(proxy.ns).rfind("KolviEngine.TextCore", 0) != 0)
                continue;
            ++found;
            EXPECT_NE(proxy.klass, nullptr) << proxy.ns << "." << proxy.className;
        }
        // If the prefix matched nothing, the loop would check nothing and pass; the fixed count
        // rules that out and must change when such a proxy is added or removed.
        EXPECT_EQ(found, 11);
    }

    TEST_F(GUIModulesTest, ProxyRegistrationNamesFollowTheNamespaces)
    {
        size_t count = 0;
        const Scripting::ModuleClassProxy* proxies = Scripting::GetGUIModulesManagedProxies(&count);
        EXPECT_EQ(count, 33u);
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            // For namespace "KolviEngine.TextCore.LowLevel" and class "GlyphValueRecord" the
            // result is "::Scripting::KolviEngine::TextCore::LowLevel::GlyphValueRecordProxy",
            // once the loop has turned each dot into "::". The inserted text has no dot, so the
            // loop ends.
            std::string expected = std::string("::Scripting::") + proxy.ns + "::" + proxy.className + "Proxy";
            for (size_t at = expected.find('.'); at != std::string::npos; at = expected.find('.'))
                expected.replace(at, 1, "::");
            EXPECT_EQ(proxy.registrationName, expected);
        }
    }

    TEST_F(GUIModulesTest, CoreWrappersReachTheCoreModule)
    {
        // The managed debug handler answers false when no custom handler is installed; an
        // exception of the synchronization context is logged without a slot.
        ScriptingExceptionPtr thrown = Scripting::CreateInvalidOperationException("x");
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_FALSE(InvokeDebugCallOverridenDebugHandler(thrown, nullptr, &exception));
        // A raise would also give false, so the null slot is what shows that false was an answer.
        EXPECT_EQ(exception, nullptr);
        InvokeKolviSynchronizationContextExecuteTasks(&exception);
        EXPECT_EQ(exception, nullptr);
    }

} // namespace

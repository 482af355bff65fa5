// Scripts reading the remote settings: KolviEngine.RemoteSettings' getters called as managed
// methods, through their internal calls, over a "prefs" relay attached to a configuration
// store that received a configuration text (no analytics core runs).

#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"
#include "Modules/KolviAnalytics/CoreStats/RemoteSettingsRelay.h"
#include "Modules/KolviAnalytics/RemoteSettingsBindings.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>
#include <vector>

using namespace KolviEngine::Analytics;

namespace
{
    // Each test owns a fresh configuration store and a relay for its "prefs" section, and the
    // managed getters reach both through the relay installed with SetScriptRemoteSettingsRelay.
    // Configure feeds the store, Call and GetObject invoke the script methods by reflection, and
    // Unboxed and PrefsTextOf turn the results into values that can be compared.
    class RemoteSettingsScripts : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            RegisterConfigTreeReadSerialization();
            RegisterRemoteSettingsInternalCalls();
            ScriptingTest::SetUpTestSuite();
            // The traits are created only when the lookup finds none for this backend and field
            // filter, so an entry that is already there is not made a second time.
            if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, kTransferAllFields}) ==
                nullptr)
                CreateConfigTreeReadTraitsCache();
        }
        static void TearDownTestSuite()
        {
            // The base suite is taken down first and the serialization registration after it, the
            // reverse of SetUpTestSuite.
            ScriptingTest::TearDownTestSuite();
            UnregisterConfigTreeReadSerialization();
            SerializationCache::Clear();
        }
        void SetUp() override
        {
            ScriptingTest::SetUp();
            m_Class = LookupScriptingClass("KolviEngine.KolviAnalyticsModule.dll", "KolviEngine", "RemoteSettings");
            ASSERT_NE(m_Class, nullptr);
            m_Store = AnalyticsConfigStore::Create();
            // The relay is attached to the store before it is installed for scripts, so a getter
            // never meets a relay without a store in these tests.
            m_Relay.Attach(m_Store);
            SetScriptRemoteSettingsRelay(&m_Relay);
        }
        void TearDown() override
        {
            // Undone in the reverse order of SetUp. The relay is a member of the fixture, so the
            // pointer scripts use has to be cleared before the relay is detached and the fixture
            // goes away.
            SetScriptRemoteSettingsRelay(nullptr);
            m_Relay.Detach();
            m_Store->Release();
            GetBackgroundJobQueue().RunQueuedCallbacks();
            ScriptingTest::TearDown();
        }

        // The flags and the code are the same for every configuration, so the tests differ only in
        // the text they send.
        void Configure(const char* text) { m_Store->OnConfigText(text, true, true, 200); }

        // A static method of RemoteSettings called as a script calls it.
        ScriptingObjectPtr Call(const char* method, std::initializer_list<const char*> strings,
                                ScriptingExceptionPtr* exception = nullptr, int32_t extraInt = INT32_MIN)
        {
            // The overload is picked by argument count alone. INT32_MIN means that no integer was
            // given: GetInt with "speed" looks for one parameter, and with "missing" and 9 for 1 +
            // 1 = 2. INT32_MIN itself therefore cannot be passed as a fallback.
            const int count = int(strings.size()) + (extraInt != INT32_MIN ? 1 : 0);
            ScriptingMethodPtr m = ScriptingClassFindMethodByName(m_Class, method, count);
            EXPECT_NE(m, nullptr) << method;
            if (m == nullptr)
                return nullptr;
            ScriptingInvocation invocation(m);
            // Strings go in before the integer because the getters take the key first and the
            // fallback last.
            for (const char* s : strings)
                invocation.Arguments().AddString(s);
            if (extraInt != INT32_MIN)
                invocation.Arguments().AddInt(extraInt);
            ScriptingExceptionPtr local = nullptr;
            // A caller that passes its own exception slot judges the outcome itself. Otherwise the
            // local slot must still be null after the call, or the test fails with the method's
            // name.
            ScriptingObjectPtr result = invocation.Invoke(exception != nullptr ? exception : &local);
            EXPECT_TRUE(exception != nullptr || local == nullptr) << method;
            return result;
        }
        template <class T> static T Unboxed(ScriptingObjectPtr boxed)
        {
            T value{};
            // The value's bytes are read from 16 bytes into the boxed object. With no object the
            // zero-initialised value is returned, so a failed call ends in a failed comparison
            // wherever the expected value is not zero.
            if (boxed != nullptr)
                std::memcpy(&value, static_cast<char*>(boxed) + 16, sizeof(T));
            return value;
        }
        static core::string PrefsTextOf(ScriptingObjectPtr string)
        {
            // A null string gets a text of its own, so it cannot pass for an empty one in a
            // comparison.
            return string ? ScriptingStringToCoreString(string) : core::string("<null>");
        }
        ScriptingObjectPtr GetObject(const char* className, const char* key)
        {
            // This does not go through Call, which can pass only strings and one integer, while
            // this overload takes a type object before the key.
            ScriptingMethodPtr m = ScriptingClassFindMethodByName(m_Class, "GetObject", 2);
            EXPECT_NE(m, nullptr);
            ScriptingInvocation invocation(m);
            invocation.Arguments().AddObject(ScriptingClassGetTypeObject(JsonTestClass(className)));
            invocation.Arguments().AddString(key);
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr result = invocation.Invoke(&exception);
            EXPECT_EQ(exception, nullptr);
            return result;
        }

        ScriptingClassPtr m_Class = nullptr;
        AnalyticsConfigStore* m_Store = nullptr;
        RemoteSettingsRelay m_Relay{"prefs", nullptr};
    };

    template <class T> T& PrefsMemberOf(ScriptingObjectPtr object, const char* name)
    {
        // The field is looked up by name in the object's own class and reached by its offset from
        // the start of the object. T must match the field's managed type, with ScriptingObjectPtr
        // for a reference field. An unknown name fails the expectation and yields a static dummy,
        // so the returned reference still refers to something.
        ScriptingFieldPtr field = ScriptingClassGetField(ScriptingObjectGetClass(object), name);
        EXPECT_NE(field, nullptr) << name;
        static T s_Missing{};
        return field ? *reinterpret_cast<T*>(static_cast<char*>(object) + ScriptingFieldGetOffset(field)) : s_Missing;
    }

    TEST_F(RemoteSettingsScripts, GettersReadThePrefsSectionWithTheReadersConversions)
    {
        Configure(R"({"connect": {"enabled": true}, "prefs": {"greeting": "hello", "speed": 4, "ratio": 0.5,
        "on": true, "big": 5000000000, "nested": {"a": 3, "b": "x"}}})");

        EXPECT_EQ(PrefsTextOf(Call("GetString", {"greeting"})), "hello");
        EXPECT_EQ(PrefsTextOf(Call("GetString", {"missing", "fallback"})), "fallback");
        EXPECT_EQ(PrefsTextOf(Call("GetString", {"missing"})), "");
        EXPECT_EQ(PrefsTextOf(Call("GetString", {"speed", "fallback"})), ""); // a number is no text
        EXPECT_EQ(Unboxed<int32_t>(Call("GetInt", {"speed"})), 4);
        EXPECT_EQ(Unboxed<int32_t>(Call("GetInt", {"missing"}, nullptr, 9)), 9);
        // The fallback 9 is used for a missing key only. "greeting" exists but holds text, so the
        // result is 0.
        EXPECT_EQ(Unboxed<int32_t>(Call("GetInt", {"greeting"}, nullptr, 9)), 0);
        // 5000000000 does not fit in 32 bits, so a getter that narrowed the value on its way would
        // fail here.
        EXPECT_EQ(Unboxed<int64_t>(Call("GetLong", {"big"})), 5000000000);
        EXPECT_EQ(Unboxed<float>(Call("GetFloat", {"ratio"})), 0.5f);
        EXPECT_EQ(Unboxed<uint8_t>(Call("GetBool", {"on"})), 1);
        EXPECT_EQ(Unboxed<uint8_t>(Call("HasKey", {"nested"})), 1);
        EXPECT_EQ(Unboxed<uint8_t>(Call("HasKey", {"connect"})), 0); // other sections stay out of reach
        // greeting, speed, ratio, on, big and nested make six. The members inside "nested" are not
        // counted.
        EXPECT_EQ(Unboxed<int32_t>(Call("GetCount", {})), 6);

        ScriptingObjectPtr keys = Call("GetKeys", {});
        ASSERT_NE(keys, nullptr);
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(keys)), 6);
        // "big" stands fifth in the text but first in the array, where alphabetical order puts it.
        EXPECT_EQ(PrefsTextOf(*ScriptingArrayElementPtrRef(keys, 0)), "big");

        // A later configuration replaces what the getters see.
        Configure(R"({"prefs": {"greeting": "bye"}})");
        EXPECT_EQ(PrefsTextOf(Call("GetString", {"greeting"})), "bye");
        // The new section replaces the old one instead of being merged into it: the count falls
        // from 6 to 1.
        EXPECT_EQ(Unboxed<int32_t>(Call("GetCount", {})), 1);
    }

    TEST_F(RemoteSettingsScripts, GetObjectFillsANewObjectFromAMemberOrTheWholeSection)
    {
        Configure(R"({"prefs": {"a": 11, "nested": {"a": 3, "b": "x"}, "plain": 5}})");
        ScriptingObjectPtr nested = GetObject("JsonInner", "nested");
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(PrefsMemberOf<int32_t>(nested, "a"), 3);
        EXPECT_EQ(PrefsTextOf(PrefsMemberOf<ScriptingObjectPtr>(nested, "b")), "x");

        ScriptingObjectPtr whole = GetObject("JsonInner", "");
        ASSERT_NE(whole, nullptr);
        // 11 is the section's own "a". The one inside "nested" is 3, so this object was filled
        // from the whole section.
        EXPECT_EQ(PrefsMemberOf<int32_t>(whole, "a"), 11);

        ScriptingObjectPtr plain = GetObject("JsonInner", "plain"); // no members: the constructor's values
        ASSERT_NE(plain, nullptr);
        // The key exists, so an object is made, but the number 5 has no members to fill it from
        // and "a" keeps 7. A key that does not exist gives null instead, as the next call shows.
        EXPECT_EQ(PrefsMemberOf<int32_t>(plain, "a"), 7);
        EXPECT_EQ(GetObject("JsonInner", "missing"), nullptr);

        // Invoked by hand because the GetObject helper expects that no exception is raised.
        ScriptingMethodPtr m = ScriptingClassFindMethodByName(m_Class, "GetObject", 2);
        ScriptingInvocation invocation(m);
        invocation.Arguments().AddObject(nullptr);
        invocation.Arguments().AddString("nested");
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_NE(exception, nullptr); // ArgumentNullException("type")
    }

    TEST_F(RemoteSettingsScripts, BeforeAnyConfigurationEveryKeyIsMissing)
    {
        // The relay is attached, but its store has not received any text yet.
        EXPECT_EQ(Unboxed<int32_t>(Call("GetCount", {})), 0);
        EXPECT_EQ(Unboxed<int32_t>(Call("GetInt", {"speed"}, nullptr, 3)), 3);
        Configure(R"({"connect": {}})");
        // A configuration has arrived now, but it has no "prefs" section, so keys are still
        // missing.
        EXPECT_EQ(Unboxed<uint8_t>(Call("HasKey", {"speed"})), 0);

        // Without a relay of its own and without an analytics core, nothing is read either.
        SetScriptRemoteSettingsRelay(nullptr);
        EXPECT_EQ(PrefsTextOf(Call("GetString", {"greeting", "none"})), "none");
        // Puts back the state SetUp left, which TearDown then takes apart as usual.
        SetScriptRemoteSettingsRelay(&m_Relay);
    }

} // namespace

// The shared pieces of bindings: argument holders, the string marshaller, array views and
// output arrays, the instance checks and the exception slot, used in the binding shape
// that every hand-written internal call follows.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bindings_marshalling_tests
{
    // "<class>: <message>" of a created exception.
    std::string Describe(ScriptingExceptionPtr exception)
    {
        // Null gives an empty text, so a table row that expects no exception can compare against
        // "" like any other row.
        if (exception == nullptr)
            return "";
        // The message is read through the managed getter. An exception raised by the getter itself
        // lands in `none` and is ignored.
        ScriptingInvocation message(exception, "get_Message");
        ScriptingExceptionPtr none = nullptr;
        return std::string(ScriptingClassGetName(ScriptingObjectGetClass(exception))) + ": " +
               ScriptingStringToCoreString(message.Invoke(&none)).c_str();
    }

    // Each value is written straight to its element's address, so the result is a plain int32
    // array of the same length. An empty list gives an array of length 0.
    ScriptingArrayPtr IntArray(const std::vector<int32_t>& values)
    {
        ScriptingArrayPtr array =
            ScriptingArrayNew(GetCommonScriptingClasses()->int32, int(sizeof(int32_t)), int64_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            *static_cast<int32_t*>(ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(int32_t)))) = values[i];
        return array;
    }

    // Copies the managed elements out, so that a whole array can be compared in one expectation
    // and printed when it differs.
    std::vector<int32_t> Ints(ScriptingArrayPtr array)
    {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < ScriptingArrayLength(array); ++i)
            values.push_back(*static_cast<int32_t*>(ScriptingArrayElementPtr(array, i, int32_t(sizeof(int32_t)))));
        return values;
    }

    // An engine function that can fail: it reads the converted text and reports through the
    // exception slot when asked to.
    int64_t g_StringBytesSeenByTheEngine = 0;
    // Returns the length in bytes even when it fails; the caller tells the two outcomes apart by
    // the slot, not by the result.
    int32_t EngineFunction(const core::string& text, bool fail, ScriptingExceptionPtr* exception)
    {
        // Counted while the binding's marshaller still holds the converted text, so the figure
        // includes it.
        g_StringBytesSeenByTheEngine = MemoryManager::GetAllocatedBytes(kMemString);
        if (fail)
            *exception = Scripting::CreateArgumentException("refused: %s", text.c_str());
        return int32_t(text.size());
    }

    // A binding in the shape every internal call follows (holders, checks, conversion, call,
    // temporaries released, then the raise).
    int32_t Binding(ScriptingObjectPtr self_, ScriptingStringPtr text_, int32_t fail)
    {
        // The slot and the result stand outside the inner block because both are still needed
        // after the holders are gone.
        Marshalling::ExceptionSlot exception;
        int32_t result = 0;
        {
            ScriptingReferenceWrapper self(self_);
            Marshalling::StringMarshaller text(text_);
            // A null instance fills the slot, so text.Get() below is never reached and the string
            // is not converted at all.
            GameObject* go = Marshalling::GetThisOrSetException<GameObject>(self, exception);
            if (!exception && go != nullptr)
                result = EngineFunction(text.Get(), fail != 0, &exception.slot);
        }
        // By now the inner block has ended and the marshaller has freed its text. Raised inside
        // the block, the exception would leave while the text was still allocated.
        exception.RaiseIfSet();
        return result;
    }

    // Adds nothing to ScriptingTest; it gives these tests a suite name of their own.
    class BindingsMarshallingTest : public ScriptingTest
    {
    };

    // Checks the string path in both directions: one argument through StringMarshaller, then whole
    // arrays through StringArrayToVector and VectorToStringArray.
    TEST_F(BindingsMarshallingTest, StringsConvertOnceAndNullIsEmpty)
    {
        struct Case
        {
            // nullptr stands for a null managed string, which must stay distinct from the empty
            // one: both convert to "", but only the first answers true to IsNull.
            const char* managed;
            const char* engine;
        };
        // The last row's literals are split before the final "e" because a hex escape takes in
        // every hex digit that follows, and "e" is one.
        const Case cases[] = {{nullptr, ""},
                              {"", ""},
                              {"plain", "plain"},
                              {"gr\xC3\xBC\xC3\x9F"
                               "e",
                               "gr\xC3\xBC\xC3\x9F"
                               "e"}};
        for (const Case& c : cases)
        {
            Marshalling::StringMarshaller text(c.managed != nullptr ? ScriptingStringNew(c.managed) : nullptr);
            EXPECT_EQ(text.IsNull(), c.managed == nullptr);
            EXPECT_STREQ(text.Get().c_str(), c.engine);
            // Equal addresses show that Get hands out the marshaller's own text and not a fresh
            // copy for each call.
            EXPECT_EQ(&text.Get(), &text.Get()) << "one conversion, one engine string";
        }
        // Slot 1 is left unset on purpose: it is the null element that must become an empty string
        // without shortening the vector.
        ScriptingArrayPtr strings = ScriptingArrayNew(GetCommonScriptingClasses()->string, int(sizeof(void*)), 3);
        ScriptingArraySetRef(strings, 0, ScriptingStringNew("a"));
        ScriptingArraySetRef(strings, 2, ScriptingStringNew("c"));
        const std::vector<core::string> vector = Marshalling::StringArrayToVector(strings);
        ASSERT_EQ(vector.size(), 3u);
        EXPECT_STREQ(vector[1].c_str(), "") << "a null element is an empty string";
        ScriptingArrayPtr back = Marshalling::VectorToStringArray(vector);
        ASSERT_EQ(ScriptingArrayLength(back), 3);
        EXPECT_STREQ(ScriptingStringToCoreString(*ScriptingArrayElementPtrRef(back, 2)).c_str(), "c");
        EXPECT_TRUE(Marshalling::StringArrayToVector(nullptr).empty());
    }

    // Covers the two ways an engine function can fill an output array: through the view, where
    // nothing needs copying, or by replacing the storage, where the destructor copies back.
    TEST_F(BindingsMarshallingTest, ArraysAreReadInPlaceAndCopiedBackOnlyWhenMoved)
    {
        ScriptingArrayPtr managed = IntArray({1, 2, 3});
        dynamic_array<int32_t> view = Marshalling::ArrayView<int32_t>(managed);
        ASSERT_EQ(view.size(), 3u);
        EXPECT_EQ(static_cast<void*>(view.data()), ScriptingArrayElementPtr(managed, 0, int32_t(sizeof(int32_t))));
        // CopyBack relies on this flag: a temporary that does not own its data is taken as written
        // in place and is not copied.
        EXPECT_FALSE(view.owns_data());
        EXPECT_TRUE(Marshalling::ArrayView<int32_t>(nullptr).empty());

        struct Case
        {
            const char* name;
            std::vector<int32_t> engineResult; // empty: written in place
            bool elementClass;
            std::vector<int32_t> managedAfter;
            const char* thrown;
        };
        // With three managed elements, a result of five copies min(5, 3) = 3 of them, giving 4, 5,
        // 6. A result of one copies a single element and leaves 2 and 3 as they were. Without an
        // element class CopyBack returns at once, so the target keeps 1, 2, 3.
        const Case cases[] = {
            {"written in place", {}, true, {7, 8, 9}, ""},
            {"moved, copied back as far as the managed array reaches", {4, 5, 6, 7, 8}, true, {4, 5, 6}, ""},
            {"moved and shorter", {4}, true, {4, 2, 3}, ""},
            {"no element class",
             {4, 5, 6},
             false,
             {1, 2, 3},
             "ArgumentException: Cannot unmarshal. No scripting class type for element!"},
        };
        for (const Case& c : cases)
        {
            ScriptingArrayPtr target = IntArray({1, 2, 3});
            Marshalling::ExceptionSlot exception;
            {
                // The marshaller lives in a block of its own because the copy back happens in its
                // destructor; the target can be checked only after the block closes.
                Marshalling::OutArrayMarshaller<int32_t> out(
                    target, c.elementClass ? GetCommonScriptingClasses()->int32 : nullptr, exception);
                if (c.engineResult.empty())
                {
                    EXPECT_EQ(static_cast<void*>(out.Get().data()),
                              ScriptingArrayElementPtr(target, 0, int32_t(sizeof(int32_t))))
                        << c.name;
                    for (size_t i = 0; i < out.Get().size(); ++i)
                        out.Get()[i] = int32_t(7 + i);
                }
                else
                {
                    // The assignment has to leave the temporary with storage of its own. Were the
                    // values written through the view, the row without an element class would find
                    // 4, 5, 6 in the target instead of 1, 2, 3.
                    dynamic_array<int32_t> moved(kMemDynamicArray);
                    for (int32_t v : c.engineResult)
                        moved.push_back(v);
                    out.Get() = moved;
                }
            }
            EXPECT_EQ(Ints(target), c.managedAfter) << c.name;
            EXPECT_EQ(Describe(exception.slot), c.thrown) << c.name;
        }
    }

    // Uses one live, one null and one unconnected wrapper against the instance check, then the
    // unconnected one against the peer check.
    TEST_F(BindingsMarshallingTest, InstanceChecksFillTheSlotForNullDestroyedAndPeerlessObjects)
    {
        GameObject* go = GameObjectUtility::CreateGameObject("Target", "Transform", nullptr);
        ScriptingObjectPtr live = Scripting::GetManagedWrapperForObject(go);
        ASSERT_NE(live, nullptr);
        // A wrapper that was never connected to an engine object has no cached pointer, which is
        // also the state ReleaseWrapper leaves behind.
        ScriptingObjectPtr destroyed = ScriptingObjectNew(ScriptingObjectGetClass(live));
        struct Case
        {
            const char* name;
            ScriptingObjectPtr wrapper;
            const char* thrown;
        };
        const Case cases[] = {
            {"live", live, ""},
            {"null", nullptr, "NullReferenceException: "},
            {"no engine object", destroyed, "NullReferenceException: "},
        };
        for (const Case& c : cases)
        {
            Marshalling::ExceptionSlot exception;
            ScriptingReferenceWrapper self(c.wrapper);
            Marshalling::GetThisOrSetException<GameObject>(self, exception);
            std::string text = Describe(exception.slot);
            // Keeps the class name and the ": " after it. For an empty text find gives npos, npos
            // + 2 wraps round to 1, and substr(0, 1) of an empty string is still empty, so the
            // live row works too.
            EXPECT_EQ(text.substr(0, text.find(':') + 2), c.thrown) << c.name;
        }
        Marshalling::ExceptionSlot peer;
        Marshalling::GetPeerOrSetException(destroyed, "_kolvi_self", peer);
        // Only the parameter name is looked for, so the rest of the message may change freely.
        EXPECT_NE(Describe(peer.slot).find("_kolvi_self"), std::string::npos);
        GameObjectUtility::DestroyObjectHighLevel(go);
    }

    // Runs the same binding three times: a success, a failure reported by the engine function, and
    // a call on an instance whose engine object is gone. After each one the string label must be
    // back at its starting count.
    TEST_F(BindingsMarshallingTest, ADestroyedInstanceRaisesNullReferenceAndTemporariesGoBeforeTheRaise)
    {
        GameObject* go = GameObjectUtility::CreateGameObject("Target", "Transform", nullptr);
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(go);
        // Long enough to live on the heap under the string label.
        ScriptingStringPtr text = ScriptingStringNew(std::string(200, 'x').c_str());
        // Taken after the managed string exists, so that only what the binding itself allocates
        // can move the count.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemString);

        EXPECT_EQ(Binding(wrapper, text, 0), 200);
        EXPECT_GT(g_StringBytesSeenByTheEngine, before) << "the engine function saw the converted text";
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemString), before);

        std::string thrown;
        try
        {
            Binding(wrapper, text, 1);
        }
        catch (const xk::ThrownBase& raised)
        {
            // Nothing of the binding is left when the exception reaches its caller.
            EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemString), before);
            // The thrown object carries the managed exception as its header; it is described
            // inside the handler, while `raised` is still valid.
            thrown = Describe(static_cast<ScriptingExceptionPtr>(raised.header()));
        }
        EXPECT_EQ(thrown.substr(0, thrown.find(':')), "ArgumentException");

        GameObjectUtility::DestroyObjectHighLevel(go);
        thrown.clear();
        // No byte count is negative, so -1 survives only if EngineFunction did not run.
        g_StringBytesSeenByTheEngine = -1;
        try
        {
            Binding(wrapper, text, 0);
        }
        catch (const xk::ThrownBase& raised)
        {
            thrown = Describe(static_cast<ScriptingExceptionPtr>(raised.header()));
        }
        EXPECT_EQ(thrown, "NullReferenceException: ") << "the same as a call on null";
        EXPECT_EQ(g_StringBytesSeenByTheEngine, -1) << "the engine is not called";
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemString), before);
    }
} // namespace bindings_marshalling_tests

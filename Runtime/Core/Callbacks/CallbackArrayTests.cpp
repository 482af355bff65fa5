/*
 * Tests CallbackArray with small functions that write down their own call, then compares that
 * record with the expected order. The callbacks are plain functions, so they reach the test
 * through globals: g_Calls, g_Order, g_Sum and g_Errors collect results, and g_Array points at the
 * array under test for callbacks that change it in mid-pass. The fixture resets the globals it
 * relies on before each test, while the tests without it set up their own. The cases cover order,
 * removal and registration inside and outside a pass, the entry limit and storage growth.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_Calls;
    // Must be set before a pass that runs a callback which edits the array, since those callbacks
    // dereference it without a check.
    CallbackArray* g_Array = nullptr;

    void A()
    {
        g_Calls.push_back("A");
    }
    void B()
    {
        g_Calls.push_back("B");
    }
    void C()
    {
        g_Calls.push_back("C");
    }
    void WithData(const void* userData)
    {
        g_Calls.push_back(static_cast<const char*>(userData));
    }

    // Removes itself and the entry after it while the array runs.
    void RemoveSelfAndC()
    {
        g_Calls.push_back("R");
        g_Array->Unregister(RemoveSelfAndC);
        g_Array->Unregister(C);
    }

    void RegisterBDuringInvoke()
    {
        g_Calls.push_back("X");
        g_Array->Unregister(RegisterBDuringInvoke);
        g_Array->Register(B);
    }

    std::vector<std::string> g_Errors;
    void CaptureErrors(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            g_Errors.push_back(entry.message);
    }

    struct CallbackArrayFixture : ::testing::Test
    {
        CallbackArray array;
        void SetUp() override
        {
            g_Calls.clear();
            g_Errors.clear();
            g_Array = &array;
        }
        // Runs one pass and returns its trace as a single string, so calls to B, WithData with "D"
        // and A read as "BDA". Clearing first keeps an earlier pass out of the result.
        std::string Run()
        {
            g_Calls.clear();
            array.Invoke();
            std::string joined;
            for (const std::string& s : g_Calls)
                joined += s;
            return joined;
        }
    };

    TEST_F(CallbackArrayFixture, InvokesInRegistrationOrderWithUserDataFirst)
    {
        static const char kData[] = "D";
        array.Register(B);
        array.Register(WithData, kData);
        array.Register(A);
        EXPECT_EQ(Run(), "BDA");
        EXPECT_TRUE(array.IsRegistered(WithData, kData));
        // An entry is matched on function and user data together, so the same function with null
        // is a different entry.
        EXPECT_FALSE(array.IsRegistered(WithData, nullptr));
    }

    TEST_F(CallbackArrayFixture, UnregisterOutsideInvokeClosesTheGap)
    {
        array.Register(A);
        array.Register(B);
        array.Register(C);
        EXPECT_TRUE(array.Unregister(B));
        EXPECT_FALSE(array.Unregister(B));
        EXPECT_EQ(array.GetCount(), 2u);
        EXPECT_EQ(Run(), "AC");
    }

    TEST_F(CallbackArrayFixture, UnregisteringSelfAndALaterEntryDuringInvoke)
    {
        array.Register(A);
        array.Register(RemoveSelfAndC);
        array.Register(C);
        array.Register(B);
        // C was cleared before its turn, so it is skipped; B still runs.
        EXPECT_EQ(Run(), "ARB");
        EXPECT_FALSE(array.IsInvoking());
        // Four entries went in and two were removed during the pass, so only the live ones are
        // counted once it ends.
        EXPECT_EQ(array.GetCount(), 2u);
        EXPECT_EQ(Run(), "AB");
    }

    TEST_F(CallbackArrayFixture, RegisteredDuringInvokeRunsInTheSamePass)
    {
        array.Register(RegisterBDuringInvoke);
        array.Register(A);
        // X removes itself and appends B behind A, so the pass goes on to A and then B; the next
        // pass has only A and B.
        EXPECT_EQ(Run(), "XAB");
        EXPECT_EQ(Run(), "AB");
    }

    TEST_F(CallbackArrayFixture, TheHundredTwentyNinthRegistrationIsRefusedWithAnError)
    {
        {
            ScopedLogCallback capture(CaptureErrors);
            SetLogConsoleOutputEnabled(false);
            // Each element lends a distinct address, so the same function fills all the slots with
            // different entries; the contents are not read, as no pass runs.
            static char data[CallbackArray::kMaxCallback];
            for (int i = 0; i < CallbackArray::kMaxCallback; ++i)
                EXPECT_TRUE(array.Register(WithData, &data[i]));
            EXPECT_TRUE(g_Errors.empty());
            EXPECT_FALSE(array.Register(A));
            SetLogConsoleOutputEnabled(true);
        }

        ASSERT_EQ(g_Errors.size(), 1u);
        EXPECT_EQ(g_Errors[0], "Callback registration failed. Increase kMaxCallback.");
        EXPECT_EQ(array.GetCount(), (uint32_t)CallbackArray::kMaxCallback);
        EXPECT_FALSE(array.IsRegistered(A));
    }

    int g_Sum = 0;
    void AddArg(int value)
    {
        g_Sum += value;
    }
    void AddArgTwice(const void* userData, int value)
    {
        g_Sum += value * *static_cast<const int*>(userData);
    }

    TEST(CallbackArrayTyped, PassesTheArgumentAfterTheUserData)
    {
        CallbackArrayWithArg<int> array;
        static const int kFactor = 10;
        array.Register(AddArg);
        array.Register(AddArgTwice, &kFactor);
        g_Sum = 0;
        array.Invoke(3);
        // AddArg adds 3 and AddArgTwice adds 3 * 10, which makes 33.
        EXPECT_EQ(g_Sum, 33);
        array.Clear();
        EXPECT_TRUE(array.IsEmpty());
    }

    // Constant initialization: an array of static storage has no constructor run at start,
    // so its pages stay the zero pages the program was given until something registers.
    constinit CallbackArray g_StaticArray;

    std::vector<int> g_Order;
    // Only the addresses count: &g_Tags[5] stands for entry 5, and Record turns it back into 5 by
    // subtracting the start of the array.
    char g_Tags[CallbackArray::kMaxCallback];
    int g_ToRegisterDuringInvoke = 0;
    void Record(const void* userData)
    {
        g_Order.push_back(int(static_cast<const char*>(userData) - g_Tags));
    }
    // Registers the rest of the entries from inside the pass, so the storage grows (and
    // moves) while the loop is reading it.
    void RecordAndRegisterTheRest(const void* userData)
    {
        // Recorded before the others are added, so entry 0 heads the order; the loop starts at 1
        // because this callback already stands for 0.
        Record(userData);
        for (int i = 1; i < g_ToRegisterDuringInvoke; ++i)
            g_Array->Register(Record, &g_Tags[i]);
    }

    TEST(CallbackArrayStorage, AStaticArrayStartsEmptyAndTakesEntries)
    {
        EXPECT_EQ(g_StaticArray.GetCount(), 0u);
        EXPECT_TRUE(g_StaticArray.IsEmpty());
        g_Calls.clear();
        g_StaticArray.Register(A);
        g_StaticArray.Invoke();
        g_StaticArray.Clear();
        EXPECT_EQ(g_Calls, std::vector<std::string>{"A"});
        EXPECT_TRUE(g_StaticArray.IsEmpty());
    }

    // Counts around each step of the storage's growth (4, 8, 16, ... up to the limit).
    TEST(CallbackArrayStorage, EntriesRegisteredBeforeOrDuringAPassKeepTheirOrderAcrossGrowth)
    {
        const int counts[] = {1, 4, 5, 8, 9, 17, 64, 65, CallbackArray::kMaxCallback};
        for (const bool duringInvoke : {false, true})
        {
            for (const int count : counts)
            {
                SCOPED_TRACE(testing::Message() << count << " entries, registered "
                                                << (duringInvoke ? "during" : "before") << " the pass");
                CallbackArray array;
                g_Array = &array;
                g_Order.clear();
                g_ToRegisterDuringInvoke = duringInvoke ? count : 0;
                if (duringInvoke)
                    array.Register(RecordAndRegisterTheRest, &g_Tags[0]);
                else
                    for (int i = 0; i < count; ++i)
                        ASSERT_TRUE(array.Register(Record, &g_Tags[i]));
                array.Invoke();
                ASSERT_EQ(array.GetCount(), uint32_t(count));
                std::vector<int> expected;
                for (int i = 0; i < count; ++i)
                    expected.push_back(i);
                EXPECT_EQ(g_Order, expected);

                // Every other entry removed: the rest close up in order and the freed slots
                // take new entries again.
                g_ToRegisterDuringInvoke = 0;
                for (int i = 1; i < count; i += 2)
                    EXPECT_TRUE(array.Unregister(Record, &g_Tags[i]));
                // Here entry 0 was registered under another function, so it needs its own removal
                // and is not put back.
                if (duringInvoke)
                {
                    EXPECT_TRUE(array.Unregister(RecordAndRegisterTheRest, &g_Tags[0]));
                }
                for (int i = 1; i < count; i += 2)
                    EXPECT_TRUE(array.Register(Record, &g_Tags[i]));
                g_Order.clear();
                array.Invoke();
                expected.clear();
                // Surviving even entries come first and the re-added odd ones follow. With 5
                // entries that gives 0, 2, 4, 1, 3, or 2, 4, 1, 3 when entry 0 was removed.
                for (int i = duringInvoke ? 2 : 0; i < count; i += 2)
                    expected.push_back(i);
                for (int i = 1; i < count; i += 2)
                    expected.push_back(i);
                EXPECT_EQ(g_Order, expected);
                // The array dies at the end of this iteration, so the global must not keep its
                // address.
                g_Array = nullptr;
            }
        }
    }

} // namespace

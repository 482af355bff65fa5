#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_Calls;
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
} // namespace

TEST_F(CallbackArrayFixture, InvokesInRegistrationOrderWithUserDataFirst)
{
    static const char kData[] = "D";
    array.Register(B);
    array.Register(WithData, kData);
    array.Register(A);
    EXPECT_EQ(Run(), "BDA");
    EXPECT_TRUE(array.IsRegistered(WithData, kData));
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
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(Run(), "AB");
}

TEST_F(CallbackArrayFixture, RegisteredDuringInvokeRunsInTheSamePass)
{
    array.Register(RegisterBDuringInvoke);
    array.Register(A);
    EXPECT_EQ(Run(), "XAB");
    EXPECT_EQ(Run(), "AB");
}

TEST_F(CallbackArrayFixture, TheHundredTwentyNinthRegistrationIsRefusedWithAnError)
{
    {
        ScopedLogCallback capture(CaptureErrors);
        SetLogConsoleOutputEnabled(false);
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

namespace
{
    int g_Sum = 0;
    void AddArg(int value)
    {
        g_Sum += value;
    }
    void AddArgTwice(const void* userData, int value)
    {
        g_Sum += value * *static_cast<const int*>(userData);
    }
} // namespace

TEST(CallbackArrayTyped, PassesTheArgumentAfterTheUserData)
{
    CallbackArrayWithArg<int> array;
    static const int kFactor = 10;
    array.Register(AddArg);
    array.Register(AddArgTwice, &kFactor);
    g_Sum = 0;
    array.Invoke(3);
    EXPECT_EQ(g_Sum, 33);
    array.Clear();
    EXPECT_TRUE(array.IsEmpty());
}

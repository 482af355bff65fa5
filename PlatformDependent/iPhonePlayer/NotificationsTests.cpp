/*
 * Exercises the notification services and their script bindings through the public functions, with
 * a substitute VR device and a simulated button press. The received list and the target frame rate
 * outlive a single test, so tests measure against the list's earlier size and put the frame rate
 * back. The binding test captures the registered function pointers through an observer and calls
 * them as the managed side would.
 */
#include "PlatformDependent/iPhonePlayer/Notifications.h"

#include "PlatformDependent/iPhonePlayer/NotificationScriptBindings.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/Value.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
    hk::Value MakeNotification(const char* body)
    {
        hk::Value::DictionaryType entries;
        entries["alertBody"] = hk::Value::String(body);
        return hk::Value::Dictionary(std::move(entries));
    }
} // namespace

TEST(Notifications, ReceivedLocalNotificationsAreKeptAsCopies)
{
    // The list cannot be emptied, so indices and counts are taken relative to its size on entry.
    size_t before = iphone::GetReceivedLocalNotificationCount();
    {
        // The inner scope destroys the original before the list is read, so the later check on
        // "launch" passes only if a copy was stored.
        hk::Value launch = MakeNotification("launch");
        iphone::AddReceivedLocalNotification(launch);
    }
    iphone::AddReceivedLocalNotification(MakeNotification("first"));
    iphone::AddReceivedLocalNotification(MakeNotification("second"));
    ASSERT_EQ(before + 3, iphone::GetReceivedLocalNotificationCount());
    iphone::LocalNotificationHolder* launch = iphone::GetReceivedLocalNotification(before);
    ASSERT_NE(nullptr, launch);
    ASSERT_NE(nullptr, launch->notification);
    EXPECT_EQ("launch", launch->notification->find("alertBody")->asString());
    EXPECT_EQ(nullptr, iphone::GetReceivedLocalNotification(before + 3));

    iphone::DestroyLocalNotification(launch);
    EXPECT_EQ(nullptr, launch->notification);
    iphone::DestroyLocalNotification(launch); // a cleared holder stays harmless
    iphone::DestroyLocalNotification(nullptr);
}

TEST(Notifications, RemoteNotificationRecordIsEmptiedOnDestroy)
{
    // The record lives on the stack, which works because the destroy function leaves the block
    // itself alone.
    iphone::RemoteNotification record;
    record.alertBody = core::string("hello");
    record.userInfo = new hk::Value(hk::Value::Dictionary());
    iphone::DestroyRemoteNotification(&record);
    EXPECT_EQ(nullptr, record.userInfo);
    EXPECT_EQ(0u, record.alertBody.size());
}

TEST(Notifications, DisplayTargetFrameRate)
{
    int32_t saved = GetTargetFrameRate();
    SetTargetFrameRate(60);
    EXPECT_EQ(60, iphone::GetDisplayTargetFrameRate());
    SetTargetFrameRate(-1);
    // With no VR device reported, a rate of -1 goes straight to the fallback of 30.
    EXPECT_EQ(30, iphone::GetDisplayTargetFrameRate());

    // Declared before the scoped registration, so it is destroyed after it and outlives its use as
    // the service.
    struct VRDevice : NullXRService
    {
        bool showing = false;
        bool DevicePresent() override { return true; }
        bool DisplayShowing() override { return showing; }
        float RefreshRate() override { return 89.9f; }
    } vr;
    ScopedService<XRService> scoped(&vr);
    // 89.9 is cut to 89, which would fail if the conversion rounded.
    EXPECT_EQ(89, iphone::GetDisplayTargetFrameRate());
    vr.showing = true;
    // A showing display turns the refresh rate off as a source, so the rate stays at -1 and falls
    // back to 30.
    EXPECT_EQ(30, iphone::GetDisplayTargetFrameRate());
    SetTargetFrameRate(saved);
}

TEST(Notifications, CalendarTablesMapBothWays)
{
    struct Case
    {
        int number;
        const char* identifier;
    };
    const Case cases[] = {{0, "gregorian"}, {5, "islamic-civil"}, {7, "roc"}, {10, "iso8601"}};
    for (const Case& c : cases)
    {
        ASSERT_NE(iphone::GetCalendarIdentifier(c.number), nullptr) << c.number;
        EXPECT_STREQ(iphone::GetCalendarIdentifier(c.number), c.identifier);
        EXPECT_EQ(iphone::GetCalendarNumber(c.identifier), c.number);
    }
    // The round trip over 0 to 10 catches duplicate identifiers, because the reverse table would
    // keep only the last number.
    for (int n = 0; n < 11; ++n)
        EXPECT_EQ(iphone::GetCalendarNumber(iphone::GetCalendarIdentifier(n)), n);
    EXPECT_EQ(iphone::GetCalendarIdentifier(-1), nullptr);
    EXPECT_EQ(iphone::GetCalendarIdentifier(11), nullptr);
    // The capital letter checks that the lookup is case-sensitive.
    EXPECT_EQ(iphone::GetCalendarNumber("Gregorian"), -1);
    EXPECT_EQ(iphone::GetCalendarNumber(nullptr), -1);
}

TEST(Notifications, DictionaryHelpers)
{
    hk::Value* headers = iphone::CreateMutableDictionary(4);
    iphone::SetDictionaryString(headers, core::string("Content-Type"), core::string("application/json"));
    EXPECT_EQ("application/json", headers->find("Content-Type")->asString());
    // A null dictionary must be ignored without a crash.
    iphone::SetDictionaryString(nullptr, core::string("a"), core::string("b"));
    delete headers;
}

TEST(Notifications, DebuggerWaitAlertReturnsOnlyAfterOkAndTicksMeanwhile)
{
    // Static so that the lambda below can count without a capture; only a captureless lambda
    // converts to the plain function pointer the alert takes.
    static int s_Ticks = 0;
    s_Ticks = 0;
    hk::RunLoop& loop = hk::RunLoop::Main();
    // The user presses "Ok" a little after the alert appeared.
    loop.post(
        []
        {
            const hk::Alert* alert = hk::Alert::Presented();
            ASSERT_NE(nullptr, alert);
            EXPECT_EQ("Debug", alert->title());
            EXPECT_EQ("Attach now", alert->message());
            // No such button was added, so the press must be refused and leave the alert waiting.
            EXPECT_FALSE(hk::Alert::Press("Cancel"));
            EXPECT_TRUE(hk::Alert::Press("Ok"));
        },
        0.35);
    iphone::ShowDebuggerWaitAlert("Attach now", [] { ++s_Ticks; });
    EXPECT_EQ(nullptr, hk::Alert::Presented());
    // Ticks fall at about 0, 0.1, 0.2 and 0.3 s before the press at 0.35 s, so four are expected;
    // the bounds allow one either way for timing.
    EXPECT_GE(s_Ticks, 3);
    EXPECT_LE(s_Ticks, 5);
}

namespace
{
    // The observer is a plain function with no context argument, so it reaches its results through
    // this shared map.
    std::map<std::string, const void*>& NotificationCalls()
    {
        static std::map<std::string, const void*> calls;
        return calls;
    }
    void ObserveNotificationCall(const char* name, const void* function)
    {
        NotificationCalls()[name] = function;
    }
    using DestroyRecord = void (*)(void*);
    DestroyRecord NotificationCall(const char* name)
    {
        // Clearing first ensures that a function found below comes from this registration and not
        // an earlier one. The observer has to be in place before registering, and is removed
        // afterwards so that later registrations are not recorded.
        NotificationCalls().clear();
        Scripting::AddInternalCallObserver(&ObserveNotificationCall);
        iphone::RegisterNotificationInternalCalls();
        Scripting::ClearInternalCallObservers();
        auto it = NotificationCalls().find(std::string("KolviEngine.iOS.NotificationHelper::") + name);
        return it == NotificationCalls().end() ? nullptr : reinterpret_cast<DestroyRecord>(it->second);
    }
} // namespace

// The holders' finalizers hand their records back through these calls; the records and
// what they hold must be gone afterwards (the sanitizer build reports anything left).
TEST(Notifications, ScriptHoldersFreeTheirRecordsThroughTheInternalCalls)
{
    DestroyRecord destroyLocal = NotificationCall("DestroyLocal");
    DestroyRecord destroyRemote = NotificationCall("DestroyRemote");
    ASSERT_NE(nullptr, destroyLocal);
    ASSERT_NE(nullptr, destroyRemote);

    // Allocated with the same macro and label that the binding frees with. The pointer must not be
    // used after the destroy call, which frees the block too.
    auto* local = KOLVI_NEW(iphone::LocalNotificationHolder, kMemDefault)();
    local->notification = new hk::Value(MakeNotification("held by a script"));
    destroyLocal(local);

    auto* remote = KOLVI_NEW(iphone::RemoteNotification, kMemDefault)();
    remote->alertBody = "remote";
    remote->userInfo = new hk::Value(MakeNotification("info"));
    destroyRemote(remote);

    // A holder made by a script has no record.
    destroyLocal(nullptr);
    destroyRemote(nullptr);
}

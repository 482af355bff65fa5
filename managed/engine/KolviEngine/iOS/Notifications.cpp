/*
 * Registers the notification classes and returns their native records to the engine when the
 * managed holders are finalized. Each holder's finalizer takes the address out of its field,
 * passes it to NotificationHelper, whose methods wrap the internal calls, and then runs the base
 * finalizer. The date that notification times are counted from is also built here, directly in
 * DateTime's packed form.
 */
#include "KolviEngine/iOS/Notifications.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::iOS::LocalNotification, "KolviEngine.CoreModule.dll", "KolviEngine.iOS", "LocalNotification", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_NotificationWrapper, xk::FA_Private)
    XK_STATIC_FIELD(m_NSReferenceDateTime, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::iOS::RemoteNotification, "KolviEngine.CoreModule.dll", "KolviEngine.iOS", "RemoteNotification", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_NotificationWrapper, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::iOS::NotificationHelper, "KolviEngine.CoreModule.dll", "KolviEngine.iOS", "NotificationHelper", xk::TA_Sealed)
    XK_METHOD(DestroyLocal, xk::MA_Assembly)
    XK_METHOD(DestroyRemote, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DestroyLocal, "KolviEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(DestroyRemote, "KolviEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace
{
    // Date-time data: ticks of 100 ns since 0001-01-01 in the low 62 bits, kind 1 (UTC) above.
    constexpr uint64_t kReferenceDateTicks = 631139040000000000ull;
    // The tick count stays below this bit, so the two can be joined with OR without disturbing
    // each other.
    constexpr uint64_t kDateTimeKindUtc = 1ull << 62;

    // Fills the packed field directly. The ticks are 730485 days, from 0001-01-01 to 2001-01-01,
    // times 864000000000 ticks a day.
    System::DateTime ReferenceDate()
    {
        System::DateTime value;
        value._dateData = kReferenceDateTicks | kDateTimeKindUtc;
        return value;
    }
} // namespace

namespace KolviEngine::iOS
{
    // Set during static initialization, so static initializers in other source files must not
    // count on its value.
    System::DateTime LocalNotification::m_NSReferenceDateTime = ReferenceDate();

    // The record is released before the base finalizer, even when the release raises.
    void LocalNotification::Finalize()
    {
        void* record = m_NotificationWrapper;
        // Cleared before the call, so the object does not keep an address whose release has begun.
        m_NotificationWrapper = nullptr;
        try
        {
            NotificationHelper::DestroyLocal(record);
        }
        catch (...)
        {
            // The rethrow below skips the last line of the method, so the base finalizer runs once
            // on either path.
            System::Object::Finalize();
            throw;
        }
        System::Object::Finalize();
    }

    // Keeps the same order as the local notification: take the address, clear the field, release,
    // then run the base finalizer, also when the release raises. The record must go to
    // DestroyRemote, as the two kinds have separate release calls.
    void RemoteNotification::Finalize()
    {
        void* record = m_NotificationWrapper;
        m_NotificationWrapper = nullptr;
        try
        {
            NotificationHelper::DestroyRemote(record);
        }
        catch (...)
        {
            System::Object::Finalize();
            throw;
        }
        System::Object::Finalize();
    }

    void NotificationHelper::DestroyLocal(void* notification)
    {
        XK_CALL(DestroyLocal)(notification);
    }

    void NotificationHelper::DestroyRemote(void* notification)
    {
        XK_CALL(DestroyRemote)(notification);
    }
} // namespace KolviEngine::iOS

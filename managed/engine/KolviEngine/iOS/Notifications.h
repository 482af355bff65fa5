#pragma once
// KolviEngine.iOS.LocalNotification / RemoteNotification: managed holders of the native
// records of notifications the application received. The first field is the record's
// address; the finalizer hands it back to the engine, which frees it. A zero address
// (a notification made by script) has nothing to free.
// Thread: finalizers run on the collector's thread; the native release touches only
// the one record.

#include "xk/corlib.h"

namespace KolviEngine::iOS
{
    using xk::Ref;

    class LocalNotification : public System::Object
    {
        XK_CLASS(LocalNotification, System::Object)
      public:
        void* m_NotificationWrapper = nullptr;
        // 2001-01-01 00:00:00 UTC: the platform counts notification times from here.
        static System::DateTime m_NSReferenceDateTime;

        void Finalize() override;
    };

    class RemoteNotification : public System::Object
    {
        XK_CLASS(RemoteNotification, System::Object)
      public:
        void* m_NotificationWrapper = nullptr;

        void Finalize() override;
    };

    class NotificationHelper : public System::Object
    {
        XK_CLASS(NotificationHelper, System::Object)
      public:
        static void DestroyLocal(void* notification);
        static void DestroyRemote(void* notification);
    };
} // namespace KolviEngine::iOS

#pragma once
// Managed start-up and error hooks the engine calls by name after loading the
// assemblies, and the engine's own exception class.

#include "KolviEngine/Debug.h"
#include "KolviEngine/Object.h"
#include "xk/exception.h"
#include "xk/threading.h"

namespace KolviEngine
{
    class KolviException : public System::Exception
    {
        XK_CLASS(KolviException, System::Exception)
      public:
        void ctor() { System::Exception::ctor(xk::NewStringUtf8("A Kolvi Runtime error occurred!")); }
        void ctor(Ref<System::String> message) { System::Exception::ctor(message); }
        void ctor(Ref<System::String> message, Ref<System::Exception> inner)
        {
            System::Exception::ctor(message, inner);
        }
    };

    // Catches exceptions that escape managed code on threads the engine does not call
    // through (threads started by scripts, the finalizer thread): each is logged with its
    // inner exceptions, then handed to the platform, which ends the process only when this
    // runs on the main thread.
    class UnhandledExceptionHandler : public System::Object
    {
        XK_CLASS(UnhandledExceptionHandler, System::Object)
      public:
        static inline constinit Ref<System::UnhandledExceptionEventHandler> s_Handler;

        // Called by the engine after loading the assemblies; subscribing twice keeps one.
        static void RegisterUECatcher();
        static void OnUnhandledException(Ref<System::Object> sender, Ref<System::UnhandledExceptionEventArgs> args);
        // Logs e, then each inner exception, through Debug.LogException; the title is not used.
        static void LogExceptionChain(Ref<System::String> title, Ref<System::Exception> e);
        static void MirandelUnhandledExceptionHandler(Ref<System::String> typeName, Ref<System::String> message,
                                                      Ref<System::String> stackTrace);
    };

    class ClassLibraryInitializer : public System::Object
    {
        XK_CLASS(ClassLibraryInitializer, System::Object)
      public:
        // Called by the engine once the managed runtime is up: console output goes to the
        // engine's log from then on.
        static void Init();
    };
} // namespace KolviEngine

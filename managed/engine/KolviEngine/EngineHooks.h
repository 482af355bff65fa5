#pragma once
// Managed start-up and error hooks the engine calls by name after loading the
// assemblies, and the engine's own exception class.

#include "KolviEngine/Debug.h"
#include "KolviEngine/Object.h"
#include "xk/exception.h"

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

    class UnhandledExceptionHandler : public System::Object
    {
        XK_CLASS(UnhandledExceptionHandler, System::Object)
      public:
        static void RegisterUECatcher();
    };

    class ClassLibraryInitializer : public System::Object
    {
        XK_CLASS(ClassLibraryInitializer, System::Object)
      public:
        static void Init();
    };
} // namespace KolviEngine

#include "KolviEngine/EngineHooks.h"

#include "KolviEngine/KolviLogWriter.h"
#include "xk/type.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::UnhandledExceptionHandler, "KolviEngine.CoreModule.dll", "KolviEngine", "UnhandledExceptionHandler", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Handler, xk::FA_Private)
    XK_METHOD(RegisterUECatcher, xk::MA_Private)
    XK_METHOD(OnUnhandledException, xk::MA_Private)
    XK_METHOD(LogExceptionChain, xk::MA_Private)
    XK_METHOD(MirandelUnhandledExceptionHandler, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(MirandelUnhandledExceptionHandler, "KolviEngine.UnhandledExceptionHandler::MirandelUnhandledExceptionHandler(System.String,System.String,System.String)", void(Ref<System::String>, Ref<System::String>, Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void UnhandledExceptionHandler::RegisterUECatcher()
    {
        if (!s_Handler.raw())
            s_Handler = xk::MakeDelegate<System::UnhandledExceptionEventHandler>(&OnUnhandledException);
        Ref<System::AppDomain> domain = System::AppDomain::get_CurrentDomain();
        domain->remove_UnhandledException(s_Handler);
        domain->add_UnhandledException(s_Handler);
    }

    void UnhandledExceptionHandler::OnUnhandledException(Ref<System::Object>,
                                                         Ref<System::UnhandledExceptionEventArgs> args)
    {
        Ref<System::Exception> e = xk::As<System::Exception>(args->get_ExceptionObject());
        if (!e.raw())
        {
            MirandelUnhandledExceptionHandler(nullptr, nullptr, nullptr);
            return;
        }
        LogExceptionChain(u"Unhandled Exception"_s, e);
        MirandelUnhandledExceptionHandler(xk::TypeObjectOf(e->klass_)->get_Name(), e->get_Message(),
                                          e->get_StackTrace());
    }

    void UnhandledExceptionHandler::LogExceptionChain(Ref<System::String>, Ref<System::Exception> e)
    {
        for (Ref<System::Exception> current = e; current.raw(); current = current->get_InnerException())
            Debug::LogException(current);
    }

    void UnhandledExceptionHandler::MirandelUnhandledExceptionHandler(Ref<System::String> typeName,
                                                                      Ref<System::String> message,
                                                                      Ref<System::String> stackTrace)
    {
        XK_CALL(MirandelUnhandledExceptionHandler)(typeName, message, stackTrace);
    }

    void ClassLibraryInitializer::Init()
    {
        KolviLogWriter::InstallAsConsoleOutput();
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::KolviException, "KolviEngine.CoreModule.dll", "KolviEngine", "KolviException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::Exception>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ClassLibraryInitializer, "KolviEngine.CoreModule.dll", "KolviEngine", "ClassLibraryInitializer", xk::TA_NotPublic)
    XK_METHOD(Init, xk::MA_Private)
XK_END_CLASS()
// clang-format on

// The engine assembly forwards to the core module (the engine looks up
// StackTraceUtility in "KolviEngine.dll").
static const xk::ImageForward kEngineForward{"KolviEngine.dll", "KolviEngine.CoreModule.dll"};

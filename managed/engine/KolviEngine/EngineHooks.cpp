#include "KolviEngine/EngineHooks.h"

#include "xk/register.h"

namespace KolviEngine
{
    void UnhandledExceptionHandler::RegisterUECatcher()
    {
        // Exceptions escaping managed threads are caught at their entries.
    }

    void ClassLibraryInitializer::Init() {}
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::KolviException, "KolviEngine.CoreModule.dll", "KolviEngine", "KolviException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::Exception>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::UnhandledExceptionHandler, "KolviEngine.CoreModule.dll", "KolviEngine", "UnhandledExceptionHandler", xk::TA_NotPublic)
    XK_METHOD(RegisterUECatcher, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ClassLibraryInitializer, "KolviEngine.CoreModule.dll", "KolviEngine", "ClassLibraryInitializer", xk::TA_NotPublic)
    XK_METHOD(Init, xk::MA_Private)
XK_END_CLASS()
// clang-format on

// The engine assembly forwards to the core module (the engine looks up
// StackTraceUtility in "KolviEngine.dll").
static const xk::ImageForward kEngineForward{"KolviEngine.dll", "KolviEngine.CoreModule.dll"};

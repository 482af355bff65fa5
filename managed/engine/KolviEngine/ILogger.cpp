#include "KolviEngine/ILogger.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::ILogger, "KolviEngine.CoreModule.dll", "KolviEngine", "ILogger", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_METHOD(get_handler, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD_SIG(Log, void(KolviEngine::LogType, Ref<System::Object>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD_SIG(Log, void(KolviEngine::LogType, Ref<System::Object>, Ref<KolviEngine::Object>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
// clang-format on

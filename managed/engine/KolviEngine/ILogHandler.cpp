#include "KolviEngine/ILogHandler.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::ILogHandler, "KolviEngine.CoreModule.dll", "KolviEngine", "ILogHandler", xk::TA_Public)
    XK_METHOD(LogFormatted, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(LogException, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
// clang-format on

#include "KolviEngine/ImageEffectAttributes.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ImageEffectOpaque, "KolviEngine.CoreModule.dll", "KolviEngine", "ImageEffectOpaque", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(XK_ATTR(System::AttributeUsageAttribute, System::AttributeTargets::Method))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ImageEffectAfterScale, "KolviEngine.CoreModule.dll", "KolviEngine", "ImageEffectAfterScale", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(XK_ATTR(System::AttributeUsageAttribute, System::AttributeTargets::Method))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ImageEffectTransformsToLDR, "KolviEngine.CoreModule.dll", "KolviEngine", "ImageEffectTransformsToLDR", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(XK_ATTR(System::AttributeUsageAttribute, System::AttributeTargets::Method))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ImageEffectUsesCommandBuffer, "KolviEngine.CoreModule.dll", "KolviEngine", "ImageEffectUsesCommandBuffer", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(XK_ATTR(System::AttributeUsageAttribute, System::AttributeTargets::Method))
    XK_CTOR()
XK_END_CLASS()
// clang-format on

/*
 * Registers the inspector and binding attribute classes, with their fields, constructors and
 * accessors, as types of the KolviEngine.CoreModule.dll image, and defines the one constructor
 * that is not inline in the header. Constructors that take arguments or are overloaded are listed
 * by signature, so each entry must match a ctor declared in the class. The access flags given here
 * are independent of the C++ ones: m_AddComponentMenu, m_Ordering and m_Rule are public members in
 * C++ but registered as private.
 */
#include "KolviEngine/InspectorAttributes.h"

#include "xk/register.h"

namespace KolviEngine::Bindings
{
    // Turns the enum value into text once, at construction, so that both constructors leave the
    // same kind of state: a string in m_Rule, which ToString returns as it is. Passing
    // TypeReferencedBySecondArgument (value 1) stores that name, not "1".
    void ResultTypeRuleAttribute::ctor(TypeInferenceRules rule)
    {
        // A plain C++ enum has no virtual ToString, so the value is boxed under its registered
        // class first; the call then goes through System::Object and finds the name there.
        m_Rule = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<TypeInferenceRules>(), &rule))->ToString();
    }
} // namespace KolviEngine::Bindings

// clang-format off
XK_BEGIN_CLASS(KolviEngine::PropertyAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "PropertyAttribute", xk::TA_Public | xk::TA_Abstract)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TooltipAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "TooltipAttribute", xk::TA_Public)
    XK_FIELD(tooltip, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SpaceAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "SpaceAttribute", xk::TA_Public)
    XK_FIELD(height, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RangeAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "RangeAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(min, xk::FA_Public)
    XK_FIELD(max, xk::FA_Public)
    XK_CTOR_SIG(void(float, float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::MultiLineTextAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "MultiLineTextAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(lines, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TextAreaAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "TextAreaAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(minLines, xk::FA_Public)
    XK_FIELD(maxLines, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(int32_t, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ComponentMenuAttribute, "KolviEngine.CoreModule.dll", "KolviEngine", "ComponentMenuAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_AddComponentMenu, xk::FA_Private)
    XK_FIELD(m_Ordering, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, int32_t))
    XK_METHOD(get_componentMenu, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_componentOrder, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Bindings::TypeInferenceRules, "KolviEngine.CoreModule.dll", "KolviEngine.Bindings", "TypeInferenceRules", xk::TA_NotPublic)
    XK_ENUM_VALUE(TypeReferencedByFirstArgument) XK_ENUM_VALUE(TypeReferencedBySecondArgument)
    XK_ENUM_VALUE(ArrayOfTypeReferencedByFirstArgument) XK_ENUM_VALUE(TypeOfFirstArgument)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::ResultTypeRuleAttribute, "KolviEngine.CoreModule.dll", "KolviEngine.Bindings", "ResultTypeRuleAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(m_Rule, xk::FA_Private)
    XK_CTOR_SIG(void(KolviEngine::Bindings::TypeInferenceRules))
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::TypeArgumentAttribute, "KolviEngine.CoreModule.dll", "KolviEngine.Bindings", "TypeArgumentAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_CTOR_SIG(void(Ref<System::Type>))
XK_END_CLASS()
    // clang-format on

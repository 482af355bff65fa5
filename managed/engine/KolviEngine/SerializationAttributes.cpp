#include "KolviEngine/SerializationAttributes.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SerializeField, "KolviEngine.CoreModule.dll", "KolviEngine", "SerializeField", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SerializeReference, "KolviEngine.CoreModule.dll", "KolviEngine", "SerializeReference", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SerializePrivateVariables, "KolviEngine.CoreModule.dll", "KolviEngine", "SerializePrivateVariables", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::HideInInspector, "KolviEngine.CoreModule.dll", "KolviEngine", "HideInInspector", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::ISerializationCallbackReceiver, "KolviEngine.CoreModule.dll", "KolviEngine", "ISerializationCallbackReceiver", xk::TA_Public)
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Serialization::FormerlySerializedAsAttribute, "KolviEngine.CoreModule.dll", "KolviEngine.Serialization", "FormerlySerializedAsAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_oldName, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_METHOD(get_oldName, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

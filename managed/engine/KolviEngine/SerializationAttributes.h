/*
 * Declares four marker attributes that add no fields, one attribute that carries a string, and an
 * interface of two callbacks.
 */
#pragma once
// Attributes and the callback interface read by the managed-field serializer.

#include "KolviEngine/Object.h"
#include "xk/attributes.h"

namespace KolviEngine
{
    class SerializeField : public System::Attribute
    {
        XK_CLASS(SerializeField, System::Attribute)
    };
    class SerializeReference : public System::Attribute
    {
        XK_CLASS(SerializeReference, System::Attribute)
    };
    class SerializePrivateVariables : public System::Attribute
    {
        XK_CLASS(SerializePrivateVariables, System::Attribute)
    };
    class HideInInspector : public System::Attribute
    {
        XK_CLASS(HideInInspector, System::Attribute)
    };

    // Both methods are pure virtual, so an implementer has to supply both, even when one body is
    // empty.
    class ISerializationCallbackReceiver
    {
        XK_INTERFACE(ISerializationCallbackReceiver)
      public:
        virtual void OnBeforeSerialize() = 0;
        virtual void OnAfterDeserialize() = 0;
    };
} // namespace KolviEngine

namespace KolviEngine::Serialization
{
    // The constructor argument is the only input: ctor stores it and get_oldName returns the same
    // reference, null included. The registration table exposes the field as private, so managed
    // code reads it through the getter.
    class FormerlySerializedAsAttribute : public System::Attribute
    {
        XK_CLASS(FormerlySerializedAsAttribute, System::Attribute)
      public:
        Ref<System::String> m_oldName;
        void ctor(Ref<System::String> oldName) { m_oldName = oldName; }
        Ref<System::String> get_oldName() { return m_oldName; }
    };
} // namespace KolviEngine::Serialization

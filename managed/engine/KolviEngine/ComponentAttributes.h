#pragma once
// Class attributes that shape how components are added and ordered, and
// AttributeHelperEngine, which the engine calls to read them.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/attributes.h"
#include "xk/type.h"

namespace KolviEngine
{
    class DisallowMultipleComponent : public System::Attribute
    {
        XK_CLASS(DisallowMultipleComponent, System::Attribute)
    };

    class RequireComponent : public System::Attribute
    {
        XK_CLASS(RequireComponent, System::Attribute)
      public:
        Ref<System::Type> m_Type0;
        Ref<System::Type> m_Type1;
        Ref<System::Type> m_Type2;
        void ctor(Ref<System::Type> requiredComponent) { m_Type0 = requiredComponent; }
        void ctor(Ref<System::Type> a, Ref<System::Type> b)
        {
            m_Type0 = a;
            m_Type1 = b;
        }
        void ctor(Ref<System::Type> a, Ref<System::Type> b, Ref<System::Type> c)
        {
            m_Type0 = a;
            m_Type1 = b;
            m_Type2 = c;
        }
    };

    // Edit-mode markers: in the player they only tell the engine's queries apart.
    class ExecuteAlways : public System::Attribute
    {
        XK_CLASS(ExecuteAlways, System::Attribute)
    };
    class ExecuteInEditMode : public System::Attribute
    {
        XK_CLASS(ExecuteInEditMode, System::Attribute)
    };

    class DefaultExecutionOrder : public System::Attribute
    {
        XK_CLASS(DefaultExecutionOrder, System::Attribute)
      public:
        int32_t m_Order = 0;
        void ctor(int32_t order) { m_Order = order; }
        int32_t get_order() { return m_Order; }
    };

    class AttributeHelperEngine : public System::Object
    {
        XK_CLASS(AttributeHelperEngine, System::Object)
      public:
        // One-element type lists of the three attributes the engine asks classes about.
        static inline constinit Ref<xk::Array<Ref<System::Type>>> _disallowMultipleComponentArray;
        static inline constinit Ref<xk::Array<Ref<System::Type>>> _executeInEditModeArray;
        static inline constinit Ref<xk::Array<Ref<System::Type>>> _requireComponentArray;

        static void cctor();
        // The most basic class below MonoBehaviour that carries DisallowMultipleComponent.
        static Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type);
        // Required component types of the class and its bases (own attributes only, walk
        // order, nulls left out); null when none. A class with exactly one RequireComponent
        // whose base is MonoBehaviour gives that attribute's three types as they stand.
        static Ref<xk::Array<Ref<System::Type>>> GetRequiredComponents(Ref<System::Type> klass);
        // The first positive edit-mode value of the class and its bases below
        // MonoBehaviour; 0 when none.
        static int32_t CheckIsEditorScript(Ref<System::Type> klass);
        // 2 for ExecuteAlways on the class itself, 1 for ExecuteInEditMode, else 0.
        static int32_t GetExecuteMode(Ref<System::Type> klass);
        static int32_t GetDefaultExecutionOrderFor(Ref<System::Type> klass);
        // The class's first attribute of type T (inherited ones included), or null.
        template <class T> static Ref<T> GetCustomAttributeOfType(Ref<System::Type> klass)
        {
            return xk::Cast<T>(xk::GetClassAttribute(xk::ClassOfTypeObject(klass), xk::ClassOf<T>(), true));
        }
    };
} // namespace KolviEngine

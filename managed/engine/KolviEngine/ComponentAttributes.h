#pragma once
// Class attributes that shape how components are added and ordered, and
// AttributeHelperEngine, which the engine calls to read them.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/attributes.h"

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
        // The topmost class in the chain that carries DisallowMultipleComponent.
        static Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type);
        // Required component types of the class and its bases; null when none.
        static Ref<xk::Array<Ref<System::Type>>> GetRequiredComponents(Ref<System::Type> klass);
        static bool CheckIsEditorScript(Ref<System::Type> klass);
        static int32_t GetDefaultExecutionOrderFor(Ref<System::Type> klass);
    };
} // namespace KolviEngine

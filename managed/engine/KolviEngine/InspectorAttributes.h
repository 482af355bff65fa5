#pragma once
// Attributes that carry values for the editor and for the engine's type queries. Nothing in
// the player reads the inspector ones (tooltips, spacing, ranges, multi-line text): the application
// and the packages attach them to serialized fields. ComponentMenuAttribute names a
// component's place in the add-component menu; ResultTypeRuleAttribute and
// TypeArgumentAttribute describe the result type of generic engine calls.

#include "xk/attributes.h"
#include "xk/string.h"
#include "xk/type.h"

namespace KolviEngine
{
    using xk::Ref;

    // The base of the attributes that change how one serialized field is shown.
    class PropertyAttribute : public System::Attribute
    {
        XK_CLASS(PropertyAttribute, System::Attribute)
      public:
        void ctor() {}
    };

    class TooltipAttribute : public PropertyAttribute
    {
        XK_CLASS(TooltipAttribute, PropertyAttribute)
      public:
        Ref<System::String> tooltip;
        void ctor(Ref<System::String> text) { tooltip = text; }
    };

    class SpaceAttribute : public PropertyAttribute
    {
        XK_CLASS(SpaceAttribute, PropertyAttribute)
      public:
        float height = 0;
        void ctor() { height = 8.0f; }
        void ctor(float value) { height = value; }
    };

    class MultiLineTextAttribute : public PropertyAttribute
    {
        XK_CLASS(MultiLineTextAttribute, PropertyAttribute)
      public:
        int32_t lines = 0;
        void ctor() { lines = 3; }
    };

    // A number edited by a slider from min to max.
    class RangeAttribute : public PropertyAttribute
    {
        XK_CLASS(RangeAttribute, PropertyAttribute)
      public:
        float min = 0;
        float max = 0;
        void ctor(float minimum, float maximum)
        {
            min = minimum;
            max = maximum;
        }
    };

    // A string edited as a text area from minLines to maxLines tall (3 and 3 by default).
    class TextAreaAttribute : public PropertyAttribute
    {
        XK_CLASS(TextAreaAttribute, PropertyAttribute)
      public:
        int32_t minLines = 0;
        int32_t maxLines = 0;
        void ctor()
        {
            minLines = 3;
            maxLines = 3;
        }
        void ctor(int32_t min, int32_t max)
        {
            minLines = min;
            maxLines = max;
        }
    };

    class ComponentMenuAttribute : public System::Attribute
    {
        XK_CLASS(ComponentMenuAttribute, System::Attribute)
      public:
        Ref<System::String> m_AddComponentMenu;
        int32_t m_Ordering = 0;
        void ctor(Ref<System::String> menuName) { ctor(menuName, 0); }
        void ctor(Ref<System::String> menuName, int32_t order)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = order;
        }
        Ref<System::String> get_componentMenu() { return m_AddComponentMenu; }
        int32_t get_componentOrder() { return m_Ordering; }
    };
} // namespace KolviEngine

namespace KolviEngine::Bindings
{
    // How a generic engine call's result type follows from its arguments.
    enum class TypeInferenceRules : int32_t
    {
        TypeReferencedByFirstArgument = 0,
        TypeReferencedBySecondArgument = 1,
        ArrayOfTypeReferencedByFirstArgument = 2,
        TypeOfFirstArgument = 3,
    };

    class ResultTypeRuleAttribute : public System::Attribute
    {
        XK_CLASS(ResultTypeRuleAttribute, System::Attribute)
      public:
        Ref<System::String> m_Rule;
        // The rule's name as text.
        void ctor(TypeInferenceRules rule);
        void ctor(Ref<System::String> rule) { m_Rule = rule; }
        Ref<System::String> ToString() override { return m_Rule; }
    };

    // Marks the type argument of a generic engine call; the type is not kept.
    class TypeArgumentAttribute : public System::Attribute
    {
        XK_CLASS(TypeArgumentAttribute, System::Attribute)
      public:
        void ctor(Ref<System::Type>) {}
    };
} // namespace KolviEngine::Bindings

XK_ENUM_DECL(KolviEngine::Bindings::TypeInferenceRules)

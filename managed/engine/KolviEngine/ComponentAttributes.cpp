/*
 * Answers questions about a component class by reading the attributes on it and its bases. Three
 * of the queries climb from the given class through get_BaseType and stop at MonoBehaviour, which
 * is not examined itself, or at a null base. They ask for own attributes at each step, so the walk
 * decides how a base's attribute counts: the most basic match wins, the nearest match wins, or all
 * are gathered. The execution-order query has no walk and leaves inheritance to the attribute
 * lookup. The queries keep no state between calls; the static lists are filled by cctor alone.
 */
#include "KolviEngine/ComponentAttributes.h"

#include "KolviEngine/MonoBehaviour.h"
#include "xk/collections.h"
#include "xk/register.h"

namespace KolviEngine
{
    namespace
    {
        // Builds a new one-slot array on each call and puts the attribute's type object in it;
        // cctor calls it once per list.
        template <class Attribute> Ref<xk::Array<Ref<System::Type>>> TypeListOf()
        {
            Ref<xk::Array<Ref<System::Type>>> list = xk::Array<Ref<System::Type>>::New(1);
            (*list)[0] = xk::TypeOf<Attribute>();
            return list;
        }
    } // namespace

    // Fills the static lists, which stay null until this has run.
    void AttributeHelperEngine::cctor()
    {
        _disallowMultipleComponentArray = TypeListOf<DisallowMultipleComponent>();
        _executeInEditModeArray = TypeListOf<ExecuteInEditMode>();
        _requireComponentArray = TypeListOf<RequireComponent>();
    }

    // Keeps overwriting the result while climbing, so the last match, the one nearest
    // MonoBehaviour, is returned. With C : B : A : MonoBehaviour and the attribute on C and A,
    // asking for C gives A. A null type, or MonoBehaviour itself, gives null because the loop body
    // never runs.
    Ref<System::Type> AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type)
    {
        Ref<System::Type> result;
        xk::ClassInfo* stop = xk::ClassOf<MonoBehaviour>();
        for (Ref<System::Type> t = type; t.raw() && xk::ClassOfTypeObject(t) != stop; t = t->get_BaseType())
            if (xk::GetClassAttribute(xk::ClassOfTypeObject(t), xk::ClassOf<DisallowMultipleComponent>(), false).raw())
                result = t;
        return result;
    }

    Ref<xk::Array<Ref<System::Type>>> AttributeHelperEngine::GetRequiredComponents(Ref<System::Type> klass)
    {
        xk::ClassInfo* stop = xk::ClassOf<MonoBehaviour>();
        // Stays null until a required type turns up, which lets the end of the method return null
        // rather than an empty array.
        Ref<xk::List<Ref<System::Type>>> found;
        for (Ref<System::Type> t = klass; t.raw() && xk::ClassOfTypeObject(t) != stop; t = t->get_BaseType())
        {
            // A class may carry several RequireComponent attributes; each one counts.
            Ref<xk::Array<Ref<System::Object>>> attributes =
                xk::GetClassAttributes(xk::ClassOfTypeObject(t), xk::ClassOf<RequireComponent>(), false);
            // A null attribute array counts as zero, so a class without the attribute is skipped
            // and the climb goes on.
            const int32_t count = attributes.raw() ? attributes->get_Length() : 0;
            if (count == 0)
                continue;
            // Shortcut for a class directly below MonoBehaviour with a single attribute: no other
            // class can contribute, so its slots are copied without a list. Unlike the general
            // path this keeps nulls: one required type A gives {A, null, null}, while a subclass
            // without attributes of its own gives {A}. Callers must accept both shapes.
            if (count == 1 && xk::ReferenceEquals(t, klass) && t->get_BaseType().raw() &&
                xk::ClassOfTypeObject(t->get_BaseType()) == stop)
            {
                Ref<RequireComponent> r = xk::As<RequireComponent>(attributes->at_unchecked(0));
                Ref<xk::Array<Ref<System::Type>>> three = xk::Array<Ref<System::Type>>::New(3);
                three->at_unchecked(0) = r->m_Type0;
                three->at_unchecked(1) = r->m_Type1;
                three->at_unchecked(2) = r->m_Type2;
                return three;
            }
            for (int32_t i = 0; i < count; ++i)
            {
                Ref<RequireComponent> r = xk::As<RequireComponent>(attributes->at_unchecked(i));
                // Slots are visited in declaration order and nulls are dropped. Duplicates stay:
                // if a class requires B and its base requires A and B, the result is {B, A, B}.
                for (Ref<System::Type> required : {r->m_Type0, r->m_Type1, r->m_Type2})
                {
                    if (!required.raw())
                        continue;
                    if (!found.raw())
                        found = xk::New<xk::List<Ref<System::Type>>>();
                    found->Add(required);
                }
            }
        }
        return found.raw() ? found->ToArray() : Ref<xk::Array<Ref<System::Type>>>();
    }

    // Looks at this one class, not its bases. ExecuteAlways is tested first, so a class carrying
    // both markers gives 2.
    int32_t AttributeHelperEngine::GetExecuteMode(Ref<System::Type> klass)
    {
        xk::ClassInfo* c = xk::ClassOfTypeObject(klass);
        if (xk::GetClassAttribute(c, xk::ClassOf<ExecuteAlways>(), false).raw())
            return 2;
        if (xk::GetClassAttribute(c, xk::ClassOf<ExecuteInEditMode>(), false).raw())
            return 1;
        return 0;
    }

    // The nearest marked class decides, not the highest value: ExecuteInEditMode on a class gives
    // 1 even when its base carries ExecuteAlways.
    int32_t AttributeHelperEngine::CheckIsEditorScript(Ref<System::Type> klass)
    {
        xk::ClassInfo* stop = xk::ClassOf<MonoBehaviour>();
        for (Ref<System::Type> t = klass; t.raw() && xk::ClassOfTypeObject(t) != stop; t = t->get_BaseType())
            if (int32_t mode = GetExecuteMode(t); mode > 0)
                return mode;
        return 0;
    }

    int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(Ref<System::Type> klass)
    {
        if (!klass.raw())
            return 0;
        // Passing true includes inherited attributes, so a subclass without its own order takes
        // that of a base. An explicit order of 0 looks the same to the caller as no attribute.
        Ref<DefaultExecutionOrder> o = xk::As<DefaultExecutionOrder>(
            xk::GetClassAttribute(xk::ClassOfTypeObject(klass), xk::ClassOf<DefaultExecutionOrder>(), true));
        return o.raw() ? o->m_Order : 0;
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::DisallowMultipleComponent, "KolviEngine.CoreModule.dll", "KolviEngine", "DisallowMultipleComponent", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RequireComponent, "KolviEngine.CoreModule.dll", "KolviEngine", "RequireComponent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Type0, xk::FA_Public)
    XK_FIELD(m_Type1, xk::FA_Public)
    XK_FIELD(m_Type2, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::Type>))
    XK_CTOR_SIG(void(Ref<System::Type>, Ref<System::Type>))
    XK_CTOR_SIG(void(Ref<System::Type>, Ref<System::Type>, Ref<System::Type>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ExecuteAlways, "KolviEngine.CoreModule.dll", "KolviEngine", "ExecuteAlways", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ExecuteInEditMode, "KolviEngine.CoreModule.dll", "KolviEngine", "ExecuteInEditMode", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::DefaultExecutionOrder, "KolviEngine.CoreModule.dll", "KolviEngine", "DefaultExecutionOrder", xk::TA_Public)
    XK_FIELD(m_Order, xk::FA_Private)
    XK_CTOR_SIG(void(int32_t))
    XK_METHOD(get_order, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AttributeHelperEngine, "KolviEngine.CoreModule.dll", "KolviEngine", "AttributeHelperEngine", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(_disallowMultipleComponentArray, xk::FA_Private)
    XK_STATIC_FIELD(_executeInEditModeArray, xk::FA_Private)
    XK_STATIC_FIELD(_requireComponentArray, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(GetParentTypeDisallowingMultipleInclusion, xk::MA_Public)
    XK_METHOD(GetRequiredComponents, xk::MA_Public)
    XK_METHOD(CheckIsEditorScript, xk::MA_Public)
    XK_METHOD(GetExecuteMode, xk::MA_Private)
    XK_METHOD(GetDefaultExecutionOrderFor, xk::MA_Public)
XK_END_CLASS()
// clang-format on

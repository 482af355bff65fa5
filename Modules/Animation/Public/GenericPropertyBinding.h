#pragma once
// A custom binding over a small table of float (bool, integer) properties of one component class,
// each with a getter and a setter: light and camera parameters, renderer flags, the line and
// trail width multipliers. A curve's attribute is the CRC-32 of the property's name; BindValue
// stores the table index in the bound curve. Object-reference curves are never taken.
//
// Owners keep one instance for the life of the program and register it through
// IAnimation::RegisterIAnimationBinding. Main thread (the setters are engine setters).

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstdint>
#include <cstring>

// The value a property stands for; BindValue answers its pseudo type. Every value travels as
// a float through the getter and setter.
enum class GenericPropertyValue : uint8_t
{
    Float,
    Bool,
    Integer,
};

template <size_t N> class GenericPropertyBindingT final : public IAnimationBinding
{
  public:
    typedef float (*Getter)(Object& target);
    typedef void (*Setter)(Object& target, float value);

    // `target` is the component class (a bound object of another class is refused).
    explicit GenericPropertyBindingT(const Kolvi::Type* target) : m_Target(target) {}

    // False when the table is full.
    bool Register(const char* name, Getter get, Setter set, GenericPropertyValue value = GenericPropertyValue::Float)
    {
        if (m_Count >= N)
            return false;
        m_Properties[m_Count++] = Property{CRC32::Compute(name, std::strlen(name)), get, set, value};
        return true;
    }

    float GetFloatValue(const BoundCurve& bound) const override
    {
        const Property* p = At(bound);
        return p != nullptr ? p->get(*bound.targetObject) : 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        if (const Property* p = At(bound))
            p->set(*bound.targetObject, value);
    }
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override
    {
        if (isPPtrCurve)
            return false;
        const uint32_t hash = CRC32::Compute(attribute.c_str(), attribute.size());
        if (Find(hash) < 0)
            return false;
        binding.attribute = hash;
        return true;
    }
    const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
    {
        // A stored clip may name a table property on an object-reference curve: no float
        // getter or setter serves it.
        const int32_t index = binding.isPPtrCurve != 0 ? -1 : Find(binding.attribute);
        if (index < 0 || m_Target == nullptr || !target.IsDerivedFrom(m_Target))
            return nullptr;
        bound.customValue = uint32_t(index);
        switch (m_Properties[index].value)
        {
        case GenericPropertyValue::Bool:
            return Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Bool);
        case GenericPropertyValue::Integer:
            return Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Int);
        case GenericPropertyValue::Float:
            break;
        }
        return Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Float);
    }

    size_t GetCount() const { return m_Count; }

  private:
    struct Property
    {
        uint32_t hash;
        Getter get;
        Setter set;
        GenericPropertyValue value;
    };

    int32_t Find(uint32_t hash) const
    {
        for (size_t i = 0; i < m_Count; ++i)
            if (m_Properties[i].hash == hash)
                return int32_t(i);
        return -1;
    }
    const Property* At(const BoundCurve& bound) const
    {
        if (bound.targetObject == nullptr || bound.customValue >= m_Count)
            return nullptr;
        return &m_Properties[bound.customValue];
    }

    const Kolvi::Type* m_Target;
    Property m_Properties[N] = {};
    size_t m_Count = 0;
};

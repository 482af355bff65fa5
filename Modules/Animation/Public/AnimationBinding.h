#pragma once
// What other subsystems need to take part in animation binding: the compact binding of
// one curve (GenericBinding), what binding it to a scene object yields (BoundCurve), and
// the interface of custom bindings (IAnimationBinding) that modules implement for
// properties that cannot be written as plain memory. The binding cache
// (Modules/Animation/GenericAnimationBindingCache.h) holds the registered custom bindings,
// numbered 21 to 40.
//
// Main thread (custom bindings call engine setters).

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

// One animated value's target: a transform path, a component class (a script for script
// components) and an attribute. Stored as "GenericBinding" version 2 (isIntCurve is not
// stored).
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
    uint8_t isIntCurve = 0;

    static constexpr size_t kStoredSize = 28;
    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool operator==(const GenericBinding& o) const
    {
        return path == o.path && attribute == o.attribute && script == o.script && typeID == o.typeID &&
               customType == o.customType && isPPtrCurve == o.isPPtrCurve;
    }
};

class IAnimationBinding;

// A binding resolved against a scene: where the value lives and who owns it.
struct BoundCurve
{
    void* targetPtr = nullptr;
    uint32_t targetType = 0;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
    // The custom binding's own addressing (a property index, an attribute hash).
    uint32_t customValue = 0;
};

// The bound kinds of BoundCurve::targetType.
enum BoundCurveKind : uint32_t
{
    kUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindMuscle = 8,
    kBindPPtr = 9,
    kBindInt = 10,
    kBindEnum = 11,
    kMinCustomBinding = 21,
    kMaxCustomBinding = 40,
    kCustomBindingSlots = 41
};

// Floats one curve of a bound transform kind carries (a position, scale or Euler angle three, a
// rotation four); every other kind carries one.
inline uint32_t BoundCurveWidth(uint32_t kind)
{
    switch (kind)
    {
    case kBindTransformPosition:
    case kBindTransformScale:
    case kBindTransformEuler:
        return 3;
    case kBindTransformRotation:
        return 4;
    default:
        return 1;
    }
}

class IAnimationBinding
{
  public:
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // True when the binding animates the attribute; it then sets binding.attribute (and
    // may set isIntCurve).
    virtual bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const = 0;
    // Completes `bound` for the target and returns the value type, or null.
    virtual const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
    virtual core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return core::string(); }
    virtual core::string CurveAttributeToSerializedPath(const BoundCurve&) const { return core::string(); }

  protected:
    ~IAnimationBinding() = default;
};

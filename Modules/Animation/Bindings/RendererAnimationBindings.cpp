/*
 * Connects animation curves to renderers: the material in a slot, shader properties, a sprite, two
 * renderer settings and the line and trail widths. For the hand-written bindings, GenerateBinding
 * turns a curve's name into a compact attribute, BindValue checks the target's type, and the get
 * and set calls then act on the bound curve at playback. Shader property curves also share a table
 * of resolved names, which BindValue fills and playback reads by index, so a curve must be bound
 * before it is sampled. The simpler float properties use tables of getters and setters built on
 * first use. Registrars hand all of these to the animation interface.
 */
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
    // The low 28 bits hold the name part of an attribute or bound value, and the bits above hold
    // component and kind. The mask value itself also serves as the index that means no name.
    constexpr uint32_t kNameMask = 0x0FFFFFFFu;

    // The name is built on the first call and reused, so nothing is created for it during static
    // initialisation.
    FastPropertyName EmissionColorName()
    {
        static const FastPropertyName s_Name("_EmissionColor");
        return s_Name;
    }
    // Two bits of component sit below two bits of kind: a colour curve (kind 1) on component 2 has
    // top bits 0x40000000 | 0x20000000 = 0x60000000.
    constexpr uint32_t kComponentShift = 28;
    constexpr uint32_t kKindShift = 30;

    // "m_Materials.Array.data[N]", object-reference curves only: the attribute is the slot.
    class RendererAnimationBinding final : public IAnimationBinding
    {
      public:
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve&, float) const override {}
        void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override
        {
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(bound.targetObject);
            // The slot is compared with the current count on each write, because the bound value
            // is fixed at bind time while the number of materials can change afterwards. A slot
            // past the end is ignored.
            if (renderer != nullptr && int64_t(bound.customValue) < renderer->GetMaterialCount())
                renderer->SetMaterialID(instanceID, int(bound.customValue));
        }
        int32_t GetPPtrValue(const BoundCurve& bound) const override
        {
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(bound.targetObject);
            // An instance ID of 0 is the answer for a missing renderer and for a slot it does not
            // have.
            if (renderer == nullptr || int64_t(bound.customValue) >= renderer->GetMaterialCount())
                return 0;
            return renderer->GetMaterialID(int(bound.customValue));
        }
        bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override
        {
            static const char kPrefix[] = "m_Materials.Array.data[";
            if (!isPPtrCurve || attribute.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0 ||
                attribute.find(']') == core::string::npos)
                return false;
            // The slot as strtol reads it (blanks and a sign allowed, up to the first
            // non-digit); -1 stands for no slot, and other negatives name none either.
            const long slot = std::strtol(attribute.c_str() + attribute.find('[') + 1, nullptr, 10);
            // The limit keeps the slot within a 32-bit int, which the accessors cast it to:
            // "m_Materials.Array.data[2]" gives 2, and "data[-1]" after the same prefix is
            // refused.
            if (slot < 0 || slot > 0x7FFFFFFF)
                return false;
            binding.attribute = uint32_t(slot);
            return true;
        }
        const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
        {
            if (!target.IsDerivedFrom(TypeOf<Renderer>()))
                return nullptr;
            // The slot is not compared with the material count here, so a curve can bind to a slot
            // that the renderer gains later.
            bound.customValue = binding.attribute;
            return TypeOf<Material>();
        }
    };

    // "material.*" float curves: the renderer-wide property sheet, so every material of the
    // renderer sees the value without the assets changing. A bound curve's low 28 bits index
    // the binding's table of resolved property names: IDs of built-in names use the top bits,
    // which the attribute's kind and component already take.
    class RendererMaterialAnimationBinding final : public IAnimationBinding
    {
      public:
        // Looks in the renderer's property sheet first, then in the materials in slot order, and
        // gives 0 if neither has the property. A value written by SetFloatValue is therefore read
        // back ahead of the material's own.
        float GetFloatValue(const BoundCurve& bound) const override
        {
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(bound.targetObject);
            if (renderer == nullptr)
                return 0.0f;
            const FastPropertyName name = NameOf(bound);
            const MaterialCurveKind kind = MaterialCurveKind(bound.customValue >> kKindShift);
            const int component = int((bound.customValue >> kComponentShift) & 3u);
            // Two bits can hold a kind of 3, which the enum does not define; such a curve and one
            // whose name was never resolved both read as 0.
            if (uint32_t(kind) > uint32_t(MaterialCurveKind::kFloat) || !name.IsValid())
                return 0.0f;
            if (const ShaderPropertySheet* sheet = renderer->GetCustomPropertiesRaw())
            {
                if (kind == MaterialCurveKind::kFloat)
                {
                    const int index = sheet->FindPropertyIndex(name, kShaderPropFloat);
                    if (index >= 0)
                        return sheet->GetFloat(index);
                }
                else
                {
                    const int index = sheet->FindPropertyIndex(name, kShaderPropVector);
                    if (index >= 0)
                    {
                        const Vector4f vector = sheet->GetVector(index);
                        // Components 0 to 3 step from x to w, which relies on the vector storing
                        // them as consecutive floats.
                        return (&vector.x)[component];
                    }
                }
            }
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            {
                Material* material = renderer->GetMaterial(slot);
                // Empty slots and materials without the property are passed over, so the first
                // material that has it decides the value.
                if (material == nullptr || !material->HasProperty(name))
                    continue;
                if (kind == MaterialCurveKind::kFloat)
                    return material->GetFloat(name);
                // Vector curves are read as a colour too, with r, g, b and a standing for x, y, z
                // and w.
                const ColorRGBAf color = material->GetColor(name);
                return (&color.r)[component];
            }
            return 0.0f;
        }
        void SetFloatValue(const BoundCurve& bound, float value) const override
        {
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(bound.targetObject);
            if (renderer == nullptr)
                return;
            const FastPropertyName name = NameOf(bound);
            const MaterialCurveKind kind = MaterialCurveKind(bound.customValue >> kKindShift);
            const int component = int((bound.customValue >> kComponentShift) & 3u);
            if (uint32_t(kind) > uint32_t(MaterialCurveKind::kFloat) || !name.IsValid())
                return;
            // The writable sheet is requested only after the checks, so a curve without a usable
            // name leaves the renderer as it was.
            ShaderPropertySheet* sheet = renderer->GetCustomPropertiesForWrite();
            if (kind == MaterialCurveKind::kFloat)
                sheet->SetFloat(name, value);
            else
            {
                // A curve of one component leaves the others as the material has them: the
                // sheet's value replaces the material's whole vector.
                Vector4f start(0, 0, 0, 0);
                // The materials are searched only while the sheet lacks this vector. With a
                // material colour of (1, 0.5, 0, 1), a first write of 0.2 to component 0 starts
                // from that colour, so the result is (0.2, 0.5, 0, 1) and not (0.2, 0, 0, 0).
                if (sheet->FindPropertyIndex(name, kShaderPropVector) < 0)
                    start = MaterialVector(*renderer, name);
                // Curves named with r, g, b or a carry the gamma flag; those named with x, y, z or
                // w are stored as plain numbers.
                sheet->SetVectorComponent(name, component, start,
                                          kind == MaterialCurveKind::kColorComponent ? kShaderPropFlagGamma : 0u,
                                          value);
            }
            // Must follow the write, so that the hash covers the new value.
            sheet->ComputeHash();
            // A renderer lit by realtime GI emits what its animated emission colour says.
            if (component == 2 && kind != MaterialCurveKind::kFloat && name == EmissionColorName() &&
                renderer->GetRendererData().lightmapIndexDynamic <= 0xFFFD)
            {
                // Reached only for the third component, so a clip that animates red, green and
                // blue pushes the emission once per pass and not three times. The colour sent is
                // whatever the sheet holds at that moment.
                const int index = sheet->FindPropertyIndex(name, kShaderPropVector);
                if (index >= 0)
                {
                    const Vector4f v = sheet->GetVector(index);
                    IEnlighten::Get().SetRendererEmissiveColor(*renderer, ColorRGBAf(v.x, v.y, v.z, v.w));
                }
            }
        }
        void SetPPtrValue(const BoundCurve&, int32_t) const override {}
        int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
        bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override
        {
            uint32_t encoded = 0;
            // The curve type is tested first because encoding registers the property name; an
            // object-reference curve is refused without that side effect.
            if (isPPtrCurve || !EncodeMaterialCurveAttribute(attribute, encoded))
                return false;
            binding.attribute = encoded;
            return true;
        }
        // Replaces the name hash in the attribute with an index into m_Names and keeps the
        // component and kind bits. The method is const, but it may add to that mutable table.
        const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
        {
            if (!target.IsDerivedFrom(TypeOf<Renderer>()))
                return nullptr;
            // A name no shader, script or clip registered gets the last slot, which matches
            // nothing.
            const FastPropertyName name = FindPropertyNameByHash(binding.attribute & kNameMask);
            uint32_t slot = kNameMask;
            if (name.IsValid())
            {
                // Curves on the same property share one entry. Entries are only appended, because
                // curves bound earlier hold their indices; removing or reordering names would
                // point those curves at other properties.
                auto it = std::find(m_Names.begin(), m_Names.end(), name);
                // The size limit keeps real indices below the mask value, which stays reserved for
                // no name.
                if (it == m_Names.end() && m_Names.size() < kNameMask)
                    it = m_Names.insert(m_Names.end(), name);
                if (it != m_Names.end())
                    slot = uint32_t(it - m_Names.begin());
            }
            // For a colour curve on component 2 whose name sits at index 5, this gives 0x60000000
            // | 5 = 0x60000005.
            bound.customValue = (binding.attribute & ~kNameMask) | slot;
            return Kolvi::Type::FindTypeByPersistentTypeID(100002);
        }

      private:
        // The vector of the first material slot whose material has the property.
        static Vector4f MaterialVector(Renderer& renderer, FastPropertyName name)
        {
            // Uses the same slot order and tests as GetFloatValue, so the starting vector comes
            // from the material that reads were answered from before the first write.
            for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            {
                Material* material = renderer.GetMaterial(slot);
                if (material != nullptr && material->HasProperty(name))
                {
                    const ColorRGBAf color = material->GetColor(name);
                    return Vector4f(color.r, color.g, color.b, color.a);
                }
            }
            return Vector4f(0, 0, 0, 0);
        }

        // An index outside the table, including the reserved one, gives a default name, which the
        // callers turn away with IsValid.
        FastPropertyName NameOf(const BoundCurve& bound) const
        {
            const uint32_t slot = bound.customValue & kNameMask;
            return slot < m_Names.size() ? m_Names[slot] : FastPropertyName();
        }

        // Distinct names of the program's material curves; grows only while clips bind.
        mutable std::vector<FastPropertyName> m_Names;
    };

    // The registrars pass the addresses of these objects to the interface, so they live at
    // namespace scope and not inside a function call.
    RendererAnimationBinding g_MaterialSlot;
    RendererMaterialAnimationBinding g_MaterialProperty;

    // "m_Sprite", object-reference curves only: the bound value is the sprite's instance ID.
    class SpriteRendererAnimationBinding final : public IAnimationBinding
    {
      public:
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve&, float) const override {}
        void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override
        {
            // A missing target or one of another type is skipped, and the getter below reports 0
            // for it.
            if (SpriteRenderer* renderer = dynamic_kolvi_object_cast<SpriteRenderer>(bound.targetObject))
                renderer->SetSprite(instanceID);
        }
        int32_t GetPPtrValue(const BoundCurve& bound) const override
        {
            SpriteRenderer* renderer = dynamic_kolvi_object_cast<SpriteRenderer>(bound.targetObject);
            return renderer != nullptr ? renderer->GetSpriteID() : 0;
        }
        bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const override
        {
            if (!isPPtrCurve || attribute != "m_Sprite")
                return false;
            binding.attribute = 0;
            return true;
        }
        const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve&) const override
        {
            // GenerateBinding writes only 0, so any other attribute does not belong to this
            // binding and is refused.
            if (binding.attribute != 0 || !target.IsDerivedFrom(TypeOf<SpriteRenderer>()))
                return nullptr;
            return TypeOf<Sprite>();
        }
    };

    SpriteRendererAnimationBinding g_Sprite;

    typedef GenericPropertyBindingT<16> PropertyBinding;

    float GetReceiveShadows(Object& target)
    {
        return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
    }
    // Uses a dead band around zero: 0.0005 turns shadows off, while 1 and -1 turn them on.
    void SetReceiveShadows(Object& target, float value)
    {
        static_cast<Renderer&>(target).SetReceiveShadows(std::fabs(value) > 0.001f);
    }
    float GetSortingOrder(Object& target)
    {
        return float(static_cast<Renderer&>(target).GetSortingOrder());
    }
    // Rounds to the nearest whole order with halves going up, so 2.5 becomes 3 and -2.5 becomes
    // -2. The sum is done in double because in float 0.49999997 + 0.5 would round to 1 and give
    // order 1 in place of 0.
    void SetSortingOrder(Object& target, float value)
    {
        // Whole orders keep their low 16 bits; the conversion itself stays inside 32 bits.
        const double rounded = std::floor(double(value) + 0.5);
        // Converting a double outside the 32-bit range to int32_t is undefined, so the value is
        // clamped first. The low 16 bits are then read as signed: 40000 becomes -25536, and 3e9 is
        // clamped to 2147483647, which ends as -1.
        const double bounded = std::min(std::max(rounded, -2147483648.0), 2147483647.0);
        static_cast<Renderer&>(target).SetSortingOrder(int16_t(uint16_t(uint32_t(int32_t(bounded)))));
    }

    template <class R> float GetWidthMultiplier(Object& target)
    {
        return static_cast<R&>(target).GetParameters().widthMultiplier;
    }
    // Works for any renderer type with this pair of parameter accessors. Reading goes through
    // GetParameters, so sampling a width never asks for write access.
    template <class R> void SetWidthMultiplier(Object& target, float value)
    {
        static_cast<R&>(target).GetWritableParameters().widthMultiplier = value;
    }

    // The getters and setters cast to Renderer without a check, so the table is created for that
    // type and must be used with its targets.
    PropertyBinding& RendererProperties()
    {
        static PropertyBinding* s_Binding = []
        {
            static PropertyBinding binding(TypeOf<Renderer>());
            binding.Register("m_ReceiveShadows", &GetReceiveShadows, &SetReceiveShadows, GenericPropertyValue::Bool);
            binding.Register("m_SortingOrder", &GetSortingOrder, &SetSortingOrder, GenericPropertyValue::Integer);
            return &binding;
        }();
        return *s_Binding;
    }

    // Each renderer type gets its own statics, so lines and trails have separate tables, while
    // repeated calls for one type return the same table.
    template <class R> PropertyBinding& WidthBinding()
    {
        static PropertyBinding* s_Binding = []
        {
            static PropertyBinding binding(TypeOf<R>());
            binding.Register("m_Parameters.widthMultiplier", &GetWidthMultiplier<R>, &SetWidthMultiplier<R>);
            return &binding;
        }();
        return *s_Binding;
    }

    void RegisterSprite(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBindingNumber, &g_Sprite);
    }
    // One type carries three bindings, told apart by their numbers: materials by slot, shader
    // properties and plain renderer settings.
    void RegisterRenderer(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<Renderer>(), kRendererMaterialSlotBindingNumber, &g_MaterialSlot);
        animation.RegisterIAnimationBinding(TypeOf<Renderer>(), kRendererMaterialPropertyBindingNumber,
                                            &g_MaterialProperty);
        animation.RegisterIAnimationBinding(TypeOf<Renderer>(), kRendererPropertyBindingNumber, &RendererProperties());
    }
    void RegisterLine(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<LineRenderer>(), kLineParametersBindingNumber,
                                            &WidthBinding<LineRenderer>());
    }
    void RegisterTrail(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<TrailRenderer>(), kTrailParametersBindingNumber,
                                            &WidthBinding<TrailRenderer>());
    }
} // namespace

void RegisterRendererAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterRenderer);
}

void RegisterSpriteRendererAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterSprite);
}

void RegisterLineRendererAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterLine);
}

void RegisterTrailRendererAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterTrail);
}

// Packs kind, component and name hash into one number: "material._Color.g" gives 0x50000000 |
// hash, and "material._Gloss" gives 0x80000000 | hash. The output is written only on success.
bool EncodeMaterialCurveAttribute(const core::string& attribute, uint32_t& encoded)
{
    static const char kPrefix[] = "material.";
    if (attribute.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0)
        return false;
    const core::string rest = attribute.substr(sizeof(kPrefix) - 1);
    const size_t dot = rest.find('.');
    if (dot == core::string::npos)
    {
        // Registered (while the registry exists) so that a shader or script asking for the
        // name later gets the same ID; a name made on the stack before the registry would be
        // queued for it and written after its frame is gone.
        ResolveFastPropertyNameID(rest.c_str());
        encoded = (uint32_t(MaterialCurveKind::kFloat) << kKindShift) | ComputePropertyNameHash(rest.c_str());
        return true;
    }
    // Exactly one character must follow the first dot: "_Color.r" has size 8 with the dot at 6 and
    // passes, while "_Color.", "_Color.rg" and "_A.b.c" are refused.
    if (rest.size() != dot + 2)
        return false;
    const core::string propertyName = rest.substr(0, dot);
    uint32_t component = 0;
    MaterialCurveKind kind = MaterialCurveKind::kVectorComponent;
    // Both letter sets map to components 0 to 3; they differ only in kind, which later decides the
    // gamma flag.
    switch (rest[dot + 1])
    {
    case 'x':
        component = 0;
        break;
    case 'y':
        component = 1;
        break;
    case 'z':
        component = 2;
        break;
    case 'w':
        component = 3;
        break;
    case 'r':
        component = 0;
        kind = MaterialCurveKind::kColorComponent;
        break;
    case 'g':
        component = 1;
        kind = MaterialCurveKind::kColorComponent;
        break;
    case 'b':
        component = 2;
        kind = MaterialCurveKind::kColorComponent;
        break;
    case 'a':
        component = 3;
        kind = MaterialCurveKind::kColorComponent;
        break;
    default:
        // Leaves before the name is registered, so an unsupported letter adds nothing to the
        // registry.
        return false;
    }
    // BindValue later finds the name from its hash alone, which works only for a registered name.
    ResolveFastPropertyNameID(propertyName.c_str());
    encoded =
        (uint32_t(kind) << kKindShift) | (component << kComponentShift) | ComputePropertyNameHash(propertyName.c_str());
    return true;
}

// This and the accessors below return the same objects that the registrars pass to the interface.
IAnimationBinding& GetRendererMaterialSlotAnimationBinding()
{
    return g_MaterialSlot;
}

IAnimationBinding& GetRendererMaterialPropertyAnimationBinding()
{
    return g_MaterialProperty;
}

IAnimationBinding& GetSpriteRendererAnimationBinding()
{
    return g_Sprite;
}

// Builds the table if no registrar has run yet, so it can be called before registration.
IAnimationBinding& GetRendererPropertyAnimationBinding()
{
    return RendererProperties();
}

IAnimationBinding& GetLineParametersAnimationBinding()
{
    return WidthBinding<LineRenderer>();
}

// Selects the trail's own width table, so it never returns the object that the line accessor
// gives.
IAnimationBinding& GetTrailRendererParametersAnimationBinding()
{
    return WidthBinding<TrailRenderer>();
}

/*
 * Lets animation curves read and write renderer properties. Each public registration function only
 * hands a registrar to the animation interface; when that registrar is called with an IAnimation,
 * it registers a binding object under its target type and binding number. The sprite reference has
 * its own binding class because it is set by instance ID, while the float properties are getter
 * and setter pairs registered by name in a generic property binding. The accessor functions at the
 * end return the same objects that the registrars register.
 */
#include "Runtime/Graphics/RendererAnimationBindings.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/SpriteRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/TrailRenderer.h"

#include <cmath>

namespace
{
    // "m_Sprite", object-reference curves only: the bound value is the sprite's instance ID.
    class SpriteRendererAnimationBinding final : public IAnimationBinding
    {
      public:
        // Float access does nothing here, since GenerateBinding refuses any curve that is not an
        // object-reference curve.
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve&, float) const override {}
        void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override
        {
            // The cast is checked, so a target that is null or not a SpriteRenderer makes a write
            // do nothing and a read return 0.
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
            // 0 is the only attribute value this binding produces, and BindValue rejects every
            // other value, so the two must change together.
            binding.attribute = 0;
            return true;
        }
        const Kolvi::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve&) const override
        {
            // On success the result is the type of the bound value, Sprite, not the type of the
            // target.
            if (binding.attribute != 0 || !target.IsDerivedFrom(TypeOf<SpriteRenderer>()))
                return nullptr;
            return TypeOf<Sprite>();
        }
    };

    SpriteRendererAnimationBinding g_Sprite;

    typedef GenericPropertyBindingT<16> PropertyBinding;

    float GetReceiveShadows(Object& target)
    {
        // The unchecked casts in these accessors rely on the target being of the type their
        // binding was constructed with.
        return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
    }
    void SetReceiveShadows(Object& target, float value)
    {
        // A blended curve rarely lands exactly on zero, so a small band around it counts as off:
        // 0.0005 is off, while 0.5 and -1 are on.
        static_cast<Renderer&>(target).SetReceiveShadows(std::fabs(value) > 0.001f);
    }
    float GetSortingOrder(Object& target)
    {
        return float(static_cast<Renderer&>(target).GetSortingOrder());
    }
    void SetSortingOrder(Object& target, float value)
    {
        // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. The clamp must come before the
        // cast, because converting a float outside the int16_t range is undefined; 40000 becomes
        // 32767.
        const float rounded = std::floor(value + 0.5f);
        const float clamped = rounded < -32768.0f ? -32768.0f : rounded > 32767.0f ? 32767.0f : rounded;
        static_cast<Renderer&>(target).SetSortingOrder(int16_t(clamped));
    }

    // Writing the multiplier only when it changes keeps the shared parameters shared.
    template <class R> float GetWidthMultiplier(Object& target)
    {
        return static_cast<R&>(target).GetParameters().widthMultiplier;
    }
    template <class R> void SetWidthMultiplier(Object& target, float value)
    {
        R& renderer = static_cast<R&>(target);
        if (renderer.GetParameters().widthMultiplier != value)
            renderer.GetWritableParameters().widthMultiplier = value;
    }

    PropertyBinding& RendererProperties()
    {
        // The lambda runs once, on the first call, and registers the properties before the pointer
        // is stored, so callers never see a half-filled binding.
        static PropertyBinding* s_Binding = []
        {
            static PropertyBinding binding(TypeOf<Renderer>());
            binding.Register("m_ReceiveShadows", &GetReceiveShadows, &SetReceiveShadows, true);
            binding.Register("m_SortingOrder", &GetSortingOrder, &SetSortingOrder);
            return &binding;
        }();
        return *s_Binding;
    }

    // Each renderer type instantiates its own statics, so line and trail get separate binding
    // objects even though the property name is the same.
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
    void RegisterRenderer(IAnimation& animation)
    {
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
    // The property binding is not built here but when the registrar or the accessor first asks for
    // it.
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

IAnimationBinding& GetSpriteRendererAnimationBinding()
{
    return g_Sprite;
}

IAnimationBinding& GetRendererPropertyAnimationBinding()
{
    return RendererProperties();
}

IAnimationBinding& GetLineParametersAnimationBinding()
{
    return WidthBinding<LineRenderer>();
}

IAnimationBinding& GetTrailRendererParametersAnimationBinding()
{
    return WidthBinding<TrailRenderer>();
}

/*
 * Describes the settings class to the managed runtime and carries changes of its fields into the
 * package. A setter that finds a real change stores it and calls OnChange, which on the active
 * object copies the fields into the shared InputSettings, has the manager apply them and reads the
 * update mode back. Installing another object through set_active joins the same path at OnChange.
 * The device names have a comparison of their own, since two arrays must be compared by element
 * and not by reference.
 */
#include "Scripting/ManagedInputSettings.h"

#include "input/System/InputPackage.h"
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/SerializationAttributes.h"
#include "input/Utilities/InputErrors.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <string>
#include <utility>

using namespace xk::literals;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::InputSystem::EventProcessingMode, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "EventProcessingMode", xk::TA_Public)
    XK_ENUM_VALUE(InDynamicUpdate) XK_ENUM_VALUE(InFixedUpdate) XK_ENUM_VALUE(Manually)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::InputSystem::ManagedInputSettings, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputSettings", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_SupportedDevices, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Determine which type of devices are used by the application. By default, this is empty meaning that all devices recognized by Kolvi will be used. Restricting the set of supported devices will make only those devices appear in the input system."_s)))
    XK_FIELD(m_UpdateMode, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Determine when Kolvi processes events. By default, accumulated input events are flushed out before each fixed update and before each dynamic update. This setting can be used to restrict event processing to only where the application needs it."_s)))
    XK_FIELD(m_CompensateForScreenOrientation, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_NoiseFilterEnabled, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultDeadzoneMin, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultDeadzoneMax, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultPressPoint, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultTapTime, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultSlowTapTime, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultHoldTime, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_TapRadius, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_MultiTapDelayTime, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_STATIC_FIELD(s_Active, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_supportedDevices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_supportedDevices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_updateMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_updateMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_compensateForScreenOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_compensateForScreenOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_noiseFilterEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_noiseFilterEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultDeadzoneMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultDeadzoneMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultDeadzoneMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultDeadzoneMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultPressPoint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultPressPoint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultTapTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultTapTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultSlowTapTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultSlowTapTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultHoldTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultHoldTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tapRadius, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_tapRadius, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_multiTapDelayTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_multiTapDelayTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnChange, xk::MA_Assembly)
    XK_METHOD(get_active, xk::MA_Assembly | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(set_active, xk::MA_Assembly | xk::MA_Static | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem
{
    // Only the base part needs running; the field defaults are the member initializers in the
    // class.
    void ManagedInputSettings::ctor()
    {
        ScriptableObject::ctor();
    }

    // The common path of the setters other than the one for device names. With a stored hold time
    // of 0.4, setting 0.4 returns at once, while 0.25 is stored and passed on.
    template <class T> void ManagedInputSettings::Set(T & field, T value)
    {
        // Floats by exact inequality, so NaN always counts as a change.
        if (!(field != value))
            return;
        // Stored before OnChange, which reads the fields and not the argument. If applying throws,
        // the new value stays in the field.
        field = value;
        OnChange();
    }

    xk::Ref<xk::Array<xk::Ref<System::String>>> ManagedInputSettings::get_supportedDevices()
    {
        // A copy: the list is read-only to callers, and an element written into the stored
        // array would change the settings without applying them.
        const int32_t length = m_SupportedDevices.raw() != nullptr ? m_SupportedDevices->get_Length() : 0;
        // A missing stored array has length 0 here, so callers get an empty array and need no null
        // test. Only the array is new; the strings are shared, which is harmless as managed
        // strings cannot be changed.
        xk::Ref<xk::Array<xk::Ref<System::String>>> copy = xk::Array<xk::Ref<System::String>>::New(length);
        for (int32_t i = 0; i < length; ++i)
            (*copy)[i] = (*m_SupportedDevices)[i];
        return copy;
    }

    void ManagedInputSettings::set_supportedDevices(xk::Ref<xk::Array<xk::Ref<System::String>>> value)
    {
        // Null and an empty array both count as length 0, so passing null while nothing is stored
        // is no change.
        const int32_t length = value.raw() != nullptr ? value->get_Length() : 0;
        const int32_t storedLength = m_SupportedDevices.raw() != nullptr ? m_SupportedDevices->get_Length() : 0;
        if (length == storedLength)
        {
            bool same = true;
            // Ends at the first difference. {"Gamepad", "Keyboard"} against {"Keyboard",
            // "Gamepad"} already differs at index 0, so a new order is a change. With length 0 the
            // body does not run, and a null array on either side is not touched.
            for (int32_t i = 0; i < length && same; ++i)
                same = System::String::op_Equality((*value)[i], (*m_SupportedDevices)[i]);
            if (same)
                return;
        }
        // Keeping the caller's array would let later writes into it alter the settings without
        // OnChange. Null ends up stored as an empty array.
        xk::Ref<xk::Array<xk::Ref<System::String>>> copy = xk::Array<xk::Ref<System::String>>::New(length);
        for (int32_t i = 0; i < length; ++i)
            (*copy)[i] = (*value)[i];
        m_SupportedDevices = copy;
        OnChange();
    }

    // Takes any value: the mode is judged when the settings are applied, so an object that is not
    // active can hold a bad one until it is installed.
    void ManagedInputSettings::set_updateMode(EventProcessingMode value)
    {
        Set(m_UpdateMode, value);
    }
    void ManagedInputSettings::set_compensateForScreenOrientation(bool value)
    {
        Set(m_CompensateForScreenOrientation, value);
    }
    void ManagedInputSettings::set_noiseFilterEnabled(bool value)
    {
        Set(m_NoiseFilterEnabled, value);
    }
    // The deadzone bounds are neither clamped nor compared with each other here. On the active
    // object, changing both applies the settings twice, the first time with the new minimum beside
    // the old maximum. Setting them before the object is made active applies them together.
    void ManagedInputSettings::set_defaultDeadzoneMin(float value)
    {
        Set(m_DefaultDeadzoneMin, value);
    }
    void ManagedInputSettings::set_defaultDeadzoneMax(float value)
    {
        Set(m_DefaultDeadzoneMax, value);
    }
    void ManagedInputSettings::set_defaultPressPoint(float value)
    {
        Set(m_DefaultPressPoint, value);
    }
    void ManagedInputSettings::set_defaultTapTime(float value)
    {
        Set(m_DefaultTapTime, value);
    }
    void ManagedInputSettings::set_defaultSlowTapTime(float value)
    {
        Set(m_DefaultSlowTapTime, value);
    }
    void ManagedInputSettings::set_defaultHoldTime(float value)
    {
        Set(m_DefaultHoldTime, value);
    }
    void ManagedInputSettings::set_tapRadius(float value)
    {
        Set(m_TapRadius, value);
    }
    void ManagedInputSettings::set_multiTapDelayTime(float value)
    {
        Set(m_MultiTapDelayTime, value);
    }

    // Overwrites the target field by field and raises no change by itself; OnChange applies the
    // result afterwards.
    void ManagedInputSettings::CopyTo(InputSettings & settings)
    {
        // Names are appended below, so without this a second copy of two names would leave four.
        settings.supportedDevices.clear();
        // Going through the getter means that a null stored array needs no case of its own.
        const xk::Ref<xk::Array<xk::Ref<System::String>>> names = get_supportedDevices();
        // Null entries are left out, so the package's list can be shorter than the array:
        // {"Gamepad", null, "Mouse"} gives two names.
        for (int32_t i = 0; i < names->get_Length(); ++i)
            if (const xk::Ref<System::String> name = (*names)[i]; name.raw() != nullptr)
                settings.supportedDevices.push_back(xk::Utf8Of(name));
        // Copied unchecked; correcting or refusing the mode is left to the apply step.
        settings.updateMode = m_UpdateMode;
        settings.compensateForScreenOrientation = m_CompensateForScreenOrientation;
        settings.noiseFilterEnabled = m_NoiseFilterEnabled;
        settings.defaultDeadzoneMin = m_DefaultDeadzoneMin;
        settings.defaultDeadzoneMax = m_DefaultDeadzoneMax;
        settings.defaultPressPoint = m_DefaultPressPoint;
        settings.defaultTapTime = m_DefaultTapTime;
        settings.defaultSlowTapTime = m_DefaultSlowTapTime;
        settings.defaultHoldTime = m_DefaultHoldTime;
        settings.tapRadius = m_TapRadius;
        settings.multiTapDelayTime = m_MultiTapDelayTime;
    }

    void ManagedInputSettings::OnChange()
    {
        // The null test ends the call when no object is active, whatever the equality operator
        // answers for null against this object.
        if (!Object::op_Equality(get_active(), xk::Ref<Object>(this)) || get_active().raw() == nullptr)
            return;
        InputSettings& settings = InputSettings::current();
        // Has to come before ApplySettings, which takes no argument and so relies on the shared
        // values being in place. If that call throws, the line that writes the mode back is
        // skipped.
        CopyTo(settings);
        InputPackage::manager().ApplySettings();
        // Applying corrects mode 0 to dynamic: the object says so too.
        m_UpdateMode = settings.updateMode;
    }

    // Tests the object on each call and leaves s_Active as it is, so the static can go on
    // referring to a destroyed object while callers are given null.
    xk::Ref<ManagedInputSettings> ManagedInputSettings::get_active()
    {
        // A destroyed object is none.
        if (!Object::op_Implicit(xk::Ref<Object>(s_Active)))
            return nullptr;
        return s_Active;
    }

    void ManagedInputSettings::set_active(xk::Ref<ManagedInputSettings> settings)
    {
        // A destroyed object is none here too: made active, it would be applied and then read
        // as no settings at all.
        if (!Object::op_Implicit(xk::Ref<Object>(settings)))
            throw ArgumentNullException("settings");
        // Returns without applying. To push values written straight into the fields of the active
        // object, call OnChange.
        if (Object::op_Equality(xk::Ref<Object>(s_Active), xk::Ref<Object>(settings)))
            return;
        // Must precede OnChange, which compares the object with get_active and would otherwise
        // return without applying.
        s_Active = settings;
        settings->OnChange();
    }
} // namespace KolviEngine::InputSystem

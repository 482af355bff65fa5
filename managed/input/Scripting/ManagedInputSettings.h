#pragma once
// KolviEngine.InputSystem.InputSettings (image "Kolvi.InputSystem.dll"): the package's
// tunables as an engine data object, so a bundle can carry them as an asset (the first
// loaded one is the active one; InputSystem::InitializeInPlayer) or a script can make one.
// Every setter stores a value that differs (a NaN always does) and then, on the active
// object only, the package applies the settings at once (InputManager::ApplySettings),
// which raises NotSupportedException for an update mode outside 1..3. Other objects only
// keep their fields. Main thread.
#include "KolviEngine/ScriptableObject.h"
#include "input/Processors/InputProcessors.h"
#include "xk/array.h"
#include "xk/string.h"

namespace KolviEngine::InputSystem
{
    class ManagedInputSettings : public KolviEngine::ScriptableObject
    {
        XK_CLASS(ManagedInputSettings, KolviEngine::ScriptableObject)
      public:
        // Serialized fields, with the defaults the constructor gives.
        xk::Ref<xk::Array<xk::Ref<System::String>>> m_SupportedDevices;
        EventProcessingMode m_UpdateMode = EventProcessingMode::InDynamicUpdate;
        bool m_CompensateForScreenOrientation = true;
        bool m_NoiseFilterEnabled = false;
        float m_DefaultDeadzoneMin = 0.125f;
        float m_DefaultDeadzoneMax = 0.925f;
        float m_DefaultPressPoint = 0.5f;
        float m_DefaultTapTime = 0.2f;
        float m_DefaultSlowTapTime = 0.5f;
        float m_DefaultHoldTime = 0.4f;
        float m_TapRadius = 5.0f;
        float m_MultiTapDelayTime = 0.75f;

        void ctor();

        // A copy of the stored names, never null (an empty array when none is stored).
        xk::Ref<xk::Array<xk::Ref<System::String>>> get_supportedDevices();
        // The same names in the same order (case counts) change nothing; a copy is stored.
        void set_supportedDevices(xk::Ref<xk::Array<xk::Ref<System::String>>> value);
        EventProcessingMode get_updateMode() { return m_UpdateMode; }
        void set_updateMode(EventProcessingMode value);
        bool get_compensateForScreenOrientation() { return m_CompensateForScreenOrientation; }
        void set_compensateForScreenOrientation(bool value);
        bool get_noiseFilterEnabled() { return m_NoiseFilterEnabled; }
        void set_noiseFilterEnabled(bool value);
        float get_defaultDeadzoneMin() { return m_DefaultDeadzoneMin; }
        void set_defaultDeadzoneMin(float value);
        float get_defaultDeadzoneMax() { return m_DefaultDeadzoneMax; }
        void set_defaultDeadzoneMax(float value);
        float get_defaultPressPoint() { return m_DefaultPressPoint; }
        void set_defaultPressPoint(float value);
        float get_defaultTapTime() { return m_DefaultTapTime; }
        void set_defaultTapTime(float value);
        float get_defaultSlowTapTime() { return m_DefaultSlowTapTime; }
        void set_defaultSlowTapTime(float value);
        float get_defaultHoldTime() { return m_DefaultHoldTime; }
        void set_defaultHoldTime(float value);
        float get_tapRadius() { return m_TapRadius; }
        void set_tapRadius(float value);
        float get_multiTapDelayTime() { return m_MultiTapDelayTime; }
        void set_multiTapDelayTime(float value);

        // The package's values from this object's fields.
        void CopyTo(InputSettings& settings);
        // Applies the settings when this is the active object.
        void OnChange();

        // The active object (null before one is installed; a destroyed one counts as none).
        static xk::Ref<ManagedInputSettings> get_active();
        // Makes `settings` the active object and applies it (ArgumentNullException for none or
        // a destroyed object; the same object again does nothing).
        static void set_active(xk::Ref<ManagedInputSettings> settings);

      private:
        template <class T> void Set(T& field, T value);
        static inline constinit xk::Ref<ManagedInputSettings> s_Active;
    };
} // namespace KolviEngine::InputSystem

XK_ENUM_DECL(KolviEngine::InputSystem::EventProcessingMode)

// The settings object scripts and bundles hold: which changes reach the package (only on the
// active object, only when a value differs, a NaN always), and what applying corrects or
// refuses. On the widget tests' fixture, where engine data objects can be made.
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/ScriptableObject.h"
#include "Scripting/ManagedInputSettings.h"
#include "Scripting/InputRuntimeTestSupport.h"
#include "Scripting/ManagedInputSystem.h"
#include "input/System/InputPackage.h"
#include "input/System/InputRuntime.h"
#include "input/Utilities/InputErrors.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "xk/embed/xenkap.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace input_settings_tests
{
    namespace kis = KolviEngine::InputSystem;
    using xk::Ref;

    // Counts how often the package applies settings, by way of a change listener, and leaves the
    // package and its shared settings fresh for the next test.
    class InputSettingsObject : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture comes first here and last in TearDown, so its environment surrounds
            // the package's use.
            WidgetTest::SetUp();
            // The lambda holds this fixture, so it must not be called after the fixture is gone;
            // TearDown shuts the package down before then.
            m_Listener = kis::InputPackage::manager().AddSettingsChangeListener([this] { ++m_Applied; });
        }
        void TearDown() override
        {
            kis::InputPackage::Shutdown();
            // The settings are shared between tests: a hold time of 0.25 left by one would be what
            // the next one starts from.
            kis::InputSettings::current() = kis::InputSettings();
            WidgetTest::TearDown();
        }
        // The new object holds the defaults and is not active, so a test can edit it without
        // raising m_Applied.
        static Ref<kis::ManagedInputSettings> Make()
        {
            return KolviEngine::ScriptableObject::CreateInstance<kis::ManagedInputSettings>();
        }
        // Makes new strings on each call, so two arrays from the same literals match by content
        // only, never by reference.
        static Ref<xk::Array<Ref<System::String>>> Names(std::initializer_list<const char*> names)
        {
            Ref<xk::Array<Ref<System::String>>> array = xk::Array<Ref<System::String>>::New(int32_t(names.size()));
            int32_t i = 0;
            for (const char* name : names)
                (*array)[i++] = xk::NewStringUtf8(name);
            return array;
        }
        int32_t m_Listener = 0;
        // A running total over one test: the expected numbers in the tests build on each other,
        // and an added change shifts those after it.
        int m_Applied = 0;
    };

    TEST_F(InputSettingsObject, OnlyRealChangesOfTheActiveObjectApply)
    {
        Ref<kis::ManagedInputSettings> active = Make();
        ASSERT_TRUE(active.raw());
        kis::ManagedInputSettings::set_active(active);
        EXPECT_EQ(m_Applied, 1) << "installing applies";
        kis::ManagedInputSettings::set_active(active);
        EXPECT_EQ(m_Applied, 1) << "the same object again does nothing";

        // The same literal as the member's initializer, so the exact comparison in the setter
        // finds no difference.
        active->set_defaultHoldTime(0.4f);
        EXPECT_EQ(m_Applied, 1) << "the value it has";
        active->set_defaultHoldTime(0.25f);
        EXPECT_EQ(m_Applied, 2);
        EXPECT_FLOAT_EQ(kis::InputSettings::current().defaultHoldTime, 0.25f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Two calls with the same NaN take the count from 2 to 4, because NaN != NaN holds for the
        // second one as well.
        active->set_defaultDeadzoneMin(nan);
        active->set_defaultDeadzoneMin(nan);
        EXPECT_EQ(m_Applied, 4) << "NaN never equals what is stored";
        EXPECT_TRUE(std::isnan(kis::InputSettings::current().defaultDeadzoneMin));

        // Nothing is stored yet, so the lengths 0 and 2 already differ and no name is compared.
        active->set_supportedDevices(Names({"Gamepad", "Keyboard"}));
        EXPECT_EQ(m_Applied, 5);
        active->set_supportedDevices(Names({"Gamepad", "Keyboard"}));
        EXPECT_EQ(m_Applied, 5) << "same names, same order";
        // Only the first letter at index 0 differs from the stored names.
        active->set_supportedDevices(Names({"gamepad", "Keyboard"}));
        EXPECT_EQ(m_Applied, 6) << "case counts";
        ASSERT_EQ(kis::InputSettings::current().supportedDevices.size(), 2u);
        EXPECT_EQ(kis::InputSettings::current().supportedDevices[0], "gamepad");
        // What the getter gives is read-only: writing into it changes neither the object nor
        // the package.
        Ref<xk::Array<Ref<System::String>>> read = active->get_supportedDevices();
        ASSERT_EQ(read->get_Length(), 2);
        (*read)[0] = xk::NewStringUtf8("Mouse");
        // Asks the getter again instead of looking at `read`, which does hold "Mouse" now.
        EXPECT_EQ(xk::Utf8Of((*active->get_supportedDevices())[0]), "gamepad");
        // Had the write reached the stored array, "Mouse" would differ from "gamepad" here and the
        // count would go to 7.
        active->set_supportedDevices(Names({"gamepad", "Keyboard"}));
        EXPECT_EQ(m_Applied, 6) << "the stored names are still these";
        EXPECT_EQ(kis::InputSettings::current().supportedDevices[0], "gamepad");

        // Another object's edits stay its own.
        Ref<kis::ManagedInputSettings> other = Make();
        // Two real changes, yet the count stays at 6: OnChange returns because this object is not
        // the active one.
        other->set_defaultHoldTime(0.9f);
        other->set_updateMode(kis::EventProcessingMode::Manually);
        EXPECT_EQ(m_Applied, 6);
        EXPECT_FLOAT_EQ(kis::InputSettings::current().defaultHoldTime, 0.25f);
        // Still the mask that goes with the dynamic mode of the active object; Manually would have
        // made it 24, as seen after the switch below.
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 9);
        // Made active, they all apply at once.
        kis::ManagedInputSettings::set_active(other);
        // One apply covers both earlier edits, since installing copies the whole object.
        EXPECT_EQ(m_Applied, 7);
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 24);
        // The second object never had names, so copying it must clear the two that the first one
        // left.
        EXPECT_TRUE(kis::InputSettings::current().supportedDevices.empty());
        EXPECT_THROW(kis::ManagedInputSettings::set_active(nullptr), kis::ArgumentNullException);
    }

    // The input system's settings property is the active object: a destroyed object is refused
    // as none is, and leaves the active one applied.
    TEST_F(InputSettingsObject, TheDevicesAndUpdateModeCarryTheirHelpTexts)
    {
        // Pairs a field name with the full tooltip expected on it. The adjacent literals join into
        // one string, so the spaces at their ends matter.
        struct Row
        {
            const char* field;
            const char* text;
        };
        const Row rows[] = {
            {"m_SupportedDevices",
             "Determine which type of devices are used by the application. By default, this is empty meaning that all "
             "devices recognized by Kolvi will be used. Restricting the set of supported devices will make only those "
             "devices appear in the input system."},
            {"m_UpdateMode",
             "Determine when Kolvi processes events. By default, accumulated input events are flushed out before each "
             "fixed update and before each dynamic update. This setting can be used to restrict event processing to "
             "only where the application needs it."},
        };
        // Picks the tooltip out of a field's attributes, as these fields carry SerializeField too.
        xk::ClassInfo* tooltip = xk::ClassOf<KolviEngine::TooltipAttribute>();
        for (const Row& row : rows)
        {
            // Looked up by its registered name, so renaming the field fails at the assert below,
            // which also keeps a null field from the attribute call.
            xk::FieldInfo* field = xk_class_get_field(xk::ClassOf<kis::ManagedInputSettings>(), row.field);
            ASSERT_NE(field, nullptr) << row.field;
            xk::AttrInfo* info = xk_custom_attrs_from_field(field);
            void* attr = xk_custom_attrs_get_attr(info, tooltip);
            ASSERT_NE(attr, nullptr) << row.field;
            // The expected string is newly made, so the match has to be by content.
            EXPECT_TRUE(static_cast<KolviEngine::TooltipAttribute*>(xk::ToObject(attr))->tooltip ==
                        xk::NewStringUtf8(row.text))
                << row.field;
            // Released only after the tooltip has been read, since attr was obtained through info.
            xk_custom_attrs_free(info);
        }
    }

    TEST_F(InputSettingsObject, TheSettingsPropertyRefusesNoneAndDestroyedObjects)
    {
        Ref<kis::ManagedInputSettings> active = Make();
        // Not yet active, so this applies nothing. Installing then counts 1 and already brings 0.3
        // along.
        active->set_defaultHoldTime(0.3f);
        kis::ManagedInputSystem::set_settings(active);
        EXPECT_EQ(m_Applied, 1);
        EXPECT_EQ(kis::ManagedInputSystem::get_settings().raw(), active.raw());
        EXPECT_FLOAT_EQ(kis::InputSettings::current().defaultHoldTime, 0.3f);
        kis::ManagedInputSystem::set_settings(active);
        EXPECT_EQ(m_Applied, 1) << "the active object again";

        // A case apart from null: the reference still points at a managed object after
        // DestroyImmediate, so a plain null check would let it through. Its 0.9 would show in the
        // shared settings if it were applied.
        Ref<kis::ManagedInputSettings> destroyed = Make();
        destroyed->set_defaultHoldTime(0.9f);
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(destroyed));
        EXPECT_THROW(kis::ManagedInputSystem::set_settings(destroyed), kis::ArgumentNullException);
        EXPECT_THROW(kis::ManagedInputSystem::set_settings(nullptr), kis::ArgumentNullException);
        // Neither refusal applied anything or replaced the active object.
        EXPECT_EQ(m_Applied, 1);
        EXPECT_EQ(kis::ManagedInputSystem::get_settings().raw(), active.raw());
        EXPECT_FLOAT_EQ(kis::InputSettings::current().defaultHoldTime, 0.3f);

        // The active object destroyed reads as none.
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(active));
        // No one cleared the active object; the getter itself reports a destroyed one as null.
        EXPECT_FALSE(kis::ManagedInputSystem::get_settings().raw());
    }

    TEST_F(InputSettingsObject, AppliedUpdateModesAreCorrectedOrRefused)
    {
        Ref<kis::ManagedInputSettings> active = Make();
        kis::ManagedInputSettings::set_active(active);
        // A real change from the default dynamic mode, which moves the mask from 9 to 10. It also
        // makes the next step a change back that can be seen.
        active->set_updateMode(kis::EventProcessingMode::InFixedUpdate);
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 10);
        // 0 differs from the stored fixed mode, so it is stored and applied; the package turns it
        // into dynamic, and OnChange writes that back into the object.
        active->set_updateMode(kis::EventProcessingMode(0));
        EXPECT_EQ(active->get_updateMode(), kis::EventProcessingMode::InDynamicUpdate) << "0 stands for dynamic";
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 9);
        // The throw comes out of the setter because this object is active; on another object the
        // same call would only store the value.
        EXPECT_THROW(active->set_updateMode(kis::EventProcessingMode(7)), kis::NotSupportedException);
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 9) << "a refused mode leaves the mask";
    }

    // The package starts bound to its back end, and only then are the settings applied: what
    // applying does reaches that runtime.
    TEST_F(InputSettingsObject, SettingsAreAppliedWithTheRuntimeAlreadyBound)
    {
        // Both are remembered because they are put back separately at the end: the runtime the
        // input system is bound to, and the one installed as the global instance.
        kis::LowLevel::IInputRuntime* const before = kis::ManagedInputSystem::boundRuntime();
        kis::LowLevel::IInputRuntime* const installed = kis::LowLevel::InputRuntime::instance;
        // Releases the earlier runtime so that Initialize starts from an unbound system.
        if (before != nullptr)
            kis::ManagedInputSystem::UninstallFrom(*before);
        QuietInputRuntime runtime;
        // Takes the runtime bound at the moment of each apply. Comparing it with a list of one
        // entry checks both that the binding came first and that there was a single apply.
        std::vector<const kis::LowLevel::IInputRuntime*> boundWhenApplied;
        kis::InputPackage::manager().AddSettingsChangeListener(
            [&] { boundWhenApplied.push_back(kis::ManagedInputSystem::boundRuntime()); });
        Ref<kis::ManagedInputSettings> settings = Make();
        // Changed before Initialize, while the object is inactive, so this adds nothing to the
        // list.
        settings->set_updateMode(kis::EventProcessingMode::InFixedUpdate);
        kis::ManagedInputSystem::Initialize(runtime, settings);

        EXPECT_EQ(boundWhenApplied, std::vector<const kis::LowLevel::IInputRuntime*>{&runtime});
        EXPECT_EQ(kis::LowLevel::InputRuntime::instance, &runtime);
        EXPECT_EQ(kis::ManagedInputSystem::get_settings().raw(), settings.raw());
        EXPECT_EQ(kis::InputPackage::manager().updateMask(), 10);
        // An assert and not an expect, because the next lines call the callback.
        ASSERT_TRUE(runtime.onShouldRunUpdate());
        // In the fixed mode, the callback the package installed lets fixed updates run and holds
        // back dynamic ones.
        EXPECT_TRUE(runtime.onShouldRunUpdate()(kis::InputUpdateType::Fixed));
        EXPECT_FALSE(runtime.onShouldRunUpdate()(kis::InputUpdateType::Dynamic));
        // The quiet runtime starts at 0, so the 60 was set during initialization.
        EXPECT_EQ(runtime.pollingFrequency(), 60.0f);

        // The runtime is a local of this test, so it has to be unbound before the scope ends. The
        // former global instance is put back next, and the former binding last, if there was one.
        kis::ManagedInputSystem::UninstallFrom(runtime);
        kis::LowLevel::InputRuntime::Install(installed);
        if (before != nullptr)
            kis::ManagedInputSystem::InstallOn(*before);
    }
} // namespace input_settings_tests

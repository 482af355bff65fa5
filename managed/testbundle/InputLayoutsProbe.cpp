/*
 * Exercises the input package's layout registry from inside a game bundle. Start registers its
 * listeners and layouts, adds two throttle pads and a short-lived gamepad, logs what was built,
 * then overrides a layout in use; Update writes one state record and follows the control behind
 * "<Gamepad>/jump". The order in Start matters: listeners go in ahead of the events they report,
 * and a processor or base layout ahead of the layout naming it. What has been done or logged sits
 * in one function-local static, shared by the free-function callbacks and every instance of the
 * component.
 */
#include "InputLayoutsProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/State/InputState.h"
#include "input/System/InputPackageApi.h"
#include "xk/register.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;
    namespace api = KolviEngine::InputSystem::InputPackage;
    using kis::Layouts::InputControlLayout;
    using kis::Layouts::LayoutBuilder;

    namespace
    {
        // "extendMultiple" names the layouts the override applies to. The third alias, "jump", is
        // what the path "<Gamepad>/jump" in Start and Update relies on.
        constexpr const char* kJumpOverride = R"({"name":"GamepadJump","extendMultiple":["Gamepad"],)"
                                              R"("controls":[{"name":"buttonSouth","aliases":["a","cross","jump"]}]})";
        // The offsets are a contract with the record in WriteThrottle: fire is bit 0 of byte 0,
        // throttle a float at byte 4, and the format "THRT" is the tag the record carries.
        // "throttleCurve" refers to the processor Start registers before this layout.
        constexpr const char* kThrottlePad =
            R"({"name":"ThrottlePad","format":"THRT","device":{"product":"Throttle Pad"},"controls":[)"
            R"({"name":"fire","layout":"Button","offset":0,"bit":0},)"
            R"({"name":"throttle","layout":"Axis","offset":4,"format":"FLT","processors":"throttleCurve"}]})";
        // Registered once the throttle pads exist.
        constexpr const char* kBrakeOverride = R"({"name":"ThrottlePadBrake","extendMultiple":["ThrottlePad"],)"
                                               R"("controls":[{"name":"brake","layout":"Button","offset":0,"bit":2}]})";

        // The bundle's own processor: the throttle answers gently near rest (the square of
        // the travel), registered by class under its name less the "Processor" ending.
        class ThrottleCurveProcessor final : public kis::TypedInputProcessor<float>
        {
          public:
            kis::ProcessorValueType valueType() const override { return kis::ProcessorValueType::Float; }
            // Leaves 0 and 1 where they are and lowers what lies between: 0.5 becomes 0.25, 0.75
            // becomes 0.5625.
            float Process(float value, const kis::InputControl*) const override { return value * value; }
        };

        // Answers the package's sync requests for the throttle pads itself, which the
        // platform could not (they exist only in the bundle).
        std::optional<int64_t> OnThrottleCommand(kis::InputDevice& device, kis::InputDeviceCommand& command)
        {
            // An empty result means this handler has no answer, so other commands and other
            // devices are passed over. Testing for "based on" rather than for an equal name takes
            // in ThrottlePadPro, which extends ThrottlePad.
            if (command.type != kis::Utilities::FourCC('S', 'Y', 'N', 'C') ||
                !kis::InputPackage::IsLayoutBasedOn(device.layout(), "ThrottlePad"))
                return std::nullopt;
            LogLine("[InputLayouts] command SYNC answered for ").Text(device.layout().c_str()).Post();
            return 0;
        }

        // Handed to the package as a function, so the layout is described in code instead of JSON.
        // Boost takes bit 1 of byte 0, between the inherited fire at bit 0 and the brake that
        // kBrakeOverride later puts at bit 2; a new button in this byte needs a bit of its own.
        std::shared_ptr<InputControlLayout> BuildThrottlePadPro()
        {
            LayoutBuilder builder;
            builder.WithName("ThrottlePadPro").WithDisplayName("Throttle Pad Pro").Extend("ThrottlePad");
            builder.AddControl("boost").WithLayout("Button").WithByteOffset(0).WithBitOffset(1).WithUsages({"Boost"});
            return builder.Build();
        }

        // Progress and last logged values, kept so that each thing is done or written once.
        struct LayoutsSeen
        {
            // Set by the first Start; later ones return at once.
            bool registered = false;
            bool throttleWritten = false;
            // The last jump text logged. It starts empty, which no text built in Update equals, so
            // the first Update writes a line.
            std::string jump;
            // Layout names whose first state write was logged. Two devices of the same layout
            // share one entry.
            std::vector<std::string> written;
        };
        // Built on the first call and kept until the program ends, so it outlives any one
        // component. Callers get a reference and change it in place.
        LayoutsSeen& LayoutsLogged()
        {
            static LayoutsSeen seen;
            return seen;
        }

        // Puts a comma before each name but the first: "fire" and "throttle" give "fire,throttle",
        // and an empty range gives an empty string. Entries have to be std::string, since the
        // separator is a plain C string and the + needs a string object on one side.
        template <typename Range> std::string JoinedNames(const Range& range)
        {
            std::string names;
            for (const auto& entry : range)
                names += (names.empty() ? "" : ",") + entry;
            return names;
        }

        void LogLayoutsDevice(const kis::InputDevice& device, const char* what = "device")
        {
            std::string controls;
            // Direct children are listed by name; a control nested inside another does not show
            // up.
            for (kis::InputControl* child : device.children())
                controls += (controls.empty() ? "" : ",") + child->name();
            const bool generated = kis::InputPackage::manager().layouts().IsGeneratedLayout(device.internedLayout());
            LogLine("[InputLayouts] ")
                .Text(what)
                .Text(" product=")
                .Text(device.description().product.c_str())
                .Text(" layout=")
                .Text(device.layout().c_str())
                .Text(generated ? " generated=true" : " generated=false")
                .Text(" controls=")
                .Text(controls.c_str())
                .Post();
        }

        // The first write of each device's state, as the state facade's listeners hear it.
        void OnStateChange(kis::InputDevice& device, kis::LowLevel::InputEventPtr event)
        {
            // State can change in any frame, so a layout already in the list ends the call here
            // and the log stays short.
            std::vector<std::string>& written = LayoutsLogged().written;
            if (std::find(written.begin(), written.end(), device.layout()) != written.end())
                return;
            written.push_back(device.layout());
            // A write made without an event arrives with an invalid event pointer, which is how
            // the two cases are told apart.
            LogLine("[InputLayouts] first state write device=")
                .Text(device.layout().c_str())
                .Text(event.valid() ? " by event" : " by the package")
                .Post();
        }

        // A "THRT" state record written into the throttle pad through the state facade: the
        // trigger held, the throttle at three quarters.
        void WriteThrottle(kis::InputDevice& pad)
        {
            // Header and state lie in one block, as the package reads them: the 1 in the first
            // byte sets bit 0, fire, and the four button bytes bring the float to state offset 4.
            struct
            {
                kis::LowLevel::StateEvent header;
                uint8_t buttons[4] = {1, 0, 0, 0};
                float throttle = 0.75f;
            } record{};
            // Eight state bytes: four for the buttons, four for the float. The assertion stops the
            // build if padding shifts or lengthens the record, because the size in the header
            // would then be wrong.
            constexpr uint32_t kSize = kis::LowLevel::StateEvent::kStateOffset + 8;
            static_assert(sizeof(record) == kSize);
            record.header.baseEvent =
                kis::LowLevel::InputEvent::Make(kis::LowLevel::StateEvent::Type, kSize, pad.deviceId(), -1.0);
            // Has to equal the "format" given in kThrottlePad, which marks how the state bytes are
            // laid out.
            record.header.stateFormat = kis::Utilities::FourCC::FromText("THRT");
            kis::LowLevel::InputState::Change(&pad, kis::LowLevel::InputEventPtr(&record.header.baseEvent));
            // A missing child gives null, and the cast of null is null again, so one test covers
            // both an absent control and one of another type.
            auto* fire = dynamic_cast<kis::ButtonControl*>(pad.TryGetChildControl("fire"));
            auto* throttle = dynamic_cast<kis::AxisControl*>(pad.TryGetChildControl("throttle"));
            if (fire == nullptr || throttle == nullptr)
                return;
            // Reads the same control with and without its processor. With the record applied, the
            // throttle shows 0.75 and the curved value 0.5625, logged as 0.56.
            LogLine("[InputLayouts] ThrottlePad fire=")
                .Text(fire->isPressed() ? "pressed" : "released")
                .Text(" throttle=")
                .Fixed(throttle->ReadUnprocessedValue(), 2)
                .Text(" curved=")
                .Fixed(throttle->ReadValue(), 2)
                .Post();
        }

        // The enum's number picks the word, so the array must keep the order of the enumerators
        // and grow with them.
        void OnLayoutChange(const std::string& name, kis::InputControlLayoutChange change)
        {
            static const char* const kChanges[] = {"Added", "Removed", "Replaced"};
            LogLine("[InputLayouts] layout ").Text(name.c_str()).Text(" ").Text(kChanges[int32_t(change)]).Post();
        }

        void OnLayoutsDeviceChange(kis::InputDevice& device, kis::InputDeviceChange change)
        {
            // The cast also accepts classes derived from Gamepad; the throttle pads and every
            // change other than an addition stop here.
            if (change != kis::InputDeviceChange::Added || dynamic_cast<kis::Gamepad*>(&device) == nullptr)
                return;
            // The overrides are read from the device's own layout as loaded, so the line shows
            // what was in fact merged into it.
            const auto layout = kis::InputPackage::manager().layouts().FindOrLoadLayout(device.internedLayout());
            std::string overrides;
            for (const kis::Utilities::InternedString& name : layout->appliedOverrides)
                overrides += (overrides.empty() ? "" : ",") + name.ToString();
            LogLine("[InputLayouts] gamepad overrides=").Text(overrides.empty() ? "none" : overrides.c_str()).Post();
        }
    } // namespace

    void InputLayoutsProbe::Start()
    {
        LayoutsSeen& seen = LayoutsLogged();
        // A second Start, from another instance for example, would add every listener again and
        // create a second pair of pads.
        if (seen.registered)
            return;
        seen.registered = true;
        // Comes first so that the layout registrations below are reported.
        api::onLayoutChange().Add(&OnLayoutChange);
        api::RegisterProcessor(
            kis::Utilities::TypeOf<kis::InputProcessor, ThrottleCurveProcessor>("ThrottleCurveProcessor"));
        const std::vector<std::string> processors = api::ListProcessors();
        // Looked up in lower case, while the layout spells it "throttleCurve", so the log shows
        // whether case matters.
        const kis::ProcessorTable::Type curve = api::FindProcessor("throttlecurve");
        LogLine("[InputLayouts] processors=")
            .Int(int32_t(processors.size()))
            .Text(" last=")
            .Text(processors.back().c_str())
            .Text(" found=")
            .Text(curve != nullptr ? curve->name.c_str() : "none")
            .Post();
        api::onDeviceCommand().Add(&OnThrottleCommand);
        api::RegisterLayoutOverride(kJumpOverride);
        api::RegisterLayout(kThrottlePad);
        // The third argument names the base layout, registered one line earlier. The matcher ties
        // this layout to its own product name.
        api::RegisterLayoutBuilder(&BuildThrottlePadPro, "ThrottlePadPro", "ThrottlePad",
                                   kis::InputDeviceMatcher().WithProduct("Throttle Pad Pro"));
        api::onDeviceChange().Add(&OnLayoutsDeviceChange);
        kis::LowLevel::InputState::AddChangeListener(&OnStateChange);
        // Each description carries just a product name, so the matchers alone decide which layout
        // a pad gets.
        for (const char* product : {"Throttle Pad", "Throttle Pad Pro"})
        {
            kis::InputDeviceDescription description;
            description.product = product;
            LogLayoutsDevice(api::AddDevice(description));
        }
        // The DualShock-style gamepad: the gamepad's controls under its own names, and the
        // override on the gamepad reaching it through its base.
        {
            // The cast to a reference throws if the device is of another class, so no null test
            // follows. The braces end the reference's life with the device removed below.
            auto& dualShock = dynamic_cast<kis::DualShockGamepad&>(api::AddDevice("DualShockGamepad"));
            kis::InputControl* jump = kis::InputControlPath::TryFindControl(dualShock, "<Gamepad>/jump");
            LogLine("[InputLayouts] DualShockGamepad display=")
                .Text(dualShock.displayName().c_str())
                .Text(" south=")
                .Text(dualShock.buttonSouth->displayName().c_str())
                .Text(" options=")
                .Text(dualShock.optionsButton->displayName().c_str())
                .Text(" L2=")
                .Text(dualShock.L2->displayName().c_str())
                .Text(" extra=")
                .Text(dualShock.extraButton->displayName().c_str())
                .Text(" jump=")
                .Text(jump != nullptr ? jump->name().c_str() : "none")
                .Post();
            // Taken out again so that Update's "<Gamepad>/jump" does not settle on this device.
            api::RemoveDevice(dualShock);
        }
        // What a trace or a remote peer would be handed of the layout built in code.
        const auto written =
            InputControlLayout::FromJson(kis::InputPackage::manager()
                                             .layouts()
                                             .FindOrLoadLayout(kis::Utilities::InternedString("ThrottlePadPro"))
                                             ->ToJson());
        std::vector<std::string> bases, controls;
        for (const auto& base : written->baseLayouts)
            bases.push_back(base.ToString());
        // The control list may be null, which is then logged as an empty list.
        if (written->controls != nullptr)
            for (const auto& item : *written->controls)
                controls.push_back(item.name.ToString());
        LogLine("[InputLayouts] ")
            .Text(written->name.ToString().c_str())
            .Text(" as JSON: extend=")
            .Text(JoinedNames(bases).c_str())
            .Text(" controls=")
            .Text(JoinedNames(controls).c_str())
            .Post();
        // An override of a layout whose devices exist: they are built again from it (the Pro
        // through its base), the brake beside their controls.
        api::RegisterLayoutOverride(kBrakeOverride);
        // The pads are looked up again by layout name instead of being kept from the loop above,
        // so nothing depends on references from before the rebuild.
        for (const char* layout : {"ThrottlePad", "ThrottlePadPro"})
            if (kis::InputDevice* pad = api::GetDevice(layout))
            {
                LogLayoutsDevice(*pad, "rebuilt");
                // OnThrottleCommand logs the answered request itself, which leaves just the
                // refusal to log here.
                if (!api::RequestDeviceSync(pad))
                    LogLine("[InputLayouts] sync refused for ").Text(layout).Post();
            }
    }

    void InputLayoutsProbe::Update()
    {
        // Written once an update has run, so the state buffers the write goes to are in place.
        if (!LayoutsLogged().throttleWritten && kis::LowLevel::InputState::updateCount() > 0)
            if (kis::InputDevice* pad = api::GetDevice("ThrottlePad"))
            {
                // Set before the write, so it is tried once even if WriteThrottle returns early.
                // Without a pad the flag stays false and the next frame looks again.
                LayoutsLogged().throttleWritten = true;
                WriteThrottle(*pad);
            }
        // Resolved anew each frame, since gamepads can come and go. Null or a control that is no
        // button leaves "none".
        kis::InputControl* jump = api::FindControl("<Gamepad>/jump");
        std::string now = "none";
        if (auto* button = dynamic_cast<kis::ButtonControl*>(jump))
            now = button->name() + (button->isPressed() ? " pressed=true" : " pressed=false");
        // Comparing the whole text catches both a press and a switch to another control.
        if (now == LayoutsLogged().jump)
            return;
        LayoutsLogged().jump = now;
        LogLine("[InputLayouts] frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" jump=")
            .Text(now.c_str())
            .Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::InputLayoutsProbe, "Assembly-CSharp.dll", "", "InputLayoutsProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

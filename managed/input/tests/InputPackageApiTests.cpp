// The package's entry point over its one manager: what it checks before the manager sees a
// call (updates the settings do not run, events of devices never added, empty names), and
// how it stamps the events it makes.
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputDevice.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Remote/InputRemoting.h"
#include "input/System/InputPackageApi.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace input_package_api_tests
{
    using namespace KolviEngine::InputSystem;

    // Gives each test a manager of its own with a fixed clock and a platform that accepts every
    // command. Tests that need other answers install their own handler on the manager.
    class InputPackageApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The clock goes in before the manager is asked for, since a new manager runs an
            // update as it starts. The time is fixed at 7 and the offset from start-up time at 3,
            // which makes event times exact.
            InputRuntimeClock::Install([] { return 7.0; }, [] { return 3.0; });
            InputPackage::manager().SetCommandHandler(
                [this](int32_t, InputDeviceCommand& command) -> int64_t
                {
                    // Every command is noted by its type code and answered with 0, which callers
                    // such as RequestDeviceSync take as success.
                    commands.push_back(command.type.ToString());
                    return 0;
                });
        }
        void TearDown() override
        {
            // The manager goes first: its command handler holds a pointer to this fixture.
            // Layouts, listeners and devices go with it, so the next test starts from the
            // built-ins, and the clock is taken away last.
            InputPackage::Shutdown();
            InputRuntimeClock::Install(nullptr, nullptr);
        }
        // Commands in the order they were sent. Adding a device may send some too, so a test
        // clears the list or looks only at its end.
        std::vector<std::string> commands;
    };

    TEST_F(InputPackageApi, UpdatesRunOnlyForTypesTheSettingsRun)
    {
        // Counts the updates that ran to their end. The refused fixed update must leave it at 0,
        // and the three after it bring it to 3.
        int updates = 0;
        InputPackage::AddAfterUpdateListener([&] { ++updates; });
        EXPECT_THROW(InputPackage::Update(InputUpdateType::Fixed), InvalidOperationException);
        EXPECT_EQ(updates, 0);
        // An update of type None is let through and counts like the other two.
        InputPackage::Update(InputUpdateType::None);
        InputPackage::Update();
        InputPackage::Update(InputUpdateType::Dynamic);
        EXPECT_EQ(updates, 3);
        EXPECT_EQ(InputPackage::metrics().totalUpdateCount, 4) << "three and the start's";
    }

    // The package holds and releases every device's haptics at once, in device order; devices
    // without haptics are passed over and a pad that is still does not hear of it.
    TEST_F(InputPackageApi, HapticsPauseResumeAndResetOnEveryDeviceThatHasThem)
    {
        // Lists the ids of the devices that got a rumble command, in order, which shows both who
        // was told and in what sequence.
        std::vector<int32_t> rumbled;
        // This replaces the fixture's handler, so `commands` stays as it was for the rest of this
        // test.
        InputPackage::manager().SetCommandHandler(
            [&](int32_t deviceId, InputDeviceCommand& command) -> int64_t
            {
                if (command.type.ToString() == "RMBL")
                    rumbled.push_back(deviceId);
                return 0;
            });
        // AddDevice returns the base class. The cast to a reference throws if the layout built
        // some other class, so a wrong device stops the test here.
        auto& first = dynamic_cast<Gamepad&>(InputPackage::AddDevice("Gamepad"));
        InputPackage::AddDevice("Keyboard");
        // This pad never gets a motor speed. It sits between the two that do, so a pause or resume
        // that told every pad would show up as a third id.
        auto& still = dynamic_cast<Gamepad&>(InputPackage::AddDevice("Gamepad"));
        auto& second = dynamic_cast<Gamepad&>(InputPackage::AddDevice("Gamepad"));
        first.SetMotorSpeeds(0.25f, 0.5f);
        second.SetMotorSpeeds(0.75f, 1.0f);
        // Setting the speeds sent rumble commands of its own; they are dropped so that the next
        // check sees the pause alone.
        rumbled.clear();

        InputPackage::PauseHaptics();
        EXPECT_EQ(rumbled, (std::vector<int32_t>{first.deviceId(), second.deviceId()}));
        // Pausing stops the motors on the device only. The speeds stay stored in the object, and
        // the resume sends them again.
        EXPECT_FLOAT_EQ(first.lowFrequencyMotorSpeed(), 0.25f) << "kept for the resume";
        rumbled.clear();
        InputPackage::ResumeHaptics();
        EXPECT_EQ(rumbled, (std::vector<int32_t>{first.deviceId(), second.deviceId()}));
        rumbled.clear();
        InputPackage::ResetHaptics();
        EXPECT_EQ(rumbled, (std::vector<int32_t>{first.deviceId(), second.deviceId()}));
        // A reset also forgets the stored speeds, so a resume after it would have nothing to bring
        // back. The still pad reads 0 as well.
        for (const Gamepad* pad : {&first, &second, &still})
        {
            EXPECT_EQ(pad->lowFrequencyMotorSpeed(), 0.0f);
            EXPECT_EQ(pad->highFrequencyMotorSpeed(), 0.0f);
        }
    }

    // The remoting slot stays empty until a host fills it, and empties with the manager its
    // remoting mirrors; the version is the package's own.
    TEST_F(InputPackageApi, TheRemotingSlotIsTheHostsAndGoesWithTheManager)
    {
        EXPECT_EQ(InputPackage::remoting(), nullptr);
        auto remoting = std::make_unique<InputRemoting>(InputPackage::manager());
        // Ownership moves into the package below, so the address is kept to recognise the object.
        // After the shutdown the pointer is dangling and must not be followed.
        InputRemoting* installed = remoting.get();
        InputPackage::SetRemoting(std::move(remoting));
        EXPECT_EQ(InputPackage::remoting(), installed);
        InputPackage::Shutdown();
        EXPECT_EQ(InputPackage::remoting(), nullptr) << "a new manager has no remoting of the old one";

        const InputPackage::PackageVersion version = InputPackage::version();
        // The text has four parts. Major is the first and build the third, hence 1 and 2.
        EXPECT_EQ(version.ToString(), "1.0.2.0");
        EXPECT_EQ(version.major, 1);
        EXPECT_EQ(version.build, 2);
    }

    // An update step is a dynamic, fixed or manual update. An editor update, which every mode
    // lets through, has no state buffers of its own: it is refused before it starts a step (no
    // buffers flip, `triggered` holds).
    TEST_F(InputPackageApi, OnlyDynamicFixedAndManualUpdatesAdvanceTheUpdateStep)
    {
        // `steps` is how far the step counter should move for one update: 1 when the update takes
        // a step, 0 when it is refused.
        struct Row
        {
            EventProcessingMode mode;
            InputUpdateType type;
            uint32_t steps;
        };
        const Row rows[] = {
            {EventProcessingMode::InDynamicUpdate, InputUpdateType::Dynamic, 1},
            {EventProcessingMode::InDynamicUpdate, InputUpdateType::Editor, 0},
            {EventProcessingMode::InFixedUpdate, InputUpdateType::Fixed, 1},
            {EventProcessingMode::InFixedUpdate, InputUpdateType::Editor, 0},
            {EventProcessingMode::Manually, InputUpdateType::Manual, 1},
            {EventProcessingMode::Manually, InputUpdateType::Editor, 0},
        };
        // The settings outlive the manager, so the fixture's shutdown does not bring them back;
        // the test does so itself at its end.
        const InputSettings before = InputSettings::current();
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::to_string(int32_t(row.mode)) + " " + std::to_string(int32_t(row.type)));
            InputSettings::current().updateMode = row.mode;
            // The mode is changed in the shared settings first and then handed to the manager, so
            // that the update below runs under it.
            InputPackage::manager().ApplySettings();
            // The counter is static and keeps rising across tests and rows, so only its difference
            // over one update means anything.
            const uint32_t step = LowLevel::InputUpdate::s_UpdateStepCount;
            // An editor update fails with ArgumentException, unlike a type the settings do not
            // run, which fails with InvalidOperationException.
            if (row.type == InputUpdateType::Editor)
                EXPECT_THROW(InputPackage::Update(row.type), ArgumentException);
            else
                InputPackage::Update(row.type);
            EXPECT_EQ(LowLevel::InputUpdate::s_UpdateStepCount, step + row.steps);
        }
        InputSettings::current() = before;
        InputPackage::manager().ApplySettings();
    }

    TEST_F(InputPackageApi, QueuedEventsNeedAnAddedDeviceAndTakeTheirTimeRule)
    {
        // Text typed on this keyboard and the time of every event are collected side by side; the
        // queue calls further down should fill both only once an update runs.
        Keyboard& keyboard = dynamic_cast<Keyboard&>(InputPackage::AddDevice("Keyboard"));
        std::u16string typed;
        keyboard.AddTextInputListener([&](char16_t c) { typed += c; });
        std::vector<double> times;
        InputPackage::AddEventListener([&](LowLevel::InputEventPtr event, InputDevice*)
                                       { times.push_back(event.internalTime()); });

        // The three refusals differ: a null device, a device that has been removed, and an event
        // pointer with no event. None of them may queue anything, or the list of times at the end
        // would be longer than two.
        EXPECT_THROW(InputPackage::QueueTextEvent(nullptr, U'a'), ArgumentNullException);
        InputManager& manager = InputPackage::manager();
        // The device object is still used after its removal, for the check that a device known
        // earlier but no longer added is refused.
        InputDevice& removed = manager.AddDevice("Gamepad");
        manager.RemoveDevice(removed);
        EXPECT_THROW(InputPackage::QueueTextEvent(&removed, U'a'), InvalidOperationException);
        EXPECT_THROW(InputPackage::QueueEvent(LowLevel::InputEventPtr()), ArgumentException);

        // Queuing only stores the events. The listeners hear them in the update below, in the
        // order they were queued, although the second carries the earlier time.
        InputPackage::QueueTextEvent(&keyboard, U'h');
        InputPackage::QueueConfigurationChangeEvent(&keyboard, 2.5);
        InputPackage::Update();
        EXPECT_EQ(typed, u"h");
        // Now is the input clock's 7; 2.5 s since start-up is 2.5 + the clock's offset of 3.
        EXPECT_EQ(times, (std::vector<double>{7.0, 5.5}));
    }

    TEST_F(InputPackageApi, DevicesLayoutsAndControlsAreFoundAcrossTheManager)
    {
        // The layout extends Gamepad without naming a class of its own, so its devices are still
        // Gamepad objects and the casts below hold.
        InputPackage::RegisterLayout(R"({"name": "TestPad", "extend": "Gamepad"})");
        InputDevice& first = InputPackage::AddDevice("Gamepad");
        InputDevice& second = InputPackage::AddDevice("TestPad", "Second");
        EXPECT_EQ(second.name(), "Second");
        EXPECT_EQ(InputPackage::GetDevice("second"), &second) << "names ignore case";
        EXPECT_EQ(InputPackage::GetDevice("testpad"), &second) << "then layouts";
        // No mouse was added, so the answer is null. A search that finds nothing is no error,
        // while an empty name is one.
        EXPECT_EQ(InputPackage::GetDevice("Mouse"), nullptr);
        EXPECT_THROW(InputPackage::GetDevice(""), ArgumentException);
        EXPECT_EQ(InputPackage::FindControl("<Gamepad>/buttonSouth"), dynamic_cast<Gamepad&>(first).buttonSouth)
            << "the first device in order";
        PackedControlList<InputControl> south = InputPackage::FindControls("<Gamepad>/buttonSouth");
        EXPECT_EQ(south.ToArray(true), (std::vector<InputControl*>{dynamic_cast<Gamepad&>(first).buttonSouth,
                                                                   dynamic_cast<Gamepad&>(second).buttonSouth}));
        EXPECT_EQ(InputPackage::FindControls("").Count(), 0);
        // This list already holds a control. FindControls appends to it and returns only the
        // number it added: 1 for the second pad, then 0 for the missing mouse, which leaves two in
        // the list.
        PackedControlList<InputControl> more{dynamic_cast<Gamepad&>(first).buttonNorth};
        EXPECT_EQ(InputPackage::FindControls("/Second/buttonSouth", more), 1) << "a leading slash";
        EXPECT_EQ(InputPackage::FindControls("<Mouse>/leftButton", more), 0);
        EXPECT_EQ(more.Count(), 2);
        EXPECT_EQ(more[1], dynamic_cast<Gamepad&>(second).buttonSouth);
        EXPECT_THROW(InputPackage::FindControl(""), ArgumentNullException);

        // A layout counts as based on itself, and letter case plays no part. The relation runs one
        // way, from TestPad to Gamepad.
        EXPECT_TRUE(InputPackage::IsLayoutBasedOn("gamepad", "GAMEPAD"));
        EXPECT_TRUE(InputPackage::IsLayoutBasedOn("TestPad", "Gamepad"));
        EXPECT_FALSE(InputPackage::IsLayoutBasedOn("Gamepad", "TestPad"));
        EXPECT_EQ(InputPackage::GetBaseLayoutName("TestPad"), "Gamepad");
        EXPECT_EQ(InputPackage::GetBaseLayoutName("Gamepad"), std::nullopt);

        // The device class alone is enough to find the built-in layout. A description with nothing
        // filled in is refused when a device is to be made from it.
        InputDeviceDescription description;
        description.deviceClass = "Gamepad";
        EXPECT_EQ(InputPackage::FindLayoutForDescription(description), "Gamepad");
        EXPECT_THROW(InputPackage::AddDevice(InputDeviceDescription()), ArgumentException);
        // True because the fixture's handler answers 0, and the command it was sent is the last
        // one in the list.
        EXPECT_TRUE(InputPackage::RequestDeviceSync(&first));
        EXPECT_EQ(commands.back(), "SYNC");
        EXPECT_THROW(InputPackage::RequestDeviceSync(nullptr), ArgumentNullException);

        std::vector<std::string> changes;
        // Each entry is the device's name followed by the number of the change, so "Gamepad6" is a
        // change of kind 6 on the first pad.
        InputPackage::AddDeviceChangeListener([&](InputDevice& device, InputDeviceChange change)
                                              { changes.push_back(device.name() + std::to_string(int32_t(change))); });
        InputPackage::SetDeviceUsage(first, "Player1");
        // Setting the usage the device already has must change nothing: one usage stays in the
        // list and no second change is reported. The second entry in `changes` comes from the
        // removal.
        InputPackage::SetDeviceUsage(first, "Player1");
        ASSERT_EQ(first.usages().Count(), 1);
        EXPECT_EQ(first.usages()[0], InternedString("Player1"));
        // The usage in braces narrows the path to devices that carry it, so the second pad is
        // passed over.
        EXPECT_EQ(InputPackage::FindControl("<Gamepad>{Player1}/buttonSouth"),
                  dynamic_cast<Gamepad&>(first).buttonSouth);
        InputPackage::RemoveDeviceUsage(first, "Player1");
        EXPECT_EQ(first.usages().Count(), 0);
        EXPECT_EQ(changes, (std::vector<std::string>{"Gamepad6", "Gamepad6"})) << "the same usage again says nothing";
    }

    // A class whose layout, named like it, builds a plain device.
    class Wand final : public InputDevice
    {
    };
    // No layout is registered for this class, so asking for its layout by type must fail.
    class UnlistedControl final : public AxisControl
    {
    };

    TEST_F(InputPackageApi, DevicesControlsAndLayoutsAreFoundByTheirClass)
    {
        InputManager& manager = InputPackage::manager();
        Gamepad& first = InputPackage::AddDevice<Gamepad>();
        EXPECT_EQ(first.layout(), "Gamepad");
        Gamepad& second = InputPackage::AddDevice<Gamepad>("Second");
        EXPECT_EQ(second.name(), "Second");
        EXPECT_EQ(InputPackage::GetDevice<Mouse>(), nullptr);
        EXPECT_EQ(InputPackage::GetDevice<Gamepad>(), &first) << "equal times: the first in order";

        // The layout shares the class's name but comes from JSON and names no class, so it builds
        // a plain InputDevice and the cast to Wand cannot succeed.
        InputPackage::RegisterLayout(R"({"name":"Wand","controls":[{"name":"trigger","layout":"Button"}]})");
        // The count is taken before the failing call, to show that a device of the wrong class is
        // removed again and not left in the list.
        const size_t before = InputPackage::devices().size();
        EXPECT_THROW(InputPackage::AddDevice<Wand>(), InvalidOperationException);
        EXPECT_EQ(InputPackage::devices().size(), before) << "the plain device it made went again";

        // The most recently updated wins; a usage leaves out the devices without it.
        const GamepadState state;
        // A default state is written, so no control changes its value; only the time 4.0 sets this
        // pad apart from the first.
        manager.WriteState(second, 0, &state, sizeof(state), 4.0);
        EXPECT_EQ(InputPackage::GetDevice<Gamepad>(), &second);
        EXPECT_EQ(InputPackage::GetDevice<InputDevice>(), &second) << "a base class finds its derived devices";
        InputPackage::SetDeviceUsage(first, "LeftHand");
        // The first pad is found although the second was updated later, because the usage filter
        // comes before the comparison of times. Usages ignore letter case too.
        EXPECT_EQ(InputPackage::GetDevice<Gamepad>("lefthand"), &first);
        EXPECT_EQ(InputPackage::GetDevice<Gamepad>(InternedString("RightHand")), nullptr);

        Keyboard& keyboard = InputPackage::AddDevice<Keyboard>();
        // The star matches any device. The keyboard has no such control, so only the two pads
        // contribute, in the order they were added.
        PackedControlList<ButtonControl> buttons = InputPackage::FindControls<ButtonControl>("*/buttonSouth");
        EXPECT_EQ(buttons.Count(), 2);
        EXPECT_EQ(buttons[0], first.buttonSouth);
        // The path matches every direct child of the keyboard, and the type argument then leaves
        // out those that are not KeyControl objects.
        PackedControlList<KeyControl> keys = InputPackage::FindControls<KeyControl>("<Keyboard>/*");
        EXPECT_EQ(keys.Count(), Keyboard::kKeyCount) << "the any-key and the modifier pairs are no keys";
        EXPECT_EQ(keys[0], keyboard.TryGetChildControl("space"));
        EXPECT_EQ(InputPackage::FindControls<KeyControl>("<Gamepad>/*").Count(), 0);

        // The layout is found from the class, not from a name: StickControl is registered as
        // "Stick".
        const std::shared_ptr<Layouts::InputControlLayout> stick = InputPackage::LoadLayout<StickControl>();
        ASSERT_NE(stick, nullptr);
        EXPECT_EQ(stick->name, InternedString("Stick"));
        EXPECT_THROW(InputPackage::LoadLayout<UnlistedControl>(), ArgumentException);
    }

    // Doubling makes it easy to see whether the processor ran: 0.25 comes out as 0.5. It keeps no
    // state and ignores the control.
    class TwiceProcessor final : public TypedInputProcessor<float>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override { return value * 2.0f; }
    };
    // Performs as soon as it is processed, without looking at the input. It holds no state to
    // reset and turns down every parameter.
    class InstantInteraction final : public IInputInteraction
    {
      public:
        void Process(InputInteractionContext& context) override { context.Performed(); }
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };

    TEST_F(InputPackageApi, TheManagerStartsWithOneUpdateAndItsBuiltInTypes)
    {
        // One update has already run before the test makes any call, as part of the manager's
        // start.
        EXPECT_EQ(InputPackage::metrics().totalUpdateCount, 1);
        const std::vector<std::string> processors = InputPackage::ListProcessors();
        // The number and the first name pin the built-in table: adding, removing or reordering
        // built-in processors has to be matched here.
        EXPECT_EQ(processors.size(), 14u);
        EXPECT_EQ(processors.front(), "axisDeadzone");
        // The names come in the order of registration, which is why later tests look for a new one
        // at the end.
        EXPECT_EQ(InputPackage::ListInteractions(),
                  (std::vector<std::string>{"Press", "Tap", "SlowTap", "Hold", "MultiTap"}));
        EXPECT_EQ(InputPackage::manager().composites().names().size(), 6u);

        EXPECT_EQ(InputPackage::pollingFrequency(), 60.0f);
        // Zero is refused, and the old value of 60 stays until a valid one is set.
        EXPECT_THROW(InputPackage::set_pollingFrequency(0.0f), ArgumentException);
        InputPackage::set_pollingFrequency(90.0f);
        EXPECT_EQ(InputPackage::manager().pollingFrequency(), 90.0f);

        // The start of application keeps the manager there is, and makes one when there is none.
        InputManager* const first = &InputPackage::manager();
        // Calling this while a manager exists must do nothing: same address, and still one update.
        InputPackage::EnsureInitialized();
        EXPECT_EQ(&InputPackage::manager(), first);
        EXPECT_EQ(InputPackage::metrics().totalUpdateCount, 1) << "no second start";
        // From here on `first` points to a destroyed manager and is not used again.
        InputPackage::Shutdown();
        EXPECT_FALSE(InputPackage::exists());
        InputPackage::EnsureInitialized();
        EXPECT_TRUE(InputPackage::exists());
        EXPECT_EQ(InputPackage::metrics().totalUpdateCount, 1) << "the new manager's first update";
        // Two names of one class each for the axis and the vector composites.
        EXPECT_EQ(InputPackage::FindBindingComposite("1daxis"), InputPackage::FindBindingComposite("Axis"));
        // Dpad is a second name for the class that is also registered as 2DVector.
        EXPECT_EQ(InputPackage::FindBindingComposite("Dpad")->name, "Vector2Composite");
        EXPECT_EQ(InputPackage::manager().composites().FindNameForType(InputPackage::FindBindingComposite("Dpad")),
                  InternedString("2DVector"))
            << "the first name it was registered under";
    }

    // One case of naming: the class's name, the name the caller passes, and the name under which
    // the processor should then be found.
    struct TypeNameRow
    {
        const char* typeName;
        const char* name;
        const char* registeredAs;
    };

    TEST_F(InputPackageApi, ProcessorsAreRegisteredUnderTheirNameLessTheEnding)
    {
        // The ending is cut only from the end of the class name, so ProcessorOfTwo stays whole. A
        // class called just Processor keeps its name too, as nothing would be left of it.
        const TypeNameRow rows[] = {
            {"TwiceProcessor", "", "Twice"},
            {"DoubleProcessor", "doubled", "doubled"},
            {"ProcessorOfTwo", "", "ProcessorOfTwo"},
            {"Processor", "", "Processor"},
        };
        for (const TypeNameRow& row : rows)
        {
            // All four rows use the same C++ class and differ only in the name given to it.
            // Comparing the returned handle shows which registration a lookup found.
            const ProcessorTable::Type type = Utilities::TypeOf<InputProcessor, TwiceProcessor>(row.typeName);
            InputPackage::RegisterProcessor(type, row.name);
            EXPECT_EQ(InputPackage::FindProcessor(row.registeredAs), type) << row.typeName;
            // A new name goes to the end of the list.
            EXPECT_EQ(InputPackage::ListProcessors().back(), row.registeredAs) << row.typeName;
        }
        EXPECT_EQ(InputPackage::FindProcessor("TWICE")->name, "TwiceProcessor") << "names ignore case";
        // An unknown name gives null, while an empty one throws; the interaction and composite
        // lookups below treat an empty name the same way.
        EXPECT_EQ(InputPackage::FindProcessor("Triple"), nullptr);
        EXPECT_THROW(InputPackage::RegisterProcessor(nullptr), ArgumentNullException);
        EXPECT_THROW(InputPackage::FindProcessor(""), ArgumentNullException);
        EXPECT_THROW(InputPackage::FindInteraction(""), ArgumentNullException);
        EXPECT_THROW(InputPackage::FindBindingComposite(""), ArgumentNullException);

        // Registering a name again (in other letters) replaces its class and keeps its place.
        const size_t count = InputPackage::ListProcessors().size();
        // The new handle has another class name, "Again", so the lookup can tell the replacement
        // from the first registration although both make the same class.
        const ProcessorTable::Type again = Utilities::TypeOf<InputProcessor, TwiceProcessor>("Again");
        InputPackage::RegisterProcessor(again, "TWICE");
        EXPECT_EQ(InputPackage::FindProcessor("twice"), again);
        EXPECT_EQ(InputPackage::ListProcessors().size(), count);
    }

    // The smallest composite that can be registered: it reads as 0, takes no parameters and
    // answers null for every part name.
    class ZeroComposite final : public TypedBindingComposite<float>
    {
      public:
        using TypedBindingComposite<float>::ReadValue;
        float ReadValue(const InputBindingCompositeContext&) override { return 0.0f; }
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
        int32_t* PartField(std::string_view) override { return nullptr; }
    };

    // A class given as the type argument is made by its default constructor and known by its
    // own name, less the kind's ending when no name is given.
    TEST_F(InputPackageApi, ClassesGivenAsTypeArgumentsRegisterUnderTheirOwnNames)
    {
        // No name is given, so it comes from the class: TwiceProcessor without its ending is
        // "Twice".
        InputPackage::RegisterProcessor<TwiceProcessor>();
        const ProcessorTable::Type twice = InputPackage::FindProcessor("Twice");
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(twice->name, "TwiceProcessor");
        // The handle must be able to make objects, not only carry a name. The object made here is
        // a temporary that lasts just long enough for the cast.
        EXPECT_NE(dynamic_cast<TwiceProcessor*>(twice->create().get()), nullptr);
        // A name that is given is used as it stands, and creating by "Quick" shows that lookups
        // ignore its case.
        InputPackage::RegisterInteraction<InstantInteraction>("quick");
        EXPECT_EQ(InputPackage::ListInteractions().back(), "quick");
        EXPECT_NE(dynamic_cast<InstantInteraction*>(InputActionRegistries::CreateInteraction("Quick").get()), nullptr);
        // Composites lose their ending in the same way, so this one answers to "zero".
        InputPackage::RegisterBindingComposite<ZeroComposite>();
        EXPECT_NE(dynamic_cast<ZeroComposite*>(InputActionRegistries::CreateComposite("zero").get()), nullptr);

        // A matcher for a device class goes to the layout the class is registered under.
        InputDeviceDescription wheel;
        wheel.product = "RacingWheel";
        // Checked before the matcher exists, so that the match afterwards can only come from the
        // registration.
        EXPECT_EQ(InputPackage::FindLayoutForDescription(wheel), "");
        InputPackage::RegisterLayoutMatcher<Gamepad>(InputDeviceMatcher().WithProduct("RacingWheel"));
        EXPECT_EQ(InputPackage::FindLayoutForDescription(wheel), "Gamepad");
    }

    // Starts without a layout, which the first refusal below depends on. The test then registers
    // one itself.
    class UnlistedDevice final : public InputDevice
    {
    };

    // Whatever name the class was registered under; a class without a layout, or an empty
    // matcher, is refused before anything is registered.
    TEST_F(InputPackageApi, AMatcherForADeviceClassGoesToTheLayoutRegisteredForIt)
    {
        InputDeviceDescription rig;
        rig.product = "Rig";
        EXPECT_THROW(InputPackage::RegisterLayoutMatcher<UnlistedDevice>(InputDeviceMatcher().WithProduct("Rig")),
                     ArgumentException);
        // The refused call must leave no matcher behind, so the description is still unknown.
        EXPECT_EQ(InputPackage::FindLayoutForDescription(rig), "");
        // Ties the C++ class to a layout whose parent is the general device type. This link is
        // what lets a matcher be registered by class alone.
        const Layouts::InputTypeDescription type = Layouts::InputTypeDescription::Class<UnlistedDevice>(
            "UnlistedDevice", Layouts::InputTypeDescription::InputDeviceType());
        // The layout's name differs from the class's on purpose: a matcher filed under the class
        // name would never yield "TestRig".
        EXPECT_EQ(InputPackage::RegisterLayout(&type, "TestRig"), "TestRig");
        // The class has its layout by now, so the empty matcher is the only thing wrong with this
        // call.
        EXPECT_THROW(InputPackage::RegisterLayoutMatcher<UnlistedDevice>(InputDeviceMatcher()), ArgumentException);
        InputPackage::RegisterLayoutMatcher<UnlistedDevice>(InputDeviceMatcher().WithProduct("Rig"));
        EXPECT_EQ(InputPackage::FindLayoutForDescription(rig), "TestRig");
    }

    TEST_F(InputPackageApi, RegisteredTypesServeLayoutsAndBindingsAndGoWithTheirManager)
    {
        // Here the handles are made by hand and no names are passed; the names still lose their
        // endings, as the list check below shows for "Instant".
        InputPackage::RegisterProcessor(Utilities::TypeOf<InputProcessor, TwiceProcessor>("TwiceProcessor"));
        InputPackage::RegisterInteraction(
            Utilities::TypeOf<IInputInteraction, InstantInteraction>("InstantInteraction"));
        EXPECT_EQ(InputPackage::ListInteractions().back(), "Instant");
        // Gives a built-in composite one more name, which has to disappear with this manager.
        InputPackage::RegisterBindingComposite(InputPackage::FindBindingComposite("2DVector"), "Stick");
        // The layout names the processor "twice", so it must be registered before a device is
        // built from the layout.
        InputPackage::RegisterLayout(
            R"({"name":"TwicePad","format":"TWCE","controls":[)"
            R"({"name":"value","layout":"Axis","offset":0,"format":"FLT","processors":"twice"}]})");
        InputDevice& pad = InputPackage::AddDevice("TwicePad");
        // The cast gives null if the control is missing or is no axis, and the assertion stops the
        // test before it is used.
        auto* value = dynamic_cast<AxisControl*>(pad.TryGetChildControl("value"));
        ASSERT_NE(value, nullptr);
        EXPECT_FLOAT_EQ(value->ProcessValue(0.25f), 0.5f) << "a device build finds the registered processor";
        // What binding resolution makes of an interaction or composite name.
        EXPECT_NE(dynamic_cast<InstantInteraction*>(InputActionRegistries::CreateInteraction("instant").get()),
                  nullptr);
        EXPECT_NE(InputActionRegistries::CreateComposite("stick"), nullptr);
        EXPECT_EQ(InputProcessorRegistry::CreateList("twice").size(), 1u);

        // A new manager starts from the built-ins alone.
        InputPackage::Shutdown();
        EXPECT_EQ(InputPackage::FindProcessor("twice"), nullptr);
        EXPECT_EQ(InputPackage::FindInteraction("Instant"), nullptr);
        // An unknown composite gives null, whereas building a processor list from an unknown name
        // throws.
        EXPECT_EQ(InputActionRegistries::CreateComposite("stick"), nullptr);
        EXPECT_THROW(InputProcessorRegistry::CreateList("twice"), ArgumentException);
        EXPECT_NE(InputActionRegistries::CreateInteraction("hold"), nullptr);
        EXPECT_NE(InputProcessorRegistry::Create("clamp"), nullptr);
        // With no manager at all, names resolve against the built-ins.
        InputPackage::Shutdown();
        EXPECT_EQ(InputProcessorRegistry::installed(), nullptr);
        // Names ignore case here as well, so the fallback to the built-ins follows the same rule
        // as a manager's own table.
        EXPECT_NE(InputProcessorRegistry::Create("Clamp"), nullptr);
        EXPECT_NE(InputActionRegistries::CreateComposite("Dpad"), nullptr);
        // An empty name gives null here, unlike InputPackage::FindInteraction, which throws for
        // one.
        EXPECT_EQ(InputActionRegistries::CreateInteraction(""), nullptr);
    }

    TEST_F(InputPackageApi, ListenerListsRefuseOrIgnoreEmptyListenersAndRemoveByTheirIds)
    {
        // These four lists refuse an empty listener with an exception. The five after them return
        // 0 instead and add nothing.
        EXPECT_THROW(InputPackage::onDeviceChange().Add(nullptr), ArgumentNullException);
        EXPECT_THROW(InputPackage::onDeviceCommand().Add(nullptr), ArgumentNullException);
        EXPECT_THROW(InputPackage::onEvent().Add(nullptr), ArgumentNullException);
        EXPECT_THROW(InputPackage::onActionChange().Add(nullptr), ArgumentNullException);
        EXPECT_EQ(InputPackage::onLayoutChange().Add(nullptr), 0);
        EXPECT_EQ(InputPackage::onLayoutLookup().Add(nullptr), 0);
        EXPECT_EQ(InputPackage::onBeforeUpdate().Add(nullptr), 0);
        EXPECT_EQ(InputPackage::onAfterUpdate().Add(nullptr), 0);
        EXPECT_EQ(InputPackage::onSettingsChange().Add(nullptr), 0);
        // An update and a new layout make several of those lists call their listeners. A stored
        // empty std::function would throw when called, so getting through shows that nothing was
        // kept.
        InputPackage::Update();
        // The layout is also needed further down, where a lookup listener names it.
        InputPackage::RegisterLayout(R"({"name":"QuietPad","extend":"Gamepad"})");

        // A command listener answers before the platform; once removed, the platform does.
        InputDevice& pad = InputPackage::AddDevice("Gamepad");
        std::vector<std::string> asked;
        // The answer of -1 is final: the command does not reach the platform, and the sync request
        // reports failure because the answer is negative.
        const int32_t answering = InputPackage::onDeviceCommand().Add(
            [&](InputDevice&, InputDeviceCommand& command) -> std::optional<int64_t>
            {
                asked.push_back(command.type.ToString());
                return -1;
            });
        // Drops whatever adding the pad may have sent, so that an empty list below means that this
        // sync request never got to the platform.
        commands.clear();
        EXPECT_FALSE(InputPackage::RequestDeviceSync(&pad));
        EXPECT_EQ(asked, (std::vector<std::string>{"SYNC"}));
        EXPECT_TRUE(commands.empty());
        InputPackage::onDeviceCommand().Remove(answering);
        EXPECT_TRUE(InputPackage::RequestDeviceSync(&pad));
        EXPECT_EQ(commands, (std::vector<std::string>{"SYNC"}));
        // Still one entry: the removed listener was not asked about the second request.
        EXPECT_EQ(asked.size(), 1u);

        // A layout lookup names the layout of a description no matcher knows.
        const int32_t lookup = InputPackage::onLayoutLookup().Add(
            [](InputDeviceDescription& description, const std::string&,
               const std::function<int64_t(InputDeviceCommand&)>&) -> std::optional<std::string>
            {
                if (description.product == "Quiet")
                    return std::string("QuietPad");
                return std::nullopt;
            });
        // The product matches no registered matcher, so the device can only come from the
        // listener's answer.
        InputDevice* found = InputPackage::OnDeviceDiscovered(40, R"({"product":"Quiet"})");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->layout(), "QuietPad");
        // With the listener gone the same description finds no layout, and the result is null and
        // not an exception.
        InputPackage::onLayoutLookup().Remove(lookup);
        EXPECT_EQ(InputPackage::OnDeviceDiscovered(41, R"({"product":"Quiet"})"), nullptr);

        // The settings are applied twice but the listener is removed in between, so it hears the
        // first time only.
        int settingsChanges = 0;
        const int32_t settings = InputPackage::onSettingsChange().Add([&] { ++settingsChanges; });
        InputPackage::manager().ApplySettings();
        InputPackage::onSettingsChange().Remove(settings);
        InputPackage::manager().ApplySettings();
        EXPECT_EQ(settingsChanges, 1);

        std::vector<InputActionChange> actionChanges;
        // Only the kind of each change is kept. The pointer to what changed is not needed, because
        // a single action is in play.
        const int32_t actions = InputPackage::onActionChange().Add([&](void*, InputActionChange change)
                                                                   { actionChanges.push_back(change); });
        // The Gamepad added earlier in this test gives the binding a control to resolve to.
        // Resolving comes before enabling, which fixes the order of the two changes expected
        // below.
        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        fire.Enable();
        InputPackage::onActionChange().Remove(actions);
        fire.Disable();
        EXPECT_EQ(actionChanges, (std::vector<InputActionChange>{InputActionChange::BoundControlsChanged,
                                                                 InputActionChange::ActionEnabled}))
            << "the first resolve and the enable; the disable after the removal is not heard";
    }

    TEST_F(InputPackageApi, UnsupportedDevicesAndEnabledActionsComeInNewListsToo)
    {
        EXPECT_TRUE(InputPackage::GetUnsupportedDevices().empty());
        // A device that no layout fits is not added, but its description is kept and shows up in
        // the list of unsupported devices.
        EXPECT_EQ(InputPackage::OnDeviceDiscovered(50, R"({"product":"Nothing fits this"})"), nullptr);
        const std::vector<InputDeviceDescription> unsupported = InputPackage::GetUnsupportedDevices();
        ASSERT_EQ(unsupported.size(), 1u);
        EXPECT_EQ(unsupported[0].product, "Nothing fits this");

        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputAction jump("jump", InputActionType::Button, "<Gamepad>/buttonNorth");
        EXPECT_TRUE(InputPackage::ListEnabledActions().empty());
        fire.Enable();
        // The list holds pointers to the caller's own actions, not copies, so an entry is good
        // only as long as its action lives.
        EXPECT_EQ(InputPackage::ListEnabledActions(), std::vector<InputAction*>{&fire});
        jump.Enable();
        EXPECT_EQ(InputPackage::ListEnabledActions().size(), 2u);
        // Both actions are disabled before they go out of scope, so neither is still enabled when
        // it is destroyed.
        fire.Disable();
        jump.Disable();
    }

    TEST_F(InputPackageApi, DevicesAreAddedWithTheirVariantsOrAsBuiltOutside)
    {
        // Two controls belong to one variant each and the third to none. A device gets those of
        // its own variant and the ones that name no variant.
        InputPackage::RegisterLayout(R"({"name":"Sided","controls":[
            {"name":"left","layout":"Button","variants":"Left"},{"name":"right","layout":"Button","variants":"Right"},
            {"name":"both","layout":"Button"}]})");
        // Those told of a new device hear it by the name it was given, made unique.
        std::vector<std::string> heard;
        InputPackage::AddDeviceChangeListener(
            [&heard](InputDevice& device, InputDeviceChange change)
            {
                if (change == InputDeviceChange::Added)
                    heard.push_back(device.name());
            });
        // The third argument picks the variant: this device gets "left" and "both" but not
        // "right".
        InputDevice& lefty = InputPackage::AddDevice("Sided", "Lefty", "Left");
        EXPECT_EQ(lefty.name(), "Lefty");
        // Asks for a name already in use. The listener must have heard the final, changed name, so
        // the name is settled before the addition is announced.
        InputDevice& second = InputPackage::AddDevice("Sided", "Lefty");
        EXPECT_EQ(heard, (std::vector<std::string>{"Lefty", second.name()}));
        EXPECT_NE(second.name(), "Lefty");
        InputPackage::RemoveDevice(second);
        EXPECT_NE(lefty.TryGetChildControl("left"), nullptr);
        EXPECT_EQ(lefty.TryGetChildControl("right"), nullptr) << "another variant's control";
        EXPECT_NE(lefty.TryGetChildControl("both"), nullptr);

        // Builds the device from the manager's layouts without adding it, so at this point it has
        // no place in the device list.
        std::unique_ptr<InputDevice> built =
            InputDevice::BuildDevice<InputDevice>(InputPackage::manager().layouts(), "Sided", "Right", {});
        // The unique_ptr is moved away below; this address shows afterwards that the manager took
        // over the same object and did not build another.
        InputDevice* outside = built.get();
        EXPECT_FALSE(outside->added());
        InputDevice& joined = InputPackage::AddDevice(std::move(built));
        EXPECT_EQ(&joined, outside);
        EXPECT_TRUE(joined.added());
        // The id is given on joining and must differ from that of every device already there, as
        // the lookup by id depends on it.
        EXPECT_NE(joined.deviceId(), 0);
        EXPECT_NE(joined.deviceId(), lefty.deviceId());
        EXPECT_EQ(InputPackage::GetDeviceById(joined.deviceId()), outside);
        EXPECT_NE(joined.TryGetChildControl("right"), nullptr);
        // The two calls reach different overloads, one taking a built device and one a layout
        // name, and both refuse to work with nothing.
        EXPECT_THROW(InputPackage::AddDevice(std::unique_ptr<InputDevice>()), ArgumentNullException);
        EXPECT_THROW(InputPackage::AddDevice(std::string_view()), ArgumentNullException);
    }

    // A described class registers as a layout under its own name or the one given, and the
    // matcher given with it picks that layout for reported devices.
    TEST_F(InputPackageApi, ALayoutComesFromADescribedClassWithItsMatcher)
    {
        // Describes a class by name alone, without a C++ type, with the general device type as its
        // parent.
        const Layouts::InputTypeDescription probe =
            Layouts::InputTypeDescription::Class("Probe", Layouts::InputTypeDescription::InputDeviceType());
        // The cast picks the overload that takes a description; a bare nullptr would not say which
        // one is meant.
        EXPECT_THROW(InputPackage::RegisterLayout(static_cast<const Layouts::InputTypeDescription*>(nullptr)),
                     ArgumentNullException);
        EXPECT_EQ(InputPackage::RegisterLayout(&probe), "Probe");
        const std::vector<std::string> names = InputPackage::ListLayouts();
        EXPECT_NE(std::find(names.begin(), names.end(), "Probe"), names.end());
        // The same description may serve a second layout under another name. The matcher goes with
        // "Sonde" and not with "Probe".
        EXPECT_EQ(InputPackage::RegisterLayout(&probe, "Sonde", InputDeviceMatcher().WithInterface("Lab")), "Sonde");
        InputDeviceDescription reported;
        reported.interfaceName = "Lab";
        EXPECT_EQ(InputPackage::FindLayoutForDescription(reported), "Sonde");
        reported.interfaceName = "Other";
        EXPECT_EQ(InputPackage::FindLayoutForDescription(reported), "");
    }

    TEST_F(InputPackageApi, ListenersAddedAndRemovedFromFourThreadsLeaveTheListsWhole)
    {
        InputDevice& keyboard = InputPackage::AddDevice("Keyboard");
        // Atomic because the listeners are added from four threads and all add to this one
        // counter.
        std::atomic<int> heard{0};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 4; ++thread)
            threads.emplace_back(
                [&]
                {
                    // Every thread adds to and removes from the same two lists 200 times, which
                    // makes 800 additions per list. Each thread removes only by the ids it was
                    // given, so two threads must never receive the same id.
                    for (int round = 0; round < 200; ++round)
                    {
                        const int32_t event =
                            InputPackage::onEvent().Add([&](LowLevel::InputEventPtr, InputDevice*) { ++heard; });
                        const int32_t change =
                            InputPackage::onDeviceChange().Add([&](InputDevice&, InputDeviceChange) { ++heard; });
                        InputPackage::onEvent().Remove(event);
                        InputPackage::onDeviceChange().Remove(change);
                    }
                });
        // All threads must be done before the lists are checked, and also before `heard`, which
        // they capture by reference, goes away.
        for (std::thread& thread : threads)
            thread.join();
        // Counts one listener added after the threads have finished. If it hears its event, the
        // list still works after the contention.
        int32_t kept = 0;
        const int32_t last = InputPackage::onEvent().Add([&](LowLevel::InputEventPtr, InputDevice*) { ++kept; });
        // This event would reach any listener left over from the threads and raise `heard`. An
        // update is needed because queuing alone calls nobody.
        InputPackage::QueueTextEvent(&keyboard, U'x');
        InputPackage::Update();
        EXPECT_EQ(heard.load(), 0) << "every listener the threads added was removed";
        EXPECT_EQ(kept, 1);
        // The listener refers to a local variable, so it is removed before that variable goes out
        // of scope.
        InputPackage::onEvent().Remove(last);
    }
} // namespace input_package_api_tests

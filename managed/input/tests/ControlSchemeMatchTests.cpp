// Which devices serve a control scheme and how well: each requirement takes its own
// control, alternatives stop at the first that matched, scores follow how close the
// device's layout is to the path's, and the search over schemes keeps the best (the
// earlier on ties), honours a device that must be included and refuses empty failures.
#include "input/Actions/InputBinding.h"
#include "input/Controls/PackedControlList.h"
#include "input/Devices/InputManager.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/SingleOrList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace input_scheme_match_tests
{
    using namespace KolviEngine::InputSystem;
    using Requirement = InputControlScheme::DeviceRequirement;
    using Outcome = InputControlScheme::MatchOutcome;

    // The two flags are separate bits and can be held together: a requirement with both set has
    // m_Flags of 3, as SchemeRecords checks below. A flag value of 0 in the tables means required
    // and joined to its neighbours by AND.
    constexpr int32_t kOptional = Requirement::kIsOptional;
    constexpr int32_t kOr = Requirement::kIsOR;

    // Gives each test three devices that differ in how near they are to the Gamepad layout: pad is
    // one, testPad is based on one, and keyboard is unrelated. GoogleTest makes a new fixture for
    // each test, so a device added or removed in one test is not seen by the next.
    class SchemeMatch : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The layout must be registered before AddDevice names it. It adds no controls of its
            // own, so testPad differs from pad just by being one base layout away, which is what
            // the 1.5 scores below measure.
            manager.layouts().RegisterLayout(R"({"name": "TestPad", "extend": "Gamepad"})");
            pad = &manager.AddDevice("Gamepad");
            keyboard = &manager.AddDevice("Keyboard");
            testPad = &manager.AddDevice("TestPad");
        }
        // Which device each requirement's control is on ("-" for none).
        static std::string Taken(const InputControlScheme::MatchResult& match)
        {
            // The text keeps one entry per requirement, in requirement order, so the position of a
            // "-" tells which requirement went without. Two requirements with just the first one
            // met give "Gamepad -", and a match without requirements gives an empty text.
            std::string text;
            for (InputControl* control : match.m_Controls)
                text += (text.empty() ? "" : " ") + (control != nullptr ? control->device()->name() : std::string("-"));
            return text;
        }

        InputManager manager;
        // These pointers own nothing. The devices belong to the manager, and SetUp fills the
        // pointers before a test body runs.
        InputDevice* pad = nullptr;
        InputDevice* keyboard = nullptr;
        InputDevice* testPad = nullptr;
    };

    TEST_F(SchemeMatch, RequirementsTakeTheirOwnControlsAndScoreByLayoutDistance)
    {
        // One case: the requirements and the devices offered, then what the match as a whole must
        // report. The score is the total over the requirements, not the score of one of them.
        struct Row
        {
            const char* what;
            std::vector<Requirement> requirements;
            int devices; // 1: pad only, 2: pad and keyboard, 3: test pad then pad
            Outcome outcome;
            float score;
            const char* taken;
        };
        // The rows fix what a requirement adds to the score: 2.0 on the exact layout, 1.5 one base
        // away and 1.0 when the path names no layout. Two sticks on testPad and pad therefore give
        // 1.5 + 2.0 = 3.5, while an unmet requirement adds nothing. A failed match still keeps
        // what it gathered, as the 2.0 beside MissingRequired shows.
        const Row rows[] = {
            {"no requirements", {}, 0, Outcome::AllSatisfied, 0.5f, ""},
            {"exact layout", {{"<Gamepad>/leftStick", 0}}, 1, Outcome::AllSatisfied, 2.0f, "Gamepad"},
            {"a layout one base away", {{"<Gamepad>/leftStick", 0}}, 3, Outcome::AllSatisfied, 1.5f, "TestPad"},
            {"no layout in the path", {{"*/leftStick", 0}}, 1, Outcome::AllSatisfied, 1.0f, "Gamepad"},
            {"no path", {{"", 0}}, 0, Outcome::AllSatisfied, 1.0f, "-"},
            {"one stick for two requirements",
             {{"<Gamepad>/leftStick", 0}, {"<Gamepad>/leftStick", 0}},
             2,
             Outcome::MissingRequired,
             2.0f,
             "Gamepad -"},
            {"two sticks on two pads",
             {{"<Gamepad>/leftStick", 0}, {"<Gamepad>/leftStick", 0}},
             3,
             Outcome::AllSatisfied,
             3.5f,
             "TestPad Gamepad"},
            {"a missing optional one",
             {{"<Keyboard>", 0}, {"<Mouse>", kOptional}},
             2,
             Outcome::MissingOptional,
             2.0f,
             "Keyboard -"},
            {"the second alternative matches",
             {{"<Mouse>", 0}, {"<Keyboard>", kOr}, {"<Gamepad>", 0}},
             2,
             Outcome::AllSatisfied,
             4.0f,
             "- Keyboard Gamepad"},
            {"the first alternative matched: the next takes nothing",
             {{"<Keyboard>", 0}, {"<Gamepad>", kOr}},
             2,
             Outcome::AllSatisfied,
             2.0f,
             "Keyboard -"},
            {"no alternative matches",
             {{"<Mouse>", 0}, {"<Touchscreen>", kOr}},
             2,
             Outcome::MissingRequired,
             0.0f,
             "- -"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // The order of the list decides who serves a requirement. In the third list testPad
            // stands before pad, so it takes the stick for 1.5 although pad would give 2.0: the
            // first device that fits is taken, not the closest one. A row with 0 passes through
            // the chain and leaves the list empty.
            std::vector<InputDevice*> devices;
            if (row.devices == 1)
                devices = {pad};
            else if (row.devices == 2)
                devices = {pad, keyboard};
            else if (row.devices == 3)
                devices = {testPad, pad};
            // The row without requirements goes through the constructor that takes a name alone,
            // so that way of making a scheme is covered too.
            const InputControlScheme scheme =
                row.requirements.empty() ? InputControlScheme("Empty") : InputControlScheme("Scheme", row.requirements);
            const InputControlScheme::MatchResult match = scheme.PickDevicesFrom(devices);
            EXPECT_EQ(match.m_Result, row.outcome);
            EXPECT_FLOAT_EQ(match.score(), row.score);
            EXPECT_EQ(Taken(match), row.taken);
            // A missing optional device still counts as success. MissingRequired is the one
            // outcome in the table that makes a match unsuccessful.
            EXPECT_EQ(match.isSuccessfulMatch(), row.outcome != Outcome::MissingRequired);
        }
    }

    TEST_F(SchemeMatch, AFavoredDeviceIsTriedFirstAndTheFirstDeviceTakesItsPlace)
    {
        // This is a second device of the Gamepad layout, so the expected text below reads its name
        // from the device instead of writing it out.
        InputDevice& third = manager.AddDevice("Gamepad");
        const InputControlScheme twoPads("TwoPads", {{"<Gamepad>", 0}, {"<Gamepad>", 0}});
        // Tried in the order: third (favoured), the keyboard, then the first device in third's place.
        const InputControlScheme::MatchResult match = twoPads.PickDevicesFrom({pad, keyboard, &third}, &third);
        // The first requirement takes the favoured third pad. The keyboard fits neither
        // requirement, and pad, moved to third's old position, serves the second. Walked in plain
        // list order, pad would have come first.
        EXPECT_EQ(Taken(match), third.name() + " " + pad->name());
        // The devices are listed in the order of the requirements they serve, not in the order
        // they were passed in.
        EXPECT_EQ(match.devices(), (std::vector<InputDevice*>{&third, pad}));
        // One pad cannot fill both requirements. Callers who need to see what a failed match did
        // find have to look at its controls, since this list stays empty.
        EXPECT_TRUE(twoPads.PickDevicesFrom({pad}).devices().empty()) << "an unsuccessful match lists no devices";
    }

    TEST_F(SchemeMatch, EachRequirementsOutcomeIsReadByItsIndex)
    {
        const InputControlScheme scheme("PadAndMouse", {{"<Gamepad>", 0}, {"<Mouse>", kOptional}, {"<Keyboard>", 0}});
        const InputControlScheme::MatchResult match = scheme.PickDevicesFrom({pad, keyboard});
        // The unmet optional mouse keeps its entry, so the count is that of the requirements and
        // not of the devices found. The check is an ASSERT because the loop below indexes three
        // entries.
        ASSERT_EQ(match.count(), 3);
        struct Row
        {
            InputDevice* device;
            bool optional;
            const char* text;
        };
        const Row rows[] = {
            {pad, false, "<Gamepad> (required)"},
            {nullptr, true, "<Mouse> (optional)"},
            {keyboard, false, "<Keyboard> (required)"},
        };
        for (int32_t i = 0; i < 3; ++i)
        {
            // An entry is looked up by requirement index. Entry 1 is the mouse nobody serves: its
            // device and control are both null, yet its requirement and its optional flag can
            // still be read.
            const InputControlScheme::MatchResult::Match entry = match[i];
            EXPECT_EQ(entry.requirementIndex(), i);
            EXPECT_EQ(entry.device(), rows[i].device) << i;
            EXPECT_EQ(entry.control() == nullptr, rows[i].device == nullptr) << i;
            EXPECT_EQ(entry.isOptional(), rows[i].optional) << i;
            EXPECT_EQ(entry.requirement().ToString(), rows[i].text) << i;
        }
        // Three entries make 0 to 2 the valid range, so 3 is the first index past the end. The
        // index is signed, which is why the lower bound needs a check of its own.
        EXPECT_THROW(match[3], ArgumentOutOfRangeException);
        EXPECT_THROW(match[-1], ArgumentOutOfRangeException);
        EXPECT_THROW(InputControlScheme("NoDevices").PickDevicesFrom({pad})[0], ArgumentOutOfRangeException)
            << "a scheme without requirements has no entries";
        // A requirement made without a path or flags prints a fixed name in place of the path and
        // the "(required)" or "(optional)" ending.
        EXPECT_EQ(Requirement().ToString(), "DeviceRequirement");

        // The enumerator walks the same entries, and refuses to read outside them.
        InputControlScheme::MatchResult::Enumerator steps = match.GetEnumerator();
        // A new enumerator stands before the first entry, so MoveNext has to succeed once before
        // Current may be read.
        EXPECT_THROW(steps.Current(), InvalidOperationException);
        std::vector<InputDevice*> walked;
        while (steps.MoveNext())
            walked.push_back(steps.Current().device());
        // The walk does not skip the unmet mouse but yields an entry with a null device in its
        // place. Code that uses the walked devices has to allow for null.
        EXPECT_EQ(walked, (std::vector<InputDevice*>{pad, nullptr, keyboard}));
        EXPECT_FALSE(steps.MoveNext());
        EXPECT_THROW(steps.Current(), InvalidOperationException);
        // Reset returns to the position before the first entry, not onto it, so MoveNext is needed
        // again before Current.
        steps.Reset();
        ASSERT_TRUE(steps.MoveNext());
        EXPECT_EQ(steps.Current().requirementIndex(), 0);
        const InputControlScheme::MatchResult none = InputControlScheme("NoDevices").PickDevicesFrom({pad});
        EXPECT_FALSE(none.GetEnumerator().MoveNext());
    }

    TEST(SchemeRecords, EqualRecordsHashAlikeAndRequirementFlagsSetOneAnother)
    {
        Requirement either{"<Mouse>", 0};
        either.SetIsOptional(true);
        either.SetIsOR(true);
        // Both bits are set at this point. Setting AND then clears the OR bit and leaves the
        // optional bit alone, and clearing the optional bit brings the flags back to 0.
        EXPECT_EQ(either.m_Flags, 3);
        either.SetIsAND(true);
        EXPECT_FALSE(either.isOR());
        EXPECT_TRUE(either.isOptional());
        either.SetIsOptional(false);
        EXPECT_EQ(either.m_Flags, 0);

        // Bindings differing only in name, id or letter case are equal, and hash alike.
        InputBinding a("<Gamepad>/buttonSouth", "Fire", "Pad", "invert", "press", "first");
        InputBinding b("<GAMEPAD>/ButtonSouth", "fire", "pad", "Invert", "Press", "second");
        // Gives b an id that a was not given, on top of the differing last argument and letter
        // case, so the equality below must ignore these differences together.
        b.GenerateId();
        ASSERT_EQ(a, b);
        EXPECT_EQ(std::hash<InputBinding>()(a), std::hash<InputBinding>()(b));
        b.overridePath = "";
        EXPECT_NE(a, b);
        // Unequal values may share a hash in general. This line checks that the override takes
        // part in the hash for this pair, not just in the comparison.
        EXPECT_NE(a.GetHashCode(), b.GetHashCode()) << "an empty override takes the path out";
        // The set finds an entry by its hash first and by equality second, so the look-up below
        // works only if both ignore letter case. The binding looked up also leaves out the name
        // that a carries.
        const std::unordered_set<InputBinding> bindings = {a, InputBinding("<Keyboard>/space", "fire")};
        EXPECT_EQ(bindings.count(InputBinding("<gamepad>/buttonsouth", "FIRE", "PAD", "INVERT", "PRESS")), 1u);

        // Schemes equal with their requirements in any order hash alike too.
        const InputControlScheme padAndKeys("PadAndKeys", {{"<Gamepad>", 0}, {"<Keyboard>", kOptional}});
        // The requirements are the same two in reverse order, so a hash that depended on their
        // order would break the pair. The third argument, given here and left out above, makes no
        // difference to equality either.
        const InputControlScheme keysAndPad("padandkeys", {{"<Keyboard>", kOptional}, {"<Gamepad>", 0}}, "PADANDKEYS");
        ASSERT_EQ(padAndKeys, keysAndPad);
        EXPECT_EQ(std::hash<InputControlScheme>()(padAndKeys), std::hash<InputControlScheme>()(keysAndPad));
        EXPECT_NE(padAndKeys, InputControlScheme("PadAndKeys", {{"<Gamepad>", 0}}));
        const Requirement pad{"<Gamepad>", 0};
        EXPECT_EQ(std::hash<Requirement>()(pad), std::hash<Requirement>()(Requirement{"<Gamepad>", 0}));
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        EXPECT_NE((Requirement{"<Gamepad>", 0}), (Requirement{"<gamepad>", 0})) << "requirement paths keep their case";
    }

    TEST_F(SchemeMatch, TheSearchKeepsTheBestSchemeUnderItsRules)
    {
        // The order matters, since Keyboard and AlsoKeyboard ask for the same thing and tie. With
        // pad and keyboard offered, each of them scores 2.0, PadAndKeyboard scores 2.0 + 2.0 =
        // 4.0, and Touch finds nothing.
        const std::vector<InputControlScheme> schemes = {
            InputControlScheme("Keyboard", {{"<Keyboard>", 0}}),
            InputControlScheme("AlsoKeyboard", {{"<Keyboard>", 0}}),
            InputControlScheme("PadAndKeyboard", {{"<Gamepad>", 0}, {"<Keyboard>", 0}}),
            InputControlScheme("Touch", {{"<Touchscreen>", 0}}),
        };
        const InputControlScheme* scheme = nullptr;
        InputControlScheme::MatchResult match;
        ASSERT_TRUE(InputControlScheme::FindControlSchemeForDevices({pad, keyboard}, schemes, scheme, match));
        EXPECT_EQ(scheme->name, "PadAndKeyboard");
        EXPECT_FLOAT_EQ(match.score(), 4.0f);
        // Ties keep the earlier scheme.
        EXPECT_EQ(InputControlScheme::FindSchemeForDevice(*keyboard, schemes)->name, "Keyboard");
        // A device that must be included rules out a higher score without it.
        const std::vector<InputControlScheme> sticksOrKeys = {
            InputControlScheme("Sticks", {{"<Gamepad>/leftStick", 0}, {"<Gamepad>/rightStick", 0}}), schemes[0]};
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad, keyboard}, sticksOrKeys)->name, "Sticks");
        // Sticks scores 4.0 against 2.0 for Keyboard and wins when nothing must be included. It
        // uses no keyboard, though, so naming the keyboard leaves the lower score as the only
        // candidate.
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad, keyboard}, sticksOrKeys, keyboard)->name, "Keyboard");
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad}, schemes, pad), nullptr)
            << "no successful match uses the pad alone";
        // Incomplete matches only when allowed, and never with a score of 0.
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad}, schemes), nullptr);
        // With the pad alone, PadAndKeyboard misses its keyboard but still scores 2.0 for the pad.
        // The other schemes score 0, and the next check shows that 0 is refused even when
        // incomplete matches are allowed.
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad}, schemes, nullptr, true)->name, "PadAndKeyboard");
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices({pad}, {schemes[3]}, nullptr, true), nullptr);
        // Nothing chosen leaves both outputs empty, not holding what the caller passed in.
        EXPECT_FALSE(InputControlScheme::FindControlSchemeForDevices({pad}, {schemes[3]}, scheme, match));
        // Before the failed search, scheme pointed at PadAndKeyboard and match held its score of
        // 4.0, so these checks would notice outputs that were left untouched.
        EXPECT_EQ(scheme, nullptr);
        EXPECT_FLOAT_EQ(match.score(), 0.0f);
        EXPECT_TRUE(match.m_Controls.empty());
        EXPECT_TRUE(match.m_Requirements.empty());
    }

    TEST_F(SchemeMatch, EveryKindOfDeviceCollectionIsSearchedAlike)
    {
        using DeviceView = ReadOnlyArrayView<InputDevice*>;
        const std::vector<InputControlScheme> schemes = {
            InputControlScheme("TwoPads", {{"<Gamepad>", 0}, {"<Gamepad>", 0}}),
            InputControlScheme("PadAndKeys", {{"<Gamepad>", 0}, {"<Keyboard>", 0}}),
        };
        // This is an empty view of devices, not of schemes. It serves the check for no devices at
        // the end.
        const DeviceView schemeless;
        // The views point into the vectors and hold no elements themselves, so the vectors have to
        // outlive them. The same goes for the lambdas below, which capture these locals by
        // reference.
        const ReadOnlyArrayView<InputControlScheme> schemeView(schemes.data(), int32_t(schemes.size()));
        const std::vector<InputDevice*> all = {testPad, pad, keyboard};
        const DeviceView view(all.data(), int32_t(all.size()));
        const PackedControlList<InputDevice> packed(all, ControlListAllocator::Temp);
        const SingleOrList<InputDevice*, DeviceView> many(view);
        const SingleOrList<InputDevice*, DeviceView> single(pad);
        // The two functions hide which collection type a row uses, so one loop can check the
        // overloads alike. The argument of pick's second parameter is the favoured device, and
        // that of find is the device that must be included.
        struct Row
        {
            const char* what;
            std::function<InputControlScheme::MatchResult(const InputControlScheme&, InputDevice*)> pick;
            std::function<const InputControlScheme*(InputDevice*)> find;
            const char* taken; // by the two-pad scheme, the keyboard favoured
            const char* best;  // the scheme found with the keyboard included
        };
        const Row rows[] = {
            {"a vector", [&](const InputControlScheme& s, InputDevice* f) { return s.PickDevicesFrom(all, f); },
             [&](InputDevice* must) { return InputControlScheme::FindSchemeForDevices(all, schemes, must); },
             "Gamepad TestPad", "PadAndKeys"},
            {"a view", [&](const InputControlScheme& s, InputDevice* f) { return s.PickDevicesFrom(view, f); },
             [&](InputDevice* must) { return InputControlScheme::FindSchemeForDevices(view, schemeView, must); },
             "Gamepad TestPad", "PadAndKeys"},
            {"a packed list", [&](const InputControlScheme& s, InputDevice* f) { return s.PickDevicesFrom(packed, f); },
             [&](InputDevice* must) { return InputControlScheme::FindSchemeForDevices(packed, schemeView, must); },
             "Gamepad TestPad", "PadAndKeys"},
            {"many over a view",
             [&](const InputControlScheme& s, InputDevice* f) { return s.PickDevicesFrom(many, f); },
             [&](InputDevice* must) { return InputControlScheme::FindSchemeForDevices(many, schemes, must); },
             "Gamepad TestPad", "PadAndKeys"},
            {"a single device",
             [&](const InputControlScheme& s, InputDevice* f) { return s.PickDevicesFrom(single, f); },
             [&](InputDevice* must) { return InputControlScheme::FindSchemeForDevices(single, schemeView, must); },
             "- -", "none"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // The favoured keyboard is tried first (it serves no pad) and the first device in
            // its place; a single pad with the keyboard favoured never gets tried.
            const InputControlScheme::MatchResult match = row.pick(schemes[0], keyboard);
            // In the list testPad, pad, keyboard the favoured keyboard is tried first, then pad,
            // then testPad in the keyboard's old place, which gives "Gamepad TestPad".
            EXPECT_EQ(Taken(match), row.taken);
            const InputControlScheme* found = row.find(keyboard);
            EXPECT_EQ(found != nullptr ? found->name : std::string("none"), row.best);
            if (found != nullptr)
            {
                // The address is compared, not the contents. The result points into the caller's
                // collection, so it is good only as long as that collection lives.
                EXPECT_TRUE(found == &schemes[1]) << "the scheme found is the collection's own";
            }
        }
        EXPECT_EQ(InputControlScheme::FindSchemeForDevices(schemeless, schemeView), nullptr) << "no devices";
        EXPECT_EQ(InputControlScheme::FindSchemeForDevice(*pad, schemes), nullptr) << "one pad serves neither";
    }

    TEST_F(SchemeMatch, AFailureReadingTheDevicesPassesOn)
    {
        // A packed list names devices by position: with the last one gone, its position names
        // no device and the read of it raises.
        const PackedControlList<InputDevice> packed{pad, keyboard, testPad};
        manager.RemoveDevice(*testPad);
        // Neither pad nor keyboard is a TestPad, a plain Gamepad being its base and not the other
        // way round. The search therefore has to read the third position, the one that fails.
        const InputControlScheme needsTestPad("TestPad", {{"<TestPad>", 0}});
        EXPECT_THROW(needsTestPad.PickDevicesFrom(packed), ArgumentOutOfRangeException);
        const InputControlScheme keyboardOnly("Keys", {{"<Keyboard>", 0}});
        EXPECT_EQ(Taken(keyboardOnly.PickDevicesFrom(packed)), "Keyboard") << "the search stops before the gone one";
    }
} // namespace input_scheme_match_tests

// Toggle groups: at most one toggle on through the toggles' notifications, at least one
// unless switching off is allowed (also at the group's start), silent changes, turning all
// off, leaving a group, the unregistered toggle's error, and the sequence of the toggles
// that are on, which is read afresh whenever it is enumerated.
#include "KolviEngine/GameObject.h"
#include "WidgetTestFixture.h"
#include "ui/Image.h"
#include "ui/Toggle.h"
#include "xk/utf8.h"

#include <string>
#include <vector>

namespace toggle_group_tests
{
    using namespace KolviEngine::UI;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;

    // Toggles made here log their value events in m_Events, so a test can check both the final
    // states and the order of the notices that led to them.
    class ToggleGroupTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
        }

        // The switch-off rule is set before any frame runs, because the group's start depends on
        // it.
        Ref<ToggleGroup> MakeGroup(const char* name, bool allowSwitchOff)
        {
            Ref<ToggleGroup> group = Add<ToggleGroup>(MakeUI(name, m_Canvas), "ToggleGroup");
            group->set_allowSwitchOff(allowSwitchOff);
            return group;
        }

        // A toggle whose value events are written to the log as "name:0" or "name:1".
        Ref<Toggle> MakeToggle(const char* name, Ref<ToggleGroup> group)
        {
            Ref<GameObject> go = MakeUI(name, m_Canvas);
            AddNative(go, "CanvasRenderer");
            Ref<Toggle> toggle = Add<Toggle>(go, "Toggle");
            toggle->graphic = Add<Image>(go, "Image");
            // The toggle joins its group before the listener is added, so an event sent by joining
            // would not be logged.
            toggle->set_group(group);
            // The lambda keeps its own copy of the name, so it does not depend on the caller's
            // pointer. It also captures the fixture, which therefore has to outlive any event.
            std::string label = name;
            toggle->onValueChanged->AddListener(xk::MakeDelegate<KolviEngine::Events::KolviAction1<bool>>(
                [this, label](bool on) { m_Events.push_back(label + (on ? ":1" : ":0")); }));
            return toggle;
        }

        // One digit per toggle in the order of the vector, not of the group: with only A on out of
        // A, B and C the result is "100".
        static std::string States(const std::vector<Ref<Toggle>>& toggles)
        {
            std::string text;
            for (const Ref<Toggle>& t : toggles)
                text += t->get_isOn() ? '1' : '0';
            return text;
        }

        // Joins the logged events with spaces and empties the log, so the next call returns only
        // what happened in between.
        std::string TakeEvents()
        {
            std::string text;
            for (const std::string& e : m_Events)
                text += (text.empty() ? "" : " ") + e;
            m_Events.clear();
            return text;
        }

        // The names of the toggles one enumeration of `sequence` gives.
        static std::string Names(Ref<System::Collections::IEnumerable> sequence)
        {
            std::string text;
            Ref<System::Collections::IEnumerator> e = sequence->GetEnumerator();
            while (e->MoveNext())
            {
                Ref<Toggle> t = xk::Cast<Toggle>(e->get_Current());
                text += (text.empty() ? "" : " ") + xk::Utf8Of(t->get_gameObject()->get_name());
            }
            return text;
        }

        Ref<GameObject> m_Canvas;
        // Value events of all toggles in the order they were sent, until TakeEvents empties it.
        std::vector<std::string> m_Events;
    };

    TEST_F(ToggleGroupTest, OneToggleOnAtATimeAndAtLeastOneUnlessSwitchingOffIsAllowed)
    {
        Run(
            [&]
            {
                Ref<ToggleGroup> group = MakeGroup("Group", false);
                // All three exist before the first frame, so the group already has its members
                // when it starts and has to choose one.
                std::vector<Ref<Toggle>> t = {MakeToggle("A", group), MakeToggle("B", group), MakeToggle("C", group)};
                // The group's start turns its first toggle on.
                Frame();
                EXPECT_EQ(States(t), "100");
                // Throws away the events of the start, so the first step begins with an empty log.
                TakeEvents();

                struct Step
                {
                    const char* what;
                    int toggle;
                    bool on;
                    bool silent;
                    const char* states;
                    const char* events;
                };
                // Each step continues from the states the one before it left, so their order
                // matters. In the first, A is on when B is turned on: the group switches A off
                // before B's own event goes out, which gives "A:0 B:1".
                const Step steps[] = {
                    {"B on switches A off", 1, true, false, "010", "A:0 B:1"},
                    {"B on again sends nothing", 1, true, false, "010", ""},
                    // The one toggle on stays on, and still tells so.
                    {"B off while nothing else is on", 1, false, false, "010", "B:1"},
                    {"C on silently switches B off silently", 2, true, true, "001", ""},
                };
                for (const Step& s : steps)
                {
                    // The silent path still has to keep the group to one toggle, but neither the
                    // toggle set nor the one it switches off may log an event.
                    if (s.silent)
                        t[s.toggle]->SetIsOnWithoutNotify(s.on);
                    else
                        t[s.toggle]->set_isOn(s.on);
                    EXPECT_EQ(States(t), s.states) << s.what;
                    EXPECT_EQ(TakeEvents(), s.events) << s.what;
                }

                // Turning all off works though switching off is not allowed, which it stays.
                group->SetAllTogglesOff();
                EXPECT_EQ(States(t), "000");
                // Only C was on, so only C reports a change; A and B were already off and send
                // nothing.
                EXPECT_EQ(TakeEvents(), "C:0");
                EXPECT_FALSE(group->get_allowSwitchOff());
            });
    }

    TEST_F(ToggleGroupTest, AGroupThatAllowsSwitchingOffStartsWithAllOff)
    {
        Run(
            [&]
            {
                Ref<ToggleGroup> group = MakeGroup("Group", true);
                std::vector<Ref<Toggle>> t = {MakeToggle("A", group), MakeToggle("B", group)};
                Frame();
                // The same start as in the test above, but with switching off allowed the group
                // turns none of its toggles on.
                EXPECT_EQ(States(t), "00");
                EXPECT_FALSE(group->AnyTogglesOn());
                t[0]->set_isOn(true);
                // With switching off allowed, the only toggle that is on can go off again, and it
                // logs "A:0" rather than being put back on.
                t[0]->set_isOn(false);
                EXPECT_EQ(States(t), "00");
                EXPECT_EQ(TakeEvents(), "A:1 A:0");
            });
    }

    TEST_F(ToggleGroupTest, AToggleMovedToAnotherGroupLeavesTheOldOne)
    {
        Run(
            [&]
            {
                Ref<ToggleGroup> first = MakeGroup("First", true);
                Ref<ToggleGroup> second = MakeGroup("Second", true);
                Ref<Toggle> a = MakeToggle("A", first);
                Ref<Toggle> b = MakeToggle("B", first);
                Frame();
                // A is on before B moves and turns on, so a B still tied to the first group would
                // switch A off.
                a->set_isOn(true);
                b->set_group(second);
                b->set_isOn(true);
                // In another group, B's turning on leaves A alone; A's no longer switches B.
                EXPECT_TRUE(a->get_isOn());
                // Off and on again makes A notify its group a second time, now while B is on. If
                // the first group still listed B, this would switch B off.
                a->set_isOn(false);
                a->set_isOn(true);
                EXPECT_TRUE(b->get_isOn());
                // A disabled toggle is out of its group's list but keeps its group.
                a->set_enabled(false);
                EXPECT_EQ(Names(first->ActiveToggles()), "");
                // Compares addresses, so this checks for the very same group object and not just
                // one with equal contents.
                EXPECT_EQ(static_cast<void*>(a->get_group().raw()), static_cast<void*>(first.raw()));
                a->set_enabled(true);
                // Enabling puts A back on the list without setting its value again, so it was
                // still on while disabled.
                EXPECT_EQ(Names(first->ActiveToggles()), "A");
            });
    }

    TEST_F(ToggleGroupTest, NotifyingAToggleThatIsNotInTheGroupNamesBoth)
    {
        Run(
            [&]
            {
                Ref<ToggleGroup> group = MakeGroup("Group", true);
                Ref<ToggleGroup> other = MakeGroup("Other", true);
                Ref<Toggle> a = MakeToggle("A", group);
                Ref<Toggle> stranger = MakeToggle("Stranger", other);
                Frame();
                // Gives the group a toggle that is on, so a bad notice that was acted upon would
                // show up as A switched off.
                a->set_isOn(true);
                // Tries a toggle that belongs to another group and then a null one; both have to
                // be refused with an ArgumentException.
                for (Ref<Toggle> t : {stranger, Ref<Toggle>()})
                {
                    try
                    {
                        group->NotifyToggleOn(t);
                        // Reached only if nothing was thrown. It records the failure and lets the
                        // loop go on to the next toggle.
                        ADD_FAILURE() << "no exception";
                    }
                    catch (const xk::Thrown<System::ArgumentException>& e)
                    {
                        const std::string message = xk::Utf8Of(e.get()->get_Message());
                        EXPECT_NE(message.find("Group"), std::string::npos) << message;
                        // A null toggle has no name to look for, so in that case only the group's
                        // name is checked.
                        if (t.raw())
                        {
                            EXPECT_NE(message.find("Stranger"), std::string::npos) << message;
                        }
                    }
                }
                // Nothing changed.
                EXPECT_TRUE(a->get_isOn());
            });
    }

    TEST_F(ToggleGroupTest, TheActiveTogglesAreReadAtEachEnumeration)
    {
        Run(
            [&]
            {
                Ref<ToggleGroup> group = MakeGroup("Group", true);
                std::vector<Ref<Toggle>> t = {MakeToggle("A", group), MakeToggle("B", group), MakeToggle("C", group)};
                Frame();
                // Taken once while all toggles are off and kept to the end. A list copied at this
                // point would stay empty in all the checks below.
                Ref<System::Collections::IEnumerable> active = group->ActiveToggles();
                EXPECT_EQ(Names(active), "");
                t[1]->set_isOn(true);
                // The same sequence, read again, sees the change; and once more.
                EXPECT_EQ(Names(active), "B");
                EXPECT_EQ(Names(active), "B");
                t[2]->set_isOn(true);
                // Turning C on switched B off, so the answer is "C" and not "B C".
                EXPECT_EQ(Names(active), "C");
                group->SetAllTogglesOff();
                EXPECT_EQ(Names(active), "");
            });
    }
} // namespace toggle_group_tests

// References to actions by asset and id, and properties holding an action or a reference: the
// link follows the id (a renamed action is still found, a second Set wins over a cached
// lookup), actions outside an asset are refused, and property equality tells the two kinds
// apart. On the widget tests' fixture, which runs the managed runtime.
#include "input/Actions/InputActions.h"
#include "input/UI/InputActionReference.h"
#include "input/Utilities/InputErrors.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

namespace input_action_reference_tests
{
    namespace kis = KolviEngine::InputSystem;
    using xk::Ref;

    // Gives each test a fresh asset "Controls" with one map "Player" holding two button actions.
    // jump and fire are borrowed pointers into that asset and dangle once TearDown resets it.
    class ActionReference : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            asset = std::make_unique<kis::InputActionAsset>();
            asset->SetName("Controls");
            kis::InputActionMap& map = asset->AddActionMap("Player");
            jump = &map.AddAction("Jump", kis::InputActionType::Button, "<Keyboard>/space");
            fire = &map.AddAction("Fire", kis::InputActionType::Button, "<Keyboard>/enter");
        }
        void TearDown() override
        {
            // The asset goes before the base class ends its part, the reverse of the order in
            // SetUp.
            asset.reset();
            WidgetTest::TearDown();
        }
        std::unique_ptr<kis::InputActionAsset> asset;
        kis::InputAction* jump = nullptr;
        kis::InputAction* fire = nullptr;
    };

    // Walks one reference through creation, a second target, three refused name lookups, two
    // refused actions and emptying, so each step starts from the state the one before left.
    TEST_F(ActionReference, TheLinkGoesByTheAssetAndTheActionsId)
    {
        EXPECT_EQ(kis::InputActionReference::Create(nullptr).raw(), nullptr);
        Ref<kis::InputActionReference> reference = kis::InputActionReference::Create(jump);
        ASSERT_NE(reference.raw(), nullptr);
        EXPECT_EQ(reference->action(), jump);
        EXPECT_EQ(reference->ToInputAction(), jump);
        EXPECT_EQ(reference->ToText(), "Controls::Player/Jump");
        // A second target wins over the first's cached lookup.
        reference->Set(asset.get(), "player", "fire");
        // The lower-case "player" and "fire" find "Player" and "Fire", so names match without
        // regard to case.
        EXPECT_EQ(reference->action(), fire);
        // The three throws take different paths: an unknown action in a known map, an unknown map,
        // and a missing asset.
        EXPECT_THROW(reference->Set(asset.get(), "Player", "Duck"), kis::ArgumentException);
        EXPECT_THROW(reference->Set(asset.get(), "Menu", "Fire"), kis::ArgumentException);
        EXPECT_THROW(reference->Set(nullptr, "Player", "Fire"), kis::ArgumentNullException);
        EXPECT_EQ(reference->action(), fire) << "a refused Set leaves the reference";

        // "Alone" has no map at all, while "Free" below sits in a map that belongs to no asset;
        // Set refuses both with the same exception.
        kis::InputAction standalone("Alone", kis::InputActionType::Button, "<Keyboard>/a");
        EXPECT_THROW(reference->Set(&standalone), kis::InvalidOperationException);
        kis::InputActionMap loose("Loose");
        EXPECT_THROW(reference->Set(&loose.AddAction("Free")), kis::InvalidOperationException);
        // A null action is the way to empty a reference, not an error.
        reference->Set(nullptr);
        EXPECT_EQ(reference->action(), nullptr);
        EXPECT_EQ(reference->asset(), nullptr);
    }

    // Covers the three comparisons a property offers (with a property, an action and a reference)
    // and its hash.
    TEST_F(ActionReference, PropertiesHoldAnActionOrAReference)
    {
        Ref<kis::InputActionReference> reference = kis::InputActionReference::Create(jump);
        const kis::InputActionProperty direct(jump);
        const kis::InputActionProperty referenced(reference);
        EXPECT_EQ(direct.action(), jump);
        EXPECT_EQ(referenced.action(), jump);
        EXPECT_EQ(referenced.reference().raw(), reference.raw());
        EXPECT_EQ(direct.reference().raw(), nullptr);
        EXPECT_EQ(direct, kis::InputActionProperty(jump));
        EXPECT_NE(direct, referenced) << "an action and a reference to it are not the same property";
        EXPECT_TRUE(direct == jump);
        // A property built on a null reference is in reference mode but yields no action instead
        // of dereferencing null.
        EXPECT_EQ(kis::InputActionProperty(Ref<kis::InputActionReference>()).action(), nullptr);

        // Against a reference: the held reference alone counts.
        Ref<kis::InputActionReference> other = kis::InputActionReference::Create(jump);
        // Pointers keep the rows from copying the properties and references they compare.
        struct Row
        {
            const kis::InputActionProperty* property;
            const Ref<kis::InputActionReference>* reference;
            bool equal;
        };
        const Ref<kis::InputActionReference> none;
        // A direct property holds no reference, so it equals a null one even though it does hold
        // an action.
        const Row rows[] = {{&referenced, &reference, true},
                            {&referenced, &other, false},
                            {&direct, &none, true},
                            {&direct, &reference, false}};
        // The message is the row's index, 0 to 3, which tells the failing case.
        for (const Row& row : rows)
            EXPECT_EQ(*row.property == *row.reference, row.equal) << (&row - rows);
        const std::hash<kis::InputActionProperty> hash;
        // Separately built but equal properties must hash alike, or a hash container could not
        // find them.
        EXPECT_EQ(hash(direct), hash(kis::InputActionProperty(jump)));
        EXPECT_EQ(hash(referenced), hash(kis::InputActionProperty(reference)));
    }
} // namespace input_action_reference_tests

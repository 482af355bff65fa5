/*
 * Checks how action assets and single maps are read from JSON text and written back. TwoMapAsset
 * builds a sample in code, and tests write it, read the text again and compare. Others feed
 * hand-written text to cover ids, repeated names, an older layout, broken input and size limits.
 * Writing is not free of side effects: ToJson gives a map without an id a new one, so tests that
 * compare ids or texts write first and compare afterwards.
 */
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Devices/InputManager.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace input_action_json_tests
{
    using namespace KolviEngine::InputSystem;

    // The order of bindings matters to callers, which pick them by index. Player ends up with
    // seven: the stick at 0, the composite at 1, its four parts at 2 to 5 and the Jump button at
    // 6.
    std::unique_ptr<InputActionAsset> TwoMapAsset()
    {
        auto asset = std::make_unique<InputActionAsset>();
        asset->SetName("Controls");
        asset->AddControlScheme(InputControlScheme("Gamepad", {{"<Gamepad>", 0}}));
        // The mouse requirement combines two flags, which the round trip test expects back as the
        // number 3.
        asset->AddControlScheme(
            InputControlScheme("Keyboard&Mouse", {{"<Keyboard>", 0},
                                                  {"<Mouse>", InputControlScheme::DeviceRequirement::kIsOptional |
                                                                  InputControlScheme::DeviceRequirement::kIsOR}}));
        InputActionMap& player = asset->AddActionMap("Player");
        player.AddAction("Move", InputActionType::Value, {}, {}, "normalizeVector2", "Vector2");
        player.AddAction("Jump", InputActionType::Button, {}, "tap(duration=0.3),hold", {}, "Button");
        player.AddBinding(InputBinding("<Gamepad>/leftStick", "Move", "Gamepad", "stickDeadzone(min=0.2)"));
        player.AddCompositeBinding(
            "Move", "2DVector(mode=1)",
            {{"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}},
            "Keyboard&Mouse");
        player.AddBinding(InputBinding("<Gamepad>/buttonSouth", "Jump", "Gamepad", {}, "press(behavior=2)"));
        InputActionMap& menu = asset->AddActionMap("Menu");
        menu.AddAction("Scroll", InputActionType::PassThrough);
        menu.AddCompositeBinding("Scroll", "1DAxis(whichSideWins=1)",
                                 {{"negative", "<Keyboard>/upArrow"}, {"positive", "<Keyboard>/downArrow"}});
        return asset;
    }

    // Ids read from a text are kept as written; reading one gives an identifier in any of its
    // written forms, and a text that is none raises instead of matching nothing.
    TEST(InputActionJson, ReadIdsMustBeIdentifiersInAWrittenForm)
    {
        struct Row
        {
            const char* id;
            bool valid;
        };
        // Valid forms are the plain hyphenated one, the braced one in capitals, and one without
        // hyphens. The last two rows are near misses: one digit short, and a g where a hexadecimal
        // digit belongs.
        const Row rows[] = {
            {"3c9d27e1-58a4-4f1b-9e06-b7d5a2c8f413", true}, {"{3C9D27E1-58A4-4F1B-9E06-B7D5A2C8F413}", true},
            {"3c9d27e158a44f1b9e06b7d5a2c8f413", true},     {"jump", false},
            {"3c9d27e1-58a4-4f1b-9e06-b7d5a2c8f41", false}, {"3c9d27e1-58a4-4f1b-9e06-b7d5a2c8f41g", false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.id);
            const std::string json = std::string(R"({"maps": [{"name": "Player", "id": ")") + row.id +
                                     R"(", "actions": [{"name": "Jump", "type": "Button", "id": ")" + row.id +
                                     R"("}], "bindings": []}]})";
            // Loading succeeds for the invalid rows too, because the form of an id is only checked
            // when id() is asked for.
            std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(json);
            InputActionMap& map = *asset->actionMaps()[0];
            InputAction& jump = *map.actions()[0];
            // idWithoutGenerating hands back the stored text unchecked, so it works even where
            // id() raises.
            EXPECT_EQ(jump.idWithoutGenerating(), row.id) << "kept as written";
            if (row.valid)
            {
                // A valid id comes back exactly as written, braces and capitals included; nothing
                // is rewritten at this point.
                EXPECT_EQ(jump.id(), row.id);
                EXPECT_EQ(map.id(), row.id);
            }
            else
            {
                EXPECT_THROW(jump.id(), FormatException);
                EXPECT_THROW(map.id(), FormatException);
            }
        }
    }

    // A map's id is written in the form generated ids have, whatever form it was read in;
    // actions keep theirs as stored.
    TEST(InputActionJson, MapIdsAreWrittenInTheirStandardForm)
    {
        // Three spellings of one identifier, so each must produce the same lower-case hyphenated
        // text.
        for (const char* id : {"{3C9D27E1-58A4-4F1B-9E06-B7D5A2C8F413}", "3C9D27E158A44F1B9E06B7D5A2C8F413",
                               "3c9d27e1-58a4-4f1b-9e06-b7d5a2c8f413"})
        {
            SCOPED_TRACE(id);
            std::unique_ptr<InputActionAsset> asset =
                InputActionAsset::FromJson(std::string(R"({"maps": [{"name": "Player", "id": ")") + id + R"("}]})");
            const std::string json = asset->ToJson();
            EXPECT_NE(json.find(R"("id": "3c9d27e1-58a4-4f1b-9e06-b7d5a2c8f413")"), std::string::npos) << json;
        }
        std::unique_ptr<InputActionAsset> bad =
            InputActionAsset::FromJson(R"({"maps": [{"name": "Player", "id": "jump"}]})");
        // Writing has to parse the map's id to bring it into that form, so an id that loaded
        // without complaint fails here.
        EXPECT_THROW(bad->ToJson(), FormatException);
    }

    // A file may name two actions of a map alike: both are read, and a "map/action" search
    // takes the first, as the search of the map itself does.
    TEST(InputActionJson, ActionsOfOneNameAreReadAndTheFirstIsFound)
    {
        // Map names match whatever their letter case, so "Player" and "player" become one map. Its
        // actions keep the order of reading: Fire, fire, FIRE.
        std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(R"({"maps": [
            {"name": "Player", "actions": [{"name": "Fire", "type": "Button"}, {"name": "fire", "type": "Value"}]},
            {"name": "player", "actions": [{"name": "FIRE", "type": "PassThrough"}],
             "bindings": [{"path": "<Keyboard>/space", "action": "fire"}]}]})");
        ASSERT_EQ(asset->actionMaps().size(), 1u);
        InputActionMap& player = *asset->actionMaps()[0];
        ASSERT_EQ(player.actions().size(), 3u);
        EXPECT_EQ(asset->FindAction("player/fire"), player.actions()[0]);
        EXPECT_EQ(asset->FindAction("fire"), player.actions()[0]);
        EXPECT_EQ(player.FindAction("FIRE"), player.actions()[0]);
        // A binding that names them goes to the first; the asset resolves and enables.
        InputManager manager;
        // The binding to the space key needs a keyboard present to find a control when the asset
        // is enabled.
        manager.AddDevice("Keyboard");
        asset->Enable();
        // The binding came with the second map entry and says "fire", yet its one control goes to
        // "Fire" at index 0, the first match in the merged map.
        EXPECT_EQ(player.actions()[0]->controls().size(), 1u);
        EXPECT_TRUE(player.actions()[1]->controls().empty());
        EXPECT_TRUE(player.actions()[2]->controls().empty());
        // The manager is declared after the asset and so is destroyed before it; disabling here
        // ends the asset's use while the manager still exists.
        asset->Disable();
    }

    TEST(InputActionJson, AnAssetRoundTripsToEqualText)
    {
        std::unique_ptr<InputActionAsset> asset = TwoMapAsset();
        const std::string json = asset->ToJson();
        std::unique_ptr<InputActionAsset> read = InputActionAsset::FromJson(json);
        // Comparing texts covers every written field at once; the checks below confirm that the
        // values were also read into the right places.
        EXPECT_EQ(read->ToJson(), json);
        EXPECT_EQ(read->name(), "Controls");
        ASSERT_EQ(read->actionMaps().size(), 2u);
        // Map ids were made at writing; actions without one stay without.
        EXPECT_EQ(read->actionMaps()[0]->idWithoutGenerating(), asset->actionMaps()[0]->idWithoutGenerating());
        // Both the map and the action are found despite the different letter case.
        InputAction* jump = read->FindAction("player/JUMP");
        ASSERT_NE(jump, nullptr);
        EXPECT_TRUE(jump->idWithoutGenerating().empty());
        EXPECT_EQ(jump->type(), InputActionType::Button);
        EXPECT_EQ(jump->interactions(), "tap(duration=0.3),hold");
        // One stick binding, one composite with four parts, and one button binding make seven.
        EXPECT_EQ(read->actionMaps()[0]->bindings().size(), 7u);
        EXPECT_TRUE(read->actionMaps()[0]->bindings()[1].isComposite());
        EXPECT_TRUE(read->actionMaps()[0]->bindings()[2].isPartOfComposite());
        EXPECT_EQ(read->controlSchemes()[1].deviceRequirements[1].m_Flags, 3);
        EXPECT_EQ(read->controlSchemes()[1].bindingGroup, "Keyboard&Mouse");
        ASSERT_TRUE(read->FindControlScheme("keyboard&mouse"));
        EXPECT_EQ(read->FindControlScheme("keyboard&mouse")->name, "Keyboard&Mouse");
        EXPECT_FALSE(read->FindControlScheme("Touch"));
        // A slash with no map name before it counts as a malformed argument and raises, whereas a
        // search that merely finds nothing returns null, as on the next line.
        EXPECT_THROW(read->FindAction("/Jump"), ArgumentException);
        EXPECT_EQ(read->FindActionMap("not-an-id"), nullptr);
        // The same search also accepts a map's id in place of its name.
        EXPECT_EQ(read->FindActionMap(read->actionMaps()[1]->idWithoutGenerating()), read->actionMaps()[1]);
    }

    TEST(InputActionJson, AFailedLoadLeavesTheAssetAsItWas)
    {
        std::unique_ptr<InputActionAsset> asset = TwoMapAsset();
        // Taking this text also gives the maps their ids, so later writes of an unchanged asset
        // repeat it exactly.
        const std::string before = asset->ToJson();
        // An empty action name, an empty map name, an unknown action type, text that breaks off,
        // and a root that is not an object. The first four carry the name "New", which would show
        // on the asset if a failing load had applied it early.
        const char* bad[] = {
            R"({"name":"New","maps":[{"name":"A","actions":[{"name":""}]}]})",
            R"({"name":"New","maps":[{"name":""}]})",
            R"({"name":"New","maps":[{"name":"A","actions":[{"name":"x","type":"Sometimes"}]}]})",
            R"({"name":"New","maps":[)",
            "[]",
        };
        for (const char* json : bad)
        {
            SCOPED_TRACE(json);
            EXPECT_ANY_THROW(asset->LoadFromJson(json));
            EXPECT_EQ(asset->name(), "Controls");
            EXPECT_EQ(asset->ToJson(), before);
        }
        // Empty text is refused as a missing argument, apart from the malformed texts above.
        EXPECT_THROW(asset->LoadFromJson(""), ArgumentNullException);
    }

    TEST(InputActionJson, TheOlderFormAndItsActionKinds)
    {
        // In the older form actions stand at the top level, carry their map as a "map/action"
        // prefix and hold their own bindings. The text mixes that form with a maps list to show
        // that both feed the same maps.
        const auto maps = InputActionMap::FromJson(R"({
            "actions": [
                {"name": "gameplay/fire", "expectedControlLayout": "Button",
                 "bindings": [{"path": "<Gamepad>/buttonSouth"}]},
                {"name": "look", "passThrough": true}
            ],
            "maps": [
                {"name": "GAMEPLAY", "actions": [{"name": "key", "expectedControlType": "Key"},
                                                 {"name": "lowerKey", "expectedControlType": "key"},
                                                 {"name": "forced", "expectedControlType": "Button", "forceValue": true}],
                 "bindings": [{"path": "<Keyboard>/space", "action": "key"}]},
                {"name": "gameplay", "actions": [{"name": "again"}]}
            ]})");
        ASSERT_EQ(maps.size(), 2u);
        const InputActionMap& gameplay = *maps[0];
        EXPECT_EQ(gameplay.name(), "gameplay");
        // The prefix creates gameplay with fire; GAMEPLAY then adds key, lowerKey and forced, and
        // the last entry adds again, which makes five.
        ASSERT_EQ(gameplay.actions().size(), 5u);
        EXPECT_EQ(gameplay["fire"].type(), InputActionType::Button);
        EXPECT_EQ(gameplay["fire"].expectedControlType(), "Button");
        // With no type given, the expected control decides: "Key" makes a button, while "key" does
        // not because this match respects letter case. For forced, forceValue outweighs the
        // "Button" it expects.
        EXPECT_EQ(gameplay["key"].type(), InputActionType::Button);
        EXPECT_EQ(gameplay["lowerKey"].type(), InputActionType::Value);
        EXPECT_EQ(gameplay["forced"].type(), InputActionType::Value);
        // A binding nested in an action names no action itself, so reading fills in "fire",
        // without the map prefix.
        EXPECT_EQ(gameplay.bindings()[0].action, "fire");
        EXPECT_EQ(gameplay.bindings().size(), 2u);
        // The action look has no prefix, so it lands in a map with an empty name.
        EXPECT_EQ(maps[1]->name(), "");
        EXPECT_EQ((*maps[1])["look"].type(), InputActionType::PassThrough);
        // A prefix with nothing after the slash leaves no action name and is refused.
        EXPECT_THROW(InputActionMap::FromJson(R"({"actions":[{"name":"map/"}]})"), InvalidOperationException);
    }

    TEST(InputActionJson, AMapWritesAloneWithoutOverridesAndTheAssetKnowsItsActions)
    {
        std::unique_ptr<InputActionAsset> asset = TwoMapAsset();
        InputActionMap& player = *asset->actionMaps()[0];
        // The 0 counts among Jump's own bindings, which is index 6 in the map's list.
        InputActionRebinding::ApplyBindingOverride(player["Jump"], 0, "<Gamepad>/buttonNorth");
        ASSERT_TRUE(player.bindings()[6].overridePath.has_value());
        const std::string json = player.ToJson();
        EXPECT_EQ(json.find("buttonNorth"), std::string::npos) << "overrides are never written";
        EXPECT_FALSE(player.idWithoutGenerating().empty()) << "writing gave the map an id";
        const auto maps = InputActionMap::FromJson(json);
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_EQ(maps[0]->name(), "Player");
        EXPECT_EQ(maps[0]->idWithoutGenerating(), player.idWithoutGenerating());
        ASSERT_EQ(maps[0]->bindings().size(), player.bindings().size());
        // The copy has the original path and no override, since the override lives only in the map
        // it was applied to.
        EXPECT_FALSE(maps[0]->bindings()[6].overridePath.has_value());
        EXPECT_EQ(maps[0]->bindings()[6].path, "<Gamepad>/buttonSouth");
        // Writing a list of one map gives the same text as the map alone. The texts can match
        // because the id was already made by the first write.
        EXPECT_EQ(InputActionMap::ToJson(std::vector<InputActionMap*>{&player}), json);

        // Indexing takes "map/action" or a bare action name and returns a reference, so a miss has
        // to raise, unlike FindAction, which returns a pointer.
        EXPECT_EQ(&(*asset)["menu/scroll"], asset->actionMaps()[1]->FindAction("Scroll"));
        EXPECT_EQ(&(*asset)["Jump"], player.FindAction("Jump"));
        EXPECT_THROW((*asset)["Crouch"], KeyNotFoundException);
        EXPECT_TRUE(asset->Contains(player.FindAction("Move")));
        // Membership goes by the action object itself, not by its name or its map's name.
        EXPECT_FALSE(asset->Contains(maps[0]->FindAction("Move"))) << "a copy read back is in no asset";
        EXPECT_FALSE(asset->Contains(nullptr));
        InputAction alone("alone", InputActionType::Button, "<Gamepad>/buttonSouth");
        EXPECT_FALSE(asset->Contains(&alone));

        // Its actions are walked map by map, each map's in order.
        std::vector<std::string> walked;
        for (InputAction* action : *asset)
            walked.push_back(action->actionMap()->name() + "/" + action->name());
        std::vector<std::string> expected;
        for (InputActionMap* map : asset->actionMaps())
            for (InputAction* action : map->actions())
                expected.push_back(map->name() + "/" + action->name());
        EXPECT_EQ(walked, expected);
        EXPECT_GT(walked.size(), player.actions().size()) << "both maps are walked";
        // Current is null before the first step instead of raising, and this enumerator cannot be
        // rewound; a new walk needs a new one.
        InputActionAsset::Enumerator steps = asset->GetEnumerator();
        EXPECT_EQ(steps.Current(), nullptr);
        ASSERT_TRUE(steps.MoveNext());
        EXPECT_EQ(steps.Current(), player.actions()[0]);
        EXPECT_THROW(steps.Reset(), NotSupportedException);
        InputActionAsset empty;
        EXPECT_FALSE(empty.GetEnumerator().MoveNext());
        // A range loop over an asset without maps must end at once, so begin has to equal end.
        EXPECT_FALSE(empty.begin() != empty.end());
    }

    TEST(InputActionJson, OutsideTextIsBounded)
    {
        std::string manyMaps = R"({"maps":[)";
        // The loop runs up to and including the limit, which gives one map too many. Each gets its
        // own name, m0, m1 and so on, because maps of one name would be merged.
        for (size_t i = 0; i <= InputActionAsset::kMaxMaps; ++i)
            manyMaps += (i == 0 ? "" : ",") + std::string(R"({"name":"m)") + std::to_string(i) + R"("})";
        manyMaps += "]}";
        EXPECT_THROW(InputActionAsset::FromJson(manyMaps), ArgumentException);
        std::string manyBindings = R"({"maps":[{"name":"m","bindings":[)";
        // Again one more than the limit, all in a single map; an empty object is enough to count
        // as a binding.
        for (size_t i = 0; i <= InputActionAsset::kMaxBindings; ++i)
            manyBindings += (i == 0 ? "{}" : ",{}");
        manyBindings += "]}]}";
        EXPECT_THROW(InputActionAsset::FromJson(manyBindings), ArgumentException);
        // One byte over the permitted length.
        EXPECT_THROW(InputActionAsset::FromJson(std::string(InputActionAsset::kMaxJsonBytes + 1, ' ')),
                     ArgumentException);
    }
} // namespace input_action_json_tests

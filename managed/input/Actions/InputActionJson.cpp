// The JSON form of action assets and map lists (".inputactions"): keys in a fixed order,
// pretty-printed; the reader also takes the older form (actions named "map/action" in a
// top-level "actions" list, bindings inside actions, the passThrough and forceValue flags).
#include "input/Actions/InputActionState.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/JsonDocument.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace KolviEngine::InputSystem
{
    // The reader's counts of what a document holds; its lambdas, members of a class other files
    // see, capture it, so it is not in the anonymous namespace.
    struct InputActionJsonBudget
    {
        // The totals run over a whole document, not per map: bindings found inside actions and
        // those listed on maps add to the same counter.
        size_t maps = 0, actions = 0, bindings = 0;
        // Increments before comparing, so exactly the limit is accepted: with a limit of 3 the
        // third record passes and the fourth throws. The text in what completes the message and
        // should be a plural noun.
        void Count(size_t& counter, size_t limit, const char* what)
        {
            if (++counter > limit)
                throw ArgumentException(std::string("input actions JSON has more than ") + std::to_string(limit) + " " +
                                        what);
        }
    };

    namespace
    {
        using Budget = InputActionJsonBudget;

        namespace Json = Utilities::JsonDocument;
        using ActionText::EqualsIgnoringCase;
        using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

        // The length is passed along, so a value holding a zero character is written whole instead
        // of being cut there. Keys are literals and need no length.
        void WriteText(Writer& writer, const char* key, const std::string& value)
        {
            writer.Key(key);
            writer.String(value.c_str(), rapidjson::SizeType(value.size()));
        }

        // The binding names its action by text in "action"; the reader stores that text unchanged
        // for bindings listed on a map.
        void WriteBinding(Writer& writer, const InputBinding& binding)
        {
            writer.StartObject();
            WriteText(writer, "name", binding.name);
            WriteText(writer, "id", binding.id);
            WriteText(writer, "path", binding.path);
            WriteText(writer, "interactions", binding.interactions);
            WriteText(writer, "processors", binding.processors);
            WriteText(writer, "groups", binding.groups);
            WriteText(writer, "action", binding.action);
            writer.Key("isComposite");
            writer.Bool(binding.isComposite());
            writer.Key("isPartOfComposite");
            writer.Bool(binding.isPartOfComposite());
            writer.EndObject();
        }

        // The map is not const because asking for its id can create one, so writing may change the
        // map.
        void WriteMap(Writer& writer, InputActionMap& map)
        {
            writer.StartObject();
            WriteText(writer, "name", map.name());
            // id() generates a missing one and refuses a text that is no identifier.
            WriteText(writer, "id", *ActionText::StandardId(map.id()));
            writer.Key("actions");
            writer.StartArray();
            // The action's id is read without generating one, so unlike the map's own id, writing
            // leaves a missing action id missing.
            for (InputAction* action : map.actions())
            {
                writer.StartObject();
                WriteText(writer, "name", action->name());
                WriteText(writer, "type", ToString(action->type()));
                WriteText(writer, "id", action->idWithoutGenerating());
                WriteText(writer, "expectedControlType", action->expectedControlType());
                WriteText(writer, "processors", action->processors());
                WriteText(writer, "interactions", action->interactions());
                writer.EndObject();
            }
            writer.EndArray();
            // Bindings are written once beside the actions and never inside them, so output from
            // here always has the newer layout, even for maps read from the older one.
            writer.Key("bindings");
            writer.StartArray();
            for (const InputBinding& binding : map.bindings())
                WriteBinding(writer, binding);
            writer.EndArray();
            writer.EndObject();
        }

        // Writes a bare array, so the caller must have written the key already. The requirement's
        // flags become two booleans, which ToSchemes packs back into bits.
        void WriteSchemes(Writer& writer, const std::vector<InputControlScheme>& schemes)
        {
            writer.StartArray();
            for (const InputControlScheme& scheme : schemes)
            {
                writer.StartObject();
                WriteText(writer, "name", scheme.name);
                WriteText(writer, "bindingGroup", scheme.bindingGroup);
                writer.Key("devices");
                writer.StartArray();
                for (const auto& requirement : scheme.deviceRequirements)
                {
                    writer.StartObject();
                    WriteText(writer, "devicePath", requirement.controlPath);
                    writer.Key("isOptional");
                    writer.Bool(requirement.isOptional());
                    writer.Key("isOR");
                    writer.Bool(requirement.isOR());
                    writer.EndObject();
                }
                writer.EndArray();
                writer.EndObject();
            }
            writer.EndArray();
        }

        // Copies into an owned string, so maps and actions built from it stay valid after the
        // parsed document is gone.
        std::string Text(const rapidjson::Value& object, const char* key)
        {
            return std::string(Json::String(object, key));
        }

        // Counts against the limits on outside text as the records are read.
        InputActionType ParseType(std::string_view text)
        {
            // Compares with the same ToString text that WriteMap emits, so written types read
            // back; case is ignored. An empty text matches nothing and throws, which is why
            // ToAction tests for it first.
            for (InputActionType type : {InputActionType::Value, InputActionType::Button, InputActionType::PassThrough})
                if (EqualsIgnoringCase(ToString(type), text))
                    return type;
            throw ArgumentException("'" + std::string(text) + "' is no action type");
        }

        // The constructor takes strings of one type in its own order (path, action, groups,
        // processors, interactions, name), which is not the order of the JSON keys. A swapped pair
        // would compile and silently misplace the values.
        InputBinding ToBinding(const rapidjson::Value& record)
        {
            InputBinding binding(Text(record, "path"), Text(record, "action"), Text(record, "groups"),
                                 Text(record, "processors"), Text(record, "interactions"), Text(record, "name"));
            binding.id = Text(record, "id");
            binding.SetIsComposite(Json::Bool(record, "isComposite"));
            binding.SetIsPartOfComposite(Json::Bool(record, "isPartOfComposite"));
            return binding;
        }

        // A missing key and a value that is no array both give null, which callers treat as an
        // empty list. The argument must be a JSON object, hence the IsObject checks in the loops
        // before records get here. The pointer leads into the document and lives no longer than
        // it.
        const rapidjson::Value* Array(const rapidjson::Value& object, const char* key)
        {
            const auto found = object.FindMember(key);
            return found != object.MemberEnd() && found->value.IsArray() ? &found->value : nullptr;
        }

        std::vector<InputControlScheme> ToSchemes(const rapidjson::Value* records)
        {
            std::vector<InputControlScheme> schemes;
            if (records == nullptr)
                return schemes;
            for (const rapidjson::Value& record : records->GetArray())
            {
                // A record that is no object is skipped without an error; the same holds for
                // devices below and for the records ToMaps reads.
                if (!record.IsObject())
                    continue;
                InputControlScheme scheme;
                scheme.name = Text(record, "name");
                scheme.bindingGroup = Text(record, "bindingGroup");
                if (const rapidjson::Value* devices = Array(record, "devices"))
                    for (const rapidjson::Value& device : devices->GetArray())
                    {
                        if (!device.IsObject())
                            continue;
                        InputControlScheme::DeviceRequirement requirement;
                        requirement.controlPath = Text(device, "devicePath");
                        // Bit 1 stands for optional and bit 2 for OR, so a device with both set
                        // gets 3.
                        requirement.m_Flags =
                            (Json::Bool(device, "isOptional") ? 1 : 0) | (Json::Bool(device, "isOR") ? 2 : 0);
                        scheme.deviceRequirements.push_back(std::move(requirement));
                    }
                schemes.push_back(std::move(scheme));
            }
            return schemes;
        }
    } // namespace

    // Builds maps and actions from their records (a friend of both).
    struct InputActionJsonReader
    {
        // A name passed in wins over the record's own. The older list passes the part after the
        // slash, since its record still holds "map/action"; map records pass an empty name and use
        // the record's. The action belongs to no map until addAction takes it.
        static std::unique_ptr<InputAction> ToAction(const rapidjson::Value& record, const std::string& name)
        {
            std::string expected = Text(record, "expectedControlType");
            const std::string older = Text(record, "expectedControlLayout");
            // When both keys are present, the older one replaces the newer.
            if (!older.empty())
                expected = older;
            // An explicit type decides first, then passThrough, then the expected control. Without
            // a type, "Key" gives Button, "Key" with forceValue gives Value, and "Key" with
            // passThrough gives PassThrough whatever forceValue says. Anything else stays Value.
            const std::string typeText = Text(record, "type");
            InputActionType type = InputActionType::Value;
            if (!typeText.empty())
                type = ParseType(typeText);
            else if (Json::Bool(record, "passThrough"))
                type = InputActionType::PassThrough;
            else if (!Json::Bool(record, "forceValue") && (expected == "Button" || expected == "Key"))
                type = InputActionType::Button;
            auto action =
                std::make_unique<InputAction>(name.empty() ? Text(record, "name") : name, type, std::string{},
                                              Text(record, "interactions"), Text(record, "processors"), expected);
            // Taken as written, without checking that it is an identifier.
            action->m_Id = Text(record, "id");
            return action;
        }

        // New maps from the older action list and the map records, in the order first met.
        static std::vector<std::unique_ptr<InputActionMap>> ToMaps(const rapidjson::Value* olderActions,
                                                                   const rapidjson::Value* mapRecords)
        {
            // Held by pointer so that a map keeps its address when the vector grows; the actions'
            // m_ActionMap and the references handed out by mapNamed depend on that.
            std::vector<std::unique_ptr<InputActionMap>> maps;
            Budget budget;
            // Names match without regard to case, so "Player" and "player" become one map that
            // keeps the spelling met first.
            auto findMap = [&](const std::string& name) -> InputActionMap*
            {
                for (auto& map : maps)
                    if (EqualsIgnoringCase(map->name(), name))
                        return map.get();
                return nullptr;
            };
            auto addAction =
                [&](InputActionMap& map, std::unique_ptr<InputAction> action, const rapidjson::Value& record)
            {
                // Counted before anything is attached, so a document over the limit throws here
                // and the maps built so far are released with the vector.
                budget.Count(budget.actions, InputActionAsset::kMaxActions, "actions");
                action->m_ActionMap = &map;
                // Copied now because the action is moved away below, while the bindings inside its
                // record still need the name.
                const std::string actionName = action->name();
                // m_Actions holds plain pointers and m_OwnedActions the ownership. The plain
                // pointer must be taken first, as the move leaves action null.
                map.m_Actions.push_back(action.get());
                map.m_OwnedActions.push_back(std::move(action));
                if (const rapidjson::Value* inner = Array(record, "bindings"))
                    for (const rapidjson::Value& bindingRecord : inner->GetArray())
                    {
                        if (!bindingRecord.IsObject())
                            continue;
                        budget.Count(budget.bindings, InputActionAsset::kMaxBindings, "bindings");
                        InputBinding binding = ToBinding(bindingRecord);
                        // A binding inside an action always belongs to that action, whatever its
                        // own "action" key says.
                        binding.action = actionName;
                        map.m_Bindings.push_back(std::move(binding));
                    }
            };
            auto mapNamed = [&](const std::string& name, const std::string& id) -> InputActionMap&
            {
                // A map met before is extended, not replaced: it keeps its id, the id passed in is
                // ignored, and it is not counted again.
                if (InputActionMap* existing = findMap(name))
                    return *existing;
                budget.Count(budget.maps, InputActionAsset::kMaxMaps, "maps");
                maps.push_back(std::make_unique<InputActionMap>(name));
                maps.back()->m_Id = id;
                return *maps.back();
            };
            if (olderActions != nullptr)
            {
                size_t position = 0;
                for (const rapidjson::Value& record : olderActions->GetArray())
                {
                    // Counts from one and includes skipped records, so the number in the message
                    // is the record's place in the array.
                    ++position;
                    if (!record.IsObject())
                        continue;
                    const std::string fullName = Text(record, "name");
                    if (fullName.empty())
                        throw InvalidOperationException("action " + std::to_string(position) + " has no name");
                    // The first slash splits the name. "play/fire" is action "fire" of map "play",
                    // "a/b/c" is "b/c" of map "a", and a plain "fire" goes to the map with the
                    // empty name. "play/" leaves no action name and throws.
                    const size_t slash = fullName.find('/');
                    const std::string mapName = slash == std::string::npos ? std::string{} : fullName.substr(0, slash);
                    const std::string actionName = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
                    if (actionName.empty())
                        throw InvalidOperationException("action '" + fullName + "' has no action name");
                    InputActionMap& map = mapNamed(mapName, {});
                    addAction(map, ToAction(record, actionName), record);
                }
            }
            // Runs after the older list, so a map record whose name was already used there adds
            // its actions and bindings to that map.
            if (mapRecords != nullptr)
            {
                size_t position = 0;
                for (const rapidjson::Value& record : mapRecords->GetArray())
                {
                    ++position;
                    if (!record.IsObject())
                        continue;
                    const std::string name = Text(record, "name");
                    // A map record must have a name, although the older list may create the
                    // nameless map.
                    if (name.empty())
                        throw InvalidOperationException("action map " + std::to_string(position) + " has no name");
                    InputActionMap& map = mapNamed(name, Text(record, "id"));
                    if (const rapidjson::Value* actions = Array(record, "actions"))
                        for (const rapidjson::Value& actionRecord : actions->GetArray())
                        {
                            if (!actionRecord.IsObject())
                                continue;
                            // Checked here because ToAction would build an action with an empty
                            // name without complaint.
                            if (Text(actionRecord, "name").empty())
                                throw InvalidOperationException("an action of map '" + name + "' has no name");
                            addAction(map, ToAction(actionRecord, {}), actionRecord);
                        }
                    if (const rapidjson::Value* bindings = Array(record, "bindings"))
                        for (const rapidjson::Value& bindingRecord : bindings->GetArray())
                        {
                            if (!bindingRecord.IsObject())
                                continue;
                            budget.Count(budget.bindings, InputActionAsset::kMaxBindings, "bindings");
                            // Keeps the record's own "action" text, which is not checked against
                            // the map's actions. These bindings follow the ones found inside
                            // actions, as the actions were read first.
                            map.m_Bindings.push_back(ToBinding(bindingRecord));
                        }
                }
            }
            return maps;
        }
    };

    // Not const, since WriteMap may generate ids for maps that lack one. Maps come first and
    // schemes after them, in their stored order.
    std::string InputActionAsset::ToJson()
    {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.SetIndent(' ', 4);
        writer.StartObject();
        WriteText(writer, "name", m_Name);
        writer.Key("maps");
        writer.StartArray();
        for (auto& map : m_ActionMaps)
            WriteMap(writer, *map);
        writer.EndArray();
        writer.Key("controlSchemes");
        WriteSchemes(writer, m_ControlSchemes);
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // A top-level "actions" list is not read here, unlike in InputActionMap::FromJson; the null
    // pointer skips that part of ToMaps. Bindings inside actions and the older flags are still
    // understood.
    void InputActionAsset::LoadFromJson(std::string_view json)
    {
        if (json.empty())
            throw ArgumentNullException("json");
        rapidjson::Document document;
        Json::ParseObject(json, document, "input actions");
        // Everything is built first; the asset changes only once all of it was read.
        std::vector<std::unique_ptr<InputActionMap>> maps =
            InputActionJsonReader::ToMaps(nullptr, Array(document, "maps"));
        std::vector<InputControlScheme> schemes = ToSchemes(Array(document, "controlSchemes"));
        // The old maps' state watches their controls: it goes before they do.
        Disable();
        m_SharedState.reset();
        m_Name = Text(document, "name");
        // The assignment destroys the previous maps along with the actions they own, so pointers a
        // caller kept to either are invalid from here on.
        m_ActionMaps = std::move(maps);
        // ToMaps also serves maps without an asset and leaves m_Asset alone, so the link is made
        // here, once the maps are in place.
        for (auto& map : m_ActionMaps)
            map->m_Asset = this;
        m_ControlSchemes = std::move(schemes);
    }

    // If loading throws, the new asset is released and the caller gets the exception, never a
    // half-filled asset.
    std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view json)
    {
        auto asset = std::make_unique<InputActionAsset>();
        asset->LoadFromJson(json);
        return asset;
    }

    // Reads both layouts, older actions first. The maps returned belong to the caller and are not
    // tied to an asset.
    std::vector<std::unique_ptr<InputActionMap>> InputActionMap::FromJson(std::string_view json)
    {
        if (json.empty())
            throw ArgumentNullException("json");
        rapidjson::Document document;
        Json::ParseObject(json, document, "input action maps");
        return InputActionJsonReader::ToMaps(Array(document, "actions"), Array(document, "maps"));
    }

    std::string InputActionMap::ToJson()
    {
        // Naming the vector type selects the list overload, so a single map is written as a list
        // of one and FromJson reads it back as such.
        return ToJson(std::vector<InputActionMap*>{this});
    }

    // The pointers must not be null, as each is dereferenced. Ownership stays with the caller, and
    // the result has neither the name nor the control schemes an asset would write.
    std::string InputActionMap::ToJson(const std::vector<InputActionMap*>& maps)
    {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.SetIndent(' ', 4);
        writer.StartObject();
        writer.Key("maps");
        writer.StartArray();
        for (InputActionMap* map : maps)
            WriteMap(writer, *map);
        writer.EndArray();
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }
} // namespace KolviEngine::InputSystem

/*
 * Compiles the JSON description of an animator controller into the linked records the animation
 * runtime works from, and stores them in the controller with its clips, names and script
 * behaviours. Parameters are read first because states and conditions refer to them; within a
 * layer all states are read before any transition, so a transition can name a state listed later.
 * Names become hashes, and links between states become array indices or codes for a sub-state
 * machine's entry and exit. Input that breaks a rule throws a BakeError with the file and JSON
 * path. The records, clip list and string table reach the controller only after the finished
 * result has passed its check.
 */
#include "AnimatorControllerBake.h"

#include "BakeError.h"
#include "BakeJson.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    using rapidjson::Value;
    using namespace ravelon;

    // CRC-32 over the bytes without a terminator, so letter case and spaces matter.
    uint32_t NameHash(const std::string& name)
    {
        return CRC32::Compute(name.data(), name.size());
    }

    // The working state of one bake. Parameters, names, clips and behaviours pile up in the
    // members as the JSON is read, so an object serves a single Compile call.
    class ControllerCompiler
    {
      public:
        // Controller, context and allocator are held by reference and must outlive the compiler.
        ControllerCompiler(AnimatorController& controller, const AnimatorControllerBakeContext& context)
            : m_Controller(controller), m_Context(context), m_Allocator(controller.GetAllocator())
        {
        }

        void Compile(const Value& asset, const std::string& path)
        {
            // "name", "class" and "fields" are accepted so that they do not count as unknown keys,
            // but are not read here.
            CheckKeys(asset, path, {"name", "class", "fields", "parameters", "layers"});
            // Must come before the layers: it fills m_Parameters, against which conditions and
            // speed parameters are checked, and makes the two value records linked in below.
            ReadParameters(asset, path);
            const Value* layers = Member(asset, "layers");
            const std::string layersPath = JsonPathMember(path, "layers");
            if (layers == nullptr || !layers->IsArray() || layers->Size() == 0)
                Fail(layersPath, "expected an array of layers");

            ControllerConstant* constant = Make<ControllerConstant>();
            constant->m_Values.Set(m_Values);
            constant->m_DefaultValues.Set(m_Defaults);
            std::vector<LayerConstant*> layerRecords;
            std::vector<StateMachineConstant*> machines;
            for (rapidjson::SizeType i = 0; i < layers->Size(); ++i)
            {
                LayerConstant* layer = Make<LayerConstant>();
                // Each layer gets a state machine of its own, pushed in step with the layer, so
                // layer i uses machine i.
                machines.push_back(ReadLayer((*layers)[i], JsonPathIndex(layersPath, i), i, *layer));
                layer->m_StateMachineIndex = i;
                layerRecords.push_back(layer);
            }
            Records(constant->m_LayerCount, constant->m_LayerArray, layerRecords);
            Records(constant->m_StateMachineCount, constant->m_StateMachineArray, machines);

            // The clip count goes along because the records refer to clips by index. A failure
            // here throws before the constant is handed over.
            const char* reason = nullptr;
            if (!animation::IsControllerConstantWellFormed(*constant, uint32_t(m_Clips.size()), &reason))
                Fail(path, std::string("the compiled controller is not valid: ") + reason);
            m_Controller.SetControllerConstant(constant, 0);
            // The clips must keep the order of m_Clips, since a leaf's m_ClipID is a position in
            // that list.
            m_Controller.GetClipList().clear();
            for (AnimationClip* clip : m_Clips)
                m_Controller.GetClipList().push_back(PPtr<AnimationClip>(clip));
            m_Controller.GetStringTable() = m_Names;
            StateMachineBehaviourVectorDescription& description =
                m_Controller.GetStateMachineBehaviourVectorDescription();
            description.Clear();
            m_Controller.GetStateMachineBehaviours().clear();
            // The map is flattened into ranges over an index list that in turn points into the
            // behaviour list. Two keys with 2 and 1 scripts give the ranges {0, 2} and {2, 1} over
            // the indices 0, 1, 2. Walking the map puts the ranges in key order.
            for (auto& [key, scripts] : m_Behaviours)
            {
                StateRange range{uint32_t(description.m_StateMachineBehaviourIndices.size()), uint32_t(scripts.size())};
                for (Object* behaviour : scripts)
                {
                    description.m_StateMachineBehaviourIndices.push_back(
                        uint32_t(m_Controller.GetStateMachineBehaviours().size()));
                    m_Controller.GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(behaviour->GetInstanceID()));
                }
                description.m_StateMachineBehaviourRanges.emplace_back(key, range);
            }
        }

      private:
        // What later references need: the name's hash, which goes into the records, and the kind,
        // against which condition modes are checked.
        struct Parameter
        {
            uint32_t id;
            uint32_t kind;
        };
        // A state from the first pass over a layer. Its JSON and path are kept because its
        // transitions are read in a later pass, once every name in the layer has an index.
        struct StateEntry
        {
            StateConstant* record;
            const Value* json;
            std::string path;
            int32_t machine; // the sub-state machine holding the state, -1 for the top level
        };
        // A sub-state machine whose states are already in the layer's array. Its "exits" are read
        // later through json, when all destinations are known.
        struct SubMachine
        {
            std::string name;
            const Value* json;
            std::string path;
            uint32_t defaultState; // its first state unless it names one
            uint32_t fullPathID;
        };

        // An empty path means the asset's root and is shown as "/".
        [[noreturn]] void Fail(const std::string& path, const std::string& reason) const
        {
            throw BakeError(m_Context.file + ": " + (path.empty() ? std::string("/") : path) + ": " + reason);
        }

        // Also proves that the value is an object, which Member relies on when it looks up keys
        // afterwards. A misspelt key thus stops the bake instead of quietly leaving a default in
        // place.
        void CheckKeys(const Value& object, const std::string& path, std::initializer_list<const char*> keys) const
        {
            if (!object.IsObject())
                Fail(path, "expected an object");
            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
            {
                bool known = false;
                std::string list;
                for (const char* k : keys)
                {
                    known = known || std::strcmp(k, m->name.GetString()) == 0;
                    list += list.empty() ? "" : ", ";
                    list += k;
                }
                if (!known)
                    Fail(JsonPathMember(path, m->name.GetString()), "unknown key (keys: " + list + ")");
            }
        }

        // Null means that the key is absent. A key whose value is JSON null still gives a pointer,
        // so it meets the caller's type check and is not taken as left out.
        static const Value* Member(const Value& object, const char* name)
        {
            auto m = object.FindMember(name);
            return m == object.MemberEnd() ? nullptr : &m->value;
        }

        // For required text: a missing key, another type and an empty string all fail alike.
        // Callers with an optional key test Member first.
        std::string String(const Value& object, const char* name, const std::string& path) const
        {
            const Value* v = Member(object, name);
            if (v == nullptr || !v->IsString() || v->GetStringLength() == 0)
                Fail(JsonPathMember(path, name), "expected a non-empty string");
            return v->GetString();
        }

        // The fallback covers only a missing key; a value of the wrong type is an error. The bound
        // of 3.4e38 lies just under the largest float, so the conversion cannot give infinity.
        float Number(const Value& object, const char* name, const std::string& path, float fallback) const
        {
            const Value* v = Member(object, name);
            if (v == nullptr)
                return fallback;
            if (!v->IsNumber() || !std::isfinite(v->GetDouble()) || std::fabs(v->GetDouble()) > 3.4e38)
                Fail(JsonPathMember(path, name), "expected a number");
            return float(v->GetDouble());
        }

        bool Flag(const Value& object, const char* name, const std::string& path, bool fallback) const
        {
            const Value* v = Member(object, name);
            if (v == nullptr)
                return fallback;
            if (!v->IsBool())
                Fail(JsonPathMember(path, name), "expected true or false");
            return v->GetBool();
        }

        // Hashes a name and remembers its text; the collected map becomes the controller's string
        // table. emplace keeps the first text stored under an id, so repeated names cost nothing.
        uint32_t Name(const std::string& name)
        {
            const uint32_t id = NameHash(name);
            m_Names.emplace(id, core::string(name.c_str()));
            return id;
        }

        // Records come from the controller's allocator, not from the compiler, and nothing here
        // frees them.
        template <class T> T* Make()
        {
            T* record = New<T>(m_Allocator);
            if (record == nullptr)
                throw BakeError(m_Context.file + ": the controller's records do not fit in memory");
            return record;
        }

        // Links records through an array of pointers in the order given. That order carries
        // meaning: states, clips' trees and selectors are found by their position. An empty list
        // sets the count to 0 and leaves the pointer alone.
        template <class T> void Records(uint32_t& count, OffsetPtr<OffsetPtr<T>>& data, const std::vector<T*>& records)
        {
            count = uint32_t(records.size());
            if (records.empty())
                return;
            OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(m_Allocator, records.size(), 8);
            for (size_t i = 0; i < records.size(); ++i)
                slots[i].Set(records[i]);
            data.Set(slots);
        }

        // Counterpart of Records for plain values, which are copied into one array instead of
        // being linked one by one.
        template <class T> void Array(uint32_t& count, OffsetPtr<T>& data, const std::vector<T>& values)
        {
            count = uint32_t(values.size());
            if (values.empty())
                return;
            T* elements = NewArray<T>(m_Allocator, values.size(), alignof(T));
            std::copy(values.begin(), values.end(), elements);
            data.Set(elements);
        }

        // Works in two rounds: the first checks each parameter and gives it a slot, the second
        // writes defaults. The array that holds the defaults is made from the complete parameter
        // list, so it cannot exist during the first round.
        void ReadParameters(const Value& asset, const std::string& path)
        {
            std::vector<ValueConstant> entries;
            struct Default
            {
                // index counts within the parameter's storage, not in the whole list.
                uint32_t kind, index;
                const Value* value;
                std::string path;
            };
            std::vector<Default> defaults;
            uint32_t floats = 0, ints = 0, bools = 0;
            if (const Value* parameters = Member(asset, "parameters"))
            {
                const std::string listPath = JsonPathMember(path, "parameters");
                if (!parameters->IsArray())
                    Fail(listPath, "expected an array");
                for (rapidjson::SizeType i = 0; i < parameters->Size(); ++i)
                {
                    const Value& p = (*parameters)[i];
                    const std::string ppath = JsonPathIndex(listPath, i);
                    CheckKeys(p, ppath, {"name", "type", "default"});
                    const std::string name = String(p, "name", ppath);
                    const std::string type = String(p, "type", ppath);
                    // 0 stands for an unknown type and is refused below, which works as long as no
                    // kind code is 0 itself.
                    const uint32_t kind = type == "float"     ? uint32_t(kFloatType)
                                          : type == "int"     ? uint32_t(kInt32Type)
                                          : type == "bool"    ? uint32_t(kBoolType)
                                          : type == "trigger" ? uint32_t(kTriggerType)
                                                              : 0u;
                    if (kind == 0)
                        Fail(JsonPathMember(ppath, "type"), "expected \"float\", \"int\", \"bool\" or \"trigger\"");
                    const uint32_t id = Name(name);
                    if (m_Parameters.count(name) != 0)
                        Fail(JsonPathMember(ppath, "name"), "a second parameter named '" + name + "'");
                    // Each storage numbers its own slots, and triggers share theirs with bools.
                    // Float speed, trigger hit, float health and bool run get the indices 0, 0, 1
                    // and 1.
                    const uint32_t index = kind == kFloatType ? floats++ : kind == kInt32Type ? ints++ : bools++;
                    entries.push_back(ValueConstant{id, kind, index});
                    m_Parameters[name] = Parameter{id, kind};
                    defaults.push_back({kind, index, Member(p, "default"), JsonPathMember(ppath, "default")});
                }
            }
            m_Values = Make<ValueArrayConstant>();
            Array(m_Values->m_Count, m_Values->m_ValueArray, entries);
            // m_Values must be filled in by now, since the default array is created from it.
            m_Defaults = ValueArray::CreateFromConstant(m_Values, m_Allocator);
            if (m_Defaults == nullptr)
                throw BakeError(m_Context.file + ": the controller's records do not fit in memory");
            for (const Default& d : defaults)
            {
                // Without a "default" the slot keeps what CreateFromConstant put there.
                if (d.value == nullptr)
                    continue;
                if (d.kind == kFloatType)
                {
                    if (!d.value->IsNumber())
                        Fail(d.path, "expected a number");
                    m_Defaults->m_FloatValues[d.index] = float(d.value->GetDouble());
                }
                else if (d.kind == kInt32Type)
                {
                    // IsInt refuses 1.0, which rapidjson reads as a double, and whole numbers that
                    // do not fit 32 bits.
                    if (!d.value->IsInt())
                        Fail(d.path, "expected a whole number");
                    m_Defaults->m_IntValues[d.index] = d.value->GetInt();
                }
                else
                {
                    if (!d.value->IsBool())
                        Fail(d.path, "expected true or false");
                    m_Defaults->m_BoolValues[d.index] = d.value->GetBool();
                }
            }
        }

        // Gives the clip's position in the final clip list. A clip is added once, at its first
        // use, so states that play the same clip share one index. A context without a lookup
        // function is treated as if the clip did not exist.
        uint32_t ClipIndex(const std::string& name, const std::string& path)
        {
            AnimationClip* clip = m_Context.findClip ? m_Context.findClip(name) : nullptr;
            if (clip == nullptr)
                Fail(path, "no animation clip asset '" + name + "'");
            auto found = std::find(m_Clips.begin(), m_Clips.end(), clip);
            if (found != m_Clips.end())
                return uint32_t(found - m_Clips.begin());
            m_Clips.push_back(clip);
            return uint32_t(m_Clips.size() - 1);
        }

        // Reads in passes: top-level states, sub-state machines with their states, the table of
        // destinations, transitions, then the selectors. A state's index is fixed in the first two
        // passes and must match the array written at the end, so nothing may reorder `entries` in
        // between.
        StateMachineConstant* ReadLayer(const Value& layer, const std::string& path, uint32_t index,
                                        LayerConstant& record)
        {
            CheckKeys(layer, path,
                      {"name", "weight", "blending", "defaultState", "states", "stateMachines", "anyState"});
            const std::string name = String(layer, "name", path);
            record.m_Binding = Name(name);
            // The first layer has weight 1 whatever the asset says; later ones start at 0 unless
            // they state a weight.
            record.m_DefaultWeight = index == 0 ? 1.0f : Number(layer, "weight", path, 0.0f);
            // A layer without an avatar mask animates every human part.
            record.m_BodyMask = ravelon::human::HumanPoseMaskFull();
            if (const Value* blending = Member(layer, "blending"))
            {
                // A value that is not a string becomes "" and fails the test below like an unknown
                // mode.
                const std::string mode = blending->IsString() ? blending->GetString() : "";
                if (mode != "override" && mode != "additive")
                    Fail(JsonPathMember(path, "blending"), "expected \"override\" or \"additive\"");
                record.m_LayerBlendingMode = mode == "additive" ? kLayerBlendingAdditive : kLayerBlendingOverride;
            }

            const Value* states = Member(layer, "states");
            const std::string statesPath = JsonPathMember(path, "states");
            if (states == nullptr || !states->IsArray() || states->Size() == 0)
                Fail(statesPath, "expected an array of states");
            // Every state of the layer, those of its sub-state machines after the top level's,
            // in one array; a transition names its destination by state or sub-state machine
            // name (names are unique in the layer), "Exit" inside a sub-state machine.
            std::map<std::string, uint32_t> stateIndex;
            std::vector<StateEntry> entries;
            // Serves both levels. The prefix is the path down to the list: for layer Base and
            // sub-state machine Move it is "Base.Move", so state Run gets the full path
            // "Base.Move.Run".
            auto readStates =
                [&](const Value& list, const std::string& listPath, const std::string& prefix, int32_t machineIndex)
            {
                for (rapidjson::SizeType s = 0; s < list.Size(); ++s)
                {
                    const Value& state = list[s];
                    const std::string spath = JsonPathIndex(listPath, s);
                    CheckKeys(state, spath,
                              {"name", "clip", "speed", "speedParameter", "cycleOffset", "mirror", "writeDefaults",
                               "iKOnFeet", "tag", "behaviours", "transitions"});
                    const std::string stateName = String(state, "name", spath);
                    // stateIndex spans the whole layer, so two sub-state machines cannot both have
                    // a state of the same name. "Exit" is refused because transitions use it as a
                    // target.
                    if (stateIndex.count(stateName) != 0 || stateName == "Exit")
                        Fail(JsonPathMember(spath, "name"), "a second state named '" + stateName + "'");
                    // Taken before the push_back below, so the number is the position the state is
                    // about to get.
                    stateIndex[stateName] = uint32_t(entries.size());
                    entries.push_back({ReadState(state, spath, prefix, stateName, index), &state, spath, machineIndex});
                }
            };
            readStates(*states, statesPath, name, -1);
            std::vector<SubMachine> subMachines;
            if (const Value* nested = Member(layer, "stateMachines"))
            {
                const std::string nestedPath = JsonPathMember(path, "stateMachines");
                if (!nested->IsArray())
                    Fail(nestedPath, "expected an array of state machines");
                for (rapidjson::SizeType m = 0; m < nested->Size(); ++m)
                {
                    const Value& sub = (*nested)[m];
                    const std::string mpath = JsonPathIndex(nestedPath, m);
                    CheckKeys(sub, mpath, {"name", "defaultState", "states", "behaviours", "exits"});
                    const std::string subName = String(sub, "name", mpath);
                    const Value* subStates = Member(sub, "states");
                    if (subStates == nullptr || !subStates->IsArray() || subStates->Size() == 0)
                        Fail(JsonPathMember(mpath, "states"), "expected an array of states");
                    // Index of this machine's first state: after 3 top-level states the first
                    // sub-state machine starts at 3. It is also the default unless one is named.
                    const uint32_t first = uint32_t(entries.size());
                    readStates(*subStates, JsonPathMember(mpath, "states"), name + "." + subName, int32_t(m));
                    SubMachine record{subName, &sub, mpath, first, Name(name + "." + subName)};
                    if (const Value* initial = Member(sub, "defaultState"))
                    {
                        const std::string initialName = initial->IsString() ? initial->GetString() : "";
                        auto found = stateIndex.find(initialName);
                        // An index below `first` belongs to the top level or an earlier machine.
                        // No upper bound is needed, since later machines have not been read yet.
                        if (found == stateIndex.end() || found->second < first)
                            Fail(JsonPathMember(mpath, "defaultState"),
                                 "no state '" + initialName + "' in this state machine");
                        record.defaultState = found->second;
                    }
                    if (const Value* behaviours = Member(sub, "behaviours"))
                    {
                        // The machine's own path serves as key in place of a state's, so its
                        // scripts get a range of their own.
                        ReadBehaviours(*behaviours, JsonPathMember(mpath, "behaviours"),
                                       StateKey{record.fullPathID, int32_t(index)});
                        // Their enter and exit messages run during the state machine's own
                        // step, which must then stay on the main thread.
                        m_Controller.SetMultiThreadedStateMachine(false);
                    }
                    subMachines.push_back(record);
                }
            }
            // Entry selector 2m and exit selector 2m + 1 of sub-state machine m.
            std::map<std::string, uint32_t> destinations = stateIndex;
            // States and sub-state machines are looked up in one table, so a machine may not share
            // its name with a state or another machine. This waits until all states are in, to
            // catch clashes with later ones too.
            for (size_t m = 0; m < subMachines.size(); ++m)
            {
                if (destinations.count(subMachines[m].name) != 0 || subMachines[m].name == "Exit")
                    Fail(JsonPathMember(subMachines[m].path, "name"),
                         "'" + subMachines[m].name + "' already names a state or state machine");
                // Adding kSelectorStateEncoding tells these codes from plain state indices:
                // machine 1 is entered through the base + 2 and left through the base + 3.
                destinations[subMachines[m].name] = kSelectorStateEncoding + uint32_t(2 * m);
            }
            StateMachineConstant* machine = Make<StateMachineConstant>();
            machine->m_SynchronizedLayerCount = 1;
            if (const Value* initial = Member(layer, "defaultState"))
            {
                const std::string initialName = initial->IsString() ? initial->GetString() : "";
                // stateIndex also holds the states of sub-state machines, so a layer may start
                // inside one.
                auto found = stateIndex.find(initialName);
                if (found == stateIndex.end())
                    Fail(JsonPathMember(path, "defaultState"), "no state '" + initialName + "' in this layer");
                machine->m_DefaultState = found->second;
            }
            for (StateEntry& entry : entries)
                if (const Value* transitions = Member(*entry.json, "transitions"))
                {
                    // Each state gets its own copy of the table, because "Exit" means the exit
                    // selector of the machine that holds it. For top-level states the name stays
                    // unknown and a transition to it fails.
                    std::map<std::string, uint32_t> scope = destinations;
                    if (entry.machine >= 0)
                        scope["Exit"] = kSelectorStateEncoding + uint32_t(2 * entry.machine + 1);
                    // The source name is passed as a pointer into m_Names while ReadTransitions
                    // adds names to that same map. It stays valid because std::map does not move
                    // its elements on insertion.
                    std::vector<TransitionConstant*> list =
                        ReadTransitions(*transitions, JsonPathMember(entry.path, "transitions"), scope,
                                        m_Names[entry.record->m_NameID].c_str());
                    Records(entry.record->m_TransitionConstantCount, entry.record->m_TransitionConstantArray, list);
                }
            // These transitions belong to the machine record, not to a state. They use the plain
            // table, so they can lead to a state or a sub-state machine but not to "Exit".
            if (const Value* any = Member(layer, "anyState"))
            {
                std::vector<TransitionConstant*> list =
                    ReadTransitions(*any, JsonPathMember(path, "anyState"), destinations, "Any State");
                Records(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, list);
            }
            // Pushed as entry, exit, entry, exit in machine order, which is what makes the codes
            // 2m and 2m + 1 given out above point at the right records.
            std::vector<SelectorStateConstant*> selectors;
            for (const SubMachine& sub : subMachines)
            {
                SelectorStateConstant* entry = Make<SelectorStateConstant>();
                entry->m_FullPathID = sub.fullPathID;
                entry->m_IsEntry = true;
                // The entry selector's one transition has no conditions, so entering the machine
                // by name leads to its default state.
                SelectorTransitionConstant* toDefault = Make<SelectorTransitionConstant>();
                toDefault->m_Destination = sub.defaultState;
                Records(entry->m_TransitionConstantCount, entry->m_TransitionConstantArray,
                        std::vector<SelectorTransitionConstant*>{toDefault});
                SelectorStateConstant* exit = Make<SelectorStateConstant>();
                exit->m_FullPathID = sub.fullPathID;
                exit->m_IsEntry = false;
                std::vector<SelectorTransitionConstant*> exits;
                // Exits are tried against the layer-wide table, so leaving a machine can lead to a
                // state or into another machine. Without the key the exit selector is still
                // written, with no transitions, to keep the numbering whole.
                if (const Value* list = Member(*sub.json, "exits"))
                {
                    const std::string epath = JsonPathMember(sub.path, "exits");
                    if (!list->IsArray())
                        Fail(epath, "expected an array of exit transitions");
                    for (rapidjson::SizeType e = 0; e < list->Size(); ++e)
                    {
                        const Value& json = (*list)[e];
                        const std::string tpath = JsonPathIndex(epath, e);
                        CheckKeys(json, tpath, {"to", "conditions"});
                        const std::string to = String(json, "to", tpath);
                        auto destination = destinations.find(to);
                        if (destination == destinations.end())
                            Fail(JsonPathMember(tpath, "to"), "no state or state machine '" + to + "' in this layer");
                        SelectorTransitionConstant* record = Make<SelectorTransitionConstant>();
                        record->m_Destination = destination->second;
                        // Conditions are optional here, unlike in a state's transitions, which
                        // need them when they have no exit time.
                        Records(record->m_ConditionConstantCount, record->m_ConditionConstantArray,
                                ReadConditions(json, tpath));
                        exits.push_back(record);
                    }
                }
                Records(exit->m_TransitionConstantCount, exit->m_TransitionConstantArray, exits);
                selectors.push_back(entry);
                selectors.push_back(exit);
            }
            Records(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, selectors);
            std::vector<StateConstant*> records;
            // Follows `entries`, so each record lands at the index that stateIndex gave its name.
            for (const StateEntry& entry : entries)
                records.push_back(entry.record);
            Records(machine->m_StateConstantCount, machine->m_StateConstantArray, records);
            return machine;
        }

        // layerName is the path prefix from readStates, sub-state machine included. Transitions
        // are left to ReadLayer, since other states may not have an index yet.
        StateConstant* ReadState(const Value& state, const std::string& path, const std::string& layerName,
                                 const std::string& name, uint32_t layerIndex)
        {
            StateConstant* record = Make<StateConstant>();
            record->m_NameID = Name(name);
            // Both path fields hold the same hash; it is also half of the key under which the
            // state's behaviours are filed.
            record->m_PathID = record->m_FullPathID = Name(layerName + "." + name);
            record->m_Speed = Number(state, "speed", path, 1.0f);
            record->m_CycleOffset = Number(state, "cycleOffset", path, 0.0f);
            record->m_WriteDefaultValues = Flag(state, "writeDefaults", path, true);
            record->m_Mirror = Flag(state, "mirror", path, false);
            record->m_IKOnFeet = Flag(state, "iKOnFeet", path, false);
            if (const Value* tag = Member(state, "tag"))
                record->m_TagID = Name(tag->IsString() ? tag->GetString() : "");
            // Member is asked first because String treats a missing key as an error, and this one
            // is optional.
            if (Member(state, "speedParameter") != nullptr)
                record->m_SpeedParamID = ParameterOf(String(state, "speedParameter", path),
                                                     JsonPathMember(path, "speedParameter"), kFloatType);
            // -1 says that the state has no blend tree. With a clip the state gets one tree with a
            // single leaf, and the entry changes to 0, the position of that tree.
            std::vector<int32_t> treeIndex{-1};
            if (Member(state, "clip") != nullptr)
            {
                const uint32_t clip = ClipIndex(String(state, "clip", path), JsonPathMember(path, "clip"));
                BlendTreeNodeConstant* leaf = Make<BlendTreeNodeConstant>();
                leaf->m_ClipID = clip;
                leaf->m_Duration = 1.0f;
                BlendTreeConstant* tree = Make<BlendTreeConstant>();
                Records(tree->m_NodeCount, tree->m_NodeArray, std::vector<BlendTreeNodeConstant*>{leaf});
                Records(record->m_BlendTreeCount, record->m_BlendTreeConstantArray,
                        std::vector<BlendTreeConstant*>{tree});
                treeIndex[0] = 0;
                // Looping comes from the clip itself at bake time; the JSON has no key for it.
                record->m_Loop = m_Clips[clip]->LoopsInTime();
            }
            Array(record->m_BlendTreeConstantIndexCount, record->m_BlendTreeConstantIndexArray, treeIndex);
            // The layer index in the key keeps states apart when two layers have equal paths.
            if (const Value* behaviours = Member(state, "behaviours"))
                ReadBehaviours(*behaviours, JsonPathMember(path, "behaviours"),
                               StateKey{record->m_FullPathID, int32_t(layerIndex)});
            return record;
        }

        // Has the context make each script object and files it under the key, in the order listed.
        // The objects are held as pointers until Compile stores their instance ids in the
        // controller.
        void ReadBehaviours(const Value& behaviours, const std::string& bpath, const StateKey& key)
        {
            if (!behaviours.IsArray())
                Fail(bpath, "expected an array of script class names");
            // The lookup creates the key even for an empty array, which then ends up as a range of
            // length 0.
            std::vector<Object*>& list = m_Behaviours[key];
            for (rapidjson::SizeType b = 0; b < behaviours.Size(); ++b)
            {
                const std::string epath = JsonPathIndex(bpath, b);
                if (!behaviours[b].IsString() || behaviours[b].GetStringLength() == 0)
                    Fail(epath, "expected a script class name");
                // Tested per entry, so a bundle without scripts can still hold an empty list.
                if (!m_Context.makeBehaviour)
                    Fail(epath, "this bundle has no scripts");
                list.push_back(m_Context.makeBehaviour(behaviours[b].GetString(), epath));
            }
        }

        // Shared by transitions and exits. A missing key and an empty array both give an empty
        // result, and the caller decides whether that is allowed.
        std::vector<ConditionConstant*> ReadConditions(const Value& json, const std::string& tpath)
        {
            std::vector<ConditionConstant*> conditions;
            if (const Value* c = Member(json, "conditions"))
            {
                const std::string cpath = JsonPathMember(tpath, "conditions");
                if (!c->IsArray())
                    Fail(cpath, "expected an array of conditions");
                for (rapidjson::SizeType k = 0; k < c->Size(); ++k)
                    conditions.push_back(ReadCondition((*c)[k], JsonPathIndex(cpath, k)));
            }
            return conditions;
        }

        // Turns a parameter's name into its hash. A `wanted` of 0 accepts any kind; the message
        // speaks of a float because the speed parameter is the one use that asks for a kind.
        uint32_t ParameterOf(const std::string& name, const std::string& path, uint32_t wanted)
        {
            auto found = m_Parameters.find(name);
            if (found == m_Parameters.end())
                Fail(path, "no parameter '" + name + "'");
            if (wanted != 0 && found->second.kind != wanted)
                Fail(path, "parameter '" + name + "' is not a float");
            return found->second.id;
        }

        ConditionConstant* ReadCondition(const Value& c, const std::string& path)
        {
            CheckKeys(c, path, {"parameter", "mode", "threshold"});
            const std::string name = String(c, "parameter", path);
            const uint32_t id = ParameterOf(name, JsonPathMember(path, "parameter"), 0);
            // ParameterOf has already thrown for an unknown name, so this lookup cannot add an
            // entry to the map.
            const uint32_t kind = m_Parameters[name].kind;
            const std::string mode = String(c, "mode", path);
            static const std::pair<const char*, uint32_t> kModes[] = {{"if", 1},   {"ifNot", 2},  {"greater", 3},
                                                                      {"less", 4}, {"equals", 6}, {"notEqual", 7}};
            // 0 marks an unknown word, since none of the mode codes is 0.
            uint32_t code = 0;
            for (const auto& [text, value] : kModes)
                if (mode == text)
                    code = value;
            if (code == 0)
                Fail(JsonPathMember(path, "mode"),
                     "expected \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"");
            // The kinds each mode reads; any other pairing never holds.
            const bool fits = kind == kFloatType     ? (code == 3 || code == 4)
                              : kind == kInt32Type   ? (code >= 3)
                              : kind == kBoolType    ? (code == 1 || code == 2)
                              : kind == kTriggerType ? code == 1
                                                     : false;
            // Refused here because such a condition would otherwise bake and then block its
            // transition for good. For example, "greater" (3) passes on an int, while "equals" (6)
            // fails on a float and "ifNot" (2) on a trigger.
            if (!fits)
                Fail(JsonPathMember(path, "mode"), "mode '" + mode + "' does not apply to parameter '" + name + "'");
            ConditionConstant* record = Make<ConditionConstant>();
            record->m_ConditionMode = code;
            record->m_EventID = id;
            // The threshold is a float for int parameters too, so whole numbers are exact up to
            // 16,777,216. Left out, it is 0, also for modes that compare with nothing.
            record->m_EventThreshold = Number(c, "threshold", path, 0.0f);
            return record;
        }

        // `states` is the table of allowed targets chosen by the caller, holding state indices and
        // selector codes alike; `from` is used only to name the transition. List order is kept in
        // the result.
        std::vector<TransitionConstant*> ReadTransitions(const Value& list, const std::string& path,
                                                         const std::map<std::string, uint32_t>& states,
                                                         const char* from)
        {
            if (!list.IsArray())
                Fail(path, "expected an array of transitions");
            std::vector<TransitionConstant*> out;
            for (rapidjson::SizeType t = 0; t < list.Size(); ++t)
            {
                const Value& json = list[t];
                const std::string tpath = JsonPathIndex(path, t);
                CheckKeys(json, tpath,
                          {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset", "interruption",
                           "orderedInterruption", "canTransitionToSelf"});
                const std::string to = String(json, "to", tpath);
                auto destination = states.find(to);
                if (destination == states.end())
                    Fail(JsonPathMember(tpath, "to"), "no state '" + to + "' in this layer");
                TransitionConstant* record = Make<TransitionConstant>();
                record->m_DestinationState = destination->second;
                // All three ids hash one text such as "Idle -> Run", so two transitions between
                // the same pair share their ids.
                record->m_ID = record->m_FullPathID = record->m_UserID = Name(std::string(from) + " -> " + to);
                const std::vector<ConditionConstant*> conditions = ReadConditions(json, tpath);
                Records(record->m_ConditionConstantCount, record->m_ConditionConstantArray, conditions);
                // The key's presence counts, not its value: "exitTime": 0 is still an exit time.
                record->m_HasExitTime = Member(json, "exitTime") != nullptr;
                record->m_ExitTime = Number(json, "exitTime", tpath, 0.0f);
                // With neither an exit time nor a condition, nothing would say when the transition
                // starts.
                if (!record->m_HasExitTime && conditions.empty())
                    Fail(tpath, "a transition without an exit time needs a condition");
                record->m_TransitionDuration = Number(json, "duration", tpath, 0.0f);
                if (record->m_TransitionDuration < 0.0f)
                    Fail(JsonPathMember(tpath, "duration"), "expected a duration of 0 or more");
                record->m_HasFixedDuration = Flag(json, "fixedDuration", tpath, true);
                record->m_TransitionOffset = Number(json, "offset", tpath, 0.0f);
                record->m_OrderedInterruption = Flag(json, "orderedInterruption", tpath, true);
                record->m_CanTransitionToSelf = Flag(json, "canTransitionToSelf", tpath, false);
                if (const Value* source = Member(json, "interruption"))
                {
                    static const std::pair<const char*, int32_t> kSources[] = {{"none", 0},
                                                                               {"source", 1},
                                                                               {"destination", 2},
                                                                               {"sourceThenDestination", 3},
                                                                               {"destinationThenSource", 4}};
                    // Starts at -1 because 0 is the valid code for "none". A value that is not a
                    // string matches no entry and fails like an unknown word.
                    int32_t code = -1;
                    for (const auto& [text, value] : kSources)
                        if (source->IsString() && std::strcmp(source->GetString(), text) == 0)
                            code = value;
                    if (code < 0)
                        Fail(JsonPathMember(tpath, "interruption"),
                             "expected \"none\", \"source\", \"destination\", \"sourceThenDestination\" or "
                             "\"destinationThenSource\"");
                    record->m_InterruptionSource = code;
                }
                out.push_back(record);
            }
            return out;
        }

        AnimatorController& m_Controller;
        const AnimatorControllerBakeContext& m_Context;
        RuntimeBaseAllocator& m_Allocator;
        // By name as written in the JSON, while the records themselves hold only hashes.
        std::map<std::string, Parameter> m_Parameters;
        ValueArrayConstant* m_Values = nullptr;
        ValueArray* m_Defaults = nullptr;
        // Hash to text for every name met: parameters, layers, states, full paths, tags and
        // transitions.
        std::map<uint32_t, core::string> m_Names;
        // In order of first use; the position is the clip's id in the records.
        std::vector<AnimationClip*> m_Clips;
        // Ordered by key, so the behaviour ranges come out in the same order on each bake of the
        // same asset.
        std::map<StateKey, std::vector<Object*>> m_Behaviours;
    };
} // namespace

// A fresh compiler per call, so nothing carries over between controllers. It keeps pointers into
// `asset`, which must stay unchanged until the call returns.
void BakeAnimatorController(AnimatorController& controller, const Value& asset, const std::string& path,
                            const AnimatorControllerBakeContext& context)
{
    ControllerCompiler(controller, context).Compile(asset, path);
}

/*
 * Turns the bindings of action maps into flat arrays of records and moves the actions through
 * their phases as controls change. Resolve empties the arrays and InputBindingResolver refills
 * them map by map; records refer to one another by index, so indices hold until the next
 * resolution. Enabling registers a monitor per control; a change comes back with its packed
 * indices, passes conflict resolution, then the interactions or the default handling, and ends in
 * a phase change that calls listeners. Timers go straight to their interaction. The contexts
 * handed to callbacks and interactions are thin views that ask the state for phases and values.
 */
#include "input/Actions/InputActionState.h"

#include "input/Controls/InputControlExtensions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/State/InputStateBuffers.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/MemoryHelpers.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/NaturalOrderComparer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputEventPtr;

    namespace
    {
        // Pairs a listener with the id it is removed by, since stored callables cannot be compared
        // with one another.
        template <class Listener> struct ListenerEntry
        {
            int32_t id;
            Listener listener;
        };
        // The class-wide listener lists; never destroyed, as the registry of states.
        std::vector<ListenerEntry<InputActionChanges::Listener>>& s_OnActionChange =
            *new std::vector<ListenerEntry<InputActionChanges::Listener>>();
        std::vector<ListenerEntry<InputActionChanges::ControlsChangedListener>>& s_OnActionControlsChanged =
            *new std::vector<ListenerEntry<InputActionChanges::ControlsChangedListener>>();
        // One counter serves both lists, so an id handed out for one list does not turn up in the
        // other.
        int32_t s_NextListenerId = 1;
        // Stands in for the maps of a null list entry in FindAllEnabledActions. Both sides of the
        // conditional there are then const vectors of the same type, so the loop walks a reference
        // and copies nothing.
        const std::vector<InputActionMap*> s_NoMaps;

        // Keeps the remaining listeners in the order they were added; an id that is not in the
        // list changes nothing.
        template <class Listener> void RemoveListener(std::vector<ListenerEntry<Listener>>& list, int32_t id)
        {
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [id](const ListenerEntry<Listener>& entry) { return entry.id == id; }),
                       list.end());
        }

        // A copy is called: a listener may add or remove listeners.
        template <class Listener, class... Args>
        void CallListenersSafe(const std::vector<ListenerEntry<Listener>>& list, const char* what, Args... args)
        {
            if (list.empty())
                return;
            // The copy fixes who hears this notification: a listener removed by an earlier one
            // during the call is still called, and one added during it is first called the next
            // time.
            const std::vector<ListenerEntry<Listener>> listeners = list;
            for (const ListenerEntry<Listener>& entry : listeners)
            {
                // A failing listener is logged and the next one is still called. This holds for
                // errors derived from std::exception; anything else thrown ends the loop and
                // reaches the caller.
                try
                {
                    entry.listener(args...);
                }
                catch (const std::exception& error)
                {
                    InputLog::Error(std::string(what) + " failed: " + error.what());
                }
            }
        }

        // The time for changes that no event brings: the check of controls already held when
        // actions are enabled, and the cancel of an action being reset. The offset is taken off
        // the running clock, so a clock of 12.5 with an offset of 2.0 gives 10.5.
        double CurrentEventTime()
        {
            return InputRuntimeClock::currentTime() - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
        }

        // Used on thresholds: one closer to zero than 1e-6 is treated as "no threshold given" by
        // IsActuated.
        bool NearlyZero(float value)
        {
            return std::fabs(value) < 1e-6f;
        }
    } // namespace

    namespace InputActionChanges
    {
        int32_t Add(Listener listener)
        {
            // The counter moves on in the return statement, after the entry is stored, so the id
            // returned is the one just stored.
            s_OnActionChange.push_back({s_NextListenerId, std::move(listener)});
            return s_NextListenerId++;
        }

        void Remove(int32_t id)
        {
            RemoveListener(s_OnActionChange, id);
        }

        int32_t AddControlsChanged(ControlsChangedListener listener)
        {
            s_OnActionControlsChanged.push_back({s_NextListenerId, std::move(listener)});
            return s_NextListenerId++;
        }

        void RemoveControlsChanged(int32_t id)
        {
            RemoveListener(s_OnActionControlsChanged, id);
        }
    } // namespace InputActionChanges

    // ---- Resolution ----

    struct InputBindingResolver
    {
        // Maps are appended to this state one after another, so an index put into a record counts
        // from the start of the state's array, not from the start of the map.
        InputActionState& state;
        // The mask of the asset; a binding has to pass it together with the map's and the action's
        // own mask.
        std::optional<InputBinding> bindingMask;

        // The processors or interactions a text lists, each made from its registered name with
        // its parameters applied, appended to `into`: the index of the first, or -1 when the
        // text lists none. A name nothing is registered under is wrong data in the binding: an
        // invalid operation, not an argument error.
        template <class T, class Create>
        static int32_t InstantiateWithParameters(std::vector<std::shared_ptr<T>>& into, const char* kind, Create create,
                                                 const std::string& text)
        {
            std::vector<Utilities::NameAndParameters> list;
            if (!Utilities::NameAndParameters::ParseMultiple(text, list))
                return -1;
            // Taken before anything is appended, so the listed instances sit side by side from
            // here. With 4 entries present and two names in the text, 4 is returned and the
            // instances are entries 4 and 5.
            const int32_t first = int32_t(into.size());
            for (const Utilities::NameAndParameters& entry : list)
            {
                std::unique_ptr<T> instance = create(entry.name);
                if (!instance)
                    throw InvalidOperationException(std::string("no ") + kind + " '" + entry.name + "' (in '" + text +
                                                    "')");
                // Parameters go in before the instance joins the list. If applying them throws,
                // the exception leaves the whole resolution and Resolve clears what was appended
                // so far.
                Utilities::NamedValue::ApplyAllToObject(instance.get(), entry.parameters,
                                                        std::string(kind) + " '" + entry.name + "'");
                into.push_back(std::move(instance));
            }
            return first;
        }

        static int32_t AppendProcessors(InputActionState& state, const std::string& text)
        {
            return InstantiateWithParameters(
                state.processors, "processor",
                [](const std::string& name) { return InputProcessorRegistry::Create(name); }, text);
        }

        static int32_t AppendInteractions(InputActionState& state, const std::string& text)
        {
            return InstantiateWithParameters(
                state.interactions, "interaction",
                [](const std::string& name) { return InputActionRegistries::CreateInteraction(name); }, text);
        }

        // Reads the text as a single name with parameters, unlike the lists of processors and
        // interactions. An unknown name is an invalid operation here too, so a composite binding
        // that is not skipped has an instance behind it.
        static std::unique_ptr<InputBindingComposite> InstantiateBindingComposite(const std::string& text)
        {
            const Utilities::NameAndParameters entry = Utilities::NameAndParameters::Parse(text);
            std::unique_ptr<InputBindingComposite> composite = InputActionRegistries::CreateComposite(entry.name);
            if (!composite)
                throw InvalidOperationException("no composite '" + entry.name + "'");
            Utilities::NamedValue::ApplyAllToObject(composite.get(), entry.parameters,
                                                    "composite '" + entry.name + "'");
            return composite;
        }

        // The records keep indices in 16 bits and counts in 8, as their stored form has them: a
        // resolution that needs more is refused, naming the limit, rather than wrapping later.
        static void CheckLimit(int64_t value, int64_t below, bool noneAllowed, const char* what)
        {
            // Accepts 0 up to below - 1, and -1 where "none" is a legal value. With below = 255,
            // 254 passes and 255 is refused with a message naming 254 as the limit.
            if ((value >= 0 && value < below) || (noneAllowed && value == -1))
                return;
            throw NotSupportedException(std::string(what) + " " + std::to_string(value) + " is past the limit of " +
                                        std::to_string(below - 1));
        }

        // Called before a record is stored, and again on a composite's record when a part adds its
        // controls. The last four fields may be -1, for a binding without action, composite,
        // processors or interactions.
        static void CheckLimits(const BindingState& record)
        {
            CheckLimit(record.controlStartIndex, 65535, false, "a binding's first control index");
            CheckLimit(record.controlCount, 255, false, "a binding's control count");
            CheckLimit(record.interactionCount, 255, false, "a binding's interaction count");
            CheckLimit(record.processorCount, 255, false, "a binding's processor count");
            CheckLimit(record.mapIndex, 255, false, "a binding's map index");
            CheckLimit(record.actionIndex, 65535, true, "a binding's action index");
            CheckLimit(record.compositeOrCompositeBindingIndex, 65535, true, "a binding's composite index");
            CheckLimit(record.processorStartIndex, 65535, true, "a binding's first processor index");
            CheckLimit(record.interactionStartIndex, 65535, true, "a binding's first interaction index");
        }

        // The composite's own field holds the number of the part, with 0 meaning not numbered yet.
        // The first binding of a part name takes the next number and later ones of the same name
        // share it: "up", "down", "up" give 1, 2, 1. ReadCompositePartValue finds a part's
        // bindings by this number. The numbers need only differ within one composite, so the count
        // may run on into a composite that follows directly.
        static int32_t AssignCompositePartIndex(InputBindingComposite& composite, const std::string& compositeName,
                                                const std::string& partName, int32_t& partCount)
        {
            int32_t* field = composite.PartField(partName);
            if (field == nullptr)
                throw InvalidOperationException("composite '" + compositeName + "' has no part '" + partName + "'");
            if (*field != 0)
                return *field;
            *field = ++partCount;
            return *field;
        }

        // The first list that is set wins: the map's, then its asset's, then the manager's
        // devices. A list that is set but empty counts as set, so the map then finds no controls.
        // Without a manager there are no devices either.
        static std::vector<InputDevice*> DevicesOf(const InputActionMap& map)
        {
            if (map.m_Devices)
                return *map.m_Devices;
            if (map.m_Asset != nullptr && map.m_Asset->m_Devices)
                return *map.m_Asset->m_Devices;
            InputManager* manager = InputManager::current();
            return manager != nullptr ? manager->devices() : std::vector<InputDevice*>{};
        }

        // Works in three passes. Each binding first becomes one record, with its controls,
        // interactions, processors and composite appended to the shared arrays; then the arrays
        // that run parallel to controls, composites and interactions are grown to match; then each
        // action gets its trigger state and its list of bindings. An error in any binding leaves
        // the arrays half filled, and Resolve has to clear them.
        void AddActionMap(InputActionMap& map)
        {
            const int32_t mapIndex = int32_t(state.maps.size());
            // The starts are taken before the map adds anything and the counts are worked out as
            // differences afterwards: 10 controls before and 14 after give start 10 and count 4.
            ActionMapIndices indices;
            indices.actionStartIndex = int32_t(state.actionStates.size());
            indices.bindingStartIndex = int32_t(state.bindingStates.size());
            indices.controlStartIndex = int32_t(state.controls.size());
            indices.interactionStartIndex = int32_t(state.interactions.size());
            indices.processorStartIndex = int32_t(state.processors.size());
            indices.compositeStartIndex = int32_t(state.composites.size());
            const std::vector<InputDevice*> devices = DevicesOf(map);

            // The composite whose parts are being read: its index in the state's binding records,
            // its action's index within the map, and its index among the composite instances. The
            // last stays -1 when the composite was skipped, and its parts are then skipped with
            // it.
            int32_t currentCompositeBindingIndex = -1;
            int32_t currentCompositeActionIndex = -1;
            int32_t currentCompositeIndex = -1;
            int32_t partCount = 0;
            const int32_t bindingCount = int32_t(map.m_Bindings.size());
            for (int32_t i = 0; i < bindingCount; ++i)
            {
                const InputBinding& binding = map.m_Bindings[size_t(i)];
                const int32_t bindingIndex = indices.bindingStartIndex + i;
                try
                {
                    const bool isComposite = binding.isComposite();
                    const bool isPart = binding.isPartOfComposite() && !isComposite;
                    // Parts belong to a composite by position alone: they take the last one met. A
                    // plain binding that was resolved ends the composite, so a part after it is
                    // refused just like a part at the start of the map.
                    if (isPart && currentCompositeBindingIndex == -1)
                        throw InvalidOperationException("binding '" + binding.ToString() +
                                                        "' is a part of a composite but follows none");
                    // A plain binding or composite names its action by text; with no text it
                    // belongs to the only action of a stand-alone action's map, else to none. A
                    // part takes the action of its composite, whatever its own text says.
                    int32_t actionIndexInMap = -1;
                    if (!isPart)
                    {
                        if (!binding.action.empty())
                            actionIndexInMap = map.FindActionIndex(binding.action);
                        else if (map.m_StandaloneAction != nullptr)
                            actionIndexInMap = 0;
                    }
                    else
                        actionIndexInMap = currentCompositeActionIndex;
                    InputAction* action = actionIndexInMap >= 0 ? map.m_Actions[size_t(actionIndexInMap)] : nullptr;
                    if (isComposite)
                    {
                        currentCompositeBindingIndex = bindingIndex;
                        currentCompositeActionIndex = actionIndexInMap;
                        currentCompositeIndex = -1;
                    }

                    BindingState record;
                    record.mapIndex = mapIndex;
                    record.isComposite = isComposite;
                    record.isPartOfComposite = binding.isPartOfComposite();
                    // Turned from an index in the map into one in the state: action 2 of a map
                    // whose actions start at 7 is stored as 9.
                    record.actionIndex = action != nullptr ? indices.actionStartIndex + actionIndexInMap : -1;
                    // This field has two meanings. In a part it is the index of the composite's
                    // binding record; in a composite it is the index of the instance, filled in
                    // further down once the instance exists. Code that starts from a part
                    // therefore goes through the field twice.
                    record.compositeOrCompositeBindingIndex = isComposite ? -1 : currentCompositeBindingIndex;
                    record.controlStartIndex = int32_t(state.controls.size());
                    // Asked for by value actions only: a control already held when such an action
                    // is enabled is then treated as a change before the next update, instead of
                    // going unnoticed until it moves.
                    record.wantsInitialStateCheck = action != nullptr && action->m_Type == InputActionType::Value;

                    bool skip = binding.effectivePath().empty() || action == nullptr;
                    if (!skip && isPart && currentCompositeIndex == -1)
                        skip = true; // the composite created nothing
                    if (!skip && !isComposite)
                    {
                        // The asset's, the map's and the action's masks must all let the binding
                        // through; one that does not match is enough to skip it. Composites are
                        // not tested themselves, as their parts are.
                        const std::optional<InputBinding> masks[] = {bindingMask, map.m_BindingMask,
                                                                     action->m_BindingMask};
                        for (const std::optional<InputBinding>& mask : masks)
                            if (mask && !mask->Matches(binding, MatchOptions::EmptyGroupsMatchAny))
                                skip = true;
                    }
                    // A skipped binding still gets a record, with no controls. Without it, the
                    // place of a record counted from the map's first record would no longer be the
                    // place of the binding in the map, which GetBinding relies on.
                    if (skip)
                    {
                        record.controlStartIndex = 0;
                        if (isComposite)
                            record.compositeOrCompositeBindingIndex = -1;
                        CheckLimits(record);
                        state.bindingStates.push_back(record);
                        continue;
                    }

                    // The binding's own processors come first and the action's directly behind
                    // them, so one start and one count cover both. With 5 present, two from the
                    // binding and one from the action give start 5 and count 3; with none from the
                    // binding, start is 5 and count 1. The interactions below are laid out in the
                    // same way.
                    record.processorStartIndex = AppendProcessors(state, binding.effectiveProcessors());
                    const int32_t actionProcessors = AppendProcessors(state, action->m_Processors);
                    if (record.processorStartIndex == -1)
                        record.processorStartIndex = actionProcessors;
                    if (record.processorStartIndex != -1)
                        record.processorCount = int32_t(state.processors.size()) - record.processorStartIndex;

                    record.interactionStartIndex = AppendInteractions(state, binding.effectiveInteractions());
                    const int32_t actionInteractions = AppendInteractions(state, action->m_Interactions);
                    if (record.interactionStartIndex == -1)
                        record.interactionStartIndex = actionInteractions;
                    if (record.interactionStartIndex != -1)
                        record.interactionCount = int32_t(state.interactions.size()) - record.interactionStartIndex;

                    // A composite has no controls of its own. Its start index is where the next
                    // control will go, which is where its parts' controls begin, and its count
                    // grows as the parts are resolved. Start and count thus cover the controls of
                    // all its parts as one range, and enabling the composite enables its parts.
                    if (isComposite)
                    {
                        state.composites.push_back(InstantiateBindingComposite(binding.path));
                        currentCompositeIndex = int32_t(state.composites.size()) - 1;
                        record.compositeOrCompositeBindingIndex = currentCompositeIndex;
                        record.controlCount = 0;
                        CheckLimits(record);
                        state.bindingStates.push_back(record);
                        continue;
                    }
                    // A plain binding closes the composite before it. Its record was given that
                    // composite's binding index further up, so this is set back to none.
                    if (!isPart && currentCompositeBindingIndex != -1)
                    {
                        currentCompositeBindingIndex = -1;
                        currentCompositeActionIndex = -1;
                        currentCompositeIndex = -1;
                        partCount = 0;
                        record.compositeOrCompositeBindingIndex = -1;
                    }
                    // Devices that are not added are passed over. Controls are listed in device
                    // order, and a control found by several bindings is listed once for each, with
                    // an index of its own every time.
                    std::vector<InputControl*> found;
                    for (InputDevice* device : devices)
                        if (device->added())
                            InputControlPath::TryFindControls(*device, binding.effectivePath(), 0, found);
                    // Refused here with the binding's text in the message; the general limit check
                    // would give only the number. 254 controls are still accepted.
                    if (found.size() >= 255)
                        throw NotSupportedException("binding '" + binding.ToString() + "' finds 255 or more controls");
                    record.controlCount = int32_t(found.size());
                    CheckLimits(record);
                    state.controls.insert(state.controls.end(), found.begin(), found.end());
                    // A part that found no controls takes no number and may even lack a name. If
                    // no binding of that part finds any, the composite's field is not set here.
                    if (isPart && !found.empty())
                    {
                        if (binding.name.empty())
                            throw InvalidOperationException("part binding '" + binding.ToString() + "' has no name");
                        // Fetched anew for each part and not used after the append below, because
                        // growing the vector may move the records and leave the reference
                        // dangling.
                        BindingState& compositeRecord = state.bindingStates[size_t(currentCompositeBindingIndex)];
                        record.partIndex = AssignCompositePartIndex(
                            *state.composites[size_t(currentCompositeIndex)],
                            map.m_Bindings[size_t(currentCompositeBindingIndex - indices.bindingStartIndex)].path,
                            binding.name, partCount);
                        compositeRecord.controlCount += record.controlCount;
                        // All parts' controls count for their composite.
                        CheckLimits(compositeRecord);
                    }
                    state.bindingStates.push_back(record);
                }
                catch (...)
                {
                    // The resolution still fails as a whole; the report says which binding of
                    // which map the data was wrong in. An error that shows a fault of the code
                    // goes on as it is.
                    const std::exception_ptr error = std::current_exception();
                    if (!ExceptionHelpers::IsExceptionIndicatingBugInCode(error))
                        InputLog::Error("while resolving binding '" + binding.ToString() + "' in action map '" +
                                        map.ToString() + "': " + ExceptionHelpers::Describe(error));
                    throw;
                }
            }

            indices.bindingCount = bindingCount;
            indices.actionCount = int32_t(map.m_Actions.size());
            indices.controlCount = int32_t(state.controls.size()) - indices.controlStartIndex;
            indices.interactionCount = int32_t(state.interactions.size()) - indices.interactionStartIndex;
            indices.processorCount = int32_t(state.processors.size()) - indices.processorStartIndex;
            indices.compositeCount = int32_t(state.composites.size()) - indices.compositeStartIndex;

            state.controlMagnitudes.resize(state.controls.size(), 0.0f);
            // A class's way of reading its value does not change: the type is looked at once.
            const size_t known = state.m_BareBitMagnitudes.size();
            // The entries this map adds start without a precomputed magnitude; the loop fills in
            // those whose class is known and leaves the controls of earlier maps alone.
            state.m_BareBitMagnitudes.resize(state.controls.size());
            for (size_t c = known; c < state.controls.size(); ++c)
            {
                // The exact class is compared, not "is a": a derived control may work out its
                // value or magnitude in its own way, and two precomputed numbers would then be
                // wrong for it.
                const std::type_info& type = typeid(*state.controls[c]);
                if (type != typeid(AxisControl) && type != typeid(ButtonControl) && type != typeid(KeyControl))
                    continue;
                const auto& axis = static_cast<const AxisControl&>(*state.controls[c]);
                state.m_BareBitMagnitudes[c] = {true, {axis.MagnitudeOfValue(0.0f), axis.MagnitudeOfValue(1.0f)}};
            }
            state.compositeMagnitudes.resize(state.composites.size(), 0.0f);
            state.enabledControls.resize(state.controls.size(), false);
            state.controlIndexToBindingIndex.resize(state.controls.size(), -1);
            // Gives each control the binding that found it. Composites are passed over because
            // their range overlaps that of their parts: with a composite covering controls 10 to
            // 13 and four parts of one control each, control 12 belongs to the third part.
            for (int32_t b = indices.bindingStartIndex; b < indices.bindingStartIndex + bindingCount; ++b)
            {
                const BindingState& record = state.bindingStates[size_t(b)];
                if (record.isComposite)
                    continue;
                for (int32_t c = 0; c < record.controlCount; ++c)
                    state.controlIndexToBindingIndex[size_t(record.controlStartIndex + c)] = b;
            }
            state.interactionStates.resize(state.interactions.size(), InteractionState{});

            // Each action learns its index in the state and which bindings drive it. Parts are
            // left out of that list, as their composite stands for them.
            for (int32_t k = 0; k < indices.actionCount; ++k)
            {
                const int32_t actionIndex = indices.actionStartIndex + k;
                InputAction& action = *map.m_Actions[size_t(k)];
                action.m_StateActionIndex = actionIndex;
                const int32_t first = int32_t(state.actionBindingIndices.size());
                int32_t controlCount = 0;
                for (int32_t b = indices.bindingStartIndex; b < indices.bindingStartIndex + bindingCount; ++b)
                {
                    const BindingState& record = state.bindingStates[size_t(b)];
                    if (record.actionIndex != actionIndex || record.isPartOfComposite)
                        continue;
                    state.actionBindingIndices.push_back(b);
                    // Counts the inputs that can compete for the action. A composite is one input
                    // however many controls its parts have, and none if they found nothing.
                    controlCount += record.isComposite ? (record.controlCount > 0 ? 1 : 0) : record.controlCount;
                }
                state.actionBindingIndicesAndCounts.emplace_back(first,
                                                                 int32_t(state.actionBindingIndices.size()) - first);
                TriggerState trigger;
                CheckLimit(mapIndex, 256, false, "an action's map index");
                trigger.mapIndex = mapIndex;
                trigger.Set(TriggerState::kIsPassThrough, action.m_Type == InputActionType::PassThrough);
                // One four-key composite alone is a single input, so no conflict can arise and the
                // check is spared; the same composite next to a stick makes two. Pass-through
                // actions take changes from all their controls and are left out.
                trigger.Set(TriggerState::kMayNeedConflictResolution,
                            action.m_Type != InputActionType::PassThrough && controlCount >= 2);
                state.actionStates.push_back(trigger);
            }
            // The map joins the state only when it is complete. If it fails before this point it
            // is not in state.maps, which is why the failure path of Resolve goes through the list
            // it was given instead.
            state.mapIndices.push_back(indices);
            map.m_StateMapIndex = mapIndex;
            state.maps.push_back(&map);
        }
    };

    // The states that maps and assets own, so that device changes and class-wide operations reach
    // them. Reached through a heap object that is never freed, so a state destroyed late during
    // program exit still finds it.
    std::vector<InputActionState*>& InputActionState::s_GlobalList = *new std::vector<InputActionState*>();
    // How many walks over the list are running, nested ones included. While it is above 0, entries
    // are set to null instead of being removed, because a walk addresses them by position.
    int32_t InputActionState::s_GlobalListWalks = 0;

    InputActionState::InputActionState()
    {
        AddToGlobalList(this);
    }

    void InputActionState::AddToGlobalList(InputActionState* state)
    {
        CompactGlobalList();
        // Grows the list by 10 places at a time while it is short. Appending may move the storage
        // even during a walk, which is why ForEachLiveState uses indices and not iterators.
        if (s_GlobalList.size() == s_GlobalList.capacity())
            s_GlobalList.reserve(s_GlobalList.size() + 10);
        s_GlobalList.push_back(state);
    }

    // A state that is no longer listed is ignored. Outside a walk the last entry fills the gap, so
    // order is not kept: removing A from [A, B, C] leaves [C, B].
    void InputActionState::RemoveMapFromGlobalList(InputActionState* state)
    {
        const auto entry = std::find(s_GlobalList.begin(), s_GlobalList.end(), state);
        if (entry == s_GlobalList.end())
            return;
        if (s_GlobalListWalks > 0)
        {
            *entry = nullptr;
            return;
        }
        *entry = s_GlobalList.back();
        s_GlobalList.pop_back();
    }

    void InputActionState::CompactGlobalList()
    {
        // Left to the walk that is running, whose end compacts the list. Shifting entries now
        // would make the walk miss one.
        if (s_GlobalListWalks > 0)
            return;
        s_GlobalList.erase(std::remove(s_GlobalList.begin(), s_GlobalList.end(), nullptr), s_GlobalList.end());
    }

    void InputActionState::ForEachLiveState(const std::function<void(InputActionState&)>& visit)
    {
        // Counts the walk in and out by scope, so the count also falls when a visitor throws. When
        // visitors start walks of their own, only the end of the outermost one compacts the list.
        struct Walk
        {
            Walk() { ++s_GlobalListWalks; }
            ~Walk()
            {
                if (--s_GlobalListWalks == 0)
                    CompactGlobalList();
            }
        } walk;
        // Entries keep their places while a walk runs; those appended meanwhile are beyond `count`.
        const size_t count = s_GlobalList.size();
        // Each entry is read when its turn comes, since an earlier visit may have destroyed that
        // state and left null behind. States created during the walk are not visited.
        for (size_t i = 0; i < count; ++i)
            if (InputActionState* state = s_GlobalList[i])
                visit(*state);
    }

    // Runs until the list is empty: each round deals with the last entry, either by destroying the
    // state, which takes itself off the list, or by dropping the entry.
    void InputActionState::DestroyAllActionMapStates()
    {
        while (!s_GlobalList.empty())
        {
            InputActionState* state = s_GlobalList.back();
            if (state == nullptr)
            {
                s_GlobalList.pop_back();
                continue;
            }
            // The owner: the asset that shares the state among its maps, else the map.
            InputActionMap* first = state->maps.empty() ? nullptr : state->maps.front();
            // The state goes by resetting the pointer that owns it. One whose owner is not found
            // through its first map, such as a state with no maps, is merely taken off the list;
            // otherwise the loop would never end.
            if (first != nullptr && first->m_Asset != nullptr && first->m_Asset->m_SharedState.get() == state)
                first->m_Asset->m_SharedState.reset();
            else if (first != nullptr && first->m_OwnedState.get() == state)
                first->m_OwnedState.reset();
            else
                RemoveMapFromGlobalList(state);
            // A state destroyed during a walk leaves a null entry, taken on the next round.
        }
    }

    // Leaves no listed state and no listener. The listener id counter runs on, so an id from
    // before the reset does not remove a listener added afterwards.
    void InputActionState::ResetGlobals()
    {
        DestroyAllActionMapStates();
        s_GlobalList.clear();
        s_OnActionChange.clear();
        s_OnActionControlsChanged.clear();
    }

    // Does not enter the global list, so device changes, the search for enabled actions and the
    // class-wide disable pass a snapshot by.
    InputActionState::InputActionState(DetachedTag) : m_IsClone(true) {}

    void InputActionState::RequireOriginal() const
    {
        // A snapshot's monitors would outlive it: it never goes when its maps do.
        if (m_IsClone)
            throw InvalidOperationException("a copy of an action state cannot enable, disable or resolve actions");
    }

    // Copies the records, so phases, times and stored magnitudes stay as they were at the moment
    // of copying. Maps and controls are copied as pointers, and interactions, processors and
    // composites are shared instances. Values are still read from the controls' current state, so
    // a snapshot does not freeze them. The maps go on pointing at the state that was copied.
    std::unique_ptr<InputActionState> InputActionState::Clone() const
    {
        std::unique_ptr<InputActionState> copy(new InputActionState(DetachedTag{}));
        copy->maps = maps;
        copy->controls = controls;
        copy->interactions = interactions;
        copy->processors = processors;
        copy->composites = composites;
        copy->mapIndices = mapIndices;
        copy->actionStates = actionStates;
        copy->interactionStates = interactionStates;
        copy->bindingStates = bindingStates;
        copy->controlMagnitudes = controlMagnitudes;
        copy->compositeMagnitudes = compositeMagnitudes;
        copy->controlIndexToBindingIndex = controlIndexToBindingIndex;
        copy->actionBindingIndicesAndCounts = actionBindingIndicesAndCounts;
        copy->actionBindingIndices = actionBindingIndices;
        copy->enabledControls = enabledControls;
        copy->m_BareBitMagnitudes = m_BareBitMagnitudes;
        return copy;
    }

    InputActionState::~InputActionState()
    {
        // The maps, their monitors and the live-state list are the original's: a snapshot
        // going must not disable the actions it copied.
        if (m_IsClone)
            return;
        // The maps must still be alive here, as their action lists are read. Monitors are removed
        // while the index arrays still stand, because the monitor indices are built from them. No
        // phase is changed and no callback is called: a running action ends without being
        // canceled.
        for (InputActionMap* map : maps)
        {
            if (map->m_EnabledActionsCount > 0 && map->m_StateMapIndex >= 0 &&
                size_t(map->m_StateMapIndex) < mapIndices.size())
            {
                const ActionMapIndices& indices = mapIndices[size_t(map->m_StateMapIndex)];
                DisableControls(map->m_StateMapIndex, indices.controlStartIndex, indices.controlCount);
            }
            map->m_State = nullptr;
            map->m_StateMapIndex = -1;
            map->m_EnabledActionsCount = 0;
            for (InputAction* action : map->m_Actions)
                action->m_StateActionIndex = -1;
        }
        // The listener holds a plain pointer to this state and would be called on freed memory if
        // it stayed registered.
        UnhookOnBeforeUpdate();
        RemoveMapFromGlobalList(this);
    }

    InputManager* InputActionState::manager() const
    {
        return InputManager::current();
    }

    // The arrays refer to each other by index and are emptied together. The maps and actions keep
    // their stored indices, so a caller has to reset those itself, as Resolve does.
    void InputActionState::Clear()
    {
        maps.clear();
        controls.clear();
        interactions.clear();
        processors.clear();
        composites.clear();
        mapIndices.clear();
        actionStates.clear();
        interactionStates.clear();
        bindingStates.clear();
        controlMagnitudes.clear();
        m_BareBitMagnitudes.clear();
        compositeMagnitudes.clear();
        controlIndexToBindingIndex.clear();
        actionBindingIndicesAndCounts.clear();
        actionBindingIndices.clear();
        enabledControls.clear();
    }

    // Rebuilds all records from the maps' bindings. Enabled maps are first disabled, which cancels
    // running actions while the old indices still hold, then the arrays are refilled, then
    // listeners hear of the new controls, and last the actions that were on are enabled again. The
    // list passed in must not be this state's own maps vector, which is emptied before the list is
    // walked.
    void InputActionState::Resolve(const std::vector<InputActionMap*>& mapsToResolve,
                                   const std::optional<InputBinding>& assetMask)
    {
        RequireOriginal();
        // Which actions were enabled, to enable them again afterwards.
        std::vector<std::pair<InputAction*, bool>> wasEnabled;
        // Noted before the maps are disabled, since disabling sets the phases that tell which
        // actions were on.
        const bool hadEnabled = HasEnabledActions();
        for (InputActionMap* map : maps)
            for (InputAction* action : map->m_Actions)
                wasEnabled.emplace_back(action, action->m_StateActionIndex >= 0 &&
                                                    actionStates[size_t(action->m_StateActionIndex)].phase !=
                                                        InputActionPhase::Disabled);
        if (hadEnabled)
            for (InputActionMap* map : maps)
                DisableMap(*map);
        // Only controls that were bound can be about to change: a first resolution has none.
        const bool hadControls = !maps.empty();
        if (hadControls)
        {
            // A map outside an asset is reported on its own, by its stand-alone action if it has
            // one. The maps of an asset are reported once, as the asset, taken from the first map.
            for (InputActionMap* map : maps)
                if (map->m_Asset == nullptr)
                    NotifyActionChange(map->m_StandaloneAction != nullptr ? static_cast<void*>(map->m_StandaloneAction)
                                                                          : static_cast<void*>(map),
                                       InputActionChange::BoundControlsAboutToChange);
            if (maps[0]->m_Asset != nullptr)
                NotifyActionChange(maps[0]->m_Asset, InputActionChange::BoundControlsAboutToChange);
        }
        // Covers the maps held until now. One that is not in the new list, such as a map taken out
        // of its asset, keeps -1 and cannot index records that belong to others.
        for (InputActionMap* map : maps)
        {
            map->m_StateMapIndex = -1;
            for (InputAction* action : map->m_Actions)
                action->m_StateActionIndex = -1;
        }
        Clear();
        InputBindingResolver resolver{*this, assetMask};
        try
        {
            // The order of the list decides the map indices, and so the order of all records.
            for (InputActionMap* map : mapsToResolve)
                resolver.AddActionMap(*map);
        }
        catch (...)
        {
            // The maps are left as if never resolved: no state, so the next enable or read
            // resolves them again instead of indexing the records just cleared.
            for (InputActionMap* map : mapsToResolve)
            {
                map->m_State = nullptr;
                map->m_StateMapIndex = -1;
                map->m_EnabledActionsCount = 0;
                for (InputAction* action : map->m_Actions)
                    action->m_StateActionIndex = -1;
            }
            // Drops the interactions, processors and records of the maps that were added before
            // the failure. The actions that were enabled stay disabled, since the exception leaves
            // before they would be restored.
            Clear();
            throw;
        }
        // The maps are linked to the state only after all of them were resolved, so a listener
        // called here already finds complete records for each map.
        for (InputActionMap* map : maps)
        {
            map->m_State = this;
            map->m_ResolvePending = false;
            if (map->m_Asset == nullptr)
                NotifyActionChange(map->m_StandaloneAction != nullptr ? static_cast<void*>(map->m_StandaloneAction)
                                                                      : static_cast<void*>(map),
                                   InputActionChange::BoundControlsChanged);
        }
        if (!maps.empty() && maps[0]->m_Asset != nullptr)
            NotifyActionChange(maps[0]->m_Asset, InputActionChange::BoundControlsChanged);
        if (hadEnabled)
            RestoreEnabledActions(wasEnabled);
    }

    // Enables again what was on before the resolution, without using the counts, which disabling
    // set to 0. An action whose map was not resolved again has no index and is passed over.
    void InputActionState::RestoreEnabledActions(const std::vector<std::pair<InputAction*, bool>>& wasEnabled)
    {
        for (const auto& [action, enabled] : wasEnabled)
        {
            if (!enabled || action->m_StateActionIndex < 0)
                continue;
            InputActionPhase& phase = actionStates[size_t(action->m_StateActionIndex)].phase;
            // A listener told about the changed controls may already have enabled the action. It
            // is then not Disabled any more and must not be counted twice.
            if (phase == InputActionPhase::Disabled)
            {
                phase = InputActionPhase::Waiting;
                ++action->m_ActionMap->m_EnabledActionsCount;
            }
            EnableControlsOfAction(*action, true);
        }
        // Needed again after a resolution: controls held down at this moment were marked for the
        // initial check, and this hook is what runs it.
        HookOnBeforeUpdate();
        // A listener hears what it would have heard had the maps been enabled again by hand: a
        // whole map once, otherwise each action that is on.
        for (InputActionMap* map : maps)
        {
            // With 3 of 3 actions on, listeners get one report for the map; with 2 of 3 they get
            // two, one for each action. A stand-alone action's map is reported by its action.
            const bool wholeMap = map->m_StandaloneAction == nullptr && !map->m_Actions.empty() &&
                                  map->m_EnabledActionsCount == int32_t(map->m_Actions.size());
            if (wholeMap)
            {
                NotifyActionChange(map, InputActionChange::ActionMapEnabled);
                continue;
            }
            for (InputAction* action : map->m_Actions)
                if (action->m_StateActionIndex >= 0 &&
                    actionStates[size_t(action->m_StateActionIndex)].phase != InputActionPhase::Disabled)
                    NotifyActionChange(action, InputActionChange::ActionEnabled);
        }
    }

    bool InputActionState::HasEnabledActions() const
    {
        return std::any_of(maps.begin(), maps.end(),
                           [](const InputActionMap* map) { return map->m_EnabledActionsCount > 0; });
    }

    // Goes from an index in the state to the map's own action list by taking off the map's start:
    // action 9 of a map starting at 7 is its third action. This relies on the map's actions still
    // being those that were resolved. An index of -1 gives null.
    InputAction* InputActionState::ActionOf(int32_t actionIndex) const
    {
        if (actionIndex < 0)
            return nullptr;
        const int32_t mapIndex = actionStates[size_t(actionIndex)].mapIndex;
        return maps[size_t(mapIndex)]->m_Actions[size_t(actionIndex - mapIndices[size_t(mapIndex)].actionStartIndex)];
    }

    // Takes any number: one outside the records gives null, as does a binding without an action.
    InputAction* InputActionState::GetActionOrNull(int32_t bindingIndex) const
    {
        if (bindingIndex < 0 || size_t(bindingIndex) >= bindingStates.size())
            return nullptr;
        return ActionOf(bindingStates[size_t(bindingIndex)].actionIndex);
    }

    // The index is not checked; it must be that of an existing record. The reference points into
    // the map's own list and lasts as long as that list is unchanged.
    const InputBinding& InputActionState::GetBinding(int32_t bindingIndex) const
    {
        const int32_t mapIndex = bindingStates[size_t(bindingIndex)].mapIndex;
        return maps[size_t(mapIndex)]->m_Bindings[size_t(GetBindingIndexInMap(bindingIndex))];
    }

    // ---- Enabling ----

    void InputActionState::EnableControls(int32_t mapIndex, int32_t controlStartIndex, int32_t numControls)
    {
        InputManager* inputManager = manager();
        for (int32_t i = 0; i < numControls; ++i)
        {
            const int32_t controlIndex = controlStartIndex + i;
            // Makes enabling repeatable: when an action is already on and its whole map is
            // enabled, its controls do not get a second monitor.
            if (IsControlEnabled(controlIndex))
                continue;
            const int32_t bindingIndex = controlIndexToBindingIndex[size_t(controlIndex)];
            // Only marks the binding. The check itself waits for OnBeforeInitialUpdate, so
            // enabling does not call the action's started or performed callbacks on the spot.
            if (bindingIndex >= 0 && bindingStates[size_t(bindingIndex)].wantsInitialStateCheck)
                bindingStates[size_t(bindingIndex)].initialStateCheckPending = true;
            // A control whose device is not added gets no monitor but is still marked as enabled,
            // so the flags agree with the phase of the action.
            if (inputManager != nullptr && controls[size_t(controlIndex)]->device() != nullptr &&
                controls[size_t(controlIndex)]->device()->added())
                inputManager->AddStateChangeMonitor(*controls[size_t(controlIndex)], *this,
                                                    MonitorIndex(mapIndex, controlIndex, bindingIndex));
            SetControlEnabled(controlIndex, true);
        }
    }

    void InputActionState::DisableControls(int32_t mapIndex, int32_t controlStartIndex, int32_t numControls)
    {
        InputManager* inputManager = manager();
        for (int32_t i = 0; i < numControls; ++i)
        {
            const int32_t controlIndex = controlStartIndex + i;
            if (!IsControlEnabled(controlIndex))
                continue;
            const int32_t bindingIndex = controlIndexToBindingIndex[size_t(controlIndex)];
            // Drops a check still waiting, or an action enabled and disabled again before the next
            // update would still be looked at.
            if (bindingIndex >= 0 && bindingStates[size_t(bindingIndex)].wantsInitialStateCheck)
                bindingStates[size_t(bindingIndex)].initialStateCheckPending = false;
            // The monitor is found by the same map, control and binding that registered it.
            // Controls therefore have to be disabled before their indices change.
            if (inputManager != nullptr)
                inputManager->RemoveStateChangeMonitor(*controls[size_t(controlIndex)], *this,
                                                       MonitorIndex(mapIndex, controlIndex, bindingIndex));
            SetControlEnabled(controlIndex, false);
        }
    }

    // Goes through the plain bindings and composites of one action. Parts are passed over because
    // the composite's range already covers their controls.
    void InputActionState::EnableControlsOfAction(const InputAction& action, bool enable)
    {
        const int32_t actionIndex = action.m_StateActionIndex;
        const int32_t mapIndex = actionStates[size_t(actionIndex)].mapIndex;
        const ActionMapIndices& indices = mapIndices[size_t(mapIndex)];
        for (int32_t b = indices.bindingStartIndex; b < indices.bindingStartIndex + indices.bindingCount; ++b)
        {
            const BindingState& record = bindingStates[size_t(b)];
            if (record.actionIndex != actionIndex || record.isPartOfComposite)
                continue;
            if (enable)
                EnableControls(mapIndex, record.controlStartIndex, record.controlCount);
            else
                DisableControls(mapIndex, record.controlStartIndex, record.controlCount);
        }
    }

    // The action must be off when this is called, as the map's count goes up by one without a
    // check. Listeners are told last, when phase, count and monitors agree.
    void InputActionState::EnableSingleAction(InputAction& action)
    {
        RequireOriginal();
        EnableControlsOfAction(action, true);
        actionStates[size_t(action.m_StateActionIndex)].phase = InputActionPhase::Waiting;
        ++action.m_ActionMap->m_EnabledActionsCount;
        HookOnBeforeUpdate();
        NotifyActionChange(&action, InputActionChange::ActionEnabled);
    }

    void InputActionState::DisableSingleAction(InputAction& action)
    {
        RequireOriginal();
        // The monitors go first, then the reset cancels a running action. Its canceled callbacks
        // run while the action is still counted as enabled, and the report of the change comes
        // after them.
        EnableControlsOfAction(action, false);
        ResetActionState(action.m_StateActionIndex, InputActionPhase::Disabled);
        --action.m_ActionMap->m_EnabledActionsCount;
        NotifyActionChange(&action, InputActionChange::ActionDisabled);
    }

    // Enables the map's whole control range at once. Actions that were already on keep their
    // phase, even in the middle of an input, and the count is set instead of raised, so it is
    // right whatever was on before.
    void InputActionState::EnableMap(InputActionMap& map)
    {
        RequireOriginal();
        const ActionMapIndices& indices = mapIndices[size_t(map.m_StateMapIndex)];
        EnableControls(map.m_StateMapIndex, indices.controlStartIndex, indices.controlCount);
        for (int32_t a = indices.actionStartIndex; a < indices.actionStartIndex + indices.actionCount; ++a)
            if (actionStates[size_t(a)].phase == InputActionPhase::Disabled)
                actionStates[size_t(a)].phase = InputActionPhase::Waiting;
        map.m_EnabledActionsCount = indices.actionCount;
        HookOnBeforeUpdate();
        if (map.m_StandaloneAction != nullptr)
            NotifyActionChange(map.m_StandaloneAction, InputActionChange::ActionEnabled);
        else
            NotifyActionChange(&map, InputActionChange::ActionMapEnabled);
    }

    void InputActionState::DisableMap(InputActionMap& map)
    {
        RequireOriginal();
        const ActionMapIndices& indices = mapIndices[size_t(map.m_StateMapIndex)];
        DisableControls(map.m_StateMapIndex, indices.controlStartIndex, indices.controlCount);
        // Running actions are canceled one by one, their callbacks included, before the count
        // falls to 0 and the map is reported as disabled.
        for (int32_t a = indices.actionStartIndex; a < indices.actionStartIndex + indices.actionCount; ++a)
            if (actionStates[size_t(a)].phase != InputActionPhase::Disabled)
                ResetActionState(a, InputActionPhase::Disabled);
        map.m_EnabledActionsCount = 0;
        if (map.m_StandaloneAction != nullptr)
            NotifyActionChange(map.m_StandaloneAction, InputActionChange::ActionDisabled);
        else
            NotifyActionChange(&map, InputActionChange::ActionMapDisabled);
    }

    // Registers a single check for the next update, however many actions are enabled before it; id
    // 0 stands for no listener. Without a manager nothing is registered.
    void InputActionState::HookOnBeforeUpdate()
    {
        InputManager* inputManager = manager();
        if (m_OnBeforeUpdateListener != 0 || inputManager == nullptr)
            return;
        m_HookedManager = inputManager;
        m_OnBeforeUpdateListener = inputManager->AddBeforeUpdateListener([this] { OnBeforeInitialUpdate(); });
    }

    void InputActionState::UnhookOnBeforeUpdate()
    {
        if (m_OnBeforeUpdateListener == 0)
            return;
        // The id means something only to the manager that gave it. If another manager has taken
        // its place, the remembered pointer is not followed and the id is just forgotten.
        if (m_HookedManager != nullptr && m_HookedManager == InputManager::current())
            m_HookedManager->RemoveUpdateListener(m_OnBeforeUpdateListener);
        m_OnBeforeUpdateListener = 0;
        m_HookedManager = nullptr;
    }

    void InputActionState::OnBeforeInitialUpdate()
    {
        InputManager* inputManager = manager();
        // An update before rendering leaves the hook in place, and the check waits for one of
        // another type.
        if (inputManager != nullptr && inputManager->currentUpdateType() == InputUpdateType::BeforeRender)
            return;
        // Runs once per hook. Unhooking comes first, so that an action enabled by a callback
        // further down can register a new check for the following update.
        UnhookOnBeforeUpdate();
        // One substitute event for the whole pass: a composite's parts count as one change.
        alignas(8) LowLevel::InputEvent substitute =
            LowLevel::InputEvent::Make(LowLevel::FourCC('I', 'N', 'I', 'T'), sizeof(LowLevel::InputEvent), 0, 0.0);
        InputEventPtr substitutePtr(&substitute);
        // The id has to be non-zero, as parts of a composite are matched by it. With two keys of
        // one composite held, the first runs the action and the second is recognised as the same
        // event; the composite reads all its parts anyway.
        substitutePtr.SetId(1234);
        const double time = CurrentEventTime();
        for (size_t b = 0; b < bindingStates.size(); ++b)
        {
            if (!bindingStates[b].initialStateCheckPending)
                continue;
            // Cleared before the controls are processed, so a mark set again by a callback stays
            // for the next check. The record is copied because processing calls listeners, and the
            // loop should not hold on to an array element across them.
            bindingStates[b].initialStateCheckPending = false;
            const BindingState record = bindingStates[b];
            for (int32_t c = 0; c < record.controlCount; ++c)
            {
                const int32_t controlIndex = record.controlStartIndex + c;
                // A control at rest brings no change, so enabling an action with nothing pressed
                // does not run it.
                if (!InputControlExtensions::CheckStateIsAtDefault(*controls[size_t(controlIndex)]))
                    ProcessControlStateChange(record.mapIndex, controlIndex, int32_t(b), time, substitutePtr);
            }
        }
    }

    // ---- Notifications ----

    void InputActionState::NotifyControlStateChanged(InputControl&, double time, InputEventPtr eventPtr,
                                                     int64_t monitorIndex)
    {
        // Undoes the packing of MonitorIndex: the low 32 bits are the control, the next 16 the
        // binding, the top 16 the map. 0x0001000500000007 is map 1, binding 5, control 7. Both
        // notifications and the packing have to agree on this layout.
        const int32_t controlIndex = int32_t(monitorIndex & 0xFFFFFFFF);
        const int32_t bindingIndex = int32_t((monitorIndex >> 32) & 0xFFFF);
        const int32_t mapIndex = int32_t((monitorIndex >> 48) & 0xFFFF);
        ProcessControlStateChange(mapIndex, controlIndex, bindingIndex, time, eventPtr);
    }

    void InputActionState::NotifyTimerExpired(InputControl&, double time, int64_t monitorIndex, int32_t timerIndex)
    {
        const int32_t controlIndex = int32_t(monitorIndex & 0xFFFFFFFF);
        const int32_t bindingIndex = int32_t((monitorIndex >> 32) & 0xFFFF);
        const int32_t mapIndex = int32_t((monitorIndex >> 48) & 0xFFFF);
        ProcessTimeout(time, mapIndex, controlIndex, bindingIndex, timerIndex);
    }

    // Describes the change as a trigger and sends it on. A plain binding is checked against
    // competing inputs and then goes to its interactions or to the default handling. A part does
    // the same in the name of its composite, whose interactions count, and only once per event.
    void InputActionState::ProcessControlStateChange(int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex,
                                                     double time, InputEventPtr eventPtr)
    {
        BindingState& binding = bindingStates[size_t(bindingIndex)];
        const int32_t actionIndex = binding.actionIndex;
        TriggerState trigger;
        trigger.mapIndex = mapIndex;
        trigger.controlIndex = controlIndex;
        trigger.bindingIndex = bindingIndex;
        // -1 marks a change made without an interaction. ChangePhaseOfAction and the reset of an
        // action branch on it.
        trigger.interactionIndex = -1;
        trigger.time = time;
        trigger.startTime = time;
        trigger.Set(TriggerState::kIsPassThrough,
                    actionIndex >= 0 && actionStates[size_t(actionIndex)].Has(TriggerState::kIsPassThrough));
        // A real change arrived before the initial check had run. It reports the control's present
        // state itself, so the check would only repeat it.
        if (m_OnBeforeUpdateListener != 0)
            binding.initialStateCheckPending = false;

        // Conflicts are only looked for among several controls of one action.
        const bool mayConflict =
            actionIndex >= 0 && actionStates[size_t(actionIndex)].Has(TriggerState::kMayNeedConflictResolution);
        if (!binding.isPartOfComposite)
        {
            if (mayConflict && IsConflictingInput(trigger, actionIndex))
                return;
            if (binding.interactionCount > 0)
            {
                ProcessInteractions(trigger, binding.interactionStartIndex, binding.interactionCount);
                KeepDrivingMagnitude(trigger, actionIndex);
            }
            else
            {
                // Only our own code runs before the first phase change: a magnitude computed by
                // then still reads the state the change would read. Not after conflict
                // resolution, which may hand the trigger another control's stored magnitude.
                if (actionIndex >= 0 && !mayConflict)
                    m_TriggerWithCurrentMagnitude = &trigger;
                ProcessDefaultInteraction(trigger, actionIndex);
                // The pointer refers to a local trigger and must not outlive this call.
                m_TriggerWithCurrentMagnitude = nullptr;
            }
            return;
        }
        BindingState& composite = bindingStates[size_t(binding.compositeOrCompositeBindingIndex)];
        // Events without an id (0) cannot be told apart: each counts.
        if (eventPtr.valid() && eventPtr.id() != 0)
        {
            // One event may change several parts, such as two keys of one keyboard state. The
            // first part makes the action read the whole composite, so the others would only
            // repeat the same value.
            if (eventPtr.id() == composite.triggerEventIdForComposite)
                return;
            composite.triggerEventIdForComposite = eventPtr.id();
        }
        if (mayConflict && IsConflictingInput(trigger, actionIndex))
            return;
        if (composite.interactionCount > 0)
        {
            ProcessInteractions(trigger, composite.interactionStartIndex, composite.interactionCount);
            KeepDrivingMagnitude(trigger, actionIndex);
            return;
        }
        ProcessDefaultInteraction(trigger, actionIndex);
    }

    void InputActionState::KeepDrivingMagnitude(const TriggerState& trigger, int32_t actionIndex)
    {
        // Interactions may take a change without moving the action (a multi-tap's release):
        // the action still remembers how strong its driving control now is, or the control's
        // next press would look like an equal second input and be dropped.
        if (actionIndex < 0 || !trigger.Has(TriggerState::kHaveMagnitude))
            return;
        TriggerState& actionState = actionStates[size_t(actionIndex)];
        if (actionState.controlIndex == trigger.controlIndex && actionState.phase != InputActionPhase::Disabled)
            actionState.magnitude = trigger.magnitude;
    }

    // How far the input is moved from rest. For a part it is the magnitude of the whole composite,
    // and the control index is then not used: pressing one key of a four-key composite asks the
    // composite, not the key.
    float InputActionState::ComputeMagnitude(int32_t bindingIndex, int32_t controlIndex) const
    {
        const BindingState& binding = bindingStates[size_t(bindingIndex)];
        if (binding.isPartOfComposite)
        {
            const int32_t compositeBindingIndex = binding.compositeOrCompositeBindingIndex;
            const BindingState& compositeBinding = bindingStates[size_t(compositeBindingIndex)];
            InputBindingCompositeContext context{const_cast<InputActionState*>(this), compositeBindingIndex};
            return composites[size_t(compositeBinding.compositeOrCompositeBindingIndex)]->EvaluateMagnitude(context);
        }
        const InputControl& control = *controls[size_t(controlIndex)];
        const BareBitMagnitudes& bareBit = m_BareBitMagnitudes[size_t(controlIndex)];
        if (bareBit.plainAxis)
        {
            // A button's bit, read as the generic path below would read it: at its default
            // state nothing, else the bit's value placed in the control's range. Anything
            // else (a device no longer added, no buffers, preprocessing, processors) goes the
            // generic way, which also raises its errors.
            const auto& axis = static_cast<const AxisControl&>(control);
            const InputDevice* device = control.device();
            // The control's default state pointer, without the call.
            const auto* defaults = LowLevel::InputStateBuffers::s_DefaultStateBuffer;
            if (device != nullptr && device->added() && defaults != nullptr && axis.ReadsBareBit())
                if (const auto* front =
                        static_cast<const uint8_t*>(LowLevel::InputStateBuffers::GetFrontBuffer(device->deviceIndex())))
                {
                    const LowLevel::InputStateBlock& block = control.stateBlock();
                    const bool bit = Utilities::MemoryHelpers::ReadSingleBit(front + block.byteOffset, block.bitOffset);
                    // A bit equal to its default is at rest whatever value it stands for. With a
                    // default of 0, a set bit gives the magnitude stored for 1; with a default of
                    // 1, a cleared bit gives the one stored for 0.
                    if (bit == Utilities::MemoryHelpers::ReadSingleBit(defaults + block.byteOffset, block.bitOffset))
                        return 0.0f;
                    return bareBit.ofBit[bit ? 1 : 0];
                }
        }
        // Looked up once for both reads.
        const void* state = control.currentStatePtr();
        if (InputControlExtensions::CheckStateIsAtDefault(control, state))
            return 0.0f;
        return control.EvaluateMagnitude(state);
    }

    // The magnitude is computed on the first question and kept in the trigger, so several
    // interactions asking about one change read the control once.
    bool InputActionState::IsActuated(TriggerState& trigger, float threshold) const
    {
        if (!trigger.Has(TriggerState::kHaveMagnitude))
        {
            trigger.magnitude = ComputeMagnitude(trigger.bindingIndex, trigger.controlIndex);
            trigger.Set(TriggerState::kHaveMagnitude, true);
        }
        // A negative magnitude counts as actuated whatever the threshold is.
        if (trigger.magnitude < 0.0f)
            return true;
        // Without a threshold the test is "greater than", since a control at rest has magnitude 0
        // and would pass "at least 0". With a threshold of 0.5, a magnitude of exactly 0.5 passes.
        if (NearlyZero(threshold))
            return trigger.magnitude > 0.0f;
        return trigger.magnitude >= threshold;
    }

    // Decides between several inputs of one action; true means the change is to be dropped. The
    // strongest input drives. Say A drives at 0.3 and B is pushed to 0.8: B takes over and the
    // flag for several inputs is set. When B falls to 0.1, the trigger is rewritten to A with its
    // stored 0.3, and false lets the action go on with A. A caller must therefore use the trigger
    // as it stands after the call.
    bool InputActionState::IsConflictingInput(TriggerState& trigger, int32_t actionIndex)
    {
        if (actionIndex < 0)
            return false;
        TriggerState& actionState = actionStates[size_t(actionIndex)];
        if (!actionState.Has(TriggerState::kMayNeedConflictResolution))
            return false;
        if (!trigger.Has(TriggerState::kHaveMagnitude))
        {
            trigger.magnitude = ComputeMagnitude(trigger.bindingIndex, trigger.controlIndex);
            trigger.Set(TriggerState::kHaveMagnitude, true);
        }
        // All parts of a composite count as one input, named by the composite's first control.
        // With a composite whose controls are 10 to 13, a change of control 12 has identity 10.
        auto identityOf = [this](int32_t bindingIndex, int32_t controlIndex)
        {
            const BindingState& binding = bindingStates[size_t(bindingIndex)];
            return binding.isPartOfComposite
                       ? bindingStates[size_t(binding.compositeOrCompositeBindingIndex)].controlStartIndex
                       : controlIndex;
        };
        const BindingState& triggerBinding = bindingStates[size_t(trigger.bindingIndex)];
        const int32_t triggerIdentity = identityOf(trigger.bindingIndex, trigger.controlIndex);
        // Kept for each input before anything is decided, even if the change is dropped. A later
        // hand-over compares these stored values and does not read the controls again.
        if (triggerBinding.isPartOfComposite)
            compositeMagnitudes[size_t(bindingStates[size_t(triggerBinding.compositeOrCompositeBindingIndex)]
                                           .compositeOrCompositeBindingIndex)] = trigger.magnitude;
        else
            controlMagnitudes[size_t(trigger.controlIndex)] = trigger.magnitude;

        // Nothing drives the action yet, so there is nothing to conflict with.
        if (actionState.controlIndex == -1)
            return false;
        const float actionMagnitude = actionState.magnitude;
        // The stronger input goes through. If another was already moved, this is remembered, so
        // that the action looks for it once the new one weakens.
        if (trigger.magnitude > actionMagnitude)
        {
            if (trigger.magnitude > 0.0f && triggerIdentity != actionState.controlIndex && actionMagnitude > 0.0f)
                actionState.Set(TriggerState::kHasMultipleConcurrentActuations, true);
            return false;
        }
        const int32_t actionIdentity = identityOf(actionState.bindingIndex, actionState.controlIndex);
        if (trigger.magnitude < actionMagnitude)
        {
            if (triggerIdentity != actionIdentity)
                return true;
            // With no second input known to be moved there is no one to hand over to, and the
            // change goes through as a plain weakening or release.
            if (!actionState.Has(TriggerState::kHasMultipleConcurrentActuations))
                return false;
            // The driving input weakened: hand over to the strongest other one.
            const auto [first, count] = actionBindingIndicesAndCounts[size_t(actionIndex)];
            // The search starts from the weakened input's own magnitude, so another one takes over
            // only if it is really stronger.
            float best = trigger.magnitude;
            int32_t bestControl = -1;
            int32_t bestBinding = -1;
            int32_t actuated = 0;
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t b = actionBindingIndices[size_t(first + i)];
                const BindingState& binding = bindingStates[size_t(b)];
                if (binding.isComposite)
                {
                    if (binding.compositeOrCompositeBindingIndex < 0 || binding.controlCount == 0)
                        continue;
                    const float magnitude = compositeMagnitudes[size_t(binding.compositeOrCompositeBindingIndex)];
                    if (magnitude > 0.0f)
                        ++actuated;
                    if (magnitude > best)
                    {
                        best = magnitude;
                        bestControl = binding.controlStartIndex;
                        // The trigger needs a part's binding, not the composite's, because the
                        // code after this finds the composite through its part. The binding that
                        // owns the first control of the range serves.
                        bestBinding = controlIndexToBindingIndex[size_t(binding.controlStartIndex)];
                    }
                    continue;
                }
                for (int32_t c = 0; c < binding.controlCount; ++c)
                {
                    const int32_t controlIndex = binding.controlStartIndex + c;
                    const float magnitude = controlMagnitudes[size_t(controlIndex)];
                    if (magnitude > 0.0f)
                        ++actuated;
                    if (magnitude > best)
                    {
                        best = magnitude;
                        bestControl = controlIndex;
                        bestBinding = b;
                    }
                }
            }
            // The weakened input is counted too if it is still above 0, since its new magnitude
            // was stored further up. With at most one left, later changes need no search.
            if (actuated < 2)
                actionState.Set(TriggerState::kHasMultipleConcurrentActuations, false);
            if (bestControl != -1)
            {
                trigger.controlIndex = bestControl;
                trigger.bindingIndex = bestBinding;
                trigger.magnitude = best;
                return false;
            }
        }
        // A composite can change its direction without changing its magnitude, as when the
        // opposite key replaces the one held. Such a change must reach the action although it is
        // not stronger.
        if (triggerBinding.isPartOfComposite && triggerIdentity == actionIdentity)
            return false;
        if (trigger.magnitude > 0.0f && triggerIdentity != actionState.controlIndex)
            actionState.Set(TriggerState::kHasMultipleConcurrentActuations, true);
        return true;
    }

    // Handles bindings without interactions. A control going 1.0, 0.6, 0 gives Started and
    // Performed, then Performed, then Canceled: the action stays in Started while the control is
    // moved and performs on each further change. Disabled actions ignore the change.
    void InputActionState::ProcessDefaultInteraction(TriggerState& trigger, int32_t actionIndex)
    {
        if (actionIndex < 0)
            return;
        const TriggerState& actionState = actionStates[size_t(actionIndex)];
        switch (actionState.phase)
        {
        case InputActionPhase::Waiting:
            // A pass-through action performs on each change, a return to rest included, and never
            // asks how far the control is moved.
            if (trigger.Has(TriggerState::kIsPassThrough))
                ChangePhaseOfAction(InputActionPhase::Performed, trigger, InputActionPhase::Performed);
            else if (IsActuated(trigger))
            {
                ChangePhaseOfAction(InputActionPhase::Started, trigger);
                // If a started callback disables the action, this second call finds it Disabled
                // and does nothing.
                ChangePhaseOfAction(InputActionPhase::Performed, trigger, InputActionPhase::Started);
            }
            break;
        case InputActionPhase::Started:
            if (IsActuated(trigger))
                ChangePhaseOfAction(InputActionPhase::Performed, trigger, InputActionPhase::Started);
            else
                ChangePhaseOfAction(InputActionPhase::Canceled, trigger, InputActionPhase::Waiting);
            break;
        // Where a pass-through action is found after its first change, as ChangePhaseOfAction
        // leaves it in Performed.
        case InputActionPhase::Performed:
            ChangePhaseOfAction(InputActionPhase::Performed, trigger, InputActionPhase::Performed);
            break;
        default:
            break;
        }
    }

    // Offers the change to the interactions in the order they are listed. One context serves them
    // all, so a magnitude computed for the first is reused by the rest.
    void InputActionState::ProcessInteractions(TriggerState& trigger, int32_t start, int32_t count)
    {
        InputInteractionContext context;
        context.m_State = this;
        context.m_TriggerState = trigger;
        for (int32_t i = start; i < start + count; ++i)
        {
            // Read at each step and not up front, because an interaction that performs may reset
            // the ones after it, which must then see their fresh state.
            const InteractionState& interaction = interactionStates[size_t(i)];
            context.m_TriggerState.phase = interaction.phase;
            context.m_TriggerState.startTime = interaction.startTime;
            context.m_TriggerState.interactionIndex = i;
            interactions[size_t(i)]->Process(context);
        }
    }

    void InputActionState::ProcessTimeout(double time, int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex,
                                          int32_t interactionIndex)
    {
        InteractionState& interaction = interactionStates[size_t(interactionIndex)];
        // Cleared before the interaction runs: the timer is gone, and a new timeout set from
        // inside Process should not try to remove it first.
        interaction.isTimerRunning = false;
        InputInteractionContext context;
        context.m_State = this;
        context.m_Flags = InputInteractionContext::kTimerHasExpired;
        context.m_TriggerState.phase = interaction.phase;
        context.m_TriggerState.time = time;
        context.m_TriggerState.startTime = interaction.startTime;
        context.m_TriggerState.mapIndex = mapIndex;
        context.m_TriggerState.controlIndex = controlIndex;
        context.m_TriggerState.bindingIndex = bindingIndex;
        context.m_TriggerState.interactionIndex = interactionIndex;
        // The control as it stands when the timer runs out: a phase change taken from here
        // leaves the action with its real magnitude, so a later release is no "equal" input
        // that conflict resolution would drop.
        if (controlIndex >= 0)
        {
            context.m_TriggerState.magnitude = ComputeMagnitude(bindingIndex, controlIndex);
            context.m_TriggerState.Set(TriggerState::kHaveMagnitude, true);
        }
        interactions[size_t(interactionIndex)]->Process(context);
    }

    // An interaction has at most one timer, so a new one replaces the old. The end is counted from
    // the time of the change, not from now: a change at 10.0 with 0.4 seconds ends at 10.4.
    // Without a manager no timer is set.
    void InputActionState::StartTimeout(float seconds, const TriggerState& trigger)
    {
        InputManager* inputManager = manager();
        if (inputManager == nullptr)
            return;
        InteractionState& interaction = interactionStates[size_t(trigger.interactionIndex)];
        if (interaction.isTimerRunning)
            StopTimeout(trigger.mapIndex, trigger.controlIndex, trigger.bindingIndex, trigger.interactionIndex);
        inputManager->AddStateChangeMonitorTimeout(
            *controls[size_t(trigger.controlIndex)], *this, trigger.time + seconds,
            MonitorIndex(trigger.mapIndex, trigger.controlIndex, trigger.bindingIndex), trigger.interactionIndex);
        interaction.isTimerRunning = true;
    }

    // The map, control and binding must be those the timer was started with, as they make up the
    // index it is found by. The flag is cleared even when there is no manager.
    void InputActionState::StopTimeout(int32_t mapIndex, int32_t controlIndex, int32_t bindingIndex,
                                       int32_t interactionIndex)
    {
        if (InputManager* inputManager = manager())
            inputManager->RemoveStateChangeMonitorTimeout(*this, MonitorIndex(mapIndex, controlIndex, bindingIndex),
                                                          interactionIndex);
        interactionStates[size_t(interactionIndex)].isTimerRunning = false;
    }

    // ---- Phases ----

    void InputActionState::ChangePhaseOfAction(InputActionPhase newPhase, TriggerState& trigger,
                                               InputActionPhase phaseAfter)
    {
        // Moves the action and then leaves it in phaseAfter once it has performed or canceled.
        // Each internal step calls listeners, and any of them may disable the action, so the phase
        // is looked at again after each: an action disabled on the way gets no further callbacks
        // and stays Disabled.
        const int32_t actionIndex = bindingStates[size_t(trigger.bindingIndex)].actionIndex;
        if (actionIndex < 0)
            return;
        auto disabled = [&] { return actionStates[size_t(actionIndex)].phase == InputActionPhase::Disabled; };
        if (disabled())
            return;
        // Without an interaction a pass-through action gets just the phase asked for: no Started
        // is put before Performed, and the action is not set back afterwards.
        if (trigger.Has(TriggerState::kIsPassThrough) && trigger.interactionIndex == -1)
        {
            ChangePhaseOfActionInternal(actionIndex, newPhase, trigger);
            return;
        }
        if (newPhase == InputActionPhase::Performed &&
            actionStates[size_t(actionIndex)].phase == InputActionPhase::Waiting)
        {
            // Listeners can count on Started coming before Performed, so performing from Waiting
            // adds it. If the action then returns to Waiting, Canceled is added to close it: one
            // tap that performs gives Started, Performed, Canceled.
            ChangePhaseOfActionInternal(actionIndex, InputActionPhase::Started, trigger);
            if (!disabled())
                ChangePhaseOfActionInternal(actionIndex, InputActionPhase::Performed, trigger);
            if (phaseAfter == InputActionPhase::Waiting && !disabled())
                ChangePhaseOfActionInternal(actionIndex, InputActionPhase::Canceled, trigger);
            if (!disabled())
                actionStates[size_t(actionIndex)].phase = phaseAfter;
        }
        else
        {
            // Started needs no follow-up and is kept as it is; phaseAfter applies to Performed and
            // Canceled alone.
            ChangePhaseOfActionInternal(actionIndex, newPhase, trigger);
            if ((newPhase == InputActionPhase::Performed || newPhase == InputActionPhase::Canceled) && !disabled())
                actionStates[size_t(actionIndex)].phase = phaseAfter;
        }
        TriggerState& actionState = actionStates[size_t(actionIndex)];
        // Back in Waiting no control drives the action. The -1 lets the next input through
        // conflict resolution whatever its strength, and the magnitude is forgotten so that the
        // next change computes it afresh.
        if (actionState.phase == InputActionPhase::Waiting)
        {
            actionState.controlIndex = -1;
            actionState.Set(TriggerState::kHaveMagnitude, false);
        }
    }

    void InputActionState::ChangePhaseOfActionInternal(int32_t actionIndex, InputActionPhase newPhase,
                                                       TriggerState& trigger)
    {
        // Writes the whole record before any listener runs, so a callback that asks the action for
        // its phase, control or time gets the new ones.
        TriggerState& actionState = actionStates[size_t(actionIndex)];
        // Field by field into the action's record: a whole record built on the stack and
        // copied back stalled every phase change on its freshly written bytes.
        const uint8_t flags = actionState.flags;
        // Phases other than Performed keep the earlier number, so the update in which the action
        // last performed is still known after it has moved on.
        const uint32_t lastPerformedInUpdate = newPhase == InputActionPhase::Performed
                                                   ? LowLevel::InputUpdate::s_UpdateStepCount
                                                   : actionState.lastPerformedInUpdate;
        const bool magnitudeIsCurrent =
            m_TriggerWithCurrentMagnitude == &trigger && trigger.Has(TriggerState::kHaveMagnitude);
        // Dropped before the listeners are called: they may change what the magnitude was read
        // from, so it counts as current for this first phase change alone.
        m_TriggerWithCurrentMagnitude = nullptr;
        float magnitude = trigger.magnitude;
        // An action coming from Waiting has no magnitude yet, so it is computed unless the
        // trigger's was read just before; otherwise the trigger's own is taken over.
        if ((flags & TriggerState::kHaveMagnitude) == 0 && !magnitudeIsCurrent)
            magnitude = trigger.controlIndex >= 0 ? ComputeMagnitude(trigger.bindingIndex, trigger.controlIndex) : 0.0f;
        actionState.mapIndex = trigger.mapIndex;
        actionState.time = trigger.time;
        actionState.startTime = newPhase == InputActionPhase::Started ? trigger.time : trigger.startTime;
        actionState.controlIndex = trigger.controlIndex;
        actionState.bindingIndex = trigger.bindingIndex;
        actionState.interactionIndex = trigger.interactionIndex;
        actionState.phase = newPhase;
        // The action's own flags are kept, not the trigger's: whether it is pass-through and may
        // have conflicts was settled by the resolution, and a trigger does not carry all of that.
        actionState.flags = uint8_t(flags | TriggerState::kHaveMagnitude);
        actionState.magnitude = magnitude;
        actionState.lastPerformedInUpdate = lastPerformedInUpdate;
        // The trigger is often the one inside an interaction's context, which thereby sees the
        // phase it has just reached.
        trigger.phase = newPhase;
        CallActionListeners(actionIndex, newPhase);
    }

    // The object is an action, a map or an asset, passed as an untyped pointer; the kind of change
    // tells a listener which. New bound controls are also told to the second list. Errors of
    // listeners are logged and do not reach the code that made the change.
    void InputActionState::NotifyActionChange(void* object, InputActionChange change)
    {
        CallListenersSafe(s_OnActionChange, "action-change listener", object, change);
        if (change == InputActionChange::BoundControlsChanged)
            CallListenersSafe(s_OnActionControlsChanged, "bound-controls listener", object);
    }

    void InputActionState::CallActionListeners(int32_t actionIndex, InputActionPhase phase)
    {
        InputAction* action = ActionOf(actionIndex);
        if (action == nullptr)
            return;
        const CallbackList<const CallbackContext&>& list = phase == InputActionPhase::Started ? action->m_OnStarted
                                                           : phase == InputActionPhase::Performed
                                                               ? action->m_OnPerformed
                                                               : action->m_OnCanceled;
        InputActionMap& map = *action->m_ActionMap;
        // Most work of a phase change is spared when no one listens: neither the context nor
        // copies of the lists are made.
        if (list.empty() && map.m_ActionTriggeredCallbacks.empty() && s_OnActionChange.empty())
            return;
        InvokeActionListeners(*action, actionIndex, phase, list);
    }

    void InputActionState::InvokeActionListeners(InputAction& action, int32_t actionIndex, InputActionPhase phase,
                                                 const CallbackList<const CallbackContext&>& list)
    {
        // A phase change is told to the action-change listeners only (no bound-controls news),
        // unguarded: a listener's error leaves the event processing (whose caller reports it)
        // with the action's state already changed and its own callbacks not called. A copy is
        // walked, as a listener may add or remove listeners.
        if (!s_OnActionChange.empty())
            for (const auto& entry : std::vector(s_OnActionChange))
                entry.listener(static_cast<void*>(&action), InputActionChange(int32_t(phase) + 2));
        // The context holds just the state and the action's index, so both callback lists below
        // read the action's record as it is at that moment. The action's own callbacks come before
        // the map's.
        const CallbackContext context{this, actionIndex};
        list.InvokeCallbacksSafe("action callback", context);
        action.m_ActionMap->m_ActionTriggeredCallbacks.InvokeCallbacksSafe("action map callback", context);
    }

    // Changes one interaction and, where it has a say, the action. While the action is Waiting any
    // interaction may move it; after that only the one that drives it can. The others go on
    // keeping their own phase in their records and may take over when the driving one cancels.
    void InputActionState::ChangePhaseOfInteraction(InputActionPhase newPhase, TriggerState& trigger,
                                                    InputActionPhase phaseAfterPerformed)
    {
        const int32_t interactionIndex = trigger.interactionIndex;
        const int32_t bindingIndex = trigger.bindingIndex;
        const InputActionPhase phaseAfter =
            newPhase == InputActionPhase::Performed ? phaseAfterPerformed : InputActionPhase::Waiting;
        // Any change of phase ends the running timer. An interaction that wants one for its new
        // phase must therefore call SetTimeout after Started, not before.
        if (interactionStates[size_t(interactionIndex)].isTimerRunning)
            StopTimeout(trigger.mapIndex, trigger.controlIndex, bindingIndex, interactionIndex);
        InteractionState& interaction = interactionStates[size_t(interactionIndex)];
        interaction.phase = newPhase;
        interaction.triggerControlIndex = trigger.controlIndex;
        interaction.startTime = trigger.startTime;

        const int32_t actionIndex = bindingStates[size_t(bindingIndex)].actionIndex;
        if (actionIndex >= 0)
        {
            TriggerState& actionState = actionStates[size_t(actionIndex)];
            if (actionState.phase == InputActionPhase::Waiting)
                ChangePhaseOfAction(newPhase, trigger, phaseAfter);
            else if (newPhase == InputActionPhase::Canceled && actionState.interactionIndex == interactionIndex)
            {
                // Listeners hear the cancel first, and the action is then Waiting and free for
                // another interaction. With a tap and a hold both started at 2.0, the tap giving
                // up cancels the action, and the hold starts it again.
                ChangePhaseOfAction(InputActionPhase::Canceled, trigger, InputActionPhase::Waiting);
                // Another started interaction of the binding takes over.
                const BindingState& binding = bindingStates[size_t(bindingIndex)];
                for (int32_t i = binding.interactionStartIndex;
                     i < binding.interactionStartIndex + binding.interactionCount; ++i)
                {
                    if (i == interactionIndex || interactionStates[size_t(i)].phase != InputActionPhase::Started)
                        continue;
                    TriggerState takeOver;
                    takeOver.controlIndex = interactionStates[size_t(i)].triggerControlIndex;
                    takeOver.bindingIndex = bindingIndex;
                    takeOver.mapIndex = trigger.mapIndex;
                    takeOver.interactionIndex = i;
                    // The interaction taking over has been running for a while, so the action is
                    // given the time it started, not the time of this change. Durations measured
                    // from the start then come out right.
                    takeOver.time = interactionStates[size_t(i)].startTime;
                    takeOver.startTime = interactionStates[size_t(i)].startTime;
                    ChangePhaseOfAction(InputActionPhase::Started, takeOver);
                    break;
                }
            }
            else if (actionState.interactionIndex == interactionIndex)
            {
                ChangePhaseOfAction(newPhase, trigger, phaseAfter);
                // Once the driving interaction has performed, the input is used up: the others are
                // reset with their timers and do not perform later on the same press.
                if (newPhase == InputActionPhase::Performed)
                {
                    const BindingState& binding = bindingStates[size_t(bindingIndex)];
                    for (int32_t i = binding.interactionStartIndex;
                         i < binding.interactionStartIndex + binding.interactionCount; ++i)
                        if (i != interactionIndex)
                            ResetInteractionState(i);
                }
            }
        }
        // An interaction that stays on keeps its record and takes the phase after performing,
        // Started or Performed. In the other cases performing or canceling is the end, and it is
        // reset for the next input.
        if (newPhase == InputActionPhase::Performed && phaseAfter != InputActionPhase::Waiting)
            interactionStates[size_t(interactionIndex)].phase = phaseAfter;
        else if (newPhase == InputActionPhase::Performed || newPhase == InputActionPhase::Canceled)
            ResetInteractionState(interactionIndex);
    }

    void InputActionState::ResetInteractionState(int32_t interactionIndex)
    {
        // The instance clears what it keeps itself; its record in the state is cleared separately
        // at the end, after the timer's registration was looked up with it.
        interactions[size_t(interactionIndex)]->Reset();
        InteractionState& interaction = interactionStates[size_t(interactionIndex)];
        if (interaction.isTimerRunning)
        {
            // The timer's registration is found by the control and binding that set it.
            if (InputManager* inputManager = manager())
                for (size_t b = 0; b < bindingStates.size(); ++b)
                {
                    const BindingState& binding = bindingStates[b];
                    if (interactionIndex < binding.interactionStartIndex ||
                        interactionIndex >= binding.interactionStartIndex + binding.interactionCount)
                        continue;
                    for (int32_t c = 0; c < std::max(binding.controlCount, 1); ++c)
                    {
                        const int32_t controlIndex = interaction.triggerControlIndex >= 0
                                                         ? interaction.triggerControlIndex
                                                         : binding.controlStartIndex + c;
                        inputManager->RemoveStateChangeMonitorTimeout(
                            *this, MonitorIndex(binding.mapIndex, controlIndex, int32_t(b)), interactionIndex);
                    }
                }
        }
        interaction = InteractionState{};
    }

    // Looks for the action this interaction drives. If the interaction has started or performed,
    // it is canceled the normal way so that listeners hear of it, and then it is reset in any
    // case. At most one action can match, as an interaction belongs to the binding of one action.
    void InputActionState::ResetInteractionStateAndCancelIfNecessary(int32_t interactionIndex)
    {
        for (size_t a = 0; a < actionStates.size(); ++a)
        {
            TriggerState& actionState = actionStates[a];
            if (actionState.interactionIndex != interactionIndex)
                continue;
            const InputActionPhase phase = interactionStates[size_t(interactionIndex)].phase;
            if (phase == InputActionPhase::Started || phase == InputActionPhase::Performed)
            {
                // A copy, because the cancel writes into the action's record while it still reads
                // the trigger.
                TriggerState trigger = actionState;
                ChangePhaseOfInteraction(InputActionPhase::Canceled, trigger);
            }
            break;
        }
        ResetInteractionState(interactionIndex);
    }

    // Ends whatever the action is doing and puts it into the given phase. A running action is
    // canceled first, with its callbacks; one that is Waiting or Disabled is just cleared. The
    // flags set by the resolution survive, so the action can be enabled again without resolving.
    void InputActionState::ResetActionState(int32_t actionIndex, InputActionPhase toPhase)
    {
        TriggerState& actionState = actionStates[size_t(actionIndex)];
        if (actionState.phase != InputActionPhase::Waiting && actionState.phase != InputActionPhase::Disabled)
        {
            // No event stands behind this cancel, so it gets the present time; callbacks would
            // otherwise be given the time of the last input.
            actionState.time = CurrentEventTime();
            if (actionState.interactionIndex == -1)
            {
                TriggerState trigger = actionState;
                ChangePhaseOfAction(InputActionPhase::Canceled, trigger, InputActionPhase::Waiting);
            }
            else
            {
                const BindingState& binding = bindingStates[size_t(actionState.bindingIndex)];
                // All interactions of the binding are gone through, not just the driving one.
                // Canceling that one may hand the action to another that has started, which is
                // then canceled in its turn.
                for (int32_t i = binding.interactionStartIndex;
                     i < binding.interactionStartIndex + binding.interactionCount; ++i)
                    ResetInteractionStateAndCancelIfNecessary(i);
            }
        }
        // Looked up again and written last, so the phase asked for holds whatever the callbacks
        // did to the record.
        TriggerState& reset = actionStates[size_t(actionIndex)];
        reset.phase = toPhase;
        reset.controlIndex = -1;
        reset.bindingIndex = 0;
        reset.interactionIndex = -1;
        reset.time = 0.0;
        reset.startTime = 0.0;
        reset.Set(TriggerState::kHasMultipleConcurrentActuations, false);
        reset.lastPerformedInUpdate = 0;
    }

    // ---- Values ----

    namespace
    {
        // A type outside the list gives 0, which matches no real value, so such a processor is
        // passed over.
        size_t ProcessorValueSize(ProcessorValueType type)
        {
            switch (type)
            {
            case ProcessorValueType::Float:
                return sizeof(float);
            case ProcessorValueType::Vector2:
                return sizeof(Vector2);
            case ProcessorValueType::Vector3:
                return sizeof(Vector3);
            case ProcessorValueType::Quaternion:
                return sizeof(Quaternion);
            }
            return 0;
        }
    } // namespace

    namespace
    {
        // The value reads take their indices from callers and trigger records: one past its
        // array is the caller's error, raised, never a read of whatever lies beyond.
        template <class TArray> auto& Checked(TArray& array, int32_t index)
        {
            // The cast lets one comparison catch both ends: -1 becomes 4294967295 and is past any
            // array, so an action without a control raises here as well.
            if (uint32_t(index) >= array.size())
                throw IndexOutOfRangeException("index " + std::to_string(index) + " outside the " +
                                               std::to_string(array.size()) + " entries");
            return array[size_t(index)];
        }
    } // namespace

    // Runs the processors in stored order, each on the result of the one before: the binding's own
    // first, then the action's. A binding with none has count 0, so its start of -1 is not used.
    void InputActionState::ApplyProcessors(const BindingState& binding, void* buffer, size_t valueSize,
                                           InputControl* control) const
    {
        for (int32_t i = 0; i < binding.processorCount; ++i)
        {
            const InputProcessor* processor = Checked(processors, binding.processorStartIndex + i).get();
            // A processor of another value type than the binding's controls leaves the value
            // as it is rather than reading part of it or past it.
            if (ProcessorValueSize(processor->valueType()) == valueSize)
                processor->ProcessRaw(buffer, int32_t(valueSize), control);
        }
    }

    // For a part this is the size of the composite's value, not of the control's: a key that is a
    // part of a composite giving a Vector2 answers with the size of a Vector2.
    size_t InputActionState::GetValueSizeInBytes(int32_t bindingIndex, int32_t controlIndex) const
    {
        const BindingState& binding = Checked(bindingStates, bindingIndex);
        if (binding.isPartOfComposite)
        {
            const BindingState& composite = Checked(bindingStates, binding.compositeOrCompositeBindingIndex);
            return Checked(composites, composite.compositeOrCompositeBindingIndex)->valueSizeInBytes();
        }
        return Checked(controls, controlIndex)->valueSizeInBytes();
    }

    void InputActionState::ReadValue(int32_t bindingIndex, int32_t controlIndex, void* buffer, size_t bufferSize) const
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        // The control or composite takes any buffer that holds the value (ArgumentException for
        // a smaller one) and leaves the bytes past it alone; the processors work on the value.
        const size_t size = GetValueSizeInBytes(bindingIndex, controlIndex);
        // A part's index reads the whole composite, with the composite's processors and no control
        // passed to them. A plain binding reads the control's current state and then applies its
        // own.
        const BindingState& binding = Checked(bindingStates, bindingIndex);
        if (binding.isPartOfComposite)
        {
            const int32_t compositeBindingIndex = binding.compositeOrCompositeBindingIndex;
            const BindingState& composite = Checked(bindingStates, compositeBindingIndex);
            InputBindingCompositeContext context{const_cast<InputActionState*>(this), compositeBindingIndex};
            Checked(composites, composite.compositeOrCompositeBindingIndex)->ReadValue(context, buffer, bufferSize);
            ApplyProcessors(composite, buffer, size, nullptr);
            return;
        }
        InputControl* control = Checked(controls, controlIndex);
        control->ReadValueFromStateIntoBuffer(control->currentStatePtr(), buffer, bufferSize);
        ApplyProcessors(binding, buffer, size, control);
    }

    void InputActionState::ReadValue(int32_t bindingIndex, int32_t controlIndex, void* buffer, size_t bufferSize,
                                     const std::type_info& type) const
    {
        const std::type_info& given = GetValueType(bindingIndex, controlIndex);
        // The types must be equal; nothing is converted. The check comes before the read, so on a
        // mismatch the buffer is untouched. Everything below merely builds the message.
        if (given != type)
        {
            const InputAction* action = GetActionOfBinding(bindingIndex);
            const std::string ofAction = action != nullptr ? "action '" + action->name() + "'" : "no action";
            const std::string asked = Layouts::TypeHelpers::GetNiceTypeName(type);
            const BindingState& binding = Checked(bindingStates, bindingIndex);
            if (binding.isPartOfComposite)
            {
                const BindingState& composite = Checked(bindingStates, binding.compositeOrCompositeBindingIndex);
                throw InvalidOperationException("cannot read a value of type '" + asked + "' from composite '" +
                                                Layouts::TypeHelpers::SimpleClassName(typeid(
                                                    *Checked(composites, composite.compositeOrCompositeBindingIndex))) +
                                                "' of " + ofAction + ": the composite gives '" +
                                                Layouts::TypeHelpers::GetNiceTypeName(given) + "'");
            }
            InputControl& control = *Checked(controls, controlIndex);
            throw InvalidOperationException("cannot read a value of type '" + asked + "' from control '" +
                                            control.path() + "' of " + ofAction + ": the control is a '" +
                                            Layouts::TypeHelpers::SimpleClassName(typeid(control)) + "' giving '" +
                                            Layouts::TypeHelpers::GetNiceTypeName(given) + "'");
        }
        ReadValue(bindingIndex, controlIndex, buffer, bufferSize);
    }

    std::any InputActionState::ReadValueAsObject(int32_t bindingIndex, int32_t controlIndex) const
    {
        // Follows a part to its composite's record, whose processors then apply instead of the
        // part's. The control stays null in that case.
        const BindingState* processed = &Checked(bindingStates, bindingIndex);
        InputControl* control = nullptr;
        std::any value;
        if (processed->isPartOfComposite)
        {
            const int32_t compositeBindingIndex = processed->compositeOrCompositeBindingIndex;
            processed = &Checked(bindingStates, compositeBindingIndex);
            InputBindingCompositeContext context{const_cast<InputActionState*>(this), compositeBindingIndex};
            value = Checked(composites, processed->compositeOrCompositeBindingIndex)->ReadValueAsObject(context);
        }
        else
        {
            control = Checked(controls, controlIndex);
            value = control->ReadValueFromStateAsObject(control->currentStatePtr());
        }
        for (int32_t i = 0; i < processed->processorCount; ++i)
        {
            const InputProcessor* processor = Checked(processors, processed->processorStartIndex + i).get();
            // The same size test as for raw reads, so both ways of reading pass the value through
            // the same processors.
            if (ProcessorValueSize(processor->valueType()) == GetValueSizeInBytes(bindingIndex, controlIndex))
                value = processor->ProcessAsObject(value, control);
        }
        return value;
    }

    const std::type_info& InputActionState::GetValueType(int32_t bindingIndex, int32_t controlIndex) const
    {
        const BindingState& binding = Checked(bindingStates, bindingIndex);
        if (binding.isPartOfComposite)
        {
            const BindingState& composite = Checked(bindingStates, binding.compositeOrCompositeBindingIndex);
            return Checked(composites, composite.compositeOrCompositeBindingIndex)->valueType();
        }
        return Checked(controls, controlIndex)->valueType();
    }

    // Reads one part by its own control and its own processors. Going through ReadValue instead
    // would evaluate the composite, which asks for its parts and would end up here again without
    // end. A control whose value has another size than a float gives 0.
    float InputActionState::ReadPartFloat(int32_t bindingIndex, int32_t controlIndex) const
    {
        float value = 0.0f;
        InputControl* control = Checked(controls, controlIndex);
        if (control->valueSizeInBytes() != sizeof(float))
            return value;
        control->ReadValueFromStateIntoBuffer(control->currentStatePtr(), &value, sizeof(value));
        ApplyProcessors(Checked(bindingStates, bindingIndex), &value, sizeof(value), control);
        return value;
    }

    // Gives 0 when the value has another size than a float, such as a Vector2, instead of raising.
    float InputActionState::ReadFloat(int32_t bindingIndex, int32_t controlIndex) const
    {
        float value = 0.0f;
        if (GetValueSizeInBytes(bindingIndex, controlIndex) == sizeof(float))
            ReadValue(bindingIndex, controlIndex, &value, sizeof(value));
        return value;
    }

    bool InputActionState::ReadValueAsButton(int32_t bindingIndex, int32_t controlIndex) const
    {
        // A button is judged by its own press point, anything else, composites included, by the
        // default one. Reaching the point is enough: 0.5 against a point of 0.5 is pressed.
        const float value = ReadFloat(bindingIndex, controlIndex);
        const BindingState& binding = Checked(bindingStates, bindingIndex);
        float pressPoint = ButtonControl::globalDefaultButtonPressPoint;
        if (!binding.isPartOfComposite)
            if (auto* button = dynamic_cast<ButtonControl*>(Checked(controls, controlIndex)))
                pressPoint = button->pressPointOrDefault();
        return value >= pressPoint;
    }

    // ---- Devices ----

    bool InputActionState::IsUsingDevice(const InputDevice& device) const
    {
        // A map with a device list answers by that list alone. Only if some map has none are the
        // controls found at the last resolution searched, since such maps take whatever devices
        // there are.
        bool someMapWithoutDevices = false;
        for (const InputActionMap* map : maps)
        {
            const auto& devices = map->devices();
            if (devices)
            {
                if (std::find(devices->begin(), devices->end(), &device) != devices->end())
                    return true;
            }
            else
                someMapWithoutDevices = true;
        }
        if (!someMapWithoutDevices)
            return false;
        return std::any_of(controls.begin(), controls.end(),
                           [&](const InputControl* control) { return control->device() == &device; });
    }

    // Asks whether a resolution could find something on the device, which need not be in use yet.
    // Composites are passed over because their path names a composite, not a control. Masks are
    // not looked at, so a binding they hide still counts and may cause a resolution that finds
    // nothing new.
    bool InputActionState::CanUseDevice(InputDevice& device) const
    {
        bool someMapWithoutDevices = false;
        for (const InputActionMap* map : maps)
        {
            const auto& devices = map->devices();
            if (devices)
            {
                if (std::find(devices->begin(), devices->end(), &device) != devices->end())
                    return true;
            }
            else
                someMapWithoutDevices = true;
        }
        if (!someMapWithoutDevices)
            return false;
        for (const InputActionMap* map : maps)
            for (const InputBinding& binding : map->m_Bindings)
                if (!binding.isComposite() && !binding.effectivePath().empty() &&
                    InputControlPath::TryFindControl(device, binding.effectivePath()) != nullptr)
                    return true;
        return false;
    }

    void InputActionState::OnDeviceChange(InputDevice& device, InputDeviceChange change)
    {
        ForEachLiveState(
            [&](InputActionState& state)
            {
                // An added device cannot be in use yet, so the question is whether a binding could
                // use it; for a removed or reconfigured one, whether its controls are bound.
                if (change == InputDeviceChange::Added && !state.CanUseDevice(device))
                    return;
                if ((change == InputDeviceChange::Removed || change == InputDeviceChange::ConfigurationChanged) &&
                    !state.IsUsingDevice(device))
                    return;
                // A usage can make a device match a binding or stop matching one.
                if (change == InputDeviceChange::UsageChanged && !state.IsUsingDevice(device) &&
                    !state.CanUseDevice(device))
                    return;
                // The maps of one state are resolved together, so asking through the first of them
                // covers all.
                if (!state.maps.empty())
                    state.maps[0]->RequestResolve();
            });
    }

    // Appends to the caller's list without clearing it and returns how many were added. No
    // listener is called on the way, so the list is walked without the guard that ForEachLiveState
    // puts up.
    int32_t InputActionState::FindAllEnabledActions(std::vector<InputAction*>& actions)
    {
        const size_t before = actions.size();
        for (const InputActionState* state : s_GlobalList)
            for (const InputActionMap* map : state != nullptr ? state->maps : s_NoMaps)
            {
                // Passed over before the action indices are used, so a map with nothing enabled is
                // not looked up in the records at all.
                if (map->m_EnabledActionsCount == 0)
                    continue;
                for (InputAction* action : map->m_Actions)
                    if (state->actionStates[size_t(action->m_StateActionIndex)].phase != InputActionPhase::Disabled)
                        actions.push_back(action);
            }
        return int32_t(actions.size() - before);
    }

    void InputActionState::DisableAllEnabledActions()
    {
        // Disabling calls listeners, which may make or drop states.
        ForEachLiveState(
            [](InputActionState& state)
            {
                // Goes through a copy of the list, because a listener called by DisableMap may
                // cause a resolution, which empties and refills the state's own.
                for (InputActionMap* map : std::vector<InputActionMap*>(state.maps))
                    if (map->m_EnabledActionsCount > 0)
                        state.DisableMap(*map);
            });
    }

    // ---- Contexts ----

    InputAction* InputInteractionContext::action() const
    {
        return m_State->GetActionOrNull(m_TriggerState);
    }
    InputControl* InputInteractionContext::control() const
    {
        return m_State->GetControl(m_TriggerState);
    }
    bool InputInteractionContext::ControlIsActuated(float threshold)
    {
        return m_State->IsActuated(m_TriggerState, threshold);
    }
    void InputInteractionContext::Started()
    {
        // The start is the time of this very change. It is set before the phase changes, as it is
        // stored in the interaction's record and handed back with each later change.
        m_TriggerState.startTime = m_TriggerState.time;
        m_State->ChangePhaseOfInteraction(InputActionPhase::Started, m_TriggerState);
    }
    void InputInteractionContext::Performed()
    {
        // An interaction that performs without having started begins and performs at the same
        // time. One that had started keeps its start: started at 2.0 and performed at 2.5, it
        // lasted 0.5.
        if (m_TriggerState.phase == InputActionPhase::Waiting)
            m_TriggerState.startTime = m_TriggerState.time;
        m_State->ChangePhaseOfInteraction(InputActionPhase::Performed, m_TriggerState, InputActionPhase::Waiting);
    }
    void InputInteractionContext::PerformedAndGoBackToStarted()
    {
        if (m_TriggerState.phase == InputActionPhase::Waiting)
            m_TriggerState.startTime = m_TriggerState.time;
        // Going back to Started keeps the interaction running, so it can perform again on the same
        // press without a new start.
        m_State->ChangePhaseOfInteraction(InputActionPhase::Performed, m_TriggerState, InputActionPhase::Started);
    }
    void InputInteractionContext::PerformedAndStayPerformed()
    {
        if (m_TriggerState.phase == InputActionPhase::Waiting)
            m_TriggerState.startTime = m_TriggerState.time;
        // Staying in Performed keeps the action on until the interaction cancels or is reset.
        m_State->ChangePhaseOfInteraction(InputActionPhase::Performed, m_TriggerState, InputActionPhase::Performed);
    }
    void InputInteractionContext::Canceled()
    {
        // Canceling twice in a row from the same context does nothing more, so listeners are not
        // told twice.
        if (m_TriggerState.phase != InputActionPhase::Canceled)
            m_State->ChangePhaseOfInteraction(InputActionPhase::Canceled, m_TriggerState);
    }
    void InputInteractionContext::Waiting()
    {
        if (m_TriggerState.phase != InputActionPhase::Waiting)
            m_State->ChangePhaseOfInteraction(InputActionPhase::Waiting, m_TriggerState);
    }
    void InputInteractionContext::SetTimeout(float seconds)
    {
        // Counted from the time of the change in this context. The interaction is called again
        // with its timer flagged as expired, unless it changes its phase before that.
        m_State->StartTimeout(seconds, m_TriggerState);
    }
    void InputInteractionContext::ReadValueInto(void* buffer, size_t bufferSize, const std::type_info& type) const
    {
        m_State->ReadValue(m_TriggerState.bindingIndex, m_TriggerState.controlIndex, buffer, bufferSize, type);
    }

    float InputActionState::ReadCompositePartValue(int32_t compositeBindingIndex, int32_t partNumber, bool* pressed,
                                                   int32_t& controlIndex) const
    {
        // Stays -1 when no control supplied a value: for a part number of 0, which an unbound part
        // has, or when no binding carries the number.
        controlIndex = -1;
        float best = 0.0f;
        if (partNumber <= 0)
            return best;
        // The composite's parts follow it; the first value read wins unless a later is greater
        // (in the natural order: a number always replaces a NaN read before it).
        const Utilities::NaturalOrderComparer<float> comparer;
        // Stops at the first record that is not a part, so a following composite's parts are not
        // read even if they have the same numbers.
        for (size_t b = size_t(compositeBindingIndex) + 1;
             b < bindingStates.size() && bindingStates[b].isPartOfComposite && !bindingStates[b].isComposite; ++b)
        {
            if (bindingStates[b].partIndex != partNumber)
                continue;
            for (int32_t c = 0; c < bindingStates[b].controlCount; ++c)
            {
                const int32_t candidate = bindingStates[b].controlStartIndex + c;
                const float value = ReadPartFloat(int32_t(b), candidate);
                // The greatest value wins, not the one furthest from zero: of -0.8 and 0 it is 0.
                // With two keys bound to one part, either of them pressed gives 1, and the control
                // index tells which.
                if (controlIndex == -1 || comparer.Compare(value, best) > 0)
                {
                    best = value;
                    controlIndex = candidate;
                }
            }
        }
        if (pressed != nullptr && controlIndex != -1)
        {
            // A button answers by its own state and press point, before the binding's
            // processors; another float control by the value read against the default press
            // point; any other control leaves the flag as it was.
            const InputControl* winner = controls[size_t(controlIndex)];
            if (const auto* button = dynamic_cast<const ButtonControl*>(winner))
                *pressed = button->isPressed();
            else if (winner->valueType() == typeid(float))
                *pressed = best >= ButtonControl::globalDefaultPressPoint();
        }
        return best;
    }

    // Gives 0 for a part that has no bindings or whose controls are missing, so a composite can
    // add up its parts without asking first.
    float InputBindingCompositeContext::ReadValue(int32_t partNumber) const
    {
        int32_t supplier = -1;
        return m_State != nullptr ? m_State->ReadCompositePartValue(m_BindingIndex, partNumber, nullptr, supplier)
                                  : 0.0f;
    }

    // The answer starts as false and stays so when no control supplied the part, or when the one
    // that did is neither a button nor a float control.
    bool InputBindingCompositeContext::ReadValueAsButton(int32_t partNumber) const
    {
        if (m_State == nullptr)
            return false;
        int32_t supplier = -1;
        bool pressed = false;
        m_State->ReadCompositePartValue(m_BindingIndex, partNumber, &pressed, supplier);
        return pressed;
    }

    // The context keeps no copy: it reads the action's record each time it is asked. One stored
    // beyond its callback therefore shows the phase, control and time the action has later, and
    // can be used only while the state exists.
    InputActionPhase CallbackContext::phase() const
    {
        return m_State != nullptr ? m_State->actionStates[size_t(m_ActionIndex)].phase : InputActionPhase::Disabled;
    }

    InputAction* CallbackContext::action() const
    {
        return m_State != nullptr ? m_State->ActionOf(m_ActionIndex) : nullptr;
    }

    InputControl* CallbackContext::control() const
    {
        if (m_State == nullptr)
            return nullptr;
        return m_State->GetControl(m_State->actionStates[size_t(m_ActionIndex)]);
    }

    IInputInteraction* CallbackContext::interaction() const
    {
        if (m_State == nullptr)
            return nullptr;
        return m_State->GetInteractionOrNull(m_State->actionStates[size_t(m_ActionIndex)]);
    }

    int32_t CallbackContext::bindingIndex() const
    {
        // Raised instead of returning a number, because any number returned could be taken for an
        // index.
        if (m_State == nullptr)
            throw InvalidOperationException("the context has no action state");
        return m_State->actionStates[size_t(m_ActionIndex)].bindingIndex;
    }

    int32_t CallbackContext::controlIndex() const
    {
        if (m_State == nullptr)
            throw InvalidOperationException("the context has no action state");
        return m_State->actionStates[size_t(m_ActionIndex)].controlIndex;
    }

    int32_t CallbackContext::interactionIndex() const
    {
        if (m_State == nullptr)
            throw InvalidOperationException("the context has no action state");
        return m_State->actionStates[size_t(m_ActionIndex)].interactionIndex;
    }

    double CallbackContext::time() const
    {
        return m_State != nullptr ? m_State->actionStates[size_t(m_ActionIndex)].time : 0.0;
    }

    double CallbackContext::startTime() const
    {
        return m_State != nullptr ? m_State->actionStates[size_t(m_ActionIndex)].startTime : 0.0;
    }

    const std::type_info* CallbackContext::valueType() const
    {
        // No control drives an action that is Waiting or was reset; its control index is -1 and
        // there is no value to speak of.
        if (m_State == nullptr || controlIndex() < 0)
            return nullptr;
        return &m_State->GetValueType(bindingIndex(), controlIndex());
    }

    size_t CallbackContext::valueSizeInBytes() const
    {
        if (m_State == nullptr || controlIndex() < 0)
            return 0;
        return m_State->GetValueSizeInBytes(bindingIndex(), controlIndex());
    }

    void CallbackContext::ReadValue(void* buffer, size_t bufferSize) const
    {
        // A null buffer is an error even when there is nothing to read. Without a state or a
        // driving control the call returns and leaves the buffer as it was, so a caller should
        // fill it with a default first.
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (m_State == nullptr || controlIndex() < 0)
            return;
        m_State->ReadValue(bindingIndex(), controlIndex(), buffer, bufferSize);
    }

    void CallbackContext::ReadValue(void* buffer, size_t bufferSize, const std::type_info& type) const
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (m_State == nullptr || controlIndex() < 0)
            return;
        m_State->ReadValue(bindingIndex(), controlIndex(), buffer, bufferSize, type);
    }

    std::any CallbackContext::ReadValueAsObject() const
    {
        // An empty value stands for "nothing to read", unlike a value of 0, which a control has
        // given.
        if (m_State == nullptr || controlIndex() < 0)
            return {};
        return m_State->ReadValueAsObject(bindingIndex(), controlIndex());
    }

    bool CallbackContext::ReadValueAsButton() const
    {
        // A canceled action counts as not pressed whatever its control reads at the moment, since
        // a cancel can come from a timeout or a disabled action while the button is still down.
        if (m_State == nullptr || phase() == InputActionPhase::Canceled || controlIndex() < 0)
            return false;
        return m_State->ReadValueAsButton(bindingIndex(), controlIndex());
    }

    std::string CallbackContext::ToString() const
    {
        InputAction* a = action();
        InputControl* c = control();
        const std::any value = ReadValueAsObject();
        const IInputInteraction* i = interaction();
        return std::string("{ action=") + (a != nullptr ? a->ToString() : "<none>") +
               " phase=" + InputSystem::ToString(phase()) + " time=" + std::to_string(time()) +
               " control=" + (c != nullptr ? c->path() : "<none>") +
               " value=" + (value.has_value() ? ProcessorValues::Describe(value) : std::string("<none>")) +
               " interaction=" + (i != nullptr ? InputInteraction::GetDisplayName(*i) : std::string("<none>")) + " }";
    }
} // namespace KolviEngine::InputSystem

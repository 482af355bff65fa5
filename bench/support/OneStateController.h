/*
 * Assembles the controller's constant from the inside out: parameter values, then the state with
 * its blend tree, the state machine and the layer, each filled in before the record that lists it.
 * The finished constant is then handed to a newly produced AnimatorController, which is awakened
 * last. Builder memory links the two, so one builder can serve several controllers as long as it
 * outlives them all.
 */
#pragma once
// Benchmarks only: an animator controller of one layer whose one state plays `clip` at speed 1
// (its state named `state`), with the given parameters. The controller's constant lives in the
// builder's memory, so the builder must outlive it; the caller destroys the controller.

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <initializer_list>

namespace bench_support
{
    inline AnimatorController* MakeOneStateController(ravelon_test::ConstantBuilderBase& b, AnimationClip* clip,
                                                      const char* name, const char* state,
                                                      std::initializer_list<ravelon::ValueConstant> parameters = {})
    {
        using namespace ravelon;
        ControllerConstant* c = b.Make<ControllerConstant>();
        ValueArrayConstant* values = b.Make<ValueArrayConstant>();
        // With no parameters the value array stays as Make returned it.
        if (parameters.size() != 0)
            b.Array(values->m_Count, values->m_ValueArray, parameters);
        c->m_Values.Set(values);
        // The defaults are derived from the value array, so this has to come after the parameters
        // are stored.
        c->m_DefaultValues.Set(ValueArray::CreateFromConstant(values, b.chain));
        StateConstant* only = b.Make<StateConstant>();
        // All three IDs take the CRC32 of the bare state name, so the full path has no layer
        // prefix: hash "Run", not "Base.Run", to match it.
        only->m_NameID = only->m_PathID = only->m_FullPathID = CRC32::Compute(state, std::strlen(state));
        only->m_Speed = 1.0f;
        BlendTreeConstant* tree = b.Make<BlendTreeConstant>();
        b.Records(tree->m_NodeCount, tree->m_NodeArray, {b.Leaf(0, 1.0f)});
        // Index 0 picks the single tree stored in the blend tree array just below.
        b.Array(only->m_BlendTreeConstantIndexCount, only->m_BlendTreeConstantIndexArray, {0});
        b.Records(only->m_BlendTreeCount, only->m_BlendTreeConstantArray, {tree});
        StateMachineConstant* machine = b.Make<StateMachineConstant>();
        b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {only});
        // One entry here matches the one layer added below.
        machine->m_SynchronizedLayerCount = 1;
        LayerConstant* base = b.Make<LayerConstant>();
        base->m_DefaultWeight = 1.0f;
        b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
        b.Records(c->m_LayerCount, c->m_LayerArray, {base});
        AnimatorController* made = Object::Produce<AnimatorController>();
        made->SetName(name);
        made->GetClipList() = {PPtr<AnimationClip>(clip)};
        made->SetControllerConstant(c, 0);
        // Name, clip list and constant are all in place before the awake call runs.
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }
} // namespace bench_support

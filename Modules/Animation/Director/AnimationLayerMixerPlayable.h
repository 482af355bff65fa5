#pragma once
// Lays the layers of an animator controller over one another: input i is layer i, blended
// over the layers below it by its layer weight, override or additive, restricted by its
// skeleton mask (floats always pass; another value passes when its ID is 0 or a mask element
// with weight above 0 names it). A lone override layer is evaluated straight into the output.
// Each layer's last output is kept for the pose capture that follows an interruption.
//
// Generic animation only: body masks are kept but no human pose is blended.
//
// Threading: as AnimationPlayable.

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"

#include <vector>

class AnimationLayerMixerPlayable final : public AnimationPlayable
{
  public:
    explicit AnimationLayerMixerPlayable(int32_t kind);
    ~AnimationLayerMixerPlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override
    {
        return GetAnimationScriptingClasses().animationLayerMixerPlayable;
    }

    void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    // Every input captures from its own layer's output.
    void PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output) override;
    void CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight) override;
    void AllocateEvaluationMemory(const AnimationEvaluationContext& context) override;
    void ReleaseEvaluationMemory() override;
    // An input's weight is its layer's weight too (a script's layer mixer sets no other).
    void SetInputWeight(int32_t index, float weight) override;
    // The layer records follow the input count: a dropped input's layer goes with it, and a new
    // input starts a new layer.
    void SetInputCount(int32_t count) override;
    bool SetInput(Playable* child, int32_t index, int32_t sourceOutputPort) override;

    void SetLayerWeight(int32_t layer, float weight);
    float GetLayerWeight(int32_t layer) const;
    void SetLayerAdditive(int32_t layer, bool additive);
    // SetInputWeight(layer, inputWeight), SetLayerWeight(layer, weight) and
    // SetLayerAdditive(layer, additive) in one call (a controller's every frame).
    void SetLayer(int32_t layer, float inputWeight, float weight, bool additive);
    // Keeps a copy of the skeleton mask (null: none) and asks for a rebinding.
    void SetLayerMask(int32_t layer, const ravelon::HumanPoseMask& body, const ravelon::skeleton::SkeletonMask* mask);
    // The one layer's input when its values reach an output shaped like `output` unchanged (one
    // layer, not additive, taking part, a mask that lets every value through), else null. A
    // caller that evaluates that input itself keeps the layer's kept output up to date.
    AnimationPlayable* GetSoleUnmaskedLayerInput(const ravelon::ValueArrayMask& output) const;
    // Layer 0's kept output (null until the memory is allocated): what the layer gave last. A
    // lone layer's input fills from its values what it weights below 1.
    ravelon::animation::EvaluationOutput* GetFirstLayerOutput() const { return m_FirstLayerOutput; }

  private:
    struct LayerMixerLayer
    {
        std::vector<ravelon::skeleton::SkeletonMaskElement> skeletonMask;
        ravelon::HumanPoseMask bodyMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
        float weight = 0.0f;
        bool additive = false;
    };
    void ResizeLayers();
    template <bool Values>
    void Drive(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
               AnimationPassOutput& output);
    template <bool Values>
    void DriveSoleLayer(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output);
    void MirrorSoleLayerMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                               ravelon::animation::EvaluationOutput& out);
    void MirrorSoleLayerValues(ravelon::animation::EvaluationOutput& out);
    // Whether layer `index` moves the root (its motion) and places it (its root transform).
    static bool LayerOwnsRoot(const AnimationEvaluationContext& context, const LayerMixerLayer& layer, size_t index);
    static bool LayerMovesRoot(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                               const LayerMixerLayer& layer, size_t index);

    std::vector<LayerMixerLayer> m_Layers;
    std::vector<ravelon::animation::EvaluationOutput*> m_LayerOutputs;
    std::vector<ravelon::ValueArrayMask*> m_LayerMasks;
    // Per layer, taken when the masks are made: the mask lets every value through (no
    // skeleton mask), so ANDing it into an output of the same shape changes nothing.
    struct MaskShape
    {
        uint32_t counts[5] = {};
        bool passesAll = false;
    };
    std::vector<MaskShape> m_LayerMaskShapes;
    // Layer 0's output, mask and shape as above, kept here as well: a lone layer's pass reads
    // them without a look into the lists.
    ravelon::animation::EvaluationOutput* m_FirstLayerOutput = nullptr;
    ravelon::ValueArrayMask* m_FirstLayerMask = nullptr;
    MaskShape m_FirstLayerMaskShape;
    // Where a lone layer's pass copies to (the mirror's headers and arrays, the first line of
    // each), fetched before its input evaluates so that the copy after it finds them cached.
    static constexpr int kFirstLayerPrefetchSlots = 16;
    const void* m_FirstLayerPrefetch[kFirstLayerPrefetchSlots] = {};
    int32_t m_FirstLayerPrefetchCount = 0;
    // The layer's mask into `mask`, unless it is known to change nothing there.
    static void ApplyLayerMask(const ravelon::ValueArrayMask* layerMask, const MaskShape& shape,
                               ravelon::ValueArrayMask& mask);
    ravelon::ValueArray* m_LowerValues = nullptr;
};

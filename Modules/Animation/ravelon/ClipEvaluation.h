#pragma once
// Clip evaluation: playback time to clip time, the built-in root and motion transforms read
// out of a sampled clip, a human clip's pose (with its loop-pose correction and mirroring),
// start and stop precomputation, average speeds, root motion and the motion output record that
// mixers blend.
//
// Pure functions; the per-frame ones run in evaluation jobs on any thread.

#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/ValueArray.h"

namespace ravelon
{
    namespace animation
    {
        // What a clip playable asks of one sampling.
        struct ClipInput
        {
            float m_Time = 0.0f;         // normalized: 1 = one clip length
            float m_PreviousTime = 0.0f; // normalized
            float m_Speed = 1.0f;        // only its sign is read
            bool m_Mirror = false;
            float m_CycleOffset = 0.0f;
            // Root motion: carry the relative motion forward by the whole cycles played, and
            // make it relative to the start frame.
            bool m_CarryCycles = false;
            bool m_RelativeToStart = true;
            bool m_BodyMask = false;
            bool m_SamplingFlag = false;
            float m_FrameRate = -1.0f; // 0 or below: no quantisation
        };

        struct alignas(16) MotionOutput
        {
            float m_DeltaTime = 0.0f;
            float4 m_DeltaPosition{0, 0, 0, 0};
            float4 m_DeltaRotation{0, 0, 0, 1};
            float m_GravityWeight = 0.0f;
            xform m_LeftFootX;
            xform m_RightFootX;
            xform m_LeftFootDeltaX;
            xform m_RightFootDeltaX;
            float m_HorizontalWeight = 0.0f;
            float m_LeftFootSpeed = 0.0f;
            float m_LeftFootAngularSpeed = 0.0f;
            float m_RightFootSpeed = 0.0f;
            float m_RightFootAngularSpeed = 0.0f;
            // The feet pivot (a human clip's): whether the feet carry it this frame (0: the
            // stored pivot weight stays) and how far their motion shifts it between the feet
            // and corrects the body's move (0..1). Blended like the feet.
            float m_PivotActive = 0.0f;
            float m_PivotScale = 0.0f;
            xform m_RootX;
            // The target a target-matching request asks for (clip playable).
            xform m_TargetX;
        };

        // Body-part selection of masked motion operations: bit 0 the root part.
        struct MotionMask
        {
            bool m_Root = true;
            bool m_LeftFoot = true;
            bool m_RightFoot = true;
        };

        void MotionOutputInit(MotionOutput& output);
        void MotionOutputReset(MotionOutput& output);
        void MotionOutputClear(MotionOutput& output, bool withFeet);
        void MotionOutputCopyMasked(MotionOutput& destination, const MotionOutput& source, bool masked,
                                    const MotionMask& mask);
        void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool masked,
                               const MotionMask& mask, float weight);
        void MotionOutputAddMul(MotionOutput& accumulator, const MotionOutput& source, bool masked,
                                const MotionMask& mask, float weight);
        void MotionOutputFinish(MotionOutput& output, bool masked, const MotionMask& mask, float totalWeight);
        xform MotionOutputGetDeltaX(const MotionOutput& output);
        float4 MotionOutputGetVelocity(const MotionOutput& output);
        // A foot's velocity: its frame's move over the frame's time (0 without time).
        float3 MotionOutputGetFootVelocity(const MotionOutput& output, bool left);
        float4 MotionOutputGetAngularVelocity(const MotionOutput& output);

        // Root-motion state kept per clip playable.
        struct RootMotionState
        {
            xform m_RelativeMotion;
            xform m_RootInMotion;
            xform m_CurrentMotion;
            xform m_StopFrame;
            xform m_StartFrame;
            bool m_FromCurves = false;
            bool m_RelativeFromCurves = false;
        };

        // Clip seconds for a normalized time (see the clip playable): frac/whole of time +
        // offset; looping keeps the fraction (plus 1 when `negative`), otherwise the time is
        // clamped to 0..1; a negative speed (also -0) mirrors it; quantised to 1 / rate when a
        // rate above 0 is given and the clip has length. Writes the normalized time and the
        // whole cycles (0 when not looping).
        float ComputeClipTime(bool loop, float& outNormalizedTime, float& outCycles, bool negative, float time,
                              float start, float stop, float cycleOffset, float speed, float frameRate);

        // Built-in transform of group b (0 motion, 7 root) from clip values: missing values
        // read 0, a missing q.w 1; the rotation normalised, scale 1.
        xform GetClipX(const ClipMuscleConstant& constant, const float* values, int32_t builtinIndex);
        xform GetClipStartX(const ClipMuscleConstant& constant, int32_t builtinIndex);
        xform GetClipStopX(const ClipMuscleConstant& constant, int32_t builtinIndex);

        // The human pose a clip's values drive: root (RootT/RootQ), goals (in root space),
        // muscles, finger muscles and translation offsets; missing values read 0 (q.w 1). The
        // pose's look-at, goal weights, hints and scales are left as they are.
        void ValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose);
        // The same from the values at the clip's start time (m_ValueArrayDelta's m_Start).
        void DeltaStartToHumanPose(const ClipMuscleConstant& constant, human::HumanPose& pose);

        // m_ValueArrayDelta, m_StartX and m_StopX from samples at the start and stop times;
        // for a human clip also m_DeltaPose (the start pose relative to the stop pose, which
        // the loop-pose correction spreads over a cycle) and the feet's goals at the start.
        void PrecomputeClipStartStop(ClipMuscleConstant& constant, bool human);
        // m_AverageSpeed and m_AverageAngularSpeed from `sampleCount` equal steps.
        void PrecomputeClipAverages(ClipMuscleConstant& constant, int sampleCount);

        // Samples the clip at the input's current time (playback time through ComputeClipTime);
        // returns the normalized time.
        float EvaluateClip(const ClipMuscleConstant& constant, const ClipInput& input, ClipMemory& memory,
                           ClipOutput& output, bool loop);
        // The same at the input's previous time.
        float EvaluateClipAtPreviousTime(const ClipMuscleConstant& constant, const ClipInput& input, ClipMemory& memory,
                                         ClipOutput& output, bool loop);

        // The human pose of a sampled human clip at the input's current time: its values, then
        // (looping with m_LoopBlend) the start-to-stop difference m_DeltaPose spread over the
        // cycle so the end pose meets the start pose, then mirrored when m_Mirror XOR the
        // input's mirror. The root becomes `rootInMotion` when given (the body relative to the
        // motion frame, from the root motion), and the goals are carried into that root's space.
        void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                                   const xform* rootInMotion, human::HumanPose& pose, bool loop);

        // Flags of ComputeClipRootMotion: bit 0 ignores the clip's motion and root curves;
        // bit 1 marks a human clip (a mirrored one moves mirrored); bits 8..15 carry the loop
        // flag.
        enum
        {
            kRootMotionIgnoreCurves = 1 << 0,
            kRootMotionHuman = 1 << 1,
            kRootMotionLoopShift = 8
        };
        // Root motion of one evaluation (generic clips: from the motion curves, else the root
        // curves yaw-projected; human clips without either have no motion here).
        void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                   const float* previousValues, const float* currentValues, MotionOutput& output,
                                   RootMotionState& state, uint32_t flags);

        // Root motion of a generic clip whose curves animate the root transform itself (no
        // motion or root built-in curves): the move from the previous to the current sample in
        // the previous sample's frame. A looping clip carries the move across every cycle it
        // wrapped in between by its start-to-stop displacement, so a walk keeps going instead of
        // jumping back at each loop. Fills the delta position, rotation and time.
        void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                      const RootXforms& root, bool loop, MotionOutput& output);

        // Heading of q without its tilt (rotation about y).
        float4 YawProjection(const float4& q);
        // D composed with itself n times with unit scale (identity for n <= 0).
        xform RepeatXform(const xform& d, int32_t n);
        // X moved by n whole cycles of the start-to-stop displacement.
        xform CycleDelta(const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed);

        // The root transform's four xforms: A and B from two clip outputs, start and stop from
        // the value deltas (curve table rows; -1 none).
        void SampleRootXforms(int32_t positionCurve, int32_t quaternionCurve, int32_t eulerCurve, int32_t eulerOrder,
                              const ClipMuscleConstant& constant, const float* valuesA, const float* valuesB,
                              RootXforms& result);

        // The root transform's start, stop and reference xforms from the clip's value deltas
        // (value-array indices of its position, rotation and scale, -1 none): each part that
        // the mask selects and a curve feeds takes its m_Start and m_Stop values, and its
        // reference from m_ValueArrayReferencePose (else the start); the others stay at the
        // identity (scale 1). Euler curves are turned into quaternions; quaternions are taken
        // as stored.
        void RootXformsFromDeltas(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                  const ClipMuscleConstant& constant, const ClipTransformCurveIndex& table,
                                  const ValueArrayMask& mask, xform& start, xform& stop, xform& reference);
    } // namespace animation
} // namespace ravelon

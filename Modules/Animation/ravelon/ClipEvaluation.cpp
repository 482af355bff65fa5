/*
 * Turns a clip's normalized play time into sampled curve values, human poses and per-frame root
 * motion, and mixes the resulting motion records by weight. PrecomputeClipStartStop fills the
 * start and stop data held in the clip constant, so it has to run before PrecomputeClipAverages
 * and the root motion functions that read them. In a frame, EvaluateClip and
 * EvaluateClipAtPreviousTime sample two value arrays, ComputeClipRootMotion derives a move and the
 * root's place inside the motion frame, and EvaluateClipHumanPose can take that place as its root.
 * Mixing goes pairwise through MotionOutputBlend, or as MotionOutputClear, repeated
 * MotionOutputAddMul, then MotionOutputFinish with the summed weight.
 */
#include "Modules/Animation/ravelon/ClipEvaluation.h"

#include "Modules/Animation/ravelon/Clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            constexpr float kPi = 3.14159265358979323846f;

            // a + w (b - a) on three components; the fourth is kept from a.
            float3 Lerp3(const float3& a, const float3& b, float w)
            {
                float3 r = a + (b - a) * w;
                r.w = a.w;
                return r;
            }
            float4 Lerp4(const float4& a, const float4& b, float w)
            {
                return a + (b - a) * w;
            }
            // Normalized lerp along the shorter arc. q and -q are the same rotation, so s is
            // negated when the dot is below zero; without that the blend would swing the long way
            // round and could pass close to a zero quaternion.
            float4 BlendRotation(const float4& d, const float4& s, float w)
            {
                const float4 target = Dot4(d, s) < 0.0f ? -s : s;
                return NormalizeOrIdentity(d + (target - d) * w);
            }
            // Adds a weighted quaternion without normalizing, since later sources still have to be
            // added at their own weight; FinishRotation normalizes the sum. The sign flip keeps
            // sources in the accumulator's hemisphere so that equal rotations stored with opposite
            // signs don't cancel. signbit also flips on a dot of negative zero, which a plain
            // comparison with zero would not.
            float4 AddRotation(const float4& accumulator, const float4& s, float w)
            {
                const float4 target = std::signbit(Dot4(accumulator, s)) ? -s : s;
                return accumulator + target * w;
            }

            // m_HorizontalWeight and m_DeltaTime are not part of the root group:
            // MotionOutputCopyMasked copies the first separately for masked outputs, and the
            // second stays the destination's own.
            void CopyRoot(MotionOutput& d, const MotionOutput& s)
            {
                d.m_DeltaPosition = s.m_DeltaPosition;
                d.m_DeltaRotation = s.m_DeltaRotation;
                d.m_GravityWeight = s.m_GravityWeight;
                d.m_RootX = s.m_RootX;
                d.m_TargetX = s.m_TargetX;
            }
            void CopyLeft(MotionOutput& d, const MotionOutput& s)
            {
                d.m_LeftFootX = s.m_LeftFootX;
                d.m_LeftFootDeltaX = s.m_LeftFootDeltaX;
                d.m_LeftFootSpeed = s.m_LeftFootSpeed;
                d.m_LeftFootAngularSpeed = s.m_LeftFootAngularSpeed;
            }
            void CopyRight(MotionOutput& d, const MotionOutput& s)
            {
                d.m_RightFootX = s.m_RightFootX;
                d.m_RightFootDeltaX = s.m_RightFootDeltaX;
                d.m_RightFootSpeed = s.m_RightFootSpeed;
                d.m_RightFootAngularSpeed = s.m_RightFootAngularSpeed;
            }

            void BlendXform(xform& d, const xform& s, float w)
            {
                d.t = Lerp3(d.t, s.t, w);
                d.q = BlendRotation(d.q, s.q, w);
                d.s = Lerp3(d.s, s.s, w);
            }

            // Scale is left out of the sum, so the accumulator has to start with the scale it
            // should end with; MotionOutputClear sets it to one for that reason.
            void AddXform(xform& d, const xform& s, float w)
            {
                d.t = d.t + s.t * w;
                d.q = AddRotation(d.q, s.q, w);
            }

            // Fills the missing weight with the identity rotation, whose only nonzero component is
            // w. With weights summing to 0.75 the remainder is 0.25, so 0.25 is added to w and the
            // result leans a quarter towards no rotation. With a remainder of 0 the sum is just
            // normalized.
            float4 FinishRotation(const float4& q, float remainder)
            {
                return NormalizeOrIdentity(q + float4(0, 0, 0, remainder));
            }

            // Builds a rotation about the y axis from degrees. The angle is first wrapped to
            // within half a turn: 270 degrees becomes -90, half of that is -45, giving y = -0.707
            // and w = 0.707.
            float4 OrientationOffset(float degrees)
            {
                float radians = degrees * 0.017453292f;
                radians = std::remainder(radians, 2.0f * kPi);
                // The limit lies just under pi / 2, so the cosine, and with it w, stays above zero
                // even for an offset of exactly 180 degrees.
                const float half = std::clamp(radians * 0.5f, -1.5707954f, 1.5707954f);
                return NormalizeOrIdentity(float4(0, std::sin(half), 0, std::cos(half)));
            }

            // Moves a frame by the user offsets, then overwrites the baked channels with those of
            // the reference. The bakes come last so that a baked channel equals the reference
            // exactly, whatever the offset did to it. The rotation offset turns the frame's
            // heading but not its translation, which is only shifted.
            void ApplyRootOffsets(xform& frame, const float3& translationOffset, const float4& rotationOffset,
                                  const xform& reference, bool bakeOrientation, bool bakeHeight, bool bakeHorizontal)
            {
                frame.t = frame.t + translationOffset;
                frame.q = NormalizeOrIdentity(QuatMul(rotationOffset, frame.q));
                if (bakeOrientation)
                    frame.q = reference.q;
                if (bakeHeight)
                    frame.t.y = reference.t.y;
                if (bakeHorizontal)
                {
                    frame.t.x = reference.t.x;
                    frame.t.z = reference.t.z;
                }
            }

            // xform at normalized time u of a loop difference: t scaled, the rotation's vector
            // part scaled.
            xform ScaleLoopDifference(const xform& l, float u)
            {
                xform r;
                r.t = l.t * u;
                r.t.w = 0.0f;
                // Scaling x, y, z while keeping w scales the tangent of the half angle, not the
                // angle itself. For a 90 degree difference and u = 0.5 the tangent goes from 1 to
                // 0.5, which is about 53 degrees rather than 45. At u = 1 the whole difference
                // comes back, which is what closes the loop.
                r.q = NormalizeOrIdentity(float4(u * l.q.x, u * l.q.y, u * l.q.z, l.q.w));
                return r;
            }

            void ApplyLoopCorrection(xform& rootInMotion, const xform& scaled)
            {
                // Composes the scaled difference on the right, in the root's own space. The
                // translation has to be updated before the rotation below, because it is turned by
                // the uncorrected q.
                rootInMotion.t = rootInMotion.t + QuatRotate(rootInMotion.q, Mul(rootInMotion.s, scaled.t));
                rootInMotion.t.w = 0.0f;
                rootInMotion.q = NormalizeOrIdentity(QuatMul(rootInMotion.q, scaled.q));
            }

            // A negative index means that the clip has no curve for the value, so the caller's
            // neutral value is used instead. There is no upper check: a non-negative index has to
            // lie inside the array.
            float ReadValue(const float* values, int32_t index, float missing)
            {
                return index >= 0 ? values[index] : missing;
            }

            // Reads seven consecutive built-in entries starting at b: three for translation, four
            // for rotation. Missing entries give 0, except for the rotation's w, which gives 1, so
            // a transform without curves comes out as the identity. Scale has no entries and keeps
            // the xform default.
            template <class Read> xform BuiltinX(const ClipMuscleConstant& constant, int32_t b, Read read)
            {
                const int32_t* idx = constant.m_IndexArray + b;
                xform x;
                x.t = float3(read(idx[0], 0.0f), read(idx[1], 0.0f), read(idx[2], 0.0f), 0.0f);
                x.q = NormalizeOrIdentity(
                    float4(read(idx[3], 0.0f), read(idx[4], 0.0f), read(idx[5], 0.0f), read(idx[6], 1.0f)));
                return x;
            }

            // Reads a human pose through `read` (built-in index, value when missing).
            template <class Read>
            void ReadHumanPose(const ClipMuscleConstant& constant, Read read, human::HumanPose& pose)
            {
                auto value = [&](int32_t builtin, float missing)
                { return read(constant.m_IndexArray[builtin], missing); };
                // Copies translation and rotation one by one so that the target's existing scale
                // survives; for the root it is set explicitly below.
                auto readX = [&](int32_t b, xform& x)
                {
                    const xform built = BuiltinX(constant, b, read);
                    x.t = built.t;
                    x.q = built.q;
                };
                readX(kRootBindingStart, pose.m_RootX);
                pose.m_RootX.s = float3(1, 1, 1, 1);
                for (int32_t g = 0; g < human::kGoalCount; ++g)
                    readX(kHumanBindingStart + g * 7, pose.m_GoalArray[g].m_X);
                // The built-in entries are consecutive blocks: goals at seven values apiece,
                // muscles, left hand, right hand, then translation degrees of freedom at three
                // apiece. Each block's start is computed from the end of the one before, so a
                // changed count or order shifts everything after it and has to match the index
                // array.
                const int32_t muscles = kHumanBindingStart + human::kGoalCount * 7;
                for (int32_t i = 0; i < human::kMuscleCount; ++i)
                    pose.m_DoFArray[i] = value(muscles + i, 0.0f);
                const int32_t fingers = muscles + human::kMuscleCount;
                for (int32_t i = 0; i < human::kHandDoFCount; ++i)
                {
                    pose.m_LeftHandPose.m_DoFArray[i] = value(fingers + i, 0.0f);
                    pose.m_RightHandPose.m_DoFArray[i] = value(fingers + human::kHandDoFCount + i, 0.0f);
                }
                const int32_t tdof = fingers + 2 * human::kHandDoFCount;
                for (int32_t i = 0; i < human::kTDoFCount; ++i)
                    pose.m_TDoFArray[i] = float3(value(tdof + i * 3, 0.0f), value(tdof + i * 3 + 1, 0.0f),
                                                 value(tdof + i * 3 + 2, 0.0f), 0.0f);
            }

            // Owns a temporary clip memory and output for the precompute functions and releases
            // both when the scope ends, including on early returns. Creation can fail, so IsValid
            // has to be checked before either pointer is dereferenced.
            struct ScratchSampler
            {
                explicit ScratchSampler(const Clip& clip)
                    : allocator(kMemTempAlloc), memory(CreateClipMemory(clip, allocator)),
                      output(CreateClipOutput(clip, allocator))
                {
                }
                ~ScratchSampler()
                {
                    DestroyClipOutput(output, allocator);
                    DestroyClipMemory(memory, allocator);
                }
                // A copy would make two owners destroy the same memory and output.
                ScratchSampler(const ScratchSampler&) = delete;
                ScratchSampler& operator=(const ScratchSampler&) = delete;
                bool IsValid() const { return memory != nullptr && output != nullptr; }

                // The declaration order matters: members are initialized in this order, and both
                // pointers below are created from the allocator. It is also destroyed last, after
                // the destructor body has used it to release them.
                memory::HeapAllocator allocator;
                ClipMemory* memory;
                ClipOutput* output;
            };
        } // namespace

        void MotionOutputInit(MotionOutput& output)
        {
            output = MotionOutput();
        }

        // Restores the defaults but carries the gravity and horizontal weights over, unlike
        // MotionOutputInit, which resets them as well. Both weights have to be read before the
        // copy overwrites the record.
        void MotionOutputReset(MotionOutput& output)
        {
            // Every playable resets its output once or twice a frame: one copy of a ready
            // record costs far less than building a fresh one each time.
            static const MotionOutput kReset;
            const float gravity = output.m_GravityWeight;
            const float horizontal = output.m_HorizontalWeight;
            // A raw byte copy needs MotionOutput to stay trivially copyable; a member that owns
            // memory would break it.
            std::memcpy(static_cast<void*>(&output), &kReset, sizeof(MotionOutput));
            output.m_GravityWeight = gravity;
            output.m_HorizontalWeight = horizontal;
        }

        // Prepares an output for MotionOutputAddMul. Rotations become zero quaternions, not
        // identities, because weighted rotations are summed onto them; until MotionOutputFinish
        // has run they are not usable rotations. Without withFeet, the foot, horizontal weight and
        // pivot fields keep their old values, which matches the unmasked path of the add and
        // finish functions.
        void MotionOutputClear(MotionOutput& output, bool withFeet)
        {
            output.m_DeltaPosition = float4(0, 0, 0, 0);
            output.m_DeltaRotation = float4(0, 0, 0, 0);
            output.m_GravityWeight = 0.0f;
            output.m_RootX.t = float3(0, 0, 0, 0);
            output.m_RootX.q = float4(0, 0, 0, 0);
            output.m_RootX.s = float3(1, 1, 1, 1);
            if (!withFeet)
                return;
            for (xform* x :
                 {&output.m_LeftFootX, &output.m_RightFootX, &output.m_LeftFootDeltaX, &output.m_RightFootDeltaX})
            {
                x->t = float3(0, 0, 0, 0);
                x->q = float4(0, 0, 0, 0);
                x->s = float3(1, 1, 1, 1);
            }
            output.m_HorizontalWeight = 0.0f;
            output.m_LeftFootSpeed = output.m_LeftFootAngularSpeed = 0.0f;
            output.m_RightFootSpeed = output.m_RightFootAngularSpeed = 0.0f;
            output.m_PivotActive = output.m_PivotScale = 0.0f;
        }

        // An unmasked copy takes the root group alone. A masked copy picks root and feet by their
        // mask bits, while the horizontal weight and pivot values come along whatever the bits
        // say. m_DeltaTime is not copied in either case.
        void MotionOutputCopyMasked(MotionOutput& destination, const MotionOutput& source, bool masked,
                                    const MotionMask& mask)
        {
            if (!masked || mask.m_Root)
                CopyRoot(destination, source);
            if (!masked)
                return;
            if (mask.m_LeftFoot)
                CopyLeft(destination, source);
            if (mask.m_RightFoot)
                CopyRight(destination, source);
            destination.m_HorizontalWeight = source.m_HorizontalWeight;
            destination.m_PivotActive = source.m_PivotActive;
            destination.m_PivotScale = source.m_PivotScale;
        }

        // Moves the destination towards the source by weight, with the same choice of groups as
        // MotionOutputCopyMasked. m_TargetX is not interpolated: it changes only when the weight
        // is high enough for the full copy.
        void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool masked,
                               const MotionMask& mask, float weight)
        {
            // Written as a negated comparison so that a NaN weight takes the full copy along with
            // weights of 1 and above, instead of spreading NaN through the fields below.
            if (!(weight < 1.0f))
            {
                MotionOutputCopyMasked(destination, source, masked, mask);
                return;
            }
            if (!masked || mask.m_Root)
            {
                destination.m_DeltaPosition = Lerp4(destination.m_DeltaPosition, source.m_DeltaPosition, weight);
                destination.m_DeltaRotation =
                    BlendRotation(destination.m_DeltaRotation, source.m_DeltaRotation, weight);
                destination.m_GravityWeight += (source.m_GravityWeight - destination.m_GravityWeight) * weight;
                BlendXform(destination.m_RootX, source.m_RootX, weight);
            }
            if (!masked)
                return;
            // Foot transforms are interpolated, but speeds take the larger of the two: speeds of
            // 0.2 and 1.0 give 1.0 even at weight 0.25. A moving foot in either source therefore
            // still counts as moving in the blend.
            auto blendFoot = [weight](xform& x, xform& delta, float& speed, float& angular, const xform& sx,
                                      const xform& sdelta, float sspeed, float sangular)
            {
                BlendXform(x, sx, weight);
                BlendXform(delta, sdelta, weight);
                speed = std::max(speed, sspeed);
                angular = std::max(angular, sangular);
            };
            if (mask.m_LeftFoot)
                blendFoot(destination.m_LeftFootX, destination.m_LeftFootDeltaX, destination.m_LeftFootSpeed,
                          destination.m_LeftFootAngularSpeed, source.m_LeftFootX, source.m_LeftFootDeltaX,
                          source.m_LeftFootSpeed, source.m_LeftFootAngularSpeed);
            if (mask.m_RightFoot)
                blendFoot(destination.m_RightFootX, destination.m_RightFootDeltaX, destination.m_RightFootSpeed,
                          destination.m_RightFootAngularSpeed, source.m_RightFootX, source.m_RightFootDeltaX,
                          source.m_RightFootSpeed, source.m_RightFootAngularSpeed);
            destination.m_HorizontalWeight += (source.m_HorizontalWeight - destination.m_HorizontalWeight) * weight;
            destination.m_PivotActive += (source.m_PivotActive - destination.m_PivotActive) * weight;
            destination.m_PivotScale += (source.m_PivotScale - destination.m_PivotScale) * weight;
        }

        // Adds one weighted source to an accumulator prepared by MotionOutputClear. Nothing is
        // normalized here, so the results are meaningful only after MotionOutputFinish gets the
        // sum of the weights used. Foot speeds take the maximum and ignore the weight.
        void MotionOutputAddMul(MotionOutput& accumulator, const MotionOutput& source, bool masked,
                                const MotionMask& mask, float weight)
        {
            if (!masked || mask.m_Root)
            {
                accumulator.m_DeltaPosition = accumulator.m_DeltaPosition + source.m_DeltaPosition * weight;
                accumulator.m_DeltaRotation = AddRotation(accumulator.m_DeltaRotation, source.m_DeltaRotation, weight);
                accumulator.m_GravityWeight += source.m_GravityWeight * weight;
                AddXform(accumulator.m_RootX, source.m_RootX, weight);
            }
            if (!masked)
                return;
            if (mask.m_LeftFoot)
            {
                AddXform(accumulator.m_LeftFootX, source.m_LeftFootX, weight);
                AddXform(accumulator.m_LeftFootDeltaX, source.m_LeftFootDeltaX, weight);
                accumulator.m_LeftFootSpeed = std::max(accumulator.m_LeftFootSpeed, source.m_LeftFootSpeed);
                accumulator.m_LeftFootAngularSpeed =
                    std::max(accumulator.m_LeftFootAngularSpeed, source.m_LeftFootAngularSpeed);
            }
            if (mask.m_RightFoot)
            {
                AddXform(accumulator.m_RightFootX, source.m_RightFootX, weight);
                AddXform(accumulator.m_RightFootDeltaX, source.m_RightFootDeltaX, weight);
                accumulator.m_RightFootSpeed = std::max(accumulator.m_RightFootSpeed, source.m_RightFootSpeed);
                accumulator.m_RightFootAngularSpeed =
                    std::max(accumulator.m_RightFootAngularSpeed, source.m_RightFootAngularSpeed);
            }
            accumulator.m_HorizontalWeight += source.m_HorizontalWeight * weight;
            accumulator.m_PivotActive += source.m_PivotActive * weight;
            accumulator.m_PivotScale += source.m_PivotScale * weight;
        }

        // Closes a weighted sum. Rotations are padded with identity for the missing weight, scalar
        // weights are divided by the total, and positions are left as summed. With one source at
        // weight 0.5, the move is half as long and the rotation is part way to identity, but a
        // gravity weight of 1 comes back as 0.5 / 0.5 = 1.
        void MotionOutputFinish(MotionOutput& output, bool masked, const MotionMask& mask, float totalWeight)
        {
            // A total above 1 gives a remainder of 0, so no negative identity is added. A total of
            // 0 gives 1, which turns the cleared zero quaternions into identities.
            const float remainder = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
            if (!masked || mask.m_Root)
            {
                output.m_DeltaRotation = FinishRotation(output.m_DeltaRotation, remainder);
                output.m_RootX.q = FinishRotation(output.m_RootX.q, remainder);
                // With a total of 0 there is nothing to average, and dividing would produce NaN.
                if (totalWeight > 0.0f)
                    output.m_GravityWeight /= totalWeight;
            }
            if (!masked)
                return;
            if (mask.m_LeftFoot)
            {
                output.m_LeftFootX.q = FinishRotation(output.m_LeftFootX.q, remainder);
                output.m_LeftFootDeltaX.q = FinishRotation(output.m_LeftFootDeltaX.q, remainder);
            }
            if (mask.m_RightFoot)
            {
                output.m_RightFootX.q = FinishRotation(output.m_RightFootX.q, remainder);
                output.m_RightFootDeltaX.q = FinishRotation(output.m_RightFootDeltaX.q, remainder);
            }
            if (totalWeight > 0.0f)
            {
                output.m_HorizontalWeight /= totalWeight;
                output.m_PivotActive /= totalWeight;
                output.m_PivotScale /= totalWeight;
            }
        }

        xform MotionOutputGetDeltaX(const MotionOutput& output)
        {
            xform x;
            x.t = ToFloat3(output.m_DeltaPosition);
            x.q = output.m_DeltaRotation;
            return x;
        }

        // Foot move per second. Zero, negative and NaN time steps give zero, whereas
        // MotionOutputGetVelocity divides by negative steps too and rejects only zero.
        float3 MotionOutputGetFootVelocity(const MotionOutput& output, bool left)
        {
            if (!(output.m_DeltaTime > 0.0f))
                return float3(0, 0, 0, 0);
            const float3& moved = left ? output.m_LeftFootDeltaX.t : output.m_RightFootDeltaX.t;
            return float3(moved.x, moved.y, moved.z, 0.0f) * (1.0f / output.m_DeltaTime);
        }

        // m_DeltaTime is 0 when the clip's speed is 0 or its time did not change, so the division
        // is skipped then. A negative step is used as it is, which flips the direction of the
        // stored move.
        float4 MotionOutputGetVelocity(const MotionOutput& output)
        {
            if (output.m_DeltaTime == 0.0f)
                return float4(0, 0, 0, 0);
            return output.m_DeltaPosition * (1.0f / output.m_DeltaTime);
        }

        // Turns the delta rotation into axis times angle per second, in radians. A turn of 90
        // degrees about y in 0.5 s has y = 0.7071 and a half angle of pi / 4, so the factor is
        // about 4.443 and the result is about 3.1416 about y.
        float4 MotionOutputGetAngularVelocity(const MotionOutput& output)
        {
            if (output.m_DeltaTime == 0.0f)
                return float4(0, 0, 0, 0);
            const float4 q = NormalizeOrIdentity(output.m_DeltaRotation);
            const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            // Without rotation there is no axis, and the division by s below would fail.
            if (s == 0.0f)
                return float4(0, 0, 0, 0);
            // The cosine is rebuilt from the sine, with the max guarding against s * s rounding
            // above 1. It is not negative, so the half angle stays within 0 to pi / 2 and the turn
            // within half a revolution.
            const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
            const float half = std::atan2(s, c);
            const float factor = 2.0f * half / s / output.m_DeltaTime;
            return float4(q.x * factor, q.y * factor, q.z * factor, 0.0f);
        }

        // Maps play time, counted in clip lengths, to seconds inside the clip. Looping with time
        // 2.25, offset 0.5, start 1 and stop 3 gives 2.75: two whole cycles, normalized time 0.75,
        // and 1 + 2 * 0.75 = 2.5 seconds. The cycle offset has no effect without looping. Callers
        // that need matching samples have to pass identical arguments.
        float ComputeClipTime(bool loop, float& outNormalizedTime, float& outCycles, bool negative, float time,
                              float start, float stop, float cycleOffset, float speed, float frameRate)
        {
            const float length = stop - start;
            const float shifted = time + cycleOffset;
            // Truncation rounds towards zero, so a negative time leaves a negative fraction. The
            // negative flag shifts it back into the clip: -0.25 has fraction -0.25 and becomes
            // 0.75, with a cycle count of zero.
            const float whole = std::trunc(shifted);
            const float fraction = shifted - whole;
            float n;
            if (loop)
            {
                n = fraction;
                outCycles = whole;
                if (negative)
                    n += 1.0f;
            }
            else
            {
                n = std::clamp(time, 0.0f, 1.0f);
                outCycles = 0.0f;
            }
            // A reversed clip reads from its end: 0.25 becomes 0.75. outCycles is not reversed,
            // which is why CycleDelta needs the speed as well. signbit also treats a speed of
            // negative zero as reversed.
            if (std::signbit(speed))
                n = 1.0f - n;
            float seconds = start + length * n;
            // Snaps to whole frames when a rate is given: at 30 frames per second, 0.51 s is frame
            // 15.3, rounds to 15 and gives 0.5 s. The normalized time is recomputed from the
            // snapped seconds so that loop corrections fit the sample actually read. It is clamped
            // because rounding can step past either end; the returned seconds are not. The length
            // test also avoids dividing by zero.
            if (frameRate > 0.0f && length > 0.0f)
            {
                seconds = std::round(seconds * frameRate) / frameRate;
                outNormalizedTime = std::clamp((seconds - start) / length, 0.0f, 1.0f);
            }
            else
                outNormalizedTime = n;
            return seconds;
        }

        xform GetClipX(const ClipMuscleConstant& constant, const float* values, int32_t builtinIndex)
        {
            return BuiltinX(constant, builtinIndex,
                            [values](int32_t i, float missing) { return ReadValue(values, i, missing); });
        }

        // Reads the values stored at the clip's start time, so PrecomputeClipStartStop has to have
        // filled the delta table. A curve beyond the table counts as missing and gives the
        // identity's value.
        xform GetClipStartX(const ClipMuscleConstant& constant, int32_t builtinIndex)
        {
            const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
            const uint32_t count = constant.m_ValueArrayDeltaCount;
            return BuiltinX(constant, builtinIndex,
                            [deltas, count](int32_t i, float missing)
                            { return i >= 0 && uint32_t(i) < count ? deltas[i].m_Start : missing; });
        }

        xform GetClipStopX(const ClipMuscleConstant& constant, int32_t builtinIndex)
        {
            const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
            const uint32_t count = constant.m_ValueArrayDeltaCount;
            return BuiltinX(constant, builtinIndex,
                            [deltas, count](int32_t i, float missing)
                            { return i >= 0 && uint32_t(i) < count ? deltas[i].m_Stop : missing; });
        }

        namespace
        {
            // A human clip whose height comes from its feet: each motion frame stands as low as
            // the lower of its root and its two feet (the goals are in the root's space), so the
            // vertical move follows whatever is lowest. The stop frame's feet are those of the
            // stop pose: the start feet taken back by the start-to-stop difference.
            void LowerFramesToFeet(const ClipMuscleConstant& constant, const float* previousValues,
                                   const float* currentValues, const xform& previousRoot, const xform& currentRoot,
                                   xform& previousFrame, xform& currentFrame, xform& startFrame, xform& stopFrame)
            {
                const int32_t goals[2] = {kHumanBindingStart + human::kLeftFootGoal * 7,
                                          kHumanBindingStart + human::kRightFootGoal * 7};
                // Both scales are reset to one so that a scaled root does not stretch the foot's
                // height.
                const auto footHeight = [](const xform& parent, const xform& goal)
                { return XformMul(XformWithUnitScale(parent), XformWithUnitScale(goal)).t.y; };
                // Can only lower a frame: a root at 1.0 with feet at 0.1 and 0.3 ends at 0.1,
                // while a root already below both feet keeps its height.
                const auto lower = [](xform& frame, float a, float b)
                { frame.t.y = std::min(frame.t.y, std::min(a, b)); };
                lower(previousFrame, footHeight(previousRoot, GetClipX(constant, previousValues, goals[0])),
                      footHeight(previousRoot, GetClipX(constant, previousValues, goals[1])));
                lower(currentFrame, footHeight(currentRoot, GetClipX(constant, currentValues, goals[0])),
                      footHeight(currentRoot, GetClipX(constant, currentValues, goals[1])));
                lower(startFrame, footHeight(constant.m_StartX, constant.m_LeftFootStartX),
                      footHeight(constant.m_StartX, constant.m_RightFootStartX));
                const auto stopFoot = [&constant](const xform& startFoot, int32_t goal)
                {
                    // XformInvMul with a default xform as its second argument yields the plain
                    // inverse, here of the stored start and stop foot difference.
                    const xform back =
                        XformInvMul(XformWithUnitScale(constant.m_DeltaPose.m_GoalArray[goal].m_X), xform());
                    return XformMul(XformWithUnitScale(startFoot), back);
                };
                lower(stopFrame,
                      footHeight(constant.m_StopX, stopFoot(constant.m_LeftFootStartX, human::kLeftFootGoal)),
                      footHeight(constant.m_StopX, stopFoot(constant.m_RightFootStartX, human::kRightFootGoal)));
            }
        } // namespace

        // Goals come out as the curves store them, in the root's space; EvaluateClipHumanPose
        // later multiplies them by the root.
        void ValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose)
        {
            ReadHumanPose(
                constant, [values](int32_t i, float missing) { return ReadValue(values, i, missing); }, pose);
        }

        void DeltaStartToHumanPose(const ClipMuscleConstant& constant, human::HumanPose& pose)
        {
            const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
            const uint32_t count = constant.m_ValueArrayDeltaCount;
            ReadHumanPose(
                constant,
                [deltas, count](int32_t i, float missing)
                { return i >= 0 && uint32_t(i) < count ? deltas[i].m_Start : missing; },
                pose);
        }

        // Samples the clip at both ends and stores the values, the root transforms and, for a
        // human clip, the pose difference used for loop correction. With no clip, or if scratch
        // memory can't be created, it returns with the constant unchanged.
        void PrecomputeClipStartStop(ClipMuscleConstant& constant, bool human)
        {
            const Clip* clip = constant.m_Clip.Get();
            if (clip == nullptr)
                return;
            // Two samplers, because both sets of values are needed side by side below and a second
            // sample into one output would replace the first.
            ScratchSampler a(*clip);
            ScratchSampler b(*clip);
            if (!a.IsValid() || !b.IsValid())
                return;
            SampleClip(*clip, constant.m_StartTime, *a.memory, *a.output);
            SampleClip(*clip, constant.m_StopTime, *b.memory, *b.output);
            // The delta table and the clip can hold different numbers of curves; the smaller count
            // keeps both the reads and the writes in range.
            const uint32_t count = std::min(constant.m_ValueArrayDeltaCount, ClipCurveCount(*clip));
            const float* va = a.output->m_Values.Get();
            const float* vb = b.output->m_Values.Get();
            for (uint32_t i = 0; i < count; ++i)
            {
                constant.m_ValueArrayDelta[i].m_Start = va[i];
                constant.m_ValueArrayDelta[i].m_Stop = vb[i];
            }
            constant.m_StartX = GetClipX(constant, va, kRootBindingStart);
            constant.m_StopX = GetClipX(constant, vb, kRootBindingStart);
            if (!human)
                return;
            human::HumanPose start, stop;
            ValuesToHumanPose(constant, va, start);
            ValuesToHumanPose(constant, vb, stop);
            // The difference leads from stop back to start, so adding it in full at the end of a
            // cycle returns the pose to its beginning. A muscle at 0.2 at the start and 0.5 at the
            // stop has -0.3: half way through, -0.15 is added, and at the end 0.5 - 0.3 gives 0.2.
            human::HumanPoseSub(constant.m_DeltaPose, start, stop);
            constant.m_LeftFootStartX = start.m_GoalArray[human::kLeftFootGoal].m_X;
            constant.m_RightFootStartX = start.m_GoalArray[human::kRightFootGoal].m_X;
        }

        // Builds the final pose from values already sampled by EvaluateClip with the same input
        // and loop flag. The order is fixed: loop correction in the clip's own space, then
        // mirroring, then the root, then the goals. Pass rootInMotion when root motion is
        // extracted, or null to keep the root from the curves.
        void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                                   const xform* rootInMotion, human::HumanPose& pose, bool loop)
        {
            float normalized = 0.0f, cycles = 0.0f;
            // Repeats the call made by EvaluateClip just to get the normalized time that belongs
            // to the values; the returned seconds are not needed.
            ComputeClipTime(loop, normalized, cycles, input.m_Time < 0.0f, input.m_Time, constant.m_StartTime,
                            constant.m_StopTime, constant.m_CycleOffset + input.m_CycleOffset, input.m_Speed,
                            input.m_FrameRate);
            // Mirroring on the clip and on the input cancel each other out, so the pose is
            // mirrored only when exactly one of them is set.
            const bool mirrored = constant.m_Mirror != input.m_Mirror;
            ValuesToHumanPose(constant, values, pose);
            if (loop && constant.m_LoopBlend)
            {
                human::HumanPose correction;
                human::HumanPoseScale(correction, constant.m_DeltaPose, normalized);
                human::HumanPoseAdd(pose, pose, correction);
            }
            if (mirrored)
                human::HumanPoseMirror(pose);
            // Comes after the mirroring because ComputeClipRootMotion has already mirrored the
            // root it returns; the other way round it would be mirrored twice.
            if (rootInMotion != nullptr)
                pose.m_RootX = *rootInMotion;
            // Goals are relative to the root up to here. Multiplying them last lets them follow
            // the root that was finally chosen, extracted or not.
            for (human::HumanGoal& goal : pose.m_GoalArray)
                goal.m_X = XformMul(pose.m_RootX, goal.m_X);
        }

        // Keeps just the turn about the y axis. The rotated up vector is brought back to y by the
        // shortest swing, and what remains of q is heading. The result is a unit quaternion with x
        // and z at zero; a pure yaw passes through unchanged.
        float4 YawProjection(const float4& q)
        {
            const float3 up = QuatRotate(q, float3(0, 1, 0, 0));
            const float3 y{0, 1, 0, 0};
            const float3 axis = Cross(up, y);
            const float length = std::sqrt(Dot3(up, up));
            // Cross product as the vector part and dot plus length as w give, once normalized, the
            // rotation from up to y without trigonometry. If up points straight down, all four are
            // zero and the identity is used.
            const float4 a = NormalizeOrIdentity(float4(axis.x, axis.y, axis.z, Dot3(up, y) + length));
            const float4 r = QuatMul(a, q);
            const float lengthSq = r.y * r.y + r.w * r.w;
            // Upside-down orientations can leave neither y nor w, as with half a turn about x, so
            // no heading can be told and the identity is returned. The negated test sends NaN the
            // same way.
            if (!(lengthSq > 1e-30f))
                return kQuaternionIdentity;
            const float inv = 1.0f / std::sqrt(lengthSq);
            return float4(0, r.y * inv, 0, r.w * inv);
        }

        // Applies d n times. Each step moves along the heading reached so far: a move of 1 along z
        // with a 90 degree turn about y, taken twice, ends at (1, 0, 1) turned by 180 degrees. A
        // count of zero or less gives the identity. The cost grows with n.
        xform RepeatXform(const xform& d, int32_t n)
        {
            xform r;
            if (n <= 0)
                return r;
            float4 power = kQuaternionIdentity;
            float3 t{0, 0, 0, 0};
            for (int32_t k = 0; k < n; ++k)
            {
                t = t + QuatRotate(power, d.t);
                power = QuatMul(power, d.q);
            }
            r.t = t;
            r.t.w = 0.0f;
            r.q = power;
            return r;
        }

        // Carries a transform across whole loop cycles, so motion goes on instead of jumping back
        // at the wrap. With start at x = 0 and stop at x = 2, a transform at 0.5 becomes 2.5 for
        // one cycle and -1.5 for minus one.
        xform CycleDelta(const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed)
        {
            if (cycles == 0)
                return x;
            // A clip played backwards runs from stop to start, and so does a negative cycle count.
            // When both hold they cancel out, and the displacement is again from start to stop.
            const bool reverse = (speed < 0.0f) != (cycles < 0);
            const xform& from = reverse ? stop : start;
            const xform& to = reverse ? start : stop;
            // to * inverse(from): the displacement of one whole cycle.
            xform inverseFrom = XformInvMul(from, xform());
            const xform d = XformMul(to, inverseFrom);
            // The displacement goes on the left, because it is expressed in the space that start,
            // stop and x share.
            return XformMul(RepeatXform(d, cycles < 0 ? -cycles : cycles), x);
        }

        // Estimates the clip's mean linear and angular speed from sampleCount equal steps. It
        // reads m_StartX, so PrecomputeClipStartStop has to run first. The constant stays
        // unchanged when there is no clip, no samples are asked for, or scratch memory can't be
        // created.
        void PrecomputeClipAverages(ClipMuscleConstant& constant, int sampleCount)
        {
            const Clip* clip = constant.m_Clip.Get();
            if (clip == nullptr || sampleCount <= 0)
                return;
            ScratchSampler sampler(*clip);
            if (!sampler.IsValid())
                return;
            const bool motion = HasMotionCurves(constant);
            float4 rotationOffset = OrientationOffset(constant.m_OrientationOffsetY);
            if (constant.m_KeepOriginalOrientation)
                rotationOffset = QuatMul(rotationOffset, QuatConj(constant.m_StartX.q));
            const float step = (constant.m_StopTime - constant.m_StartTime) / float(sampleCount);
            float3 velocity{0, 0, 0, 0};
            float angle = 0.0f;
            xform previous;
            // sampleCount steps need one more sample, hence the inclusive end; the first sample
            // only sets the previous frame.
            for (int i = 0; i <= sampleCount; ++i)
            {
                SampleClip(*clip, constant.m_StartTime + float(i) * step, *sampler.memory, *sampler.output);
                const float* values = sampler.output->m_Values.Get();
                xform frame;
                if (motion)
                    frame = GetClipX(constant, values, kMotionBindingStart);
                else
                {
                    frame = GetClipX(constant, values, kRootBindingStart);
                    // With the orientation baked, the start heading is used for each sample. The
                    // heading then does not change and the angular speed comes out as zero.
                    const float4 heading =
                        YawProjection(constant.m_LoopBlendOrientation ? constant.m_StartX.q : frame.q);
                    frame.q = QuatMul(rotationOffset, heading);
                }
                // The step is zero when start and stop times coincide; skipping the body avoids
                // the divisions, and both averages end as zero.
                if (i > 0 && step != 0.0f)
                {
                    // The move is taken in the previous frame's space, so velocity is measured
                    // along the current heading. A clip that walks in a circle still averages to
                    // its forward speed rather than to nothing.
                    xform d = XformInvMul(previous, frame);
                    if (constant.m_Mirror)
                    {
                        d.t.x = -d.t.x;
                        d.q.y = -d.q.y;
                        d.q.z = -d.q.z;
                    }
                    velocity = velocity + d.t * (1.0f / step);
                    // Keeps w off zero with its sign intact. The ratio y / w is the same for q and
                    // -q, so the quaternion's sign does not change the angle added below.
                    const float w = std::fabs(d.q.w) < 1e-6f ? std::copysign(1e-6f, d.q.w) : d.q.w;
                    angle += 2.0f * std::atan(d.q.y / w) / step;
                }
                previous = frame;
            }
            constant.m_AverageAngularSpeed = angle / float(sampleCount);
            velocity = velocity * (1.0f / float(sampleCount));
            // Horizontal motion baked into the pose does not move the root, so it must not show up
            // in the average speed; the same goes for height below.
            if (constant.m_LoopBlendPositionXZ)
            {
                velocity.x = 0.0f;
                velocity.z = 0.0f;
            }
            if (constant.m_LoopBlendPositionY)
                velocity.y = 0.0f;
            velocity.w = 0.0f;
            constant.m_AverageSpeed = velocity;
        }

        // Samples the clip at the current time and returns the normalized time used. Without a
        // clip the output is untouched, but the time is still computed.
        float EvaluateClip(const ClipMuscleConstant& constant, const ClipInput& input, ClipMemory& memory,
                           ClipOutput& output, bool loop)
        {
            const Clip* clip = constant.m_Clip.Get();
            float normalized = 0.0f, cycles = 0.0f;
            const float seconds = ComputeClipTime(
                loop, normalized, cycles, input.m_Time < 0.0f, input.m_Time, constant.m_StartTime, constant.m_StopTime,
                constant.m_CycleOffset + input.m_CycleOffset, input.m_Speed, input.m_FrameRate);
            if (clip != nullptr)
                SampleClip(*clip, seconds, memory, output);
            return normalized;
        }

        // Produces the previousValues that ComputeClipRootMotion expects. The negative flag comes
        // from the current time, as it does there, so the values sampled here and the previous
        // normalized time computed there agree.
        float EvaluateClipAtPreviousTime(const ClipMuscleConstant& constant, const ClipInput& input, ClipMemory& memory,
                                         ClipOutput& output, bool loop)
        {
            ClipInput previous = input;
            previous.m_Time = input.m_PreviousTime;
            const Clip* clip = constant.m_Clip.Get();
            float normalized = 0.0f, cycles = 0.0f;
            const float seconds = ComputeClipTime(
                loop, normalized, cycles, input.m_Time < 0.0f, previous.m_Time, constant.m_StartTime,
                constant.m_StopTime, constant.m_CycleOffset + input.m_CycleOffset, input.m_Speed, input.m_FrameRate);
            if (clip != nullptr)
                SampleClip(*clip, seconds, memory, output);
            return normalized;
        }

        namespace
        {
            // How fast each foot moved over the clip's own step: the length of its move, and of
            // its turn as the three angles 2 atan(q.xyz / w) (w kept off zero). A clip played
            // backwards steps back in time but its feet still move at a speed of 0 or more.
            void SetFootSpeeds(MotionOutput& output)
            {
                const float dt = std::fabs(output.m_DeltaTime);
                auto speeds = [dt](const xform& moved, float& speed, float& angular)
                {
                    // Covers a zero or NaN time step, for which no speed can be computed.
                    if (!(dt > 0.0f))
                    {
                        speed = angular = 0.0f;
                        return;
                    }
                    const float3& t = moved.t;
                    const float4& q = moved.q;
                    // The sign of the replacement doesn't matter here, since the three angles are
                    // squared below.
                    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
                    const float ax = 2.0f * std::atan(q.x / w), ay = 2.0f * std::atan(q.y / w),
                                az = 2.0f * std::atan(q.z / w);
                    speed = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) / dt;
                    angular = std::sqrt(ax * ax + ay * ay + az * az) / dt;
                };
                speeds(output.m_LeftFootDeltaX, output.m_LeftFootSpeed, output.m_LeftFootAngularSpeed);
                speeds(output.m_RightFootDeltaX, output.m_RightFootSpeed, output.m_RightFootAngularSpeed);
            }
        } // namespace

        // Splits the clip's root into a motion frame, whose change moves the object, and the
        // root's place inside that frame, which stays in the pose. previousValues and
        // currentValues have to be sampled with this same input and loop setting. Output and state
        // are reset first, so a clip without usable curves yields no motion rather than leftovers
        // from the last frame.
        void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                   const float* previousValues, const float* currentValues, MotionOutput& output,
                                   RootMotionState& state, uint32_t flags)
        {
            const bool ignore = (flags & kRootMotionIgnoreCurves) != 0;
            const bool motion = !ignore && HasMotionCurves(constant);
            const bool root = !ignore && HasRootCurves(constant);
            MotionOutputInit(output);
            state = RootMotionState();
            if (!motion && !root)
                return;
            // The loop setting is a whole byte packed into the flags; a nonzero value in it means
            // looping.
            const bool loop = ((flags >> kRootMotionLoopShift) & 0xFF) != 0;
            const bool negative = input.m_Time < 0.0f;
            const float offset = constant.m_CycleOffset + input.m_CycleOffset;
            float currentNormalized = 0, currentCycles = 0, previousNormalized = 0, previousCycles = 0;
            ComputeClipTime(loop, currentNormalized, currentCycles, negative, input.m_Time, constant.m_StartTime,
                            constant.m_StopTime, offset, input.m_Speed, input.m_FrameRate);
            ComputeClipTime(loop, previousNormalized, previousCycles, negative, input.m_PreviousTime,
                            constant.m_StartTime, constant.m_StopTime, offset, input.m_Speed, input.m_FrameRate);

            const xform previousRoot = GetClipX(constant, previousValues, kRootBindingStart);
            const xform currentRoot = GetClipX(constant, currentValues, kRootBindingStart);

            xform previousFrame, currentFrame, startFrame, stopFrame;
            // Motion curves take precedence and are used as authored, without offsets or baking.
            // Otherwise the frame is derived from the body root in the branch below.
            if (motion)
            {
                previousFrame = GetClipX(constant, previousValues, kMotionBindingStart);
                currentFrame = GetClipX(constant, currentValues, kMotionBindingStart);
                startFrame = GetClipStartX(constant, kMotionBindingStart);
                stopFrame = GetClipStopX(constant, kMotionBindingStart);
            }
            else
            {
                previousFrame = previousRoot;
                currentFrame = currentRoot;
                startFrame = GetClipStartX(constant, kRootBindingStart);
                stopFrame = GetClipStopX(constant, kRootBindingStart);
                // Keeps the heading alone, so the body's lean and roll stay in the pose through
                // rootInMotion instead of tilting the object.
                for (xform* frame : {&previousFrame, &currentFrame, &startFrame, &stopFrame})
                    frame->q = YawProjection(frame->q);
                // Has to come before the offsets: foot heights are measured from the raw roots,
                // and the vertical offset below starts from the lowered start frame.
                if ((flags & kRootMotionHuman) != 0 && constant.m_HeightFromFeet)
                    LowerFramesToFeet(constant, previousValues, currentValues, previousRoot, currentRoot, previousFrame,
                                      currentFrame, startFrame, stopFrame);
                // Subtracting the start height makes the motion begin at m_Level: with a start at
                // 0.9 and a level of 0.1 the offset is -0.8, which puts the start at 0.1.
                float3 translationOffset{0, constant.m_Level, 0, 0};
                if (constant.m_KeepOriginalPositionY)
                    translationOffset.y -= startFrame.t.y;
                if (constant.m_KeepOriginalPositionXZ)
                {
                    translationOffset.x -= startFrame.t.x;
                    translationOffset.z -= startFrame.t.z;
                }
                float4 rotationOffset = OrientationOffset(constant.m_OrientationOffsetY);
                if (constant.m_KeepOriginalOrientation)
                    rotationOffset = QuatMul(rotationOffset, QuatConj(startFrame.q));
                // The start frame is its own reference, so a raw copy is kept before the offsets.
                // With the horizontal bake it gets its raw x and z back, and the other frames then
                // take those from it.
                const xform originalStart = startFrame;
                ApplyRootOffsets(startFrame, translationOffset, rotationOffset, originalStart, false, false,
                                 constant.m_LoopBlendPositionXZ);
                // Runs after the start frame is final, since the other frames bake towards its
                // adjusted values.
                for (xform* frame : {&stopFrame, &previousFrame, &currentFrame})
                    ApplyRootOffsets(*frame, translationOffset, rotationOffset, startFrame,
                                     constant.m_LoopBlendOrientation, constant.m_LoopBlendPositionY,
                                     constant.m_LoopBlendPositionXZ);
                output.m_HorizontalWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
            }
            state.m_FromCurves = true;
            state.m_RelativeFromCurves = true;

            // Whatever the motion frame does not carry, such as tilt or a baked move, is left in
            // this relative transform and so remains visible in the pose.
            xform rootInMotion = XformInvMul(currentFrame, currentRoot);
            xform previousRootInMotion = XformInvMul(previousFrame, previousRoot);
            if (loop && constant.m_LoopBlend)
            {
                // s and e are the root's place in the frame at the start and at the stop, and l is
                // inverse(e) * s. Applied in full at the end of the cycle it gives e * l = s, so
                // the last pose meets the first; at normalized time 0 nothing needs correcting.
                const xform s = XformInvMul(startFrame, constant.m_StartX);
                const xform e = XformInvMul(stopFrame, constant.m_StopX);
                xform l;
                l.t = QuatRotate(QuatConj(e.q), s.t - e.t);
                l.t.w = 0.0f;
                l.q = QuatMul(QuatConj(e.q), s.q);
                if (currentNormalized != 0.0f)
                    ApplyLoopCorrection(rootInMotion, ScaleLoopDifference(l, currentNormalized));
                if (previousNormalized != 0.0f)
                    ApplyLoopCorrection(previousRootInMotion, ScaleLoopDifference(l, previousNormalized));
            }

            // Stays the identity for a non-looping clip whose time did not change. Past the end of
            // such a clip both times clamp to the same place, so its motion stops there too.
            xform delta;
            if (loop)
            {
                // Adds the cycles crossed this frame. Going from 0.9 to 1.1 in a clip that travels
                // 2 units evenly, the frame drops from 1.8 to 0.2; one cycle lifts it to 2.2, so
                // the move is 0.4 and not -1.6.
                const xform moved = CycleDelta(currentFrame, startFrame, stopFrame,
                                               int32_t(std::trunc(currentCycles - previousCycles)), input.m_Speed);
                delta = XformInvMul(previousFrame, moved);
            }
            else if (input.m_Time != input.m_PreviousTime)
                delta = XformInvMul(previousFrame, currentFrame);

            const float w = std::fabs(delta.q.w) < 1e-6f ? std::copysign(1e-6f, delta.q.w) : delta.q.w;
            // Dividing by w gives the tangent of the half angle per axis and removes the
            // quaternion's sign. Single axes can then be zeroed before the rotation is rebuilt
            // with w = 1: v.y = 1 alone becomes a 90 degree turn about y.
            float3 v{delta.q.x / w, delta.q.y / w, delta.q.z / w, 0};
            if (root && !motion)
            {
                // Channels baked into the pose must not move the object as well, so their share of
                // the delta is cleared. For a motion taken from the body root, pitch and roll are
                // dropped in the same way.
                if (constant.m_LoopBlendPositionY)
                    delta.t.y = 0.0f;
                if (constant.m_LoopBlendPositionXZ)
                {
                    delta.t.x = 0.0f;
                    delta.t.z = 0.0f;
                }
                v.x = 0.0f;
                v.z = 0.0f;
                if (constant.m_LoopBlendOrientation)
                    v.y = 0.0f;
            }
            delta.q = NormalizeOrIdentity(float4(v.x, v.y, v.z, 1.0f));

            // A mirrored human clip moves as its mirrored pose does: across the x axis.
            const bool mirrored = (flags & kRootMotionHuman) != 0 && constant.m_Mirror != input.m_Mirror;
            auto mirrorX = [](xform& x)
            {
                x.t.x = -x.t.x;
                x.q.y = -x.q.y;
                x.q.z = -x.q.z;
            };
            // A human clip's feet in the motion frame and their moves this frame: each foot goal
            // (its values are the body's, as the pose carries them) of the previous sample, taken
            // into the current frame through the frame's move, to the current one (a foot the
            // clip keeps planted moves by nothing). They carry the feet pivot.
            if ((flags & kRootMotionHuman) != 0)
            {
                // Computed before the mirroring below, while delta and both root places are still
                // in the clip's own space, like the goal curves.
                const int32_t goals[2] = {kHumanBindingStart + human::kLeftFootGoal * 7,
                                          kHumanBindingStart + human::kRightFootGoal * 7};
                xform* feet[2][2] = {{&output.m_LeftFootX, &output.m_LeftFootDeltaX},
                                     {&output.m_RightFootX, &output.m_RightFootDeltaX}};
                const int32_t deltaGoals[2] = {human::kLeftFootGoal, human::kRightFootGoal};
                for (int k = 0; k < 2; ++k)
                {
                    xform currentGoal = GetClipX(constant, currentValues, goals[k]);
                    xform previousGoal = GetClipX(constant, previousValues, goals[k]);
                    // With the loop-pose correction a foot, as the root, ends the cycle where it
                    // began: its start-to-stop difference spread over the cycle.
                    if (loop && constant.m_LoopBlend)
                    {
                        const xform& g = constant.m_DeltaPose.m_GoalArray[deltaGoals[k]].m_X;
                        if (currentNormalized != 0.0f)
                            currentGoal = XformMul(currentGoal, ScaleLoopDifference(g, currentNormalized));
                        if (previousNormalized != 0.0f)
                            previousGoal = XformMul(previousGoal, ScaleLoopDifference(g, previousNormalized));
                    }
                    const xform now = XformMul(rootInMotion, currentGoal);
                    // Places the previous foot where it would be in the current frame had it not
                    // moved in the world. If the body advances 0.4 along z and the foot was at
                    // 0.5, it is expected at 0.1; a planted foot is found exactly there, which
                    // gives a move of zero.
                    const xform before = XformInvMul(delta, XformMul(previousRootInMotion, previousGoal));
                    *feet[k][0] = now;
                    // The translation is compared in the motion frame's axes, the rotation in the
                    // foot's own space.
                    feet[k][1]->t = now.t - before.t;
                    feet[k][1]->t.w = 0.0f;
                    feet[k][1]->q = NormalizeOrIdentity(QuatMul(QuatConj(before.q), now.q));
                }
                output.m_PivotActive = 1.0f;
                output.m_PivotScale = 1.0f;
            }

            // Left and right swap places before being reflected, because the mirrored left foot is
            // the reflection of the right one.
            if (mirrored)
            {
                mirrorX(delta);
                mirrorX(rootInMotion);
                std::swap(output.m_LeftFootX, output.m_RightFootX);
                std::swap(output.m_LeftFootDeltaX, output.m_RightFootDeltaX);
                for (xform* x :
                     {&output.m_LeftFootX, &output.m_RightFootX, &output.m_LeftFootDeltaX, &output.m_RightFootDeltaX})
                    mirrorX(*x);
                // A mirrored foot also turns half round its up axis, as a mirrored pose's foot
                // goals do; its move between two mirrored feet needs no such turn.
                for (xform* foot : {&output.m_LeftFootX, &output.m_RightFootX})
                    foot->q = NormalizeOrIdentity(QuatMul(foot->q, float4(0, 1, 0, 0)));
            }

            const float speed = std::fabs(input.m_Speed);
            // Normalized time step times clip length, divided by speed, gives elapsed seconds: 0.1
            // of a 2 s clip at speed 2 is 0.1 s. It is negative when time runs backwards. A speed
            // of zero gives 0, for which the velocity functions return zero.
            output.m_DeltaTime = speed == 0.0f ? 0.0f
                                               : (input.m_Time - input.m_PreviousTime) *
                                                     (constant.m_StopTime - constant.m_StartTime) / speed;
            output.m_DeltaPosition = ToFloat4(delta.t);
            output.m_DeltaPosition.w = 0.0f;
            output.m_DeltaRotation = delta.q;
            // Needs m_DeltaTime and the final foot moves, so it comes after both the mirroring and
            // the time step.
            if ((flags & kRootMotionHuman) != 0)
                SetFootSpeeds(output);

            // The frames are stored unmirrored; of the transforms in the state, the mirroring
            // reaches the root's place and the relative motion.
            state.m_RootInMotion = rootInMotion;
            state.m_CurrentMotion = currentFrame;
            state.m_StopFrame = stopFrame;
            state.m_StartFrame = startFrame;
            xform relative = currentFrame;
            // Accumulates the whole cycles since time zero so that the relative motion doesn't
            // jump back at a loop. The speed argument of 0 leaves the direction to the sign of the
            // cycle count alone.
            if (loop && input.m_CarryCycles)
                relative = CycleDelta(currentFrame, startFrame, stopFrame, int32_t(std::trunc(currentCycles)), 0.0f);
            state.m_RelativeMotion = input.m_RelativeToStart ? XformInvMul(startFrame, relative) : relative;
            if (mirrored)
                mirrorX(state.m_RelativeMotion);
        }

        // Root motion for clips driven by plain root transform curves, as SampleRootXforms
        // prepares them: root.a is the previous sample and root.b the current one. Time, cycle
        // carry and time step follow ComputeClipRootMotion, but there is no baking, mirroring or
        // foot data.
        void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input,
                                      const RootXforms& root, bool loop, MotionOutput& output)
        {
            MotionOutputInit(output);
            if (!root.hasPosition && !root.hasRotation)
                return;
            const bool negative = input.m_Time < 0.0f;
            const float offset = constant.m_CycleOffset + input.m_CycleOffset;
            float currentNormalized = 0, currentCycles = 0, previousNormalized = 0, previousCycles = 0;
            ComputeClipTime(loop, currentNormalized, currentCycles, negative, input.m_Time, constant.m_StartTime,
                            constant.m_StopTime, offset, input.m_Speed, input.m_FrameRate);
            ComputeClipTime(loop, previousNormalized, previousCycles, negative, input.m_PreviousTime,
                            constant.m_StartTime, constant.m_StopTime, offset, input.m_Speed, input.m_FrameRate);
            // Only what the curves animate moves: the rest stays at the identity.
            auto only = [&root](xform x)
            {
                if (!root.hasPosition)
                    x.t = float3(0, 0, 0, 0);
                if (!root.hasRotation)
                    x.q = float4(0, 0, 0, 1);
                x.s = float3(1, 1, 1, 1);
                return x;
            };
            const xform previous = only(root.a), current = only(root.b);
            const xform start = only(root.start), stop = only(root.stop);
            // Left at the identity when a non-looping clip's time has not changed.
            xform delta;
            if (loop)
                delta = XformInvMul(previous,
                                    CycleDelta(current, start, stop,
                                               int32_t(std::trunc(currentCycles - previousCycles)), input.m_Speed));
            else if (input.m_Time != input.m_PreviousTime)
                delta = XformInvMul(previous, current);
            const float speed = std::fabs(input.m_Speed);
            output.m_DeltaTime = speed == 0.0f ? 0.0f
                                               : (input.m_Time - input.m_PreviousTime) *
                                                     (constant.m_StopTime - constant.m_StartTime) / speed;
            output.m_DeltaPosition = ToFloat4(delta.t);
            output.m_DeltaPosition.w = 0.0f;
            output.m_DeltaRotation = NormalizeOrIdentity(delta.q);
        }

        // Gathers the root at the previous sample (a), the current sample (b) and both clip ends.
        // A negative curve index means that the channel is absent; quaternion curves win over
        // Euler ones. The sample arrays have to hold the whole vector, three or four values, from
        // the given index on.
        void SampleRootXforms(int32_t positionCurve, int32_t quaternionCurve, int32_t eulerCurve, int32_t eulerOrder,
                              const ClipMuscleConstant& constant, const float* valuesA, const float* valuesB,
                              RootXforms& result)
        {
            result = RootXforms();
            const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
            const uint32_t count = constant.m_ValueArrayDeltaCount;
            // Reads past the delta table give 0 here rather than an identity value, and a negative
            // index becomes huge when cast to unsigned, so it is caught by the same test.
            auto start = [deltas, count](int32_t i) { return uint32_t(i) < count ? deltas[i].m_Start : 0.0f; };
            auto stop = [deltas, count](int32_t i) { return uint32_t(i) < count ? deltas[i].m_Stop : 0.0f; };
            if (positionCurve >= 0)
            {
                const int32_t c = positionCurve;
                result.hasPosition = true;
                result.a.t = float3(valuesA[c], valuesA[c + 1], valuesA[c + 2], 0);
                result.b.t = float3(valuesB[c], valuesB[c + 1], valuesB[c + 2], 0);
                result.start.t = float3(start(c), start(c + 1), start(c + 2), 0);
                result.stop.t = float3(stop(c), stop(c + 1), stop(c + 2), 0);
            }
            if (quaternionCurve >= 0)
            {
                const int32_t c = quaternionCurve;
                result.hasRotation = true;
                result.a.q = NormalizeOrIdentity(float4(valuesA[c], valuesA[c + 1], valuesA[c + 2], valuesA[c + 3]));
                result.b.q = NormalizeOrIdentity(float4(valuesB[c], valuesB[c + 1], valuesB[c + 2], valuesB[c + 3]));
                result.start.q = float4(start(c), start(c + 1), start(c + 2), start(c + 3));
                result.stop.q = float4(stop(c), stop(c + 1), stop(c + 2), stop(c + 3));
            }
            else if (eulerCurve >= 0)
            {
                const int32_t c = eulerCurve;
                result.hasRotation = true;
                result.a.q = EulerToQuaternion(float3(valuesA[c], valuesA[c + 1], valuesA[c + 2], 0), eulerOrder);
                result.b.q = EulerToQuaternion(float3(valuesB[c], valuesB[c + 1], valuesB[c + 2], 0), eulerOrder);
                result.start.q = EulerToQuaternion(float3(start(c), start(c + 1), start(c + 2), 0), eulerOrder);
                result.stop.q = EulerToQuaternion(float3(stop(c), stop(c + 1), stop(c + 2), 0), eulerOrder);
            }
        }

        // Builds one element's start, stop and reference transforms from the stored deltas,
        // without sampling the clip. Channels that the mask leaves out, or that have no complete
        // curve, keep the default xform.
        void RootXformsFromDeltas(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                  const ClipMuscleConstant& constant, const ClipTransformCurveIndex& table,
                                  const ValueArrayMask& mask, xform& start, xform& stop, xform& reference)
        {
            start = stop = reference = xform();
            const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
            const uint32_t count = constant.m_ValueArrayDeltaCount;
            const float* pose =
                constant.m_ValueArrayReferencePoseCount != 0 ? constant.m_ValueArrayReferencePose.Get() : nullptr;
            const uint32_t poseCount = constant.m_ValueArrayReferencePoseCount;
            // Curve row of element `index` in `rows`, when the mask selects it and its `width`
            // values lie inside the deltas; else -1.
            auto row = [&](const int16_t* rows, const OffsetPtr<bool>& flags, uint32_t flagCount, int32_t index,
                           uint32_t width) -> int32_t
            {
                if (index < 0 || rows == nullptr || uint32_t(index) >= flagCount || !flags[uint32_t(index)])
                    return -1;
                const int32_t c = rows[index];
                // Accepts a row only if the full vector fits: with 10 deltas, a row at 8 and a
                // width of 3 would need 11 values, so it is rejected instead of being read in
                // part.
                return c >= 0 && uint32_t(c) + width <= count ? c : -1;
            };
            auto read = [&](int32_t c, int k, int which) -> float
            {
                const uint32_t i = uint32_t(c + k);
                if (which == 0)
                    return deltas[i].m_Start;
                if (which == 1)
                    return deltas[i].m_Stop;
                // Values without a reference pose entry fall back to the start value, so the
                // reference equals the start where none was stored.
                return pose != nullptr && i < poseCount ? pose[i] : deltas[i].m_Start;
            };
            // The order has to match the `which` argument of read: 0 for start, 1 for stop, 2 for
            // reference.
            xform* targets[3] = {&start, &stop, &reference};
            if (const int32_t c = row(table.position, mask.m_PositionValues, mask.m_PositionCount, positionIndex, 3);
                c >= 0)
                for (int w = 0; w < 3; ++w)
                    targets[w]->t = float3(read(c, 0, w), read(c, 1, w), read(c, 2, w), 0);
            if (const int32_t c = row(table.scale, mask.m_ScaleValues, mask.m_ScaleCount, scaleIndex, 3); c >= 0)
                for (int w = 0; w < 3; ++w)
                    targets[w]->s = float3(read(c, 0, w), read(c, 1, w), read(c, 2, w), 1);
            // Quaternion and Euler rows share the rotation index and the mask's quaternion flags;
            // Euler values are used only when no quaternion row was accepted.
            if (const int32_t c =
                    row(table.quaternion, mask.m_QuaternionValues, mask.m_QuaternionCount, rotationIndex, 4);
                c >= 0)
            {
                for (int w = 0; w < 3; ++w)
                    targets[w]->q = float4(read(c, 0, w), read(c, 1, w), read(c, 2, w), read(c, 3, w));
            }
            else if (const int32_t e =
                         row(table.euler, mask.m_QuaternionValues, mask.m_QuaternionCount, rotationIndex, 3);
                     e >= 0)
            {
                // Without an order table the element is converted with order 0.
                const int order = table.eulerOrder != nullptr ? table.eulerOrder[rotationIndex] : 0;
                for (int w = 0; w < 3; ++w)
                    targets[w]->q = EulerToQuaternion(float3(read(e, 0, w), read(e, 1, w), read(e, 2, w), 0), order);
            }
        }
    } // namespace animation
} // namespace ravelon

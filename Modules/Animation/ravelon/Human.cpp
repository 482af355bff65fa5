/*
 * Converts a humanoid pose between normalised muscle values and skeleton node rotations, and
 * blends, mirrors, retargets and IK-corrects such poses. HumanSetup must run first on a bound
 * skeleton: it measures the body in a setup pose and writes the joint axes, scale and default
 * local pose that the later conversions read. HumanRetarget then turns a pose into local and
 * global node transforms, with the body's centre of mass carrying the root motion. HumanSolveIK
 * and HumanTwistSolve adjust that result in place. Many steps rewrite local transforms and refresh
 * just part of the global pose, so the order of the recompute calls matters.
 */
#include "Modules/Animation/ravelon/Human.h"

#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace ravelon
{
    namespace
    {
        constexpr float kHumanPi = 3.14159265358979f;
        constexpr float kDegToRad = 0.017453292f;

        // Vectors of length 1e-30 or less come back as zero instead of dividing by almost nothing.
        // Callers can then test for a missing direction by length, as SkeletonLimbIK does with its
        // bend axis.
        float3 HumanSafeNormalize(const float3& v)
        {
            const float length = std::sqrt(Dot3(v, v));
            return length > 1e-30f ? v * (1.0f / length) : float3(0, 0, 0, 0);
        }
        float HumanLength(const float3& v)
        {
            return std::sqrt(Dot3(v, v));
        }
        // Shortest arc from u to v (unit result; identity for degenerate input).
        float4 HumanArc(const float3& u, const float3& v)
        {
            // The cross product carries the sine and the w term carries one plus the cosine, both
            // scaled by |u||v|, so normalising gives the half-angle quaternion without
            // trigonometry. For u = (1,0,0) and v = (0,1,0) the sum is (0,0,1,1), a 90 degree turn
            // about z. Exactly opposite vectors cancel to zero and yield identity, so they cause
            // no turn at all.
            const float3 c = Cross(u, v);
            return NormalizeOrIdentity(float4(c.x, c.y, c.z, HumanLength(u) * HumanLength(v) + Dot3(u, v)));
        }
        // Scales just the vector part, which multiplies the tangent of the half angle by w. Weight
        // 0 gives no rotation and 1 gives r back, but the angle between them is not linear: half
        // of a 90 degree turn has tangent 0.5 and comes out near 53 degrees, not 45.
        float4 HumanWeightRotation(const float4& r, float w)
        {
            return NormalizeOrIdentity(float4(w * r.x, w * r.y, w * r.z, r.w));
        }
        // A quaternion and its negation are the same rotation, so q may be flipped to the side of
        // the reference. Componentwise blending then takes the shorter way round instead of
        // passing near zero.
        float4 HumanHemisphere(const float4& reference, const float4& q)
        {
            return Dot4(reference, q) < 0.0f ? -q : q;
        }
        // Bits run across three 32-bit words, so bit 56 is bit 24 of word1. The caller must pass a
        // bit from 0 to 95, since the shift is not range checked; the loops here stop at 82.
        bool HumanMaskBit(const HumanPoseMask& mask, int32_t bit)
        {
            const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
            return (word >> (bit % 32) & 1u) != 0;
        }
        // The sign is tested before the cast because -1, the mark for an absent bone, would
        // otherwise become a huge unsigned index.
        bool HumanValidNode(const skeleton::Skeleton& skeleton, int32_t node)
        {
            return node >= 0 && uint32_t(node) < skeleton.m_Count;
        }
        // Null means that the node is out of range or has no axes entry. Callers treat null as a
        // plain node whose rotation is used without limits or joint frame.
        const skeleton::Axes* HumanNodeAxes(const skeleton::Skeleton& skeleton, int32_t node)
        {
            if (!HumanValidNode(skeleton, node))
                return nullptr;
            const int32_t axes = skeleton.m_Node[node].m_AxesId;
            return axes >= 0 && uint32_t(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[axes] : nullptr;
        }
        // Differs from v < 0 for negative zero, which counts as negative here. AddMulX depends on
        // that difference.
        bool SignBit(float v)
        {
            return std::signbit(v);
        }
    } // namespace

    // ------------------------------------------------------------------ skeleton axes

    namespace skeleton
    {
        // Expects orthonormal, right-handed columns. Each branch builds the quaternion times a
        // common factor and picks the case where the diagonal sum is at least 1, so normalising
        // never starts from a vector close to zero. A 180 degree turn about x has diagonal
        // (1,-1,-1): the trace formula would give w = 0, but the second branch yields (4,0,0,0),
        // normalised to (1,0,0,0).
        float4 RotationFromMatrixColumns(const float3& c0, const float3& c1, const float3& c2)
        {
            // m_rc: row r of column c.
            const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
            const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
            const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
            float4 q;
            if (m00 >= 0.0f)
            {
                if (m11 + m22 >= 0.0f)
                    q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
                else
                    q = float4(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
            }
            else if (m11 - m22 >= 0.0f)
                q = float4(m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20);
            else
                q = float4(m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01);
            return NormalizeOrIdentity(q);
        }

        namespace
        {
            // d = Rz(z) Ry(y) Rx(x), x applied first; radians.
            float3 HumanEulerZYX(const float4& q)
            {
                // Rounding can push the sine slightly past 1 for a near-vertical pitch, and asin
                // would then return NaN, hence the clamp below.
                const float sinp = 2.0f * (q.w * q.y - q.z * q.x);
                return float3(std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)),
                              std::asin(std::clamp(sinp, -1.0f, 1.0f)),
                              std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)), 0.0f);
            }
            // The rightmost factor acts first, so x turns before y and y before z, which matches
            // the order that HumanEulerZYX takes apart.
            float4 HumanQuatZYX(const float3& a)
            {
                const float4 qx(std::sin(a.x * 0.5f), 0, 0, std::cos(a.x * 0.5f));
                const float4 qy(0, std::sin(a.y * 0.5f), 0, std::cos(a.y * 0.5f));
                const float4 qz(0, 0, std::sin(a.z * 0.5f), std::cos(a.z * 0.5f));
                return QuatMul(qz, QuatMul(qy, qx));
            }
            // Negative and positive angles are scaled by separate limits, so both ends of an
            // uneven range map to -1 and 1. With limits of -90 and 50 degrees, -45 gives -0.5 and
            // 25 gives 0.5. A zero limit gives 0, which locks that direction, and a limit with the
            // wrong sign passes the angle through unscaled. Nothing is clamped, so an angle past
            // its limit gives a value beyond 1.
            float AngleToMuscle(float angle, float minimum, float maximum)
            {
                if (angle < 0.0f)
                    return minimum < 0.0f ? -angle / minimum : minimum > 0.0f ? angle : 0.0f;
                return maximum > 0.0f ? angle / maximum : maximum < 0.0f ? angle : 0.0f;
            }
            // Inverse of AngleToMuscle with the same cases. A muscle of -0.5 with a minimum of -90
            // degrees gives -45. Values outside -1 to 1 overshoot the limits, since they are not
            // clamped here either.
            float MuscleToAngle(float m, float minimum, float maximum)
            {
                if (m >= 0.0f)
                    return maximum > 0.0f ? m * maximum : maximum < 0.0f ? m : 0.0f;
                return minimum < 0.0f ? -m * minimum : minimum > 0.0f ? m : 0.0f;
            }
            // Brings an overshooting angle back into the range from -pi to pi, so 3.5 radians
            // becomes about -2.78. Angles already inside are returned untouched and pick up no
            // rounding.
            float WrapAngle(float a)
            {
                if (a > kHumanPi || a < -kHumanPi)
                    a = std::remainder(a, 2.0f * kHumanPi);
                return a;
            }
        } // namespace

        // Strips the joint's pre and post rotations from the local rotation, splits the rest into
        // three angles, and scales those by the limits. A node that the skeleton or the pose does
        // not hold gives zeros.
        float4 SkeletonNodeToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
        {
            if (!HumanValidNode(skeleton, node) || uint32_t(node) >= localPose.m_Count)
                return float4(0, 0, 0, 0);
            const float4 q = localPose.m_X[node].q;
            const Axes* axes = HumanNodeAxes(skeleton, node);
            if (axes == nullptr)
            {
                // Without axes the vector part over w is stored, and SkeletonMusclesToNode
                // rebuilds the rotation by normalising (x, y, z, 1). The small replacement for w
                // keeps a half turn, where w is 0, from dividing by zero.
                const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
                return float4(q.x / w, q.y / w, q.z / w, 1.0f);
            }
            // Undoes q = pre * d * conj(post), the form in which SkeletonMusclesToNode writes the
            // rotation. What remains is the joint's own motion, and it is identity when every
            // muscle is zero.
            const float4 d = NormalizeOrIdentity(QuatMul(QuatMul(QuatConj(axes->m_PreQ), q), axes->m_PostQ));
            float3 angle;
            if (axes->m_Type == 3)
                angle = HumanEulerZYX(d);
            else
            {
                // Dividing by w turns the quaternion into tangents of half angles. This form needs
                // the same guard against w near zero as the path without axes.
                const float w = std::fabs(d.w) < 1e-6f ? 1e-6f : d.w;
                const float3 t(d.x / w, d.y / w, d.z / w, 0.0f);
                float3 v = t;
                // Types 1 and 2 solve the composition used in SkeletonMusclesToNode, which is
                // linear in y and z once the twist t.x is known. For type 1, v = (1, 0, 0.5) was
                // composed into t = (1, 0.5, 0.5). Here n is 2, so y is (0.5 - 0.5) / 2 = 0 and z
                // is (0.5 + 0.5) / 2 = 0.5, as it started. As n is at least 1, the division needs
                // no guard.
                const float n = 1.0f + t.x * t.x;
                if (axes->m_Type == 1)
                    v = float3(t.x, (t.y - t.z * t.x) / n, (t.z + t.y * t.x) / n, 0.0f);
                else if (axes->m_Type == 2)
                    v = float3(t.x, (t.y + t.z * t.x) / n, (t.z - t.y * t.x) / n, 0.0f);
                // The sign vector sets which way a positive muscle turns the joint. It is applied
                // to the tangent, and SkeletonMusclesToNode must apply it in the same way or the
                // round trip would flip an axis.
                for (int i = 0; i < 3; ++i)
                    angle[i] = 2.0f * std::atan(SignBit(axes->m_Sgn[i]) ? -v[i] : v[i]);
            }
            float4 muscles(0, 0, 0, 0);
            for (int i = 0; i < 3; ++i)
                muscles[i] = AngleToMuscle(angle[i], axes->m_LimitMin[i], axes->m_LimitMax[i]);
            return muscles;
        }

        // Builds the joint's motion from three muscles and wraps it in the pre and post rotations.
        // Just the node's local rotation is written: its translation and scale stay, and globals
        // below it are stale until they are recomputed.
        void SkeletonMusclesToNode(const Skeleton& skeleton, SkeletonPose& localPose, const float4& m, int32_t node)
        {
            if (!HumanValidNode(skeleton, node) || uint32_t(node) >= localPose.m_Count)
                return;
            const Axes* axes = HumanNodeAxes(skeleton, node);
            if (axes == nullptr)
            {
                // Takes the tangent form that SkeletonNodeToMuscles returns for a node without
                // axes, so the pair round-trips such rotations.
                localPose.m_X[node].q = NormalizeOrIdentity(float4(m.x, m.y, m.z, 1.0f));
                return;
            }
            float4 a;
            if (axes->m_Type == 3)
                a = HumanQuatZYX(float3(m.x, m.y, m.z, 0.0f));
            else
            {
                float3 v;
                for (int i = 0; i < 3; ++i)
                {
                    const float angle = WrapAngle(MuscleToAngle(m[i], axes->m_LimitMin[i], axes->m_LimitMax[i]));
                    // The bound lies slightly under pi / 2. The float nearest to pi / 2 is a
                    // little larger than the true value, and its tangent would be hugely negative,
                    // so the joint would snap to the other side.
                    const float half = std::clamp(angle * 0.5f, -1.5707954f, 1.5707954f);
                    const float tangent = std::tan(half);
                    v[i] = SignBit(axes->m_Sgn[i]) ? -tangent : tangent;
                }
                // Type 1 equals the swing (0, y, z, 1) times the twist (x, 0, 0, 1), with the
                // twist acting first; type 2 multiplies them the other way round. The cross terms
                // have opposite signs for that reason, and w stays 1 in both. Other types take the
                // three tangents as they are.
                float3 t = v;
                if (axes->m_Type == 1)
                    t = float3(v.x, v.y + v.x * v.z, v.z - v.x * v.y, 0.0f);
                else if (axes->m_Type == 2)
                    t = float3(v.x, v.y - v.x * v.z, v.z + v.x * v.y, 0.0f);
                a = NormalizeOrIdentity(float4(t.x, t.y, t.z, 1.0f));
            }
            localPose.m_X[node].q = NormalizeOrIdentity(QuatMul(QuatMul(axes->m_PreQ, a), QuatConj(axes->m_PostQ)));
        }

        // Fills one node's joint axes from a global setup pose and a table definition, and returns
        // the pre rotation. A node without an axes entry returns the ratio in all four components
        // and changes nothing. The parent's and the target's globals must already be valid in the
        // pose.
        float4 SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesDefinition& definition,
                                 int32_t node, int32_t target, bool mirror, float ratio)
        {
            if (!HumanValidNode(skeleton, node) || uint32_t(node) >= globalPose.m_Count)
                return float4(ratio, ratio, ratio, ratio);
            const int32_t axesIndex = skeleton.m_Node[node].m_AxesId;
            if (axesIndex < 0 || uint32_t(axesIndex) >= skeleton.m_AxesCount)
                return float4(ratio, ratio, ratio, ratio);
            Axes& axes = skeleton.m_AxesArray[axesIndex];
            for (int i = 0; i < 3; ++i)
            {
                // Definitions hold degrees while the muscle conversion works in radians, so a
                // limit of 40 is stored as about 0.698.
                axes.m_LimitMin[i] = definition.m_LimitMin[i] * kDegToRad;
                axes.m_LimitMax[i] = definition.m_LimitMax[i] * kDegToRad;
            }
            axes.m_LimitMin.w = axes.m_LimitMax.w = 0.0f;
            axes.m_Sgn = float4(definition.m_Sgn.x, definition.m_Sgn.y, definition.m_Sgn.z, 0.0f);
            // Lets one table row serve both sides of the body. Without mirror the x and z signs
            // flip here and the pre rotation is inverted further down. SetupHandAxes relies on
            // this for the right hand, while body bones have a row per side and always pass mirror
            // as true.
            if (!mirror)
                axes.m_Sgn = float4(-axes.m_Sgn.x, axes.m_Sgn.y, -axes.m_Sgn.z, 0.0f);
            axes.m_Length = 1.0f;
            axes.m_Type = uint32_t(definition.m_Type);

            const float3 ref = ToFloat3(definition.m_RefAxis);
            // The world axes stand in as the joint frame when there is no target, with a bone
            // length of 1.
            float3 o(1, 0, 0, 0), e(0, 1, 0, 0), f(0, 0, 1, 0);
            float m = 1.0f;
            if (target != -1 && HumanValidNode(skeleton, target) && uint32_t(target) < globalPose.m_Count)
            {
                // The frame's x axis follows the bone towards the target. A negative ratio turns
                // it round, so an end bone can be aimed away from the joint before it: a hand
                // measured against its lower arm points outwards past the wrist.
                const float3 direction = (globalPose.m_X[target].t - globalPose.m_X[node].t) * ratio;
                m = HumanLength(direction);
                const float3 side = Cross(ref, direction);
                // If the reference axis is parallel to the bone, no side direction exists and the
                // cross product vanishes. The frame then falls back to the world axes and unit
                // length instead of normalising noise.
                if (m > 1e-15f && HumanLength(side) > 1e-15f)
                {
                    e = HumanSafeNormalize(side);
                    o = direction * (1.0f / m);
                    o.w = 0.0f;
                    f = Cross(o, e);
                }
                else
                {
                    o = float3(1, 0, 0, 0);
                    e = float3(0, 1, 0, 0);
                    f = float3(0, 0, 1, 0);
                    m = 1.0f;
                }
            }
            // A non-zero mode replaces the bone direction with a signed world axis, where the
            // default case covers -3. The length found from the target is kept. If the reference
            // axis is parallel to that axis, the frame built above stays in place.
            if (definition.m_FrameMode != 0)
            {
                float3 u;
                switch (definition.m_FrameMode)
                {
                case 1:
                    u = float3(1, 0, 0, 0);
                    break;
                case 2:
                    u = float3(0, 1, 0, 0);
                    break;
                case 3:
                    u = float3(0, 0, 1, 0);
                    break;
                case -1:
                    u = float3(-1, 0, 0, 0);
                    break;
                case -2:
                    u = float3(0, -1, 0, 0);
                    break;
                default:
                    u = float3(0, 0, -1, 0);
                    break;
                }
                const float3 side = Cross(ref, u);
                if (HumanLength(side) > 1e-15f)
                {
                    e = HumanSafeNormalize(side);
                    f = Cross(u, e);
                    o = u;
                }
            }
            // With no target m is 1 and the length is the size of the ratio. HumanSetup uses this
            // for the feet: an ankle at height 0.1 passes -0.1 and stores 0.1, which HumanRetarget
            // later takes as the distance from sole to ankle.
            axes.m_Length = std::fabs(ratio) * m;
            const float4 frame = RotationFromMatrixColumns(o, e, f);
            // Chosen so that the node's global rotation times this gives the joint frame.
            // AxesFrameFromRotation and RotationFromAxesFrame use that relation in either
            // direction.
            axes.m_PostQ = NormalizeOrIdentity(QuatMul(QuatConj(globalPose.m_X[node].q), frame));
            // Negating w inverts the rotation, which carries the rest offset over to the other
            // side of the body.
            const float4 p =
                mirror ? definition.m_PreQ
                       : float4(definition.m_PreQ.x, definition.m_PreQ.y, definition.m_PreQ.z, -definition.m_PreQ.w);
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            const float4 parentQ =
                parent >= 0 && uint32_t(parent) < globalPose.m_Count ? globalPose.m_X[parent].q : kQuaternionIdentity;
            // With zero muscles the local rotation becomes conj(parent) * p * global. An identity
            // p therefore reproduces the setup pose, and any other p tilts the neutral pose away
            // from it: (-0.268, 0, 0, 1) is a turn of about 30 degrees about x, since 0.268 is the
            // tangent of 15.
            axes.m_PreQ = NormalizeOrIdentity(QuatMul(QuatConj(parentQ), QuatMul(p, frame)));
            return axes.m_PreQ;
        }
    } // namespace skeleton

    // ------------------------------------------------------------------ hands

    namespace hand
    {
        namespace
        {
            // Axis settings for one finger bone, copied into an AxesDefinition by SetupHandAxes.
            // The limits are in degrees.
            struct FingerAxesRow
            {
                float4 pre, ref, minimum, maximum, sign;
            };
            // Rows are indexed by finger * 3 + phalange, from the thumb to the little finger. The
            // x limits are zero throughout, so fingers never twist, and just the first row of each
            // finger has a y range for spreading. HandPoseToSkeleton feeds the axes on the same
            // assumption.
            const FingerAxesRow kFingerAxes[kHandBoneCount] = {
                {{0, 0.125f, 0.125f, 1}, {0, 1, 0, 0}, {0, -25, -20, 0}, {0, 25, 20, 0}, {-1, -1, 1, -1}},
                {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}},
                {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}},
                {{0, 0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, -1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, 0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, -1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, -0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, -0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
                {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}},
            };
        } // namespace

        // The returned pointer refers to static storage and must not be freed. An index outside
        // the range gives null, and the two lookups after this one behave the same way.
        const char* FingerName(int32_t finger)
        {
            static const char* const kNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
            return finger >= 0 && finger < kFingerCount ? kNames[finger] : nullptr;
        }
        const char* PhalangeName(int32_t phalange)
        {
            static const char* const kNames[kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
            return phalange >= 0 && phalange < kPhalangeCount ? kNames[phalange] : nullptr;
        }
        const char* FingerMuscleName(int32_t muscle)
        {
            // The order is that of the four values per finger in the muscle array, with the spread
            // second, between the first and second stretch. HandPoseToSkeleton reads the values by
            // these positions.
            static const char* const kNames[kFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched",
                                                                   "3 Stretched"};
            return muscle >= 0 && muscle < kFingerMuscleCount ? kNames[muscle] : nullptr;
        }

        // Returns null if the allocation fails. The bone indices start at -1 for absent, because 0
        // is a valid node index and would bind unset fingers to the skeleton's root.
        Hand* CreateHand(RuntimeBaseAllocator& allocator)
        {
            Hand* hand = New<Hand>(allocator, 4);
            if (hand != nullptr)
                std::fill(std::begin(hand->m_HandBoneIndex), std::end(hand->m_HandBoneIndex), -1);
            return hand;
        }
        void DestroyHand(Hand* hand, RuntimeBaseAllocator& allocator)
        {
            Delete(hand, allocator);
        }
        void HandPoseClear(human::HandPose& pose)
        {
            pose.m_GrabX = xform();
            std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
            pose.m_Override = pose.m_CloseOpen = pose.m_InOut = pose.m_Grab = 0.0f;
        }
        // Copies the finger muscles alone. The destination keeps its grab transform and its
        // override, close-open, in-out and grab values.
        void HandPoseCopyMuscles(const human::HandPose& source, human::HandPose& destination)
        {
            std::copy(std::begin(source.m_DoFArray), std::end(source.m_DoFArray), destination.m_DoFArray);
        }

        // Derives axes for the finger bones that exist, using neighbouring phalanges as the aim.
        // It needs the hand's bone indices filled in and a complete global pose.
        void SetupHandAxes(const Hand& hand, const skeleton::SkeletonPose& globalPose, skeleton::Skeleton& skeleton,
                           bool left)
        {
            for (int32_t f = 0; f < kFingerCount; ++f)
                for (int32_t p = 0; p < kPhalangeCount; ++p)
                {
                    const int32_t k = f * 3 + p;
                    const int32_t b = hand.m_HandBoneIndex[k];
                    if (b == -1)
                        continue;
                    int32_t reference = -1;
                    float factor = 1.0f;
                    // The bone aims at the next phalange if there is one. Otherwise it aims away
                    // from the previous one with a factor of -0.75, as a fingertip has nothing
                    // beyond it. The tests on p keep k + 1 and k - 1 within the same finger: k = 2
                    // is the thumb tip, and k + 1 would already be the index finger. A lone
                    // phalange has no reference and gets the default frame.
                    if (p < 2 && hand.m_HandBoneIndex[k + 1] != -1)
                        reference = hand.m_HandBoneIndex[k + 1];
                    else if (p > 0 && hand.m_HandBoneIndex[k - 1] != -1)
                    {
                        reference = hand.m_HandBoneIndex[k - 1];
                        factor = -0.75f;
                    }
                    const FingerAxesRow& row = kFingerAxes[k];
                    skeleton::AxesDefinition definition;
                    definition.m_PreQ = row.pre;
                    definition.m_RefAxis = row.ref;
                    definition.m_LimitMin = row.minimum;
                    definition.m_LimitMax = row.maximum;
                    definition.m_Sgn = row.sign;
                    definition.m_Type = 1;
                    definition.m_FrameMode = 0;
                    // The rows are shared by both hands, so the left flag goes in as mirror and
                    // the right hand receives flipped signs and an inverted pre rotation.
                    skeleton::SkeletonSetupAxes(skeleton, globalPose, definition, b, reference, left, factor);
                }
        }

        // Writes the local rotations of the present finger bones from the pose. Absent ones are
        // skipped and keep what localPose held.
        void HandPoseToSkeleton(const Hand& hand, const skeleton::Skeleton& skeleton, const human::HandPose& pose,
                                skeleton::SkeletonPose& localPose)
        {
            for (int32_t f = 0; f < kFingerCount; ++f)
                for (int32_t p = 0; p < kPhalangeCount; ++p)
                {
                    const int32_t b = hand.m_HandBoneIndex[f * 3 + p];
                    if (b == -1)
                        continue;
                    // There are four muscles per finger, so the index finger starts at 4 and its
                    // spread is value 5. Stretch goes to the z axis and spread to y, which just
                    // the first phalange uses.
                    const float* m = pose.m_DoFArray + f * kFingerMuscleCount;
                    const float4 muscles = p == 0   ? float4(0, m[1], m[0], 0)
                                           : p == 1 ? float4(0, 0, m[2], 0)
                                                    : float4(0, 0, m[3], 0);
                    skeleton::SkeletonMusclesToNode(skeleton, localPose, muscles, b);
                }
        }
    } // namespace hand

    // ------------------------------------------------------------------ human

    namespace human
    {
        namespace
        {
            // One body bone: the index of its parent bone, whether a humanoid needs it, its
            // relative mass, and the muscles driving its x, y and z axes, with -1 where an axis
            // has none.
            struct BodyBoneRow
            {
                int32_t parent;
                bool required;
                float mass;
                int32_t muscles[3];
            };
            // Rows follow the bone enumeration, and parents are indices into this same table.
            // Muscles are listed as twist first: the spine's {2, 1, 0} puts its twist on x,
            // left-right on y and front-back on z. Masses are relative and add up to 82.5;
            // CreateHuman divides by that sum.
            const BodyBoneRow kBodyBones[kBodyBoneCount] = {
                {-1, true, 12.0f, {-1, -1, -1}}, {0, true, 10.0f, {23, 22, 21}},  {0, true, 10.0f, {31, 30, 29}},
                {1, true, 4.0f, {25, -1, 24}},   {2, true, 4.0f, {33, -1, 32}},   {3, true, 0.8f, {-1, 27, 26}},
                {4, true, 0.8f, {-1, 35, 34}},   {0, true, 2.5f, {2, 1, 0}},      {7, false, 12.0f, {5, 4, 3}},
                {8, false, 12.0f, {8, 7, 6}},    {9, false, 1.0f, {11, 10, 9}},   {10, true, 4.0f, {14, 13, 12}},
                {9, false, 0.5f, {-1, 38, 37}},  {9, false, 0.5f, {-1, 47, 46}},  {12, true, 2.0f, {41, 40, 39}},
                {13, true, 2.0f, {50, 49, 48}},  {14, true, 1.5f, {43, -1, 42}},  {15, true, 1.5f, {52, -1, 51}},
                {16, true, 0.5f, {-1, 45, 44}},  {17, true, 0.5f, {-1, 54, 53}},  {5, false, 0.2f, {-1, -1, 28}},
                {6, false, 0.2f, {-1, -1, 36}},  {11, false, 0.0f, {-1, 16, 15}}, {11, false, 0.0f, {-1, 18, 17}},
                {11, false, 0.0f, {-1, 20, 19}},
            };
            // The 25 body bone names, then the 55 muscle names: both lookups hand out
            // pointers into this one table.
            const char* const kHumanNames[int32_t(kBodyBoneCount) + int32_t(kMuscleCount)] = {
                "Hips",
                "LeftUpperLeg",
                "RightUpperLeg",
                "LeftLowerLeg",
                "RightLowerLeg",
                "LeftFoot",
                "RightFoot",
                "Spine",
                "Chest",
                "UpperChest",
                "Neck",
                "Head",
                "LeftShoulder",
                "RightShoulder",
                "LeftUpperArm",
                "RightUpperArm",
                "LeftLowerArm",
                "RightLowerArm",
                "LeftHand",
                "RightHand",
                "LeftToes",
                "RightToes",
                "LeftEye",
                "RightEye",
                "Jaw",
                "Spine Front-Back",
                "Spine Left-Right",
                "Spine Twist Left-Right",
                "Chest Front-Back",
                "Chest Left-Right",
                "Chest Twist Left-Right",
                "UpperChest Front-Back",
                "UpperChest Left-Right",
                "UpperChest Twist Left-Right",
                "Neck Nod Down-Up",
                "Neck Tilt Left-Right",
                "Neck Turn Left-Right",
                "Head Nod Down-Up",
                "Head Tilt Left-Right",
                "Head Turn Left-Right",
                "Left Eye Down-Up",
                "Left Eye In-Out",
                "Right Eye Down-Up",
                "Right Eye In-Out",
                "Jaw Close",
                "Jaw Left-Right",
                "Left Upper Leg Front-Back",
                "Left Upper Leg In-Out",
                "Left Upper Leg Twist In-Out",
                "Left Lower Leg Stretch",
                "Left Lower Leg Twist In-Out",
                "Left Foot Up-Down",
                "Left Foot Twist In-Out",
                "Left Toes Up-Down",
                "Right Upper Leg Front-Back",
                "Right Upper Leg In-Out",
                "Right Upper Leg Twist In-Out",
                "Right Lower Leg Stretch",
                "Right Lower Leg Twist In-Out",
                "Right Foot Up-Down",
                "Right Foot Twist In-Out",
                "Right Toes Up-Down",
                "Left Shoulder Down-Up",
                "Left Shoulder Front-Back",
                "Left Arm Down-Up",
                "Left Arm Front-Back",
                "Left Arm Twist In-Out",
                "Left Forearm Stretch",
                "Left Forearm Twist In-Out",
                "Left Hand Down-Up",
                "Left Hand In-Out",
                "Right Shoulder Down-Up",
                "Right Shoulder Front-Back",
                "Right Arm Down-Up",
                "Right Arm Front-Back",
                "Right Arm Twist In-Out",
                "Right Forearm Stretch",
                "Right Forearm Twist In-Out",
                "Right Hand Down-Up",
                "Right Hand In-Out",
            };
            // HumanPoseMirror relies on this order: entries 0 to 4 are central, 5 to 8 the left
            // leg, 9 to 12 the right leg, 13 to 16 the left arm and 17 to 20 the right arm. Moving
            // a bone here without changing the swaps there would mirror the wrong joints.
            const int32_t kTDoFBones[kTDoFCount] = {
                kSpine,         kChest,         kUpperChest,   kNeck,          kHead,          kLeftUpperLeg,
                kLeftLowerLeg,  kLeftFoot,      kLeftToes,     kRightUpperLeg, kRightLowerLeg, kRightFoot,
                kRightToes,     kLeftShoulder,  kLeftUpperArm, kLeftLowerArm,  kLeftHand,      kRightShoulder,
                kRightUpperArm, kRightLowerArm, kRightHand,
            };
            // The three bones of a limb that two-bone IK moves, from the root joint to the one
            // that must reach the goal.
            struct GoalChain
            {
                int32_t top, middle, end;
            };
            // Indexed by goal, feet before hands. Several loops test for an index below 2 to
            // single out the feet.
            const GoalChain kGoalChains[kGoalCount] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                                       {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                                       {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                                       {kRightUpperArm, kRightLowerArm, kRightHand}};

            using skeleton::AxesDefinition;
            // One row per body bone, with limits in degrees. The lower leg's 0.839 is the tangent
            // of 40, so a zero muscle rests 80 degrees from the setup pose. With z limits of 80
            // either way and a negative sign, a stretch of 1 brings a shin that hangs straight
            // down back to the setup pose, and -1 folds it to 160 degrees. Sides have separate
            // rows because some signs and offsets are mirrored.
            const AxesDefinition kBodyAxes[kBodyBoneCount] = {
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 0}, 1, 0},
                {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {1, 1, 1, 0}, 1, 0},
                {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {-1, -1, 1, 0}, 1, 0},
                {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 0}, 1, 0},
                {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, -1, 0}, 1, 0},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, 1, 1, 0}, 1, -2},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, -1, 1, 0}, 1, -2},
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-20, -20, -20, 0}, {20, 20, 20, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 0}, 1, 2},
                {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, -1, 0}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0.268f, 0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {1, 1, -1, 0}, 1, 0},
                {{0, -0.268f, -0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {-1, 1, 1, 0}, 1, 0},
                {{0, 0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 0}, 1, 0},
                {{0, -0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, -1, 0}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, 1, 0}, 1, 0},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 0}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 0}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, 1, -1, 0}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, -1, -1, 0}, 1, 3},
                {{0.09f, 0, 0, 1}, {1, 0, 0, 0}, {0, -10, -10, 0}, {0, 10, 10, 0}, {1, 1, -1, 0}, 1, 3},
            };

            // Gives -1 both for a bone that the skeleton lacks and for an index out of range, so
            // the -1 from FirstPresent or HumanBoneParent can be passed straight in.
            int32_t Node(const Human& human, int32_t bone)
            {
                return bone >= 0 && bone < kBodyBoneCount ? human.m_HumanBoneIndex[bone] : -1;
            }
            bool Has(const Human& human, int32_t bone)
            {
                return Node(human, bone) != -1;
            }
            // An absent bone reads as the origin, which would drag an average towards zero. Code
            // that averages optional bones has to test Has first.
            float3 BonePosition(const Human& human, const skeleton::SkeletonPose& global, int32_t bone)
            {
                const int32_t node = Node(human, bone);
                return node >= 0 && uint32_t(node) < global.m_Count ? global.m_X[node].t : float3(0, 0, 0, 0);
            }
            // The first present bone of a list, or -1.
            int32_t FirstPresent(const Human& human, std::initializer_list<int32_t> bones)
            {
                for (int32_t b : bones)
                    if (Has(human, b))
                        return b;
                return -1;
            }
            void SetGoalIdentity(xform& x)
            {
                x = xform();
            }
            // The zero quaternion is no rotation but an empty sum for AddMulX to fill. Until
            // HumanPoseFinishAccumulation has run, the transform must not be used to rotate
            // anything. Scale starts at 1 because the accumulation never adds to it.
            void ClearX(xform& x)
            {
                x.t = float3(0, 0, 0, 0);
                x.q = float4(0, 0, 0, 0);
                x.s = float3(1, 1, 1, 1);
            }
            // Adds one weighted transform to a running sum. The rotation sum is left unnormalised
            // so that its length keeps the weight gathered so far, which
            // HumanPoseFinishAccumulation needs.
            void AddMulX(xform& accumulator, const xform& source, float w)
            {
                accumulator.t = accumulator.t + source.t * w;
                accumulator.t.w = 0.0f;
                // The sign bit, not "below zero": against a cleared accumulator the dot is -0
                // for a rotation whose every component is negative, and flipping that one
                // keeps its w positive, so the identity added for the missing weight pulls it
                // towards rest instead of away.
                const float4 q = SignBit(Dot4(accumulator.q, source.q)) ? -source.q : source.q;
                accumulator.q = accumulator.q + q * w;
            }
            // Interpolates translation and scale linearly and the rotation by a normalised linear
            // blend after matching hemispheres. Weight 0 leaves d as it is and 1 gives s.
            void BlendX(xform& d, const xform& s, float w)
            {
                d.t = d.t * (1.0f - w) + s.t * w;
                d.t.w = 0.0f;
                d.s = d.s * (1.0f - w) + s.s * w;
                const float4 q = HumanHemisphere(d.q, s.q);
                d.q = NormalizeOrIdentity(d.q + (q - d.q) * w);
            }
            void AddX(xform& d, const xform& s, float w)
            {
                // The offset is expressed in d's own frame, so it is scaled and rotated by d. This
                // must happen before the next statement changes d.q, otherwise the offset would be
                // turned by the added rotation as well.
                d.t = d.t + QuatRotate(d.q, Mul(d.s, s.t * w));
                d.t.w = 0.0f;
                d.q = NormalizeOrIdentity(QuatMul(d.q, HumanWeightRotation(s.q, w)));
            }
            // Defines the mask layout: bit 0 is the root, 1 to 55 the muscles, 56 to 59 the goals,
            // 60 and 61 the left and right fingers, and 62 to 82 the translation offsets. For a
            // goal just the transform is reset, so its weights and hint stay. Higher bits are
            // ignored.
            void ResetPart(HumanPose& pose, int32_t bit)
            {
                if (bit == 0)
                    pose.m_RootX = xform();
                else if (bit <= kMuscleCount)
                    pose.m_DoFArray[bit - 1] = 0.0f;
                else if (bit <= 59)
                    pose.m_GoalArray[bit - 56].m_X = xform();
                else if (bit == 60)
                    std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray),
                              0.0f);
                else if (bit == 61)
                    std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray),
                              0.0f);
                else if (bit <= 82)
                    pose.m_TDoFArray[bit - 62] = float3(0, 0, 0, 0);
            }
            // Must keep the same bit layout as ResetPart, because HumanPoseCopyMasked picks one or
            // the other for each bit.
            void CopyPart(HumanPose& d, const HumanPose& s, int32_t bit)
            {
                if (bit == 0)
                    d.m_RootX = s.m_RootX;
                else if (bit <= kMuscleCount)
                    d.m_DoFArray[bit - 1] = s.m_DoFArray[bit - 1];
                else if (bit <= 59)
                    d.m_GoalArray[bit - 56].m_X = s.m_GoalArray[bit - 56].m_X;
                else if (bit == 60)
                    hand::HandPoseCopyMuscles(s.m_LeftHandPose, d.m_LeftHandPose);
                else if (bit == 61)
                    hand::HandPoseCopyMuscles(s.m_RightHandPose, d.m_RightHandPose);
                else if (bit <= 82)
                    d.m_TDoFArray[bit - 62] = s.m_TDoFArray[bit - 62];
            }
            // The total is 1 root, 55 muscles, 4 goals, 2 hands and 21 translation offsets.
            constexpr int32_t kMaskBitCount = 83;
        } // namespace

        const char* HumanBoneName(int32_t bone)
        {
            return bone >= 0 && bone < kBodyBoneCount ? kHumanNames[bone] : nullptr;
        }
        const char* HumanMuscleName(int32_t muscle)
        {
            // Muscle names follow the 25 bone names in the shared table, so muscle 0 reads entry
            // 25, "Spine Front-Back".
            return muscle >= 0 && muscle < kMuscleCount ? kHumanNames[kBodyBoneCount + muscle] : nullptr;
        }
        bool HumanRequiredBone(int32_t bone)
        {
            return bone >= 0 && bone < kBodyBoneCount && kBodyBones[bone].required;
        }
        // Gives the parent in the humanoid hierarchy, whether or not the skeleton has that bone;
        // HumanApplyTDoF walks further up for missing ones. The hips and invalid indices give -1.
        int32_t HumanBoneParent(int32_t bone)
        {
            if (bone >= 0 && bone < kBodyBoneCount)
                return kBodyBones[bone].parent;
            if (bone >= kLeftHandBoneStart && bone < kHumanBoneCount)
            {
                const int32_t start = bone < kRightHandBoneStart ? kLeftHandBoneStart : kRightHandBoneStart;
                const int32_t k = bone - start;
                // Finger bones come in threes. The first of a finger hangs from the hand and the
                // others from the bone before them, so offset 3 has the hand as parent and offset
                // 4 has offset 3.
                return k % 3 == 0 ? (start == kLeftHandBoneStart ? kLeftHand : kRightHand) : bone - 1;
            }
            return -1;
        }
        int32_t HumanGoalBone(int32_t goal)
        {
            return goal >= 0 && goal < kGoalCount ? kGoalChains[goal].end : -1;
        }
        int32_t HumanBoneFromTDoF(int32_t tdof)
        {
            return tdof >= 0 && tdof < kTDoFCount ? kTDoFBones[tdof] : -1;
        }
        int32_t HumanBoneMuscle(int32_t bone, int32_t axis)
        {
            return bone >= 0 && bone < kBodyBoneCount && axis >= 0 && axis < 3 ? kBodyBones[bone].muscles[axis] : -1;
        }
        float HumanBoneDefaultMass(int32_t bone)
        {
            return bone >= 0 && bone < kBodyBoneCount ? kBodyBones[bone].mass : 0.0f;
        }
        const skeleton::AxesDefinition& HumanBoneDefaultAxes(int32_t bone)
        {
            // A reference cannot be null, so an index out of range is clamped: -5 gives the hips'
            // axes and 99 the jaw's.
            return kBodyAxes[std::clamp(bone, 0, int32_t(kBodyBoneCount) - 1)];
        }
        float4 HumanGoalOrientationOffset(int32_t goal)
        {
            switch (goal)
            {
            case kLeftFootGoal:
            case kRightFootGoal:
                return float4(0.5f, -0.5f, 0.5f, 0.5f);
            case kLeftHandGoal:
                return float4(0.707107f, 0, 0.707107f, 0);
            case kRightHandGoal:
                return float4(0, 0.707107f, 0, 0.707107f);
            default:
                return kQuaternionIdentity;
            }
        }
        // The last word has 19 bits set, since 83 mask bits less the 64 in the first two words
        // leaves 19.
        HumanPoseMask HumanPoseMaskFull()
        {
            return HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
        }
        // Compares exactly, so a mask with stray bits above 82 does not count as full even though
        // it selects every part.
        bool HumanPoseMaskIsFull(const HumanPoseMask& mask)
        {
            const HumanPoseMask full = HumanPoseMaskFull();
            return mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2;
        }
        bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
        {
            return HumanMaskBit(mask, 56);
        }
        bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
        {
            return HumanMaskBit(mask, 57);
        }

        // --- the constant ---

        Human* CreateHuman(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose, RuntimeBaseAllocator& allocator)
        {
            // On failure the skeleton and the pose are still the caller's to release. On success
            // the human refers to both, and DestroyHuman destroys them along with it.
            Human* human = New<Human>(allocator, 16);
            if (human == nullptr)
                return nullptr;
            human->m_Skeleton.Set(skeleton);
            human->m_SkeletonPose.Set(pose);
            // -1 means that a bone is absent. Binding bones to nodes is left to the caller and has
            // to be done before HumanSetup, which skips absent bones.
            std::fill(std::begin(human->m_HumanBoneIndex), std::end(human->m_HumanBoneIndex), -1);
            float total = 0.0f;
            for (const BodyBoneRow& row : kBodyBones)
                total += row.mass;
            // Turns the masses into fractions that sum to 1: the hips' 12 of 82.5 become about
            // 0.145.
            for (int32_t i = 0; i < kBodyBoneCount; ++i)
                human->m_HumanBoneMass[i] = kBodyBones[i].mass / total;
            return human;
        }

        // Releases the skeleton, the default pose and both hands before the human itself, because
        // the pointers to them are stored in it. They all go through the one allocator passed
        // here, so they must have come from it.
        void DestroyHuman(Human* human, RuntimeBaseAllocator& allocator)
        {
            if (human == nullptr)
                return;
            skeleton::DestroySkeleton(human->m_Skeleton.Get(), allocator);
            skeleton::DestroySkeletonPose(human->m_SkeletonPose.Get(), allocator);
            hand::DestroyHand(human->m_LeftHand.Get(), allocator);
            hand::DestroyHand(human->m_RightHand.Get(), allocator);
            Delete(human, allocator);
        }

        // Moves the mass of missing bones to a neighbour, which keeps the total unchanged. Without
        // this, HumanCenterOfMass would leave that mass out and the body would balance
        // differently. A second call changes nothing, as the emptied bones have no mass left to
        // give.
        void HumanAdjustMass(Human& human)
        {
            float* m = human.m_HumanBoneMass;
            auto move = [&](int32_t from, int32_t to)
            {
                if (!Has(human, from))
                {
                    m[to] += m[from];
                    m[from] = 0.0f;
                }
            };
            // The order lets mass cascade down the torso. With neck, shoulders, upper chest and
            // chest all missing, the table masses go 12 + 1 + 0.5 + 0.5 = 14 to the upper chest,
            // then 26 to the chest, then 28.5 to the spine. Moving the chest first would strand
            // the rest on absent bones.
            move(kNeck, kUpperChest);
            move(kLeftShoulder, kUpperChest);
            move(kRightShoulder, kUpperChest);
            move(kUpperChest, kChest);
            move(kChest, kSpine);
            move(kLeftToes, kLeftFoot);
            move(kRightToes, kRightFoot);
        }

        // Sums the table mass of a bone and everything below it, and stores the sum of each
        // visited bone in output, which must have room for all body bones. These are the relative
        // table values, not a human's own fractions. The left upper arm gives 2 + 1.5 + 0.5 = 4.
        // An invalid bone returns 0 and writes nothing.
        float HumanSubtreeMass(int32_t bone, float* output)
        {
            if (bone < 0 || bone >= kBodyBoneCount)
                return 0.0f;
            float mass = kBodyBones[bone].mass;
            // The bones after the right lower arm are leaves, so the child table stops there. The
            // test keeps hands, toes, eyes and jaw from indexing past its 18 rows.
            if (bone <= kRightLowerArm)
            {
                static const int32_t kChildren[18][3] = {
                    {kLeftUpperLeg, kRightUpperLeg, kSpine},
                    {kLeftLowerLeg, -1, -1},
                    {kRightLowerLeg, -1, -1},
                    {kLeftFoot, -1, -1},
                    {kRightFoot, -1, -1},
                    {kLeftToes, -1, -1},
                    {kRightToes, -1, -1},
                    {kChest, -1, -1},
                    {kUpperChest, -1, -1},
                    {kNeck, kLeftShoulder, kRightShoulder},
                    {kHead, -1, -1},
                    {kLeftEye, kRightEye, kJaw},
                    {kLeftUpperArm, -1, -1},
                    {kRightUpperArm, -1, -1},
                    {kLeftLowerArm, -1, -1},
                    {kRightLowerArm, -1, -1},
                    {kLeftHand, -1, -1},
                    {kRightHand, -1, -1},
                };
                for (int32_t child : kChildren[bone])
                    if (child != -1)
                        mass += HumanSubtreeMass(child, output);
            }
            output[bone] = mass;
            return mass;
        }

        // Estimates where a bone's mass sits from joint positions, since the skeleton stores no
        // volumes. Torso bones have fallbacks for skeletons that lack the optional joints;
        // averaging in a missing joint would pull the centre towards the origin.
        float3 HumanBoneCenter(const Human& human, const skeleton::SkeletonPose& g, int32_t bone)
        {
            auto p = [&](int32_t b) { return BonePosition(human, g, b); };
            auto mid = [&](int32_t a, int32_t b) { return (p(a) + p(b)) * 0.5f; };
            switch (bone)
            {
            case kHips:
                return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * (1.0f / 3.0f);
            case kLeftUpperLeg:
                return mid(kLeftUpperLeg, kLeftLowerLeg);
            case kRightUpperLeg:
                return mid(kRightUpperLeg, kRightLowerLeg);
            case kLeftLowerLeg:
                return mid(kLeftLowerLeg, kLeftFoot);
            case kRightLowerLeg:
                return mid(kRightLowerLeg, kRightFoot);
            case kSpine:
                // Without a chest the spine stands for the whole torso, so its centre moves up
                // towards the shoulders: 10 percent its own joint and 45 percent each upper arm.
                return Has(human, kChest) ? mid(kSpine, kChest)
                                          : p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
            case kChest:
                if (Has(human, kUpperChest))
                    return mid(kChest, kUpperChest);
                // The neck and both shoulders must all be present for the four-point average.
                // Otherwise the upper arms stand in for them.
                if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
                    return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
                return (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * (1.0f / 3.0f);
            case kUpperChest:
                if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
                    return (p(kUpperChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
                return (p(kUpperChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * (1.0f / 3.0f);
            case kNeck:
                return mid(kNeck, kHead);
            case kLeftShoulder:
                return mid(kLeftShoulder, kLeftUpperArm);
            case kRightShoulder:
                return mid(kRightShoulder, kRightUpperArm);
            case kLeftUpperArm:
                return mid(kLeftUpperArm, kLeftLowerArm);
            case kRightUpperArm:
                return mid(kRightUpperArm, kRightLowerArm);
            case kLeftLowerArm:
                return mid(kLeftUpperArm, kLeftHand);
            case kRightLowerArm:
                return mid(kRightLowerArm, kRightHand);
            default:
                // Bones that end a chain, such as the head, hands, feet and toes, use their own
                // joint position.
                return p(bone);
            }
        }

        // Averages the bone centres by mass and divides by the mass of the bones present, so
        // absent ones do not shift the result towards the origin. If nothing is bound, the result
        // is zero.
        float3 HumanCenterOfMass(const Human& human, const skeleton::SkeletonPose& globalPose)
        {
            float3 sum(0, 0, 0, 0);
            float mass = 0.0f;
            for (int32_t b = 0; b < kBodyBoneCount; ++b)
                if (Has(human, b))
                {
                    sum = sum + HumanBoneCenter(human, globalPose, b) * human.m_HumanBoneMass[b];
                    mass += human.m_HumanBoneMass[b];
                }
            float3 c = mass > 0.0f ? sum * (1.0f / mass) : float3(0, 0, 0, 0);
            c.w = 0.0f;
            return c;
        }

        // Measures the torso's orientation from the hip and shoulder joints instead of the hips'
        // own rotation, so it does not depend on how the skeleton's bones are oriented. The result
        // is relative to m_RootX, which makes it identity in the setup pose.
        float4 HumanBodyRotation(const Human& human, const skeleton::SkeletonPose& g)
        {
            auto p = [&](int32_t b) { return BonePosition(human, g, b); };
            const float3 up = HumanSafeNormalize((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f -
                                                 (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
            // Adds the hip line to the shoulder line, so a twist between pelvis and shoulders
            // gives a heading between the two.
            const float3 right =
                HumanSafeNormalize((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
            // The measured right vector need not be perpendicular to up. Forward comes from both,
            // and right is then rebuilt from up and forward, which keeps up exact.
            const float3 forward = Cross(right, up);
            const float3 right2 = Cross(up, forward);
            return NormalizeOrIdentity(
                QuatMul(skeleton::RotationFromMatrixColumns(right2, up, forward), QuatConj(human.m_RootX.q)));
        }

        // Measures the humanoid in the given global pose and stores the root transform, scale,
        // default local pose and joint axes. It overwrites the axes of the present body bones but
        // not those of the fingers, which SetupHandAxes handles. Without a skeleton or a default
        // pose it does nothing.
        void HumanSetup(Human& human, const skeleton::SkeletonPose& globalPose)
        {
            skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            skeleton::SkeletonPose* local = human.m_SkeletonPose.Get();
            if (skeleton == nullptr || local == nullptr)
                return;
            // HumanBodyRotation divides by m_RootX.q, so the root has to be reset first. A value
            // left from an earlier setup would otherwise end up in the new one.
            human.m_RootX = xform();
            const float3 position = HumanCenterOfMass(human, globalPose);
            const float4 rotation = HumanBodyRotation(human, globalPose);
            human.m_RootX.t = position;
            human.m_RootX.q = rotation;
            // The scale is the height of the centre of mass, so the setup pose must stand with the
            // ground at y = 0. Poses store translations as multiples of it, and HumanRetarget
            // multiplies them back.
            human.m_Scale = position.y;
            skeleton::SkeletonPoseComputeLocal(*skeleton, globalPose, *local);

            // Skips absent bones and passes -1 on when there is no target, which makes
            // SkeletonSetupAxes use its default direction.
            auto setup = [&](int32_t bone, int32_t target, float ratio)
            {
                if (!Has(human, bone))
                    return;
                skeleton::SkeletonSetupAxes(*skeleton, globalPose, kBodyAxes[bone], Node(human, bone),
                                            target == -1 ? -1 : Node(human, target), true, ratio);
            };
            setup(kHips, kSpine, 1.0f);
            setup(kLeftUpperLeg, kLeftLowerLeg, 1.0f);
            setup(kRightUpperLeg, kRightLowerLeg, 1.0f);
            setup(kLeftLowerLeg, kLeftFoot, 1.0f);
            setup(kRightLowerLeg, kRightFoot, 1.0f);
            // With no target the ratio acts as a length, here the ankle's height. The direction
            // comes from the feet's frame mode of -2, so their x axis points straight down to the
            // sole.
            setup(kLeftFoot, -1, -BonePosition(human, globalPose, kLeftFoot).y);
            setup(kRightFoot, -1, -BonePosition(human, globalPose, kRightFoot).y);
            // The optional torso bones are passed over until a present one is found, so a spine
            // without any chest aims at the neck or the head.
            setup(kSpine, FirstPresent(human, {kChest, kUpperChest, kNeck, kHead}), 1.0f);
            setup(kChest, FirstPresent(human, {kUpperChest, kNeck, kHead}), 1.0f);
            setup(kUpperChest, FirstPresent(human, {kNeck, kHead}), 1.0f);
            setup(kNeck, kHead, 1.0f);
            // Nothing lies above the head, so it is measured against the joint below with a
            // negative ratio. The ratio shrinks from 1 to 0.5 to 0.25 as the reference moves
            // further down the torso.
            if (Has(human, kNeck))
                setup(kHead, kNeck, -1.0f);
            else if (Has(human, kChest))
                setup(kHead, kChest, -0.5f);
            else
                setup(kHead, kSpine, -0.25f);
            setup(kLeftShoulder, kLeftUpperArm, 1.0f);
            setup(kRightShoulder, kRightUpperArm, 1.0f);
            setup(kLeftUpperArm, kLeftLowerArm, 1.0f);
            setup(kRightUpperArm, kRightLowerArm, 1.0f);
            setup(kLeftLowerArm, kLeftHand, 1.0f);
            setup(kRightLowerArm, kRightHand, 1.0f);
            setup(kLeftHand, kLeftLowerArm, -0.5f);
            setup(kRightHand, kRightLowerArm, -0.5f);
            // Toes, eyes and jaw use frame mode 3, so their x axis is world z whatever the target.
            // The target and the ratio affect just the stored length.
            setup(kLeftToes, kLeftFoot, 0.5f);
            setup(kRightToes, kRightFoot, 0.5f);
            setup(kLeftEye, -1, 0.1f);
            setup(kRightEye, -1, 0.1f);
            setup(kJaw, -1, 0.1f);
        }

        // --- poses ---

        void HumanPoseReset(HumanPose& pose)
        {
            pose.m_RootX = xform();
            for (HumanGoal& goal : pose.m_GoalArray)
                SetGoalIdentity(goal.m_X);
            pose.m_LookAtPosition = float3(0, 0, 0, 0);
            pose.m_LookAtWeight = float4(0, 0, 0, 0);
            std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_TDoFArray), std::end(pose.m_TDoFArray), float3(0, 0, 0, 0));
        }

        // Prepares a pose for HumanPoseAddMul. Unlike HumanPoseReset it leaves zero quaternions,
        // so HumanPoseFinishAccumulation has to follow before the rotations are usable. The
        // look-at is not touched.
        void HumanPoseClear(HumanPose& pose)
        {
            ClearX(pose.m_RootX);
            for (HumanGoal& goal : pose.m_GoalArray)
                ClearX(goal.m_X);
            std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray), 0.0f);
            std::fill(std::begin(pose.m_TDoFArray), std::end(pose.m_TDoFArray), float3(0, 0, 0, 0));
        }

        // With musclesOnly the root, look-at and goals of d are kept, while muscles, fingers and
        // translation offsets are replaced. HumanRetarget uses this to put the second pose's limbs
        // on the first pose's body.
        void HumanPoseCopy(HumanPose& d, const HumanPose& s, bool musclesOnly)
        {
            if (!musclesOnly)
            {
                d.m_RootX = s.m_RootX;
                d.m_LookAtPosition = s.m_LookAtPosition;
                d.m_LookAtWeight = s.m_LookAtWeight;
                for (int32_t i = 0; i < kGoalCount; ++i)
                    d.m_GoalArray[i] = s.m_GoalArray[i];
            }
            std::copy(std::begin(s.m_DoFArray), std::end(s.m_DoFArray), d.m_DoFArray);
            hand::HandPoseCopyMuscles(s.m_LeftHandPose, d.m_LeftHandPose);
            hand::HandPoseCopyMuscles(s.m_RightHandPose, d.m_RightHandPose);
            std::copy(std::begin(s.m_TDoFArray), std::end(s.m_TDoFArray), d.m_TDoFArray);
        }

        void HumanPoseCopyMasked(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask)
        {
            // A full mask copies whole goals with their weights and hints as well as the look-at.
            // The loop over bits moves transforms and flat values alone, and resets whatever the
            // mask leaves out.
            if (HumanPoseMaskIsFull(mask))
            {
                HumanPoseCopy(d, s, false);
                return;
            }
            for (int32_t bit = 0; bit < kMaskBitCount; ++bit)
                if (HumanMaskBit(mask, bit))
                    CopyPart(d, s, bit);
                else
                    ResetPart(d, bit);
        }

        // Resets the parts outside the mask and leaves the selected ones as they are. Goal weights
        // survive even for a goal that is reset.
        void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
        {
            for (int32_t bit = 0; bit < kMaskBitCount; ++bit)
                if (!HumanMaskBit(mask, bit))
                    ResetPart(pose, bit);
        }

        // Adds one pose to a weighted sum. The expected order is HumanPoseClear, then one call per
        // source, then HumanPoseFinishAccumulation with the sum of the weights. Look-at and goal
        // weights are not accumulated.
        void HumanPoseAddMul(HumanPose& a, const HumanPose& s, float w)
        {
            AddMulX(a.m_RootX, s.m_RootX, w);
            for (int32_t i = 0; i < kGoalCount; ++i)
                AddMulX(a.m_GoalArray[i].m_X, s.m_GoalArray[i].m_X, w);
            for (int32_t i = 0; i < kMuscleCount; ++i)
                a.m_DoFArray[i] += w * s.m_DoFArray[i];
            for (int32_t i = 0; i < kHandDoFCount; ++i)
            {
                a.m_LeftHandPose.m_DoFArray[i] += w * s.m_LeftHandPose.m_DoFArray[i];
                a.m_RightHandPose.m_DoFArray[i] += w * s.m_RightHandPose.m_DoFArray[i];
            }
            for (int32_t i = 0; i < kTDoFCount; ++i)
            {
                a.m_TDoFArray[i] = a.m_TDoFArray[i] + s.m_TDoFArray[i] * w;
                a.m_TDoFArray[i].w = 0.0f;
            }
        }

        void HumanPoseFinishAccumulation(HumanPose& pose, float totalWeight)
        {
            // Weight missing from 1 is filled with identity. A single source of 90 degrees about y
            // at weight 0.25 sums to (0, 0.177, 0, 0.177); adding 0.75 to w and normalising gives
            // about 21.6 degrees. With a total of 1 or more nothing is added and the sum is just
            // normalised. Muscles and translations need no such step, because their rest value is
            // zero.
            const float r = 1.0f - std::clamp(totalWeight, 0.0f, 1.0f);
            pose.m_RootX.q = NormalizeOrIdentity(pose.m_RootX.q + float4(0, 0, 0, r));
            for (HumanGoal& goal : pose.m_GoalArray)
                goal.m_X.q = NormalizeOrIdentity(goal.m_X.q + float4(0, 0, 0, r));
        }

        void HumanPoseBlendMasked(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, float w)
        {
            // Written as a negated test so that a NaN weight also leaves the pose unchanged.
            if (!(w > 0.0f))
                return;
            // At full weight the selected parts are copied, which gives the source values exactly
            // and without blending error. The parts outside the mask keep d, unlike in
            // HumanPoseCopyMasked.
            if (w >= 1.0f)
            {
                for (int32_t bit = 0; bit < kMaskBitCount; ++bit)
                    if (HumanMaskBit(mask, bit))
                        CopyPart(d, s, bit);
                return;
            }
            auto lerp = [w](float a, float b) { return (1.0f - w) * a + w * b; };
            if (HumanMaskBit(mask, 0))
                BlendX(d.m_RootX, s.m_RootX, w);
            for (int32_t i = 0; i < kMuscleCount; ++i)
                if (HumanMaskBit(mask, 1 + i))
                    d.m_DoFArray[i] = lerp(d.m_DoFArray[i], s.m_DoFArray[i]);
            for (int32_t i = 0; i < kGoalCount; ++i)
                if (HumanMaskBit(mask, 56 + i))
                    BlendX(d.m_GoalArray[i].m_X, s.m_GoalArray[i].m_X, w);
            for (int32_t i = 0; i < kHandDoFCount; ++i)
            {
                if (HumanMaskBit(mask, 60))
                    d.m_LeftHandPose.m_DoFArray[i] =
                        lerp(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i]);
                if (HumanMaskBit(mask, 61))
                    d.m_RightHandPose.m_DoFArray[i] =
                        lerp(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i]);
            }
            for (int32_t i = 0; i < kTDoFCount; ++i)
                if (HumanMaskBit(mask, 62 + i))
                {
                    d.m_TDoFArray[i] = d.m_TDoFArray[i] * (1.0f - w) + s.m_TDoFArray[i] * w;
                    d.m_TDoFArray[i].w = 0.0f;
                }
        }

        // Layers s on top of d instead of moving d towards it. The weight has no upper bound, so 2
        // adds a muscle offset twice. Root and goals compose as transforms through AddX, and the
        // rest is summed.
        void HumanPoseAddMasked(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, float w)
        {
            if (!(w > 0.0f))
                return;
            if (HumanMaskBit(mask, 0))
                AddX(d.m_RootX, s.m_RootX, w);
            for (int32_t i = 0; i < kMuscleCount; ++i)
                if (HumanMaskBit(mask, 1 + i))
                    d.m_DoFArray[i] += w * s.m_DoFArray[i];
            for (int32_t i = 0; i < kGoalCount; ++i)
                if (HumanMaskBit(mask, 56 + i))
                    AddX(d.m_GoalArray[i].m_X, s.m_GoalArray[i].m_X, w);
            for (int32_t i = 0; i < kHandDoFCount; ++i)
            {
                if (HumanMaskBit(mask, 60))
                    d.m_LeftHandPose.m_DoFArray[i] += w * s.m_LeftHandPose.m_DoFArray[i];
                if (HumanMaskBit(mask, 61))
                    d.m_RightHandPose.m_DoFArray[i] += w * s.m_RightHandPose.m_DoFArray[i];
            }
            for (int32_t i = 0; i < kTDoFCount; ++i)
                if (HumanMaskBit(mask, 62 + i))
                {
                    d.m_TDoFArray[i] = d.m_TDoFArray[i] + s.m_TDoFArray[i] * w;
                    d.m_TDoFArray[i].w = 0.0f;
                }
        }

        // Swaps the left and right sides and reflects the pose across the plane x = 0. Look-at and
        // hand grab values are not changed.
        void HumanPoseMirror(HumanPose& pose)
        {
            float* m = pose.m_DoFArray;
            // Covers spine, chest, upper chest, neck and head, which hold three muscles each. The
            // first is front-back or nod and looks the same in a mirror; left-right and twist
            // change sign.
            for (int32_t bone = 0; bone < 5; ++bone)
            {
                m[bone * 3 + 1] = -m[bone * 3 + 1];
                m[bone * 3 + 2] = -m[bone * 3 + 2];
            }
            // These are the sideways muscles of the left eye, right eye and jaw. The eyes are
            // negated in place instead of swapped, so a shared glance to one side becomes the same
            // glance to the other.
            m[16] = -m[16];
            m[18] = -m[18];
            m[20] = -m[20];
            // Muscles 21 to 28 are the left leg and 29 to 36 the right, then 37 to 45 the left arm
            // and 46 to 54 the right. No sign changes are needed, as limb muscles are defined
            // relative to their own side, such as in-out.
            for (int32_t i = 0; i < 8; ++i)
                std::swap(m[21 + i], m[29 + i]);
            for (int32_t i = 0; i < 9; ++i)
                std::swap(m[37 + i], m[46 + i]);
            // Whole goals are exchanged, so the weights travel with their transforms.
            std::swap(pose.m_GoalArray[kLeftFootGoal], pose.m_GoalArray[kRightFootGoal]);
            std::swap(pose.m_GoalArray[kLeftHandGoal], pose.m_GoalArray[kRightHandGoal]);
            auto mirrorX = [](xform& x)
            {
                x.t = float3(-x.t.x, x.t.y, x.t.z, 0.0f);
                // A reflection in x keeps the turn about x and reverses those about y and z, so 30
                // degrees about y becomes -30.
                x.q = float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
            };
            mirrorX(pose.m_RootX);
            for (int32_t i = 0; i < kGoalCount; ++i)
            {
                mirrorX(pose.m_GoalArray[i].m_X);
                // The goal frames of the two sides are not plain reflections of each other. A half
                // turn about y for the feet, or about z for the hands, brings the reflected frame
                // to the convention of the side it now belongs to.
                const float4 offset = i < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0);
                pose.m_GoalArray[i].m_X.q = NormalizeOrIdentity(QuatMul(pose.m_GoalArray[i].m_X.q, offset));
            }
            for (int32_t i = 0; i < kHandDoFCount; ++i)
                std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
            // Offsets are reflected first and then the leg and arm groups of four are exchanged.
            // The five central entries just change sign. The indices follow the order of
            // kTDoFBones.
            for (float3& t : pose.m_TDoFArray)
                t = float3(-t.x, t.y, t.z, 0.0f);
            for (int32_t i = 0; i < 4; ++i)
            {
                std::swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
                std::swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
            }
        }

        namespace
        {
            // The parts every pose arithmetic treats alike: the root and goal transforms, and
            // the flat values (muscles, both hands' finger muscles, translation offsets).
            template <class XformOp, class ValueOp>
            void HumanPoseCombine(HumanPose& result, const HumanPose& a, const HumanPose& b, XformOp xformOp,
                                  ValueOp valueOp)
            {
                // Each element is read from both inputs before the same element is written, so
                // result may be the same object as a or b. Look-at, goal weights and hints are not
                // written and keep what result held.
                result.m_RootX = xformOp(a.m_RootX, b.m_RootX);
                for (int32_t g = 0; g < kGoalCount; ++g)
                    result.m_GoalArray[g].m_X = xformOp(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
                for (int32_t i = 0; i < kMuscleCount; ++i)
                    result.m_DoFArray[i] = valueOp(a.m_DoFArray[i], b.m_DoFArray[i]);
                for (int32_t i = 0; i < kHandDoFCount; ++i)
                {
                    result.m_LeftHandPose.m_DoFArray[i] =
                        valueOp(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
                    result.m_RightHandPose.m_DoFArray[i] =
                        valueOp(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
                }
                for (int32_t i = 0; i < kTDoFCount; ++i)
                    result.m_TDoFArray[i] = float3(valueOp(a.m_TDoFArray[i].x, b.m_TDoFArray[i].x),
                                                   valueOp(a.m_TDoFArray[i].y, b.m_TDoFArray[i].y),
                                                   valueOp(a.m_TDoFArray[i].z, b.m_TDoFArray[i].z), 0.0f);
            }
        } // namespace

        void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b)
        {
            // The transform of b is composed in the frame of a, so swapping the operands gives a
            // different root and different goals.
            HumanPoseCombine(
                result, a, b, [](const xform& x, const xform& y) { return XformMul(x, y); },
                [](float x, float y) { return x + y; });
        }

        void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b)
        {
            HumanPoseCombine(
                result, a, b,
                [](const xform& x, const xform& y)
                {
                    xform r;
                    // Expresses x as seen from y: the translation difference is turned into y's
                    // frame and the rotation is what remains after y. Placing the result on top of
                    // y leads back to x. The flat values simply subtract.
                    const float4 inverse = QuatConj(y.q);
                    r.t = QuatRotate(inverse, x.t - y.t);
                    r.t.w = 0.0f;
                    r.q = QuatMul(inverse, x.q);
                    return r;
                },
                [](float x, float y) { return x - y; });
        }

        void HumanPoseScale(HumanPose& result, const HumanPose& source, float w)
        {
            // The source is passed twice because the shared loop takes two inputs, and the second
            // is ignored. Rotations scale by the tangent of the half angle, as in
            // HumanWeightRotation.
            HumanPoseCombine(
                result, source, source,
                [w](const xform& x, const xform&)
                {
                    xform r;
                    r.t = x.t * w;
                    r.t.w = 0.0f;
                    r.q = NormalizeOrIdentity(float4(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w));
                    return r;
                },
                [w](float x, float) { return x * w; });
        }

        void HumanPoseFixMissingBones(const Human& human, HumanPose& pose)
        {
            // Hands the muscles of absent bones to a neighbour so that their motion is not lost.
            // The sources are set to zero, so a second call on the same pose adds nothing.
            float* m = pose.m_DoFArray;
            if (!Has(human, kNeck))
                for (int32_t i = 0; i < 3; ++i)
                {
                    m[12 + i] += m[9 + i];
                    m[9 + i] = 0.0f;
                }
            if (!Has(human, kUpperChest))
                for (int32_t i = 0; i < 3; ++i)
                {
                    // Halved because the upper chest's limits are 20 degrees and the chest's 40,
                    // so half the muscle gives the same angle. This must precede the chest's own
                    // step: with both missing, values 0.1, 0.2 and 0.4 on spine, chest and upper
                    // chest become 0.4 on the chest and then 0.5 on the spine.
                    m[3 + i] += m[6 + i] * 0.5f;
                    m[6 + i] = 0.0f;
                }
            if (!Has(human, kChest))
                for (int32_t i = 0; i < 3; ++i)
                {
                    m[i] += m[3 + i];
                    m[3 + i] = 0.0f;
                }
            if (!Has(human, kLeftShoulder))
            {
                m[39] += m[37] * 0.15f;
                m[40] += m[38] * 0.28125f;
                m[37] = m[38] = 0.0f;
            }
            if (!Has(human, kRightShoulder))
            {
                m[48] += m[46] * 0.15f;
                m[49] += m[47] * 0.28125f;
                m[46] = m[47] = 0.0f;
            }
        }

        // --- skeleton ---

        void HumanApplyBoneMuscles(const Human& human, const float* muscles, skeleton::SkeletonPose& localPose,
                                   int32_t bone)
        {
            // Node gives -1 for a bone out of range, so the muscle table below is never read with
            // a bad index.
            const int32_t node = Node(human, bone);
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (node == -1 || skeleton == nullptr)
                return;
            float4 v(0, 0, 0, 0);
            for (int32_t axis = 0; axis < 3; ++axis)
            {
                const int32_t muscle = kBodyBones[bone].muscles[axis];
                // An axis without a muscle is held at zero, which is the joint's neutral angle and
                // not the value in the default pose.
                v[axis] = muscle == -1 ? 0.0f : muscles[muscle];
            }
            skeleton::SkeletonMusclesToNode(*skeleton, localPose, v, node);
        }

        void HumanApplyMuscles(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose)
        {
            // Starts after the hips, which have no muscles; HumanRetarget places them from the
            // body's centre and rotation instead. Globals are not refreshed here.
            for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
                HumanApplyBoneMuscles(human, pose.m_DoFArray, localPose, bone);
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton == nullptr)
                return;
            if (human.m_HasLeftHand && human.m_LeftHand.Get() != nullptr)
                hand::HandPoseToSkeleton(*human.m_LeftHand.Get(), *skeleton, pose.m_LeftHandPose, localPose);
            if (human.m_HasRightHand && human.m_RightHand.Get() != nullptr)
                hand::HandPoseToSkeleton(*human.m_RightHand.Get(), *skeleton, pose.m_RightHandPose, localPose);
        }

        // Turns a node's global rotation into its joint frame, whose x axis runs along the bone.
        // Without axes the rotation itself serves as the frame.
        float4 AxesFrameFromRotation(const skeleton::Skeleton& skeleton, int32_t node, const float4& rotation)
        {
            const skeleton::Axes* axes = HumanNodeAxes(skeleton, node);
            return NormalizeOrIdentity(axes != nullptr ? QuatMul(rotation, axes->m_PostQ) : rotation);
        }

        // Undoes AxesFrameFromRotation for the same node, so a frame that was edited can be
        // written back as a node rotation.
        float4 RotationFromAxesFrame(const skeleton::Skeleton& skeleton, int32_t node, const float4& frame)
        {
            const skeleton::Axes* axes = HumanNodeAxes(skeleton, node);
            return NormalizeOrIdentity(axes != nullptr ? QuatMul(frame, QuatConj(axes->m_PostQ)) : frame);
        }

        void HumanApplyTDoF(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
                            skeleton::SkeletonPose& globalPose)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            const skeleton::SkeletonPose* defaults = human.m_SkeletonPose.Get();
            if (skeleton == nullptr || defaults == nullptr)
                return;
            for (int32_t i = 0; i < kTDoFCount; ++i)
            {
                const int32_t b = kTDoFBones[i];
                int32_t c = HumanBoneParent(b);
                // Climbs past missing bones to the nearest present ancestor and stops at the hips,
                // whose index is 0. An upper arm without a shoulder takes its offset in the frame
                // of the upper chest, or of the chest if that is missing too.
                while (c > 0 && !Has(human, c))
                    c = HumanBoneParent(c);
                if (!Has(human, b) || c < 0 || !Has(human, c))
                    continue;
                const int32_t nb = Node(human, b), nc = Node(human, c);
                // The move is worked out relative to the ancestor's parent, so that parent's
                // global is replaced by identity. This leaves globalPose partly overwritten, and
                // it has to be recomputed in full before further use, as HumanRetarget does.
                const int32_t ncParent = skeleton->m_Node[nc].m_ParentId;
                if (ncParent >= 0)
                    globalPose.m_X[ncParent] = xform();
                // Starting from the default translation keeps offsets from piling up when the
                // function runs more than once on the same pose, which happens in HumanRetarget
                // with a second pose.
                localPose.m_X[nb].t = defaults->m_X[nb].t;
                skeleton::SkeletonPoseComputeGlobalOfNode(*skeleton, localPose, globalPose, nb, nc);
                // Offsets are stored in units of the human scale and given in the ancestor's joint
                // frame, so they are multiplied by the scale here and rotated by that frame in the
                // next statement.
                const float3 f = Mul(globalPose.m_X[nc].s, pose.m_TDoFArray[i] * human.m_Scale);
                globalPose.m_X[nb].t =
                    globalPose.m_X[nb].t + QuatRotate(AxesFrameFromRotation(*skeleton, nc, globalPose.m_X[nc].q), f);
                globalPose.m_X[nb].t.w = 0.0f;
                skeleton::SkeletonPoseComputeLocalOfNode(*skeleton, globalPose, localPose, nb, nb);
            }
        }

        // Turns a pose into node transforms for this skeleton. The source decides how the body
        // sits on its centre of mass; the optional second pose then supplies the limbs and the
        // goals. The work pose returns the root and goals in the space of avatarX, ready for
        // HumanSolveIK.
        void HumanRetarget(const Human& human, const HumanPose& source, const HumanPose* second, const xform& avatarX,
                           HumanPose& work, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            const skeleton::SkeletonPose* defaults = human.m_SkeletonPose.Get();
            if (skeleton == nullptr || defaults == nullptr || skeleton->m_Count == 0)
                return;
            work = source;
            // Pose translations are multiples of the centre of mass height. They have to be scaled
            // to this skeleton before avatarX is applied, or the avatar's own position would be
            // scaled too.
            work.m_RootX.t = work.m_RootX.t * human.m_Scale;
            work.m_RootX = XformMul(avatarX, work.m_RootX);
            work.m_RootX.q = NormalizeOrIdentity(work.m_RootX.q);
            for (int32_t i = 0; i < kGoalCount; ++i)
            {
                xform goal = second != nullptr ? second->m_GoalArray[i].m_X : source.m_GoalArray[i].m_X;
                goal.t = goal.t * human.m_Scale;
                goal = XformMul(avatarX, goal);
                goal.q = NormalizeOrIdentity(goal.q);
                // A foot goal marks the sole, while IK moves the ankle. The foot frame's x axis
                // points down in the setup pose, so stepping back by the stored length raises the
                // goal: with a length of 0.1, a goal on the ground becomes an ankle target at 0.1.
                if (i < 2)
                {
                    const skeleton::Axes* axes = HumanNodeAxes(*skeleton, Node(human, i == 0 ? kLeftFoot : kRightFoot));
                    const float length = axes != nullptr ? axes->m_Length : 0.0f;
                    goal.t = goal.t + QuatRotate(goal.q, float3(-length * goal.s.x, 0, 0, 0));
                    goal.t.w = 0.0f;
                }
                work.m_GoalArray[i].m_X = goal;
            }
            // The work pose keeps the muscles as applied: those of absent bones moved on.
            auto applyMuscles = [&](HumanPose& pose)
            {
                HumanPoseFixMissingBones(human, pose);
                HumanApplyMuscles(human, pose, localPose);
                if (human.m_HasTDoF)
                    HumanApplyTDoF(human, pose, localPose, globalPose);
            };
            // Muscles set nothing but the rotations of mapped bones. Starting from the default
            // pose gives every other node and translation a defined value.
            skeleton::SkeletonPoseCopy(*defaults, localPose);
            applyMuscles(work);
            skeleton::SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);
            // The centre and rotation are measured after the muscles are applied, because moving
            // the limbs shifts the balance of the body.
            const float3 c = HumanCenterOfMass(human, globalPose);
            const float4 r = HumanBodyRotation(human, globalPose);
            const int32_t hips = Node(human, kHips);
            if (hips >= 0 && uint32_t(hips) < localPose.m_Count)
            {
                const xform& g = globalPose.m_X[hips];
                const float4 inverse = QuatConj(r);
                // Places the hips relative to the measured centre and rotation of the body. The
                // root transform then moves the centre of mass, not the hips, so raising an arm
                // shifts the hips slightly while the centre stays on its path.
                localPose.m_X[hips].t = QuatRotate(inverse, g.t - c);
                localPose.m_X[hips].t.w = 0.0f;
                localPose.m_X[hips].q = NormalizeOrIdentity(QuatMul(inverse, g.q));
                localPose.m_X[hips].s = g.s;
            }
            if (second != nullptr)
            {
                // The second pose replaces the muscles, while the hips found from the source are
                // saved and put back. The body placement thus follows the source even though the
                // limbs no longer do.
                HumanPoseCopy(work, *second, true);
                const xform hipsX = hips >= 0 ? localPose.m_X[hips] : xform();
                applyMuscles(work);
                if (hips >= 0)
                    localPose.m_X[hips] = hipsX;
            }
            // Written last because node 0 carries the whole body. It still held its default during
            // the measurements above, so the root motion did not enter them.
            localPose.m_X[0] = work.m_RootX;
            skeleton::SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);
        }

        // Reads the muscles of the present bones back from local rotations. Muscles of absent
        // bones keep their earlier values, and the root, goals and finger muscles are not written.
        void HumanPoseFromSkeleton(const Human& human, const skeleton::SkeletonPose& localPose, HumanPose& pose)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton == nullptr)
                return;
            for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
            {
                const int32_t node = Node(human, bone);
                if (node == -1)
                    continue;
                const float4 m = skeleton::SkeletonNodeToMuscles(*skeleton, localPose, node);
                for (int32_t axis = 0; axis < 3; ++axis)
                    if (kBodyBones[bone].muscles[axis] != -1)
                        pose.m_DoFArray[kBodyBones[bone].muscles[axis]] = m[axis];
            }
        }

        // --- IK ---

        bool HumanPoseHasActiveGoals(const HumanPose& pose)
        {
            for (int i = 0; i < 4; ++i)
                if (pose.m_LookAtWeight[i] > 0.0f)
                    return true;
            for (const HumanGoal& goal : pose.m_GoalArray)
                if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
                    return true;
            return false;
        }

        // Returns the global transform of the goal's end bone, with no step from ankle to sole. An
        // invalid goal or an absent bone gives a default transform.
        xform HumanGetGoalX(const Human& human, const skeleton::SkeletonPose& globalPose, int32_t goal)
        {
            const int32_t node = goal >= 0 && goal < kGoalCount ? Node(human, kGoalChains[goal].end) : -1;
            return node >= 0 && uint32_t(node) < globalPose.m_Count ? globalPose.m_X[node] : xform();
        }

        float4 HumanComputeGoalHint(const Human& human, const skeleton::SkeletonPose& globalPose, int32_t goal)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton == nullptr || goal < 0 || goal >= kGoalCount)
                return float4(0, 0, 0, 0);
            const float3 middle = BonePosition(human, globalPose, kGoalChains[goal].middle);
            // An arm uses the elbow's present position, so the hint keeps the bend that the pose
            // already has.
            if (goal >= kLeftHandGoal)
                return ToFloat4(middle);
            const int32_t foot = Node(human, kGoalChains[goal].end);
            const float4 frame =
                foot >= 0 ? AxesFrameFromRotation(*skeleton, foot, globalPose.m_X[foot].q) : kQuaternionIdentity;
            // In the setup pose the y axis of the foot frame points backwards, so subtracting it
            // moves the hint in front of the knee by a quarter of the human scale. This keeps the
            // knee bending forwards, along the direction of the foot.
            float3 hint = middle - QuatRotate(frame, float3(0, 1, 0, 0)) * (0.25f * human.m_Scale);
            hint.w = 0.0f;
            return ToFloat4(hint);
        }

        namespace
        {
            // Rotates `node` globally by `rotation` (applied on the left) and refreshes the
            // node's local rotation and every global below it along the chain to `end`.
            void HumanRotateNodeGlobal(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& local,
                                       skeleton::SkeletonPose& global, int32_t node, const float4& rotation,
                                       int32_t end)
            {
                // The global rotation must be set first, since the local one is derived from it
                // and the parent. With end at -1 the nodes below keep their old globals, so the
                // caller has to recompute them before reading them.
                global.m_X[node].q = NormalizeOrIdentity(QuatMul(rotation, global.m_X[node].q));
                skeleton::SkeletonPoseComputeLocalQOfNode(skeleton, global, local, node, node);
                if (end != -1)
                    skeleton::SkeletonPoseComputeGlobalOfNode(skeleton, local, global, end, node);
            }
        } // namespace
    }     // namespace human

    namespace skeleton
    {
        // Finds the turn of a node that brings a look ray closer to the target. The ray starts at
        // origin and runs against the given axis of the frame, and its point at the target's
        // distance is swung about the node onto the target. Just weight.x is used.
        float4 SkeletonAimRotation(const xform& node, const float3& origin, const float4& frame, const float3& axis,
                                   const float3& target, const float4& weight)
        {
            const float d = HumanLength(target - origin);
            const float3 aimPoint = origin - QuatRotate(frame, axis * d);
            // The arc is measured from the node and not from the ray's origin. With the node at 0,
            // the origin at (0,1,0), the look along z and the target at (1,1,0), the ray's point
            // is (0,1,1) and the turn is 60 degrees, although the look is off by 90. Closing the
            // rest takes further passes.
            return HumanWeightRotation(HumanArc(aimPoint - node.t, target - node.t), weight.x);
        }

        // Lengthens a limb that is nearly or fully extended, so that the joint does not snap
        // straight as the target moves out of reach. It writes local translations only, and the
        // caller must recompute the globals afterwards.
        void SkeletonStretchLimb(const Skeleton&, int32_t top, int32_t middle, int32_t end, const float3& target,
                                 float stretch, SkeletonPose& local, const SkeletonPose& global)
        {
            if (!(stretch > 0.0f))
                return;
            const float3 a = global.m_X[top].t, b = global.m_X[middle].t, c = global.m_X[end].t;
            const float length = HumanLength(b - a) + HumanLength(c - b);
            if (!(length > 0.0f))
                return;
            const float ratio = HumanLength(target - a) / length;
            if (!(ratio > 1.0f - stretch))
                return;
            // Growth starts when the target is at 1 - stretch of the limb's length and ends at 1 +
            // stretch, with a squared ramp for a soft start. For a stretch of 0.05, a ratio of 1
            // gives f = 0.5 and growth by 1.0125, and a ratio of 1.05 or more gives the full 1.05.
            const float f = std::clamp((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f);
            const float grow = 1.0f + stretch * f * f;
            local.m_X[middle].t = local.m_X[middle].t * grow;
            local.m_X[end].t = local.m_X[end].t * grow;
        }

        // Solves a two-bone limb in two steps: bend the middle joint until the end lies at the
        // right distance, then swing the top joint to point it at the target. The end bone's own
        // rotation is not solved here.
        void SkeletonLimbIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal,
                            SkeletonPose& local, SkeletonPose& global, float w)
        {
            const float3 target = goal.t;
            const float4 q0 = local.m_X[top].q;
            SkeletonPoseComputeGlobalOfNode(skeleton, local, global, end, top);
            const float3 a = global.m_X[top].t, b = global.m_X[middle].t, c = global.m_X[end].t;
            const float ab = HumanLength(b - a), bc = HumanLength(c - b);
            const float current = HumanLength(c - a);
            // A target beyond reach is treated as lying at full extension, which keeps the law of
            // cosines within its valid range.
            const float wanted = std::min(HumanLength(target - a), ab + bc);
            if (ab > 1e-6f && bc > 1e-6f && current > 1e-6f)
            {
                // Interior angle at the middle joint now and wanted (law of cosines).
                auto interior = [&](float d)
                {
                    // With both bones of length 1, a distance of 2 gives a cosine of -1 and a
                    // straight 180 degrees, and 1.414 gives 90. The clamp covers a target closer
                    // than the difference of the two lengths, where no triangle exists.
                    const float cosine = (ab * ab + bc * bc - d * d) / (2.0f * ab * bc);
                    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
                };
                const float delta = (interior(wanted) - interior(current)) * w;
                float3 normal = Cross(b - a, c - b);
                if (HumanLength(normal) < 1e-9f)
                {
                    // A straight limb bends about any axis orthogonal to it; keep the
                    // middle joint's own side.
                    normal = Cross(b - a, QuatRotate(global.m_X[middle].q, float3(0, 0, 1, 0)));
                }
                // If the fallback axis vanishes too, normalising yields zero and the length test
                // below skips the bend. The top joint is still turned towards the target.
                normal = HumanSafeNormalize(normal);
                if (HumanLength(normal) > 0.0f)
                {
                    // A larger interior angle straightens: turn against the bend.
                    const float s = std::sin(-delta * 0.5f), co = std::cos(-delta * 0.5f);
                    human::HumanRotateNodeGlobal(skeleton, local, global, middle,
                                                 float4(normal.x * s, normal.y * s, normal.z * s, co), end);
                }
            }
            // Read again because the bend has moved the end, while the top joint has not moved and
            // its position is still valid.
            const float3 endNow = global.m_X[end].t;
            human::HumanRotateNodeGlobal(skeleton, local, global, top, HumanArc(endNow - a, target - a), -1);
            float4 before = q0;
            const float4 after = local.m_X[top].q;
            // The blend below works on components, so both quaternions must lie in the same
            // hemisphere.
            if (Dot4(before, after) < 0.0f)
                before = -before;
            // Eases the swing of the top joint in: at weight 0.5 one sixteenth of the original
            // rotation remains, and at 1 none. The bend above was already scaled linearly by the
            // weight.
            const float k = std::pow(1.0f - w, 4.0f);
            local.m_X[top].q = NormalizeOrIdentity(after + (before - after) * k);
            // The blend changed the local rotation after the globals were computed, so the chain
            // is refreshed for whoever reads it next.
            SkeletonPoseComputeGlobalOfNode(skeleton, local, global, end, top);
        }

        // Spins the limb about the line from top to end so that the middle joint moves towards the
        // hint. The offsets are perpendicular to that line, so their arc turns about it and the
        // end bone stays in place.
        void SkeletonLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint,
                              SkeletonPose& local, SkeletonPose& global, float weight, float threshold)
        {
            const float3 a = global.m_X[top].t, b = global.m_X[middle].t, c = global.m_X[end].t;
            const float span = HumanLength(c - a);
            if (!(span > 0.0f) || !(threshold > 0.0f))
                return;
            const float3 n = (c - a) * (1.0f / span);
            // Removes the part along the line from top to end and leaves the sideways offset of
            // the joint or the hint.
            auto across = [&](const float3& v) { return v - n * Dot3(v, n); };
            const float3 p = across(b - a), h = across(hint - a);
            const float length = HumanLength(b - a) + HumanLength(c - b);
            if (!(HumanLength(p) > 0.0f) || !(HumanLength(h) > 0.0f) || !(length > 0.0f))
                return;
            // A nearly straight limb has no side to turn towards the hint.
            const float f = std::clamp((HumanLength(p) / length - threshold) / threshold, 0.0f, 1.0f);
            human::HumanRotateNodeGlobal(skeleton, local, global, top, HumanWeightRotation(HumanArc(p, h), f * weight),
                                         end);
        }

        // Turns the changed rotation so that the bone points where it did before, leaving just the
        // difference in twist. Rebuilding a rotation from muscles can shift the bone's direction,
        // and this takes the shift out again.
        void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& previousLocal, float4& localRotation,
                                   int32_t node)
        {
            const Axes* axes = HumanNodeAxes(skeleton, node);
            if (axes == nullptr)
                return;
            auto boneAxis = [&](const float4& q) { return QuatRotate(QuatMul(q, axes->m_PostQ), float3(1, 0, 0, 0)); };
            localRotation =
                NormalizeOrIdentity(QuatMul(HumanArc(boneAxis(localRotation), boneAxis(previousLocal)), localRotation));
        }
    } // namespace skeleton

    namespace human
    {
        namespace
        {
            void HumanLookAt(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local,
                             skeleton::SkeletonPose& global)
            {
                const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
                const int32_t head = Node(human, kHead);
                if (head < 0)
                    return;
                // The x weight limits how far the look may turn, y drives the torso, z the neck
                // and head, and w the eyes.
                const float4 weights(
                    std::clamp(pose.m_LookAtWeight.x, 0.0f, 1.0f), std::clamp(pose.m_LookAtWeight.y, 0.0f, 1.0f),
                    std::clamp(pose.m_LookAtWeight.z, 0.0f, 1.0f), std::clamp(pose.m_LookAtWeight.w, 0.0f, 1.0f));
                float3 target = pose.m_LookAtPosition;
                // With both eyes the look starts between them, where they sit in the default pose.
                const int32_t leftEye = Node(human, kLeftEye), rightEye = Node(human, kRightEye);
                const skeleton::SkeletonPose* defaults = human.m_SkeletonPose.Get();
                const bool eyes = leftEye >= 0 && rightEye >= 0 && defaults != nullptr &&
                                  uint32_t(std::max(leftEye, rightEye)) < defaults->m_Count;
                const float3 betweenEyes =
                    eyes ? (defaults->m_X[leftEye].t + defaults->m_X[rightEye].t) * 0.5f : float3(0, 0, 0, 0);
                // Evaluated afresh on each use, because the head's global transform changes with
                // every aim step.
                auto origin = [&]()
                {
                    const xform& x = global.m_X[head];
                    return eyes ? x.t + QuatRotate(x.q, Mul(x.s, betweenEyes)) : x.t;
                };
                // The head frame's y axis points backwards in the setup pose, so the look runs
                // along its negative side.
                auto lookDirection = [&](float d)
                { return QuatRotate(AxesFrameFromRotation(skeleton, head, global.m_X[head].q), float3(0, -d, 0, 0)); };
                if (weights.x > 0.0f)
                {
                    const float d = HumanLength(target - origin());
                    const float3 u = lookDirection(d);
                    float4 r = HumanArc(u, target - origin());
                    if (r.w < 0.0f)
                        r = -r;
                    // Compares cosines of half angles, with an allowed half angle of 90 degrees
                    // times (1 - x). At 0.5 that is 45, so a target more than 90 degrees off the
                    // present look is pulled back in. The enclosing test excludes x = 0, for which
                    // c would be zero and the division below undefined.
                    const float c = std::cos((1.0f - weights.x) * kHumanPi * 0.5f);
                    if (c > r.w)
                    {
                        const float f = (c - r.w) / c;
                        r = float4(r.x * (1.0f - f), r.y * (1.0f - f), r.z * (1.0f - f), c + (1.0f - c) * f);
                    }
                    // Replaces the target with the limited one, so the torso, neck, head and eyes
                    // all work towards the same point.
                    target = origin() + QuatRotate(r, u);
                }
                // The body aims the head itself; the neck and the head aim the look's origin.
                auto aim = [&](int32_t node, float weight, bool fromOrigin)
                {
                    // The turn is recomputed from the current globals, so each bone corrects just
                    // what the bones before it left over.
                    const float4 r = skeleton::SkeletonAimRotation(
                        global.m_X[node], fromOrigin ? origin() : global.m_X[head].t,
                        AxesFrameFromRotation(skeleton, head, global.m_X[head].q), float3(0, 1, 0, 0), target,
                        float4(weight, weight, weight, weight));
                    HumanRotateNodeGlobal(skeleton, local, global, node, r, head);
                };
                const float b = weights.y;
                if (b > 0.0f)
                {
                    // Shares the turn along the torso. With both chest bones and a weight of 1,
                    // the spine takes half, the chest half of the rest, and the upper chest what
                    // remains. When a bone is missing, the last one present takes the full weight.
                    const bool chest = Has(human, kChest), upper = Has(human, kUpperChest);
                    aim(Node(human, kSpine), chest ? b * 0.5f : b, false);
                    if (chest)
                        aim(Node(human, kChest), upper ? b * 0.5f : b, false);
                    if (upper)
                        aim(Node(human, kUpperChest), b, false);
                }
                const float h = weights.z;
                if (h > 0.0f)
                {
                    if (Has(human, kNeck))
                        aim(Node(human, kNeck), h * 0.5f, true);
                    // Turning the head also moves the point between the eyes, so one pass leaves
                    // an error. Three passes shrink it, and the squared weight makes up for the
                    // repetition: 0.5 applies 0.25 per pass.
                    for (int i = 0; i < 3; ++i)
                        aim(head, h * h, true);
                }
                const float e = weights.w;
                if (!(e > 0.0f))
                    return;
                const int32_t spine = Node(human, kSpine);
                for (const int32_t eye : {leftEye, rightEye})
                {
                    if (eye < 0)
                        continue;
                    // The eye looks along its joint frame's x axis, from where it is.
                    skeleton::SkeletonPoseComputeGlobalOfNode(skeleton, local, global, eye, spine);
                    const xform& x = global.m_X[eye];
                    const float4 r = skeleton::SkeletonAimRotation(x, x.t, AxesFrameFromRotation(skeleton, eye, x.q),
                                                                   float3(-1, 0, 0, 0), target, float4(e, e, e, e));
                    HumanRotateNodeGlobal(skeleton, local, global, eye, r, -1);
                }
            }

            // The twist angle (degrees) a node's local rotation carries about its bone axis.
            float TwistDegrees(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& local, int32_t node)
            {
                const skeleton::Axes* axes = HumanNodeAxes(skeleton, node);
                if (axes == nullptr)
                    return 0.0f;
                // Isolates the joint's own motion as SkeletonNodeToMuscles does; its x over w is
                // the tangent of half the twist. The result is an absolute value, so the direction
                // of the twist is lost.
                const float4 d =
                    NormalizeOrIdentity(QuatMul(QuatMul(QuatConj(axes->m_PreQ), local.m_X[node].q), axes->m_PostQ));
                const float w = std::fabs(d.w) < 1e-6f ? 1e-6f : d.w;
                return std::fabs(2.0f * std::atan(d.x / w)) * (180.0f / kHumanPi);
            }
        } // namespace

        // Gives the goal's end bone an exact global rotation. The target is a node rotation, so a
        // joint frame has to go through RotationFromAxesFrame first. Globals below the end bone
        // are not refreshed.
        void HumanSetGoalRotation(const Human& human, const float4& target, int32_t goal,
                                  skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose,
                                  skeleton::SkeletonPose& workPose)
        {
            (void)workPose;
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton == nullptr || goal < 0 || goal >= kGoalCount)
                return;
            const int32_t end = Node(human, kGoalChains[goal].end);
            const int32_t middle = Node(human, kGoalChains[goal].middle);
            if (end < 0)
                return;
            const int32_t parent = skeleton->m_Node[end].m_ParentId;
            const float4 parentQ = parent >= 0 ? globalPose.m_X[parent].q : kQuaternionIdentity;
            localPose.m_X[end].q = NormalizeOrIdentity(QuatMul(QuatConj(parentQ), target));
            globalPose.m_X[end].q = NormalizeOrIdentity(target);
            // One pass moves the goal bone's twist into the middle bone (the forearm or shin
            // takes the hand's or foot's turn about its own axis); the goal bone keeps its
            // global rotation exactly and its local rotation absorbs the difference.
            if (middle < 0 || middle != parent || TwistDegrees(*skeleton, localPose, end) < 0.05f)
                return;
            const float4 goalMuscles = skeleton::SkeletonNodeToMuscles(*skeleton, localPose, end);
            float4 middleMuscles = skeleton::SkeletonNodeToMuscles(*skeleton, localPose, middle);
            const float4 previous = localPose.m_X[middle].q;
            middleMuscles.x = std::clamp(middleMuscles.x + goalMuscles.x, -1.0f, 1.0f);
            skeleton::SkeletonMusclesToNode(*skeleton, localPose, middleMuscles, middle);
            skeleton::SkeletonAlignBoneAxis(*skeleton, previous, localPose.m_X[middle].q, middle);
            skeleton::SkeletonPoseComputeGlobalQOfNode(*skeleton, localPose, globalPose, middle, -1);
            // The local rotation set earlier was relative to the old middle bone. Solving it again
            // from the new global makes middle times end equal the target once more.
            localPose.m_X[end].q = NormalizeOrIdentity(QuatMul(QuatConj(globalPose.m_X[middle].q), target));
        }

        // Applies the look-at, then the goal positions and then the goal rotations. It expects the
        // goals in the same space as globalPose, as HumanRetarget leaves them. Globals are
        // refreshed just along the chains it works on, so a full recompute is needed before other
        // nodes are read.
        void HumanSolveIK(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
                          skeleton::SkeletonPose& globalPose)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton == nullptr || skeleton->m_Count == 0)
                return;
            // Comes before the limbs because it turns the torso and moves the shoulders with it.
            // Arms solved earlier would be carried away from their goals.
            HumanLookAt(human, pose, localPose, globalPose);
            for (int32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoal& goal = pose.m_GoalArray[g];
                const float t = std::clamp(goal.m_WeightT, 0.0f, 1.0f);
                const GoalChain& chain = kGoalChains[g];
                const int32_t top = Node(human, chain.top), middle = Node(human, chain.middle),
                              end = Node(human, chain.end);
                if (!(t > 0.0f) || top < 0 || middle < 0 || end < 0)
                    continue;
                skeleton::SkeletonPoseComputeGlobalOfNode(*skeleton, localPose, globalPose, end, -1);
                // The stretch is judged against the point that the hand or foot should reach at
                // this weight, so a faint goal far away does not lengthen the limb fully.
                const float3 reach = globalPose.m_X[end].t + (goal.m_X.t - globalPose.m_X[end].t) * t;
                skeleton::SkeletonStretchLimb(*skeleton, top, middle, end, reach,
                                              t * (g < 2 ? human.m_LegStretch : human.m_ArmStretch), localPose,
                                              globalPose);
                // The stretch changed local translations and nothing else, and the IK below reads
                // bone lengths from the globals.
                skeleton::SkeletonPoseComputeGlobalOfNode(*skeleton, localPose, globalPose, end, -1);
                skeleton::SkeletonLimbIK(*skeleton, top, middle, end, goal.m_X, localPose, globalPose, t);
                const float hint = std::clamp(goal.m_HintWeightT, 0.0f, 1.0f);
                if (hint > 0.0f)
                {
                    skeleton::SkeletonPoseComputeGlobalOfNode(*skeleton, localPose, globalPose, end, -1);
                    skeleton::SkeletonLimbHint(*skeleton, top, middle, end, goal.m_HintT, localPose, globalPose, hint,
                                               0.05f);
                }
            }
            // Rotations need a separate loop after the limbs are placed, since solving a limb
            // turns the parent of the hand or foot and would undo a rotation set earlier.
            for (int32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoal& goal = pose.m_GoalArray[g];
                const float r = std::clamp(goal.m_WeightR, 0.0f, 1.0f);
                const int32_t end = Node(human, kGoalChains[g].end);
                if (!(r > 0.0f) || end < 0)
                    continue;
                skeleton::SkeletonPoseComputeGlobalOfNode(*skeleton, localPose, globalPose, end, -1);
                // A goal's rotation is already a joint frame (the retarget places the foot goals
                // along its x axis): the bone's own frame is blended towards it.
                const float4 current = AxesFrameFromRotation(*skeleton, end, globalPose.m_X[end].q);
                const float4 wanted = HumanHemisphere(current, goal.m_X.q);
                // A weight of 1 reaches the goal's frame and lower weights stay nearer to the
                // animated one. Matching hemispheres first keeps the blend on the short way.
                const float4 frame = NormalizeOrIdentity(current + (wanted - current) * r);
                HumanSetGoalRotation(human, RotationFromAxesFrame(*skeleton, end, frame), g, localPose, globalPose,
                                     globalPose);
            }
        }

        // Keeps just a share of a bone's twist and passes the rest to its child, so the mesh
        // twists along the limb instead of at one joint. A factor of 1 keeps the twist, 0.5 half
        // of it and 0 none. Just local rotations in localPose change; workPose is scratch space
        // for rotations.
        void HumanTwistBone(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& workPose,
                            int32_t bone, int32_t child, const float* factor)
        {
            const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
            const int32_t a = Node(human, bone), c = Node(human, child);
            if (skeleton == nullptr || factor == nullptr || a < 0 || c < 0 || HumanNodeAxes(*skeleton, a) == nullptr)
                return;
            const int32_t parent = skeleton->m_Node[a].m_ParentId;
            // With the parent's rotation taken as identity, the bone and child are handled in the
            // parent's space, so workPose needs no valid globals on entry.
            if (parent >= 0)
                workPose.m_X[parent].q = kQuaternionIdentity;
            skeleton::SkeletonPoseComputeGlobalQOfNode(*skeleton, localPose, workPose, c, a);
            // Saved before the muscles are changed, because this orientation has to be restored at
            // the end.
            const float4 childRotation = workPose.m_X[c].q;
            const float4 previous = localPose.m_X[a].q;
            float4 muscles = skeleton::SkeletonNodeToMuscles(*skeleton, localPose, a);
            muscles.x *= *factor;
            skeleton::SkeletonMusclesToNode(*skeleton, localPose, muscles, a);
            // Must run before the child is solved, since it changes the bone's rotation once more.
            skeleton::SkeletonAlignBoneAxis(*skeleton, previous, localPose.m_X[a].q, a);
            // The child keeps its orientation and takes the twist the bone gave up.
            skeleton::SkeletonPoseComputeGlobalQOfNode(*skeleton, localPose, workPose, c, a);
            workPose.m_X[c].q = childRotation;
            skeleton::SkeletonPoseComputeLocalQOfNode(*skeleton, workPose, localPose, c, c);
        }

        void HumanTwistSolve(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& workPose)
        {
            // Within a limb the lower bone is handled before the upper one. The twist that the
            // upper arm gives up then stays in the forearm; in the reverse order the forearm would
            // pass part of it on to the hand.
            const struct
            {
                int32_t bone, child;
                const float* factor;
            } order[] = {{kLeftLowerArm, kLeftHand, &human.m_ForeArmTwist},
                         {kLeftUpperArm, kLeftLowerArm, &human.m_ArmTwist},
                         {kRightLowerArm, kRightHand, &human.m_ForeArmTwist},
                         {kRightUpperArm, kRightLowerArm, &human.m_ArmTwist},
                         {kLeftLowerLeg, kLeftFoot, &human.m_LegTwist},
                         {kLeftUpperLeg, kLeftLowerLeg, &human.m_UpperLegTwist},
                         {kRightLowerLeg, kRightFoot, &human.m_LegTwist},
                         {kRightUpperLeg, kRightLowerLeg, &human.m_UpperLegTwist}};
            for (const auto& step : order)
                HumanTwistBone(human, localPose, workPose, step.bone, step.child, step.factor);
        }
    } // namespace human
} // namespace ravelon

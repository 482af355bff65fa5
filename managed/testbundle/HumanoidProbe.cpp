/*
 * Compares the poses of several animated figures with reference poses and writes the differences
 * as text once per LateUpdate. OnAnimatorIK steers the right hand and counts its own calls, and
 * LateUpdate then reads the bones and prints the outcome. Turn angles are measured against
 * rotations stored on the first measured call, with m_HaveFirst as the shared switch for all of
 * them. The frame number comes from AnimatorProbe::s_Frame, which also decides when the hand
 * starts to be pulled.
 */
#include "HumanoidProbe.h"

#include "AnimatorProbe.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::HumanoidProbe, "Assembly-CSharp.dll", "", "HumanoidProbe", xk::TA_Public)
    XK_FIELD(figure, xk::FA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(runner, xk::FA_Public)
    XK_FIELD(runnerHips, xk::FA_Public)
    XK_FIELD(looper, xk::FA_Public)
    XK_FIELD(mirrored, xk::FA_Public)
    XK_FIELD(adder, xk::FA_Public)
    XK_FIELD(summed, xk::FA_Public)
    XK_FIELD(hat, xk::FA_Public)
    XK_FIELD(slider, xk::FA_Public)
    XK_FIELD(standerFoot, xk::FA_Public)
    XK_FIELD(standerKnee, xk::FA_Public)
    XK_FIELD(level, xk::FA_Public)
    XK_FIELD(levelHips, xk::FA_Public)
    XK_FIELD(lifted, xk::FA_Public)
    XK_FIELD(liftedHips, xk::FA_Public)
    XK_FIELD(holder, xk::FA_Public)
    XK_FIELD(ikFrame, xk::FA_Public)
    XK_FIELD(m_FirstElbow, xk::FA_Private)
    XK_FIELD(m_HaveFirst, xk::FA_Private)
    XK_FIELD(m_FirstLoop, xk::FA_Private)
    XK_FIELD(m_FirstMirroredRight, xk::FA_Private)
    XK_FIELD(m_FirstMirroredLeft, xk::FA_Private)
    XK_FIELD(m_FirstHeld, xk::FA_Private)
    XK_FIELD(m_IKCalls, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnAnimatorIK, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Degrees `bone` of `animator` turned since `first`, which the first call (`record`)
        // takes; -1 without the bone.
        float HumanoidTurnSince(const Ref<KolviEngine::Animator>& animator, KolviEngine::HumanBodyBones bone,
                                KolviEngine::Quaternion& first, bool record)
        {
            // A turn lies between 0 and 180 degrees, so -1 can't be mistaken for a measured angle.
            if (!animator)
                return -1.0f;
            Ref<KolviEngine::Transform> t = animator->GetBoneTransform(bone);
            if (!t)
                return -1.0f;
            const KolviEngine::Quaternion q = t->get_localRotation();
            // On a recording call the bone is compared with itself, so the result is about 0.
            if (record)
                first = q;
            // q and -q are the same rotation, so the sign of the dot product is dropped. A dot of
            // -0.7071 becomes 0.7071, whose arc cosine is 45 degrees, and doubled that gives a
            // turn of 90.
            const float d = std::fabs(KolviEngine::Quaternion::Dot(q, first));
            // Rounding can lift the dot of two unit quaternions just above 1, where acos returns
            // NaN, hence the clamp. The dot is the cosine of half the angle, hence the factor 2,
            // and the last factor turns radians into degrees.
            return 2.0f * std::acos(std::min(d, 1.0f)) * 57.2957795f;
        }
    } // namespace

    void HumanoidProbe::OnAnimatorIK(int32_t)
    {
        // Counted ahead of the early return, so ik= includes the calls made before ikFrame and
        // those without a figure or target.
        ++m_IKCalls;
        if (!figure || !target || AnimatorProbe::s_Frame < ikFrame)
            return;
        // The goal is set anew on each call, so the hand follows a target that moves.
        figure->SetIKPosition(KolviEngine::AvatarIKGoal::RightHand, target->get_position());
        figure->SetIKPositionWeight(KolviEngine::AvatarIKGoal::RightHand, 1.0f);
    }

    void HumanoidProbe::LateUpdate()
    {
        // Without the main figure nothing is logged, even when the other figures are set.
        if (!figure)
            return;
        Ref<KolviEngine::Transform> elbow = figure->GetBoneTransform(KolviEngine::HumanBodyBones::LeftLowerArm);
        Ref<KolviEngine::Transform> hand = figure->GetBoneTransform(KolviEngine::HumanBodyBones::RightHand);
        float turned = -1.0f, reach = -1.0f;
        // Read before the elbow block below sets m_HaveFirst, so all baselines come from the same
        // call. While the figure has no left elbow the flag stays false, and the other baselines
        // are taken again each time and read about 0.
        const bool record = !m_HaveFirst;
        const float loop = HumanoidTurnSince(looper, KolviEngine::HumanBodyBones::LeftLowerArm, m_FirstLoop, record);
        const float mirrorRight =
            HumanoidTurnSince(mirrored, KolviEngine::HumanBodyBones::RightLowerArm, m_FirstMirroredRight, record);
        const float mirrorLeft =
            HumanoidTurnSince(mirrored, KolviEngine::HumanBodyBones::LeftLowerArm, m_FirstMirroredLeft, record);
        const float held = HumanoidTurnSince(holder, KolviEngine::HumanBodyBones::LeftLowerArm, m_FirstHeld, record);
        if (elbow)
        {
            const KolviEngine::Quaternion q = elbow->get_localRotation();
            if (!m_HaveFirst)
            {
                m_FirstElbow = q;
                m_HaveFirst = true;
            }
            const float d = std::fabs(KolviEngine::Quaternion::Dot(q, m_FirstElbow));
            turned = 2.0f * std::acos(std::min(d, 1.0f)) * 57.2957795f;
        }
        float added = -1.0f;
        if (adder && summed)
        {
            Ref<KolviEngine::Transform> a = adder->GetBoneTransform(KolviEngine::HumanBodyBones::RightLowerArm);
            Ref<KolviEngine::Transform> b = summed->GetBoneTransform(KolviEngine::HumanBodyBones::RightLowerArm);
            // The summed figure's elbow serves as the reference here, and record is false so that
            // the helper leaves it alone. The angle is therefore the gap between two figures in
            // this frame, not a turn over time. The default value is never compared, because the
            // call needs both bones.
            KolviEngine::Quaternion first = b ? b->get_localRotation() : KolviEngine::Quaternion();
            if (a && b)
                added = HumanoidTurnSince(adder, KolviEngine::HumanBodyBones::RightLowerArm, first, false);
        }
        if (hand && target)
            reach = KolviEngine::Vector3::Distance(hand->get_position(), target->get_position());
        LogLine log("[Human] frame=");
        log.Int(AnimatorProbe::s_Frame)
            .Text(" human=")
            .Int(figure->get_isHuman() ? 1 : 0)
            .Text(" elbow=")
            .Fixed(turned, 4)
            .Text(" reach=")
            .Fixed(reach, 5)
            .Text(" ik=")
            .Int(m_IKCalls)
            .Text(" scale=")
            .Fixed(figure->get_humanScale(), 5);
        // run= and hipz= are left out when their transform is unset, whereas the later single
        // values print -1 instead.
        if (runner)
            log.Text(" run=").Fixed(runner->get_localPosition().z, 5);
        if (runnerHips)
            log.Text(" hipz=").Fixed(runnerHips->get_localPosition().z, 5);
        log.Text(" loop=").Fixed(loop, 4).Text(" mirr=").Fixed(mirrorRight, 4).Text(" mirl=").Fixed(mirrorLeft, 4);
        log.Text(" add=").Fixed(added, 4).Text(" hat=").Fixed(hat ? hat->get_localPosition().y : -1.0f, 5);
        log.Text(" slide=").Fixed(slider ? slider->get_localPosition().x : -1.0f, 5);
        if (standerFoot && standerKnee)
        {
            const KolviEngine::Vector3 foot = standerFoot->get_position();
            log.Text(" foot=").Fixed(foot.x, 5).Text(",").Fixed(foot.y, 5).Text(",").Fixed(foot.z, 5);
            log.Text(" knee=").Fixed(standerKnee->get_position().z, 5);
        }
        log.Text(" held=").Fixed(held, 4);
        log.Post();
        if (level && levelHips && lifted && liftedHips)
        {
            // Subtracting the height of the figure's own transform takes its place in the world
            // out of the number: hips at 3 over a root at 2 give 1.
            const float levelRest = levelHips->get_position().y - level->get_transform()->get_position().y;
            const float liftedRest = liftedHips->get_position().y - lifted->get_transform()->get_position().y;
            LogLine rest("[HumanRest] frame=");
            rest.Int(AnimatorProbe::s_Frame).Text(" rest=").Fixed(levelRest, 5).Text(",").Fixed(liftedRest, 5);
            rest.Text(" scale=").Fixed(level->get_humanScale(), 5).Text(",").Fixed(lifted->get_humanScale(), 5).Post();
        }
    }
} // namespace TestBundle

// The tween kinds beside travel and resize: turning and facing, jitter and kick, the custom
// value, tint, sound and blip, and the hand-over of moves and turns to a rigid body.
#include "HashtableTween.h"
#include "HashtableTweenArgs.h"

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Shader.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>

namespace Tween
{
    using KolviEngine::Color;
    using KolviEngine::Rect;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using System::Collections::Hashtable;
    using namespace TweenArgs;

    namespace
    {
        using Points = xk::Array<Vector3>;
        using ColorRow = xk::Array<Color>;

        constexpr const char16_t* kMsgNoFaceTarget = u"HashtableTween: a face tween needs a faceTarget";
        constexpr const char16_t* kMsgNoSoundSource =
            u"HashtableTween: a sound tween needs an audio source on its object or under soundSource";
        constexpr const char16_t* kMsgBlipNoClip = u"HashtableTween: a blip needs a soundClip";
        constexpr const char16_t* kMsgBlipNoPitch =
            u"HashtableTween: a blip's source has a pitch of 0, so the clip would never end";

        // Shortest turn of an end angle against its start: one adjustment of 360 at most.
        Vector3 ShortestTurn(Vector3 start, Vector3 end)
        {
            // Each axis is adjusted on its own, and at weight 1 the helper yields the end angle
            // itself, moved by 360 where that shortens the way. A start of 350 with an end of 10
            // becomes an end of 370, so easing covers 20 degrees forward and not 340 back.
            return Vector3(HashtableTween::AngleLerp(start.x, end.x, 1.0f),
                           HashtableTween::AngleLerp(start.y, end.y, 1.0f),
                           HashtableTween::AngleLerp(start.z, end.z, 1.0f));
        }
        // The per-axis keys x, y, z applied to a value: set(axis value, key value).
        template <class F> void EachAxisKey(Ref<Hashtable> table, Vector3& value, F set)
        {
            // A missing key leaves its axis as the caller filled it, so the value passed in
            // doubles as the default. The callback decides whether the key replaces the axis or
            // adds to it.
            if (Has(table, u"x"))
                value.x = set(value.x, GetValue<float>(table, u"x"));
            if (Has(table, u"y"))
                value.y = set(value.y, GetValue<float>(table, u"y"));
            if (Has(table, u"z"))
                value.z = set(value.z, GetValue<float>(table, u"z"));
        }
        // Maps the enum to a shader property by its number, so the order of the names has to match
        // the order of the enum's values. A number outside 0 to 3 falls back to the first name and
        // never reads past the table.
        Ref<System::String> PropertyName(ColorProperty property)
        {
            static constexpr const char16_t* kNames[] = {u"_Color", u"_SpecColor", u"_EmissionColor", u"_TintColor"};
            const int32_t index = int32_t(property);
            return Text(index >= 0 && index < 4 ? kNames[index] : kNames[0]);
        }
        // Eases the four channels separately at the tween's current progress, alpha included.
        Color EasedColor(HashtableTween& t, Color from, Color to)
        {
            return Color(t.Ease(from.r, to.r, t.progress), t.Ease(from.g, to.g, t.progress),
                         t.Ease(from.b, to.b, t.progress), t.Ease(from.a, to.a, t.progress));
        }
        // The host's renderer or light, through the engine's existence test.
        Ref<KolviEngine::Renderer> RendererOf(HashtableTween& t)
        {
            Ref<KolviEngine::Renderer> r = t.GetComponent<KolviEngine::Renderer>();
            // A reference that fails the engine's test is turned into a plain null here, so
            // callers can use an ordinary pointer test.
            return KolviEngine::Object::op_Implicit(r) ? r : nullptr;
        }
        Ref<KolviEngine::Light> LightOf(HashtableTween& t)
        {
            Ref<KolviEngine::Light> l = t.GetComponent<KolviEngine::Light>();
            return KolviEngine::Object::op_Implicit(l) ? l : nullptr;
        }
        // The audio source under `soundSource`, else the host's own.
        Ref<KolviEngine::AudioSource> SourceOf(HashtableTween& t)
        {
            // A present key decides alone: the host's own source is looked up only when the key is
            // absent.
            if (Has(t.arguments, Keys::soundSource))
                return GetRef<KolviEngine::AudioSource>(t.arguments, Keys::soundSource);
            Ref<KolviEngine::AudioSource> own = t.GetComponent<KolviEngine::AudioSource>();
            return KolviEngine::Object::op_Implicit(own) ? own : nullptr;
        }
        // The jitter and kick amount: `delta`, else the per-axis keys over zero.
        Vector3 Amount(Ref<Hashtable> table)
        {
            // With `delta` present the x, y and z keys are not looked at. Without it, an axis that
            // has no key stays at 0 and is left undisturbed.
            if (Has(table, u"delta"))
                return GetValue<Vector3>(table, u"delta");
            Vector3 amount(0.0f, 0.0f, 0.0f);
            EachAxisKey(table, amount, [](float, float v) { return v; });
            return amount;
        }
        // Mirrors the curve for negative amounts, so it is only ever evaluated with a positive
        // one: an amount of -3 gives the negated curve of 3. An amount of 0 skips the curve and
        // returns the offset already held.
        float KickAxis(float amount, float progress, float kept)
        {
            if (amount > 0.0f)
                return HashtableTween::KickCurve(amount, progress);
            if (amount < 0.0f)
                return -HashtableTween::KickCurve(-amount, progress);
            return kept;
        }
        // Writes the current offset to slot 2 from the amount in slot 1. The old slot 2 is passed
        // in as the value to keep, so an axis without an amount carries its offset through
        // unchanged.
        void KickOffsets(HashtableTween& t)
        {
            const Vector3 a = (*t.vector3Values)[1];
            Vector3& o = (*t.vector3Values)[2];
            o = Vector3(KickAxis(a.x, t.progress, o.x), KickAxis(a.y, t.progress, o.y), KickAxis(a.z, t.progress, o.z));
        }
        // Draws a fresh random offset into slot 2, within a range that shrinks linearly as
        // progress grows. An amount of 2 at progress 0.75 gives a range of -0.5 to 0.5, and at
        // progress 1 the range is 0, so the disturbance dies out exactly at the start value.
        void JitterOffsets(HashtableTween& t)
        {
            const float f = 1.0f - t.progress;
            const Vector3 a = (*t.vector3Values)[1];
            Vector3& o = (*t.vector3Values)[2];
            o.x = KolviEngine::Random::Range(-a.x * f, a.x * f);
            o.y = KolviEngine::Random::Range(-a.y * f, a.y * f);
            o.z = KolviEngine::Random::Range(-a.z * f, a.z * f);
        }
        // A disturbance's array: the start in slot 0 and the amount in slot 1.
        void PrepareDisturbance(HashtableTween& t, int32_t length, Vector3 start)
        {
            // Slots 2 and 3 are not filled here: they hold the current offset and, for the kicks
            // that move by differences, the offset last applied. The first difference therefore
            // counts on new array elements being zero. The length has to cover the highest slot
            // that the matching apply method uses.
            t.vector3Values = Points::New(length);
            (*t.vector3Values)[0] = start;
            (*t.vector3Values)[1] = Amount(t.arguments);
        }
        Ref<System::String> StepArgumentKey()
        {
            return Text(Keys::stepCallbackArgument);
        }
    } // namespace

    // ---- physics hand-over ----

    void HashtableTween::HandOverPosition()
    {
        // The apply methods record the before and after poses under this same flag, so without it
        // the two fields hold nothing for this step.
        if (!usesPhysics)
            return;
        Ref<KolviEngine::Rigidbody> body = GetComponent<KolviEngine::Rigidbody>();
        // Without a rigid body the transform simply keeps the pose that the step has already
        // written.
        if (!KolviEngine::Object::op_Implicit(body))
            return;
        // The step has moved the transform directly, so it is first put back where it stood, and
        // the body is then asked to travel to the new position. Without the reset the body would
        // already be at its destination and there would be no movement left for the physics step
        // to carry out.
        cachedTransform->set_position(positionBefore);
        body->MovePosition(positionAfter);
    }

    // The counterpart of the position hand-over for turns. It uses the same two fields, which hold
    // Euler angles here and not positions, so a step must fill them with angles before calling it.
    void HashtableTween::HandOverRotation()
    {
        if (!usesPhysics)
            return;
        Ref<KolviEngine::Rigidbody> body = GetComponent<KolviEngine::Rigidbody>();
        if (!KolviEngine::Object::op_Implicit(body))
            return;
        cachedTransform->set_eulerAngles(positionBefore);
        body->MoveRotation(KolviEngine::Quaternion::Euler(positionAfter));
    }

    // ---- turn ----

    void HashtableTween::PrepareTurnGoal()
    {
        // Slot 0 is the start, slot 1 the end and slot 2 the current value. `end` refers to slot 1
        // itself, so the changes below land in the array.
        vector3Values = Points::New(3);
        Vector3& end = (*vector3Values)[1];
        (*vector3Values)[0] = end =
            useLocal ? cachedTransform->get_localEulerAngles() : cachedTransform->get_eulerAngles();
        // An `orientation` takes precedence over the axis keys. A value that is neither a
        // transform nor a vector leaves the end equal to the start, so nothing turns. The axis
        // keys are absolute angles here, and an axis without a key keeps its starting angle.
        if (Has(arguments, u"orientation"))
        {
            Ref<System::Object> value = Get(arguments, u"orientation");
            if (IsExactlyTransform(value))
                end = xk::Cast<KolviEngine::Transform>(value)->get_eulerAngles();
            else if (xk::Is<Vector3>(value))
                end = xk::Unbox<Vector3>(value);
        }
        else
            EachAxisKey(arguments, end, [](float, float v) { return v; });
        // The shortening comes before the distance is measured, so the speed is applied to the
        // path really turned: from 350 to 10 counts as 20 degrees, not 340.
        end = ShortestTurn((*vector3Values)[0], end);
        ApplySpeed(*this, Vector3::Distance((*vector3Values)[0], end));
    }

    namespace
    {
        // Prepares a turn by an amount, with `perUnit` giving the degrees that one unit of the
        // argument stands for. The end is not reduced to the shortest turn, since that would
        // swallow turns of more than half a circle. The length must be at least 4, because slot 3
        // is used.
        void PrepareTurnRelative(HashtableTween& t, int32_t length, float perUnit)
        {
            t.vector3Values = Points::New(length);
            // Slot 3 holds the angles applied last. It begins at the start angles, so the first
            // step turns only by what easing has added since the start.
            const Vector3 angles = t.cachedTransform->get_eulerAngles();
            (*t.vector3Values)[0] = (*t.vector3Values)[1] = (*t.vector3Values)[3] = angles;
            Vector3& end = (*t.vector3Values)[1];
            // `delta` replaces the axis keys altogether, and both are added to the starting
            // angles. An axis that has no key does not turn.
            if (Has(t.arguments, u"delta"))
                end = end + GetValue<Vector3>(t.arguments, u"delta") * perUnit;
            else
                EachAxisKey(t.arguments, end, [&](float a, float v) { return a + v * perUnit; });
            ApplySpeed(t, Vector3::Distance((*t.vector3Values)[0], end));
        }
    } // namespace

    void HashtableTween::PrepareTurnPlus()
    {
        PrepareTurnRelative(*this, 5, 1.0f);
    }

    // Reads the argument as a count of full circles: with a start of 90, an amount of 0.5 ends at
    // 270 and an amount of 2 ends at 810.
    void HashtableTween::PrepareTurnTimes()
    {
        // Whole turns.
        PrepareTurnRelative(*this, 4, 360.0f);
    }

    void HashtableTween::ApplyTurnGoal()
    {
        // The pose has to be read before the first write below, as the hand-over returns the
        // transform to it.
        if (usesPhysics)
            positionBefore = cachedTransform->get_eulerAngles();
        (*vector3Values)[2] = Eased(*this, (*vector3Values)[0], (*vector3Values)[1]);
        auto write = [&](Vector3 angles)
        {
            if (useLocal)
                cachedTransform->set_localRotation(KolviEngine::Quaternion::Euler(angles));
            else
                cachedTransform->set_rotation(KolviEngine::Quaternion::Euler(angles));
        };
        write((*vector3Values)[2]);
        // At the end of a pass the stored end is written over the eased value, so the result does
        // not depend on the curve landing exactly on it.
        if (progress == 1.0f)
            write((*vector3Values)[1]);
        // The angles are read back from the transform, so the body receives world angles even when
        // the turn was written in local space.
        if (usesPhysics)
            positionAfter = cachedTransform->get_eulerAngles();
        HandOverRotation();
    }

    // Turns by the difference between this step's eased angles and those of the step before. If
    // slot 3 holds 30 and slot 2 now holds 45, the object turns by 15. Turning that other code
    // applies between steps is therefore kept and not overwritten.
    void HashtableTween::ApplyTurnRelative()
    {
        if (usesPhysics)
            positionBefore = cachedTransform->get_eulerAngles();
        (*vector3Values)[2] = Eased(*this, (*vector3Values)[0], (*vector3Values)[1]);
        cachedTransform->Rotate((*vector3Values)[2] - (*vector3Values)[3], KolviEngine::Space(int32_t(moveSpace)));
        (*vector3Values)[3] = (*vector3Values)[2];
        if (usesPhysics)
            positionAfter = cachedTransform->get_eulerAngles();
        HandOverRotation();
    }

    // ---- face ----

    namespace
    {
        Vector3 UpOf(Ref<Hashtable> table)
        {
            // Checked before it is read: a box of another type is smaller than a vector.
            Ref<System::Object> up = Get(table, Keys::upVector);
            // A missing or null entry gives the default up vector.
            return up ? ValueAs<Vector3>(up) : TweenDefaults::upVector;
        }
        // Turns the transform to face a transform or a point; another value turns nothing.
        void TurnToFace(Ref<KolviEngine::Transform> transform, Ref<System::Object> target, Vector3 up)
        {
            // The target's type is tested before it is cast or unboxed, and the null test stands
            // before the class lookup. A null target reaches neither call.
            if (IsExactlyTransform(target))
                transform->LookAt(xk::Cast<KolviEngine::Transform>(target), up);
            else if (target && xk::ClassOfObject(target) == xk::ClassOf<Vector3>())
                transform->LookAt(xk::Unbox<Vector3>(target), up);
        }
        // Keeps only the named axis of `wanted`, the others from `start`; another text keeps all.
        Vector3 OnlyAxis(Ref<System::String> axis, Vector3 start, Vector3 wanted)
        {
            // With a start of (10, 20, 30) and a wanted (40, 50, 60), the text y gives (10, 50,
            // 30).
            if (TextIs(axis, u"x"))
                return Vector3(wanted.x, start.y, start.z);
            if (TextIs(axis, u"y"))
                return Vector3(start.x, wanted.y, start.z);
            if (TextIs(axis, u"z"))
                return Vector3(start.x, start.y, wanted.z);
            return wanted;
        }
    } // namespace

    // Finds the end angles by really turning the transform to the target, reading the result and
    // turning it back, all within this call. Nothing may return between the turn and the restore,
    // or the object would be left facing the target before the first step.
    void HashtableTween::PrepareFaceGoal()
    {
        vector3Values = Points::New(3);
        const Vector3 start = (*vector3Values)[0] = cachedTransform->get_eulerAngles();
        if (Has(arguments, Keys::faceTarget))
            TurnToFace(cachedTransform, Get(arguments, Keys::faceTarget), UpOf(arguments));
        else
        {
            // A tween without a target is logged and disposed, but the method runs on: the
            // transform has not been turned towards anything, so the lines below work from its
            // present angles.
            LogTweenError(kMsgNoFaceTarget);
            DisposeTween();
        }
        Vector3& end = (*vector3Values)[1];
        end = cachedTransform->get_eulerAngles();
        // The restore comes before the axis argument is checked, so the cast exception below
        // cannot leave the object turned.
        cachedTransform->set_eulerAngles(start);
        if (Has(arguments, Keys::onlyAxis))
        {
            Ref<System::Object> axis = Get(arguments, Keys::onlyAxis);
            if (axis && !xk::Is<System::String>(axis))
                xk::ThrowInvalidCast();
            end = OnlyAxis(xk::As<System::String>(axis), start, end);
        }
        // The shortest turn is taken after the axis filter, since the filter puts back start
        // angles that need no adjustment and would otherwise be compared for nothing.
        end = ShortestTurn(start, end);
        ApplySpeed(*this, Vector3::Distance(start, end));
    }

    // Works from absolute angles at each step, so any other turning of the object is overwritten.
    // The target is not looked up again: a target that moves after the preparation is not
    // followed.
    void HashtableTween::ApplyFaceGoal()
    {
        (*vector3Values)[2] = Eased(*this, (*vector3Values)[0], (*vector3Values)[1]);
        const KolviEngine::Quaternion rotation = KolviEngine::Quaternion::Euler((*vector3Values)[2]);
        if (useLocal)
            cachedTransform->set_localRotation(rotation);
        else
            cachedTransform->set_rotation(rotation);
    }

    // ---- jitter and kick ----

    void HashtableTween::PrepareJitterPosition()
    {
        PrepareDisturbance(*this, 4, cachedTransform->get_position());
    }
    void HashtableTween::PrepareJitterScale()
    {
        PrepareDisturbance(*this, 3, cachedTransform->get_localScale());
    }
    void HashtableTween::PrepareJitterRotation()
    {
        PrepareDisturbance(*this, 3, cachedTransform->get_eulerAngles());
    }
    // Slot 4 keeps the angles the object had at the start, which the apply method needs when a
    // face target turns the object during the kick.
    void HashtableTween::PrepareKickPosition()
    {
        const Vector3 angles = cachedTransform->get_eulerAngles();
        PrepareDisturbance(*this, 5, cachedTransform->get_position());
        (*vector3Values)[4] = angles;
    }
    void HashtableTween::PrepareKickRotation()
    {
        PrepareDisturbance(*this, 4, cachedTransform->get_eulerAngles());
    }
    void HashtableTween::PrepareKickScale()
    {
        PrepareDisturbance(*this, 3, cachedTransform->get_localScale());
    }

    // Each step goes back to the start position before adding a new random offset, so offsets do
    // not pile up and the object stays within the amount around its start. Movement from elsewhere
    // is discarded for the same reason.
    void HashtableTween::ApplyJitterPosition()
    {
        // Read before the reset to the start position; otherwise the hand-over would put the
        // object back at the start and not where the last step left it.
        if (usesPhysics)
            positionBefore = cachedTransform->get_position();
        cachedTransform->set_position((*vector3Values)[0]);
        JitterOffsets(*this);
        cachedTransform->set_position(cachedTransform->get_position() + (*vector3Values)[2]);
        if (usesPhysics)
            positionAfter = cachedTransform->get_position();
        HandOverPosition();
    }

    // The same reset and offset as for the position, but with no hand-over, as a scale is not
    // something the rigid body is asked to move.
    void HashtableTween::ApplyJitterScale()
    {
        cachedTransform->set_localScale((*vector3Values)[0]);
        JitterOffsets(*this);
        cachedTransform->set_localScale(cachedTransform->get_localScale() + (*vector3Values)[2]);
    }

    // The whole offset is applied to the restored start angles, where the kick applies only a
    // difference. At the end the offset is 0, which leaves the start angles.
    void HashtableTween::ApplyJitterRotation()
    {
        if (usesPhysics)
            positionBefore = cachedTransform->get_eulerAngles();
        cachedTransform->set_eulerAngles((*vector3Values)[0]);
        JitterOffsets(*this);
        cachedTransform->Rotate((*vector3Values)[2], KolviEngine::Space(int32_t(moveSpace)));
        if (usesPhysics)
            positionAfter = cachedTransform->get_eulerAngles();
        HandOverRotation();
    }

    // Moves by the change in offset since the last step, so the kick adds to other movement of the
    // object. The differences sum to the current offset: offsets of 0, 2 and then -1 move the
    // object by 2 and by -3.
    void HashtableTween::ApplyKickPosition()
    {
        if (usesPhysics)
            positionBefore = cachedTransform->get_position();
        // With a face target the object may turn during the kick, and a translation in its own
        // space would then follow a different axis at each step, so the differences would no
        // longer cancel out. The starting angles are set for the move and the present ones
        // restored afterwards.
        const bool hold = Has(arguments, Keys::faceTarget);
        const Vector3 saved = cachedTransform->get_eulerAngles();
        if (hold)
            cachedTransform->set_eulerAngles((*vector3Values)[4]);
        KickOffsets(*this);
        cachedTransform->Translate((*vector3Values)[2] - (*vector3Values)[3], KolviEngine::Space(int32_t(moveSpace)));
        (*vector3Values)[3] = (*vector3Values)[2];
        if (hold)
            cachedTransform->set_eulerAngles(saved);
        if (usesPhysics)
            positionAfter = cachedTransform->get_position();
        HandOverPosition();
    }

    // Turns by the change in offset since the last step and stores the new offset in slot 3.
    // Leaving out that store would apply the full offset again at each step.
    void HashtableTween::ApplyKickRotation()
    {
        if (usesPhysics)
            positionBefore = cachedTransform->get_eulerAngles();
        KickOffsets(*this);
        cachedTransform->Rotate((*vector3Values)[2] - (*vector3Values)[3], KolviEngine::Space(int32_t(moveSpace)));
        (*vector3Values)[3] = (*vector3Values)[2];
        if (usesPhysics)
            positionAfter = cachedTransform->get_eulerAngles();
        HandOverRotation();
    }

    // Sets the scale from the stored start plus the current offset, so no previous offset has to
    // be kept and slot 3 is not needed.
    void HashtableTween::ApplyKickScale()
    {
        KickOffsets(*this);
        cachedTransform->set_localScale((*vector3Values)[0] + (*vector3Values)[2]);
    }

    // ---- custom values ----

    void HashtableTween::PrepareCustomSingle()
    {
        // As in the other custom kinds, slot 0 is the origin, slot 1 the goal and slot 2 the
        // current value.
        floatValues = xk::Array<float>::New(3);
        (*floatValues)[0] = GetValue<float>(arguments, u"origin");
        (*floatValues)[1] = GetValue<float>(arguments, u"goal");
        // A speed replaces the duration: from 10 to 4 at 2 units per second takes 3 seconds. The
        // absolute value keeps the time positive when the goal lies below the origin.
        if (Has(arguments, u"unitspersecond"))
            duration =
                std::fabs(((*floatValues)[1] - (*floatValues)[0]) / GetValue<float>(arguments, u"unitspersecond"));
    }
    void HashtableTween::PrepareCustomVec2()
    {
        vector2Values = xk::Array<Vector2>::New(3);
        const Vector2 a = (*vector2Values)[0] = GetValue<Vector2>(arguments, u"origin");
        const Vector2 b = (*vector2Values)[1] = GetValue<Vector2>(arguments, u"goal");
        // The points are lifted to three dimensions with z at 0, which leaves their distance
        // unchanged and allows the same distance function.
        ApplySpeed(*this, Vector3::Distance(Vector3(a.x, a.y, 0.0f), Vector3(b.x, b.y, 0.0f)));
    }
    void HashtableTween::PrepareCustomVec3()
    {
        vector3Values = Points::New(3);
        (*vector3Values)[0] = GetValue<Vector3>(arguments, u"origin");
        (*vector3Values)[1] = GetValue<Vector3>(arguments, u"goal");
        ApplySpeed(*this, Vector3::Distance((*vector3Values)[0], (*vector3Values)[1]));
    }
    // Uses a single row in the same row-by-slot layout as the material tint. No speed is applied
    // to a colour, so the duration stays as it was.
    void HashtableTween::PrepareCustomTint()
    {
        colorValues = xk::Array<Ref<ColorRow>>::New(1);
        (*colorValues)[0] = ColorRow::New(3);
        (*(*colorValues)[0])[0] = GetValue<Color>(arguments, u"origin");
        (*(*colorValues)[0])[1] = GetValue<Color>(arguments, u"goal");
    }
    void HashtableTween::PrepareCustomRectangle()
    {
        rectValues = xk::Array<Rect>::New(3);
        (*rectValues)[0] = GetValue<Rect>(arguments, u"origin");
        (*rectValues)[1] = GetValue<Rect>(arguments, u"goal");
    }

    namespace
    {
        // Publishes the current value under the step callback's argument, the exact end at
        // the end of a pass.
        template <class Slots> void PublishCustom(HashtableTween& t, Slots slots)
        {
            // The table entry is replaced at each step, so the step callback's argument has to be
            // read after the apply method has run. At progress 1 slot 1 is published and the eased
            // slot 2 is passed over.
            t.arguments->set_Item(StepArgumentKey(), xk::BoxArgument(slots[t.progress == 1.0f ? 1 : 2]));
        }
    } // namespace

    void HashtableTween::ApplyCustomSingle()
    {
        auto v = *floatValues;
        v[2] = Ease(v[0], v[1], progress);
        PublishCustom(*this, v);
    }
    void HashtableTween::ApplyCustomVec2()
    {
        auto v = *vector2Values;
        v[2] = Vector2(Ease(v[0].x, v[1].x, progress), Ease(v[0].y, v[1].y, progress));
        PublishCustom(*this, v);
    }
    void HashtableTween::ApplyCustomVec3()
    {
        auto v = *vector3Values;
        v[2] = Eased(*this, v[0], v[1]);
        PublishCustom(*this, v);
    }
    void HashtableTween::ApplyCustomTint()
    {
        auto v = *(*colorValues)[0];
        v[2] = EasedColor(*this, v[0], v[1]);
        PublishCustom(*this, v);
    }
    // Eases the corner and the size as four separate numbers, so a rectangle can move and resize
    // in the same tween.
    void HashtableTween::ApplyCustomRectangle()
    {
        auto v = *rectValues;
        v[2] = Rect(Ease(v[0].m_XMin, v[1].m_XMin, progress), Ease(v[0].m_YMin, v[1].m_YMin, progress),
                    Ease(v[0].m_Width, v[1].m_Width, progress), Ease(v[0].m_Height, v[1].m_Height, progress));
        PublishCustom(*this, v);
    }

    // ---- tint ----

    void HashtableTween::PrepareTintGoal()
    {
        Ref<KolviEngine::Renderer> renderer = RendererOf(*this);
        // A renderer takes precedence, and a light is looked up only when there is none.
        Ref<KolviEngine::Light> light = renderer ? nullptr : LightOf(*this);
        Ref<xk::Array<Ref<KolviEngine::Material>>> materials = renderer ? renderer->GetMaterialArray() : nullptr;
        // There is at least one row, even without materials, because the light is written from row
        // 0. A renderer with three materials gets three rows, each with its own start colour.
        const int32_t rows = materials ? std::max(materials->get_Length(), 1) : 1;
        colorValues = xk::Array<Ref<ColorRow>>::New(rows);
        Ref<System::String> property = PropertyName(colorProperty);
        for (int32_t i = 0; i < rows; ++i)
        {
            Ref<ColorRow> row = (*colorValues)[i] = ColorRow::New(3);
            // The start stays transparent black for an empty material slot, or when the object has
            // neither a renderer nor a light.
            Color start(0.0f, 0.0f, 0.0f, 0.0f);
            if (materials && i < materials->get_Length() && (*materials)[i])
                start = (*materials)[i]->GetColor(property);
            else if (light)
                start = light->get_color();
            (*row)[0] = (*row)[1] = start;
            Color& end = (*row)[1];
            // A full `tint` sets all four channels. Otherwise each channel key changes its own
            // channel, and channels without a key keep the colour the row started with.
            if (Has(arguments, u"tint"))
                end = GetValue<Color>(arguments, u"tint");
            else
            {
                if (Has(arguments, u"red"))
                    end.r = GetValue<float>(arguments, u"red");
                if (Has(arguments, u"green"))
                    end.g = GetValue<float>(arguments, u"green");
                if (Has(arguments, u"blue"))
                    end.b = GetValue<float>(arguments, u"blue");
                if (Has(arguments, u"alpha"))
                    end.a = GetValue<float>(arguments, u"alpha");
            }
            // Applied last, so it overrides the alpha of either form above: a tint with alpha 1
            // and an opacity of 0.5 ends at 0.5. When both keys are present, `delta` wins.
            if (Has(arguments, u"delta"))
                end.a = GetValue<float>(arguments, u"delta");
            else if (Has(arguments, u"opacity"))
                end.a = GetValue<float>(arguments, u"opacity");
        }
    }

    void HashtableTween::ApplyTintGoal()
    {
        // All rows are eased before any is written, so the writer below only has to pick a column:
        // 2 for the current colour, 1 for the end.
        const int32_t rows = colorValues->get_Length();
        for (int32_t i = 0; i < rows; ++i)
        {
            auto row = *(*colorValues)[i];
            row[2] = EasedColor(*this, row[0], row[1]);
        }
        auto write = [&](int32_t column)
        {
            if (Ref<KolviEngine::Renderer> renderer = RendererOf(*this))
            {
                // The renderer's materials are fetched again at every step; when their count
                // changed since the preparation only the materials that both know are written.
                Ref<xk::Array<Ref<KolviEngine::Material>>> materials = renderer->GetMaterialArray();
                Ref<System::String> property = PropertyName(colorProperty);
                const int32_t count = std::min(rows, materials ? materials->get_Length() : 0);
                for (int32_t j = 0; j < count; ++j)
                    if ((*materials)[j])
                        (*materials)[j]->SetColor(property, (*(*colorValues)[j])[column]);
            }
            else if (Ref<KolviEngine::Light> light = LightOf(*this))
                light->set_color((*(*colorValues)[0])[column]);
        };
        write(2);
        // The second write puts the stored end colour over the eased one once the pass is
        // complete.
        if (progress == 1.0f)
            write(1);
    }

    // ---- sound and blip ----

    void HashtableTween::PrepareSoundGoal()
    {
        // Each pair holds the volume in x and the pitch in y.
        vector2Values = xk::Array<Vector2>::New(3);
        soundSource = SourceOf(*this);
        if (!soundSource)
        {
            LogTweenError(kMsgNoSoundSource);
            DisposeTween();
            return;
        }
        auto v = *vector2Values;
        // The end begins as a copy of the source's present settings, so a volume or pitch that is
        // not given stays where it is.
        v[0] = v[1] = Vector2(soundSource->get_volume(), soundSource->get_pitch());
        if (Has(arguments, u"volume"))
            v[1].x = GetValue<float>(arguments, u"volume");
        if (Has(arguments, u"pitch"))
            v[1].y = GetValue<float>(arguments, u"pitch");
    }

    void HashtableTween::ApplySoundGoal()
    {
        // A tween refused for want of a source has nothing to step.
        if (!soundSource)
            return;
        auto v = *vector2Values;
        v[2] = Vector2(Ease(v[0].x, v[1].x, progress), Ease(v[0].y, v[1].y, progress));
        // The stored end is used at progress 1, in place of whatever the curve gives there.
        const Vector2 now = progress == 1.0f ? v[1] : v[2];
        soundSource->set_volume(now.x);
        soundSource->set_pitch(now.y);
    }

    // Sets up the source and derives the tween's duration from the clip, so that the tween lasts
    // as long as the sound.
    void HashtableTween::PrepareBlip()
    {
        soundSource = SourceOf(*this);
        if (!soundSource)
        {
            // An object without a source gets one of its own. Play on awake is turned off so that
            // the new source does not start by itself.
            soundSource = get_gameObject()->AddComponent<KolviEngine::AudioSource>();
            soundSource->set_playOnAwake(false);
        }
        Ref<KolviEngine::AudioClip> clip = GetRef<KolviEngine::AudioClip>(arguments, Keys::soundClip);
        soundSource->set_clip(clip);
        // The pitch argument has to be set before the pitch is read back below, since the duration
        // depends on it. Without the argument the source's existing pitch is used.
        if (Has(arguments, u"pitch"))
            soundSource->set_pitch(GetValue<float>(arguments, u"pitch"));
        if (Has(arguments, u"volume"))
            soundSource->set_volume(GetValue<float>(arguments, u"volume"));
        // Without a clip, or at pitch 0, the blip would have no end: refused instead.
        const float pitch = soundSource->get_pitch();
        if (!KolviEngine::Object::op_Implicit(clip) || pitch == 0.0f)
        {
            LogTweenError(!KolviEngine::Object::op_Implicit(clip) ? kMsgBlipNoClip : kMsgBlipNoPitch);
            DisposeTween();
            // Clears the field on refusal, so the disposed tween no longer holds a source.
            soundSource = nullptr;
            return;
        }
        // The clip's length is scaled by the playing speed: a clip of 3 seconds at pitch 1.5 lasts
        // 2 seconds. The check above has excluded a missing clip and a division by zero.
        duration = clip->get_length() / pitch;
    }

    // A blip has no value to ease, so a step changes nothing; only the duration set in the
    // preparation matters.
    void HashtableTween::ApplyBlip() {}
} // namespace Tween

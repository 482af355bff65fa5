/*
 * Describes the tween types to the xk runtime, computes eased values, and turns launch arguments
 * into lower-case tables. An EaseKind picks a curve from kCurveTable; SelectEaseFunction wraps
 * that curve in a delegate and remembers the pair, so that Ease can call the curve directly while
 * the delegate is still the selected one. If easeFunction holds another delegate, Ease invokes it
 * instead, so easeFunction has to be set before the first call to Ease. The vector table is built
 * from the same curve table and shares its indices. On the argument side, PairsToTable makes a
 * table from a flat key and value list, and NormalizeArguments turns its numbers to floats and its
 * keys to lower case.
 */
#include "HashtableTween.h"

#include "KolviEngine/AudioSource.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Mathf.h"
#include "xk/format.h"
#include "xk/register.h"

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// clang-format off
XK_BEGIN_ENUM(Tween::EaseKind, "Assembly-CSharp.dll", "", "EaseKind", xk::TA_Public)
    XK_ENUM_VALUE(QuadraticIn) XK_ENUM_VALUE(QuadraticOut) XK_ENUM_VALUE(QuadraticInOut) XK_ENUM_VALUE(CubicIn) XK_ENUM_VALUE(CubicOut) XK_ENUM_VALUE(CubicInOut) XK_ENUM_VALUE(QuarticIn) XK_ENUM_VALUE(QuarticOut) XK_ENUM_VALUE(QuarticInOut) XK_ENUM_VALUE(QuinticIn) XK_ENUM_VALUE(QuinticOut) XK_ENUM_VALUE(QuinticInOut) XK_ENUM_VALUE(SineIn) XK_ENUM_VALUE(SineOut) XK_ENUM_VALUE(SineInOut) XK_ENUM_VALUE(ExponentialIn) XK_ENUM_VALUE(ExponentialOut) XK_ENUM_VALUE(ExponentialInOut) XK_ENUM_VALUE(CircularIn) XK_ENUM_VALUE(CircularOut) XK_ENUM_VALUE(CircularInOut) XK_ENUM_VALUE(Linear) XK_ENUM_VALUE(Springy) XK_ENUM_VALUE(BounceIn) XK_ENUM_VALUE(BounceOut) XK_ENUM_VALUE(BounceInOut) XK_ENUM_VALUE(BackIn) XK_ENUM_VALUE(BackOut) XK_ENUM_VALUE(BackInOut) XK_ENUM_VALUE(ElasticIn) XK_ENUM_VALUE(ElasticOut) XK_ENUM_VALUE(ElasticInOut) XK_ENUM_VALUE(Kick)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::EaseFunction, "Assembly-CSharp.dll", "", "EaseFunction", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_ENUM(Tween::RepeatMode, "Assembly-CSharp.dll", "", "RepeatMode", xk::TA_Public)
    XK_ENUM_VALUE(Once) XK_ENUM_VALUE(Restart) XK_ENUM_VALUE(BackAndForth)
XK_END_CLASS()
XK_BEGIN_ENUM(Tween::MoveSpace, "Assembly-CSharp.dll", "", "MoveSpace", xk::TA_Public)
    XK_ENUM_VALUE(WorldAxes) XK_ENUM_VALUE(OwnAxes)
XK_END_CLASS()
XK_BEGIN_ENUM(Tween::ColorProperty, "Assembly-CSharp.dll", "", "ColorProperty", xk::TA_Public)
    XK_ENUM_VALUE(_Color) XK_ENUM_VALUE(_SpecColor) XK_ENUM_VALUE(_EmissionColor) XK_ENUM_VALUE(_TintColor)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::SampleSlide, "Assembly-CSharp.dll", "", "SampleSlide", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::SampleSpin, "Assembly-CSharp.dll", "", "SampleSpin", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::StepAction, "Assembly-CSharp.dll", "", "StepAction", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::PathSpline, "Assembly-CSharp.dll", "", "PathSpline", xk::TA_Public)
    XK_FIELD(points, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<xk::Array<KolviEngine::Vector3>>))
    XK_METHOD(PointAt, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::TweenDefaults, "Assembly-CSharp.dll", "", "TweenDefaults", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(duration, xk::FA_Public)
    XK_STATIC_FIELD(startDelay, xk::FA_Public)
    XK_STATIC_FIELD(easing, xk::FA_Public)
    XK_STATIC_FIELD(useLocal, xk::FA_Public)
    XK_STATIC_FIELD(realTime, xk::FA_Public)
    XK_STATIC_FIELD(moveSpace, xk::FA_Public)
    XK_STATIC_FIELD(aheadFraction, xk::FA_Public)
    XK_STATIC_FIELD(colorProperty, xk::FA_Public)
    XK_STATIC_FIELD(drawColor, xk::FA_Public)
    XK_STATIC_FIELD(smoothingFactor, xk::FA_Public)
    XK_STATIC_FIELD(smoothingTime, xk::FA_Public)
    XK_STATIC_FIELD(upVector, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(Tween::HashtableTween, "Assembly-CSharp.dll", "", "HashtableTween", xk::TA_Public)
    XK_FIELD(isRunning, xk::FA_Public)
    XK_FIELD(reversed, xk::FA_Public)
    XK_FIELD(usesPhysics, xk::FA_Public)
    XK_FIELD(realTime, xk::FA_Public)
    XK_FIELD(useLocal, xk::FA_Public)
    XK_FIELD(facingKind, xk::FA_Private)
    XK_FIELD(hasStepCallback, xk::FA_Private)
    XK_FIELD(hasFaceTarget, xk::FA_Private)
    XK_FIELD(progress, xk::FA_Public)
    XK_FIELD(elapsed, xk::FA_Public)
    XK_FIELD(duration, xk::FA_Public)
    XK_FIELD(stepKeysVersion, xk::FA_Private)
    XK_FIELD(stepKeysWrites, xk::FA_Private)
    XK_FIELD(arguments, xk::FA_Public)
    XK_FIELD(stepKeysTable, xk::FA_Private)
    XK_FIELD(stepKeysEntries, xk::FA_Private)
    XK_FIELD(applyStep, xk::FA_Public)
    XK_FIELD(cachedTransform, xk::FA_Public)
    XK_FIELD(vector3Values, xk::FA_Public)
    XK_FIELD(easing, xk::FA_Public)
    XK_FIELD(selectedEasing, xk::FA_Private)
    XK_FIELD(easeFunction, xk::FA_Public)
    XK_FIELD(selectedEaseFunction, xk::FA_Private)
    XK_FIELD(boundStep, xk::FA_Private)
    XK_FIELD(boundApplyRow, xk::FA_Private)
    XK_FIELD(lastRealTime, xk::FA_Public)
    XK_FIELD(lateUpdateIdle, xk::FA_Private)
    XK_FIELD(driverSlot, xk::FA_Private)
    XK_FIELD(skipNextLoop, xk::FA_Private)
    XK_STATIC_FIELD(activeTweens, xk::FA_Public)
    XK_FIELD(tweenId, xk::FA_Public)
    XK_FIELD(kind, xk::FA_Public)
    XK_FIELD(variant, xk::FA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(startDelay, xk::FA_Public)
    XK_FIELD(repeatMode, xk::FA_Public)
    XK_FIELD(moveSpace, xk::FA_Public)
    XK_FIELD(isPaused, xk::FA_Public)
    XK_FIELD(isRepeating, xk::FA_Public)
    XK_FIELD(resumeAfterDelay, xk::FA_Public)
    XK_FIELD(delayStartedAt, xk::FA_Public)
    XK_FIELD(vector2Values, xk::FA_Public)
    XK_FIELD(colorValues, xk::FA_Public)
    XK_FIELD(floatValues, xk::FA_Public)
    XK_FIELD(rectValues, xk::FA_Public)
    XK_FIELD(soundSource, xk::FA_Public)
    XK_FIELD(colorProperty, xk::FA_Public)
    XK_FIELD(spline, xk::FA_Public)
    XK_FIELD(positionBefore, xk::FA_Public)
    XK_FIELD(positionAfter, xk::FA_Public)
    XK_FIELD(onUpdateLists, xk::FA_Private)
    XK_STATIC_FIELD(drivenTweens, xk::FA_Private)
    XK_STATIC_FIELD(drivenCount, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(FixedUpdate, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_STATIC_METHOD_SIG(Launch, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(NewTweenId, Ref<System::String>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelTo, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelTo, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelPlus, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelPlus, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelTimes, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TravelTimes, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BuildControlPoints, Ref<xk::Array<KolviEngine::Vector3>>(Ref<xk::Array<KolviEngine::Vector3>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SplinePoint, KolviEngine::Vector3(Ref<xk::Array<KolviEngine::Vector3>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(MeasurePath, float(Ref<xk::Array<KolviEngine::Vector3>>), xk::MA_Public)
    XK_METHOD(ReadArguments, xk::MA_Public)
    XK_METHOD(ResolveConflicts, xk::MA_Public)
    XK_METHOD(BeginTween, xk::MA_Public)
    XK_METHOD(StepTween, xk::MA_Public)
    XK_METHOD(AdvanceTime, xk::MA_Public)
    XK_METHOD(FinishTween, xk::MA_Public)
    XK_METHOD(RepeatTween, xk::MA_Public)
    XK_METHOD(FireCallback, xk::MA_Public)
    XK_METHOD(DisposeTween, xk::MA_Public)
    XK_METHOD(RestartDelay, xk::MA_Public)
    XK_METHOD(DelayRoutine, xk::MA_Public)
    XK_METHOD(RestartRoutine, xk::MA_Public)
    XK_METHOD(PrepareKind, xk::MA_Public)
    XK_METHOD(PrepareTravelGoal, xk::MA_Public)
    XK_METHOD(PrepareTravelRelative, xk::MA_Public)
    XK_METHOD(PrepareTravelWaypoints, xk::MA_Public)
    XK_METHOD(ApplyTravelGoal, xk::MA_Public)
    XK_METHOD(ApplyTravelRelative, xk::MA_Public)
    XK_METHOD(ApplyTravelWaypoints, xk::MA_Public)
    XK_METHOD(PrepareResizeGoal, xk::MA_Public)
    XK_METHOD(PrepareResizeTimes, xk::MA_Public)
    XK_METHOD(PrepareResizePlus, xk::MA_Public)
    XK_METHOD(ApplyResize, xk::MA_Public)
    XK_METHOD(PrepareTurnGoal, xk::MA_Public)
    XK_METHOD(PrepareTurnTimes, xk::MA_Public)
    XK_METHOD(PrepareTurnPlus, xk::MA_Public)
    XK_METHOD(ApplyTurnGoal, xk::MA_Public)
    XK_METHOD(ApplyTurnRelative, xk::MA_Public)
    XK_METHOD(PrepareFaceGoal, xk::MA_Public)
    XK_METHOD(ApplyFaceGoal, xk::MA_Public)
    XK_METHOD(PrepareJitterPosition, xk::MA_Public)
    XK_METHOD(PrepareJitterScale, xk::MA_Public)
    XK_METHOD(PrepareJitterRotation, xk::MA_Public)
    XK_METHOD(PrepareKickPosition, xk::MA_Public)
    XK_METHOD(PrepareKickRotation, xk::MA_Public)
    XK_METHOD(PrepareKickScale, xk::MA_Public)
    XK_METHOD(ApplyJitterPosition, xk::MA_Public)
    XK_METHOD(ApplyJitterScale, xk::MA_Public)
    XK_METHOD(ApplyJitterRotation, xk::MA_Public)
    XK_METHOD(ApplyKickPosition, xk::MA_Public)
    XK_METHOD(ApplyKickRotation, xk::MA_Public)
    XK_METHOD(ApplyKickScale, xk::MA_Public)
    XK_METHOD(PrepareCustomSingle, xk::MA_Public)
    XK_METHOD(PrepareCustomVec2, xk::MA_Public)
    XK_METHOD(PrepareCustomVec3, xk::MA_Public)
    XK_METHOD(PrepareCustomTint, xk::MA_Public)
    XK_METHOD(PrepareCustomRectangle, xk::MA_Public)
    XK_METHOD(ApplyCustomSingle, xk::MA_Public)
    XK_METHOD(ApplyCustomVec2, xk::MA_Public)
    XK_METHOD(ApplyCustomVec3, xk::MA_Public)
    XK_METHOD(ApplyCustomTint, xk::MA_Public)
    XK_METHOD(ApplyCustomRectangle, xk::MA_Public)
    XK_METHOD(PrepareTintGoal, xk::MA_Public)
    XK_METHOD(ApplyTintGoal, xk::MA_Public)
    XK_METHOD(PrepareSoundGoal, xk::MA_Public)
    XK_METHOD(ApplySoundGoal, xk::MA_Public)
    XK_METHOD(PrepareBlip, xk::MA_Public)
    XK_METHOD(ApplyBlip, xk::MA_Public)
    XK_METHOD(MatchesKindText, xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizeTo, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizeTo, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizePlus, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizePlus, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizeTimes, void(Ref<KolviEngine::GameObject>, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResizeTimes, void(Ref<KolviEngine::GameObject>, Ref<System::Collections::Hashtable>), xk::MA_Public)
    XK_METHOD(SelectEaseFunction, xk::MA_Public)
    XK_METHOD(PairsToTable, xk::MA_Public | xk::MA_Static)
    XK_METHOD(NormalizeArguments, xk::MA_Public | xk::MA_Static)
    XK_METHOD(QuadraticInCurve, xk::MA_Public)
    XK_METHOD(QuadraticOutCurve, xk::MA_Public)
    XK_METHOD(QuadraticInOutCurve, xk::MA_Public)
    XK_METHOD(CubicInCurve, xk::MA_Public)
    XK_METHOD(CubicOutCurve, xk::MA_Public)
    XK_METHOD(CubicInOutCurve, xk::MA_Public)
    XK_METHOD(QuarticInCurve, xk::MA_Public)
    XK_METHOD(QuarticOutCurve, xk::MA_Public)
    XK_METHOD(QuarticInOutCurve, xk::MA_Public)
    XK_METHOD(QuinticInCurve, xk::MA_Public)
    XK_METHOD(QuinticOutCurve, xk::MA_Public)
    XK_METHOD(QuinticInOutCurve, xk::MA_Public)
    XK_METHOD(SineInCurve, xk::MA_Public)
    XK_METHOD(SineOutCurve, xk::MA_Public)
    XK_METHOD(SineInOutCurve, xk::MA_Public)
    XK_METHOD(ExponentialInCurve, xk::MA_Public)
    XK_METHOD(ExponentialOutCurve, xk::MA_Public)
    XK_METHOD(ExponentialInOutCurve, xk::MA_Public)
    XK_METHOD(CircularInCurve, xk::MA_Public)
    XK_METHOD(CircularOutCurve, xk::MA_Public)
    XK_METHOD(CircularInOutCurve, xk::MA_Public)
    XK_METHOD(LinearCurve, xk::MA_Public)
    XK_METHOD(SpringyCurve, xk::MA_Public)
    XK_METHOD(BounceInCurve, xk::MA_Public)
    XK_METHOD(BounceOutCurve, xk::MA_Public)
    XK_METHOD(BounceInOutCurve, xk::MA_Public)
    XK_METHOD(BackInCurve, xk::MA_Public)
    XK_METHOD(BackOutCurve, xk::MA_Public)
    XK_METHOD(BackInOutCurve, xk::MA_Public)
    XK_METHOD(ElasticInCurve, xk::MA_Public)
    XK_METHOD(ElasticOutCurve, xk::MA_Public)
    XK_METHOD(ElasticInOutCurve, xk::MA_Public)
    XK_STATIC_METHOD_SIG(KickCurve, float(float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AngleLerp, float(float, float, float), xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace Tween
{
    using KolviEngine::Mathf;

    namespace
    {
        constexpr float kTweenPi = 3.1415927f;
        // A quarter turn, for the sine curves that use only one rising or falling part of the
        // wave; SineInOutCurve uses the half turn and the elastic and kick curves the full one.
        constexpr float kTweenHalfPi = 1.5707964f;
        constexpr float kTweenTwoPi = 6.2831855f;
        // The elastic curves' period and the shift that starts them at a zero of the sine.
        constexpr float kElasticPeriod = 0.3f;
        // A quarter of the period, 0.075, which puts the sine a quarter wave back: in
        // ElasticOutCurve it is -1 at t = 0 and cancels the added c there.
        constexpr float kElasticShift = kElasticPeriod / 4.0f;
        // Sets how far the back curves leave the range. With 1.70158, BackInCurve dips about 10%
        // of the range below the start, near t = 0.42.
        constexpr float kBackOvershoot = 1.70158f;
        // Must stay exactly one more than kBackOvershoot: at t = 1 BackInCurve multiplies the
        // range by their difference, and only a difference of 1 lands on the end value.
        constexpr float kBackOvershootPlusOne = 2.70158f;
        constexpr float kBackInOutOvershoot = 2.5949094f; // 1.70158 * 1.525

        // The exponential, elastic and kick curves scale by this with exponents between -10 and 0
        // for t in 0 to 1, so the factor runs from 1/1024 to 1.
        float PowerOfTwo(float x)
        {
            return Mathf::Pow(2.0f, x);
        }

        using CurveOperation = float (HashtableTween::*)(float, float, float);
        // Indexed by EaseKind: one curve per value, one value per curve.
        constexpr CurveOperation kCurveTable[] = {
            &HashtableTween::QuadraticInCurve,    &HashtableTween::QuadraticOutCurve,
            &HashtableTween::QuadraticInOutCurve, &HashtableTween::CubicInCurve,
            &HashtableTween::CubicOutCurve,       &HashtableTween::CubicInOutCurve,
            &HashtableTween::QuarticInCurve,      &HashtableTween::QuarticOutCurve,
            &HashtableTween::QuarticInOutCurve,   &HashtableTween::QuinticInCurve,
            &HashtableTween::QuinticOutCurve,     &HashtableTween::QuinticInOutCurve,
            &HashtableTween::SineInCurve,         &HashtableTween::SineOutCurve,
            &HashtableTween::SineInOutCurve,      &HashtableTween::ExponentialInCurve,
            &HashtableTween::ExponentialOutCurve, &HashtableTween::ExponentialInOutCurve,
            &HashtableTween::CircularInCurve,     &HashtableTween::CircularOutCurve,
            &HashtableTween::CircularInOutCurve,  &HashtableTween::LinearCurve,
            &HashtableTween::SpringyCurve,        &HashtableTween::BounceInCurve,
            &HashtableTween::BounceOutCurve,      &HashtableTween::BounceInOutCurve,
            &HashtableTween::BackInCurve,         &HashtableTween::BackOutCurve,
            &HashtableTween::BackInOutCurve,      &HashtableTween::ElasticInCurve,
            &HashtableTween::ElasticOutCurve,     &HashtableTween::ElasticInOutCurve,
        };
        // Kick has to be the value right after the last table entry, here 32, because KickCurve
        // takes an amplitude and has no place in the table. The check catches a missing or extra
        // entry but not two entries in the wrong order, so a new EaseKind needs its curve at the
        // matching position.
        static_assert(std::size(kCurveTable) == size_t(EaseKind::Kick));

        // A curve over the three axes of a vector, x first, with the curve known where it is
        // compiled, so that the three evaluations need no call each: a thousand tweens each
        // ease a vector every frame.
        using VectorCurveOperation = HashtableTween::VectorCurve;
        template <size_t Index>
        KolviEngine::Vector3 CurveOverAxes(HashtableTween& tween, KolviEngine::Vector3 s, KolviEngine::Vector3 e,
                                           float t)
        {
            // The pointer is a compile-time constant for each Index, which is what lets the
            // compiler put the curve's body in place of the three calls below.
            constexpr CurveOperation curve = kCurveTable[Index];
            const float x = (tween.*curve)(s.x, e.x, t);
            const float y = (tween.*curve)(s.y, e.y, t);
            return KolviEngine::Vector3(x, y, (tween.*curve)(s.z, e.z, t));
        }
        // Expands the indices 0, 1, 2 and so on into one function pointer each, so entry i of the
        // array is CurveOverAxes for entry i of kCurveTable.
        template <size_t... Index>
        constexpr std::array<VectorCurveOperation, sizeof...(Index)> VectorCurves(std::index_sequence<Index...>)
        {
            return {&CurveOverAxes<Index>...};
        }
    } // namespace

    // Indexed by EaseKind like kCurveTable and generated from it, so a curve added there appears
    // here too. Kick is not a valid index: it equals the size of the array.
    const std::array<HashtableTween::VectorCurve, size_t(EaseKind::Kick)> HashtableTween::kVectorCurves =
        VectorCurves(std::make_index_sequence<std::size(kCurveTable)>());

    // Binds the curve named by easing to this tween as a delegate. It has to run again after
    // easing changes, since Ease looks at selectedEasing and not at easing.
    void HashtableTween::SelectEaseFunction()
    {
        int32_t index = int32_t(easing);
        // The signed index lets one test reject negative values as well as those past the table.
        // Kick is 32, the size of the table, so it returns here and leaves easeFunction and the
        // remembered selection as they were.
        if (index < 0 || index >= int32_t(std::size(kCurveTable)))
            return;
        easeFunction = xk::MakeDelegate<EaseFunction>(this, kCurveTable[index]);
        // The delegate and its EaseKind are remembered together; Ease relies on the two matching
        // when it skips the delegate and calls the table entry.
        selectedEaseFunction = easeFunction;
        selectedEasing = easing;
    }

    // Gives the eased value between start and end at progress t, by the direct route when it can.
    float HashtableTween::Ease(float start, float end, float t)
    {
        // Compares identity, not content: if easeFunction has been assigned another delegate since
        // SelectEaseFunction ran, the pointers differ and the new delegate is honoured. The null
        // test keeps two unset fields from counting as a match, which would run whatever curve
        // selectedEasing holds.
        if (selectedEaseFunction && easeFunction.get() == selectedEaseFunction.get())
            return (this->*kCurveTable[size_t(selectedEasing)])(start, end, t);
        // Reached for a delegate that SelectEaseFunction did not make, and also when nothing was
        // selected, so easeFunction must not be null here.
        return easeFunction->Invoke(start, end, t);
    }

    // Eases a vector with whatever delegate easeFunction holds, at the price of three delegate
    // calls; the entries of kVectorCurves can only run the curves of kCurveTable.
    KolviEngine::Vector3 HashtableTween::EaseVectorThroughDelegate(KolviEngine::Vector3 start, KolviEngine::Vector3 end,
                                                                   float t)
    {
        // x and y are computed in their own statements because C++ leaves the order of constructor
        // arguments open. A delegate that keeps state therefore sees x, then y, then z.
        const float x = easeFunction->Invoke(start.x, end.x, t);
        const float y = easeFunction->Invoke(start.y, end.y, t);
        return KolviEngine::Vector3(x, y, easeFunction->Invoke(start.z, end.z, t));
    }

    // In the curves, s is the start value, e the end value and t the progress from 0 to 1. This
    // one does not clamp t, so progress past 1 runs past e. From 0 to 10 at t = 0.5 it gives 10 *
    // 0.25 = 2.5.
    float HashtableTween::QuadraticInCurve(float s, float e, float t)
    {
        return (e - s) * t * t + s;
    }
    // The mirror image of QuadraticInCurve, fast first and slow at the end: from 0 to 10 at t =
    // 0.5 it gives -10 * 0.5 * -1.5 = 7.5.
    float HashtableTween::QuadraticOutCurve(float s, float e, float t)
    {
        return -(e - s) * t * (t - 2.0f) + s;
    }
    // Joins an accelerating and a slowing half, each covering half the range. Doubling t makes u
    // run from 0 to 1 in the first half: from 0 to 10 at t = 0.25, u is 0.5 and the result 5 *
    // 0.25 = 1.25.
    float HashtableTween::QuadraticInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * u * u + s;
        // Restarts u at 0 for the second half. At t = 0.5 the formula gives -c / 2 * -1, exactly
        // half the range, so the halves meet; at t = 0.75 a range of 10 gives 8.75.
        u -= 1.0f;
        return -c / 2.0f * (u * (u - 2.0f) - 1.0f) + s;
    }
    float HashtableTween::CubicInCurve(float s, float e, float t)
    {
        return (e - s) * t * t * t + s;
    }
    float HashtableTween::CubicOutCurve(float s, float e, float t)
    {
        // Moves t to the range -1 to 0, where the cube climbs from -1 to 0; adding 1 turns that
        // into 0 to 1. At t = 0.5 the factor is -0.125 + 1 = 0.875.
        float u = t - 1.0f;
        return (e - s) * (u * u * u + 1.0f) + s;
    }
    float HashtableTween::CubicInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * u * u * u + s;
        // Puts u in -1 to 0 for the slowing half. At t = 0.75, u goes from 1.5 to -0.5, and a
        // range of 10 gives 5 * (-0.125 + 2) = 9.375.
        u -= 2.0f;
        return c / 2.0f * (u * u * u + 2.0f) + s;
    }
    float HashtableTween::QuarticInCurve(float s, float e, float t)
    {
        return (e - s) * t * t * t * t + s;
    }
    float HashtableTween::QuarticOutCurve(float s, float e, float t)
    {
        float u = t - 1.0f;
        // An even power loses the sign of u, so unlike the cubic this subtracts 1 and negates the
        // range: at t = 0.5 the factor is -(0.0625 - 1) = 0.9375.
        return -(e - s) * (u * u * u * u - 1.0f) + s;
    }
    float HashtableTween::QuarticInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * u * u * u * u + s;
        u -= 2.0f;
        // The leading minus and the -2 belong together, again because the fourth power is positive
        // on both sides of zero. At t = 0.75 a range of 10 gives -5 * (0.0625 - 2) = 9.6875.
        return -c / 2.0f * (u * u * u * u - 2.0f) + s;
    }
    float HashtableTween::QuinticInCurve(float s, float e, float t)
    {
        return (e - s) * t * t * t * t * t + s;
    }
    float HashtableTween::QuinticOutCurve(float s, float e, float t)
    {
        float u = t - 1.0f;
        // The fifth power is odd and keeps the sign of u, so the form is that of CubicOutCurve: at
        // t = 0.5 the factor is -0.03125 + 1 = 0.96875.
        return (e - s) * (u * u * u * u * u + 1.0f) + s;
    }
    float HashtableTween::QuinticInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * u * u * u * u * u + s;
        u -= 2.0f;
        return c / 2.0f * (u * u * u * u * u + 2.0f) + s;
    }
    float HashtableTween::SineInCurve(float s, float e, float t)
    {
        float c = e - s;
        // Follows the first quarter of a cosine turned upside down: at t = 0 the -c and +c cancel
        // and leave s, and at t = 1 the cosine is about 0 and leaves c + s.
        return -c * Mathf::Cos(t * kTweenHalfPi) + c + s;
    }
    float HashtableTween::SineOutCurve(float s, float e, float t)
    {
        return (e - s) * Mathf::Sin(t * kTweenHalfPi) + s;
    }
    float HashtableTween::SineInOutCurve(float s, float e, float t)
    {
        // Half a cosine wave, going from 1 to -1, gives the slow start and slow end without a
        // branch; at t = 0.5 the cosine is about 0 and the result is the middle of the range.
        return -(e - s) / 2.0f * (Mathf::Cos(kTweenPi * t) - 1.0f) + s;
    }
    float HashtableTween::ExponentialInCurve(float s, float e, float t)
    {
        // Doubles the distance covered with each tenth of t. The factor is 1/1024 at t = 0, so a
        // range of 10 starts about 0.01 past s, and it is exactly 1 at t = 1.
        return (e - s) * PowerOfTwo(10.0f * (t - 1.0f)) + s;
    }
    float HashtableTween::ExponentialOutCurve(float s, float e, float t)
    {
        // Starts exactly at s, since the power is 1 at t = 0, and ends 1/1024 of the range short
        // of e.
        return (e - s) * (1.0f - PowerOfTwo(-10.0f * t)) + s;
    }
    float HashtableTween::ExponentialInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * PowerOfTwo(10.0f * (u - 1.0f)) + s;
        // At u = 1 the power is 1 and the factor (2 - 1) / 2, the same half range that the first
        // branch approaches, so there is no jump at t = 0.5.
        return c / 2.0f * (2.0f - PowerOfTwo(-10.0f * (u - 1.0f))) + s;
    }
    float HashtableTween::CircularInCurve(float s, float e, float t)
    {
        // An arc of a circle, defined only for t from -1 to 1: beyond that the root has a negative
        // argument and the result is NaN. From 0 to 10 at t = 0.6, the root is 0.8 and the result
        // 2.
        return -(e - s) * (std::sqrt(1.0f - t * t) - 1.0f) + s;
    }
    float HashtableTween::CircularOutCurve(float s, float e, float t)
    {
        // Shifts t so that the arc is steep at first and flat at t = 1. At t = 0.4, u is -0.6, the
        // root is 0.8 and a range of 10 gives 8.
        float u = t - 1.0f;
        return (e - s) * std::sqrt(1.0f - u * u) + s;
    }
    float HashtableTween::CircularInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        float u = 2.0f * t;
        if (u < 1.0f)
            return -c / 2.0f * (std::sqrt(1.0f - u * u) - 1.0f) + s;
        // Besides choosing the slowing arc, this brings u back into -1 to 0, where the root is
        // real. At t = 0.7, u goes from 1.4 to -0.6, and a range of 10 gives 5 * 1.8 = 9.
        u -= 2.0f;
        return c / 2.0f * (std::sqrt(1.0f - u * u) + 1.0f) + s;
    }
    float HashtableTween::LinearCurve(float s, float e, float t)
    {
        return Mathf::Lerp(s, e, t);
    }
    // Swings past the end value and settles on it: from 0 to 10 at t = 0.5 the weight w is about
    // 1.05, giving about 10.5.
    float HashtableTween::SpringyCurve(float s, float e, float t)
    {
        // The clamp is needed by the power below: 1 - v would be negative for t above 1, and a
        // negative base with the exponent 2.2 has no real result.
        float v = Mathf::Clamp01(t);
        // The sine is the swing, and the power of 1 - v fades it to nothing. At v = 0 both terms
        // are 0, and at v = 1 only v * 1 is left, so w is exactly 0 and 1 at the ends.
        float w = (Mathf::Sin(v * kTweenPi * (0.2f + 2.5f * v * v * v)) * Mathf::Pow(1.0f - v, 2.2f) + v) *
                  (1.0f + 1.2f * (1.0f - v));
        return s + (e - s) * w;
    }
    float HashtableTween::BounceInCurve(float s, float e, float t)
    {
        float c = e - s;
        // Plays BounceOutCurve backwards and upside down. It is called from 0 to c, not s to e, so
        // that s is added once only.
        return c - BounceOutCurve(0.0f, c, 1.0f - t) + s;
    }
    // Four parabolas in a row, each tested by the upper limit of its part of t, so the tests must
    // stay in rising order. 7.5625 is 2.75 squared, which makes the first one reach the full range
    // just at t = 1 / 2.75.
    float HashtableTween::BounceOutCurve(float s, float e, float t)
    {
        float c = e - s;
        if (t < 1.0f / 2.75f)
            return c * (7.5625f * t * t) + s;
        if (t < 2.0f / 2.75f)
        {
            // Measures from the middle of this bounce, its lowest point at 0.75 of the range. At
            // either edge u is 0.5 / 2.75, which adds 0.25 and meets the neighbouring parts at the
            // full range. At t = 0.5 the factor is about 0.7656.
            float u = t - 1.5f / 2.75f;
            return c * (7.5625f * u * u + 0.75f) + s;
        }
        if (t < 2.5f / 2.75f)
        {
            float u = t - 2.25f / 2.75f;
            return c * (7.5625f * u * u + 0.9375f) + s;
        }
        // Only the last small bounce is left; at t = 1, u is 0.125 / 2.75, adding 0.015625 to
        // 0.984375 for exactly the full range.
        float u = t - 2.625f / 2.75f;
        return c * (7.5625f * u * u + 0.984375f) + s;
    }
    float HashtableTween::BounceInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        // Each half runs a whole bounce curve at double speed and half height. At t = 0.25
        // BounceInCurve is asked for 0.5 and gives about 0.234 of c, halved to 0.117.
        if (t < 0.5f)
            return BounceInCurve(0.0f, c, 2.0f * t) * 0.5f + s;
        return BounceOutCurve(0.0f, c, 2.0f * t - 1.0f) * 0.5f + c * 0.5f + s;
    }
    float HashtableTween::BackInCurve(float s, float e, float t)
    {
        // The bracket is negative until t is about 0.63, so the value first moves away from e:
        // from 0 to 10 at t = 0.5 it is about -0.88.
        return (e - s) * t * t * (kBackOvershootPlusOne * t - kBackOvershoot) + s;
    }
    float HashtableTween::BackOutCurve(float s, float e, float t)
    {
        float u = t - 1.0f;
        // Mirrors BackInCurve, so the overshoot comes at the far end: from 0 to 10 at t = 0.5 the
        // value is already about 10.88, then it returns to 10.
        return (e - s) * (u * u * (kBackOvershootPlusOne * u + kBackOvershoot) + 1.0f) + s;
    }
    float HashtableTween::BackInOutCurve(float s, float e, float t)
    {
        float c = e - s;
        // A larger overshoot than the one-way curves use, because each half covers only half the
        // range. From 0 to 10 at t = 0.25 the dip is about -1, close to the deepest point of
        // BackInCurve.
        float k = kBackInOutOvershoot;
        float u = 2.0f * t;
        if (u < 1.0f)
            return c / 2.0f * (u * u * ((k + 1.0f) * u - k)) + s;
        u -= 2.0f;
        return c / 2.0f * (u * u * ((k + 1.0f) * u + k) + 2.0f) + s;
    }
    float HashtableTween::ElasticInCurve(float s, float e, float t)
    {
        // The formula below would not give s here: at t = 0 the power is 1/1024 and the sine 0.5,
        // which puts the value c / 2048 below s.
        if (t == 0.0f)
            return s;
        if (t == 1.0f)
            return e;
        float c = e - s;
        return -(c * PowerOfTwo(10.0f * (t - 1.0f)) *
                 Mathf::Sin((t - 1.0f - kElasticShift) * kTweenTwoPi / kElasticPeriod)) +
               s;
    }
    float HashtableTween::ElasticOutCurve(float s, float e, float t)
    {
        if (t == 0.0f)
            return s;
        // Makes the curve finish on e itself; the formula would stop c / 2048 beyond it, since the
        // wave has not fully died away at t = 1.
        if (t == 1.0f)
            return e;
        float c = e - s;
        // A fading wave around e, so it overshoots early: from 0 to 10 at t = 0.1 the power and
        // the sine are both 0.5 and the value is 2.5 + 10 = 12.5.
        return c * PowerOfTwo(-10.0f * t) * Mathf::Sin((t - kElasticShift) * kTweenTwoPi / kElasticPeriod) + c + s;
    }
    float HashtableTween::ElasticInOutCurve(float s, float e, float t)
    {
        if (t == 0.0f)
            return s;
        float u = 2.0f * t;
        // Doubling a float is exact, so this holds just when t is 1.
        if (u == 2.0f)
            return e;
        float c = e - s;
        float wave = Mathf::Sin((u - 1.0f - kElasticShift) * kTweenTwoPi / kElasticPeriod);
        // The growing wave before the middle and the fading one after it share the same sine. At u
        // = 1 the sine is -1 and both formulas give half the range, so they join.
        if (u < 1.0f)
            return -0.5f * (c * PowerOfTwo(10.0f * (u - 1.0f)) * wave) + s;
        return c * PowerOfTwo(-10.0f * (u - 1.0f)) * wave * 0.5f + c + s;
    }

    // Returns an offset around zero, not a value between two ends: a sine that fades as t grows.
    // One swing takes 0.3 of t; with amplitude 10 the first peak region, at t = 0.075, gives about
    // 5.9.
    float HashtableTween::KickCurve(float amplitude, float t)
    {
        // The result must be exactly 0 at the end, or the kicked value would be left slightly
        // displaced: with amplitude 10 the formula still gives about 0.008 at t = 1.
        if (t == 0.0f || t == 1.0f)
            return 0.0f;
        return amplitude * PowerOfTwo(-10.0f * t) * Mathf::Sin(t * kTweenTwoPi / kElasticPeriod);
    }

    // Interpolates degrees along the shorter way round, correcting by one full turn at most, so it
    // suits angles given within one turn. A difference of exactly 180 goes straight.
    float HashtableTween::AngleLerp(float start, float end, float t)
    {
        float change = end - start;
        if (change < -180.0f)
            return start + ((360.0f - start) + end) * t;
        if (change > 180.0f)
            return start - ((360.0f - end) + start) * t;
        return start + change * t;
    }
    using System::Collections::Hashtable;

    namespace
    {
        constexpr const char16_t* kMsgOddPairs =
            u"HashtableTween: a tween's arguments must come as whole key and value pairs; the list has an odd count";
    }

    // Builds a table from a flat list of key, value, key, value. A null list counts as empty and
    // gives an empty table, while an odd count gives null, so a caller has to check the result
    // before passing it to NormalizeArguments.
    Ref<Hashtable> HashtableTween::PairsToTable(Ref<xk::Array<Ref<System::Object>>> pairs)
    {
        const int32_t count = pairs ? pairs->get_Length() : 0;
        Ref<Hashtable> table = xk::New<Hashtable>(count / 2);
        if (count % 2 != 0)
        {
            // The length is counted in UTF-16 units, without the terminating zero, as the literal
            // is a char16_t string.
            KolviEngine::Debug::LogError(
                xk::NewString(kMsgOddPairs, int32_t(std::char_traits<char16_t>::length(kMsgOddPairs))));
            return nullptr;
        }
        for (int32_t i = 0; i + 1 < count; i += 2)
            table->Add((*pairs)[i], (*pairs)[i + 1]);
        return table;
    }

    namespace
    {
        // A key's text in lower case. A text key without capitals (as the entry points' own
        // keys are) is its own lower case: strings do not change, so it is kept rather than
        // copied, as every launch lowers every key.
        Ref<System::String> LowerKey(const Ref<System::Object>& key)
        {
            if (Ref<System::String> text = xk::As<System::String>(key))
            {
                // The scan stops at the first ASCII capital or the first character outside ASCII,
                // which may have a lower case this test cannot judge. "time" passes through and is
                // returned as it is; "Time" stops at once and is lowered below.
                const char16_t* chars = text->data();
                const int32_t length = text->get_Length();
                int32_t i = 0;
                while (i < length && chars[i] < 0x80 && !(chars[i] >= u'A' && chars[i] <= u'Z'))
                    ++i;
                if (i == length)
                    return text;
            }
            // Also takes keys that are not strings, by way of their text.
            return key->ToString()->ToLowerInvariant();
        }
    } // namespace

    // Returns a new table with lower-case keys, and on the way writes into the table it was given:
    // int and double values there are replaced by floats. A caller that keeps its table will see
    // the change. The argument must not be null.
    Ref<Hashtable> HashtableTween::NormalizeArguments(Ref<Hashtable> table)
    {
        // Room for the keys a launch adds (kind, variant, id and host) as well: the table is
        // then made once instead of grown twice.
        constexpr int32_t kLaunchKeys = 4;
        Ref<Hashtable> result = xk::New<Hashtable>(table->get_Count() + kLaunchKeys);
        // The keys whose numbers become floats, changed once the walk is over (a change would
        // end it). Most tables have none, and a copy of the table to walk instead cost each
        // launch as much as the lowered table. The table keeps the keys alive.
        std::vector<Ref<System::Object>> numberKeys;
        table->ForEach(
            [&](const Ref<System::Object>& key, const Ref<System::Object>& value)
            {
                // Only int and double are converted; values of other types, floats included, go
                // into the result untouched. Reading code can then expect a float for a number
                // written as 2 or 0.5.
                if (xk::Is<int32_t>(value) || xk::Is<double>(value))
                    numberKeys.push_back(key);
            });
        for (const Ref<System::Object>& key : numberKeys)
        {
            // The recorded keys hold either an int or a double, and nothing has changed their
            // values since the walk, so the else branch below can unbox a double without testing.
            // Ints beyond 2^24 may be rounded when they become floats.
            Ref<System::Object> value = table->get_Item(key);
            if (xk::Is<int32_t>(value))
                table->set_Item(key, xk::BoxArgument(float(xk::Unbox<int32_t>(value))));
            else
                table->set_Item(key, xk::BoxArgument(float(xk::Unbox<double>(value))));
        }
        // Has to follow the conversion, so that the floats are what gets copied. Adding during
        // this walk is fine because the additions go to result, not to the table being walked. Two
        // keys that differ only in case, such as "Time" and "time", become the same key here, and
        // Add, unlike set_Item, does not accept a key twice.
        table->ForEach([&](const Ref<System::Object>& key, const Ref<System::Object>& value)
                       { result->Add(LowerKey(key), value); });
        return result;
    }
} // namespace Tween

#pragma once
// HashtableTween: the scene scripts' tween behaviour. Every apply operation computes a
// component of its current value as easeFunction(start, end, progress); the tween's
// easing selects that curve once, when it wakes.
//
// Ease curves. All arithmetic is 32-bit float. Only LinearCurve and SpringyCurve clamp t;
// the others take t as given (a regular step keeps it inside 0..1). The exponential
// curves do not meet their ends exactly: ExponentialIn gives s + c * 2^-10 at t = 0 and
// ExponentialOut s + c * (1 - 2^-10) at t = 1. No curve yields NaN for t in 0..1.
//
// EaseKind values are the curves in a fixed order (0-31), which no stored file or peer
// depends on; Kick (32) selects no curve: kick tweens call KickCurve directly.

#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"
#include "xk/iterator.h"
#include "xk/corlib.h"
#include "xk/delegate.h"
#include "xk/tablewrites.h"

#include <array>
#include <cstdint>

namespace KolviEngine
{
    class AudioSource;
    class Texture2D;
} // namespace KolviEngine

namespace Tween
{
    using xk::Ref;

    enum class EaseKind : int32_t
    {
        QuadraticIn = 0,
        QuadraticOut = 1,
        QuadraticInOut = 2,
        CubicIn = 3,
        CubicOut = 4,
        CubicInOut = 5,
        QuarticIn = 6,
        QuarticOut = 7,
        QuarticInOut = 8,
        QuinticIn = 9,
        QuinticOut = 10,
        QuinticInOut = 11,
        SineIn = 12,
        SineOut = 13,
        SineInOut = 14,
        ExponentialIn = 15,
        ExponentialOut = 16,
        ExponentialInOut = 17,
        CircularIn = 18,
        CircularOut = 19,
        CircularInOut = 20,
        Linear = 21,
        Springy = 22,
        BounceIn = 23,
        BounceOut = 24,
        BounceInOut = 25,
        BackIn = 26,
        BackOut = 27,
        BackInOut = 28,
        ElasticIn = 29,
        ElasticOut = 30,
        ElasticInOut = 31,
        Kick = 32,
    };

    // (start, end, t) -> value.
    class EaseFunction : public xk::DelegateOf<float(float, float, float)>
    {
        XK_CLASS(EaseFunction, xk::DelegateOf<float(float, float, float)>)
    };

    // What happens at the end of a pass.
    enum class RepeatMode : int32_t
    {
        Once = 0,
        Restart = 1,
        BackAndForth = 2,
    };
    // The axes of relative moves: the engine's world or own space.
    enum class MoveSpace : int32_t
    {
        WorldAxes = 0,
        OwnAxes = 1,
    };

    // The material colour properties a tint tween drives; a member's name is the property's.
    enum class ColorProperty : int32_t
    {
        _Color = 0,
        _SpecColor = 1,
        _EmissionColor = 2,
        _TintColor = 3,
    };

    // A kind's apply operation, bound to its tween.
    class StepAction : public xk::DelegateOf<void()>
    {
        XK_CLASS(StepAction, xk::DelegateOf<void()>)
    };

    // A Catmull-Rom curve over its own copy of control points (the path points with one
    // extra point at each end). PointAt(0) is the first path point, PointAt(1) the last;
    // it needs at least four control points.
    class PathSpline : public System::Object
    {
        XK_CLASS(PathSpline, System::Object)
      public:
        Ref<xk::Array<KolviEngine::Vector3>> points;

        void ctor(Ref<xk::Array<KolviEngine::Vector3>> controlPoints);
        KolviEngine::Vector3 PointAt(float t);
    };

    // The easing a tween takes when its caller names none, and the one the tint, sound and
    // custom-value entry points take instead.
    inline constexpr EaseKind kDefaultEasing = EaseKind(16); // ExponentialOut
    inline constexpr EaseKind kValueEasing = EaseKind(21);   // Linear

    // What a tween takes for the keys its table leaves out.
    class TweenDefaults : public System::Object
    {
        XK_CLASS(TweenDefaults, System::Object)
      public:
        static inline float duration = 1.0f;
        static inline float startDelay = 0.0f;
        static inline EaseKind easing = kDefaultEasing;
        static inline bool useLocal = false;
        static inline bool realTime = false;
        static inline MoveSpace moveSpace = MoveSpace::OwnAxes;
        static inline ColorProperty colorProperty = ColorProperty::_Color;
        // The colour of the drawing helpers when their caller gives none.
        static inline KolviEngine::Color drawColor = KolviEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
        // The smoothing steps' time: a given duration times the factor, else the time.
        static inline float smoothingFactor = 0.05f;
        static inline float smoothingTime = 0.05f;
        static inline KolviEngine::Vector3 upVector = KolviEngine::Vector3(0.0f, 1.0f, 0.0f);
        // How far ahead of the tween's progress a path tween faces.
        static inline float aheadFraction = 0.05f;
    };

    class HashtableTween : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HashtableTween, KolviEngine::MonoBehaviour)
      public:
        // What every frame's step reads and writes comes first, in the object's first cache
        // lines: a thousand tweens step in one frame, and each line more is a miss each.
        // Managed objects start zeroed, so the defaults are set when the arguments are read.
        bool isRunning;
        bool reversed;
        bool usesPhysics;
        bool realTime;
        bool useLocal;
        // Travel, jitter and kick may turn to a face target after each frame's steps.
        bool facingKind;
        bool hasStepCallback;
        bool hasFaceTarget;
        float progress;
        float elapsed;
        float duration;
        int32_t stepKeysVersion;
        // The count of every table's changes (xk::HashtableWrites) when the step keys were last
        // found to hold: while it has not moved, neither has the table, and the check reads no
        // line of the table's.
        int64_t stepKeysWrites;
        Ref<System::Collections::Hashtable> arguments;
        // What the per-frame steps ask of the table, answered again only once the table has
        // changed (a face target written while travelling changes it every step): a table
        // lookup hashes its key, and a step asks every frame.
        Ref<System::Collections::Hashtable> stepKeysTable;
        // That table's entries, whose version the check reads without a stop at the table: a
        // table keeps the entries it was made with.
        Ref<xk::Dictionary<Ref<System::Object>, Ref<System::Object>>> stepKeysEntries;
        Ref<StepAction> applyStep;
        Ref<KolviEngine::Transform> cachedTransform;
        // Slot 0 the start, 1 the end, 2 the current value; further slots by kind.
        Ref<xk::Array<KolviEngine::Vector3>> vector3Values;
        EaseKind easing = kDefaultEasing;
        // The delegate SelectEaseFunction made and the curve it calls: while easeFunction is
        // still that delegate, the steps call the curve without going through it.
        EaseKind selectedEasing;
        Ref<EaseFunction> easeFunction;
        Ref<EaseFunction> selectedEaseFunction;
        // The delegate PrepareKind made for applyStep and the row of the operation it calls:
        // while applyStep is still that delegate, a step calls the operation without going
        // through the delegate, whose object would be one more miss a tween and frame.
        Ref<StepAction> boundStep;
        int32_t boundApplyRow;
        // The rest of what a step reads or writes, beside the above rather than lines away:
        // the real time of the last step, the shared loop's slot and flags.
        float lastRealTime;
        // Whether this tween told the late pass to go past it (SetLateWork). Being enabled again
        // clears the engine's side, and the next LateUpdate says it again.
        bool lateUpdateIdle;
        // 1 + this tween's place in drivenTweens while the shared loop steps it, else 0.
        int32_t driverSlot;
        // Joined in a frame whose loop had not run yet: it has stepped in that frame already,
        // so the loop's next pass goes past it once.
        bool skipNextLoop;
        float Ease(float start, float end, float t);
        // The three axes eased alike, x first. Inline, as every frame of a vector tween asks
        // for it: the selected curve's three-axis form is called without a stop between.
        KolviEngine::Vector3 EaseVector(KolviEngine::Vector3 start, KolviEngine::Vector3 end, float t)
        {
            if (selectedEaseFunction && easeFunction.get() == selectedEaseFunction.get())
                return kVectorCurves[size_t(selectedEasing)](*this, start, end, t);
            return EaseVectorThroughDelegate(start, end, t);
        }
        // The curve of each easing below Kick over the three axes, indexed by its value.
        using VectorCurve = KolviEngine::Vector3 (*)(HashtableTween&, KolviEngine::Vector3, KolviEngine::Vector3,
                                                     float);
        static const std::array<VectorCurve, size_t(EaseKind::Kick)> kVectorCurves;
        KolviEngine::Vector3 EaseVectorThroughDelegate(KolviEngine::Vector3 start, KolviEngine::Vector3 end, float t);

        // The tables of launched tweens, newest first; a tween leaves when it is disposed.
        static Ref<xk::List<Ref<System::Collections::Hashtable>>> activeTweens;
        // Takes out the tables whose host was destroyed before its tween woke: the engine
        // sends no OnDestroy to a behaviour that never woke, so nothing else would. Launch
        // runs it each time the registry has doubled since its last run, and the counts of
        // registered tweens run it before they count.
        static void ForgetTweensOfDestroyedHosts();

        // The rest of the tween's state.
        Ref<System::String> tweenId;
        Ref<System::String> kind;
        Ref<System::String> variant;
        Ref<System::String> label;
        float startDelay;
        RepeatMode repeatMode;
        MoveSpace moveSpace;
        bool isPaused;
        bool isRepeating;
        bool resumeAfterDelay;
        float delayStartedAt;
        Ref<xk::Array<KolviEngine::Vector2>> vector2Values;
        // One row per coloured target (material or light), columns start, end, current.
        Ref<xk::Array<Ref<xk::Array<KolviEngine::Color>>>> colorValues;
        Ref<xk::Array<float>> floatValues;
        Ref<xk::Array<KolviEngine::Rect>> rectValues;
        Ref<KolviEngine::AudioSource> soundSource;
        ColorProperty colorProperty;
        Ref<PathSpline> spline;
        KolviEngine::Vector3 positionBefore;
        KolviEngine::Vector3 positionAfter;
        // Between OnEnable and OnDisable: only then may the shared loop take the tween.
        bool onUpdateLists;
        // The tweens stepped from one loop instead of one update call each, in the order they
        // joined, and the slots in use (a tween that leaves leaves a hole, closed by the next
        // pass). A tween joins after its first update of its own; one of them, the leader,
        // stays in the update pass and runs the loop, and the rest leave the pass.
        static Ref<xk::Array<Ref<HashtableTween>>> drivenTweens;
        static int32_t drivenCount;
        // Whether tweens join the shared loop (on unless a test compares the two ways); turned
        // off, every tween in it goes back to an update call of its own.
        static void SetSharedStepping(bool on);
        // Inline, as it runs twice a frame for a travelling tween: the check is a few loads.
        void RefreshStepKeys()
        {
            if (arguments && stepKeysTable.get() == arguments.get())
            {
                const int64_t writes = xk::HashtableWrites();
                if (stepKeysWrites == writes)
                    return;
                if (stepKeysVersion == stepKeysEntries->_version)
                {
                    stepKeysWrites = writes;
                    return;
                }
            }
            ReadStepKeys();
        }
        // RefreshStepKeys's answer read again from the table, kept apart so that the check
        // before it stays small enough to sit in each step.
        [[gnu::noinline]] void ReadStepKeys();

        // Launch: the table gets an id and a host when it has none, goes to the front of
        // activeTweens, and a new tween behaviour on the target finds it when it wakes.
        static void Launch(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static Ref<System::String> NewTweenId();

        // Entry points of the travel kind: an end position (a vector or a transform, read
        // when the call runs), a path (`waypoints`), or an offset.
        static void TravelTo(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 position, float time);
        static void TravelTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TravelPlus(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void TravelPlus(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TravelTimes(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void TravelTimes(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        // Entry points of the resize kind: an end scale (a vector or a transform's scale, read
        // when the call runs), a factor per axis, or an amount added.
        static void ResizeTo(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 scale, float time);
        static void ResizeTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ResizePlus(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void ResizePlus(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ResizeTimes(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void ResizeTimes(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);

        // Paths: the path points with a mirrored point at each end (or, for a closed path,
        // its neighbours across the joint); the point at t of the curve through them.
        static Ref<xk::Array<KolviEngine::Vector3>> BuildControlPoints(Ref<xk::Array<KolviEngine::Vector3>> path);
        static KolviEngine::Vector3 SplinePoint(Ref<xk::Array<KolviEngine::Vector3>> controlPoints, float t);
        // The length of the curve through the path (padded with control points), measured
        // over 20 chords a point; fewer than two points measure 0, with an error logged.
        static float MeasurePath(Ref<xk::Array<KolviEngine::Vector3>> path);

        // Entry points of the other kinds (table and positional overloads). The tint, sound and
        // custom ones default their easing to Linear; the kick ones force Kick; TintTo and
        // TintFrom tween every descendant too unless `withChildren` is false.
        static void TurnTo(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 angles, float time);
        static void TurnTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TurnPlus(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void TurnPlus(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TurnTimes(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void TurnTimes(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void FaceTo(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 point, float time);
        static void FaceTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void JitterLocation(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void JitterLocation(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void JitterResize(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void JitterResize(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void JitterOrientation(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void JitterOrientation(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void KickLocation(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void KickLocation(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void KickOrientation(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void KickOrientation(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void KickResize(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 amount, float time);
        static void KickResize(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TintTo(Ref<KolviEngine::GameObject> target, KolviEngine::Color colour, float time);
        static void TintTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void OpacityTo(Ref<KolviEngine::GameObject> target, float alpha, float time);
        static void OpacityTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void SoundTo(Ref<KolviEngine::GameObject> target, float volume, float pitch, float time);
        static void SoundTo(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void PlayBlip(Ref<KolviEngine::GameObject> target, Ref<System::Object> clip, float delay);
        static void PlayBlip(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        // A free value from `origin` to `goal`, handed to `stepCallback` at every step; the
        // variant follows the type of `origin`.
        static void TweenCustom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);

        // Start-from operations: the target takes the given state at once and a goal tween
        // brings it back to the state it had.
        static void TravelFrom(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 position, float time);
        static void TravelFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ResizeFrom(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 scale, float time);
        static void ResizeFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TurnFrom(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 angles, float time);
        static void TurnFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void FaceFrom(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 point, float time);
        static void FaceFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void TintFrom(Ref<KolviEngine::GameObject> target, KolviEngine::Color colour, float time);
        static void TintFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void OpacityFrom(Ref<KolviEngine::GameObject> target, float alpha, float time);
        static void OpacityFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void SoundFrom(Ref<KolviEngine::GameObject> target, float volume, float pitch, float time);
        static void SoundFrom(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);

        // Control. A kind text selects the tweens whose kind followed by variant starts with
        // it (letter case ignored); an empty one selects all, a null one none.
        static void StopTweens();
        static void StopTweens(Ref<System::String> kindText);
        static void StopTweens(Ref<KolviEngine::GameObject> target);
        static void StopTweens(Ref<KolviEngine::GameObject> target, bool withChildren);
        static void StopTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText);
        static void StopTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText, bool withChildren);
        static void StopTweensByLabel(Ref<System::String> label);
        static void StopTweensByLabel(Ref<KolviEngine::GameObject> target, Ref<System::String> label);
        static void StopTweensByLabel(Ref<KolviEngine::GameObject> target, Ref<System::String> label,
                                      bool withChildren);
        static void PauseTweens();
        static void PauseTweens(Ref<System::String> kindText);
        static void PauseTweens(Ref<KolviEngine::GameObject> target);
        static void PauseTweens(Ref<KolviEngine::GameObject> target, bool withChildren);
        static void PauseTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText);
        static void PauseTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText, bool withChildren);
        static void ResumeTweens();
        static void ResumeTweens(Ref<System::String> kindText);
        static void ResumeTweens(Ref<KolviEngine::GameObject> target);
        static void ResumeTweens(Ref<KolviEngine::GameObject> target, bool withChildren);
        static void ResumeTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText);
        static void ResumeTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText, bool withChildren);
        static int32_t CountTweens();
        static int32_t CountTweens(Ref<System::String> kindText);
        static int32_t CountTweens(Ref<KolviEngine::GameObject> target);
        static int32_t CountTweens(Ref<KolviEngine::GameObject> target, Ref<System::String> kindText);
        // Whether the tween's kind and variant match the kind text.
        bool MatchesKindText(Ref<System::String> kindText);

        // Utilities: a no-op tween that gets the engine's first tween out of the way, and
        // steps of current + (target - current) * speed * deltaTime, unclamped.
        static void WarmUp(Ref<KolviEngine::GameObject> target);
        static float StepTowardFloat(float current, float target, float speed);
        static KolviEngine::Vector2 StepTowardVector2(KolviEngine::Vector2 current, KolviEngine::Vector2 target,
                                                      float speed);
        static KolviEngine::Vector3 StepTowardVector3(KolviEngine::Vector3 current, KolviEngine::Vector3 target,
                                                      float speed);
        static KolviEngine::Rect StepTowardRect(KolviEngine::Rect current, KolviEngine::Rect target, float speed);
        // Operations the player cannot offer (editor and path-asset ones): each only warns.
        static void DrawPathHandles(Ref<KolviEngine::GameObject> target);
        static void SelectPathInEditor(Ref<System::String> pathName);
        static void FocusSceneViewOn(Ref<KolviEngine::GameObject> target);
        static void RecordUndo(Ref<KolviEngine::GameObject> target);
        static void LoadPathAsset(Ref<System::String> pathName);
        static void SavePathAsset(Ref<System::String> pathName);
        static void ShowTweenInspector(Ref<KolviEngine::GameObject> target);
        static void PreviewInEditor(Ref<KolviEngine::GameObject> target);
        static void BakePathToCurve(Ref<System::String> pathName);
        static void OpenTweenDocs();

        // Smoothing steps a script calls every frame: one damped step of the property toward
        // its target over the frame's delta time, no state kept between calls.
        static void ApproachOpacity(Ref<KolviEngine::GameObject> target, float alpha, float time);
        static void ApproachOpacity(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachTint(Ref<KolviEngine::GameObject> target, KolviEngine::Color colour, float time);
        static void ApproachTint(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachSound(Ref<KolviEngine::GameObject> target, float volume, float pitch, float time);
        static void ApproachSound(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachRotation(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 angles, float time);
        static void ApproachRotation(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachScale(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 scale, float time);
        static void ApproachScale(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachPosition(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 position, float time);
        static void ApproachPosition(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);
        static void ApproachFacing(Ref<KolviEngine::GameObject> target, KolviEngine::Vector3 point, float time);
        static void ApproachFacing(Ref<KolviEngine::GameObject> target, Ref<System::Collections::Hashtable> table);

        // Paths given as points or as transforms (read when the call runs). Fewer than two
        // points have no section of the curve: measuring, sampling, placing and drawing the
        // smooth path raise the index error (drawing an empty list draws nothing).
        static Ref<xk::Array<KolviEngine::Vector3>> PointsOf(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static float MeasurePath(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static KolviEngine::Vector3 SamplePath(Ref<xk::Array<KolviEngine::Vector3>> path, float fraction);
        static KolviEngine::Vector3 SamplePath(Ref<xk::Array<Ref<KolviEngine::Transform>>> path, float fraction);
        static void PlaceOnPath(Ref<KolviEngine::GameObject> target, Ref<xk::Array<KolviEngine::Vector3>> path,
                                float fraction);
        static void PlaceOnPath(Ref<KolviEngine::Transform> target, Ref<xk::Array<KolviEngine::Vector3>> path,
                                float fraction);
        static void PlaceOnPath(Ref<KolviEngine::GameObject> target, Ref<xk::Array<Ref<KolviEngine::Transform>>> path,
                                float fraction);
        static void PlaceOnPath(Ref<KolviEngine::Transform> target, Ref<xk::Array<Ref<KolviEngine::Transform>>> path,
                                float fraction);
        // A screen-sized texture of one colour.
        static Ref<KolviEngine::Texture2D> MakeScreenTexture(KolviEngine::Color colour);
        // Drawing through the engine's gizmos (which the player does not show); the
        // `editorHandle` mode is not available at run time and logs an error a segment.
        static void DrawPolyline(Ref<xk::Array<KolviEngine::Vector3>> points, KolviEngine::Color colour,
                                 Ref<System::String> mode);
        static void DrawSmoothPath(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour,
                                   Ref<System::String> mode);
        static void DrawWaypointLines(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointLines(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointLines(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointLines(Ref<xk::Array<Ref<KolviEngine::Transform>>> path, KolviEngine::Color colour);
        static void DrawWaypointLinesGizmo(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointLinesGizmo(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointLinesGizmo(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointLinesGizmo(Ref<xk::Array<Ref<KolviEngine::Transform>>> path, KolviEngine::Color colour);
        static void DrawWaypointLinesEditorHandle(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointLinesEditorHandle(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointLinesEditorHandle(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointLinesEditorHandle(Ref<xk::Array<Ref<KolviEngine::Transform>>> path,
                                                  KolviEngine::Color colour);
        static void DrawWaypointPath(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointPath(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointPath(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointPath(Ref<xk::Array<Ref<KolviEngine::Transform>>> path, KolviEngine::Color colour);
        static void DrawWaypointPathGizmo(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointPathGizmo(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointPathGizmo(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointPathGizmo(Ref<xk::Array<Ref<KolviEngine::Transform>>> path, KolviEngine::Color colour);
        static void DrawWaypointPathEditorHandle(Ref<xk::Array<KolviEngine::Vector3>> path);
        static void DrawWaypointPathEditorHandle(Ref<xk::Array<KolviEngine::Vector3>> path, KolviEngine::Color colour);
        static void DrawWaypointPathEditorHandle(Ref<xk::Array<Ref<KolviEngine::Transform>>> path);
        static void DrawWaypointPathEditorHandle(Ref<xk::Array<Ref<KolviEngine::Transform>>> path,
                                                 KolviEngine::Color colour);

        // Engine messages.
        void Awake();
        xk::Iterator Start();
        void Update();
        void FixedUpdate();
        void LateUpdate();
        void OnEnable();
        void OnDisable();
        // A tween whose object goes takes its table out of activeTweens, as a disposed one
        // does: nothing else would, and every later launch would shift it.
        void OnDestroy();

        // Lifecycle.
        void ReadArguments();
        void ResolveConflicts();
        void BeginTween();
        void StepTween();
        // StepTween without the time it advances: the apply step, the step keys and callback.
        void StepBeforeTime();
        // A running tween steps while its progress has not reached the end it heads for, then
        // finishes the pass; with the times given, the step advances by them.
        void StepOrFinish();
        void StepOrFinish(float now, float deltaTime);
        void AdvanceTime();
        // AdvanceTime with the frame's real time and delta time given, as the shared loop
        // reads them once for all its tweens.
        void AdvanceTimeBy(float now, float deltaTime);
        // The shared loop: joining it after an update of the tween's own, leaving it (disabled,
        // destroyed, or moved to the physics steps), and the leader's pass over every tween,
        // which its late update runs when the leader before it left that frame before its pass.
        void JoinSharedLoop();
        void LeaveSharedLoop();
        void StepSharedLoopIfLeader();
        void CatchUpSharedLoopIfLeader();
        static void StepSharedLoop();
        void FinishTween();
        void RepeatTween();
        // The callback under key, sent to the object under the key's host key (the tween's
        // own by default) with the value under its argument key.
        void FireCallback(Ref<System::String> key);
        void SendCallback(Ref<System::String> key, Ref<System::String> hostKey, Ref<System::String> argumentKey);
        void FireStartCallback();
        void FireStepCallback();
        void FireDoneCallback();
        void DisposeTween();
        // Tells the late pass whether this tween has anything to do in LateUpdate.
        void SetLateWork(bool work);
        void RestartDelay();
        xk::Iterator DelayRoutine();
        xk::Iterator RestartRoutine();

        // Kinds: PrepareKind binds applyStep to the kind's apply operation.
        void PrepareKind();
        void PrepareTravelGoal();
        void PrepareTravelRelative();
        void PrepareTravelWaypoints();
        void ApplyTravelGoal();
        void ApplyTravelRelative();
        void ApplyTravelWaypoints();
        void PrepareResizeGoal();
        void PrepareResizeTimes();
        void PrepareResizePlus();
        void ApplyResize();
        void PrepareTurnGoal();
        void PrepareTurnTimes();
        void PrepareTurnPlus();
        void ApplyTurnGoal();
        void ApplyTurnRelative();
        void PrepareFaceGoal();
        void ApplyFaceGoal();
        void PrepareJitterPosition();
        void PrepareJitterScale();
        void PrepareJitterRotation();
        void PrepareKickPosition();
        void PrepareKickRotation();
        void PrepareKickScale();
        void ApplyJitterPosition();
        void ApplyJitterScale();
        void ApplyJitterRotation();
        void ApplyKickPosition();
        void ApplyKickRotation();
        void ApplyKickScale();
        void PrepareCustomSingle();
        void PrepareCustomVec2();
        void PrepareCustomVec3();
        void PrepareCustomTint();
        void PrepareCustomRectangle();
        void ApplyCustomSingle();
        void ApplyCustomVec2();
        void ApplyCustomVec3();
        void ApplyCustomTint();
        void ApplyCustomRectangle();
        void PrepareTintGoal();
        void ApplyTintGoal();
        void PrepareSoundGoal();
        void ApplySoundGoal();
        void PrepareBlip();
        void ApplyBlip();
        // The physics hand-over: with a rigid body the transform gets its value before the
        // step back and the body is moved (or turned) to the value after it.
        void HandOverPosition();
        void HandOverRotation();

        // Argument tables. A table maps each key's text to a boxed value.
        //
        // Pairs (key, value, key, value ...) as a table; none, with an error logged, when the
        // list holds an odd number of items. A key given twice raises the table's
        // ArgumentException.
        static Ref<System::Collections::Hashtable> PairsToTable(Ref<xk::Array<Ref<System::Object>>> pairs);
        // The table entry points go on with: every key in lower case, so that callers' keys
        // match whatever their letter case. The caller's own table keeps its keys but has
        // its 32-bit integers and double-precision numbers turned into floats in place. Two
        // keys that differ only in letter case raise the table's ArgumentException.
        static Ref<System::Collections::Hashtable> NormalizeArguments(Ref<System::Collections::Hashtable> table);

        // Binds easeFunction to the curve of easing; for Kick (or any value outside
        // 0-31) leaves it as it is.
        void SelectEaseFunction();

        float QuadraticInCurve(float s, float e, float t);
        float QuadraticOutCurve(float s, float e, float t);
        float QuadraticInOutCurve(float s, float e, float t);
        float CubicInCurve(float s, float e, float t);
        float CubicOutCurve(float s, float e, float t);
        float CubicInOutCurve(float s, float e, float t);
        float QuarticInCurve(float s, float e, float t);
        float QuarticOutCurve(float s, float e, float t);
        float QuarticInOutCurve(float s, float e, float t);
        float QuinticInCurve(float s, float e, float t);
        float QuinticOutCurve(float s, float e, float t);
        float QuinticInOutCurve(float s, float e, float t);
        float SineInCurve(float s, float e, float t);
        float SineOutCurve(float s, float e, float t);
        float SineInOutCurve(float s, float e, float t);
        float ExponentialInCurve(float s, float e, float t);
        float ExponentialOutCurve(float s, float e, float t);
        float ExponentialInOutCurve(float s, float e, float t);
        float CircularInCurve(float s, float e, float t);
        float CircularOutCurve(float s, float e, float t);
        float CircularInOutCurve(float s, float e, float t);
        float LinearCurve(float s, float e, float t);
        float SpringyCurve(float s, float e, float t);
        float BounceInCurve(float s, float e, float t);
        float BounceOutCurve(float s, float e, float t);
        float BounceInOutCurve(float s, float e, float t);
        float BackInCurve(float s, float e, float t);
        float BackOutCurve(float s, float e, float t);
        float BackInOutCurve(float s, float e, float t);
        float ElasticInCurve(float s, float e, float t);
        float ElasticOutCurve(float s, float e, float t);
        float ElasticInOutCurve(float s, float e, float t);

        // A decaying sine of period 0.3 in t, 0 at exactly t = 0 and t = 1.
        static float KickCurve(float amplitude, float t);
        // Degrees, the short way round; the result is not wrapped into 0..360.
        static float AngleLerp(float start, float end, float t);
    };

    // Sample behaviours: each starts one repeating tween on its own object, its keys written
    // in a letter case of its own.
    class SampleSlide : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SampleSlide, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
    class SampleSpin : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SampleSpin, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace Tween

XK_ENUM_DECL(Tween::EaseKind)
XK_ENUM_DECL(Tween::RepeatMode)
XK_ENUM_DECL(Tween::MoveSpace)
XK_ENUM_DECL(Tween::ColorProperty)

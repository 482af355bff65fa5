// The tween engine's public operations beside launch: the entry points of the turn, face,
// jitter, kick, tint, sound, blip and custom kinds, the start-from operations, stopping,
// pausing, resuming and counting, the step-toward utilities, the per-frame smoothing steps,
// and placing on, measuring and drawing paths.
#include "HashtableTween.h"
#include "HashtableTweenArgs.h"

#include "KolviEngine/AudioSource.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/TextureFormat.h"
#include "KolviEngine/Time.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/string.h"

#include <cmath>
#include <string>

namespace Tween
{
    using KolviEngine::Color;
    using KolviEngine::GameObject;
    using KolviEngine::Rect;
    using KolviEngine::Transform;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using System::Collections::Hashtable;
    using namespace TweenArgs;
    using namespace xk::literals;

    namespace
    {
        using Points = xk::Array<Vector3>;
        using Transforms = xk::Array<Ref<Transform>>;
        using Pairs = xk::Array<Ref<System::Object>>;

        // TweenCustom logs this when any one of the three keys is absent from the normalised
        // table, so the text names all three and not the one that was not found.
        constexpr const char16_t* kMsgCustomMissingKeys =
            u"HashtableTween: a custom tween needs stepCallback, origin and goal";
        constexpr const char16_t* kMsgCustomBadType =
            u"HashtableTween: a custom tween's origin must be a float, a vector, a colour or a rectangle";
        constexpr const char16_t* kMsgNoSoundSourceFrom =
            u"HashtableTween: the object has no audio source to start a sound tween from";
        constexpr const char16_t* kMsgNoSoundSourceStep = u"HashtableTween: the object has no audio source to smooth";
        constexpr const char16_t* kMsgNoFaceTargetStep = u"HashtableTween: a facing step needs a faceTarget";
        // Segment logs this once for each line it is asked to draw, so a polyline of five points
        // in editor-handle mode logs it four times.
        constexpr const char16_t* kMsgEditorHandleLine =
            u"HashtableTween: editor handles are not available in the player; a line was not drawn";
        // Logged per sampled segment like the line message, which adds up faster: a smooth path
        // through three waypoints has 60 segments and logs it 60 times in one call.
        constexpr const char16_t* kMsgEditorHandlePath =
            u"HashtableTween: editor handles are not available in the player; a path segment was not drawn";
        constexpr const char16_t* kMsgUnavailable = u"HashtableTween: this operation is only available in the editor";

        // The drawing modes.
        constexpr char16_t gizmo[] = u"gizmo";
        // TextIs compares whole text with letter case, so a mode written `edithandle` or
        // `editorhandle` is not this one; ModeOf then gives None and nothing is drawn or logged.
        constexpr char16_t editorHandle[] = u"editorHandle";

        // Turns a plain value (a float, a vector, a colour) into an object the table can hold.
        template <class T> Ref<System::Object> Boxed(T value)
        {
            return xk::BoxArgument(value);
        }
        // A value that is already an object reference goes in as it is. Overload resolution
        // prefers this plain function for exactly Ref<System::Object>, which is how PlayBlip can
        // pass its clip beside a float delay; a reference of another static type would select the
        // template instead.
        Ref<System::Object> Boxed(Ref<System::Object> value)
        {
            return value;
        }
        // The positional overloads' table: key, value pairs through PairsToTable.
        template <class... V> Ref<Hashtable> Positional(std::initializer_list<const char16_t*> keys, V... values)
        {
            // The values are boxed in argument order, and the loop below pairs them with the keys
            // by index. The number of keys must equal the number of values, as nothing here checks
            // it.
            Ref<System::Object> boxed[] = {Boxed(values)...};
            // Two slots a key: an angle vector and a time of 2 under `orientation` and `duration`
            // give the four entries orientation, vector, duration, 2.
            Ref<Pairs> pairs = Pairs::New(int32_t(keys.size() * 2));
            int32_t i = 0;
            for (const char16_t* key : keys)
            {
                (*pairs)[2 * i] = Text(key);
                (*pairs)[2 * i + 1] = boxed[i];
                ++i;
            }
            // Going through the same pair reader as callers who write the pairs by hand lets each
            // positional overload end in its table overload, so both forms follow one path.
            return HashtableTween::PairsToTable(pairs);
        }

        // What Finish does about the easing before it launches. The rule belongs to the kind of
        // tween, so each entry point passes its own.
        enum class EasingRule
        {
            // Leaves the `easing` entry, or its absence, for the launch to deal with.
            Keep,
            // Fills in kValueEasing when the caller gave no easing; used by the tint, sound and
            // custom tweens, which change a value and not a place.
            DefaultLinear,
            // Writes the kick curve over any easing the caller gave.
            ForceKick,
        };
        // The last common steps of a table entry point: the easing rule, kind and variant, launch.
        void Finish(Ref<GameObject> target, Ref<Hashtable> table, const char16_t* kind, const char16_t* variant,
                    EasingRule easing)
        {
            // The test is for the key and not its value, so an `easing` entry holding null counts
            // as given and is left alone. The table must be normalised by now, because the look-up
            // uses the lower-case key.
            if (easing == EasingRule::DefaultLinear && !Has(table, u"easing"))
                Put(table, u"easing", xk::BoxArgument(kValueEasing));
            else if (easing == EasingRule::ForceKick)
                Put(table, u"easing", xk::BoxArgument(EaseKind::Kick));
            // Written after the caller's own entries are in the table, so an entry a caller made
            // under `kind` is replaced. CountTweens and the kind filters later match against this
            // text and the variant.
            Put(table, u"kind", Text(kind));
            if (variant)
                Put(table, u"variant", Text(variant));
            // By this point the table carries the whole request; the kind and variant are not
            // passed separately, so they have to be written before this call.
            HashtableTween::Launch(target, table);
        }
        // The short route for entry points with no work of their own between normalising and
        // launching. Those that read or change the table first, such as TurnTo or the start-from
        // operations, normalise it themselves and call Finish directly.
        void LaunchTable(Ref<GameObject> target, Ref<Hashtable> table, const char16_t* kind, const char16_t* variant,
                         EasingRule easing = EasingRule::Keep)
        {
            Finish(target, HashtableTween::NormalizeArguments(table), kind, variant, easing);
        }
        using TableEntry = void (*)(Ref<GameObject>, Ref<Hashtable>);
        // The children rule of the tint entry points: every direct child gets the same
        // operation with a shallow copy marked `childCopy`, unless `withChildren` is false.
        void ForChildren(Ref<GameObject> target, Ref<Hashtable> table, TableEntry entry)
        {
            // An absent key means yes. A value that is not a boolean raises the invalid cast, and
            // a null one the null reference, before any child is touched.
            if (Has(table, Keys::withChildren) && !GetValue<bool>(table, Keys::withChildren))
                return;
            // The child list is fixed before any child runs, so an operation that adds, removes or
            // reorders children cannot shift the index or make the loop skip one.
            Ref<Transform> transform = target->get_transform();
            const int32_t count = transform->get_childCount();
            // Held in a managed array, where the collector sees them, while the children run.
            Ref<xk::Array<Ref<Transform>>> children = xk::Array<Ref<Transform>>::New(count);
            for (int32_t i = 0; i < count; ++i)
                (*children)[i] = transform->GetChild(i);
            for (int32_t c = 0; c < count; ++c)
            {
                Ref<Transform> child = (*children)[c];
                // Each child needs a table of its own because the operation writes to it: TintFrom
                // removes the opacity and stores that object's current colour as the goal. With
                // one shared table the second child would start from what the first left behind.
                // The copy is shallow, so the values themselves are shared.
                Ref<Hashtable> copy = xk::New<Hashtable>(table->get_Count());
                table->ForEach([&](const Ref<System::Object>& key, const Ref<System::Object>& value)
                               { copy->Add(key, value); });
                // Put replaces where Add would raise on a duplicate key. That matters one level
                // down, where the table being copied is itself a marked copy and the key has
                // already come across with the rest.
                Put(copy, Keys::childCopy, xk::BoxArgument(true));
                // The entry point calls ForChildren again for the child, so the whole subtree is
                // reached although each call handles direct children only. A child's own children
                // are handled before the child is launched.
                entry(child->get_gameObject(), copy);
            }
        }
        // The transform snapshot: a transform under the operation's key is read now.
        void Snapshot(Ref<Hashtable> table, const char16_t* key)
        {
            // Must run on a normalised table. A goal given as a plain vector is not a transform
            // and leaves the table untouched.
            Ref<System::Object> value = Get(table, key);
            if (!xk::Is<Transform>(value))
                return;
            Ref<Transform> t = xk::Cast<Transform>(value);
            // Under `orientation`, a transform is replaced by its angles, while its position and
            // scale are added beside it. The goal is thus fixed at launch time: turning the goal
            // transform afterwards does not move it.
            Put(table, u"location", xk::BoxArgument(t->get_position()));
            Put(table, u"orientation", xk::BoxArgument(t->get_eulerAngles()));
            Put(table, u"resize", xk::BoxArgument(t->get_localScale()));
        }
        // Turns a component that the engine's own truth test rejects into a plain null reference,
        // so callers can write `if (renderer)` and fall back to a light.
        Ref<KolviEngine::Renderer> RendererOn(Ref<GameObject> target)
        {
            Ref<KolviEngine::Renderer> r = target->GetComponent<KolviEngine::Renderer>();
            return KolviEngine::Object::op_Implicit(r) ? r : nullptr;
        }
        // Callers ask for the light only after RendererOn has found nothing, so on an object with
        // both the renderer is the one that gets the colour.
        Ref<KolviEngine::Light> LightOn(Ref<GameObject> target)
        {
            Ref<KolviEngine::Light> l = target->GetComponent<KolviEngine::Light>();
            return KolviEngine::Object::op_Implicit(l) ? l : nullptr;
        }
        Ref<KolviEngine::AudioSource> SourceOn(Ref<GameObject> target, Ref<Hashtable> table)
        {
            // The presence of the key decides. With the key present and its value null the result
            // is none, and the object's own source is not tried; a value of another type raises
            // the invalid cast.
            if (Has(table, Keys::soundSource))
                return GetRef<KolviEngine::AudioSource>(table, Keys::soundSource);
            Ref<KolviEngine::AudioSource> own = target->GetComponent<KolviEngine::AudioSource>();
            return KolviEngine::Object::op_Implicit(own) ? own : nullptr;
        }
        // A value under the key that is not a vector falls back to the default up vector without
        // an error, unlike the typed reads, which raise.
        Vector3 UpIn(Ref<Hashtable> table)
        {
            Ref<System::Object> up = Get(table, Keys::upVector);
            return xk::Is<Vector3>(up) ? xk::Unbox<Vector3>(up) : TweenDefaults::upVector;
        }
        // Turns the transform at once, with no easing. FaceFrom uses the result as the starting
        // pose, while ApproachFacing uses it to find out the wanted angles and then turns back. A
        // target that is neither a transform nor a vector changes nothing.
        void Face(Ref<Transform> transform, Ref<System::Object> target, Vector3 up)
        {
            if (xk::Is<Transform>(target))
                transform->LookAt(xk::Cast<Transform>(target), up);
            else if (xk::Is<Vector3>(target))
                transform->LookAt(xk::Unbox<Vector3>(target), up);
        }
        // Takes one component from the wanted angles and the other two from the start. With start
        // (10, 20, 30), wanted (40, 50, 60) and axis `y` the result is (10, 50, 30).
        Vector3 KeepOnlyAxis(Ref<System::String> axis, Vector3 start, Vector3 wanted)
        {
            if (TextIs(axis, u"x"))
                return Vector3(wanted.x, start.y, start.z);
            if (TextIs(axis, u"y"))
                return Vector3(start.x, wanted.y, start.z);
            if (TextIs(axis, u"z"))
                return Vector3(start.x, start.y, wanted.z);
            // No axis, or text other than a lower-case x, y or z, puts no limit on the turn.
            return wanted;
        }
        // A vector or a transform's value under `key`, else the current value with the per-axis
        // keys replacing components.
        template <class Read> Vector3 GivenOrAxes(Ref<Hashtable> table, const char16_t* key, Vector3 current, Read read)
        {
            // A value under the main key takes precedence: when it is present, the x, y and z
            // entries are not looked at, even if its type is one that cannot be used.
            if (Has(table, key))
            {
                // `read` picks which part of a given transform counts: its position, its scale or
                // its angles, depending on the operation that calls.
                Ref<System::Object> value = Get(table, key);
                if (xk::Is<Transform>(value))
                    return read(xk::Cast<Transform>(value));
                if (xk::Is<Vector3>(value))
                    return xk::Unbox<Vector3>(value);
                // A value of another type gives no new place, so the caller sees the current one
                // and the object stays where it is.
                return current;
            }
            // Axes that are not given keep their present value: a current (1, 2, 3) with `x` of 5
            // gives (5, 2, 3). Each entry must be a boxed float at this point, as GetValue<float>
            // raises the invalid cast on an int or a double.
            Vector3 result = current;
            if (Has(table, u"x"))
                result.x = GetValue<float>(table, u"x");
            if (Has(table, u"y"))
                result.y = GetValue<float>(table, u"y");
            if (Has(table, u"z"))
                result.z = GetValue<float>(table, u"z");
            return result;
        }
        // Asked once near the start of an operation and kept in a local, so that the reading and
        // the writing of the transform use the same space.
        bool UseLocal(Ref<Hashtable> table)
        {
            return GetValueOr(table, u"uselocal", TweenDefaults::useLocal);
        }
    } // namespace

    // ---- entry points ----

    void HashtableTween::TurnTo(Ref<GameObject> target, Vector3 angles, float time)
    {
        // The positional overloads hold no logic: they build the table and call the table overload
        // of the same name, so a change to the operation belongs there.
        TurnTo(target, Positional({u"orientation", u"duration"}, angles, time));
    }
    void HashtableTween::TurnTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // Normalising comes first because Snapshot and Finish look up lower-case keys, and
        // Snapshot has to replace a transform by its angles before the launch reads the goal.
        table = NormalizeArguments(table);
        Snapshot(table, u"orientation");
        Finish(target, table, u"turn", u"goal", EasingRule::Keep);
    }
    void HashtableTween::TurnPlus(Ref<GameObject> target, Vector3 amount, float time)
    {
        TurnPlus(target, Positional({u"delta", u"duration"}, amount, time));
    }
    void HashtableTween::TurnPlus(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // The amount is a difference under `delta` and not a goal, so there is no transform to
        // read and no Snapshot is taken.
        LaunchTable(target, table, u"turn", u"plus");
    }
    void HashtableTween::TurnTimes(Ref<GameObject> target, Vector3 amount, float time)
    {
        TurnTimes(target, Positional({u"delta", u"duration"}, amount, time));
    }
    void HashtableTween::TurnTimes(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchTable(target, table, u"turn", u"times");
    }
    void HashtableTween::FaceTo(Ref<GameObject> target, Vector3 point, float time)
    {
        FaceTo(target, Positional({Keys::faceTarget, u"duration"}, point, time));
    }
    void HashtableTween::FaceTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // The face target goes to the launch as the caller gave it, whether a point or a
        // transform; no angles are taken from it here.
        LaunchTable(target, table, u"face", u"goal");
    }

// Writes both overloads of an amount operation: the positional one builds a `delta` and `duration`
// table and calls the table one, which launches with the given kind, variant and easing rule. A
// new line inside must end in a backslash, or the macro stops there.
#define TWEEN_AMOUNT_ENTRY(Name, kind, variant, rule)                                                                  \
    void HashtableTween::Name(Ref<GameObject> target, Vector3 amount, float time)                                      \
    {                                                                                                                  \
        Name(target, Positional({u"delta", u"duration"}, amount, time));                                               \
    }                                                                                                                  \
    void HashtableTween::Name(Ref<GameObject> target, Ref<Hashtable> table)                                            \
    {                                                                                                                  \
        LaunchTable(target, table, kind, variant, rule);                                                               \
    }
    // The jitter operations keep whatever easing the table holds, while the kick ones replace it
    // with the kick curve, so an easing passed to a kick has no effect.
    TWEEN_AMOUNT_ENTRY(JitterLocation, u"jitter", u"location", EasingRule::Keep)
    TWEEN_AMOUNT_ENTRY(JitterResize, u"jitter", u"resize", EasingRule::Keep)
    TWEEN_AMOUNT_ENTRY(JitterOrientation, u"jitter", u"orientation", EasingRule::Keep)
    TWEEN_AMOUNT_ENTRY(KickLocation, u"kick", u"location", EasingRule::ForceKick)
    TWEEN_AMOUNT_ENTRY(KickOrientation, u"kick", u"orientation", EasingRule::ForceKick)
    TWEEN_AMOUNT_ENTRY(KickResize, u"kick", u"resize", EasingRule::ForceKick)
#undef TWEEN_AMOUNT_ENTRY

    void HashtableTween::TintTo(Ref<GameObject> target, Color colour, float time)
    {
        TintTo(target, Positional({u"tint", u"duration"}, colour, time));
    }
    void HashtableTween::TintTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // Normalised before the children run, so that `withchildren` is found under its lower-case
        // key and the copies handed to them already hold normalised keys.
        table = NormalizeArguments(table);
        // The lambda captures nothing and so converts to the plain function pointer ForChildren
        // takes; it also picks the table overload of TintTo, whose bare name would stand for two
        // functions. The children are launched before the target itself.
        ForChildren(target, table, [](Ref<GameObject> child, Ref<Hashtable> copy) { TintTo(child, copy); });
        Finish(target, table, u"tint", u"goal", EasingRule::DefaultLinear);
    }
    void HashtableTween::OpacityTo(Ref<GameObject> target, float alpha, float time)
    {
        // An opacity tween is a tint tween whose table holds `opacity` in place of a colour, so it
        // shares the children rule and the linear default of TintTo.
        TintTo(target, Positional({u"opacity", u"duration"}, alpha, time));
    }
    void HashtableTween::OpacityTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        TintTo(target, table);
    }
    void HashtableTween::SoundTo(Ref<GameObject> target, float volume, float pitch, float time)
    {
        SoundTo(target, Positional({u"volume", u"pitch", u"duration"}, volume, pitch, time));
    }
    void HashtableTween::SoundTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // Linear unless the caller names an easing, as for the tints.
        LaunchTable(target, table, u"sound", u"goal", EasingRule::DefaultLinear);
    }
    void HashtableTween::PlayBlip(Ref<GameObject> target, Ref<System::Object> clip, float delay)
    {
        // The clip is an object reference already and enters the table unboxed; the third argument
        // is a delay before the start and not a duration.
        PlayBlip(target, Positional({Keys::soundClip, u"startdelay"}, clip, delay));
    }
    void HashtableTween::PlayBlip(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // A blip has no variants, so Finish writes the kind alone and leaves the table's `variant`
        // entry as it is.
        LaunchTable(target, table, u"blip", nullptr);
    }

    // Refuses by logging and returning, so a table it cannot use starts nothing and raises
    // nothing. The checks run before Finish, so a refused table has no kind or variant written to
    // it.
    void HashtableTween::TweenCustom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        // Presence is all that is tested, so a key whose value is null passes here.
        for (const char16_t* key : {Keys::stepCallback, u"origin", u"goal"})
            if (!Has(table, key))
            {
                LogTweenError(kMsgCustomMissingKeys);
                return;
            }
        Ref<System::Object> origin = Get(table, u"origin");
        // The type of `origin` alone chooses the variant: a boxed float gives `single`, a colour
        // `tint`. The tests are for exact value types, so an origin still held as an int or a
        // double at this point finds no variant and is refused below.
        const char16_t* variant = xk::Is<Vector2>(origin)   ? u"vec2"
                                  : xk::Is<Vector3>(origin) ? u"vec3"
                                  : xk::Is<Rect>(origin)    ? u"rectangle"
                                  : xk::Is<float>(origin)   ? u"single"
                                  : xk::Is<Color>(origin)   ? u"tint"
                                                            : nullptr;
        if (!variant)
        {
            LogTweenError(kMsgCustomBadType);
            return;
        }
        Finish(target, table, u"custom", variant, EasingRule::DefaultLinear);
    }

    // ---- start-from operations ----

    void HashtableTween::TravelFrom(Ref<GameObject> target, Vector3 position, float time)
    {
        TravelFrom(target, Positional({u"location", u"duration"}, position, time));
    }
    // The pattern of all start-from operations: record where the object is, move it at once to the
    // given start, store the recorded place in the table as the goal, and launch an ordinary tween
    // to it. The object visibly jumps before the tween begins.
    void HashtableTween::TravelFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const bool local = UseLocal(table);
        // One writer for both branches, so that a start read in local space is not written in
        // world space or the other way round.
        auto write = [&](Vector3 p)
        {
            if (local)
                transform->set_localPosition(p);
            else
                transform->set_position(p);
        };
        if (Has(table, u"waypoints"))
        {
            Ref<System::Object> value = Get(table, u"waypoints");
            // A path may be given as points or as transforms; transforms are turned into their
            // world positions now, so later moves of them do not bend this path.
            Ref<Points> points =
                xk::Is<Points>(value) ? xk::Cast<Points>(value) : PointsOf(xk::Cast<Transforms>(value));
            // An empty path has no first point: the caller's index error, before anything moves.
            if (points->get_Length() == 0)
                xk::ThrowIndexOutOfRange();
            const int32_t n = points->get_Length();
            const Vector3 world = transform->get_position();
            // The path has to lead back to where the object is. For an object at (0, 0, 0) and
            // waypoints (5, 0, 0), (2, 0, 0) the origin is appended, giving three points; if the
            // last waypoint already equals the position, the path keeps its length.
            const bool extend = (*points)[n - 1] != world;
            // A new array, so the caller's own waypoints are neither lengthened nor changed and
            // can be used again.
            Ref<Points> path = Points::New(extend ? n + 1 : n);
            for (int32_t i = 0; i < n; ++i)
                (*path)[i] = (*points)[i];
            // Has to be read before the object is moved to the first point below; afterwards it
            // would give the start of the path and not the place to return to.
            if (extend)
                (*path)[n] = local ? transform->get_localPosition() : world;
            // The object jumps to the first waypoint, where the tween then begins.
            write((*path)[0]);
            Put(table, u"waypoints", path);
        }
        else
        {
            // Taken before the move, because it becomes the goal. An object at (1, 2, 3) with `x`
            // of 10 jumps to (10, 2, 3), and `location` is then set to (1, 2, 3) for the tween
            // back.
            const Vector3 current = local ? transform->get_localPosition() : transform->get_position();
            write(GivenOrAxes(table, u"location", current, [](Ref<Transform> t) { return t->get_position(); }));
            Put(table, u"location", xk::BoxArgument(current));
        }
        Finish(target, table, u"travel", u"goal", EasingRule::Keep);
    }

    void HashtableTween::ResizeFrom(Ref<GameObject> target, Vector3 scale, float time)
    {
        ResizeFrom(target, Positional({u"resize", u"duration"}, scale, time));
    }
    // Follows TravelFrom: the given scale is applied at once and the present one becomes the goal.
    // Scale is local by nature here, so `uselocal` plays no part.
    void HashtableTween::ResizeFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const Vector3 current = transform->get_localScale();
        transform->set_localScale(
            GivenOrAxes(table, u"resize", current, [](Ref<Transform> t) { return t->get_localScale(); }));
        // Replaces the caller's start scale under the same key, since an ordinary resize reads
        // `resize` as its goal. Without this the tween would head for the scale just applied.
        Put(table, u"resize", xk::BoxArgument(current));
        Finish(target, table, u"resize", u"goal", EasingRule::Keep);
    }

    void HashtableTween::TurnFrom(Ref<GameObject> target, Vector3 angles, float time)
    {
        TurnFrom(target, Positional({u"orientation", u"duration"}, angles, time));
    }
    void HashtableTween::TurnFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const bool local = UseLocal(table);
        // Read and later written in the same space; the angles put back into the table as the goal
        // are in that space too.
        const Vector3 current = local ? transform->get_localEulerAngles() : transform->get_eulerAngles();
        const Vector3 start =
            GivenOrAxes(table, u"orientation", current, [](Ref<Transform> t) { return t->get_eulerAngles(); });
        if (local)
            transform->set_localEulerAngles(start);
        else
            transform->set_eulerAngles(start);
        // The key held the start until now; from here it holds the goal, the angles from before
        // the jump.
        Put(table, u"orientation", xk::BoxArgument(current));
        Finish(target, table, u"turn", u"goal", EasingRule::Keep);
    }

    void HashtableTween::FaceFrom(Ref<GameObject> target, Vector3 point, float time)
    {
        FaceFrom(target, Positional({Keys::faceTarget, u"duration"}, point, time));
    }
    void HashtableTween::FaceFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        // Recorded first, because Face turns the transform at once and the old angles could not be
        // read afterwards.
        const Vector3 recorded = transform->get_eulerAngles();
        // An absent or null target raises the null reference while the transform is still
        // unturned.
        Ref<System::Object> facing = Get(table, Keys::faceTarget);
        if (!facing)
            xk::ThrowNullReference();
        Face(transform, facing, UpIn(table));
        // With recorded angles (0, 0, 0), a facing pose of (30, 90, 0) and axis `y`, the tween
        // starts from (0, 90, 0): the other two axes go back to what they were.
        if (Has(table, Keys::onlyAxis))
            transform->set_eulerAngles(
                KeepOnlyAxis(GetRef<System::String>(table, Keys::onlyAxis), recorded, transform->get_eulerAngles()));
        // Launched as a turn and not as a face tween, because what it ends at is a set of angles,
        // the recorded ones, and not a point to look at.
        Put(table, u"orientation", xk::BoxArgument(recorded));
        Finish(target, table, u"turn", u"goal", EasingRule::Keep);
    }

    void HashtableTween::TintFrom(Ref<GameObject> target, Color colour, float time)
    {
        TintFrom(target, Positional({u"tint", u"duration"}, colour, time));
    }
    void HashtableTween::TintFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        // The children must run before the table is changed below. Their copies would otherwise
        // lack the opacity entry and carry this object's colour as the tint, so they would start
        // from the wrong colour.
        ForChildren(target, table, [](Ref<GameObject> child, Ref<Hashtable> copy) { TintFrom(child, copy); });
        Ref<KolviEngine::Renderer> renderer = RendererOn(target);
        Ref<KolviEngine::Light> light = renderer ? nullptr : LightOn(target);
        // With neither a renderer nor a light the colour is transparent black, nothing is written,
        // and the tween is still launched.
        const Color current = renderer ? renderer->GetMaterial()->get_color()
                              : light  ? light->get_color()
                                       : Color(0.0f, 0.0f, 0.0f, 0.0f);
        Color start = current;
        if (Has(table, u"tint"))
            start = GetValue<Color>(table, u"tint");
        else
        {
            // Channels that are not given keep their present value: a white object with `red` of 0
            // starts at (0, 1, 1, 1). These four are read only when no whole colour is given.
            start.r = GetValueOr(table, u"red", current.r);
            start.g = GetValueOr(table, u"green", current.g);
            start.b = GetValueOr(table, u"blue", current.b);
            start.a = GetValueOr(table, u"alpha", current.a);
        }
        // The alpha key used for the start leaves the table, so the tint does not end there.
        for (const char16_t* key : {u"delta", u"opacity"})
            if (Has(table, key))
            {
                // Applies on top of either form above, so a tint of (1, 0, 0, 1) with an opacity
                // of 0.2 starts at (1, 0, 0, 0.2).
                start.a = GetValue<float>(table, key);
                table->Remove(Text(key));
                break;
            }
        if (renderer)
            renderer->GetMaterial()->set_color(start);
        else if (light)
            light->set_color(start);
        // The colour from before the change becomes the goal, in place of the start colour the
        // caller may have given under the same key.
        Put(table, u"tint", xk::BoxArgument(current));
        Finish(target, table, u"tint", u"goal", EasingRule::DefaultLinear);
    }
    void HashtableTween::OpacityFrom(Ref<GameObject> target, float alpha, float time)
    {
        // Like OpacityTo, a tint operation with an `opacity` entry; TintFrom takes the alpha from
        // it and keeps the other channels.
        TintFrom(target, Positional({u"opacity", u"duration"}, alpha, time));
    }
    void HashtableTween::OpacityFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        TintFrom(target, table);
    }

    void HashtableTween::SoundFrom(Ref<GameObject> target, float volume, float pitch, float time)
    {
        SoundFrom(target, Positional({u"volume", u"pitch", u"duration"}, volume, pitch, time));
    }
    void HashtableTween::SoundFrom(Ref<GameObject> target, Ref<Hashtable> table)
    {
        table = NormalizeArguments(table);
        Ref<KolviEngine::AudioSource> source = SourceOn(target, table);
        // Without a source there is no volume to record as the goal, so nothing is changed or
        // launched.
        if (!source)
        {
            LogTweenError(kMsgNoSoundSourceFrom);
            return;
        }
        // Both are read before either is set, as they are the values the tween returns to.
        const float volume = source->get_volume();
        const float pitch = source->get_pitch();
        source->set_volume(GetValueOr(table, u"volume", volume));
        source->set_pitch(GetValueOr(table, u"pitch", pitch));
        // Both goals are stored even if the caller gave just one start. With only `volume` given,
        // the pitch starts and ends at its present value and so does not change.
        Put(table, u"volume", xk::BoxArgument(volume));
        Put(table, u"pitch", xk::BoxArgument(pitch));
        Finish(target, table, u"sound", u"goal", EasingRule::DefaultLinear);
    }

    // ---- control ----

    namespace
    {
        // Kind followed by variant, cut to the length of the kind text, against it (letter case
        // ignored).
        bool KindTextMatches(Ref<System::String> kind, Ref<System::String> variant, Ref<System::String> kindText)
        {
            // A null text matches no tween, where a null label matches those without one. A null
            // kind or variant below simply adds nothing to the joined text.
            if (!kindText)
                return false;
            // Kind `turn` and variant `plus` join to `turnplus`. The filters `turn`, `TurnPlus`
            // and even `tu` match it, while `plus` does not, because the comparison starts at the
            // front.
            std::u16string whole;
            for (const Ref<System::String>& part : {kind, variant})
                if (part)
                    whole.append(part->data(), size_t(part->get_Length()));
            // Only the letters A to Z are folded, which does not depend on the machine's language
            // settings. The argument is a copy, so the managed strings are left unchanged.
            auto lower = [](std::u16string s)
            {
                for (char16_t& c : s)
                    if (c >= u'A' && c <= u'Z')
                        c = char16_t(c - u'A' + u'a');
                return s;
            };
            const std::u16string wanted = lower(std::u16string(kindText->data(), size_t(kindText->get_Length())));
            // The length test comes first: a text longer than kind and variant together, such as
            // `turnplusone` against `turnplus`, cannot match.
            return wanted.size() <= whole.size() && lower(whole.substr(0, wanted.size())) == wanted;
        }
    } // namespace

    // Gives the selectors and the per-object count the same rule that CountTweens applies to the
    // tables, so a filter means the same thing in both places.
    bool HashtableTween::MatchesKindText(Ref<System::String> kindText)
    {
        return KindTextMatches(kind, variant, kindText);
    }

    namespace
    {
        // What to do with a selected tween. One walk over objects and children serves all three
        // actions, so the public overloads differ only in the action and the selector they pass.
        enum class Control
        {
            Stop,
            Pause,
            Resume,
        };
        void Act(Ref<HashtableTween> tween, Control control)
        {
            switch (control)
            {
            case Control::Stop:
                tween->DisposeTween();
                break;
            case Control::Pause:
                // Keeps the part of the delay not yet used: with a delay of 5 that began at time
                // 10, a pause at time 12 leaves 3. The delay coroutine is then stopped, since it
                // would otherwise go on counting while the tween is paused.
                if (tween->startDelay > 0.0f)
                {
                    tween->startDelay -= KolviEngine::Time::get_time() - tween->delayStartedAt;
                    tween->StopCoroutine(u"DelayRoutine"_s);
                }
                // Set before the component is disabled, so that whatever runs as part of the
                // disabling already sees the tween as paused.
                tween->isPaused = true;
                tween->set_enabled(false);
                break;
            case Control::Resume:
                // Enabling is all that happens here; the paused flag and the remaining delay are
                // not touched in this function.
                tween->set_enabled(true);
                break;
            }
        }
        // The tweens on the target the selector takes, then its children's when asked.
        template <class Select> void OnTarget(Ref<GameObject> target, Control control, bool withChildren, Select select)
        {
            // The tweens are held in an array taken beforehand, so disposing of one during the
            // loop does not move the others. The selector is asked about each tween just before
            // the action on it.
            Ref<xk::Array<Ref<HashtableTween>>> tweens = target->GetComponents<HashtableTween>();
            for (int32_t i = 0; i < tweens->get_Length(); ++i)
                if (select(*(*tweens)[i]))
                    Act((*tweens)[i], control);
            if (!withChildren)
                return;
            Ref<Transform> transform = target->get_transform();
            // Passing true on makes the walk cover the whole subtree, depth first, with the same
            // action and selector at each level.
            for (int32_t i = 0; i < transform->get_childCount(); ++i)
                OnTarget(transform->GetChild(i)->get_gameObject(), control, true, select);
        }
        // The host of every registered table, front to back (a host once per table).
        Ref<xk::List<Ref<GameObject>>> RegisteredHosts()
        {
            // The hosts are collected into a list of their own before anything is done to them. An
            // action that takes a table out of activeTweens therefore cannot disturb the loop that
            // acts.
            Ref<xk::List<Ref<GameObject>>> hosts = xk::New<xk::List<Ref<GameObject>>>();
            Ref<xk::List<Ref<Hashtable>>> tables = HashtableTween::activeTweens;
            // The registry may be null, which counts as empty.
            const int32_t count = tables ? tables->get_Count() : 0;
            // A table whose `host` entry is null or no game object is left out.
            for (int32_t i = 0; i < count; ++i)
                if (Ref<GameObject> host = xk::As<GameObject>(tables->get_Item(i)->get_Item(u"host"_s)))
                    hosts->Add(host);
            return hosts;
        }
        template <class Select> void OnRegistered(Control control, Select select)
        {
            Ref<xk::List<Ref<GameObject>>> hosts = RegisteredHosts();
            // The truth test skips hosts the engine no longer counts as alive, whose tables can
            // still be in the registry. Children are not walked, since a child with a registered
            // tween is in the list as a host itself.
            for (int32_t i = 0; i < hosts->get_Count(); ++i)
                if (KolviEngine::Object::op_Implicit(hosts->get_Item(i)))
                    OnTarget(hosts->get_Item(i), control, false, select);
        }
        // The selector for operations without a filter; it has the same form as the lambdas below,
        // so OnTarget can call any of them.
        bool Every(HashtableTween&)
        {
            return true;
        }
        // The text is captured by value, so the returned selector stays valid after this function
        // has returned.
        auto ByKind(Ref<System::String> kindText)
        {
            return [kindText](HashtableTween& t) { return t.MatchesKindText(kindText); };
        }
        // Labels are compared whole and with letter case, unlike kind texts: `Door` does not
        // select `door`. A null label selects the tweens that have none.
        auto ByLabel(Ref<System::String> label)
        {
            return [label](HashtableTween& t) { return SameText(t.label, label); };
        }
    } // namespace

    void HashtableTween::StopTweens()
    {
        OnRegistered(Control::Stop, Every);
        // Also drops the tables whose hosts were skipped above. The filtered overloads must not do
        // this, because tables of tweens they did not select have to stay registered.
        if (activeTweens)
            activeTweens->Clear();
    }
    void HashtableTween::StopTweens(Ref<System::String> kindText)
    {
        OnRegistered(Control::Stop, ByKind(kindText));
    }
    void HashtableTween::StopTweens(Ref<GameObject> target)
    {
        OnTarget(target, Control::Stop, false, Every);
    }
    // With `withChildren` set, the tweens of all descendants are stopped and not just those of
    // direct children; the pause and resume overloads use the same walk.
    void HashtableTween::StopTweens(Ref<GameObject> target, bool withChildren)
    {
        OnTarget(target, Control::Stop, withChildren, Every);
    }
    void HashtableTween::StopTweens(Ref<GameObject> target, Ref<System::String> kindText)
    {
        OnTarget(target, Control::Stop, false, ByKind(kindText));
    }
    void HashtableTween::StopTweens(Ref<GameObject> target, Ref<System::String> kindText, bool withChildren)
    {
        OnTarget(target, Control::Stop, withChildren, ByKind(kindText));
    }
    // Searches the hosts in the registry, while the two overloads below start from a given object
    // and do not consult the registry.
    void HashtableTween::StopTweensByLabel(Ref<System::String> label)
    {
        OnRegistered(Control::Stop, ByLabel(label));
    }
    void HashtableTween::StopTweensByLabel(Ref<GameObject> target, Ref<System::String> label)
    {
        OnTarget(target, Control::Stop, false, ByLabel(label));
    }
    void HashtableTween::StopTweensByLabel(Ref<GameObject> target, Ref<System::String> label, bool withChildren)
    {
        OnTarget(target, Control::Stop, withChildren, ByLabel(label));
    }
    // Nothing here takes a table out of the registry; ResumeTweens looks for its hosts in that
    // same registry.
    void HashtableTween::PauseTweens()
    {
        OnRegistered(Control::Pause, Every);
    }
    void HashtableTween::PauseTweens(Ref<System::String> kindText)
    {
        OnRegistered(Control::Pause, ByKind(kindText));
    }
    void HashtableTween::PauseTweens(Ref<GameObject> target)
    {
        OnTarget(target, Control::Pause, false, Every);
    }
    void HashtableTween::PauseTweens(Ref<GameObject> target, bool withChildren)
    {
        OnTarget(target, Control::Pause, withChildren, Every);
    }
    void HashtableTween::PauseTweens(Ref<GameObject> target, Ref<System::String> kindText)
    {
        OnTarget(target, Control::Pause, false, ByKind(kindText));
    }
    void HashtableTween::PauseTweens(Ref<GameObject> target, Ref<System::String> kindText, bool withChildren)
    {
        OnTarget(target, Control::Pause, withChildren, ByKind(kindText));
    }
    void HashtableTween::ResumeTweens()
    {
        OnRegistered(Control::Resume, Every);
    }
    void HashtableTween::ResumeTweens(Ref<System::String> kindText)
    {
        OnRegistered(Control::Resume, ByKind(kindText));
    }
    void HashtableTween::ResumeTweens(Ref<GameObject> target)
    {
        OnTarget(target, Control::Resume, false, Every);
    }
    void HashtableTween::ResumeTweens(Ref<GameObject> target, bool withChildren)
    {
        OnTarget(target, Control::Resume, withChildren, Every);
    }
    void HashtableTween::ResumeTweens(Ref<GameObject> target, Ref<System::String> kindText)
    {
        OnTarget(target, Control::Resume, false, ByKind(kindText));
    }
    void HashtableTween::ResumeTweens(Ref<GameObject> target, Ref<System::String> kindText, bool withChildren)
    {
        OnTarget(target, Control::Resume, withChildren, ByKind(kindText));
    }

    int32_t HashtableTween::CountTweens()
    {
        // Tables of destroyed hosts are dropped first, so they are not counted. Asking for the
        // count can therefore shorten the registry.
        ForgetTweensOfDestroyedHosts();
        return activeTweens ? activeTweens->get_Count() : 0;
    }
    int32_t HashtableTween::CountTweens(Ref<System::String> kindText)
    {
        // By the tables' kind and variant entries, as a tween of them would match.
        int32_t count = 0;
        // The unfiltered count prunes the registry first and so gives a bound that fits the loop.
        // With a null registry it is 0, and activeTweens is not dereferenced.
        const int32_t n = CountTweens();
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<Hashtable> table = activeTweens->get_Item(i);
            count += KindTextMatches(GetText(table, u"kind"), GetText(table, u"variant"), kindText) ? 1 : 0;
        }
        return count;
    }
    int32_t HashtableTween::CountTweens(Ref<GameObject> target)
    {
        // Counts the tween components on the object itself; neither its children nor the registry
        // are consulted.
        return target->GetComponents<HashtableTween>()->get_Length();
    }
    int32_t HashtableTween::CountTweens(Ref<GameObject> target, Ref<System::String> kindText)
    {
        Ref<xk::Array<Ref<HashtableTween>>> tweens = target->GetComponents<HashtableTween>();
        int32_t count = 0;
        for (int32_t i = 0; i < tweens->get_Length(); ++i)
            count += (*tweens)[i]->MatchesKindText(kindText) ? 1 : 0;
        return count;
    }

    // ---- utilities ----

    void HashtableTween::WarmUp(Ref<GameObject> target)
    {
        // A real launch with a zero amount and no duration, so the launch code has run once before
        // a tween that matters is started.
        TravelTimes(target, Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    }
    // Covers a share of the remaining distance: from 0 toward 10 at speed 2 with a frame of 0.02
    // seconds gives 0.4. The steps shrink as the target nears. The share is not limited, so a
    // speed times frame time above 1 goes past the target.
    float HashtableTween::StepTowardFloat(float current, float target, float speed)
    {
        return current + ((target - current) * speed) * KolviEngine::Time::get_deltaTime();
    }
    Vector2 HashtableTween::StepTowardVector2(Vector2 current, Vector2 target, float speed)
    {
        return Vector2(StepTowardFloat(current.x, target.x, speed), StepTowardFloat(current.y, target.y, speed));
    }
    Vector3 HashtableTween::StepTowardVector3(Vector3 current, Vector3 target, float speed)
    {
        return Vector3(StepTowardFloat(current.x, target.x, speed), StepTowardFloat(current.y, target.y, speed),
                       StepTowardFloat(current.z, target.z, speed));
    }
    // Steps the corner and the size as four separate numbers, so the far edges follow from the
    // position and the size and are not steered themselves.
    Rect HashtableTween::StepTowardRect(Rect current, Rect target, float speed)
    {
        return Rect(StepTowardFloat(current.m_XMin, target.m_XMin, speed),
                    StepTowardFloat(current.m_YMin, target.m_YMin, speed),
                    StepTowardFloat(current.m_Width, target.m_Width, speed),
                    StepTowardFloat(current.m_Height, target.m_Height, speed));
    }
    // This and the editor operations after it only log a warning and ignore their arguments, so a
    // call to one of them has no other effect and does not raise.
    void HashtableTween::DrawPathHandles(Ref<GameObject>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::SelectPathInEditor(Ref<System::String>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::FocusSceneViewOn(Ref<GameObject>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::RecordUndo(Ref<GameObject>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::LoadPathAsset(Ref<System::String>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::SavePathAsset(Ref<System::String>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::ShowTweenInspector(Ref<GameObject>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::PreviewInEditor(Ref<GameObject>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::BakePathToCurve(Ref<System::String>)
    {
        LogTweenWarning(kMsgUnavailable);
    }
    void HashtableTween::OpenTweenDocs()
    {
        LogTweenWarning(kMsgUnavailable);
    }

    // ---- smoothing steps ----

    namespace
    {
        // The smoothing time of a step: a given duration times the factor, else the time.
        float SmoothingTime(Ref<Hashtable> table)
        {
            // The factor makes the smoothing time out of the duration a caller thinks in; the
            // default is a smoothing time already and is not scaled. A duration that is not a
            // float raises the invalid cast.
            return Has(table, u"duration") ? GetValue<float>(table, u"duration") * TweenDefaults::smoothingFactor
                                           : TweenDefaults::smoothingTime;
        }
        // The velocity starts at zero and is dropped on return, so no state is kept between
        // frames. The smoothing operations can thus be called for any object without setup, and
        // have to be called each frame to keep it moving.
        float Damp(float current, float target, float time)
        {
            float velocity = 0.0f;
            return KolviEngine::Mathf::SmoothDamp(current, target, velocity, time);
        }
        // Takes the shorter way round the circle: from 350 to 10 degrees it moves forward through
        // 20 degrees and not back through 340.
        float DampAngle(float current, float target, float time)
        {
            float velocity = 0.0f;
            return KolviEngine::Mathf::SmoothDampAngle(current, target, velocity, time);
        }
        Vector3 DampVector(Vector3 current, Vector3 target, float time)
        {
            return Vector3(Damp(current.x, target.x, time), Damp(current.y, target.y, time),
                           Damp(current.z, target.z, time));
        }
        // Each Euler angle takes its own shorter way, independently of the other two.
        Vector3 DampAngles(Vector3 current, Vector3 target, float time)
        {
            return Vector3(DampAngle(current.x, target.x, time), DampAngle(current.y, target.y, time),
                           DampAngle(current.z, target.z, time));
        }
        // The operations that move or turn an object ask for its body last, and when there is one
        // let physics carry out the movement.
        Ref<KolviEngine::Rigidbody> BodyOf(Ref<GameObject> target)
        {
            Ref<KolviEngine::Rigidbody> body = target->GetComponent<KolviEngine::Rigidbody>();
            return KolviEngine::Object::op_Implicit(body) ? body : nullptr;
        }
    } // namespace

    void HashtableTween::ApproachOpacity(Ref<GameObject> target, float alpha, float time)
    {
        ApproachOpacity(target, Positional({u"opacity", u"duration"}, alpha, time));
    }
    void HashtableTween::ApproachOpacity(Ref<GameObject> target, Ref<Hashtable> table)
    {
        // Without `opacity` the alpha is empty, which the tint step refuses as it reads it.
        Put(table, u"alpha", Get(table, u"opacity"));
        // ApproachTint reads `alpha` only if the table has no `tint`. The entry was written into
        // the caller's own table, before any normalising, so `opacity` has to be there in lower
        // case.
        ApproachTint(target, table);
    }

    void HashtableTween::ApproachTint(Ref<GameObject> target, Color colour, float time)
    {
        ApproachTint(target, Positional({u"tint", u"duration"}, colour, time));
    }
    // Makes one step toward the colour and returns; nothing is launched or registered, so it stops
    // as soon as the caller stops calling it.
    void HashtableTween::ApproachTint(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        // Absent means yes, as for the tint tweens. The children are handled before this object is
        // looked at, so they are stepped even if it has no renderer or light itself.
        if (!Has(args, Keys::withChildren) || GetValue<bool>(args, Keys::withChildren))
        {
            Ref<Transform> transform = target->get_transform();
            // Children get the table as the caller passed it and normalise it themselves; each one
            // reads its own current colour.
            for (int32_t i = 0; i < transform->get_childCount(); ++i)
                ApproachTint(transform->GetChild(i)->get_gameObject(), table);
        }
        Ref<KolviEngine::Renderer> renderer = RendererOn(target);
        Ref<KolviEngine::Light> light = renderer ? nullptr : LightOn(target);
        // Nothing here can take a colour, so the step ends quietly.
        if (!renderer && !light)
            return;
        const Color current = renderer ? renderer->GetMaterial()->get_color() : light->get_color();
        // Channels the caller leaves out aim at their present value and so do not move.
        Color wanted = current;
        if (Has(args, u"tint"))
            wanted = GetValue<Color>(args, u"tint");
        else
        {
            wanted.r = GetValueOr(args, u"red", current.r);
            wanted.g = GetValueOr(args, u"green", current.g);
            wanted.b = GetValueOr(args, u"blue", current.b);
            wanted.a = GetValueOr(args, u"alpha", current.a);
        }
        const float time = SmoothingTime(args);
        const Color result(Damp(current.r, wanted.r, time), Damp(current.g, wanted.g, time),
                           Damp(current.b, wanted.b, time), Damp(current.a, wanted.a, time));
        if (renderer)
            renderer->GetMaterial()->set_color(result);
        else
            light->set_color(result);
    }

    void HashtableTween::ApproachSound(Ref<GameObject> target, float volume, float pitch, float time)
    {
        ApproachSound(target, Positional({u"volume", u"pitch", u"duration"}, volume, pitch, time));
    }
    // One smoothing step for volume and pitch. Without a source it logs an error, which a caller
    // running it each frame will see each frame.
    void HashtableTween::ApproachSound(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        Ref<KolviEngine::AudioSource> source = SourceOn(target, args);
        if (!source)
        {
            LogTweenError(kMsgNoSoundSourceStep);
            return;
        }
        const float time = SmoothingTime(args);
        const float volume = source->get_volume();
        const float pitch = source->get_pitch();
        // For a target within 180 of the current value the angle form gives what Damp would, so
        // volumes and pitches are not wrapped. An absent key aims at the present value and changes
        // nothing.
        source->set_volume(DampAngle(volume, GetValueOr(args, u"volume", volume), time));
        source->set_pitch(DampAngle(pitch, GetValueOr(args, u"pitch", pitch), time));
    }

    void HashtableTween::ApproachRotation(Ref<GameObject> target, Vector3 angles, float time)
    {
        ApproachRotation(target, Positional({u"orientation", u"duration"}, angles, time));
    }
    void HashtableTween::ApproachRotation(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const bool local = UseLocal(args);
        // The world angles are kept whichever space is used, because the physics branch at the end
        // has to put them back.
        const Vector3 before = transform->get_eulerAngles();
        const Vector3 current = local ? transform->get_localEulerAngles() : before;
        Ref<System::Object> orientation = Get(args, u"orientation");
        // With no orientation, or one that is neither a transform nor a vector, the step heads for
        // zero angles and not for the present ones.
        const Vector3 wanted = xk::Is<Transform>(orientation) ? xk::Cast<Transform>(orientation)->get_eulerAngles()
                               : xk::Is<Vector3>(orientation) ? xk::Unbox<Vector3>(orientation)
                                                              : Vector3(0.0f, 0.0f, 0.0f);
        const Vector3 result = DampAngles(current, wanted, SmoothingTime(args));
        if (local)
            transform->set_localEulerAngles(result);
        else
            transform->set_eulerAngles(result);
        // A body should be turned by physics and not by writing its transform. The new pose is
        // read back in world space, which also covers a local write, the transform is returned to
        // where it was, and the body is asked to turn to the new pose.
        if (Ref<KolviEngine::Rigidbody> body = BodyOf(target))
        {
            const Vector3 produced = transform->get_eulerAngles();
            transform->set_eulerAngles(before);
            body->MoveRotation(KolviEngine::Quaternion::Euler(produced));
        }
    }

    void HashtableTween::ApproachScale(Ref<GameObject> target, Vector3 scale, float time)
    {
        ApproachScale(target, Positional({u"resize", u"duration"}, scale, time));
    }
    void HashtableTween::ApproachScale(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const Vector3 current = transform->get_localScale();
        // With neither `resize` nor an axis given, the wanted scale equals the present one and the
        // step changes nothing.
        const Vector3 wanted =
            GivenOrAxes(args, u"resize", current, [](Ref<Transform> t) { return t->get_localScale(); });
        transform->set_localScale(DampVector(current, wanted, SmoothingTime(args)));
    }

    void HashtableTween::ApproachPosition(Ref<GameObject> target, Vector3 position, float time)
    {
        ApproachPosition(target, Positional({u"location", u"duration"}, position, time));
    }
    void HashtableTween::ApproachPosition(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        Ref<Transform> transform = target->get_transform();
        const bool local = UseLocal(args);
        // Kept in world space for the physics branch, even when the step itself works on the local
        // position.
        const Vector3 before = transform->get_position();
        const Vector3 current = local ? transform->get_localPosition() : before;
        const Vector3 wanted =
            GivenOrAxes(args, u"location", current, [](Ref<Transform> t) { return t->get_position(); });
        // Computed here but written only after the facing step, which needs both the new point and
        // the old position.
        const Vector3 result = DampVector(current, wanted, SmoothingTime(args));
        // Looking along the path means looking at the point about to be reached, which replaces
        // any face target the caller gave. This must come before the move: once the object stands
        // on that point there is no direction left to look in.
        if (IsOn(args, Keys::faceAlongPath))
            Put(args, Keys::faceTarget, xk::BoxArgument(result));
        // The facing step gets the same table, so it follows the caller's `facetime`, `upvector`
        // and `onlyaxis` entries as well.
        if (Has(args, Keys::faceTarget))
            ApproachFacing(target, args);
        if (local)
            transform->set_localPosition(result);
        else
            transform->set_position(result);
        // As for rotation, the transform goes back to its old position and the body is asked to
        // move to the new one, read in world space because that is what MovePosition takes.
        if (Ref<KolviEngine::Rigidbody> body = BodyOf(target))
        {
            const Vector3 produced = transform->get_position();
            transform->set_position(before);
            body->MovePosition(produced);
        }
    }

    void HashtableTween::ApproachFacing(Ref<GameObject> target, Vector3 point, float time)
    {
        ApproachFacing(target, Positional({Keys::faceTarget, u"duration"}, point, time));
    }
    void HashtableTween::ApproachFacing(Ref<GameObject> target, Ref<Hashtable> table)
    {
        Ref<Hashtable> args = NormalizeArguments(table);
        // A `facetime` of its own comes first. Otherwise 15 percent of the duration is used, so a
        // duration of 2 acts like a facetime of 0.3; with neither, the default smoothing time
        // applies.
        const float time =
            Has(args, Keys::faceTime) ? GetValue<float>(args, Keys::faceTime) * TweenDefaults::smoothingFactor
            : Has(args, u"duration")  ? GetValue<float>(args, u"duration") * 0.15f * TweenDefaults::smoothingFactor
                                      : TweenDefaults::smoothingTime;
        Ref<Transform> transform = target->get_transform();
        const Vector3 start = transform->get_eulerAngles();
        // Checked before the transform is turned, so a refused step leaves the pose as it was.
        if (!Has(args, Keys::faceTarget))
        {
            LogTweenError(kMsgNoFaceTargetStep);
            return;
        }
        // The wanted angles are found by really facing the target and reading the result, so the
        // engine's own look-at rule and the up vector decide them.
        Face(transform, Get(args, Keys::faceTarget), UpIn(args));
        const Vector3 wanted = transform->get_eulerAngles();
        // Undoes the trial turn before the damped angles are written, so the object moves from its
        // old pose by one step and does not snap to the target.
        transform->set_eulerAngles(start);
        transform->set_eulerAngles(DampAngles(start, wanted, time));
        // Applied after the damping: the named axis keeps its step, and the other two return to
        // the angles from before the call.
        if (Has(args, Keys::onlyAxis))
            transform->set_eulerAngles(
                KeepOnlyAxis(GetRef<System::String>(args, Keys::onlyAxis), start, transform->get_eulerAngles()));
    }

    // ---- paths ----

    namespace
    {
        // Fewer than two points give no section of the curve to read: the caller's index
        // error, as an index past an array's end is.
        void CheckLongEnough(Ref<Points> points)
        {
            // Run before BuildControlPoints wherever a path is read here, so a null path gives the
            // null reference and one with no point or a single point gives the index error.
            if (!points)
                xk::ThrowNullReference();
            if (points->get_Length() < 2)
                xk::ThrowIndexOutOfRange();
        }
    } // namespace

    // Takes the world positions at the time of the call; the result does not follow the transforms
    // afterwards. An empty array gives an empty one, and it is up to the user of the points to
    // refuse it.
    Ref<Points> HashtableTween::PointsOf(Ref<Transforms> path)
    {
        if (!path)
            xk::ThrowNullReference();
        Ref<Points> points = Points::New(path->get_Length());
        for (int32_t i = 0; i < path->get_Length(); ++i)
        {
            // One empty element refuses the whole path; skipping it would silently change the
            // shape of the curve.
            if (!(*path)[i])
                xk::ThrowNullReference();
            (*points)[i] = (*path)[i]->get_position();
        }
        return points;
    }
    // The transform overloads of the path operations convert to points and hand over to the point
    // overloads, so the curve is computed in one place.
    float HashtableTween::MeasurePath(Ref<Transforms> path)
    {
        return MeasurePath(PointsOf(path));
    }
    Vector3 HashtableTween::SamplePath(Ref<Points> path, float fraction)
    {
        CheckLongEnough(path);
        // The control points are built anew for each sample. Code that needs many samples of one
        // path does better to build them once, as DrawSmoothPath does.
        return SplinePoint(BuildControlPoints(path), fraction);
    }
    Vector3 HashtableTween::SamplePath(Ref<Transforms> path, float fraction)
    {
        return SamplePath(PointsOf(path), fraction);
    }
    void HashtableTween::PlaceOnPath(Ref<Transform> target, Ref<Points> path, float fraction)
    {
        // The target is tested before the path, so with both null no control points are built.
        if (!target)
            xk::ThrowNullReference();
        CheckLongEnough(path);
        // Sets the world position and nothing else; the rotation stays as it is.
        target->set_position(SplinePoint(BuildControlPoints(path), fraction));
    }
    void HashtableTween::PlaceOnPath(Ref<GameObject> target, Ref<Points> path, float fraction)
    {
        if (!target)
            xk::ThrowNullReference();
        PlaceOnPath(target->get_transform(), path, fraction);
    }
    void HashtableTween::PlaceOnPath(Ref<GameObject> target, Ref<Transforms> path, float fraction)
    {
        PlaceOnPath(target, PointsOf(path), fraction);
    }
    void HashtableTween::PlaceOnPath(Ref<Transform> target, Ref<Transforms> path, float fraction)
    {
        PlaceOnPath(target, PointsOf(path), fraction);
    }

    // Uses the screen size at the time of the call, so a texture made before a change of
    // resolution does not follow it.
    Ref<KolviEngine::Texture2D> HashtableTween::MakeScreenTexture(Color colour)
    {
        const int32_t width = KolviEngine::Screen::get_width();
        const int32_t height = KolviEngine::Screen::get_height();
        Ref<KolviEngine::Texture2D> texture =
            xk::New<KolviEngine::Texture2D>(width, height, KolviEngine::TextureFormat::ARGB32, false);
        // One colour a pixel: a screen of 1920 by 1080 needs an array of 2,073,600 entries, so
        // this is costly to call often.
        Ref<xk::Array<Color>> pixels = xk::Array<Color>::New(width * height);
        for (int32_t i = 0; i < width * height; ++i)
            (*pixels)[i] = colour;
        texture->SetPixels(pixels);
        // SetPixels fills the texture's own pixel data, and Apply then passes it on for rendering,
        // so the order of the two matters.
        texture->Apply();
        return texture;
    }

    namespace
    {
        // The mode text is turned into one of these once before a drawing loop, which saves a text
        // comparison for each segment.
        enum class DrawMode
        {
            Gizmo,
            EditorHandle,
            None,
        };
        // A null or unknown text gives None, so a mistyped mode draws nothing and raises nothing.
        DrawMode ModeOf(Ref<System::String> mode)
        {
            return TextIs(mode, gizmo)          ? DrawMode::Gizmo
                   : TextIs(mode, editorHandle) ? DrawMode::EditorHandle
                                                : DrawMode::None;
        }
        // Gizmo mode draws in the colour the caller has set beforehand; editor-handle mode logs
        // the given message instead of drawing; None does neither.
        void Segment(DrawMode mode, Vector3 from, Vector3 to, const char16_t* message)
        {
            if (mode == DrawMode::Gizmo)
                KolviEngine::Gizmos::DrawLine(from, to);
            else if (mode == DrawMode::EditorHandle)
                LogTweenError(message);
        }
    } // namespace

    void HashtableTween::DrawPolyline(Ref<Points> points, Color colour, Ref<System::String> mode)
    {
        KolviEngine::Gizmos::set_color(colour);
        const DrawMode drawMode = ModeOf(mode);
        // The bound is written as i + 1 so that the pair read is always inside the array: four
        // points give three lines, and one point or none gives no line.
        for (int32_t i = 0; i + 1 < points->get_Length(); ++i)
            Segment(drawMode, (*points)[i], (*points)[i + 1], kMsgEditorHandleLine);
    }

    void HashtableTween::DrawSmoothPath(Ref<Points> path, Color colour, Ref<System::String> mode)
    {
        CheckLongEnough(path);
        // Built once and used for all samples of the curve.
        Ref<Points> c = BuildControlPoints(path);
        Vector3 previous = SplinePoint(c, 0.0f);
        KolviEngine::Gizmos::set_color(colour);
        const DrawMode drawMode = ModeOf(mode);
        // Twenty segments for each waypoint, so three waypoints give 60 and longer paths keep
        // about the same smoothness.
        const int32_t segments = 20 * path->get_Length();
        // Starts at 1 because the point at fraction 0 is already in `previous`. The last step
        // divides equal numbers and gives exactly 1, so the drawn curve reaches the end of the
        // path.
        for (int32_t i = 1; i <= segments; ++i)
        {
            const Vector3 current = SplinePoint(c, float(i) / float(segments));
            Segment(drawMode, current, previous, kMsgEditorHandlePath);
            previous = current;
        }
    }

    namespace
    {
        // The shared end of the drawing overloads. An empty path is left undrawn without an error,
        // although DrawSmoothPath would raise on it; a single point still raises when smooth and
        // draws nothing as a polyline.
        void DrawPoints(Ref<Points> points, Color colour, const char16_t* mode, bool smooth)
        {
            if (!points)
                xk::ThrowNullReference();
            if (points->get_Length() == 0)
                return;
            if (smooth)
                HashtableTween::DrawSmoothPath(points, colour, Text(mode));
            else
                HashtableTween::DrawPolyline(points, colour, Text(mode));
        }
    } // namespace

// Each use writes four overloads: points or transforms, each with the default colour or a given
// one. Transforms are converted first, so an empty element raises before anything is drawn.
#define TWEEN_DRAW_ENTRY(Name, mode, smooth)                                                                           \
    void HashtableTween::Name(Ref<Points> path)                                                                        \
    {                                                                                                                  \
        DrawPoints(path, TweenDefaults::drawColor, mode, smooth);                                                      \
    }                                                                                                                  \
    void HashtableTween::Name(Ref<Points> path, Color colour)                                                          \
    {                                                                                                                  \
        DrawPoints(path, colour, mode, smooth);                                                                        \
    }                                                                                                                  \
    void HashtableTween::Name(Ref<Transforms> path)                                                                    \
    {                                                                                                                  \
        DrawPoints(PointsOf(path), TweenDefaults::drawColor, mode, smooth);                                            \
    }                                                                                                                  \
    void HashtableTween::Name(Ref<Transforms> path, Color colour)                                                      \
    {                                                                                                                  \
        DrawPoints(PointsOf(path), colour, mode, smooth);                                                              \
    }
    // The plain names and the ones ending in Gizmo take the same arguments and so draw the same;
    // only the EditorHandle ones differ, as they log and draw nothing.
    TWEEN_DRAW_ENTRY(DrawWaypointLines, gizmo, false)
    TWEEN_DRAW_ENTRY(DrawWaypointLinesGizmo, gizmo, false)
    TWEEN_DRAW_ENTRY(DrawWaypointLinesEditorHandle, editorHandle, false)
    TWEEN_DRAW_ENTRY(DrawWaypointPath, gizmo, true)
    TWEEN_DRAW_ENTRY(DrawWaypointPathGizmo, gizmo, true)
    TWEEN_DRAW_ENTRY(DrawWaypointPathEditorHandle, editorHandle, true)
#undef TWEEN_DRAW_ENTRY

    // ---- sample behaviours ----

    void SampleSlide::Start()
    {
        // Four key and value pairs in a flat array of eight, the form PairsToTable reads. The
        // values are boxed with different types, an int for `x` and a double for the delay.
        Ref<Pairs> pairs = Pairs::New(8);
        (*pairs)[0] = u"x"_s;
        (*pairs)[1] = xk::BoxArgument(int32_t(2));
        (*pairs)[2] = u"EASING"_s;
        (*pairs)[3] = u"sineinout"_s;
        (*pairs)[4] = u"RepeatMode"_s;
        (*pairs)[5] = u"backandforth"_s;
        (*pairs)[6] = u"startDelay"_s;
        (*pairs)[7] = xk::BoxArgument(0.1);
        HashtableTween::TravelTimes(get_gameObject(), HashtableTween::PairsToTable(pairs));
    }

    void SampleSpin::Start()
    {
        // The keys are written in mixed letter case on purpose of use only: TurnTimes normalises
        // the table before its look-ups, so `Easing` and `startDelay` are read under their
        // lower-case forms.
        Ref<Pairs> pairs = Pairs::New(8);
        (*pairs)[0] = u"x"_s;
        (*pairs)[1] = xk::BoxArgument(0.25);
        (*pairs)[2] = u"Easing"_s;
        (*pairs)[3] = u"QUADRATICINOUT"_s;
        (*pairs)[4] = u"repeatmode"_s;
        (*pairs)[5] = u"BackAndForth"_s;
        (*pairs)[6] = u"startDelay"_s;
        (*pairs)[7] = xk::BoxArgument(0.4f);
        HashtableTween::TurnTimes(get_gameObject(), HashtableTween::PairsToTable(pairs));
    }
} // namespace Tween

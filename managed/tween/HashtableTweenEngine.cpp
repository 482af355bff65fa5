// The tween behaviour's life: launch and the registry of tables, reading a table when the
// behaviour wakes, the delay, the passes and their repeats, the callbacks, the conflict check
// between tweens of one object, and the travel kind with its paths.
#include "HashtableTween.h"
#include "HashtableTweenArgs.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace Tween
{
    using KolviEngine::Vector3;
    using System::Collections::Hashtable;
    using namespace xk::literals;
    using namespace TweenArgs;

    Ref<xk::List<Ref<Hashtable>>> HashtableTween::activeTweens;

    namespace
    {
        // The registry size at which Launch next forgets the tweens of destroyed hosts.
        constexpr int32_t kFirstSweepAt = 16;
        int32_t s_SweepAt = kFirstSweepAt;

        using Points = xk::Array<Vector3>;

        constexpr const char16_t* kMsgShortPath = u"HashtableTween: a path needs at least two points";
        constexpr const char16_t* kMsgCallbackNotName =
            u"HashtableTween: a callback must be given as the name of a method";
        constexpr const char16_t* kMsgBadEasingName = u"HashtableTween: unknown easing name; the default is used";
        constexpr const char16_t* kMsgBadRepeatName = u"HashtableTween: unknown repeat mode name; Once is used";
        constexpr const char16_t* kMsgBadSpaceName = u"HashtableTween: unknown move space name; OwnAxes is used";

        constexpr const char* kEaseNames[] = {
            "QuadraticIn", "QuadraticOut", "QuadraticInOut", "CubicIn",       "CubicOut",       "CubicInOut",
            "QuarticIn",   "QuarticOut",   "QuarticInOut",   "QuinticIn",     "QuinticOut",     "QuinticInOut",
            "SineIn",      "SineOut",      "SineInOut",      "ExponentialIn", "ExponentialOut", "ExponentialInOut",
            "CircularIn",  "CircularOut",  "CircularInOut",  "Linear",        "Springy",        "BounceIn",
            "BounceOut",   "BounceInOut",  "BackIn",         "BackOut",       "BackInOut",      "ElasticIn",
            "ElasticOut",  "ElasticInOut", "Kick",
        };
        static_assert(std::size(kEaseNames) == size_t(EaseKind::Kick) + 1);
        constexpr const char* kRepeatNames[] = {"Once", "Restart", "BackAndForth"};
        constexpr const char* kSpaceNames[] = {"WorldAxes", "OwnAxes"};
        constexpr const char* kColorPropertyNames[] = {"_Color", "_SpecColor", "_EmissionColor", "_TintColor"};
        constexpr const char16_t* kMsgBadColorPropertyName =
            u"HashtableTween: unknown colour property name; the main colour is used";

        // The member of `names` the text names, in any letter case; -1 when none.
        template <size_t N> int32_t MemberNamed(Ref<System::String> text, const char* const (&names)[N])
        {
            if (!text)
                return -1;
            std::u16string lower(text->data(), size_t(text->get_Length()));
            for (char16_t& c : lower)
                if (c >= u'A' && c <= u'Z')
                    c = char16_t(c - u'A' + u'a');
            for (size_t i = 0; i < N; ++i)
            {
                std::u16string name;
                for (const char* p = names[i]; *p; ++p)
                    name.push_back(char16_t(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p));
                if (name == lower)
                    return int32_t(i);
            }
            return -1;
        }

        // An enumeration key: the enumeration's own value, or its member's name as text.
        template <class E, size_t N>
        E ReadEnum(Ref<Hashtable> table, const char16_t* key, const char* const (&names)[N], E fallback, E absent,
                   const char16_t* warning)
        {
            Ref<System::Object> value;
            if (!Find(table, key, value))
                return absent;
            if (xk::Is<E>(value))
                return xk::Unbox<E>(value);
            const int32_t member =
                xk::Is<System::String>(value) ? MemberNamed(xk::Cast<System::String>(value), names) : -1;
            if (member >= 0)
                return E(member);
            KolviEngine::Debug::LogWarning(Text(warning));
            return fallback;
        }

        // A text key's value: none when absent or empty, and another type is an invalid cast
        // (a label given as a number would otherwise never match a stop by label).
        Ref<System::String> TextOf(Ref<Hashtable> table, const char16_t* key)
        {
            Ref<System::Object> value = Get(table, key);
            if (value && !xk::Is<System::String>(value))
                xk::ThrowInvalidCast();
            return xk::As<System::String>(value);
        }

        // Two values alike for the conflict check: values by their own equality, engine
        // objects and arrays by identity (their Equals), two nulls alike.
        bool SameValue(Ref<System::Object> a, Ref<System::Object> b)
        {
            if (!a || !b)
                return !a && !b;
            return a->Equals(b);
        }
    } // namespace

    Ref<System::String> TweenArgs::KeyText(const char16_t* key)
    {
        // Main thread, as every tween. A slot is checked against the text as well as the
        // address, so a reused buffer never finds another text's string. The address is
        // hashed and a few slots after its own are tried: literals lie at fixed distances, and
        // two keys a step reads (a travel's speed and its path facing) once took one slot in
        // turns, a new string for each of them at every launch.
        constexpr size_t kSlots = 256;
        constexpr size_t kProbes = 4;
        static const char16_t* s_Addresses[kSlots];
        static Ref<System::String> s_Strings[kSlots];
        const size_t home = size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> 56);
        for (size_t probe = 0; probe < kProbes; ++probe)
        {
            const size_t slot = (home + probe) % kSlots;
            Ref<System::String>& cached = s_Strings[slot];
            if (s_Addresses[slot] != key || !cached)
                continue;
            // One pass over the kept text, the key's end included: a launch asks for a
            // score of keys, and measuring each before comparing it doubled the walk.
            const char16_t* kept = cached->data();
            const int32_t length = cached->get_Length();
            int32_t i = 0;
            while (i < length && kept[i] == key[i])
                ++i;
            if (i == length && key[i] == u'\0')
                return cached;
            // The buffer holds another text now: its slot takes the new string.
            cached = xk::NewString(key, int32_t(std::char_traits<char16_t>::length(key)));
            return cached;
        }
        // A free slot of the few, else the address's own.
        size_t slot = home;
        for (size_t probe = 0; probe < kProbes; ++probe)
            if (!s_Addresses[(home + probe) % kSlots])
            {
                slot = (home + probe) % kSlots;
                break;
            }
        s_Addresses[slot] = key;
        s_Strings[slot] = xk::NewString(key, int32_t(std::char_traits<char16_t>::length(key)));
        return s_Strings[slot];
    }

    bool TweenArgs::Find(Ref<Hashtable> table, const char16_t* key, Ref<System::Object>& value)
    {
        value = nullptr;
        if (!table)
            return false;
        Ref<System::String> text = KeyText(key);
        if (xk::ClassOfObject(table) == xk::ClassOf<Hashtable>() && table->_entries)
            return table->_entries->TryGetValue(text, value);
        if (!table->ContainsKey(text))
            return false;
        value = table->get_Item(text);
        return true;
    }

    void TweenArgs::LogTweenError(const char16_t* message)
    {
        KolviEngine::Debug::LogError(Text(message));
    }
    void TweenArgs::LogTweenWarning(const char16_t* message)
    {
        KolviEngine::Debug::LogWarning(Text(message));
    }
    bool TweenArgs::IsExactlyTransform(Ref<System::Object> value)
    {
        return value && xk::ClassOfObject(value) == xk::ClassOf<KolviEngine::Transform>();
    }

    // ---- paths ----

    void PathSpline::ctor(Ref<Points> controlPoints)
    {
        points = Points::New(controlPoints->get_Length());
        for (int32_t i = 0; i < controlPoints->get_Length(); ++i)
            (*points)[i] = (*controlPoints)[i];
    }

    Vector3 PathSpline::PointAt(float t)
    {
        return HashtableTween::SplinePoint(points, t);
    }

    Ref<Points> HashtableTween::BuildControlPoints(Ref<Points> path)
    {
        const int32_t n = path->get_Length();
        Ref<Points> c = Points::New(n + 2);
        for (int32_t i = 0; i < n; ++i)
            (*c)[i + 1] = (*path)[i];
        (*c)[0] = (*c)[1] + ((*c)[1] - (*c)[2]);
        (*c)[n + 1] = (*c)[n] + ((*c)[n] - (*c)[n - 1]);
        if ((*c)[1] == (*c)[n])
        {
            (*c)[0] = (*c)[n - 1];
            (*c)[n + 1] = (*c)[2];
        }
        return c;
    }

    Vector3 HashtableTween::SplinePoint(Ref<Points> c, float t)
    {
        const int32_t sections = c->get_Length() - 3;
        const int32_t i = std::min(KolviEngine::Mathf::FloorToInt(t * float(sections)), sections - 1);
        const float u = t * float(sections) - float(i);
        const Vector3 a = (*c)[i], b = (*c)[i + 1], cc = (*c)[i + 2], d = (*c)[i + 3];
        return 0.5f * ((-1.0f * a + 3.0f * b - 3.0f * cc + d) * (u * u * u) +
                       (2.0f * a - 5.0f * b + 4.0f * cc - d) * (u * u) + (-1.0f * a + cc) * u + 2.0f * b);
    }

    float HashtableTween::MeasurePath(Ref<Points> path)
    {
        // Fewer than two points have no section to measure: the caller's index error.
        if (!path)
            xk::ThrowNullReference();
        if (path->get_Length() < 2)
            xk::ThrowIndexOutOfRange();
        Ref<Points> c = BuildControlPoints(path);
        const int32_t segments = 20 * path->get_Length();
        float length = 0.0f;
        Vector3 previous = SplinePoint(c, 0.0f);
        for (int32_t i = 1; i <= segments; ++i)
        {
            const Vector3 current = SplinePoint(c, float(i) / float(segments));
            length += Vector3::Distance(current, previous);
            previous = current;
        }
        return length;
    }

    // ---- launch ----

    Ref<System::String> HashtableTween::NewTweenId()
    {
        // Unique among live tweens is all an id needs; a counter with a prefix serves.
        static int64_t s_Next = 0;
        // Written straight into the string's text: every launch makes one.
        char16_t text[32] = u"tween-";
        constexpr int32_t kPrefix = 6;
        char16_t digits[20];
        int32_t count = 0;
        for (uint64_t n = uint64_t(++s_Next); n != 0 || count == 0; n /= 10)
            digits[count++] = char16_t(u'0' + n % 10);
        for (int32_t i = 0; i < count; ++i)
            text[kPrefix + i] = digits[count - 1 - i];
        return xk::NewString(text, kPrefix + count);
    }

    void HashtableTween::Launch(Ref<KolviEngine::GameObject> target, Ref<Hashtable> table)
    {
        if (!table->ContainsKey(u"tweenid"_s))
            table->set_Item(u"tweenid"_s, NewTweenId());
        if (!table->ContainsKey(u"host"_s))
            table->set_Item(u"host"_s, target);
        if (!activeTweens)
            activeTweens = xk::New<xk::List<Ref<Hashtable>>>();
        // A look at every table on every launch would make launching n tweens cost n * n;
        // after a doubling it costs each launch a constant share, and the registry holds at
        // most twice the live tweens.
        const int32_t count = activeTweens->get_Count();
        if (count == 0)
            s_SweepAt = kFirstSweepAt;
        else if (count >= s_SweepAt)
        {
            ForgetTweensOfDestroyedHosts();
            s_SweepAt = std::max(kFirstSweepAt, 2 * activeTweens->get_Count());
        }
        activeTweens->Insert(0, table);
        target->AddComponent<HashtableTween>();
    }

    void HashtableTween::ForgetTweensOfDestroyedHosts()
    {
        if (!activeTweens)
            return;
        // In place, in order: the kept tables move up over the forgotten ones.
        const int32_t count = activeTweens->get_Count();
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<Hashtable> table = activeTweens->get_Item(i);
            Ref<KolviEngine::Object> host = xk::As<KolviEngine::Object>(table->get_Item(u"host"_s));
            if (host.raw() && !KolviEngine::Object::op_Implicit(host))
                continue;
            if (kept != i)
                activeTweens->set_Item(kept, table);
            ++kept;
        }
        for (int32_t last = count - 1; last >= kept; --last)
            activeTweens->RemoveAt(last);
    }

    namespace
    {
        using KolviEngine::GameObject;
        // The common steps of a table entry point: clean the table, read a transform under
        // `snapshotKey` (when given) where it stands now, name the kind and variant, launch.
        void LaunchKind(Ref<GameObject> target, Ref<Hashtable> table, const char16_t* kind, const char16_t* variant,
                        const char16_t* snapshotKey)
        {
            table = HashtableTween::NormalizeArguments(table);
            if (snapshotKey && xk::Is<KolviEngine::Transform>(table->get_Item(KeyText(snapshotKey))))
            {
                Ref<KolviEngine::Transform> t = xk::Cast<KolviEngine::Transform>(table->get_Item(KeyText(snapshotKey)));
                table->set_Item(u"location"_s, xk::BoxArgument(t->get_position()));
                table->set_Item(u"orientation"_s, xk::BoxArgument(t->get_eulerAngles()));
                table->set_Item(u"resize"_s, xk::BoxArgument(t->get_localScale()));
            }
            // The kept strings of the texts: a string never changes, and the table compares
            // its values by their text.
            table->set_Item(u"kind"_s, KeyText(kind));
            table->set_Item(u"variant"_s, KeyText(variant));
            HashtableTween::Launch(target, table);
        }
        Ref<Hashtable> TwoPairs(const char16_t* key, Vector3 value, float time)
        {
            Ref<xk::Array<Ref<System::Object>>> pairs = xk::Array<Ref<System::Object>>::New(4);
            (*pairs)[0] = Text(key);
            (*pairs)[1] = xk::BoxArgument(value);
            (*pairs)[2] = u"duration"_s;
            (*pairs)[3] = xk::BoxArgument(time);
            return HashtableTween::PairsToTable(pairs);
        }
    } // namespace

    void HashtableTween::TravelTo(Ref<GameObject> target, Vector3 position, float time)
    {
        TravelTo(target, TwoPairs(u"location", position, time));
    }
    void HashtableTween::TravelTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"travel", u"goal", u"location");
    }
    void HashtableTween::TravelPlus(Ref<GameObject> target, Vector3 amount, float time)
    {
        TravelPlus(target, TwoPairs(u"delta", amount, time));
    }
    void HashtableTween::TravelPlus(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"travel", u"plus", nullptr);
    }
    void HashtableTween::TravelTimes(Ref<GameObject> target, Vector3 amount, float time)
    {
        TravelTimes(target, TwoPairs(u"delta", amount, time));
    }
    void HashtableTween::TravelTimes(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"travel", u"times", nullptr);
    }
    void HashtableTween::ResizeTo(Ref<GameObject> target, Vector3 scale, float time)
    {
        ResizeTo(target, TwoPairs(u"resize", scale, time));
    }
    void HashtableTween::ResizeTo(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"resize", u"goal", u"resize");
    }
    void HashtableTween::ResizePlus(Ref<GameObject> target, Vector3 amount, float time)
    {
        ResizePlus(target, TwoPairs(u"delta", amount, time));
    }
    void HashtableTween::ResizePlus(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"resize", u"plus", nullptr);
    }
    void HashtableTween::ResizeTimes(Ref<GameObject> target, Vector3 amount, float time)
    {
        ResizeTimes(target, TwoPairs(u"delta", amount, time));
    }
    void HashtableTween::ResizeTimes(Ref<GameObject> target, Ref<Hashtable> table)
    {
        LaunchKind(target, table, u"resize", u"times", nullptr);
    }

    // ---- reading the table ----

    void HashtableTween::Awake()
    {
        cachedTransform = get_transform();
        ReadArguments();
        lastRealTime = KolviEngine::Time::get_realtimeSinceStartup();
    }

    void HashtableTween::ReadArguments()
    {
        Ref<GameObject> self = get_gameObject();
        const int32_t count = activeTweens ? activeTweens->get_Count() : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<Hashtable> table = activeTweens->get_Item(i);
            // A host is a game object: anything else under the key is the caller's invalid
            // cast, not a table that silently belongs to nobody.
            Ref<System::Object> host = table->get_Item(u"host"_s);
            if (host && !xk::Is<GameObject>(host))
                xk::ThrowInvalidCast();
            if (KolviEngine::Object::op_Equality(xk::As<KolviEngine::Object>(host), self))
            {
                arguments = table;
                break;
            }
        }
        // Defaults first: a behaviour without a table stays idle with them.
        duration = TweenDefaults::duration;
        easing = TweenDefaults::easing;
        moveSpace = TweenDefaults::moveSpace;
        repeatMode = RepeatMode::Once;
        colorProperty = TweenDefaults::colorProperty;
        if (!arguments)
            return;
        tweenId = TextOf(arguments, u"tweenid");
        kind = TextOf(arguments, u"kind");
        facingKind = TextIs(kind, u"travel") || TextIs(kind, u"jitter") || TextIs(kind, u"kick");
        label = TextOf(arguments, u"label");
        variant = TextOf(arguments, u"variant");
        duration = GetValueOr(arguments, u"duration", TweenDefaults::duration);
        usesPhysics = bool(GetComponent<KolviEngine::Rigidbody>());
        startDelay = GetValueOr(arguments, u"startdelay", TweenDefaults::startDelay);
        colorProperty = ReadEnum(arguments, u"colorproperty", kColorPropertyNames, ColorProperty::_Color,
                                 TweenDefaults::colorProperty, kMsgBadColorPropertyName);
        repeatMode =
            ReadEnum(arguments, u"repeatmode", kRepeatNames, RepeatMode::Once, RepeatMode::Once, kMsgBadRepeatName);
        easing =
            ReadEnum(arguments, u"easing", kEaseNames, TweenDefaults::easing, TweenDefaults::easing, kMsgBadEasingName);
        moveSpace = ReadEnum(arguments, u"movespace", kSpaceNames, MoveSpace::OwnAxes, TweenDefaults::moveSpace,
                             kMsgBadSpaceName);
        useLocal = GetValueOr(arguments, u"uselocal", TweenDefaults::useLocal);
        realTime = GetValueOr(arguments, u"realtime", TweenDefaults::realTime);
        SelectEaseFunction();
    }

    // ---- the passes ----

    xk::Iterator HashtableTween::Start()
    {
        if (startDelay > 0.0f)
            co_yield StartCoroutine(u"DelayRoutine"_s);
        BeginTween();
    }

    xk::Iterator HashtableTween::DelayRoutine()
    {
        delayStartedAt = KolviEngine::Time::get_time();
        co_yield xk::New<KolviEngine::WaitForSeconds>(startDelay);
        if (resumeAfterDelay)
        {
            resumeAfterDelay = false;
            BeginTween();
        }
    }

    xk::Iterator HashtableTween::RestartRoutine()
    {
        if (startDelay > 0.0f)
        {
            delayStartedAt = KolviEngine::Time::get_time();
            co_yield xk::New<KolviEngine::WaitForSeconds>(startDelay);
        }
        isRepeating = true;
        BeginTween();
    }

    void HashtableTween::RestartDelay()
    {
        StartCoroutine(u"DelayRoutine"_s);
    }

    void HashtableTween::OnEnable()
    {
        onUpdateLists = true;
        if (!isPaused)
            return;
        isPaused = false;
        if (startDelay > 0.0f)
        {
            resumeAfterDelay = true;
            RestartDelay();
        }
    }

    void HashtableTween::FireStartCallback()
    {
        SendCallback(Interned<Keys::startCallback>(), Interned<Keys::startCallbackHost>(),
                     Interned<Keys::startCallbackArgument>());
    }
    void HashtableTween::FireStepCallback()
    {
        SendCallback(Interned<Keys::stepCallback>(), Interned<Keys::stepCallbackHost>(),
                     Interned<Keys::stepCallbackArgument>());
    }
    void HashtableTween::FireDoneCallback()
    {
        SendCallback(Interned<Keys::doneCallback>(), Interned<Keys::doneCallbackHost>(),
                     Interned<Keys::doneCallbackArgument>());
    }

    void HashtableTween::BeginTween()
    {
        FireStartCallback();
        if (!isRepeating)
        {
            ResolveConflicts();
            PrepareKind();
        }
        if (TextIs(kind, u"blip") && soundSource)
            soundSource->PlayOneShot(soundSource->get_clip(), 1.0f);
        isRunning = true;
        if (lateUpdateIdle && facingKind)
            SetLateWork(true);
    }

    namespace
    {
        using Operation = void (HashtableTween::*)();
        // The apply operation of a bound row (the kinds' table is below, travel to a goal first).
        Operation ApplyOperationOf(int32_t row);
        constexpr int32_t kTravelGoalRow = 0;

        // The apply operation of travel to a goal, inline by force in the steps that call it by
        // name: the commonest kind's step then makes no call of its own before the transform's.
        [[gnu::always_inline]] inline void TravelGoalStep(HashtableTween& t)
        {
            if (t.usesPhysics)
                t.positionBefore = t.cachedTransform->get_position();
            // The slots read and written once, after one check that all three are there: the
            // transform calls between would otherwise make each read come again.
            auto values = *t.vector3Values;
            Vector3& current = values[2];
            const Vector3 end = values.at_unchecked(1);
            const Vector3 now = t.EaseVector(values.at_unchecked(0), end, t.progress);
            current = now;
            KolviEngine::Transform& transform = *t.cachedTransform;
            const bool local = t.useLocal;
            auto write = [&](Vector3 p)
            {
                if (local)
                    transform.set_localPosition(p);
                else
                    transform.set_position(p);
            };
            write(now);
            if (t.progress == 1.0f)
                write(end);
            // The hand-over does nothing without physics: the call is left out then.
            if (t.usesPhysics)
            {
                t.positionAfter = t.cachedTransform->get_position();
                t.HandOverPosition();
            }
        }

        // Out of line: a script's own delegate is rare, and its call would crowd the step.
        [[gnu::noinline]] void InvokeApplyStep(HashtableTween& t)
        {
            if (t.applyStep)
                t.applyStep->Invoke();
        }
        // Runs applyStep, as its Invoke does: while it is the delegate PrepareKind made, its
        // operation is called without a stop at the delegate.
        [[gnu::always_inline]] inline void RunApplyStep(HashtableTween& t)
        {
            if (t.boundStep && t.applyStep.raw() == t.boundStep.raw())
            {
                // The commonest kind called by name, so that the compiler may take it in here.
                if (t.boundApplyRow == kTravelGoalRow)
                    TravelGoalStep(t);
                else
                    (t.*ApplyOperationOf(t.boundApplyRow))();
            }
            else
                InvokeApplyStep(t);
        }

        // Inline in both steps, the shared loop's and an update's own: a frame of thousands
        // of tweens pays each call between them once per tween.
        [[gnu::always_inline]] inline void StepBeforeTimeInline(HashtableTween& t)
        {
            // What the step reaches through this object's references, asked for together rather
            // than one miss after another as the step comes to each.
            if (const char* values = static_cast<const char*>(t.vector3Values.raw()))
            {
                __builtin_prefetch(values);
                __builtin_prefetch(values + 64);
            }
            __builtin_prefetch(t.cachedTransform.raw());
            RunApplyStep(t);
            t.RefreshStepKeys();
            if (t.hasFaceTarget && t.lateUpdateIdle)
                t.SetLateWork(true);
            if (t.hasStepCallback)
                t.FireStepCallback();
        }

        template <class Advance> [[gnu::always_inline]] inline void StepOrFinishWith(HashtableTween& t, Advance advance)
        {
            if (!t.isRunning)
                return;
            if (!t.reversed ? t.progress < 1.0f : t.progress > 0.0f)
            {
                StepBeforeTimeInline(t);
                advance();
            }
            else
                t.FinishTween();
        }
    } // namespace

    void HashtableTween::StepOrFinish()
    {
        StepOrFinishWith(*this, [this] { AdvanceTime(); });
    }

    void HashtableTween::StepOrFinish(float now, float deltaTime)
    {
        StepOrFinishWith(*this, [=, this] { AdvanceTimeBy(now, deltaTime); });
    }

    void HashtableTween::Update()
    {
        if (driverSlot != 0)
        {
            // In the shared loop, which steps this tween: only its leader runs it.
            StepSharedLoopIfLeader();
            return;
        }
        if (!usesPhysics)
        {
            StepOrFinish();
            JoinSharedLoop();
        }
        else if (lateUpdateIdle && isRunning && facingKind)
        {
            // A physics tween steps in the fixed passes, which a frame may have none of; a face
            // target written meanwhile still counts from this frame's late pass.
            RefreshStepKeys();
            if (hasFaceTarget)
                SetLateWork(true);
        }
    }

    void HashtableTween::FixedUpdate()
    {
        if (usesPhysics)
            StepOrFinish();
    }

    void HashtableTween::LateUpdate()
    {
        CatchUpSharedLoopIfLeader();
        if (isRunning && facingKind)
        {
            RefreshStepKeys();
            if (hasFaceTarget)
            {
                ApproachFacing(get_gameObject(), arguments);
                return;
            }
        }
        // Nothing to face: the late pass goes past this tween until a pass begins or a step
        // finds a face target (SetLateWork), as thousands of tweens would each be called for
        // nothing every frame.
        SetLateWork(false);
    }

    void HashtableTween::SetLateWork(bool work)
    {
        lateUpdateIdle = !work;
        SetLateUpdateIdle(!work);
    }

    void HashtableTween::ReadStepKeys()
    {
        if (!arguments)
        {
            stepKeysTable = nullptr;
            stepKeysEntries = nullptr;
            hasStepCallback = hasFaceTarget = false;
            return;
        }
        // Counted before the table is read: a change while it is read moves the count past it.
        stepKeysWrites = xk::HashtableWrites();
        stepKeysTable = arguments;
        stepKeysVersion = arguments->Version();
        // Version makes the entries of a table that had none.
        stepKeysEntries = arguments->_entries;
        hasStepCallback =
            arguments->ContainsKey(Interned<Keys::stepCallback>()) && !arguments->ContainsKey(u"childcopy"_s);
        hasFaceTarget = arguments->ContainsKey(u"facetarget"_s);
    }

    void HashtableTween::StepTween()
    {
        StepBeforeTime();
        AdvanceTime();
    }

    void HashtableTween::StepBeforeTime()
    {
        StepBeforeTimeInline(*this);
    }

    void HashtableTween::AdvanceTime()
    {
        const float now = KolviEngine::Time::get_realtimeSinceStartup();
        AdvanceTimeBy(now, KolviEngine::Time::get_deltaTime());
    }

    void HashtableTween::AdvanceTimeBy(float now, float deltaTime)
    {
        // Every step keeps the real time it ran at, real-time or not: a tween switched to real
        // time later, or resumed after a pause, counts its first real step from its last step.
        elapsed += realTime ? now - lastRealTime : deltaTime;
        lastRealTime = now;
        // A pass without time is past its end after its first step, which applied the start;
        // the next step or finish lands on the end, so no curve sees the infinite progress. A
        // step of no time (a time scale of 0) would make 0 / 0 a NaN, which finishes the pass at
        // its start instead.
        const float fraction = duration == 0.0f ? std::numeric_limits<float>::infinity() : elapsed / duration;
        progress = reversed ? 1.0f - fraction : fraction;
    }

    void HashtableTween::FinishTween()
    {
        isRunning = false;
        progress = progress > 0.5f ? 1.0f : 0.0f;
        RunApplyStep(*this);
        if (TextIs(kind, u"custom"))
            FireStepCallback();
        if (repeatMode != RepeatMode::Once)
            RepeatTween();
        else
            DisposeTween();
        FireDoneCallback();
    }

    void HashtableTween::RepeatTween()
    {
        switch (repeatMode)
        {
        case RepeatMode::Restart:
            elapsed = 0.0f;
            progress = 0.0f;
            RunApplyStep(*this);
            StartCoroutine(u"RestartRoutine"_s);
            break;
        case RepeatMode::BackAndForth:
            reversed = !reversed;
            elapsed = 0.0f;
            StartCoroutine(u"RestartRoutine"_s);
            break;
        default:
            break;
        }
    }

    void HashtableTween::FireCallback(Ref<System::String> key)
    {
        SendCallback(key, System::String::Concat(key, u"host"_s), System::String::Concat(key, u"argument"_s));
    }

    void HashtableTween::SendCallback(Ref<System::String> key, Ref<System::String> hostKey,
                                      Ref<System::String> argumentKey)
    {
        if (!arguments || !arguments->ContainsKey(key) || arguments->ContainsKey(u"childcopy"_s))
            return;
        Ref<GameObject> receiver =
            arguments->ContainsKey(hostKey) ? xk::Cast<GameObject>(arguments->get_Item(hostKey)) : get_gameObject();
        Ref<System::Object> name = arguments->get_Item(key);
        if (!xk::Is<System::String>(name))
        {
            LogTweenError(kMsgCallbackNotName);
            KolviEngine::Object::Destroy(this);
            return;
        }
        receiver->SendMessage(xk::Cast<System::String>(name), arguments->get_Item(argumentKey),
                              KolviEngine::SendMessageOptions::DontRequireReceiver);
    }

    void HashtableTween::DisposeTween()
    {
        const int32_t count = activeTweens ? activeTweens->get_Count() : 0;
        for (int32_t i = 0; i < count; ++i)
            if (SameText(GetText(activeTweens->get_Item(i), u"tweenid"), tweenId))
            {
                activeTweens->RemoveAt(i);
                break;
            }
        KolviEngine::Object::Destroy(this);
    }

    void HashtableTween::OnDisable()
    {
        onUpdateLists = false;
        LeaveSharedLoop();
    }

    void HashtableTween::OnDestroy()
    {
        LeaveSharedLoop();
        // By the table itself, not its id: after DisposeTween it is gone already, and a
        // caller's id may name another live tween.
        if (!arguments || !activeTweens)
            return;
        // Looked for from both ends at once. Objects that go together (a level's end, a pool
        // emptied) go in the order they were made or in its reverse, the back and the front of
        // this newest-first list: from the front alone, n such objects cost n * n compares.
        // A table launched twice is one table at two places; either place may be the one that
        // goes, which changes only the order of the two.
        void* const table = arguments.raw();
        Ref<Hashtable>* const items = activeTweens->_items ? activeTweens->_items->data() : nullptr;
        for (int32_t front = 0, back = activeTweens->get_Count() - 1; front <= back; ++front, --back)
        {
            if (items[front].raw() == table)
            {
                activeTweens->RemoveAt(front);
                return;
            }
            if (items[back].raw() == table)
            {
                activeTweens->RemoveAt(back);
                return;
            }
        }
    }

    void HashtableTween::ResolveConflicts()
    {
        Ref<xk::Array<Ref<HashtableTween>>> tweens = GetComponents<HashtableTween>();
        for (int32_t i = 0; i < tweens->get_Length(); ++i)
        {
            Ref<HashtableTween> other = (*tweens)[i];
            if (TextIs(other->kind, u"custom"))
                return;
            if (!other->isRunning || !SameText(other->kind, kind))
                continue;
            if (!SameText(other->variant, variant))
                return;
            if (!other->arguments || !arguments || other->arguments->get_Count() != arguments->get_Count())
            {
                other->DisposeTween();
                return;
            }
            Ref<xk::Array<Ref<System::Object>>> keys = arguments->get_Keys();
            for (int32_t k = 0; k < keys->get_Length(); ++k)
            {
                Ref<System::Object> key = (*keys)[k];
                if (!other->arguments->ContainsKey(key) ||
                    (!SameValue(other->arguments->get_Item(key), arguments->get_Item(key)) &&
                     !SameText(xk::As<System::String>(key), u"tweenid"_s)))
                {
                    other->DisposeTween();
                    return;
                }
            }
            DisposeTween();
        }
    }

    // ---- kinds ----

    namespace
    {
        // One row a kind and variant: the preparation and the apply operation it binds. A
        // null variant matches any (blip); the waypoints row is chosen by its key.
        struct KindRow
        {
            const char16_t* kind;
            const char16_t* variant;
            Operation prepare;
            Operation apply;
        };
        constexpr KindRow kKindRows[] = {
            {u"travel", u"goal", &HashtableTween::PrepareTravelGoal, &HashtableTween::ApplyTravelGoal},
            {u"travel", u"times", &HashtableTween::PrepareTravelRelative, &HashtableTween::ApplyTravelRelative},
            {u"travel", u"plus", &HashtableTween::PrepareTravelRelative, &HashtableTween::ApplyTravelRelative},
            {u"resize", u"goal", &HashtableTween::PrepareResizeGoal, &HashtableTween::ApplyResize},
            {u"resize", u"times", &HashtableTween::PrepareResizeTimes, &HashtableTween::ApplyResize},
            {u"resize", u"plus", &HashtableTween::PrepareResizePlus, &HashtableTween::ApplyResize},
            {u"turn", u"goal", &HashtableTween::PrepareTurnGoal, &HashtableTween::ApplyTurnGoal},
            {u"turn", u"plus", &HashtableTween::PrepareTurnPlus, &HashtableTween::ApplyTurnRelative},
            {u"turn", u"times", &HashtableTween::PrepareTurnTimes, &HashtableTween::ApplyTurnRelative},
            {u"face", u"goal", &HashtableTween::PrepareFaceGoal, &HashtableTween::ApplyFaceGoal},
            {u"jitter", u"location", &HashtableTween::PrepareJitterPosition, &HashtableTween::ApplyJitterPosition},
            {u"jitter", u"resize", &HashtableTween::PrepareJitterScale, &HashtableTween::ApplyJitterScale},
            {u"jitter", u"orientation", &HashtableTween::PrepareJitterRotation, &HashtableTween::ApplyJitterRotation},
            {u"kick", u"location", &HashtableTween::PrepareKickPosition, &HashtableTween::ApplyKickPosition},
            {u"kick", u"orientation", &HashtableTween::PrepareKickRotation, &HashtableTween::ApplyKickRotation},
            {u"kick", u"resize", &HashtableTween::PrepareKickScale, &HashtableTween::ApplyKickScale},
            {u"tint", u"goal", &HashtableTween::PrepareTintGoal, &HashtableTween::ApplyTintGoal},
            {u"sound", u"goal", &HashtableTween::PrepareSoundGoal, &HashtableTween::ApplySoundGoal},
            {u"blip", nullptr, &HashtableTween::PrepareBlip, &HashtableTween::ApplyBlip},
            {u"custom", u"single", &HashtableTween::PrepareCustomSingle, &HashtableTween::ApplyCustomSingle},
            {u"custom", u"vec2", &HashtableTween::PrepareCustomVec2, &HashtableTween::ApplyCustomVec2},
            {u"custom", u"vec3", &HashtableTween::PrepareCustomVec3, &HashtableTween::ApplyCustomVec3},
            {u"custom", u"tint", &HashtableTween::PrepareCustomTint, &HashtableTween::ApplyCustomTint},
            {u"custom", u"rectangle", &HashtableTween::PrepareCustomRectangle, &HashtableTween::ApplyCustomRectangle},
        };
        static_assert(kKindRows[kTravelGoalRow].apply == &HashtableTween::ApplyTravelGoal);
        // The bound row of a travel along waypoints, which no row names.
        constexpr int32_t kWaypointsRow = int32_t(std::size(kKindRows));
        Operation ApplyOperationOf(int32_t row)
        {
            return row >= 0 && row < kWaypointsRow ? kKindRows[row].apply : &HashtableTween::ApplyTravelWaypoints;
        }
    } // namespace

    void HashtableTween::PrepareKind()
    {
        for (const KindRow& row : kKindRows)
        {
            if (!TextIs(kind, row.kind) || (row.variant && !TextIs(variant, row.variant)))
                continue;
            Operation prepare = row.prepare;
            Operation apply = row.apply;
            if (prepare == &HashtableTween::PrepareTravelGoal && Has(arguments, u"waypoints"))
            {
                prepare = &HashtableTween::PrepareTravelWaypoints;
                apply = &HashtableTween::ApplyTravelWaypoints;
            }
            // A preparation that raises (a value of the wrong type) binds nothing.
            (this->*prepare)();
            applyStep = xk::MakeDelegate<StepAction>(this, apply);
            boundStep = applyStep;
            boundApplyRow = apply == row.apply ? int32_t(&row - kKindRows) : kWaypointsRow;
            return;
        }
    }

    void TweenArgs::ApplySpeed(HashtableTween& t, float distance)
    {
        if (Has(t.arguments, u"unitspersecond"))
            t.duration = std::fabs(distance / GetValue<float>(t.arguments, u"unitspersecond"));
    }
    Vector3 TweenArgs::Eased(HashtableTween& t, Vector3 from, Vector3 to)
    {
        return t.EaseVector(from, to, t.progress);
    }

    namespace
    {
        void FaceEnd(HashtableTween& t)
        {
            if (Has(t.arguments, u"facealongpath") && GetValue<bool>(t.arguments, u"facealongpath"))
                t.arguments->set_Item(u"facetarget"_s, xk::BoxArgument((*t.vector3Values)[1]));
        }
    } // namespace

    void HashtableTween::PrepareTravelGoal()
    {
        vector3Values = Points::New(3);
        const Vector3 start = useLocal ? cachedTransform->get_localPosition() : cachedTransform->get_position();
        (*vector3Values)[0] = (*vector3Values)[1] = start;
        if (Has(arguments, u"location"))
        {
            Ref<System::Object> location = Get(arguments, u"location");
            // Only the transform class itself: a rect transform leaves the end at the start.
            if (location && xk::ClassOfObject(location) == xk::ClassOf<KolviEngine::Transform>())
                (*vector3Values)[1] = xk::Cast<KolviEngine::Transform>(location)->get_position();
            else if (xk::Is<Vector3>(location))
                (*vector3Values)[1] = xk::Unbox<Vector3>(location);
        }
        else
        {
            if (Has(arguments, u"x"))
                (*vector3Values)[1].x = GetValue<float>(arguments, u"x");
            if (Has(arguments, u"y"))
                (*vector3Values)[1].y = GetValue<float>(arguments, u"y");
            if (Has(arguments, u"z"))
                (*vector3Values)[1].z = GetValue<float>(arguments, u"z");
        }
        FaceEnd(*this);
        ApplySpeed(*this, Vector3::Distance((*vector3Values)[0], (*vector3Values)[1]));
    }

    void HashtableTween::ApplyTravelGoal()
    {
        TravelGoalStep(*this);
    }

    void HashtableTween::PrepareTravelRelative()
    {
        vector3Values = Points::New(6);
        (*vector3Values)[4] = cachedTransform->get_eulerAngles();
        const Vector3 start = cachedTransform->get_position();
        (*vector3Values)[0] = (*vector3Values)[1] = (*vector3Values)[3] = start;
        if (Has(arguments, u"delta"))
            (*vector3Values)[1] = start + GetValue<Vector3>(arguments, u"delta");
        else
        {
            if (Has(arguments, u"x"))
                (*vector3Values)[1].x = start.x + GetValue<float>(arguments, u"x");
            if (Has(arguments, u"y"))
                (*vector3Values)[1].y = start.y + GetValue<float>(arguments, u"y");
            if (Has(arguments, u"z"))
                (*vector3Values)[1].z = start.z + GetValue<float>(arguments, u"z");
        }
        FaceEnd(*this);
        ApplySpeed(*this, Vector3::Distance((*vector3Values)[0], (*vector3Values)[1]));
    }

    void HashtableTween::ApplyTravelRelative()
    {
        if (usesPhysics)
            positionBefore = cachedTransform->get_position();
        const bool hold = Has(arguments, u"facetarget");
        const Vector3 saved = cachedTransform->get_eulerAngles();
        if (hold)
            cachedTransform->set_eulerAngles((*vector3Values)[4]);
        (*vector3Values)[2] = Eased(*this, (*vector3Values)[0], (*vector3Values)[1]);
        cachedTransform->Translate((*vector3Values)[2] - (*vector3Values)[3], KolviEngine::Space(int32_t(moveSpace)));
        (*vector3Values)[3] = (*vector3Values)[2];
        if (hold)
            cachedTransform->set_eulerAngles(saved);
        if (usesPhysics)
            positionAfter = cachedTransform->get_position();
        HandOverPosition();
    }

    void HashtableTween::PrepareTravelWaypoints()
    {
        Ref<System::Object> value = Get(arguments, u"waypoints");
        Ref<Points> supplied;
        if (xk::Is<Points>(value))
        {
            Ref<Points> given = xk::Cast<Points>(value);
            supplied = Points::New(given->get_Length());
            for (int32_t i = 0; i < given->get_Length(); ++i)
                (*supplied)[i] = (*given)[i];
        }
        else
        {
            Ref<xk::Array<Ref<KolviEngine::Transform>>> transforms =
                xk::Cast<xk::Array<Ref<KolviEngine::Transform>>>(value);
            supplied = Points::New(transforms->get_Length());
            for (int32_t i = 0; i < transforms->get_Length(); ++i)
            {
                if (!(*transforms)[i])
                    xk::ThrowInvalidCast();
                (*supplied)[i] = (*transforms)[i]->get_position();
            }
        }
        // Fewer than two points make no path: an empty list is refused like one point,
        // before anything reads its first point.
        if (supplied->get_Length() < 2)
        {
            LogTweenError(kMsgShortPath);
            DisposeTween();
            return;
        }
        const Vector3 here = cachedTransform->get_position();
        const bool fromCurrent =
            !Has(arguments, Keys::startFromCurrent) || GetValue<bool>(arguments, Keys::startFromCurrent);
        const int32_t lead = here != (*supplied)[0] && fromCurrent ? 3 : 2;
        const int32_t n = supplied->get_Length() + lead;
        vector3Values = Points::New(n);
        int32_t at = 1;
        if (lead == 3)
            (*vector3Values)[at++] = here;
        for (int32_t i = 0; i < supplied->get_Length(); ++i)
            (*vector3Values)[at++] = (*supplied)[i];
        auto v = *vector3Values;
        v[0] = v[1] + (v[1] - v[2]);
        v[n - 1] = v[n - 2] + (v[n - 2] - v[n - 3]);
        if (v[1] == v[n - 2])
        {
            v[0] = v[n - 3];
            v[n - 1] = v[2];
        }
        spline = xk::New<PathSpline>(vector3Values);
        ApplySpeed(*this, MeasurePath(vector3Values));
    }

    void HashtableTween::ApplyTravelWaypoints()
    {
        if (!spline)
            return;
        if (usesPhysics)
            positionBefore = cachedTransform->get_position();
        const float t = KolviEngine::Mathf::Clamp(Ease(0.0f, 1.0f, progress), 0.0f, 1.0f);
        const Vector3 p = spline->PointAt(t);
        if (useLocal)
            cachedTransform->set_localPosition(p);
        else
            cachedTransform->set_position(p);
        if (Has(arguments, u"facealongpath") && GetValue<bool>(arguments, u"facealongpath"))
        {
            const float lead = GetValueOr(arguments, u"aheadfraction", TweenDefaults::aheadFraction);
            const float t2 = KolviEngine::Mathf::Clamp(Ease(0.0f, 1.0f, std::min(1.0f, progress + lead)), 0.0f, 1.0f);
            arguments->set_Item(u"facetarget"_s, xk::BoxArgument(spline->PointAt(t2)));
        }
        if (usesPhysics)
            positionAfter = cachedTransform->get_position();
        HandOverPosition();
    }

    // ---- resize ----

    namespace
    {
        // The three resize preparations: the start scale in slots 0 and 1, then slot 1 by the
        // whole-vector key or, without it, by each per-axis key.
        template <class Whole, class Axis> void PrepareResize(HashtableTween& t, Whole whole, Axis axis)
        {
            t.vector3Values = Points::New(3);
            Vector3& end = (*t.vector3Values)[1];
            (*t.vector3Values)[0] = end = t.cachedTransform->get_localScale();
            if (!whole(end))
            {
                if (Has(t.arguments, u"x"))
                    end.x = axis(end.x, GetValue<float>(t.arguments, u"x"));
                if (Has(t.arguments, u"y"))
                    end.y = axis(end.y, GetValue<float>(t.arguments, u"y"));
                if (Has(t.arguments, u"z"))
                    end.z = axis(end.z, GetValue<float>(t.arguments, u"z"));
            }
            ApplySpeed(t, Vector3::Distance((*t.vector3Values)[0], end));
        }
    } // namespace

    void HashtableTween::PrepareResizeGoal()
    {
        PrepareResize(
            *this,
            [&](Vector3& end)
            {
                if (!Has(arguments, u"resize"))
                    return false;
                Ref<System::Object> value = Get(arguments, u"resize");
                // Only the transform class itself: a rect transform leaves the end at the start.
                if (value && xk::ClassOfObject(value) == xk::ClassOf<KolviEngine::Transform>())
                    end = xk::Cast<KolviEngine::Transform>(value)->get_localScale();
                else if (xk::Is<Vector3>(value))
                    end = xk::Unbox<Vector3>(value);
                return true;
            },
            [](float, float value) { return value; });
    }

    void HashtableTween::PrepareResizeTimes()
    {
        PrepareResize(
            *this,
            [&](Vector3& end)
            {
                if (!Has(arguments, u"delta"))
                    return false;
                end = Vector3::Scale(end, GetValue<Vector3>(arguments, u"delta"));
                return true;
            },
            [](float scale, float value) { return scale * value; });
    }

    void HashtableTween::PrepareResizePlus()
    {
        PrepareResize(
            *this,
            [&](Vector3& end)
            {
                if (!Has(arguments, u"delta"))
                    return false;
                end = end + GetValue<Vector3>(arguments, u"delta");
                return true;
            },
            [](float scale, float value) { return scale + value; });
    }

    void HashtableTween::ApplyResize()
    {
        (*vector3Values)[2] = Eased(*this, (*vector3Values)[0], (*vector3Values)[1]);
        cachedTransform->set_localScale((*vector3Values)[2]);
        if (progress == 1.0f)
            cachedTransform->set_localScale((*vector3Values)[1]);
    }
} // namespace Tween

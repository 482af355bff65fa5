/*
 * Defines the script classes that receive messages, lifecycle calls and render, GUI and audio
 * hooks, and registers each with its method table. Nearly every method appends a short tagged line
 * to the shared event list, so a test can read from that one list which methods ran, in what order
 * and with what values. Methods that go on to throw, yield or destroy something record first, so
 * the line exists whatever follows. The tables also carry what the bodies cannot show, such as the
 * image effect attributes and the usage rules of the mark attributes.
 */
#include "MessageTestScripts.h"
#include "TestScriptEvents.h"

#include <string>

#include "KolviEngine/ImageEffectAttributes.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/utf8.h"

// clang-format off
XK_BEGIN_CLASS(KolviTests::MessageReceiver, "KolviTestScripts.dll", "KolviTests", "MessageReceiver", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Ping, xk::MA_Private)
    XK_METHOD(PingWith, xk::MA_Private)
    XK_METHOD(Kill, xk::MA_Private)
    XK_METHOD(OnTestAlways, xk::MA_Private)
    XK_METHOD(OnTestEnabledOnly, xk::MA_Private)
    XK_METHOD(OnTestCollision, xk::MA_Private)
    XK_METHOD(OnTestObject, xk::MA_Private)
    XK_METHOD(OnTestTyped, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DestroyGameObject, "KolviTests.MessageHooks::DestroyGameObject()", void(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviTests
{
    namespace
    {
        void Record(const char* text)
        {
            TestScriptEvents().push_back(text);
        }
        // Companion to Record for string arguments: a null reference is written as "null", so
        // PingWith with no string gives "R.PingWith:null".
        void RecordWith(const char* prefix, Ref<System::String> value)
        {
            std::string text(prefix);
            text += value.raw() != nullptr ? xk::Utf8Of(value) : "null";
            TestScriptEvents().push_back(text);
        }
    } // namespace

    void MessageReceiver::Ping()
    {
        Record("R.Ping");
    }
    void MessageReceiver::PingWith(Ref<System::String> value)
    {
        RecordWith("R.PingWith:", value);
    }
    void MessageReceiver::Kill()
    {
        Record("R.Kill");
        // The target is the internal call bound by name in the class table above, and this object
        // is passed as its Ref<Self> argument. "R.Kill" is recorded beforehand, so it comes ahead
        // of any teardown events.
        XK_CALL(DestroyGameObject)(this);
    }
    // The OnTest part of the name is left out of the event: this method logs "R.Always", and the
    // ones below log "R.EnabledOnly", "R.Collision", "R.Object:" and "R.Typed:".
    void MessageReceiver::OnTestAlways()
    {
        Record("R.Always");
    }
    void MessageReceiver::OnTestEnabledOnly()
    {
        Record("R.EnabledOnly");
    }
    void MessageReceiver::OnTestCollision()
    {
        Record("R.Collision");
    }
    void MessageReceiver::OnTestObject(Ref<System::Object> value)
    {
        // The parameter is declared as a plain object, so it is narrowed to a string before
        // logging. RecordWith accepts a null result and then writes "R.Object:null".
        RecordWith("R.Object:", xk::As<System::String>(value));
    }

    // Takes a String directly, unlike OnTestObject, so any match between argument and parameter
    // type is decided before this body runs.
    void MessageReceiver::OnTestTyped(Ref<System::String> value)
    {
        RecordWith("R.Typed:", value);
    }

    // Shares its method name with MessageReceiver and ChildReceiver. Only the tag (R, S or C)
    // shows which component got the message.
    void SecondReceiver::Ping()
    {
        Record("S.Ping");
    }
    void ChildReceiver::Ping()
    {
        Record("C.Ping");
    }

    void SelfDestroyer::Update()
    {
        Record("D.Update");
        // Passes a delay of zero. LateUpdate and OnDestroy log their own lines, so the list shows
        // whether each still ran after this call and in what order.
        KolviEngine::Object::Destroy(this, 0.0f);
    }
    void SelfDestroyer::LateUpdate()
    {
        Record("D.LateUpdate");
    }
    void SelfDestroyer::OnDestroy()
    {
        Record("D.OnDestroy");
    }

    // The four lifecycle methods of this class write to one list under the tag SO, so their
    // relative order can be checked directly.
    void TestScriptable::Awake()
    {
        Record("SO.Awake");
    }
    void TestScriptable::OnEnable()
    {
        Record("SO.OnEnable");
    }
    void TestScriptable::OnDisable()
    {
        Record("SO.OnDisable");
    }
    void TestScriptable::OnDestroy()
    {
        Record("SO.OnDestroy");
    }

    void TypedReceiver::Start(int32_t value)
    {
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() stays valid for the whole Record call.
        Record(("T.Start:" + std::to_string(value)).c_str());
    }
    void TypedReceiver::TakeFloat(float value)
    {
        // std::to_string writes six decimals, so 1.5 is logged as "T.Float:1.500000". Expected
        // texts must include the trailing zeros.
        Record(("T.Float:" + std::to_string(value)).c_str());
    }
    void TypedReceiver::TakeInt(int32_t value)
    {
        Record(("T.Int:" + std::to_string(value)).c_str());
    }
    void TypedReceiver::TakeDouble(double value)
    {
        // The number is formatted as in TakeFloat, so only the "T.Double:" tag tells the two
        // apart. Digits past the sixth decimal are rounded: 0.1234567 becomes "T.Double:0.123457".
        Record(("T.Double:" + std::to_string(value)).c_str());
    }
    void TypedReceiver::TakeLong(int64_t value)
    {
        Record(("T.Long:" + std::to_string(value)).c_str());
    }
    void TypedReceiver::TakeTwo(int32_t a, int32_t b)
    {
        // Logs the sum and not the two values, so 2 and 3 give "T.Two:5" in either order.
        Record(("T.Two:" + std::to_string(a + b)).c_str());
    }
    xk::Iterator TypedReceiver::Steps()
    {
        Record("T.Steps");
        // Splits the body in two: "T.Steps.after" is recorded only if the enumerator is resumed
        // once more after this yield.
        co_yield nullptr;
        Record("T.Steps.after");
    }
    Ref<System::Object> TypedReceiver::StepsAsObject()
    {
        // The iterator is held as an IEnumerator reference first, because its raw pointer is
        // needed for the rewrap. The declared return type then no longer reveals that the object
        // can be stepped.
        Ref<System::Collections::IEnumerator> steps = Steps();
        return Ref<System::Object>::FromRaw(steps.raw());
    }
    Ref<TestScriptable> TestScriptable::MakeWithNew()
    {
        // Creates the object directly and calls none of its lifecycle methods here. The value
        // field starts at 7 from its default initialiser.
        return xk::New<TestScriptable>();
    }

    // Ignores both images. What sets this effect apart from PlainEffect is the pair of attributes
    // on its method entry in the table below.
    void OpaqueEffect::OnRenderImage(Ref<System::Object>, Ref<System::Object>)
    {
        Record("OE.OnRenderImage");
    }
    void PlainEffect::Start()
    {
        Record("PE.Start");
    }
    void PlainEffect::OnRenderImage(Ref<System::Object>, Ref<System::Object> destination)
    {
        // The suffix tells whether a destination was passed: "dst" for an object, "null" for none.
        // The source is not looked at.
        Record(destination.raw() ? "PE.OnRenderImage:dst" : "PE.OnRenderImage:null");
    }

    void RenderHooksUser::Start()
    {
        Record("RH.Start");
    }
    void RenderHooksUser::OnRenderObject()
    {
        Record("RH.OnRenderObject");
    }
    void RenderHooksUser::OnGUI()
    {
        Record("RH.OnGUI");
    }

    xk::Iterator AsyncWaiter::WaitFor(Ref<KolviEngine::AsyncOperation> operation)
    {
        Record("AW.before");
        // Yields the operation object itself, so it is up to whatever drives the iterator to
        // decide when to resume. "AW.after" marks that moment.
        co_yield operation;
        Record("AW.after");
    }

    // The sample buffer is neither read nor changed, and the channel count is ignored; only the
    // fact of the call is logged.
    void AudioFilterUser::OnAudioFilterRead(Ref<xk::Array<float>>, int32_t)
    {
        Record("AF.Read");
    }

    void HookOrder::Awake()
    {
        Record("HO.Awake");
    }
    void HookOrder::OnEnable()
    {
        Record("HO.OnEnable");
    }
    void HookOrder::OnDisable()
    {
        Record("HO.OnDisable");
    }
    void HookOrder::OnRenderImage(Ref<System::Object>, Ref<System::Object>)
    {
        Record("HO.OnRenderImage");
    }
    void HookOrder::OnAudioFilterRead(Ref<xk::Array<float>>, int32_t)
    {
        // Logged in the short form "HO.Read", not under the full method name. AudioFilterUser and
        // FailingEffect shorten it the same way, so expected texts must too.
        Record("HO.Read");
    }

    void FailingEffect::Awake()
    {
        Record("FE.Awake");
        // Thrown after "FE.Awake" is recorded, so the list proves that Awake was entered. The two
        // hooks below have their own lines, which show whether they are still called after this
        // failure.
        xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("awake failed")));
    }
    void FailingEffect::OnRenderImage(Ref<System::Object>, Ref<System::Object>)
    {
        Record("FE.OnRenderImage");
    }
    void FailingEffect::OnAudioFilterRead(Ref<xk::Array<float>>, int32_t)
    {
        Record("FE.Read");
    }

    void ApplicationMessages::OnApplicationQuit()
    {
        Record("Q.OnApplicationQuit");
    }
    void ApplicationMessages::OnLevelWasLoaded(int32_t level)
    {
        // The text is already a std::string, so it is pushed directly instead of through Record,
        // which takes a C string.
        TestScriptEvents().push_back("Q.OnLevelWasLoaded:" + std::to_string(level));
    }
    // Recorded next to the quit message so that the order of quit, disable and destroy can be read
    // from the list.
    void ApplicationMessages::OnDisable()
    {
        Record("Q.OnDisable");
    }
    void ApplicationMessages::OnDestroy()
    {
        Record("Q.OnDestroy");
    }
} // namespace KolviTests

// clang-format off
XK_BEGIN_CLASS(KolviTests::SecondReceiver, "KolviTestScripts.dll", "KolviTests", "SecondReceiver", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Ping, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::ChildReceiver, "KolviTestScripts.dll", "KolviTests", "ChildReceiver", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Ping, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::SelfDestroyer, "KolviTestScripts.dll", "KolviTests", "SelfDestroyer", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::TestScriptable, "KolviTestScripts.dll", "KolviTests", "TestScriptable", xk::TA_Public)
    XK_FIELD(value, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(MakeWithNew, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::TypedReceiver, "KolviTestScripts.dll", "KolviTests", "TypedReceiver", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(TakeFloat, xk::MA_Private)
    XK_METHOD(TakeInt, xk::MA_Private)
    XK_METHOD(TakeDouble, xk::MA_Private)
    XK_METHOD(TakeLong, xk::MA_Private)
    XK_METHOD(TakeTwo, xk::MA_Private)
    XK_METHOD(Steps, xk::MA_Private)
    XK_METHOD(StepsAsObject, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::OpaqueEffect, "KolviTestScripts.dll", "KolviTests", "OpaqueEffect", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnRenderImage, xk::MA_Private,
              XK_ATTRS(XK_ATTR(KolviEngine::ImageEffectOpaque), XK_ATTR(KolviEngine::ImageEffectAfterScale)))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::PlainEffect, "KolviTestScripts.dll", "KolviTests", "PlainEffect", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnRenderImage, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::RenderHooksUser, "KolviTestScripts.dll", "KolviTests", "RenderHooksUser", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnRenderObject, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::AudioFilterUser, "KolviTestScripts.dll", "KolviTests", "AudioFilterUser", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnAudioFilterRead, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::HookOrder, "KolviTestScripts.dll", "KolviTests", "HookOrder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnRenderImage, xk::MA_Private)
    XK_METHOD(OnAudioFilterRead, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::FailingEffect, "KolviTestScripts.dll", "KolviTests", "FailingEffect", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnRenderImage, xk::MA_Private)
    XK_METHOD(OnAudioFilterRead, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::ApplicationMessages, "KolviTestScripts.dll", "KolviTests", "ApplicationMessages", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnApplicationQuit, xk::MA_Private)
    XK_METHOD(OnLevelWasLoaded, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::AsyncWaiter, "KolviTestScripts.dll", "KolviTests", "AsyncWaiter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(WaitFor, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::NotInheritedMark, "KolviTestScripts.dll", "KolviTests", "NotInheritedMark", xk::TA_Public | xk::TA_Sealed)
    XK_CLASS_ATTRS(::xk::AttrEntry{&::xk::ClassOfFn<System::AttributeUsageAttribute>, +[]() -> void* {
        // Built in a function because two properties have to be set after construction. The unary
        // plus turns the captureless lambda into a plain function pointer for the attribute entry.
        auto usage = xk::New<System::AttributeUsageAttribute>(System::AttributeTargets::Class);
        // Keeps the mark on MarkedBase from being reported for MarkedDerived when a lookup
        // includes inherited attributes. InheritedMark has no usage entry, so the usual default,
        // inherited, applies to it.
        usage->set_Inherited(false);
        // Permits several marks of this type on one class, though MarkedBase carries just one.
        usage->set_AllowMultiple(true);
        return usage.raw();
    }})
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::InheritedMark, "KolviTestScripts.dll", "KolviTests", "InheritedMark", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::MarkedBase, "KolviTestScripts.dll", "KolviTests", "MarkedBase", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviTests::NotInheritedMark), XK_ATTR(KolviTests::InheritedMark))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::MarkedDerived, "KolviTestScripts.dll", "KolviTests", "MarkedDerived", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

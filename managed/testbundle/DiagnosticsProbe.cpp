/*
 * Runs a fixed sequence of logging, threading and level-loading calls whose results show up in the
 * log. The probe's Start makes the calls that need no waiting, while its Update picks the later
 * steps by frame number: the worker thread first, the level load two frames after it. A loaded
 * level then carries on through its marker: Awake reports the active scene, Start requests the
 * next level if one is named, and Update reports one frame. Markers that name a further level thus
 * form a chain, which ends at the first one without a name.
 */
#include "DiagnosticsProbe.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Profiling/Profiler.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/io.h"
#include "xk/register.h"
#include "xk/threading.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::DiagnosticsProbe, "Assembly-CSharp.dll", "", "DiagnosticsProbe", xk::TA_Public)
    XK_FIELD(nextLevel, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::LevelMarker, "Assembly-CSharp.dll", "", "LevelMarker", xk::TA_Public)
    XK_FIELD(levelName, xk::FA_Public)
    XK_FIELD(nextLevel, xk::FA_Public)
    XK_FIELD(updateLogged, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Boxes both integers, since the format arguments are an array of objects: {0} takes a and
        // {1} takes b. The unchecked stores rely on the array having exactly two elements.
        Ref<xk::Array<Ref<System::Object>>> Numbers(int32_t a, int32_t b)
        {
            Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(2);
            args->at_unchecked(0) = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<int32_t>(), &a));
            args->at_unchecked(1) = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<int32_t>(), &b));
            return args;
        }
    } // namespace

    void DiagnosticsProbe::Start()
    {
        using KolviEngine::Debug;
        System::Console::WriteLine(u"[Console] written through the class library"_s);
        Debug::LogWarningFormatted(this, u"[Diagnostics] warning {0} of {1}"_s, Numbers(3, 4));
        Debug::LogErrorFormatted(nullptr, u"[Diagnostics] error {0} of {1}"_s, Numbers(1, 2));
        Debug::LogAssertMessage(u"[Diagnostics] assert"_s);
        // This sample stays open across both debug draws and is closed by the EndSample below; the
        // two calls have to stay paired.
        KolviEngine::Profiling::Profiler::BeginSample(u"probe sample"_s);
        Debug::DrawLine(KolviEngine::Vector3(0, 0, 0), KolviEngine::Vector3(1, 0, 0), KolviEngine::Color(1, 0, 0, 1),
                        0.5f, true);
        Debug::DrawDirection(KolviEngine::Vector3(0, 0, 0), KolviEngine::Vector3(0, 1, 0),
                             KolviEngine::Color(0, 1, 0, 1));
        KolviEngine::Profiling::Profiler::EndSample();
        LogLine("[Diagnostics] drawn and sampled").Post();
    }

    // Runs as the worker thread's entry point and lets the exception leave it uncaught. The inner
    // ArgumentException gives the log a nested cause to print.
    void DiagnosticsProbe::ThrowFromThread()
    {
        xk::Throw(xk::New<System::InvalidOperationException>(u"worker failed"_s,
                                                             xk::New<System::ArgumentException>(u"worker input"_s)));
    }

    void DiagnosticsProbe::Update()
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // The frame number is compared for equality, so a probe that first updates after frame 4
        // does neither step.
        if (frame == 2)
        {
            Ref<System::Threading::Thread> worker = xk::New<System::Threading::Thread>(
                xk::MakeDelegate<System::Threading::ThreadStart>(&DiagnosticsProbe::ThrowFromThread));
            worker->Start();
            // Waiting for the worker here puts the line below after the thread's end, at the cost
            // of blocking this frame until then.
            worker->Join();
            LogLine("[Diagnostics] thread joined frame=").Int(frame).Post();
        }
        else if (frame == 4 && nextLevel.raw())
        {
            LogLine("[Diagnostics] loading level frame=").Int(frame).Post();
            KolviEngine::Application::LoadLevel(nextLevel);
        }
    }

    void LevelMarker::Awake()
    {
        LogLine("[Level] ")
            .Str(levelName)
            .Text(" Awake scene=")
            .Str(KolviEngine::SceneManagement::SceneManager::GetActiveScene().get_name())
            .Text(" sceneCount=")
            .Int(KolviEngine::SceneManagement::SceneManager::get_sceneCount())
            .Post();
    }

    void LevelMarker::Start()
    {
        // A null or empty name ends the chain; null has to be tested first because the length is
        // read through the reference.
        if (!nextLevel.raw() || nextLevel->get_Length() == 0)
            return;
        Ref<KolviEngine::AsyncOperation> operation = KolviEngine::Application::LoadLevelAsync(nextLevel);
        LogLine("[Level] ")
            .Str(levelName)
            .Text(" async isDone=")
            .Bool(operation.raw() && operation->get_isDone())
            .Post();
    }

    void LevelMarker::Update()
    {
        if (updateLogged)
            return;
        // Set before logging, so each marker reports only its first Update.
        updateLogged = true;
        LogLine("[Level] ").Str(levelName).Text(" Update frame=").Int(KolviEngine::Time::get_frameCount()).Post();
    }
} // namespace TestBundle

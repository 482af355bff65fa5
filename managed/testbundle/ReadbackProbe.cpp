/*
 * Exercises asynchronous GPU read-back through two callbacks. Start gives an empty request its
 * callback, then requests mip level 0 of the texture, if there is one, and returns without
 * waiting. Update counts frames meanwhile, so OnReadback can log how many had passed when the data
 * arrived.
 */
#include "ReadbackProbe.h"

#include "TestLogText.h"
#include "xk/delegate.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ReadbackProbe, "Assembly-CSharp.dll", "", "ReadbackProbe", xk::TA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_FIELD(frames, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnReadback, xk::MA_Private)
    XK_METHOD(OnEmpty, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Rendering::AsyncGPUReadback;
    using KolviEngine::Rendering::AsyncGPUReadbackRequest;
    using ReadbackAction = System::Action1<AsyncGPUReadbackRequest>;

    void ReadbackProbe::Start()
    {
        // Comes before the texture check, so the empty request is exercised even in a scene that
        // sets no texture.
        AsyncGPUReadbackRequest empty;
        empty.SetScriptingCallback(xk::MakeDelegate<ReadbackAction>(this, &ReadbackProbe::OnEmpty));
        if (!texture)
        {
            LogLine("[Readback] none").Post();
            return;
        }
        AsyncGPUReadbackRequest request = AsyncGPUReadback::Request(
            Ref<KolviEngine::Texture>(texture), 0, xk::MakeDelegate<ReadbackAction>(this, &ReadbackProbe::OnReadback));
        LogLine("[Readback] requested pending=").Bool(!request.IsDone()).Post();
    }

    void ReadbackProbe::Update()
    {
        ++frames;
    }

    void ReadbackProbe::OnEmpty(AsyncGPUReadbackRequest request)
    {
        LogLine("[Readback] empty done=").Bool(request.IsDone()).Text(" error=").Bool(request.HasError()).Post();
    }

    void ReadbackProbe::OnReadback(AsyncGPUReadbackRequest request)
    {
        LogLine line("[Readback] callback frame=");
        line.Int(frames).Text(" done=").Bool(request.IsDone()).Text(" error=").Bool(request.HasError());
        line.Text(" layers=").Int(request.GetLayerCount()).Text(" bytes=").Int(request.GetLayerDataSize());
        // Without a layer argument this reads the default layer; the loop below takes at most four
        // bytes and stops sooner if the array is shorter.
        Kolvi::Collections::NativeArray<uint8_t> data = request.GetData<uint8_t>();
        line.Text(" first=");
        for (int32_t i = 0; i < 4 && i < data.get_Length(); ++i)
            line.Text(i == 0 ? "" : ",").Int(static_cast<const uint8_t*>(data.m_Elements)[i]);
        // Posted before the deliberate failure below, so the results are logged whatever that call
        // throws.
        line.Post();
        try
        {
            // Valid layers run from 0 to count - 1, so with one layer this asks for layer 1. Only
            // ArgumentException is caught; another exception type would leave the callback.
            request.GetData<uint8_t>(request.GetLayerCount());
            LogLine("[Readback] late=accepted").Post();
        }
        catch (const xk::Thrown<System::ArgumentException>&)
        {
            LogLine("[Readback] late=ArgumentException").Post();
        }
    }
} // namespace TestBundle

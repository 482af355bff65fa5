/*
 * Forwards GPU read-back requests to the engine and checks that their data may be read. Request
 * lets the engine fill in a small request value, attaches the callback and returns the value;
 * later polling, waiting and data calls pass its address back through an internal call. GetData in
 * the header runs CheckDataReady before it fetches the layer's pointer, so a pending or failed
 * request raises an exception there. The registration blocks tie C++ signatures to managed ones,
 * so the two must change together.
 */
#include "KolviEngine/Rendering/AsyncGPUReadback.h"

#include "KolviEngine/Texture.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

namespace
{
    using ReadbackRequest = KolviEngine::Rendering::AsyncGPUReadbackRequest;
    using ReadbackCallback = System::Action1<ReadbackRequest>;
} // namespace

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Rendering::AsyncGPUReadbackRequest, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "AsyncGPUReadbackRequest", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
    XK_METHOD(IsDone, xk::MA_Public)
    XK_METHOD(HasError, xk::MA_Public)
    XK_METHOD(GetLayerCount, xk::MA_Public)
    XK_METHOD(GetLayerDataSize, xk::MA_Public)
    XK_METHOD(GetDataRaw, xk::MA_Assembly)
    XK_METHOD(WaitForCompletion, xk::MA_Public)
    XK_METHOD(SetScriptingCallback, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(IsDone_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::IsDone_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&)", int32_t(const ReadbackRequest*))
    XK_INTERNAL_CALL(HasError_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::HasError_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&)", int32_t(const ReadbackRequest*))
    XK_INTERNAL_CALL(GetLayerCount_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::GetLayerCount_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&)", int32_t(const ReadbackRequest*))
    XK_INTERNAL_CALL(GetLayerDataSize_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::GetLayerDataSize_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&)", int32_t(const ReadbackRequest*))
    XK_INTERNAL_CALL(WaitForCompletion_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::WaitForCompletion_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&)", void(const ReadbackRequest*))
    XK_INTERNAL_CALL(GetDataRaw_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::GetDataRaw_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&,System.Int32)", void*(const ReadbackRequest*, int32_t))
    XK_INTERNAL_CALL(SetScriptingCallback_Injected, "KolviEngine.Rendering.AsyncGPUReadbackRequest::SetScriptingCallback_Injected(KolviEngine.Rendering.AsyncGPUReadbackRequest&,System.Action`1<KolviEngine.Rendering.AsyncGPUReadbackRequest>)",
                     void(const ReadbackRequest*, Ref<ReadbackCallback>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rendering::AsyncGPUReadback, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "AsyncGPUReadback", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Request, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Request_Internal_Texture_1_Injected, "KolviEngine.Rendering.AsyncGPUReadback::Request_Internal_Texture_1_Injected(KolviEngine.Texture,System.Int32,KolviEngine.Rendering.AsyncGPUReadbackRequest&)",
                     void(Ref<KolviEngine::Texture>, int32_t, ReadbackRequest*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Rendering
{
    // Asks the engine on each call and stores nothing, so copies holding the same m_Ptr and
    // m_Version ask about the same read-back.
    bool AsyncGPUReadbackRequest::IsDone() const
    {
        // The internal call is declared with an int32_t result, so the test against 0 makes it a
        // bool.
        return XK_CALL(IsDone_Injected)(this) != 0;
    }

    bool AsyncGPUReadbackRequest::HasError() const
    {
        return XK_CALL(HasError_Injected)(this) != 0;
    }

    // Also the exclusive upper limit for layer indices in CheckDataReady.
    int32_t AsyncGPUReadbackRequest::GetLayerCount() const
    {
        return XK_CALL(GetLayerCount_Injected)(this);
    }

    // A size in bytes. GetData divides it by sizeof(T) and drops the remainder: 10 bytes seen as a
    // 4-byte T give 2 elements.
    int32_t AsyncGPUReadbackRequest::GetLayerDataSize() const
    {
        return XK_CALL(GetLayerDataSize_Injected)(this);
    }

    void AsyncGPUReadbackRequest::WaitForCompletion() const
    {
        XK_CALL(WaitForCompletion_Injected)(this);
    }

    // Passes the index on without looking at the request's state; GetData calls CheckDataReady
    // first for that reason.
    void* AsyncGPUReadbackRequest::GetDataRaw(int32_t layer) const
    {
        return XK_CALL(GetDataRaw_Injected)(this, layer);
    }

    // Can be const because the callback is handed to the engine and neither field of the request
    // changes.
    void AsyncGPUReadbackRequest::SetScriptingCallback(Ref<ReadbackCallback> callback) const
    {
        XK_CALL(SetScriptingCallback_Injected)(this, callback);
    }

    void AsyncGPUReadbackRequest::CheckDataReady(int32_t layer) const
    {
        // Completion is tested first, so HasError is asked only about a finished request. Pending
        // and failed requests raise the same exception.
        if (!IsDone() || HasError())
            xk::Throw(xk::New<System::InvalidOperationException>(u"Cannot access the data as it is not available"_s));
        // Read once so that the test and the message use the same count. With 6 layers, 0 to 5
        // pass and 6 reports "6 / 6"; with 0 layers no index passes.
        const int32_t layers = GetLayerCount();
        if (layer < 0 || layer >= layers)
            xk::Throw(xk::New<System::ArgumentException>(
                xk::Format(u"Layer index is out of range {0} / {1}"_s, layer, layers)));
    }

    AsyncGPUReadbackRequest AsyncGPUReadback::Request(Ref<Texture> src, int32_t mipIndex,
                                                      Ref<ReadbackCallback> callback)
    {
        // The engine writes m_Ptr and m_Version through the address passed in the next call.
        AsyncGPUReadbackRequest request;
        XK_CALL(Request_Internal_Texture_1_Injected)(src, mipIndex, &request);
        // Must follow the call above, which gives the request its identity. For a request that has
        // already finished, the callback can run before the caller receives the return value.
        SetUpScriptingRequest(request, callback);
        return request;
    }

    // Takes the request by value; the copy names the same engine request, so the callback also
    // serves the caller's copy.
    void AsyncGPUReadback::SetUpScriptingRequest(AsyncGPUReadbackRequest request, Ref<ReadbackCallback> callback)
    {
        request.SetScriptingCallback(callback);
    }
} // namespace KolviEngine::Rendering

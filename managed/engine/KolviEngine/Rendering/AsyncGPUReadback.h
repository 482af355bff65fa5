#pragma once
// KolviEngine.Rendering.AsyncGPUReadback and AsyncGPUReadbackRequest: copying a texture's
// pixels from the GPU without stalling the frame. A request is a small value (the engine's
// request node and a version) that can be copied freely and is polled, or given a callback
// that the engine calls once on the main thread when the data has arrived (or at once for
// a request that is already finished). A request whose node the engine has reused reads as
// done with an error. The data stays owned by the request: GetData views it without a copy
// and is valid until the engine recycles the request, one frame after it completed.
// Main thread.

#include "KolviEngine/NativeArray.h"
#include "xk/actions.h"
#include "xk/object.h"

namespace KolviEngine
{
    class Texture;
}

namespace KolviEngine::Rendering
{
    using xk::Ref;

    struct AsyncGPUReadbackRequest
    {
        XK_STRUCT(AsyncGPUReadbackRequest)
        void* m_Ptr = nullptr;
        int32_t m_Version = 0;

        bool IsDone() const;
        bool HasError() const;
        int32_t GetLayerCount() const;
        int32_t GetLayerDataSize() const;
        void* GetDataRaw(int32_t layer) const;
        // Blocks until the data has arrived or the read-back failed (at once when it is not
        // pending); the data stays as long as for a request that completed by itself.
        void WaitForCompletion() const;
        void SetScriptingCallback(Ref<System::Action1<AsyncGPUReadbackRequest>> callback) const;

        // The layer's bytes seen as T: InvalidOperationException while pending or after an
        // error, ArgumentException for a layer outside 0 .. GetLayerCount() - 1.
        template <class T> Kolvi::Collections::NativeArray<T> GetData(int32_t layer = 0) const
        {
            CheckDataReady(layer);
            const int32_t length = sizeof(T) == 0 ? 0 : GetLayerDataSize() / int32_t(sizeof(T));
            return Kolvi::Collections::NativeArray<T>::NativeArrayOverMemory(GetDataRaw(layer), length,
                                                                             Kolvi::Collections::Allocator::None);
        }

      private:
        void CheckDataReady(int32_t layer) const;
    };

    class AsyncGPUReadback : public System::Object
    {
        XK_CLASS(AsyncGPUReadback, System::Object)
      public:
        // A read-back of one mip level of src; a null src raises ArgumentNullException "src".
        // The callback (may be null) is attached as SetScriptingCallback does.
        static AsyncGPUReadbackRequest Request(Ref<Texture> src, int32_t mipIndex,
                                               Ref<System::Action1<AsyncGPUReadbackRequest>> callback);

      private:
        static void SetUpScriptingRequest(AsyncGPUReadbackRequest request,
                                          Ref<System::Action1<AsyncGPUReadbackRequest>> callback);
    };
} // namespace KolviEngine::Rendering

#pragma once
// KolviEngine.ComputeBuffer: a GPU buffer of `count` elements of `stride` bytes that compute
// kernels read and write, and that indirect draws and dispatches take their arguments from.
// The first field after the header points to the engine's buffer; Release (or Dispose, or the
// finalizer) gives it back. A released buffer is not valid: SetData and GetData then raise
// NullReferenceException. Main thread (the finalizer hands its buffer to the main thread).

#include "xk/array.h"
#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;

    enum class ComputeBufferType : int32_t
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        Constant = 8,
        Structured = 16,
        IndirectArguments = 256,
    };

    class ComputeBuffer : public System::Object
    {
        XK_CLASS(ComputeBuffer, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor(int32_t count, int32_t stride);
        void ctor(int32_t count, int32_t stride, ComputeBufferType type);
        void Finalize() override;
        void Dispose();
        void Release();
        bool IsValid();

        int32_t get_count();
        int32_t get_stride();

        // Elements are 4 bytes: the array's elements fill the buffer from its start.
        void SetData(Ref<xk::Array<int32_t>> data);
        void SetData(Ref<xk::Array<float>> data);
        void GetData(Ref<xk::Array<int32_t>> data);
        void GetData(Ref<xk::Array<float>> data);
        // The hidden counter of an Append or Counter buffer (others have none: nothing happens).
        void SetCounterValue(uint32_t counterValue);

      private:
        void* Native();
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::ComputeBufferType)

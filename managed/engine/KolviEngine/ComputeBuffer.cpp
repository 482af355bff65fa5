/*
 * Wraps an engine-side compute buffer behind one pointer, m_Ptr, which is also the sole record of
 * whether the buffer is alive. The constructor checks the sizes and stores the pointer the engine
 * returns; Release destroys the buffer and clears the pointer. Dispose and the finalizer both go
 * through Release, so the three can be called in any order and number. Calls that need a live
 * buffer fetch the pointer through Native, which throws once it is null.
 */
#include "KolviEngine/ComputeBuffer.h"

#include "xk/exception.h"
#include "xk/string.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ComputeBufferType, "KolviEngine.CoreModule.dll", "KolviEngine", "ComputeBufferType", xk::TA_Public)
    XK_ENUM_VALUE(Default) XK_ENUM_VALUE(Raw) XK_ENUM_VALUE(Append) XK_ENUM_VALUE(Counter) XK_ENUM_VALUE(Constant)
    XK_ENUM_VALUE(Structured) XK_ENUM_VALUE(IndirectArguments)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ComputeBuffer, "KolviEngine.CoreModule.dll", "KolviEngine", "ComputeBuffer", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR_SIG(void(int32_t, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, KolviEngine::ComputeBufferType))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(Release, xk::MA_Public)
    XK_METHOD(IsValid, xk::MA_Public)
    XK_METHOD(get_count, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stride, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(SetData, void(Ref<xk::Array<int32_t>>), xk::MA_Public)
    XK_METHOD_SIG(SetData, void(Ref<xk::Array<float>>), xk::MA_Public)
    XK_METHOD_SIG(GetData, void(Ref<xk::Array<int32_t>>), xk::MA_Public)
    XK_METHOD_SIG(GetData, void(Ref<xk::Array<float>>), xk::MA_Public)
    XK_METHOD(SetCounterValue, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InitBuffer, "KolviEngine.ComputeBuffer::InitBuffer(System.Int32,System.Int32,KolviEngine.ComputeBufferType)", void*(int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(DestroyBuffer, "KolviEngine.ComputeBuffer::DestroyBuffer(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(GetCount, "KolviEngine.ComputeBuffer::GetCount(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(GetStride, "KolviEngine.ComputeBuffer::GetStride(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(InternalSetData, "KolviEngine.ComputeBuffer::InternalSetData(System.IntPtr,System.Array,System.Int32,System.Int32)", void(void*, Ref<System::Array>, int32_t, int32_t))
    XK_INTERNAL_CALL(SetCounterValueImpl, "KolviEngine.ComputeBuffer::SetCounterValueImpl(System.IntPtr,System.UInt32)", void(void*, uint32_t))
    XK_INTERNAL_CALL(InternalGetData, "KolviEngine.ComputeBuffer::InternalGetData(System.IntPtr,System.Array,System.Int32,System.Int32)", void(void*, Ref<System::Array>, int32_t, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    void ComputeBuffer::ctor(int32_t count, int32_t stride)
    {
        ctor(count, stride, ComputeBufferType::Default);
    }

    // Both sizes are checked before the engine is called, and zero is refused as well as negative
    // values. When a check throws, m_Ptr is still null, so a later Release has nothing to destroy.
    void ComputeBuffer::ctor(int32_t count, int32_t stride, ComputeBufferType type)
    {
        if (count <= 0)
            xk::Throw(xk::New<System::ArgumentException>(
                xk::NewStringUtf8("Attempting to create a zero length compute buffer"), xk::NewStringUtf8("count")));
        if (stride <= 0)
            xk::Throw(xk::New<System::ArgumentException>(
                xk::NewStringUtf8("Attempting to create a compute buffer with a negative or null stride"),
                xk::NewStringUtf8("stride")));
        // From here this object owns the engine buffer and must give it back through Release.
        m_Ptr = XK_CALL(InitBuffer)(count, stride, int32_t(type));
    }

    // Has no effect on a buffer that was already released by hand, because Release finds a null
    // pointer.
    void ComputeBuffer::Finalize()
    {
        Release();
    }

    void ComputeBuffer::Dispose()
    {
        Release();
    }

    // Clearing the pointer after the destroy call is what makes a second call harmless; without
    // it, Dispose followed by the finalizer would destroy the same buffer twice.
    void ComputeBuffer::Release()
    {
        if (m_Ptr != nullptr)
            XK_CALL(DestroyBuffer)(m_Ptr);
        m_Ptr = nullptr;
    }

    // Tests the stored pointer without asking the engine, so it can be called on a released buffer
    // and does not throw.
    bool ComputeBuffer::IsValid()
    {
        return m_Ptr != nullptr;
    }

    // Gate for the calls that hand the pointer to the engine: a released buffer raises
    // NullReferenceException here, so the engine is not given a null pointer.
    void* ComputeBuffer::Native()
    {
        if (m_Ptr == nullptr)
            xk::Throw(xk::New<System::NullReferenceException>());
        return m_Ptr;
    }

    // The count is read from the engine on each call rather than kept here, so it cannot be read
    // after Release.
    int32_t ComputeBuffer::get_count()
    {
        return XK_CALL(GetCount)(Native());
    }

    void ComputeBuffer::SetCounterValue(uint32_t counterValue)
    {
        XK_CALL(SetCounterValueImpl)(Native(), counterValue);
    }

    int32_t ComputeBuffer::get_stride()
    {
        return XK_CALL(GetStride)(Native());
    }

    namespace
    {
        // Raises ArgumentNullException naming "data" for a null array, and otherwise passes the
        // same array on as the untyped System::Array that the internal calls take. No elements are
        // copied here.
        template <class T> Ref<System::Array> ComputeDataArray(const Ref<xk::Array<T>>& data)
        {
            if (data.raw() == nullptr)
                xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8("data")));
            return Ref<System::Array>(data);
        }
    } // namespace

    // The length counts array elements of 4 bytes, not buffer elements of get_stride bytes. An
    // array of 40 ints is 160 bytes, which is 10 elements of a buffer with stride 16.
    void ComputeBuffer::SetData(Ref<xk::Array<int32_t>> data)
    {
        XK_CALL(InternalSetData)(Native(), ComputeDataArray(data), data->get_Length(), 4);
    }

    void ComputeBuffer::SetData(Ref<xk::Array<float>> data)
    {
        XK_CALL(InternalSetData)(Native(), ComputeDataArray(data), data->get_Length(), 4);
    }

    // The internal call returns nothing; the values arrive in the caller's array, which must
    // therefore be allocated beforehand. Its length sets how much is asked for: 16 ints ask for 64
    // bytes.
    void ComputeBuffer::GetData(Ref<xk::Array<int32_t>> data)
    {
        XK_CALL(InternalGetData)(Native(), ComputeDataArray(data), data->get_Length(), 4);
    }

    void ComputeBuffer::GetData(Ref<xk::Array<float>> data)
    {
        XK_CALL(InternalGetData)(Native(), ComputeDataArray(data), data->get_Length(), 4);
    }
} // namespace KolviEngine

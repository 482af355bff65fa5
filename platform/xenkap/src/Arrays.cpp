// System.Array helpers.
#include "Records.h"

#include "xk/array.h"

#include <cstring>

namespace System
{
    // A class record whose rank is 0 still reports one dimension, so callers get a rank of at
    // least 1.
    int32_t Array::get_Rank() const
    {
        return klass_->rank > 0 ? klass_->rank : 1;
    }

    void Array::Copy(Ref<Array> source, int32_t sourceIndex, Ref<Array> destination, int32_t destinationIndex,
                     int32_t length)
    {
        if (!source.raw())
            xk::ThrowArgumentNull("sourceArray");
        if (!destination.raw())
            xk::ThrowArgumentNull("destinationArray");
        if (length < 0)
            xk::ThrowArgumentOutOfRange("length");
        if (sourceIndex < 0)
            xk::ThrowArgumentOutOfRange("sourceIndex");
        if (destinationIndex < 0)
            xk::ThrowArgumentOutOfRange("destinationIndex");
        // The sum is taken in 64 bits: index 2147483647 plus length 1 gives 2147483648 and is
        // refused, where a 32-bit sum would overflow.
        if (int64_t(sourceIndex) + length > int64_t(source->length_))
            xk::ThrowArgument("length");
        if (int64_t(destinationIndex) + length > int64_t(destination->length_))
            xk::ThrowArgument("length");
        xk::ClassInfo* se = source->klass_->elementClass;
        xk::ClassInfo* de = destination->klass_->elementClass;
        // Value-type elements are copied only between identical element classes; nothing is
        // widened or boxed.
        if (se != de && (se->valueType || de->valueType))
            xk::Raise(xk::New<System::ArrayTypeMismatchException>().get());
        // The whole range is checked before anything is written, so a failed cast leaves the
        // destination unchanged. Null elements fit any reference class.
        if (se != de && !se->valueType)
        {
            // Reference arrays of different classes: every element must fit.
            auto** src = static_cast<void**>(source->elements());
            for (int32_t i = 0; i < length; ++i)
            {
                void* e = src[sourceIndex + i];
                if (e && !xk::ClassIsSubclassOf(xk::ToObject(e)->klass_, de))
                    xk::ThrowInvalidCast();
            }
        }
        // Here the element classes are equal or both are reference classes, so the source's
        // element size serves both sides.
        size_t size = se->elementSize;
        // Source and destination may be the same array with overlapping ranges, such as moving
        // elements 0 to 2 to index 1, which memcpy does not allow.
        std::memmove(static_cast<char*>(destination->elements()) + size_t(destinationIndex) * size,
                     static_cast<char*>(source->elements()) + size_t(sourceIndex) * size, size_t(length) * size);
    }

    void Array::Clear(Ref<Array> array, int32_t index, int32_t length)
    {
        if (!array.raw())
            xk::ThrowArgumentNull("array");
        // Unlike Copy, a bad index, length or range raises a single exception type here.
        if (index < 0 || length < 0 || int64_t(index) + length > int64_t(array->length_))
            xk::Raise(xk::New<System::IndexOutOfRangeException>().get());
        size_t size = array->klass_->elementClass->elementSize;
        std::memset(static_cast<char*>(array->elements()) + size_t(index) * size, 0, size_t(length) * size);
    }
} // namespace System

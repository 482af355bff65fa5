#pragma once
// The shared pieces of internal-call bindings: argument holders, the string marshaller,
// array views and output-array marshallers, the not-null checks and the exception slot.
//
// Shape of a binding (written by hand, one function per internal call):
//
//   ResultT Class_Method(ScriptingObjectPtr self_, ScriptingStringPtr name_)
//   {
//       Marshalling::ExceptionSlot exception;
//       ResultT result{};
//       {
//           ScriptingReferenceWrapper self(self_);            // 1. holders
//           Marshalling::StringMarshaller name(name_);
//           Engine* engine = Marshalling::GetThisOrSetException<Engine>(self, exception);   // 2. checks
//           if (!exception)
//               result = engine->Do(name.Get(), &exception.slot);   // 3-5. convert, call
//       }                                                         // 6. temporaries released
//       exception.RaiseIfSet();                                   // 7. raise, or return
//       return result;
//   }
//
// so that strings and arrays are freed before a managed exception is raised. The
// checks that raise at once (GetNativeObjectNotNull) are used only where the binding holds
// no temporary yet, or where unwinding releases them (holders and marshallers are owners).
//
// Threads: the managed caller's, normally the main thread. Holders keep managed objects on
// the stack, where the collector sees them.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstring>
#include <vector>

class Object;

namespace Marshalling
{
    // A created, not yet raised, managed exception.
    struct ExceptionSlot
    {
        ScriptingExceptionPtr slot = nullptr;
        explicit operator bool() const { return slot != nullptr; }
        ScriptingExceptionPtr* operator&() { return &slot; }
        // Raises the exception held (does not return then).
        void RaiseIfSet() const;
    };

    ScriptingExceptionPtr CreateNoElementClassException();

    // A string argument, converted to UTF-8 once, when first asked (a null string gives an
    // empty text).
    class StringMarshaller
    {
      public:
        explicit StringMarshaller(ScriptingStringPtr managed) : m_Managed(managed) {}
        StringMarshaller(const StringMarshaller&) = delete;
        StringMarshaller& operator=(const StringMarshaller&) = delete;

        void EnsureConverted();
        const core::string& Get()
        {
            EnsureConverted();
            return m_Text;
        }
        bool IsNull() const { return m_Managed.Load() == nullptr; }
        // Frees the engine string now (the binding raises next).
        void Release() { m_Text = core::string(kMemString); }

      private:
        bool m_Converted = false;
        core::string m_Text{kMemString};
        ScriptingReferenceWrapper m_Managed;
    };

    // The elements of a managed array as a dynamic_array that does not own them (nothing is
    // copied or freed). A null or empty array gives an empty view.
    template <class T> dynamic_array<T> ArrayView(ScriptingArrayPtr array)
    {
        const int32_t length = ScriptingArrayLength(array);
        if (length <= 0)
            return dynamic_array<T>(kMemDynamicArray);
        return dynamic_array<T>(static_cast<T*>(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(T)))), size_t(length),
                                kMemDynamicArray);
    }

    // An output array of blittable elements: the engine writes into a temporary array that
    // starts as a view over the managed elements; a moved or grown result is copied back
    // (as far as the managed array reaches) when the marshaller goes, and the temporary is
    // freed.
    template <class T> class OutArrayMarshaller
    {
      public:
        // A missing element class fills the slot with ArgumentException "Cannot unmarshal.
        // No scripting class type for element!" (nothing is copied back then).
        OutArrayMarshaller(ScriptingArrayPtr managed, ScriptingClassPtr elementClass, ExceptionSlot& exception)
            : m_Managed(managed), m_ElementClass(elementClass)
        {
            m_Temporary = KOLVI_NEW(dynamic_array<T>, kMemTempAlloc)(ArrayView<T>(managed));
            if (elementClass == nullptr && !exception)
                exception.slot = CreateNoElementClassException();
        }
        ~OutArrayMarshaller()
        {
            CopyBack();
            KOLVI_DELETE(m_Temporary, kMemTempAlloc);
        }
        OutArrayMarshaller(const OutArrayMarshaller&) = delete;
        OutArrayMarshaller& operator=(const OutArrayMarshaller&) = delete;

        dynamic_array<T>& Get() { return *m_Temporary; }

      private:
        void CopyBack()
        {
            ScriptingArrayPtr managed = m_Managed.Load();
            if (m_ElementClass == nullptr || managed == nullptr || m_Temporary->empty() ||
                m_Temporary->owns_data() == false)
                return;
            const size_t count = std::min<size_t>(m_Temporary->size(), size_t(ScriptingArrayLength(managed)));
            std::memcpy(ScriptingArrayElementPtr(managed, 0, int32_t(sizeof(T))), m_Temporary->data(),
                        count * sizeof(T));
        }

        ScriptingReferenceWrapper m_Managed;
        ScriptingClassPtr m_ElementClass;
        dynamic_array<T>* m_Temporary = nullptr;
    };

    ScriptingExceptionPtr CreateNullReferenceExceptionForWrapper(ScriptingObjectPtr wrapper);

    // The engine object behind a wrapper, null for a null wrapper or a destroyed object.
    Object* GetNativeObject(ScriptingObjectPtr wrapper);
    // As above, raising NullReferenceException (empty message) for null.
    Object* GetNativeObjectNotNull(ScriptingObjectPtr wrapper);
    template <class T> T* GetNativeObjectNotNull(ScriptingObjectPtr wrapper)
    {
        return static_cast<T*>(GetNativeObjectNotNull(wrapper));
    }
    // The instance of an engine-object method: null fills the slot with
    // NullReferenceException (empty message).
    template <class T> T* GetThisOrSetException(const ScriptingReferenceWrapper& self, ExceptionSlot& exception)
    {
        Object* object = GetNativeObject(self.Load());
        if (object == nullptr)
            exception.slot = CreateNullReferenceExceptionForWrapper(self.Load());
        return static_cast<T*>(object);
    }
    // The native peer of a pointer-holding class (its first field); a null object or a
    // zero peer fills the slot with ArgumentNullException for `parameterName`.
    void* GetPeerOrSetException(ScriptingObjectPtr object, const char* parameterName, ExceptionSlot& exception);

    // A new managed array of `elementClass` with the wrappers of `objects` in order (null
    // entries stay null); a missing class raises ArgumentException "Cannot unmarshal. No
    // scripting class type for element!".
    ScriptingArrayPtr ObjectsToManagedArray(ScriptingClassPtr elementClass, const std::vector<Object*>& objects);
    // A null element gives an empty string; the vector keeps the array's length.
    std::vector<core::string> StringArrayToVector(ScriptingArrayPtr array);
    // A new managed string array; a missing string class raises ArgumentException
    // "Cannot unmarshal. No scripting class type for element!".
    ScriptingArrayPtr VectorToStringArray(const std::vector<core::string>& strings);
} // namespace Marshalling

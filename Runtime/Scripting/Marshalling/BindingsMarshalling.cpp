#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace Marshalling
{
    void ExceptionSlot::RaiseIfSet() const
    {
        if (slot != nullptr)
            Scripting::RaiseManagedException(slot);
    }

    void StringMarshaller::EnsureConverted()
    {
        if (m_Converted || m_Managed.Load() == nullptr)
            return;
        m_Converted = true;
        m_Text = ScriptingStringRefToCoreString(m_Managed);
    }

    ScriptingExceptionPtr CreateNoElementClassException()
    {
        return Scripting::CreateArgumentException("Cannot unmarshal. No scripting class type for element!");
    }

    ScriptingExceptionPtr CreateNullReferenceExceptionForWrapper(ScriptingObjectPtr)
    {
        return Scripting::CreateNullReferenceException();
    }

    Object* GetNativeObject(ScriptingObjectPtr wrapper)
    {
        return Scripting::GetEngineObjectFromWrapper(wrapper);
    }

    Object* GetNativeObjectNotNull(ScriptingObjectPtr wrapper)
    {
        Object* object = Scripting::GetEngineObjectFromWrapper(wrapper);
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return object;
    }

    void* GetPeerOrSetException(ScriptingObjectPtr object, const char* parameterName, ExceptionSlot& exception)
    {
        void* peer = ScriptingObjectGetCachedPtr(object);
        if (peer == nullptr && !exception)
            exception.slot = Scripting::CreateArgumentNullException(parameterName);
        return peer;
    }

    ScriptingArrayPtr ObjectsToManagedArray(ScriptingClassPtr elementClass, const std::vector<Object*>& objects)
    {
        if (elementClass == nullptr)
            Scripting::RaiseManagedException(CreateNoElementClassException());
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(void*), int64_t(objects.size()));
        for (size_t i = 0; array != nullptr && i < objects.size(); ++i)
            ScriptingArraySetRef(array, int32_t(i), Scripting::GetManagedWrapperForObject(objects[i]));
        return array;
    }

    std::vector<core::string> StringArrayToVector(ScriptingArrayPtr array)
    {
        std::vector<core::string> strings;
        const int32_t length = ScriptingArrayLength(array);
        strings.reserve(size_t(length > 0 ? length : 0));
        for (int32_t i = 0; i < length; ++i)
        {
            StringMarshaller element(*ScriptingArrayElementPtrRef(array, i));
            strings.push_back(element.Get());
        }
        return strings;
    }

    ScriptingArrayPtr VectorToStringArray(const std::vector<core::string>& strings)
    {
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common == nullptr || common->string == nullptr)
            Scripting::RaiseManagedException(CreateNoElementClassException());
        ScriptingArrayPtr array = ScriptingArrayNew(common->string, 8, int64_t(strings.size()));
        for (size_t i = 0; i < strings.size(); ++i)
            ScriptingArraySetRef(array, int32_t(i), ScriptingStringNewLength(strings[i].c_str(), strings[i].size()));
        return array;
    }
} // namespace Marshalling

// MonoBehaviour's side of engine messages (the message handler's dispatch
// functions for script classes), and the internal calls of messages and object
// queries from scripts.
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourMessageArguments.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <vector>

namespace
{
    // The table holds at most one row per data type, because SetMessageArgumentConverter
    // overwrites an existing row instead of adding a second.
    struct ArgumentConverter
    {
        const Kolvi::Type* dataType;
        MessageArgumentConverter convert;
    };

    // Built on the first call, so a module that installs its converter during static
    // initialisation still finds a constructed vector.
    std::vector<ArgumentConverter>& Converters()
    {
        static std::vector<ArgumentConverter> s_Converters;
        return s_Converters;
    }

    // Types are compared by pointer, so a converter for a base type is not found for a type
    // derived from it. Null makes DispatchMessage go on to its other argument kinds.
    MessageArgumentConverter FindConverter(const Kolvi::Type* dataType)
    {
        for (const ArgumentConverter& entry : Converters())
            if (entry.dataType == dataType)
                return entry.convert;
        return nullptr;
    }

    const Kolvi::Type* PseudoType(int32_t persistentTypeID)
    {
        return Kolvi::Type::FindTypeByPersistentTypeID(persistentTypeID);
    }
} // namespace

// Adds, replaces or removes in one call. With rows for A and B, a null converter for A leaves only
// B, a new converter for B overwrites its row, and null for an unlisted C changes nothing.
void SetMessageArgumentConverter(const Kolvi::Type* dataType, MessageArgumentConverter converter)
{
    if (dataType == nullptr)
        return;
    std::vector<ArgumentConverter>& converters = Converters();
    for (size_t i = 0; i < converters.size(); ++i)
        if (converters[i].dataType == dataType)
        {
            if (converter == nullptr)
                converters.erase(converters.begin() + i);
            else
                converters[i].convert = converter;
            // Leaving right after the erase matters: the rows behind it have moved down by one,
            // and with one row per type there is nothing further to find.
            return;
        }
    if (converter != nullptr)
        converters.push_back(ArgumentConverter{dataType, converter});
}

// Neither the enabled state nor the state machine test of DispatchMessage is made here, so true
// means that the script has a method for the message, not that it will be called.
bool MonoBehaviour::CanHandleMessage(void* receiver, int32_t messageID)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    // Engine messages follow the fixed methods in the cache: message ID 0 is at slot
    // kMessageFixedCount and ID 5 five slots later. DispatchMessage and GetSupportedMessages rely
    // on the same offset.
    return behaviour->GetInstance() != nullptr && behaviour->m_ScriptCache != nullptr &&
           behaviour->m_ScriptCache->GetMethod(kMessageFixedCount + messageID) != nullptr;
}

// Turns the message's native data into at most one script argument, calls the method and starts a
// coroutine if the call yields one. The early returns drop the message silently, except for a
// parameter mismatch, which logs an error.
void MonoBehaviour::DispatchMessage(void* receiver, int32_t messageID, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    MonoScriptCache* cache = behaviour->m_ScriptCache;
    if (cache == nullptr || cache->IsStateMachineBehaviour() || behaviour->GetInstance() == nullptr)
        return;
    ScriptingMethodPtr method = cache->GetMethod(kMessageFixedCount + messageID);
    if (method == nullptr)
        return;
    const MessageIdentifier* message = MessageIdentifier::GetMessageIdentifierByID(messageID);
    // An identifier that is not found does not stop the call; only a known message with this
    // option is held back from a disabled behaviour.
    if (message != nullptr && message->HasOption(MessageIdentifier::kDontSendToDisabled) && !behaviour->GetEnabled())
        return;

    ScriptingInvocation invocation(behaviour->GetInstance(), method);
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    const Kolvi::Type* dataType = data.GetType();
    // The order of these tests decides which rule wins. Int, float and bool are settled before the
    // converter table is asked, so a converter for them would have no effect, while a converter
    // beats both the managed-object case and the wrapper fallback. A message without a data type
    // adds no argument.
    if (dataType == nullptr)
    {
    }
    else if (dataType == PseudoType(kPersistentTypeID_Int))
        invocation.Arguments().AddInt(data.GetData<int>());
    else if (dataType == PseudoType(kPersistentTypeID_Float))
        invocation.Arguments().AddFloat(data.GetData<float>());
    else if (dataType == PseudoType(kPersistentTypeID_Bool))
        invocation.Arguments().AddBoolean(data.GetData<intptr_t>() != 0);
    else if (MessageArgumentConverter convert = FindConverter(dataType))
        invocation.Arguments().AddObject(convert(data));
    else if (dataType == Scripting::GetManagedObjectMessageDataType())
    {
        // This data is already a managed object, so it needs a check and no conversion. Only the
        // first parameter is compared; a null argument or a method without parameters skips the
        // check.
        ScriptingObjectPtr argument = data.GetData<ScriptingObjectPtr>();
        if (argument != nullptr && ScriptingMethodGetParamCount(method) >= 1)
        {
            ScriptingTypePtr parameterType = ScriptingMethodGetParamType(method, 0);
            ScriptingClassPtr parameterClass = parameterType ? ScriptingTypeToClass(parameterType) : nullptr;
            ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
            // An argument of a class derived from the parameter's class passes. A string sent to a
            // method that expects some unrelated class is reported, and the method is not called.
            if (parameterClass != nullptr && !ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            {
                core::string text(kMemString);
                text.append(ScriptingMethodGetName(method));
                text.append(" couldn't be called because the expected parameter ");
                text.append(ScriptingClassGetName(parameterClass));
                text.append(" doesn't match ");
                text.append(ScriptingClassGetName(argumentClass));
                text.append(".");
                ErrorStringObject(text.c_str(), behaviour->GetInstanceID());
                return;
            }
        }
        invocation.Arguments().AddObject(argument);
    }
    else
        invocation.Arguments().AddObject(Scripting::GetManagedWrapperForObject(data.GetData<Object*>()));

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, false);
    // The script may have destroyed its own object during the call, so the instance is tested
    // again before a coroutine is attached to it.
    if (result != nullptr && exception == nullptr && behaviour->IsInstanceAlive())
        behaviour->StartCoroutineIfEnumerator(result, method);
}

// Builds the bit set of notification messages this script has methods for. Methods for messages
// with mask bits 0 and 3, for example, give 1 | 8 = 9.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    uint32_t mask = 0;
    const int32_t count = MessageIdentifier::GetMessageCount();
    for (int32_t id = 0; id < count; ++id)
    {
        const MessageIdentifier* message = MessageIdentifier::GetMessageIdentifierByID(id);
        // A negative mask bit means the message has no place in the mask, and shifting by it would
        // be undefined. The mask is 32 bits wide, so a mask bit has to stay below 32.
        if (message == nullptr || !message->HasOption(MessageIdentifier::kSendToScripts) ||
            !message->HasOption(MessageIdentifier::kUseNotificationManager) || message->maskBit < 0)
            continue;
        if (m_ScriptCache->GetMethod(kMessageFixedCount + id) != nullptr)
            mask |= 1u << message->maskBit;
    }
    return mask;
}

// Returns the new coroutine, or null when nothing was started. Classes are compared by identity,
// so a return type that merely implements the enumerator interface does not count.
Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(ScriptingObjectPtr result, ScriptingMethodPtr method)
{
    // The declared return class decides, not the returned object's: a method typed to return
    // an object hands back whatever it likes, and nothing runs it step by step.
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    if (result == nullptr || common == nullptr || common->iEnumerator == nullptr || returnType == nullptr ||
        ScriptingTypeToClass(returnType) != common->iEnumerator)
        return nullptr;
    Coroutine* coroutine = nullptr;
    CreateCoroutine(result, method, &coroutine);
    return coroutine;
}

void MonoBehaviour::SetScriptClassWithInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    BindScriptInstance(klass, instance);
}

// ---- internal calls --------------------------------------------------------------------

namespace
{
    // Registered below for both GameObject and Component, so self may be the wrapper of either.
    int32_t GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                   int32_t options)
    {
        return Scripting::SendMessageFromManaged(self, name, value, options) ? 1 : 0;
    }

    int32_t Component_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
                                       int32_t options)
    {
        return Scripting::BroadcastMessageFromManaged(self, name, value, options) ? 1 : 0;
    }

    // Works from the instance ID and not from a native pointer, unlike Object_DestroyImmediate,
    // which resolves the native object first.
    void Object_Destroy(ScriptingObjectPtr object, float delay)
    {
        Scripting::DestroyObjectFromScript(Scripting::GetInstanceIDFromManagedWrapper(object), delay);
    }

    // A null or destroyed object is nothing to destroy.
    void Object_DestroyImmediate(ScriptingObjectPtr object, int32_t allowDestroyingAssets)
    {
        Object* native = Scripting::GetEngineObjectFromWrapper(object);
        if (native == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        Scripting::DestroyObjectFromScriptImmediate(native, allowDestroyingAssets != 0, &exception);
    }

    // Limited to active scene objects; Resources_FindObjectsOfTypeAll runs the same search with
    // kFindAnything.
    ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type)
    {
        return Scripting::FindAllObjectsOfType(type, Scripting::kFindActiveSceneObjects);
    }

    ScriptingArrayPtr Resources_FindObjectsOfTypeAll(ScriptingObjectPtr type)
    {
        return Scripting::FindAllObjectsOfType(type, Scripting::kFindAnything);
    }

    ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type, int32_t resetAndAwake)
    {
        return Scripting::CreateScriptableObjectInstanceFromType(type, resetAndAwake != 0);
    }

    void ScriptableObject_CreateScriptableObject(ScriptingObjectPtr self)
    {
        Scripting::CreateScriptableObject(self);
    }

    void MonoBehaviour_set_useGUILayout(ScriptingObjectPtr self, int32_t value)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Scripting::GetEngineObjectFromWrapper(self));
        // The raise has to leave this function, because the next statement uses the pointer
        // without another test.
        if (behaviour == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        behaviour->SetUseGUILayout(value != 0);
    }

    // The name string is the link between a script's declaration and its function here, so
    // renaming either side means changing both. Parameter lists must agree too; nothing in this
    // function compares them.
    void RegisterMessageInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.GameObject::SendMessage", &GameObject_SendMessage);
        Scripting::RegisterInternalCall("KolviEngine.Component::SendMessage", &GameObject_SendMessage);
        Scripting::RegisterInternalCall("KolviEngine.Component::BroadcastMessage", &Component_BroadcastMessage);
        Scripting::RegisterInternalCall("KolviEngine.Object::Destroy", &Object_Destroy);
        Scripting::RegisterInternalCall("KolviEngine.Object::DestroyImmediate", &Object_DestroyImmediate);
        Scripting::RegisterInternalCall("KolviEngine.Object::FindObjectsOfType", &Object_FindObjectsOfType);
        Scripting::RegisterInternalCall("KolviEngine.Resources::FindObjectsOfTypeAll", &Resources_FindObjectsOfTypeAll);
        Scripting::RegisterInternalCall("KolviEngine.ScriptableObject::CreateScriptableObjectInstanceFromType",
                                        &ScriptableObject_CreateInstanceFromType);
        Scripting::RegisterInternalCall("KolviEngine.ScriptableObject::CreateScriptableObject",
                                        &ScriptableObject_CreateScriptableObject);
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::set_useGUILayout", &MonoBehaviour_set_useGUILayout);
    }
} // namespace

void RegisterMonoBehaviourMessageHandling()
{
    // The guard keeps a repeated call from adding the registrar a second time.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    GetMessageHandler().SetClassDispatchFunctions(TypeOf<MonoBehaviour>(), &MonoBehaviour::DispatchMessage,
                                                  &MonoBehaviour::CanHandleMessage);
    // This only hands the registrar over; its names are bound when a registration pass runs it.
    AddInternalCallRegistrar(&RegisterMessageInternalCalls);
}

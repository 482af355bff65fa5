/*
 * Calls the script method an animation event names on the script components of one game object,
 * turning the event's stored fields into the argument that method accepts. FireEvent walks the
 * components, looks the method up and lends the event the caller's sender and record pointers for
 * the length of each call. AddEventArgument chooses the argument by the parameter's managed class
 * and turns to MakeManagedEvent when the method wants the whole event, so the pointers must be set
 * before the argument is built. Transfer stands apart from this path and handles the serialized
 * fields.
 */
#include "Modules/Animation/AnimationEvent.h"
#include "Modules/Animation/AnimationScriptingClasses.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

// The order of these lines is the order of the fields in a binary stream, so moving one changes
// how existing data reads. The three pointers of the event are left out because they refer to
// records of a running call and mean nothing once stored.
template <class TransferFunction> void AnimationEvent::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(functionName);
    TRANSFER(data);
    TRANSFER(objectReferenceParameter);
    TRANSFER(floatParameter);
    TRANSFER(intParameter);
    TRANSFER(messageOptions);
}

// The body of Transfer is visible in this source file alone, so the instantiations other code
// links against have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(AnimationEvent)

namespace
{
    // Compares namespace and name but not the assembly. A null class matches nothing, so callers
    // can pass the result of a type lookup unchecked.
    bool ClassIs(ScriptingClassPtr klass, const char* ns, const char* name)
    {
        return klass != nullptr && std::strcmp(ScriptingClassGetNamespace(klass), ns) == 0 &&
               std::strcmp(ScriptingClassGetName(klass), name) == 0;
    }

    // A class counts as deriving from itself, so a parameter typed exactly as the base is accepted
    // too. Null on either side gives false, which turns an unknown class into a refusal.
    bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base));
    }

    // The managed class of an engine object: a script component's script class, else the
    // class registered for its native type.
    ScriptingClassPtr ManagedClassOf(Object& object)
    {
        if (MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&object))
            return behaviour->GetScriptClass();
        // Without a scripting manager the class is null, and DerivesFrom then treats the object as
        // fitting no parameter.
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr ? manager->FindClassForNativeType(object.GetType()) : nullptr;
    }

    // Copies raw bytes to the field's offset inside the managed object. The size must be that of
    // the managed field, since nothing here compares the two. A field the class lacks is skipped
    // silently.
    void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const void* value, size_t size)
    {
        if (ScriptingFieldPtr field = ScriptingClassGetField(klass, name))
            std::memcpy(static_cast<uint8_t*>(static_cast<void*>(object)) + ScriptingFieldGetOffset(field), value,
                        size);
    }
    // Same lookup as SetField, but the pointer is stored through ScriptingStoreRef instead of
    // being copied as plain bytes; use this one for fields that hold managed references.
    void SetReferenceField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name,
                           ScriptingObjectPtr value)
    {
        if (ScriptingFieldPtr field = ScriptingClassGetField(klass, name))
            ScriptingStoreRef(reinterpret_cast<void**>(static_cast<uint8_t*>(static_cast<void*>(object)) +
                                                       ScriptingFieldGetOffset(field)),
                              value);
    }

    // The managed AnimatorStateInfo and AnimatorClipInfo the firing's records are laid out as.
    constexpr size_t kManagedStateInfoSize = 36;
    // Both sizes are read in full from the caller's untyped pointers, so a non-null state record
    // must have 36 readable bytes and a clip record 8.
    constexpr size_t kManagedClipInfoSize = 8;

    // A managed AnimationEvent filled from the record (the fields its class has).
    ScriptingObjectPtr MakeManagedEvent(ScriptingClassPtr klass, const AnimationEvent& event)
    {
        // When no object can be created the null travels on as the argument, and the method is
        // still called, with a null event.
        ScriptingObjectPtr managed = ScriptingObjectNew(klass);
        if (managed == nullptr)
            return nullptr;
        SetField(managed, klass, "m_Time", &event.time, 4);
        SetReferenceField(managed, klass, "m_FunctionName",
                          reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.functionName.c_str())));
        SetReferenceField(managed, klass, "m_StringParameter",
                          reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.data.c_str())));
        Object* reference = event.objectReferenceParameter.Dereference();
        SetReferenceField(managed, klass, "m_ObjectReferenceParameter",
                          reference != nullptr ? Scripting::GetManagedWrapperForObject(reference) : nullptr);
        SetField(managed, klass, "m_FloatParameter", &event.floatParameter, 4);
        SetField(managed, klass, "m_IntParameter", &event.intParameter, 4);
        SetField(managed, klass, "m_MessageOptions", &event.messageOptions, 4);
        // The state sender takes precedence: with both a sender and a clip record the source is 1,
        // with a clip record alone 2, with neither 0. A state record by itself does not change it.
        const int32_t source = event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0);
        SetField(managed, klass, "m_Source", &source, 4);
        // Copies: the receiver may keep the event past the firing that owns the records.
        if (event.animatorStateInfo != nullptr)
            SetField(managed, klass, "m_AnimatorStateInfo", event.animatorStateInfo, kManagedStateInfoSize);
        if (event.animatorClipInfo != nullptr)
            SetField(managed, klass, "m_AnimatorClipInfo", event.animatorClipInfo, kManagedClipInfoSize);
        return managed;
    }

    // Adds the event's parameter for the method; false for an unsupported signature.
    bool AddEventArgument(ScriptingInvocation& invocation, ScriptingMethodPtr method, const AnimationEvent& event)
    {
        // The parameter's class decides which field of the event is used; the other fields are
        // ignored. The checks run from exact classes to broader ones, and each accepted case adds
        // exactly one argument.
        const int count = ScriptingMethodGetParamCount(method);
        if (count == 0)
            return true;
        if (count != 1)
            return false;
        ScriptingClassPtr param = ScriptingTypeToClass(ScriptingMethodGetParamType(method, 0));
        if (ClassIs(param, "System", "Single"))
        {
            invocation.Arguments().AddFloat(event.floatParameter);
            return true;
        }
        if (ClassIs(param, "System", "Int32"))
        {
            invocation.Arguments().AddInt(event.intParameter);
            return true;
        }
        if (ClassIs(param, "System", "String"))
        {
            invocation.Arguments().AddString(event.data.c_str());
            return true;
        }
        // The null test matters because the registered class could be null as well, and two nulls
        // would compare equal.
        if (param != nullptr && param == GetAnimationScriptingClasses().animationEvent)
        {
            invocation.Arguments().AddObject(MakeManagedEvent(param, event));
            return true;
        }
        ScriptingClassPtr engineObject = GetCoreScriptingClasses().object;
        if (DerivesFrom(param, engineObject))
        {
            // An empty reference fits every object parameter and arrives as null. A reference that
            // is set must be of the parameter's class or one derived from it. For example, a
            // script component offered to a GameObject parameter fails the test, falls through to
            // the enum check and ends as unsupported.
            Object* reference = event.objectReferenceParameter.Dereference();
            if (reference == nullptr)
            {
                invocation.Arguments().AddObject(nullptr);
                return true;
            }
            if (DerivesFrom(ManagedClassOf(*reference), param))
            {
                invocation.Arguments().AddObject(Scripting::GetManagedWrapperForObject(reference));
                return true;
            }
        }
        if (param != nullptr && ScriptingClassIsEnum(param))
        {
            // The integer is handed over without checking that the enum has a member of that
            // value.
            invocation.Arguments().AddEnum(event.intParameter);
            return true;
        }
        return false;
    }

    // Only a return type declared as exactly System.Collections.IEnumerator counts. The generic
    // IEnumerator lives in another namespace and does not match.
    bool ReturnsEnumerator(ScriptingMethodPtr method)
    {
        ScriptingClassPtr result = ScriptingTypeToClass(ScriptingMethodGetReturnType(method));
        return ClassIs(result, "System.Collections", "IEnumerator");
    }
} // namespace

bool FireEvent(AnimationEvent& event, Kolvi::Component& sender, const void* stateSender, const void* stateInfo,
               const void* clipInfo)
{
    GameObject* go = sender.GetGameObjectPtr();
    // A sender without a game object is treated like an inactive one. This is checked once, before
    // the first call, and not again between components.
    if (go == nullptr || !go->IsActive())
        return false;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Kolvi::Component& component = go->GetComponentAtIndex(i);
        // The comparison is for the exact native type, which is what makes the static_cast below
        // valid.
        if (component.GetType() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        ScriptingClassPtr klass = behaviour.GetScriptClass();
        ScriptingObjectPtr instance = behaviour.GetInstance();
        // The -1 leaves the parameter count open, so a method with two parameters is still found
        // and is then reported rather than passed over as missing.
        ScriptingMethodPtr method =
            klass != nullptr ? ScriptingClassFindMethodByName(klass, event.functionName.c_str(), -1) : nullptr;
        if (method == nullptr || instance == nullptr)
            continue;
        // Set anew for each component, because the end of every pass that gets this far clears
        // them, whether the method was called or refused.
        event.stateSender = stateSender;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        ScriptingInvocation invocation(instance, method);
        invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
        if (!AddEventArgument(invocation, method, event))
        {
            const core::string message =
                Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                       "and the "
                       "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                       ScriptingMethodGetName(method), ScriptingClassGetName(klass));
            DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError,
                              behaviour.GetInstanceID());
        }
        else
        {
            // The receiver may not destroy objects at once (the animator is still walking
            // them), whatever the caller's own restriction was; the caller's comes back after.
            const uint32_t previous = SetObjectOperationRestrictions(kDisallowImmediateDestruction);
            // An exception comes back through this variable, so the loop goes on to the next
            // component; a result that came with an exception is not started as a coroutine.
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr result = invocation.Invoke(&exception);
            // Put back before the coroutine is started, so StartCoroutineIfEnumerator runs under
            // the caller's restriction and not under the one for the call.
            SetObjectOperationRestrictions(previous);
            if (exception == nullptr && result != nullptr && ReturnsEnumerator(method))
                behaviour.StartCoroutineIfEnumerator(result, method);
        }
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    return true;
}

/*
 * Finds the managed methods that carry the marker attribute and runs them after the first scene.
 * The installed service object receives the loader's call, fetches the manager from its context
 * slot and passes the callback on. The manager then works in strict order: resolve the attribute
 * class, collect the matches of every loaded image, call the callback once, and invoke the methods
 * one by one.
 */
#include "Runtime/Scripting/RuntimeInitializeOnLoad.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/AttributeIterator.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <vector>

// Defined beside the implementation that fills it: the scene loader above calls it, and this
// library links without the scene loader.
KOLVI_SERVICE(AfterFirstSceneLoadService, NullAfterFirstSceneLoadService, Subsystem::kManagedEngineApi)

IMPLEMENT_REGISTER_CLASS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager",
                         kPersistentTypeID_RuntimeInitializeOnLoadManager)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

// Transfers the base class only; a field added here would change what the stored manager has to
// contain.
template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerFromContextOfType(kRuntimeInitializeOnLoadManager, TypeOf<RuntimeInitializeOnLoadManager>()));
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(Stage stage, void (*beforeRunning)(void* context),
                                                             void* context)
{
    // The attribute names no stage: every marked method belongs to the only one there is.
    if (stage != Stage::kAfterSceneLoad)
        return;
    // Asked of the script manager, not of the core class table: a player without scripts
    // must not build that table here.
    ScriptingManager* manager = GetScriptingManagerPtr();
    // A null manager yields a null attribute, so the return below also protects the uses of
    // `manager` in the loop.
    ScriptingClassPtr attribute = manager != nullptr
                                      ? manager->FindClassInAssembly("KolviEngine.CoreModule.dll", "KolviEngine",
                                                                     "RuntimeInitializeOnLoadMethodAttribute")
                                      : nullptr;
    if (attribute == nullptr)
        return;
    AttributeQuery query;
    query.mode = AttributeQuery::kMethodAttributes;
    query.AddClass(attribute);

    // Collected first: a method may load assemblies or classes while the walk is open.
    std::vector<ScriptingMethodPtr> methods;
    // Walks the assemblies by index, which fixes the order in which the methods run later. An
    // assembly without an image is passed over.
    for (int i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        ScriptingImagePtr image = manager->GetAssemblyImage(i);
        if (image == nullptr)
            continue;
        AttributeIterator it;
        AttributeIterator::BeginImage(it, image, query);
        while (AttributeMatch* match = AttributeIterator::Next(it))
            if (match->method != nullptr)
                methods.push_back(match->method);
        // Every iterator begun is ended before the next image, and nothing leaves the loop body in
        // between.
        AttributeIterator::End(it);
    }

    // Decided by the number of marked methods, before their shape is checked: if the only one is
    // an instance method, the callback still runs although no method does.
    if (!methods.empty() && beforeRunning != nullptr)
        beforeRunning(context);
    for (ScriptingMethodPtr method : methods)
    {
        // The invocation below passes no target and no arguments, so a method that needs either
        // cannot be called this way.
        if (ScriptingMethodIsInstance(method) || ScriptingMethodGetParamCount(method) != 0)
        {
            ScriptingClassPtr klass = ScriptingMethodGetClass(method);
            ErrorStringFormat("The method %s.%s marked to run after the first scene has loaded must be static and "
                              "take no parameters; it is not run.",
                              klass != nullptr ? ScriptingClassGetName(klass) : "", ScriptingMethodGetName(method));
            continue;
        }
        // Declared inside the loop, so that one method's exception is not taken for the next
        // one's.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingMethodInvoke(method, nullptr, nullptr, 0, &exception, false);
        if (exception != nullptr)
            Scripting::LogException(exception, 0, nullptr, true);
    }
}

namespace
{
    class MarkedMethodsAfterFirstScene : public AfterFirstSceneLoadService
    {
      public:
        void RunAfterSceneLoadInitializeMethods(void (*beforeRunning)(void*), void* context) override
        {
            // Looked up at each call and not kept, because the slot may still be empty; then
            // neither the callback nor any method runs.
            if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
                manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::Stage::kAfterSceneLoad, beforeRunning,
                                                 context);
        }
    };
    MarkedMethodsAfterFirstScene s_MarkedMethodsAfterFirstScene;
} // namespace

void InstallRuntimeInitializeOnLoadMethods()
{
    // The service is given the address of the object, which is why the object is a static.
    AfterFirstSceneLoadService::Set(&s_MarkedMethodsAfterFirstScene);
}

/*
 * Keeps one shared list of fields and array elements that wait for a component to be registered.
 * The two Defer functions filter through AwaitsInstance and append with Record;
 * ResolveDeferredBehaviourReferences splits the list by registration and writes the ready part
 * through Store. The list is touched only under its mutex, while the managed writes happen after
 * the lock is dropped. A false result from a Defer function means nothing was kept, so the
 * reference is still the caller's to handle.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/DeferredBehaviourReferences.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"

#include <utility>
#include <vector>

namespace ManagedTransfer
{
    namespace
    {
        // One pending store. isElement picks the addressing: an element uses index alone, a field
        // uses offset together with holderIsObject and adjustment, and the members of the other
        // case are filler.
        struct Site
        {
            int32_t instanceID;
            ScriptingClassPtr klass;
            bool isElement;
            bool holderIsObject;
            int32_t adjustment;
            int32_t offset;
            int32_t index;
            // Keeps the holder (or the array) alive; its target is the site's base.
            ScriptingGCHandle holder;
        };

        Mutex& SitesMutex()
        {
            static Mutex mutex;
            return mutex;
        }
        std::vector<Site>& Sites()
        {
            static std::vector<Site> sites;
            return sites;
        }

        // An object the load has queued but not integrated (perhaps not read yet): a
        // registered object without an instance has none to wait for (its script is
        // missing), and a later store could overwrite what was set since.
        bool AwaitsInstance(int32_t instanceID)
        {
            if (instanceID == 0 || FindObjectByInstanceID(instanceID) != nullptr)
                return false;
            PersistentManager* manager = GetPersistentManagerPtr();
            Object* queued = manager != nullptr ? manager->PreallocateObject(instanceID) : nullptr;
            return queued != nullptr && queued->IsScriptBacked() &&
                   Scripting::GetManagedWrapperForObject(queued) == nullptr;
        }

        // The handle is acquired before the lock is taken, so the lock covers just the append.
        void Record(Site site, ScriptingObjectPtr holder)
        {
            site.holder.AcquireStrong(holder);
            Mutex::AutoLock lock(SitesMutex());
            Sites().push_back(std::move(site));
        }

        // The address is worked out here from the handle's target, since a site keeps offsets and
        // no raw address.
        void Store(const Site& site, ScriptingObjectPtr object)
        {
            void* base = site.holder.Resolve();
            if (base == nullptr)
                return;
            if (site.isElement)
            {
                if (site.index >= 0 && site.index < ScriptingArrayLength(static_cast<ScriptingArrayPtr>(base)))
                    ScriptingArraySetRef(static_cast<ScriptingArrayPtr>(base), site.index, object);
                return;
            }
            uint8_t* bytes = static_cast<uint8_t*>(base);
            // With offset 24 an object holder gives base + 24; otherwise, with adjustment 40, the
            // field lies at base + 40 + 24 - 16 = base + 48.
            uint8_t* field = site.holderIsObject ? bytes + site.offset : bytes + site.adjustment + site.offset - 16;
            ScriptingStoreRef(reinterpret_cast<void**>(field), object);
        }
    } // namespace

    bool DeferBehaviourFieldReference(int32_t instanceID, ScriptingClassPtr klass,
                                      const CommandExecutionContext& context, int32_t offset)
    {
        if (context.holder == nullptr || !AwaitsInstance(instanceID))
            return false;
        // The values follow Site's declaration order, so reordering its members means changing
        // this list and the one for elements.
        Record({instanceID, klass, false, context.holderIsObject, context.valueBaseAdjustment, offset, 0, {}},
               static_cast<ScriptingObjectPtr>(context.holder));
        return true;
    }

    bool DeferBehaviourElementReference(int32_t instanceID, ScriptingClassPtr klass, ScriptingArrayPtr array,
                                        int32_t index)
    {
        if (array == nullptr || !AwaitsInstance(instanceID))
            return false;
        Record({instanceID, klass, true, true, -1, 0, index, {}}, static_cast<ScriptingObjectPtr>(array));
        return true;
    }

    void ResolveDeferredBehaviourReferences()
    {
        std::vector<Site> ready;
        {
            Mutex::AutoLock lock(SitesMutex());
            std::vector<Site>& sites = Sites();
            if (sites.empty())
                return;
            std::vector<Site> waiting;
            // Both halves keep the recording order, so of two ready sites for the same field the
            // later recorded one is written last and wins.
            for (Site& site : sites)
                (FindObjectByInstanceID(site.instanceID) != nullptr ? ready : waiting).push_back(std::move(site));
            sites.swap(waiting);
        }
        for (Site& site : ready)
        {
            ScriptingObjectPtr instance =
                Scripting::GetManagedWrapperForObject(FindObjectByInstanceID(site.instanceID));
            // A null klass accepts any instance. On a mismatch the site is still written, with
            // null, so the field never receives an object of a class it cannot hold.
            if (instance != nullptr && site.klass != nullptr && ScriptingObjectGetClass(instance) != site.klass &&
                !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(instance), site.klass))
                instance = nullptr;
            Store(site, instance);
            site.holder.ReleaseAndClear();
        }
    }

    // Counts sites, not components: three fields naming one component count as three.
    size_t GetDeferredBehaviourReferenceCount()
    {
        Mutex::AutoLock lock(SitesMutex());
        return Sites().size();
    }
} // namespace ManagedTransfer

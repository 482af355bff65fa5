/*
 * Forwards calls on managed subsystem mirrors to native code through internal calls, and keeps the
 * static lists by which those mirrors are later detached. The tables at the top describe the
 * classes, members and internal-call signatures to the xk runtime, and the bodies below call
 * through the declared names with XK_CALL. A native address comes in through the two Initialize
 * methods, which store it in the mirror and list the mirror. The Clear and Remove methods zero it
 * again, and from then on m_Ptr decides whether a mirror's method throws, does nothing or answers
 * false.
 */
#include "KolviEngine/IntegratedSubsystem.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::IntegratedSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine", "IntegratedSubsystemDescriptor", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CreateIntegrated, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_GetId, "KolviEngine.IntegratedSubsystemDescriptor::Internal_GetId(System.IntPtr)", Ref<System::String>(intptr_t))
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.IntegratedSubsystemDescriptor::Internal_Create(System.IntPtr)", Ref<KolviEngine::IntegratedSubsystem>(intptr_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::IntegratedSubsystem, "KolviEngine.XRModule.dll", "KolviEngine", "IntegratedSubsystem", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_subsystemDescriptor, xk::FA_Assembly)
    XK_METHOD(SetHandle, xk::MA_Assembly)
    XK_METHOD(Start, xk::MA_Public)
    XK_METHOD(Stop, xk::MA_Public)
    XK_METHOD(Destroy, xk::MA_Public)
    XK_METHOD(get_running, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(SetHandle, "KolviEngine.IntegratedSubsystem::SetHandle(KolviEngine.IntegratedSubsystem)", void(Ref<Self>, Ref<KolviEngine::IntegratedSubsystem>))
    XK_INTERNAL_CALL(Internal_Start, "KolviEngine.IntegratedSubsystem::Internal_Start(System.IntPtr)", void(intptr_t))
    XK_INTERNAL_CALL(Internal_Stop, "KolviEngine.IntegratedSubsystem::Internal_Stop(System.IntPtr)", void(intptr_t))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.IntegratedSubsystem::Internal_Destroy(System.IntPtr)", void(intptr_t))
    XK_INTERNAL_CALL(Internal_IsRunning, "KolviEngine.IntegratedSubsystem::Internal_IsRunning(System.IntPtr)", int32_t(intptr_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine", "SubsystemDescriptor", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(id, xk::FA_Private)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Internal_SubsystemDescriptors, "KolviEngine.XRModule.dll", "KolviEngine", "Internal_SubsystemDescriptors", xk::TA_Sealed)
    XK_STATIC_FIELD(s_IntegratedSubsystemDescriptors, xk::FA_Assembly)
    XK_STATIC_FIELD(s_StandaloneSubsystemDescriptors, xk::FA_Assembly)
    XK_CCTOR()
    XK_METHOD(Internal_AddDescriptor, xk::MA_Assembly)
    XK_METHOD(Internal_InitializeManagedDescriptor, xk::MA_Assembly)
    XK_METHOD(Internal_ClearManagedDescriptors, xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Internal_SubsystemInstances, "KolviEngine.XRModule.dll", "KolviEngine", "Internal_SubsystemInstances", xk::TA_Sealed)
    XK_STATIC_FIELD(s_IntegratedSubsystemInstances, xk::FA_Assembly)
    XK_STATIC_FIELD(s_StandaloneSubsystemInstances, xk::FA_Assembly)
    XK_CCTOR()
    XK_METHOD(Internal_InitializeManagedInstance, xk::MA_Assembly)
    XK_METHOD(Internal_ClearManagedInstances, xk::MA_Assembly)
    XK_METHOD(Internal_RemoveInstanceByPtr, xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SubsystemManager, "KolviEngine.XRModule.dll", "KolviEngine", "SubsystemManager", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(reloadSubsytemsStarted, xk::FA_Public)
    XK_STATIC_FIELD(reloadSubsytemsCompleted, xk::FA_Public)
    XK_STATIC_FIELD(s_Constructed, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(Internal_ReloadSubsystemsStarted, xk::MA_Private)
    XK_METHOD(Internal_ReloadSubsystemsCompleted, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ReportSingleSubsystemAnalytics, "KolviEngine.SubsystemManager::ReportSingleSubsystemAnalytics(System.String)", void(Ref<System::String>))
    XK_INTERNAL_CALL(StaticConstructScriptingClassMap, "KolviEngine.SubsystemManager::StaticConstructScriptingClassMap()", void())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // Tests the address for zero and nothing else, so the guard depends on the registries
        // below zeroing m_Ptr when the native object goes away.
        void ThrowIfGone(intptr_t ptr)
        {
            if (ptr == 0)
                xk::Throw(xk::New<System::NullReferenceException>());
        }
    } // namespace

    // The id is asked of the native object on each call and not kept in the mirror, so it can no
    // longer be read once Internal_ClearManagedDescriptors has zeroed m_Ptr.
    Ref<System::String> IntegratedSubsystemDescriptor::get_id()
    {
        ThrowIfGone(m_Ptr);
        return XK_CALL(Internal_GetId)(m_Ptr);
    }

    Ref<IntegratedSubsystem> IntegratedSubsystemDescriptor::CreateIntegrated()
    {
        ThrowIfGone(m_Ptr);
        Ref<IntegratedSubsystem> instance = XK_CALL(Internal_Create)(m_Ptr);
        // Null is an ordinary result here and goes back to the caller as it is; the link to the
        // descriptor is written only when there is an instance to hold it.
        if (instance.raw())
            instance->m_subsystemDescriptor = Ref<IntegratedSubsystemDescriptor>(this);
        return instance;
    }

    // Internal_InitializeManagedInstance calls this with the same mirror as receiver and as
    // argument.
    void IntegratedSubsystem::SetHandle(Ref<IntegratedSubsystem> instance)
    {
        XK_CALL(SetHandle)(this, instance);
    }

    // Start and Stop raise on a mirror whose pointer is zero, while Destroy and get_running accept
    // one.
    void IntegratedSubsystem::Start()
    {
        ThrowIfGone(m_Ptr);
        XK_CALL(Internal_Start)(m_Ptr);
    }

    void IntegratedSubsystem::Stop()
    {
        ThrowIfGone(m_Ptr);
        XK_CALL(Internal_Stop)(m_Ptr);
    }

    void IntegratedSubsystem::Destroy()
    {
        // Destroying the native subsystem removes this mirror from the registry and clears
        // its pointer; a second Destroy finds nothing to do.
        if (m_Ptr == 0)
            return;
        // The address is passed by value, so this call cannot itself change m_Ptr. The zeroing
        // happens in Internal_RemoveInstanceByPtr, which finds the mirror by that same address.
        XK_CALL(Internal_Destroy)(m_Ptr);
    }

    bool IntegratedSubsystem::get_running()
    {
        // The zero test must stay first: it short-circuits, so a detached mirror answers false
        // without a null address reaching the internal call.
        return m_Ptr != 0 && XK_CALL(Internal_IsRunning)(m_Ptr) != 0;
    }

    // Creates just the lists that do not exist yet, so it can run any number of times without
    // losing entries. The methods below call it first because the native side may enter through
    // any of them.
    void Internal_SubsystemDescriptors::cctor()
    {
        if (!s_IntegratedSubsystemDescriptors.raw())
            s_IntegratedSubsystemDescriptors = xk::New<xk::List<Ref<IntegratedSubsystemDescriptor>>>();
        if (!s_StandaloneSubsystemDescriptors.raw())
            s_StandaloneSubsystemDescriptors = xk::New<xk::List<Ref<SubsystemDescriptor>>>();
    }

    bool Internal_SubsystemDescriptors::Internal_AddDescriptor(Ref<SubsystemDescriptor> descriptor)
    {
        cctor();
        // Duplicates are judged by object identity, not by id. Adding d1 with id "A" gives true,
        // adding another object d2 with id "A" also gives true, and adding d1 again gives false
        // with nothing stored or reported.
        for (int32_t i = 0; i < s_StandaloneSubsystemDescriptors->get_Count(); ++i)
            if (s_StandaloneSubsystemDescriptors->get_Item(i).raw() == descriptor.raw())
                return false;
        s_StandaloneSubsystemDescriptors->Add(descriptor);
        SubsystemManager::ReportSingleSubsystemAnalytics(descriptor.raw() ? descriptor->id : Ref<System::String>());
        return true;
    }

    // The descriptor must not be null, since its pointer is written at once. No search for an
    // earlier entry is made, so announcing the same descriptor twice would list it twice.
    void
    Internal_SubsystemDescriptors::Internal_InitializeManagedDescriptor(intptr_t ptr,
                                                                        Ref<IntegratedSubsystemDescriptor> descriptor)
    {
        cctor();
        descriptor->m_Ptr = ptr;
        s_IntegratedSubsystemDescriptors->Add(descriptor);
    }

    void Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors()
    {
        cctor();
        // The pointers are zeroed before the list is emptied, because scripts may still hold these
        // descriptors and the list is the way to reach them. Standalone descriptors stay
        // registered.
        for (int32_t i = 0; i < s_IntegratedSubsystemDescriptors->get_Count(); ++i)
            s_IntegratedSubsystemDescriptors->get_Item(i)->m_Ptr = 0;
        s_IntegratedSubsystemDescriptors->Clear();
    }

    void Internal_SubsystemInstances::cctor()
    {
        if (!s_IntegratedSubsystemInstances.raw())
            s_IntegratedSubsystemInstances = xk::New<xk::List<Ref<System::Object>>>();
        if (!s_StandaloneSubsystemInstances.raw())
            s_StandaloneSubsystemInstances = xk::New<xk::List<Ref<System::Object>>>();
    }

    void Internal_SubsystemInstances::Internal_InitializeManagedInstance(intptr_t ptr,
                                                                         Ref<IntegratedSubsystem> instance)
    {
        cctor();
        // The address is stored before SetHandle runs, so the internal call receives a mirror that
        // already has its pointer.
        instance->m_Ptr = ptr;
        instance->SetHandle(instance);
        s_IntegratedSubsystemInstances->Add(instance);
    }

    void Internal_SubsystemInstances::Internal_ClearManagedInstances()
    {
        cctor();
        // Entries are held as System::Object and need the cast to reach m_Ptr. A script that kept
        // one of these mirrors afterwards gets an exception from Start, and false from
        // get_running.
        for (int32_t i = 0; i < s_IntegratedSubsystemInstances->get_Count(); ++i)
            xk::Cast<IntegratedSubsystem>(s_IntegratedSubsystemInstances->get_Item(i))->m_Ptr = 0;
        s_IntegratedSubsystemInstances->Clear();
        // Standalone instances are just dropped from the list; no field of theirs is touched.
        s_StandaloneSubsystemInstances->Clear();
    }

    void Internal_SubsystemInstances::Internal_RemoveInstanceByPtr(intptr_t ptr)
    {
        cctor();
        // Runs from the end because RemoveAt shifts later entries down. With three entries and a
        // match at index 1, the entry at 2 moves to 1, but it has already been visited, and the
        // loop goes on with 0. The scan does not stop at the first match.
        for (int32_t i = s_IntegratedSubsystemInstances->get_Count() - 1; i >= 0; --i)
        {
            Ref<IntegratedSubsystem> instance =
                xk::Cast<IntegratedSubsystem>(s_IntegratedSubsystemInstances->get_Item(i));
            if (instance->m_Ptr != ptr)
                continue;
            instance->m_Ptr = 0;
            s_IntegratedSubsystemInstances->RemoveAt(i);
        }
    }

    void SubsystemManager::cctor()
    {
        if (s_Constructed)
            return;
        // Set before the internal call, so that if building the class map leads back into this
        // method, the nested call returns at once instead of starting the work again.
        s_Constructed = true;
        XK_CALL(StaticConstructScriptingClassMap)();
    }

    void SubsystemManager::Internal_ReloadSubsystemsStarted()
    {
        // The field is read once into a local, so the delegate that was tested is the one invoked,
        // even if a subscriber changes the field meanwhile.
        if (Ref<System::Action> handler = reloadSubsytemsStarted; handler.raw())
            handler->Invoke();
    }

    void SubsystemManager::Internal_ReloadSubsystemsCompleted()
    {
        if (Ref<System::Action> handler = reloadSubsytemsCompleted; handler.raw())
            handler->Invoke();
    }

    // The id can be a null reference: Internal_AddDescriptor passes one when the descriptor itself
    // is null.
    void SubsystemManager::ReportSingleSubsystemAnalytics(Ref<System::String> id)
    {
        XK_CALL(ReportSingleSubsystemAnalytics)(id);
    }
} // namespace KolviEngine

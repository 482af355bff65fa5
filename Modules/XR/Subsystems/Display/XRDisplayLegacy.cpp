// The older display tables. Each registration entry copies the plug-in's record into a block
// the subsystem owns, and registers, one version up, a record of forwarders whose user data
// is that block: a forwarder calls the plug-in's function with the plug-in's own user data,
// converting the records whose layout changed. Version 1 hops to 2, 2 to 3, 3 to the current
// table, so a version 1 provider passes three adapters.

#include "Modules/XR/Subsystems/Display/XRDisplayLegacy.h"

#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace XRDisplayLegacyAdapters
{
    // The plug-in's record, copied into a 16-byte aligned block the subsystem frees when it
    // is destroyed; null when there is no subsystem to own it.
    template <class Record> const Record* OwnedCopy(KolviSubsystemHandle handle, const Record& record)
    {
        // Looked up as the base kind, because owning a block is a matter for any subsystem;
        // HopCopy has already made sure that it is a display.
        XRSubsystem* subsystem = XRKindFromHandle<XRSubsystem>(handle);
        if (subsystem == nullptr)
            return nullptr;
        return static_cast<const Record*>(subsystem->AddOwnedBlock(&record, sizeof(Record)));
    }

    // One hop's start: a display to register with and a record to copy, or null (answer 2).
    template <class Record> const Record* HopCopy(KolviSubsystemHandle handle, const Record* provider)
    {
        // Both checks come before the copy, so a refused registration adds no block to the
        // subsystem.
        if (XRKindFromHandle<XRDisplaySubsystem>(handle) == nullptr || provider == nullptr)
            return nullptr;
        return OwnedCopy(handle, *provider);
    }

    // The cast is unchecked: Record must match the layout of the block that the registration entry
    // stored as user data. A forwarder paired with a block of another layout would read the wrong
    // function pointers.
    template <class Record> const Record& Block(void* userData)
    {
        return *static_cast<const Record*>(userData);
    }

    // ---- Main thread ----
    int32_t NoFrameElapsed(KolviSubsystemHandle, void*, const XRFrameDescription*)
    {
        // Zero is the success answer, so the caller sees a notice that was handled.
        return 0;
    }
    int32_t ForwardStateV1(KolviSubsystemHandle handle, void* block, XRDisplayState* state)
    {
        // Read as the version 1 record, the one main-thread layout without OnFrameElapsed.
        const auto& r = Block<XRDisplayMainThreadProviderV1>(block);
        return r.UpdateDisplayState(handle, r.userData, state);
    }
    int32_t ForwardState(KolviSubsystemHandle handle, void* block, XRDisplayState* state)
    {
        // RegisterMainV2 stores a version 2 block here, yet it is read as the current record.
        // ForwardStateV3 and ForwardFrameElapsed read older blocks the same way, so these records
        // must keep the same layout for user data and both functions.
        const auto& r = Block<XRDisplayMainThreadProvider>(block);
        return r.UpdateDisplayState(handle, r.userData, state);
    }
    // The plug-in fills a state of its own, which reaches the engine only on success.
    int32_t ForwardStateV3(KolviSubsystemHandle handle, void* block, XRDisplayState* state)
    {
        const auto& r = Block<XRDisplayMainThreadProvider>(block);
        // The plug-in starts from a zeroed state rather than the engine's, and gets a valid
        // pointer even when the caller passed null. With a non-zero result the caller's state
        // stays as it was.
        XRDisplayState own{0};
        const int32_t result = r.UpdateDisplayState(handle, r.userData, &own);
        if (result == 0 && state != nullptr)
            *state = own;
        return result;
    }
    int32_t ForwardFrameElapsed(KolviSubsystemHandle handle, void* block, const XRFrameDescription* frame)
    {
        const auto& r = Block<XRDisplayMainThreadProvider>(block);
        return r.OnFrameElapsed(handle, r.userData, frame);
    }

    int32_t RegisterMainV3(KolviSubsystemHandle handle, const XRDisplayMainThreadProviderV3* provider)
    {
        // The copy lets the plug-in drop its own record once registration returns; from here on
        // only the copy is used.
        const XRDisplayMainThreadProviderV3* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        XRDisplayMainThreadProvider next{};
        // The cast is needed because user data is a plain void pointer; the forwarders only read
        // the block.
        next.userData = const_cast<XRDisplayMainThreadProviderV3*>(copy);
        // A function the plug-in left null stays null one version up. Installing the forwarder
        // regardless would hide the gap and later call through a null pointer.
        next.UpdateDisplayState = copy->UpdateDisplayState != nullptr ? &ForwardStateV3 : nullptr;
        next.OnFrameElapsed = copy->OnFrameElapsed != nullptr ? &ForwardFrameElapsed : nullptr;
        // The handle needs no second check, since HopCopy returns null for anything that is not a
        // display.
        return XRKindFromHandle<XRDisplaySubsystem>(handle)->RegisterMainThreadProvider(&next);
    }
    int32_t RegisterMainV2(KolviSubsystemHandle handle, const XRDisplayMainThreadProviderV2* provider)
    {
        const XRDisplayMainThreadProviderV2* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        // A local record is enough, because RegisterMainV3 copies it into a block of its own
        // before this function returns.
        XRDisplayMainThreadProviderV3 next{};
        next.userData = const_cast<XRDisplayMainThreadProviderV2*>(copy);
        next.UpdateDisplayState = copy->UpdateDisplayState != nullptr ? &ForwardState : nullptr;
        next.OnFrameElapsed = copy->OnFrameElapsed != nullptr ? &ForwardFrameElapsed : nullptr;
        return RegisterMainV3(handle, &next);
    }
    // A version 1 registration leaves three blocks on the subsystem, one per hop. A state update
    // then runs ForwardStateV3 on the version 3 block, ForwardState on the version 2 block and
    // ForwardStateV1 on the version 1 block, which calls the plug-in with its own user data.
    int32_t RegisterMainV1(KolviSubsystemHandle handle, const XRDisplayMainThreadProviderV1* provider)
    {
        const XRDisplayMainThreadProviderV1* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        XRDisplayMainThreadProviderV2 next{};
        next.userData = const_cast<XRDisplayMainThreadProviderV1*>(copy);
        next.UpdateDisplayState = copy->UpdateDisplayState != nullptr ? &ForwardStateV1 : nullptr;
        // Version 1 knew no elapsed-frame notice.
        next.OnFrameElapsed = &NoFrameElapsed;
        return RegisterMainV2(handle, &next);
    }

    // ---- Graphics thread ----
    template <class Record> int32_t ForwardStart(KolviSubsystemHandle handle, void* block, XRDisplayCaps* caps)
    {
        const auto& r = Block<Record>(block);
        return r.StartGraphics(handle, r.userData, caps);
    }
    template <class Record> int32_t ForwardStop(KolviSubsystemHandle handle, void* block)
    {
        const auto& r = Block<Record>(block);
        return r.StopGraphics(handle, r.userData);
    }
    int32_t ForwardSubmitV3(KolviSubsystemHandle handle, void* block)
    {
        const auto& r = Block<XRDisplayGraphicsThreadProviderV3>(block);
        return r.SubmitFrame(handle, r.userData);
    }
    // Stands in as a real function instead of null, so the version 3 hop installs ForwardSubmitV3
    // over it and each submit answers 0.
    int32_t NoSubmit(KolviSubsystemHandle, void*)
    {
        return 0;
    }
    // Versions 1 and 2 take the same hints, so nothing is converted. The call arrives through
    // PopulateV3ToV2, which has already marked the subsystem's poses as tracking space for version
    // 1 as well.
    int32_t ForwardPopulateV1(KolviSubsystemHandle handle, void* block, const XRDisplayHintsV2* hints,
                              XRFrameDescription* frame)
    {
        const auto& r = Block<XRDisplayGraphicsThreadProviderV1>(block);
        return r.PopulateNextFrame(handle, r.userData, hints, frame);
    }

    // The current hints as version 3 has them; bit 4 of the change flags is not passed on.
    int32_t PopulateCurrentToV3(KolviSubsystemHandle handle, void* block, const XRDisplayHintsWithChanges* hints,
                                XRFrameDescription* frame)
    {
        const auto& r = Block<XRDisplayGraphicsThreadProviderV3>(block);
        // Null hints are passed on as null, so the plug-in can still tell that there were none.
        if (hints == nullptr)
            return r.PopulateNextFrame(handle, r.userData, nullptr, frame);
        XRDisplayHintsV3 old;
        // Clears the fields not assigned below too: the two blocks and their counts, which
        // PopulateV3ToV2 reads and hands on, so they reach the plug-in as zeros and not as stack
        // contents.
        std::memset(&old, 0, sizeof(old));
        old.singlePass = hints->hints.singlePass;
        // The size is that of the older array, so the current viewport must be at least as large
        // and begin with the same values.
        std::memcpy(old.viewport, hints->hints.viewport, sizeof(old.viewport));
        old.zNear = hints->hints.zNear;
        old.zFar = hints->hints.zFar;
        old.linearColorSpace = hints->hints.linearColorSpace;
        old.not32BitDisplayBuffer = hints->hints.not32BitDisplayBuffer;
        old.renderScale = hints->hints.renderScale;
        // Keeps the three lowest bits and drops everything above them: flags of 13 (binary 1101)
        // become 5 (binary 0101).
        old.changeFlags = hints->changeFlags & 7u;
        return r.PopulateNextFrame(handle, r.userData, &old, frame);
    }

    // Version 3 hints as version 2 has them. A version 2 plug-in gives its eye poses in
    // tracking space, so its subsystem answers them without the centre-eye composition.
    int32_t PopulateV3ToV2(KolviSubsystemHandle handle, void* block, const XRDisplayHintsV3* hints,
                           XRFrameDescription* frame)
    {
        const auto& r = Block<XRDisplayGraphicsThreadProviderV2>(block);
        // Set on each call before the plug-in fills the frame, and ahead of the null check, so it
        // holds for a frame without hints too. Nothing in these adapters sets it back.
        if (XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle))
            display->legacyPoseSpace = true;
        if (hints == nullptr)
            return r.PopulateNextFrame(handle, r.userData, nullptr, frame);
        XRDisplayHintsV2 old;
        // Zeroing the whole record also gives any padding a fixed content before the plug-in sees
        // it.
        std::memset(&old, 0, sizeof(old));
        old.singlePass = hints->singlePass;
        std::memcpy(old.viewport, hints->viewport, sizeof(old.viewport));
        old.zNear = hints->zNear;
        old.zFar = hints->zFar;
        old.linearColorSpace = hints->linearColorSpace;
        old.not32BitDisplayBuffer = hints->not32BitDisplayBuffer;
        std::memcpy(old.firstBlock, hints->firstBlock, sizeof(old.firstBlock));
        old.firstCount = hints->firstCount;
        std::memcpy(old.secondBlock, hints->secondBlock, sizeof(old.secondBlock));
        old.secondCount = hints->secondCount;
        old.changed = (hints->changeFlags & 8u) != 0 ? 1 : 0;
        return r.PopulateNextFrame(handle, r.userData, &old, frame);
    }

    int32_t RegisterGraphicsV3(KolviSubsystemHandle handle, const XRDisplayGraphicsThreadProviderV3* provider)
    {
        using V3 = XRDisplayGraphicsThreadProviderV3;
        // Null here means no display, no record or no block; the entry then answers 2 and
        // registers nothing.
        const V3* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        XRDisplayGraphicsThreadProvider next{};
        next.userData = const_cast<V3*>(copy);
        next.StartGraphics = copy->StartGraphics != nullptr ? &ForwardStart<V3> : nullptr;
        next.SubmitFrame = copy->SubmitFrame != nullptr ? &ForwardSubmitV3 : nullptr;
        // The hop to the current table is where the hints change shape, from the nested record
        // with change flags to the flat version 3 one.
        next.PopulateNextFrame = copy->PopulateNextFrame != nullptr ? &PopulateCurrentToV3 : nullptr;
        next.StopGraphics = copy->StopGraphics != nullptr ? &ForwardStop<V3> : nullptr;
        return XRKindFromHandle<XRDisplaySubsystem>(handle)->RegisterGraphicsThreadProvider(&next);
    }
    int32_t RegisterGraphicsV2(KolviSubsystemHandle handle, const XRDisplayGraphicsThreadProviderV2* provider)
    {
        using V2 = XRDisplayGraphicsThreadProviderV2;
        const V2* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        // Lives on the stack only until RegisterGraphicsV3 has copied it, as in the main-thread
        // hops.
        XRDisplayGraphicsThreadProviderV3 next{};
        next.userData = const_cast<V2*>(copy);
        next.StartGraphics = copy->StartGraphics != nullptr ? &ForwardStart<V2> : nullptr;
        // Version 2 submitted nothing of its own.
        next.SubmitFrame = &NoSubmit;
        next.PopulateNextFrame = copy->PopulateNextFrame != nullptr ? &PopulateV3ToV2 : nullptr;
        next.StopGraphics = copy->StopGraphics != nullptr ? &ForwardStop<V2> : nullptr;
        return RegisterGraphicsV3(handle, &next);
    }
    // After this entry a populate call runs PopulateCurrentToV3, PopulateV3ToV2 and
    // ForwardPopulateV1 in turn, each on the block of its own hop. Should a later hop answer 2,
    // the blocks already copied stay with the subsystem until it is destroyed.
    int32_t RegisterGraphicsV1(KolviSubsystemHandle handle, const XRDisplayGraphicsThreadProviderV1* provider)
    {
        using V1 = XRDisplayGraphicsThreadProviderV1;
        const V1* copy = HopCopy(handle, provider);
        if (copy == nullptr)
            return 2;
        XRDisplayGraphicsThreadProviderV2 next{};
        next.userData = const_cast<V1*>(copy);
        next.StartGraphics = copy->StartGraphics != nullptr ? &ForwardStart<V1> : nullptr;
        next.PopulateNextFrame = copy->PopulateNextFrame != nullptr ? &ForwardPopulateV1 : nullptr;
        next.StopGraphics = copy->StopGraphics != nullptr ? &ForwardStop<V1> : nullptr;
        return RegisterGraphicsV2(handle, &next);
    }

    int32_t LegacyLog(KolviSubsystemHandle, const char* text)
    {
        // The fixed "%s" prints percent signs in the plug-in's text as they are. No line break is
        // added, and null text is ignored with the same answer, 0.
        if (text != nullptr)
            std::printf("%s", text);
        return 0;
    }

    // These entries kept their signatures through all versions, so the older tables point straight
    // at the current functions with no adapter between. The pointers are copied at this moment, so
    // the current table must be filled in beforehand.
    template <class Table> Table& FillShared(Table& table, const XRDisplayProviderInterface& current)
    {
        table.RegisterLifecycleProvider = current.RegisterLifecycleProvider;
        table.CreateTexture = current.CreateTexture;
        table.QueryTextureDesc = current.QueryTextureDesc;
        table.DestroyTexture = current.DestroyTexture;
        table.GetDeviceNativeHandle = current.GetDeviceNativeHandle;
        return table;
    }
} // namespace XRDisplayLegacyAdapters

void RegisterXRDisplayLegacyInterfaces(const XRDisplayProviderInterface& current)
{
    using namespace XRDisplayLegacyAdapters;
    // Static because the registry receives their addresses and plug-ins call through them long
    // after this function returns. Calling it again refills the same three tables.
    static XRDisplayProviderInterfaceV1 v1{};
    static XRDisplayProviderInterfaceV2 v2{};
    static XRDisplayProviderInterfaceV3 v3{};
    FillShared(v1, current);
    v1.RegisterMainThreadProvider = &RegisterMainV1;
    v1.RegisterGraphicsThreadProvider = &RegisterGraphicsV1;
    v1.LegacyLog = &LegacyLog;
    FillShared(v2, current);
    v2.RegisterMainThreadProvider = &RegisterMainV2;
    v2.RegisterGraphicsThreadProvider = &RegisterGraphicsV2;
    v2.LegacyLog = &LegacyLog;
    FillShared(v3, current);
    v3.RegisterMainThreadProvider = &RegisterMainV3;
    v3.RegisterGraphicsThreadProvider = &RegisterGraphicsV3;
    // Registration comes last, so a table that a plug-in looks up already has its entries in
    // place.
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->RegisterInterface(kKolviXRDisplayInterfaceV1GUID, &v1);
    registry->RegisterInterface(kKolviXRDisplayInterfaceV2GUID, &v2);
    registry->RegisterInterface(kKolviXRDisplayInterfaceV3GUID, &v3);
}

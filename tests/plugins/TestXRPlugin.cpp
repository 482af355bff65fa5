// The project's test XR plug-in: a library the player loads from a bundle's
// Data/KolviSubsystems/TestXR/ folder (never linked into it). It registers a lifecycle
// provider for every descriptor its manifest offers; each callback succeeds, so a bundle can
// drive the engine's lifecycle paths without an XR device.

#include "Modules/XR/XRPluginInterface.h"

#include <cstdio>

namespace
{
    struct Provided
    {
        const KolviInterfaceGUID* guid;
        const char* id;
    };
    const Provided kProvided[] = {
        {&kKolviXRExampleInterfaceGUID, "TestXR-Example"},
        {&kKolviXRInputInterfaceGUID, "TestXR-Input"},
        {&kKolviXRCameraInterfaceGUID, "TestXR-Camera"},
        {&kKolviXRDisplayInterfaceGUID, "TestXR-Display"},
        {&kKolviXRDepthInterfaceGUID, "TestXR-Depth"},
        {&kKolviXRMeshingInterfaceGUID, "TestXR-Meshing"},
        {&kKolviXRPlaneInterfaceGUID, "TestXR-Plane"},
        {&kKolviXRRaycastInterfaceGUID, "TestXR-Raycast"},
        {&kKolviXRReferencePointInterfaceGUID, "TestXR-ReferencePoint"},
        {&kKolviXRSessionInterfaceGUID, "TestXR-Session"},
        {&kKolviXRExperienceInterfaceGUID, "TestXR-Experience"},
        {&kKolviXRGestureInterfaceGUID, "TestXR-Gesture"},
    };

    KolviSubsystemErrorCode Succeed(KolviSubsystemHandle, void*)
    {
        return 0;
    }
} // namespace

extern "C" __attribute__((visibility("default"))) void KolviXRPluginLoad(IKolviInterfaces* interfaces)
{
    static const KolviLifecycleProvider provider = {nullptr, &Succeed, &Succeed, &Succeed, &Succeed};
    for (const Provided& p : kProvided)
    {
        auto* table = static_cast<IKolviXRSubsystemInterface*>(interfaces->GetInterface(*p.guid));
        if (table == nullptr || table->RegisterLifecycleProvider == nullptr)
        {
            std::fprintf(stderr, "TestXR: no table for %s\n", p.id);
            continue;
        }
        table->RegisterLifecycleProvider("TestXR", p.id, &provider);
    }
}

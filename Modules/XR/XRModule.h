#pragma once
// The XR module's entry points, called by the statically linked module table. Initialize
// (once; a flag guards it) makes the subsystem manager, hooks its reload to the moment just
// before the graphics device is created and its destruction to the player's shutdown, and
// registers the twelve kinds' descriptor prototypes in their fixed order; it makes the
// engine callbacks (the XR player-loop steps and the pause hook) and installs the XR service,
// through which the player's frame points reach them. Cleanup clears the flag; the manager,
// the callbacks and the registrations stay until shutdown.
//
// Threading: main thread, during start-up.
class XRSubsystemManager;
class XRService;

namespace XRModule
{
    void Initialize();
    void Cleanup();
    // The service the module installs (the VR module puts it back when it stops).
    XRService& GetService();
    // The twelve prototypes, in the order kinds publish their tables and read manifests.
    void RegisterDescriptorPrototypes(XRSubsystemManager& manager);
    // After the managed domain reloads: every instance destroyed, then the managed descriptor
    // objects made again for the new domain. Nothing without a manager.
    void RebuildManagedMirrors();
} // namespace XRModule

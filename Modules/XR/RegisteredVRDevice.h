#pragma once
// The VR device the XR layer has registered: the VR module's loaded device, or the device
// shim once an XR display took operations over. The engine reaches it only through the XR
// service (XRService::Device), which the VR and XR modules answer from here; the modules
// themselves read and register it here. Null: no device.
//
// The display registered while the subsystem registry holds one answers loading VR devices
// by name and switching VR on and off (VRDeviceInitialization); null otherwise.
//
// Threading: registered on the main thread; read from any thread while the device runs
// (release/acquire order).

class IVRDevice;
class IVRDeviceInitialization;

IVRDevice* GetRegisteredVRDevice();
void SetRegisteredVRDevice(IVRDevice* device);

IVRDeviceInitialization* GetVRDeviceInitialization();
void SetVRDeviceInitialization(IVRDeviceInitialization* initialization);

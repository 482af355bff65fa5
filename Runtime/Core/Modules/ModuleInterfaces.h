#pragma once
// Process-wide slots through which optional modules publish their interfaces.
//
// A getter returns what the module's registration stored, or null while the
// module is absent or stopped; the module clears its slot (set null) when it
// shuts down. Callers must handle null.
//
// Thread safety: slots are set on the main thread during module start-up and
// shutdown; reading from other threads is fine while the module runs.

class ICaptureScreenshot;

#define KOLVI_MODULE_INTERFACE_SLOT(Type, Name)                                                                        \
    Type* Get##Name();                                                                                                 \
    void Set##Name(Type* value);

KOLVI_MODULE_INTERFACE_SLOT(ICaptureScreenshot, CaptureScreenshotImplementation)

#undef KOLVI_MODULE_INTERFACE_SLOT

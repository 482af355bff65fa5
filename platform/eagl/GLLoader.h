#pragma once
// The one GL symbol loader of the program. Rules (eglGetProcAddress answers non-null
// for any "gl*" name, so it cannot be asked blindly):
//   1. libGLESv2 is loaded with RTLD_GLOBAL once, so that lookups work even when no
//      object file of the program references a GL symbol directly;
//   2. a core name comes from the library (dlsym), null when absent;
//   3. a name with an extension suffix (EXT, OES, KHR, APPLE, ...) comes from
//      eglGetProcAddress only when the current context advertises the extension that
//      provides it (a fixed name-to-extension table); otherwise null.
// Thread: any thread; rule 3 needs a current context on the calling thread.

namespace eagl
{
    void* GetGLProcAddress(const char* name);

    // Loads libGLESv2 process-wide (rule 1) once; Context::Create calls it, so code that
    // looks symbols up with dlsym(RTLD_DEFAULT) after a context exists finds them too.
    bool LoadGLLibrary();

    // Whether the current context advertises `extension` (exact name match).
    bool CurrentContextHasExtension(const char* extension);

    // The extension that provides a suffixed entry point, or null for names outside the
    // table (exposed for tests).
    const char* ExtensionForEntryPoint(const char* name);
} // namespace eagl

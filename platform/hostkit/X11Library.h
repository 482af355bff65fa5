#pragma once
// The X11 client library, opened when a window or a dialog first needs it: a headless run
// never maps it, nor the libraries it brings, so every symbol the dynamic loader looks up at
// start (the GL driver's among them) is searched through fewer objects. Only X11Host.cpp and
// PathDialog.cpp call Xlib, through X11Calls.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace hk::x11
{
    struct Functions
    {
#define KOLVI_X11_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/hostkit/X11Functions.inc"
#undef KOLVI_X11_FUNCTION
    };

    // The library's file as the system names it.
    inline constexpr const char* kLibraryFile = "libX11.so.6";

    // Opens `file` and fills `table` with every function of X11Functions.inc; false, with the
    // loader's reason or the missing function in `error`, when either fails (`table` is then
    // left as it was).
    bool OpenLibrary(const char* file, Functions& table, std::string& error);

    // Opens kLibraryFile once for the process (any thread); later calls give the first answer.
    bool Load(std::string& error);
    // The table Load filled; call only after Load returned true.
    const Functions& Table();
} // namespace hk::x11

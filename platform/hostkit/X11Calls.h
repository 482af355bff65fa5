/*
 * Turns the plain names of Xlib functions into macros, so that a call written the usual way goes
 * through the function pointer of the same name in the table. It holds no state of its own: the
 * table is fetched anew at each call. An Xlib function used without an entry here would still
 * refer to the library's own symbol and fail to link.
 */
#pragma once
// Routes this file's Xlib calls through the table X11Library.h loads, so that the program
// does not link the library. Include after every X11 header, in a file that is kept out of
// unity batches (these names stay defined to the end of the file), and call x11::Load before
// the first call.
#include "platform/hostkit/X11Library.h"

// These macros take no parameters, so just the name is replaced: XFlush(dpy) becomes
// ::hk::x11::Table().XFlush(dpy). The name inside the replacement is not expanded again, because
// the preprocessor does not re-expand a macro within its own expansion.
#define XAllocColor ::hk::x11::Table().XAllocColor
#define XChangeProperty ::hk::x11::Table().XChangeProperty
#define XCheckTypedWindowEvent ::hk::x11::Table().XCheckTypedWindowEvent
#define XCloseDisplay ::hk::x11::Table().XCloseDisplay
#define XCloseIM ::hk::x11::Table().XCloseIM
#define XConvertSelection ::hk::x11::Table().XConvertSelection
#define XCreateGC ::hk::x11::Table().XCreateGC
// XCreateIC takes a variable argument list ended by a null; as only the name is replaced, the list
// passes through untouched.
#define XCreateIC ::hk::x11::Table().XCreateIC
#define XCreateSimpleWindow ::hk::x11::Table().XCreateSimpleWindow
#define XDeleteProperty ::hk::x11::Table().XDeleteProperty
#define XDestroyIC ::hk::x11::Table().XDestroyIC
#define XDestroyWindow ::hk::x11::Table().XDestroyWindow
#define XDrawLine ::hk::x11::Table().XDrawLine
#define XDrawRectangle ::hk::x11::Table().XDrawRectangle
#define XDrawString ::hk::x11::Table().XDrawString
#define XFillRectangle ::hk::x11::Table().XFillRectangle
#define XFilterEvent ::hk::x11::Table().XFilterEvent
#define XFlush ::hk::x11::Table().XFlush
// Memory that Xlib hands out, such as the data from XGetWindowProperty, is released by the XFree
// of the same table.
#define XFree ::hk::x11::Table().XFree
#define XFreeFont ::hk::x11::Table().XFreeFont
#define XFreeGC ::hk::x11::Table().XFreeGC
#define XGetSelectionOwner ::hk::x11::Table().XGetSelectionOwner
#define XGetWindowProperty ::hk::x11::Table().XGetWindowProperty
#define XInternAtom ::hk::x11::Table().XInternAtom
#define XLoadQueryFont ::hk::x11::Table().XLoadQueryFont
#define XLookupKeysym ::hk::x11::Table().XLookupKeysym
#define XLookupString ::hk::x11::Table().XLookupString
#define XMapRaised ::hk::x11::Table().XMapRaised
#define XMapWindow ::hk::x11::Table().XMapWindow
#define XNextEvent ::hk::x11::Table().XNextEvent
#define XOpenDisplay ::hk::x11::Table().XOpenDisplay
#define XOpenIM ::hk::x11::Table().XOpenIM
#define XPeekEvent ::hk::x11::Table().XPeekEvent
#define XPending ::hk::x11::Table().XPending
#define XRefreshKeyboardMapping ::hk::x11::Table().XRefreshKeyboardMapping
#define XResizeWindow ::hk::x11::Table().XResizeWindow
#define XSelectInput ::hk::x11::Table().XSelectInput
#define XSendEvent ::hk::x11::Table().XSendEvent
#define XSetFont ::hk::x11::Table().XSetFont
#define XSetForeground ::hk::x11::Table().XSetForeground
#define XSetICFocus ::hk::x11::Table().XSetICFocus
#define XSetInputFocus ::hk::x11::Table().XSetInputFocus
#define XSetLocaleModifiers ::hk::x11::Table().XSetLocaleModifiers
#define XSetSelectionOwner ::hk::x11::Table().XSetSelectionOwner
#define XSetTransientForHint ::hk::x11::Table().XSetTransientForHint
#define XSetWMNormalHints ::hk::x11::Table().XSetWMNormalHints
#define XSetWMProtocols ::hk::x11::Table().XSetWMProtocols
#define XStoreName ::hk::x11::Table().XStoreName
#define XTextWidth ::hk::x11::Table().XTextWidth
#define Xutf8LookupString ::hk::x11::Table().Xutf8LookupString

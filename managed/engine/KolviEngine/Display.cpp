/*
 * Represents each screen as an object around a native handle and keeps a static list of them, with
 * the main display as its first entry. Sizes are not cached: each getter asks the engine again
 * using the handle. The list starts with a single display that has a null handle, and
 * RecreateDisplayList replaces it once the engine supplies real handles. Telling scripts about a
 * change is a separate step, FireDisplaysUpdated, so the list should be rebuilt before it runs.
 */
#include "KolviEngine/Display.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::DisplaysUpdatedDelegate, "KolviEngine.CoreModule.dll", "", "DisplaysUpdatedDelegate", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Display)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Display, "KolviEngine.CoreModule.dll", "KolviEngine", "Display", xk::TA_Public)
    XK_FIELD(nativeDisplay, xk::FA_Assembly)
    XK_STATIC_FIELD(displays, xk::FA_Public)
    XK_STATIC_FIELD(_mainDisplay, xk::FA_Private)
    XK_STATIC_FIELD(onDisplaysUpdated, xk::FA_Public)
    XK_CCTOR()
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(void*))
    XK_METHOD(get_renderingWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_renderingHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_systemWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_systemHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(RelativeMouseAt, KolviEngine::Vector3(KolviEngine::Vector3), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_main, Ref<KolviEngine::Display>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(RecreateDisplayList, void(Ref<xk::Array<void*>>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(FireDisplaysUpdated, void(), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetSystemExtImpl, "KolviEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)", void(intptr_t, int32_t*, int32_t*))
    XK_INTERNAL_CALL(GetRenderingExtImpl, "KolviEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)", void(intptr_t, int32_t*, int32_t*))
    XK_INTERNAL_CALL(RelativeMouseAtImpl, "KolviEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)", int32_t(int32_t, int32_t, int32_t*, int32_t*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // The class constructor makes its placeholder display this way; its null handle reaches the
    // engine as zero in the size queries.
    void Display::ctor()
    {
        nativeDisplay = nullptr;
    }
    void Display::ctor(void* handle)
    {
        nativeDisplay = handle;
    }

    // Sets up the state that holds until the engine sends handles: one entry, with _mainDisplay
    // being the same object as displays[0] and not a second one. It also clears onDisplaysUpdated,
    // so running it again would lose any handlers.
    void Display::cctor()
    {
        displays = xk::Array<Ref<Display>>::New(1);
        (*displays)[0] = xk::New<Display>();
        _mainDisplay = (*displays)[0];
        onDisplaysUpdated = nullptr;
    }

    // Members reached from C++ run the class constructor's work themselves.
    void Display::EnsureDisplays()
    {
        // A null list means that the setup has not run. The methods here never set the list back
        // to null, so the work is done once at most by this route.
        if (!displays.raw())
            cctor();
    }

    int32_t Display::get_renderingWidth()
    {
        int32_t w = 0, h = 0;
        // The engine call writes both dimensions, so both need a target even though one is
        // discarded. They start at zero, which is the result if the engine writes nothing.
        XK_CALL(GetRenderingExtImpl)(reinterpret_cast<intptr_t>(nativeDisplay), &w, &h);
        return w;
    }
    int32_t Display::get_renderingHeight()
    {
        int32_t w = 0, h = 0;
        XK_CALL(GetRenderingExtImpl)(reinterpret_cast<intptr_t>(nativeDisplay), &w, &h);
        return h;
    }
    int32_t Display::get_systemWidth()
    {
        int32_t w = 0, h = 0;
        // Uses the same handle as the rendering size but a different engine query, so the two
        // sizes may differ.
        XK_CALL(GetSystemExtImpl)(reinterpret_cast<intptr_t>(nativeDisplay), &w, &h);
        return w;
    }
    int32_t Display::get_systemHeight()
    {
        int32_t w = 0, h = 0;
        XK_CALL(GetSystemExtImpl)(reinterpret_cast<intptr_t>(nativeDisplay), &w, &h);
        return h;
    }

    // Packs two results into one vector: x and y are the position the engine wrote, z is the index
    // it returned. If it writes 580 and 300 and returns 1, the caller gets (580, 300, 1).
    Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
    {
        int32_t rx = 0, ry = 0;
        // The casts drop the fraction towards zero, so 2500.7 is sent as 2500 and -0.5 as 0. The
        // input's z is ignored.
        const int32_t index =
            XK_CALL(RelativeMouseAtImpl)(int32_t(inputMouseCoordinates.x), int32_t(inputMouseCoordinates.y), &rx, &ry);
        return Vector3(float(rx), float(ry), float(index));
    }

    Ref<Display> Display::get_main()
    {
        // Needed before the read, since C++ callers could otherwise get a null main display.
        EnsureDisplays();
        return _mainDisplay;
    }
    Ref<xk::Array<Ref<Display>>> Display::get_displays()
    {
        EnsureDisplays();
        return displays;
    }

    // Builds new Display objects instead of updating the old ones, so a script that kept an
    // earlier Display still holds its earlier handle. The parameter is the array of handles, not
    // the field of the same name.
    void Display::RecreateDisplayList(Ref<xk::Array<void*>> nativeDisplay)
    {
        EnsureDisplays();
        const int32_t count = nativeDisplay->get_Length();
        // An empty array keeps the current list, so there is still a first entry to serve as main
        // display.
        if (count == 0)
            return;
        Ref<xk::Array<Ref<Display>>> list = xk::Array<Ref<Display>>::New(count);
        for (int32_t i = 0; i < count; ++i)
            (*list)[i] = xk::New<Display>((*nativeDisplay)[i]);
        // Published only after every entry is filled, and _mainDisplay follows at once so that it
        // stays the same object as entry 0.
        displays = list;
        _mainDisplay = (*list)[0];
    }

    void Display::FireDisplaysUpdated()
    {
        // The local reference makes the tested delegate the one that is invoked, even if the field
        // changes meanwhile. With no handler set, nothing happens.
        if (Ref<DisplaysUpdatedDelegate> handler = onDisplaysUpdated; handler.raw())
            handler->Invoke();
    }
} // namespace KolviEngine

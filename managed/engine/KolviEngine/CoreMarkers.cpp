// Classes of the core module that the engine looks up by name but whose
// managed members nobody needs yet (player-loop phase and step types, marker
// attributes, ...). They are listed in CoreMarkers.def, one line each; when a
// real class is written, its line goes.
#include "xk/register.h"

namespace KolviEngine::Markers
{
    template <int N> class CoreMarker : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = CoreMarker;
    };
} // namespace KolviEngine::Markers

#define XK_MARKER(Id, Ns, Name)                                                                                        \
    XK_BEGIN_EXTERNAL_(KolviEngine::Markers::CoreMarker<Id>, "KolviEngine.CoreModule.dll", Ns, Name, xk::TA_Public, 0) \
    XK_CTOR()                                                                                                          \
    XK_END_CLASS()
#define XK_MARKER_NESTED(Id, OuterId, Name)                                                                            \
    XK_BEGIN_EXTERNAL_(KolviEngine::Markers::CoreMarker<Id>, "KolviEngine.CoreModule.dll", "", Name,                   \
                       xk::TA_NestedPublic, 0)                                                                         \
    XK_NESTED_IN(KolviEngine::Markers::CoreMarker<OuterId>)                                                            \
    XK_END_CLASS()

#include "KolviEngine/CoreMarkers.def"

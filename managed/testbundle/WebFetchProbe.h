#pragma once
// WebFetchProbe: on Start sends a GET of `url` through the managed web request; once the
// request is done it logs one line and disposes it:
//   [Web] <label> code=<response code> error=<error text or none> bytes=<n> cksum=<POSIX cksum of the body>
//         url=<the request's URL at the end: normalised, and after redirects the last one>
// and then "[Web] finished N", N counting the probes of the process that have finished.
// With `useWww` it fetches through the simple download wrapper instead, as a coroutine wait:
//   [WWW] <label> error=<error or none> bytes=<n> cksum=<...> chars=<text length> escaped=<EscapeURL("a b&c")>
//   [WWW] <label> texture=<width>x<height> (the body loaded into a texture)
// With `useAudio` it downloads an audio clip:
//   [Audio] <label> code=<code> samples=<n> channels=<n> frequency=<hz>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Networking/KolviWebRequest.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class WebFetchProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WebFetchProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> label;
        Ref<System::String> url;
        bool useWww = false;
        bool useAudio = false;
        Ref<KolviEngine::Networking::KolviWebRequest> m_Request;

        void Start();
        xk::Iterator FetchWithWww();
        void Update();
    };
} // namespace TestBundle

#pragma once
// GameCenterProbe: on Start signs the local player in through the managed game services
// (logging "[Game] asked frame=<n>") and logs the answer; when signed in it walks the rest of
// the services, one request after the answer to the one before:
//   [Game] signed in ok=<True|False> error=<text or none> name=<alias> frame=<frame of the answer>
//   [Game] user image=<w>x<h> (the local player's picture)
//   [Game] score ok=<True|False> frame=<frame>
//   [Game] progress ok=<True|False>
//   [Game] scores count=<n> top=<value> rank=<rank>
//   [Game] friends ok=<True|False> count=<n> (<alias> image=<w>x<h>)...
//   [Game] users alongside count=<n> (<alias> image=<w>x<h>)... (loaded together with the friends)
//   [Game] achievements count=<n> <first id> percent=<its percent>
//   [Game] reset ok=<True|False>
//   [Game] descriptions count=<n> (<title> points=<n> image=<w>x<h or none>)...
//   [Game] users count=<n> (<alias> friend=<True|False> image=<w>x<h>)...
//   [Game] leaderboard ok=<True|False> title=<title> scores=<n> range=<n> local=<score> loading=<True|False>
// then opens the service's achievements screen and, once it has closed, its leaderboard
// screen, and logs "[Game] screens closed" when that one has closed too. Every focus change
// of the application is logged as "[Game] focus <True|False>".

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class GameCenterProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GameCenterProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void OnApplicationFocus(bool hasFocus);
    };
} // namespace TestBundle

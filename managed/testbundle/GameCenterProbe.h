#pragma once
// GameCenterProbe: on Start signs the local player in through the managed game services and
// logs the answer, and when signed in reports a score:
//   [Game] signed in ok=<True|False> error=<text or none> name=<alias> frame=<frame of the answer>
//   [Game] score ok=<True|False> frame=<frame of the answer>
// then reports achievement progress, loads the board's scores and the friends:
//   [Game] progress ok=<True|False>
//   [Game] scores count=<n> top=<value> rank=<rank>
//   [Game] friends ok=<True|False> count=<n> <alias>...
//   [Game] achievements count=<n> <first id> percent=<its percent>
//   [Game] reset ok=<True|False>
//   [Game] descriptions ok=<True|False> count=<n> <first title> points=<its points>
//   [Game] users ok=<True|False> count=<n> (<alias> friend=<0|1>)...
//   [Game] leaderboard ok=<True|False> title=<id> scores=<n> range=<n> local=<score> loading=<True|False>
// then asks for the service's screens (none here) and logs the local player's image size:
//   [Game] user image=<w>x<h>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class GameCenterProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GameCenterProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle

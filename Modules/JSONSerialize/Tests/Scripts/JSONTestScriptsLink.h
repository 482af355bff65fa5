#pragma once
// Native side of the JSON test image ("KolviJSONTestScripts.dll"): call once to keep it
// linked in programs that never name its classes.
void LinkJSONTestScripts();

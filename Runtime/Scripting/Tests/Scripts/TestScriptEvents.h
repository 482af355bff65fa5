#pragma once
// What the test scripts ("KolviTestScripts.dll") record as they run, readable
// by native tests without the managed headers.

#include <string>
#include <vector>

std::vector<std::string>& TestScriptEvents();
// Joined with ' ' for compact expectations.
std::string TestScriptEventsJoined();
// Calls every registration the test image needs once (keeps the image linked).
void LinkTestScripts();

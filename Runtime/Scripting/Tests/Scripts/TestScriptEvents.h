#pragma once
// What the test scripts ("KolviTestScripts.dll") record as they run, readable
// by native tests without the managed headers.

#include <string>
#include <vector>

std::vector<std::string>& TestScriptEvents();
// Joined with ' ' for compact expectations.
std::string TestScriptEventsJoined();
// How CoroutineUser.StopsItsWaiter stops the coroutine that yielded it.
enum class TestNestedStop
{
    kStopAllCoroutines,
    kStopCoroutineByName,
    kDeactivateGameObject,
};
TestNestedStop& TestNestedStopWay();
// Calls every registration the test image needs once (keeps the image linked).
void LinkTestScripts();

#pragma once
// Native side of the script-record test image: call once to keep it linked.
void LinkMonoTestScripts();

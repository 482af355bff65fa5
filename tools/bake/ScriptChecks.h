#pragma once
// Script checks of kolvi-bake against the managed class tables linked into the tool: a
// scene's script class must exist and derive from KolviEngine.MonoBehaviour, a named
// method must exist on the class or a base. Starts the managed runtime on first use.

struct BakeScriptChecks;

BakeScriptChecks GetManagedScriptChecks();

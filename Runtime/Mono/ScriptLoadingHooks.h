#pragma once
// Installs the loading layers' scripting service from the script side: the
// persistent manager's script look-ups and script-reference set-up of
// behaviours it creates, and the awake queue's script execution order and thread
// script context (the type trees' script look-ups come with the managed-field
// transfer). Main thread, at start-up, before any load; idempotent.
void InstallScriptLoadingHooks();

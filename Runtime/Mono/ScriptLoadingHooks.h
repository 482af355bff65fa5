#pragma once
// Fills the loading layers' scripting seams from the script side: the
// persistent manager's script look-ups and script-reference set-up of
// behaviours it creates, the awake queue's script execution order and thread
// script context, and the
// type-tree cache's script class of a behaviour. Main thread, at start-up,
// before any load; idempotent.
void InstallScriptLoadingHooks();

#!/usr/bin/env bash
# End-to-end test of the XR plug-in registry on baked bundles. content/XRBundle carries the
# project's test plug-in under Data/KolviSubsystems/TestXR: a manifest offering one
# descriptor of each of the twelve kinds. Before the graphics device starts the player
# discovers it and reports each kind's match, in the kinds' registration order.
# content/XRRefusalBundle carries a manifest without a name, refused with its path, beside
# one whose library name leaves its folder (accepted as a descriptor; its library is never
# looked for outside the folder). A bundle without the folder only says where it looked.
# usage: run_xr_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

APP=$BUNDLES/XRBundle.app
[ -f "$APP/Data/KolviSubsystems/TestXR/libTestXR.so" ] || { echo "no test XR plug-in in $APP"; exit 1; }
MANIFEST="$APP/Data/KolviSubsystems/TestXR/KolviSubsystemsManifest.json"
if run discovery 0 --bundle "$APP" --home "$WORK/home-xr" --frames 3; then
    expect_line "errors=0"
    expect_line "[XR] Discovering subsystems at path $APP/Data/KolviSubsystems"
    order=()
    for key in examples inputs cameras displays depths meshings planes raycasts referencePoints sessions \
        experience gestures; do
        expect_line "[XR] 1 '$key' descriptors matched in $MANIFEST"
        order+=("[XR] 1 '$key' descriptors matched")
    done
    expect_order "[XR] Discovering subsystems at path" "${order[@]}"
    expect_no_line "[XR] No library name supplied"
fi

REFUSE=$BUNDLES/XRRefusalBundle.app
if run refusals 0 --bundle "$REFUSE" --home "$WORK/home-refusal" --frames 3; then
    expect_line "errors=0"
    expect_line "[XR] Failed to parse json header for $REFUSE/Data/KolviSubsystems/Nameless/KolviSubsystemsManifest.json (did you forget to include name field?)"
    expect_line "[XR] 1 'inputs' descriptors matched in $REFUSE/Data/KolviSubsystems/Traversal/KolviSubsystemsManifest.json"
    expect_no_line "Nameless-Input"
fi

# No plug-in folder: the one discovery line and nothing else of the registry.
if run none 0 --bundle "$BUNDLES/GameCenterBundle.app" --home "$WORK/home-none" --frames 3; then
    expect_line "[XR] Discovering subsystems at path $BUNDLES/GameCenterBundle.app/Data/KolviSubsystems"
    expect_count "[XR]" 1
fi
finish_cases "XR registry: all cases passed"

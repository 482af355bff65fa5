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

# A script creates and starts the input subsystem from its descriptor; the plug-in's head set
# and hands connect at the next update, and at frame 10 the head stands where the plug-in's
# script put it after its ninth update: (0, 1.6, 0.09), turned 0.45 rad about y.
if run input 0 --bundle "$APP" --home "$WORK/home-input" --frames 14; then
    expect_line "errors=0"
    expect_line "[XRInput] descriptors=1 id=TestXR-Input"
    expect_line "[XRInput] started running=True"
    for device in 1 2 3; do expect_line "[XRInput] connected device=$device"; done
    expect_line "[XRInput] node added node=3 device=1"
    expect_line "[XRInput] node added node=4 device=2"
    expect_line "[XRInput] node added node=5 device=3"
    expect_line "[XRInput] tracking acquired node=3 device=1"
    expect_line "[XRInput] head frame=10 position=0.00000 1.60000 0.09000 rotation=0.00000 0.22311 0.00000 0.97479"
    expect_line "[XRInput] right hand frame=10 position=0.20000 1.29000 0.30000"
    expect_line "[XRInput] stopped running=False"
    # The session's provider reports tracking from its fourth frame start; the plug-in traces its start.
    expect_line "[XRSession] started running=True"
    expect_line "[XR] TestXR session started"
    expect_count "[XRSession] tracking state=" 1
    expect_line "[XRSession] tracking state=1 frame=4"
    # The gesture posted at the plug-in's fifth update, and the boundary the experience filled at
    # its start, each reach the managed subsystem once.
    expect_count "[XRGesture] tapped byte=7" 1
    expect_count "[XRExperience] boundary changed" 1
    # The camera and depth subsystems started in the script's Start report from the next frame's
    # XR steps; the plane the plug-in reports from its third query arrives once, horizontal.
    expect_line "[XRCamera] first frame frame=2"
    expect_line "[XRDepth] first point cloud frame=2"
    expect_count "[XRPlane] added" 1
    expect_line "[XRPlane] added id=7 alignment=1 size=2.00 3.00 frame=4"
    expect_line "[XRMesh] started running=True"
    # The display's graphics start on the render thread: it asks for two eye textures, which the
    # texture manager makes at the fence point, then populates and submits frames without error.
    expect_line "[XRDisplay] started running=True"
    expect_line "SetupRenderTextureFromXRRequest (id: 1 col: (nil) d: (nil))"
    expect_line "SetupRenderTextureFromXRRequest (id: 2 col: (nil) d: (nil))"
    expect_count "[XR] TestXR display populated a frame with 2 passes" 1
    expect_count "[XR] TestXR display submitted a frame" 1
    expect_no_line "Error on graphics thread"
    expect_order "[XRInput] started running=True" "[XRInput] connected device=1" "[XRInput] head frame=10" \
        "[XRInput] stopped running=False" "[XRInput] disconnected device=1" "[XRInput] tracking lost node=3 device=1" \
        "[XRInput] node removed node=3 device=1"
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

#!/usr/bin/env bash
# End-to-end test of the XR plug-in registry on baked bundles. content/XRBundle carries the
# project's test plug-in under Data/KolviSubsystems/TestXR: a manifest offering one
# descriptor of each of the twelve kinds. Before the graphics device starts the player
# discovers it and reports each kind's match, in the kinds' registration order.
# content/XRRefusalBundle carries a manifest without a name, refused with its path, beside
# one whose library name leaves its folder (accepted as a descriptor; its library is never
# looked for outside the folder: a script creating its subsystem is refused). A bundle
# without the folder only says where it looked, and without the XR image no XR call is missed.
# The bundle's build settings enable the plug-in (named "TestXR") as the VR device: the VR
# module loads it before the first scene and it starts the plug-in's display. The display
# renders the bundle's camera in stereo into eye textures in each of the plug-in's layouts;
# the plug-in writes each submitted frame's eyes as PNGs.
# usage: run_xr_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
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
# script put it after its ninth update: (0, 1.6, 0.09), turned 0.45 rad about y. The loaded
# VR device's input provider took the registry's first slot before the first scene, so the
# plug-in's devices carry slot 1 in their ids' high half.
HEAD=$(((1 << 32) | 1)) LEFT=$(((1 << 32) | 2)) RIGHT=$(((1 << 32) | 3))
if run input 0 --bundle "$APP" --home "$WORK/home-input" --frames 14; then
    expect_line "errors=0"
    expect_line "[XRInput] descriptors=1 id=TestXR-Input"
    expect_line "[XRInput] started running=True"
    for device in $HEAD $LEFT $RIGHT; do expect_line "[XRInput] connected device=$device"; done
    expect_line "[XRInput] node added node=3 device=$HEAD"
    expect_line "[XRInput] node added node=4 device=$LEFT"
    expect_line "[XRInput] node added node=5 device=$RIGHT"
    expect_line "[XRInput] tracking acquired node=3 device=$HEAD"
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
    expect_line "[XR] TestXR display registered its state through the version 1 table"
    expect_line "SetupRenderTextureFromXRRequest (id: 1 col: (nil) d: (nil))"
    expect_line "SetupRenderTextureFromXRRequest (id: 2 col: (nil) d: (nil))"
    expect_count "[XR] TestXR display populated a frame with 2 passes" 1
    expect_count "[XR] TestXR display submitted a frame" 1
    expect_no_line "Error on graphics thread"
    expect_order "[XRInput] started running=True" "[XRInput] connected device=$HEAD" "[XRInput] head frame=10" \
        "[XRInput] stopped running=False" "[XRInput] disconnected device=$HEAD" \
        "[XRInput] tracking lost node=3 device=$HEAD" "[XRInput] node removed node=3 device=$HEAD"
    # The bundle carries the input package with the native back ends on: the bridge reports the
    # plug-in's devices to it, and the layouts built from their feature lists give a head set
    # and two hand controllers reading, through the usages of the features, the poses the XR
    # module reads at the same frame. They go when the subsystem stops.
    expect_line "[XRPackage] added XRInputV1::Kolvi::TestXRHead class=XRHMD usages=none"
    expect_line "[XRPackage] added XRInputV1::Kolvi::TestXRLeftHand class=XRController usages=LeftHand"
    expect_line "[XRPackage] added XRInputV1::Kolvi::TestXRRightHand class=XRController usages=RightHand"
    expect_line "[XRPackage] pose TestXR Head frame=10 position=0.00000 1.60000 0.09000 rotation=0.00000 0.22311 0.00000 0.97479 tracked=True"
    expect_line "[XRPackage] pose TestXR Left Hand frame=10 position=-0.20000 1.20000 0.30000 rotation=0.00000 0.00000 0.00000 1.00000 tracked=True"
    expect_line "[XRPackage] pose TestXR Right Hand frame=10 position=0.20000 1.29000 0.30000 rotation=0.00000 0.00000 0.00000 1.00000 tracked=True"
    expect_order "[XRPackage] added XRInputV1::Kolvi::TestXRHead" "[XRPackage] pose TestXR Head frame=10" \
        "[XRPackage] removed XRInputV1::Kolvi::TestXRHead"
fi

# expect_eyes_written: a stereo run ended cleanly and the display wrote the eyes it was given.
expect_eyes_written() {
    expect_line "errors=0"
    expect_no_line "Error on graphics thread"
    expect_line "[XR] TestXR display wrote the eyes of submitted frame"
}

# red_span PNG [Y X0 X1]: the first and last x of the red pixels on row Y from X0 to X1 (by
# default an eye's middle row), and their centre.
red_span() {
    local points=() x y=${2:-128} x0=${3:-0} x1=${4:-255}
    for ((x = x0; x <= x1; ++x)); do points+=("$x" "$y"); done
    "$PNG_PROBE" "$1" "${points[@]}" |
        awk -F'[=, ]' 'NF >= 5 && $3 > 200 && $4 < 60 { if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
                       END { if (min == "") print "none"; else print min, max, (min + max) / 2 }'
}

# The red cube's front face is 1.5 m from eyes 0.064 m apart with a 90-degree frustum over 256
# pixels: its centre lies 0.064 / 1.5 * 128 = 5.5 pixels further right in the left eye than in
# the right. Each stereo path draws the same eyes: multi-pass (the XR bundle's stereo path 0)
# into separate textures, single-pass (path 1, content/XRDoubleWideBundle) into the halves of
# one double-wide texture, single-pass instancing (path 2, content/XRArrayBundle on an
# OpenGL ES 3.2 context) into the slices of a texture array; the plug-in's display asks for
# the layout of the path. The screen mirrors the left eye.
# The device turns the screen (portrait without it) to the headset's landscape before the
# first frame: the shell makes the screen's buffers again, and the first frame's clear, on
# the back buffer chosen before, meets the new ones (no GL error; the cube from frame 1 on).
for path in "separate XRBundle separate multi-pass" "double-wide XRDoubleWideBundle double_wide single-pass" \
    "array XRArrayBundle texture_array single-pass_instancing"; do
    read -r layout bundle layout_name mode_name <<<"$path"
    layout_name=${layout_name//_/ } mode_name=${mode_name//_/ }
    eyes="$WORK/eyes-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes TESTXR_EYE_DEPTH=1
    if run "stereo-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-stereo-$layout" --frames 8 \
        --screen 160x90@1 --screenshot "1:$eyes/first.png" --screenshot "8:$eyes/screen.png"; then
        expect_line "errors=0"
        expect_no_line "GL_INVALID_FRAMEBUFFER_OPERATION"
        expect_line "[XR] TestXR display asked for $layout eye textures"
        # The bundle enables the plug-in's display as its VR device: the VR module loads it
        # before the first scene, and the device names the layout and the stereo mode of the
        # player settings' stereo path.
        expect_count "Created eye textures with a \"$layout_name\" layout.  The \"$mode_name\" stereo mode will be used." 1
        expect_count "[XRDevice] loaded name=TestXR" 1
        expect_order "Created eye textures with a \"$layout_name\" layout." "[XR] Subsystem TestXR-Display already instantiated"
        # The camera draws both eyes in one pass on the single-pass paths, one pass per eye on the other.
        if [ "$layout" = separate ]; then
            expect_no_line "Stereo cameras draw both eyes in one pass"
        else
            expect_count "Stereo cameras draw both eyes in one pass (\"$mode_name\")." 1
        fi
        expect_line "[XR] TestXR display wrote the eyes of submitted frame"
        expect_no_line "Error on graphics thread"
        read -r left_min left_max left_centre <<<"$(red_span "$eyes/eye-left.png")"
        read -r right_min right_max right_centre <<<"$(red_span "$eyes/eye-right.png")"
        if [ "$left_min" = none ] || [ "$right_min" = none ]; then
            fail "$layout: no red cube in an eye ($left_min $left_max / $right_min $right_max)"
        else
            disparity=$(awk -v l="$left_centre" -v r="$right_centre" 'BEGIN { print l - r }')
            awk -v d="$disparity" 'BEGIN { exit !(d >= 3.5 && d <= 7.5) }' ||
                fail "$layout: disparity $disparity pixels (left $left_min-$left_max, right $right_min-$right_max), expected 5.5 +- 2"
        fi
        probe "stereo-$layout eye" "$eyes/eye-left.png" "128 128=255 0 0" "10 10=51 51 51"
        for shot in first screen; do
            size=$("$PNG_PROBE" "$eyes/$shot.png" 2>&1 | head -n 1)
            [ "$size" = 160x90 ] || fail "stereo-$layout: the $shot screenshot is $size, not the turned 160x90"
            probe "stereo-$layout mirror ($shot)" "$eyes/$shot.png" "80 45=255 0 0" "2 2=51 51 51"
        done
        # A script's stereo screen captures come from the eyes, one each, at the screen's
        # size: the cube (its middle row) lies further right in the left eye's, by the
        # disparity scaled to the 160-pixel capture of the eye's middle 256 x 144
        # (5.5 x 160 / 256 = 3.4, +-1.5).
        capture_centre() {
            grep -o "^\[XRCapture\] eye=$1 size=160x90 red=[0-9]*-[0-9]*" "$WORK/stereo-$layout.log" |
                sed 's/.*red=//' | awk -F- '{ print ($1 + $2) / 2 }'
        }
        left_capture=$(capture_centre left)
        right_capture=$(capture_centre right)
        if [ -z "$left_capture" ] || [ -z "$right_capture" ]; then
            fail "$layout: no eye capture of the screen's size with the cube"
        else
            awk -v l="$left_capture" -v r="$right_capture" 'BEGIN { d = l - r; exit !(d >= 1.9 && d <= 4.9) }' ||
                fail "$layout: the eye captures' cube centres are $left_capture (left) and $right_capture (right)"
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER TESTXR_EYE_DEPTH
done
for layout in double-wide array; do
    for eye in left right; do
        n=$(differing "$WORK/eyes-separate/eye-$eye.png" "$WORK/eyes-$layout/eye-$eye.png" 0 0 255 255)
        [ "$n" -eq 0 ] || fail "stereo: the $layout $eye eye differs from the separate one at $n points"
    done
done

# A camera that needs a target of its own (content/XRIntermediate*Bundle's is forced into one)
# draws each eye into an eye-sized texture of its camera stack, in the layout of the device's
# eyes, which the VR device copies into its eyes when the stack ends, colour and depth (the
# plug-in's eyes have depth). The default quality level's two samples make those textures
# multisampled, their depth a multisampled texture (an OpenGL ES 3.2 context reads one), which
# the "_MSAA" depth blits copy. On each stereo path the eyes, their depth and the mirror are
# those of the camera that draws into the eyes directly: the cube nearer than the cleared
# background.
for path in "separate XRIntermediateBundle" "double-wide XRIntermediateDoubleWideBundle" \
    "array XRIntermediateArrayBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-intermediate-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes TESTXR_EYE_DEPTH=1
    if run "stereo-intermediate-$layout" 0 --bundle "$BUNDLES/$bundle.app" \
        --home "$WORK/home-stereo-intermediate-$layout" --frames 8 --screen 160x90@1 --screenshot "8:$eyes/screen.png"; then
        expect_line "errors=0"
        expect_line "[XR] TestXR display asked for $layout eye textures"
        expect_count "Stereo cameras draw into eye textures of their own, which the VR device copies into its eyes." 1
        expect_order "Stereo cameras draw into eye textures of their own" "[XR] TestXR display wrote the eyes of submitted frame"
        expect_no_line "XR: the eye textures keep their own depth"
        expect_no_line "Error on graphics thread"
        for eye in left right; do
            n=$(differing "$WORK/eyes-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
            [ "$n" -eq 0 ] || fail "stereo-intermediate-$layout: the $eye eye differs from the directly drawn one at $n points"
            probe "stereo-intermediate-$layout $eye eye's depth" "$eyes/eye-$eye-depth.png" "128 128=204 204 204" \
                "10 10=255 255 255"
            for region in "100 100 156 156" "0 0 40 255" "216 0 255 255"; do
                # shellcheck disable=SC2086
                n=$(differing "$WORK/eyes-separate/eye-$eye-depth.png" "$eyes/eye-$eye-depth.png" $region)
                [ "$n" -eq 0 ] ||
                    fail "stereo-intermediate-$layout: the $eye eye's depth differs from the directly drawn one at $n points of $region"
            done
        done
        probe "stereo-intermediate-$layout mirror" "$eyes/screen.png" "80 45=255 0 0" "2 2=51 51 51"
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER TESTXR_EYE_DEPTH
done

# The same stacks on an OpenGL ES 3.0 context (the shell's level), which has no multisampled
# textures: the multisampled targets' depth is a render buffer, resolved by a framebuffer
# blit into a depth texture the plain depth blit reads. The eyes' depth is again the
# directly drawn one (before, it stayed as the eyes were made, all zero, and nothing said so).
for path in "separate XRIntermediateBundle" "double-wide XRIntermediateDoubleWideBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-intermediate-es30-$layout"
    app="$WORK/$bundle-es30.app"
    rm -rf "$eyes" "$app" && mkdir -p "$eyes"
    cp -r "$BUNDLES/$bundle.app" "$app"
    sed -i '/^gles-context-level=/d' "$app/Data/boot.config"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes TESTXR_EYE_DEPTH=1
    if run "stereo-intermediate-es30-$layout" 0 --bundle "$app" --home "$WORK/home-stereo-intermediate-es30-$layout" \
        --frames 8 --screen 160x90@1; then
        expect_line "errors=0"
        expect_line "Context level  <OpenGL ES 3.0>"
        expect_line "[XR] TestXR display wrote the eyes of submitted frame"
        expect_no_line "XR: the eye textures keep their own depth"
        expect_no_line "GL_INVALID_OPERATION"
        expect_no_line "Error on graphics thread"
        for eye in left right; do
            n=$(differing "$WORK/eyes-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
            [ "$n" -eq 0 ] || fail "stereo-intermediate-es30-$layout: the $eye eye differs from the directly drawn one at $n points"
            n=$(differing "$WORK/eyes-separate/eye-$eye-depth.png" "$eyes/eye-$eye-depth.png" 0 0 255 255)
            [ "$n" -eq 0 ] ||
                fail "stereo-intermediate-es30-$layout: the $eye eye's depth differs from the directly drawn one at $n points"
            probe "stereo-intermediate-es30-$layout $eye eye's depth" "$eyes/eye-$eye-depth.png" "128 128=204 204 204" \
                "10 10=255 255 255"
        done
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER TESTXR_EYE_DEPTH
done

# A camera clearing with its skybox (content/XRSky*Bundle: a sky of two colours, green where
# a direction points more than half right, blue elsewhere) draws it behind the cube through
# each eye's own frustum and view, on every stereo path. The plug-in's frusta lean outward
# here (TESTXR_EYE_SKEW), as a headset's do, so the sky's green edge and the cube lie further
# left in the right eye than in the left: with the left eye's frustum in both, as a one-pass
# sky drawn with the mono matrices had it, the right eye's would match the left's. The
# one-pass eyes are those drawn a pass each.
for path in "separate XRSkyBundle" "double-wide XRSkyDoubleWideBundle" "array XRSkyArrayBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-sky-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes TESTXR_EYE_SKEW=0.3
    if run "sky-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-sky-$layout" --frames 8 \
        --screen 160x90@1; then
        expect_eyes_written
        probe "sky-$layout left eye" "$eyes/eye-left.png" "128 128=255 0 0" "192 128=255 0 0" "64 128=0 0 255" \
            "224 128=0 0 255" "255 128=0 255 0" "10 10=0 0 255"
        probe "sky-$layout right eye" "$eyes/eye-right.png" "64 128=255 0 0" "128 128=255 0 0" "160 128=0 0 255" \
            "192 128=0 255 0" "255 128=0 255 0" "10 10=0 0 255"
        if [ "$layout" != separate ]; then
            for eye in left right; do
                n=$(differing "$WORK/eyes-sky-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
                [ "$n" -eq 0 ] || fail "sky-$layout: the $eye eye differs from the separate one at $n points"
            done
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER TESTXR_EYE_SKEW
done

# A VR back end registered by the plug-in's pre-init entry (content/XRMonoSky*Bundle name the
# plug-in as the pre-init library, found in the application's Frameworks folder, and enable its
# "TestVR" device) renders the cameras into the engine's eye textures, mirrored side by side
# onto the screen. The camera sees the two-colour sky of the sky cases from eyes 0.2 m apart,
# its far plane 1.5 m away. Drawn per eye, the sky lies at infinity: its green edge (a
# direction 30 degrees right) is at the same place in both eyes, x 202 (203 in the right eye,
# whose frustum the convergence moves). When the device asks for a mono sky (TESTVR_MONO_SKY),
# the sky is one sphere about the camera inside the far plane, seen through each eye's own
# frustum: the left eye, 0.1 m left of the centre, sees the edge further right (x 218), the
# right eye further left (x 186), on every stereo path. Before, the right eye of a pass per
# eye was drawn from the centre (its view derived from the left eye's): its edge was at 202;
# and side by side each eye's frustum took the double-wide target's shape, not the eye's
# (squeezed to half its width, the edge at 165 in both eyes). When the device gives each eye
# only the lower left quarter of its texture (TESTVR_EYE_VIEWPORT=0.5), the cameras draw the
# whole view into that quarter and the mirror shows it at full size: the edges where the whole
# texture puts them, within the halved resolution. Before, a camera drawing a pass per eye
# kept its whole rect, and the mirror showed the lower left quarter of the view.
# green_from PNG X0: the first green x on row 128 from X0 over 256 pixels, counted from X0.
green_from() {
    local points=() x
    for ((x = $2; x < $2 + 256; ++x)); do points+=("$x" 128); done
    "$PNG_PROBE" "$1" "${points[@]}" |
        awk -F'[=, ]' -v x0="$2" 'NF >= 5 && $4 > 200 && $3 < 60 && $5 < 60 { if (min == "") min = $1 }
                                  END { print (min == "" ? "none" : min - x0) }'
}
for row in "stereo-sky XRMonoSkyBundle multi-pass 202 203" "mono-sky XRMonoSkyBundle multi-pass 218 186" \
    "stereo-sky-double-wide XRMonoSkyDoubleWideBundle single-pass 202 203" \
    "mono-sky-double-wide XRMonoSkyDoubleWideBundle single-pass 218 186" \
    "stereo-sky-array XRMonoSkyArrayBundle single-pass_instancing 202 203" \
    "mono-sky-array XRMonoSkyArrayBundle single-pass_instancing 218 186" \
    "viewport-sky XRMonoSkyBundle multi-pass 202 203" \
    "viewport-sky-double-wide XRMonoSkyDoubleWideBundle single-pass 202 203"; do
    read -r name bundle mode left right <<<"$row"
    mode=${mode//_/ }
    app="$WORK/$name/$bundle.app"
    rm -rf "$WORK/$name" && mkdir -p "$WORK/$name" && cp -r "$BUNDLES/$bundle.app" "$app"
    mkdir -p "$app/Frameworks" && cp "$app/Data/KolviSubsystems/TestXR/libTestXR.so" "$app/Frameworks/"
    case $name in mono-*) export TESTVR_MONO_SKY=1 ;; viewport-*) export TESTVR_EYE_VIEWPORT=0.5 ;; esac
    if run "$name" 0 --bundle "$app" --home "$WORK/home-$name" --frames 6 --screen 512x256@1 \
        --screenshot "6:$WORK/$name/screen.png"; then
        expect_line "errors=0"
        expect_count "[TestVR] rendering started" 1
        expect_count "The \"$mode\" stereo mode will be used." 1
        if [ "$mode" = multi-pass ]; then
            expect_no_line "Stereo cameras draw both eyes in one pass"
        else
            expect_count "Stereo cameras draw both eyes in one pass (\"$mode\")." 1
        fi
        seen="$(green_from "$WORK/$name/screen.png" 0) $(green_from "$WORK/$name/screen.png" 256)"
        case $name in
        viewport-*)
            # Drawn at half the resolution and mirrored back to full size: within 2 pixels.
            read -r seen_left seen_right <<<"$seen"
            if [ "$seen_left" = none ] || [ "$seen_right" = none ] || ((seen_left - left > 2 || left - seen_left > 2 ||
                seen_right - right > 2 || right - seen_right > 2)); then
                fail "the sky's green edge is at '$seen' in the left and right eyes, expected '$left $right' (±2)"
            fi
            ;;
        *)
            [ "$seen" = "$left $right" ] ||
                fail "the sky's green edge is at '$seen' in the left and right eyes, expected '$left $right'"
            ;;
        esac
    fi
    unset TESTVR_MONO_SKY TESTVR_EYE_VIEWPORT
done

# The lit quads drawn one pass per eye and forward (content/XRLitQuadsBundle) are the
# reference for the same quads drawn both eyes in one pass (XRLitQuadsDoubleWideBundle) and
# through the deferred path (content/XRDeferred*Bundle, the same grid with a green point
# light among the quads), a pass per eye or both eyes side by side in one pass: its
# geometry buffers, its lights (each eye's light quad on that eye's frustum, each eye's
# light volumes through its own matrices) and its final pass. Into a texture array
# (stereo path 2) a deferred camera draws both slices in one instanced pass: array geometry
# buffers, each light drawn once with two instances, the final pass decoding each slice
# (before, each eye's slice took a pass of its own), and the stack's single-sampled array
# reaches the eyes slice by slice (before, the right eye came out empty). The frusta lean
# outward: the
# one cull for both eyes takes in both frusta, so the right eye's rightmost column of quads
# is there. The sun lights every quad alike, so the forward and the deferred eyes agree
# where the lamp does not reach; the two deferred layouts agree everywhere.
export TESTXR_EYE_SKEW=0.3
for path in "forward-separate XRLitQuadsBundle separate" "forward-double-wide XRLitQuadsDoubleWideBundle double-wide" \
    "deferred-separate XRDeferredBundle separate" "deferred-double-wide XRDeferredDoubleWideBundle double-wide" \
    "deferred-array XRDeferredArrayBundle array" "lamp-separate XRLampForwardBundle separate" \
    "lamp-double-wide XRLampForwardDoubleWideBundle double-wide" "lamp-array XRLampForwardArrayBundle array" \
    "small-lamp-separate XRSmallLampBundle separate" "small-lamp-double-wide XRSmallLampDoubleWideBundle double-wide" \
    "small-lamp-array XRSmallLampArrayBundle array"; do
    read -r name bundle layout <<<"$path"
    eyes="$WORK/eyes-$name"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes
    if run "$name" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-$name" --frames 8 --screen 160x90@1; then
        expect_eyes_written
        case $name in
        deferred-*) expect_count "Stereo cameras draw into eye textures of their own" 1 ;;
        esac
        case $name in
        *-double-wide) expect_count "Stereo cameras draw both eyes in one pass (\"single-pass\")." 1 ;;
        *-array) expect_count "Stereo cameras draw both eyes in one pass (\"single-pass instancing\")." 1 ;;
        esac
        probe "$name right eye" "$eyes/eye-right.png" "200 40=183 165 147" "205 40=183 165 147" "215 40=51 51 51"
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER
done
unset TESTXR_EYE_SKEW
for eye in left right; do
    n=$(differing "$WORK/eyes-forward-separate/eye-$eye.png" "$WORK/eyes-forward-double-wide/eye-$eye.png" 0 0 255 255)
    [ "$n" -eq 0 ] || fail "lit quads: the one-pass $eye eye differs from the separate one at $n points"
    for rows in "0 27" "192 255"; do
        read -r y0 y1 <<<"$rows"
        n=$(differing "$WORK/eyes-forward-separate/eye-$eye.png" "$WORK/eyes-deferred-separate/eye-$eye.png" 0 "$y0" 255 "$y1")
        [ "$n" -eq 0 ] || fail "deferred: the $eye eye's rows $y0-$y1 differ from the forward ones at $n points"
    done
    n=$(differing "$WORK/eyes-deferred-separate/eye-$eye.png" "$WORK/eyes-deferred-double-wide/eye-$eye.png" 0 0 255 255)
    [ "$n" -eq 0 ] || fail "deferred: the one-pass $eye eye differs from the separate one at $n points"
    n=$(differing "$WORK/eyes-deferred-separate/eye-$eye.png" "$WORK/eyes-deferred-array/eye-$eye.png" 0 0 255 255)
    [ "$n" -eq 0 ] || fail "deferred: the array's $eye eye differs from the separate one at $n points"
done
# The lamp stands right of the middle and near the quads: its green lies further right in
# the left eye than in the right.
green() { "$PNG_PROBE" "$1" "$2" "$3" | awk -F'[=, ]' 'NF >= 5 { exit !($4 > $3 + 5) }'; }
green "$WORK/eyes-deferred-double-wide/eye-left.png" 195 100 || fail "deferred: no lamp light in the left eye at 195,100"
green "$WORK/eyes-deferred-double-wide/eye-right.png" 120 115 || fail "deferred: no lamp light in the right eye at 120,115"
green "$WORK/eyes-deferred-array/eye-right.png" 120 115 || fail "deferred: no lamp light in the array's right eye at 120,115"

# Deferred light volumes into a texture array in one instanced pass (content/XRDeferredVolumes*
# Bundle: the grid under a dim sun, a red point lamp and a blue spot lamp ahead of the eyes,
# neither reaching the near plane, so each is drawn as its volume, marked in the stencil
# first): every geometry, marking, light and final draw takes both slices with two
# instances, each eye through its own matrices. The eyes equal the eyes drawn a pass each,
# and each lamp lies further right in the left eye than in the right; with a high dynamic
# range target (the light buffer is the target, no final pass) as well.
export TESTXR_EYE_SKEW=0.3
for path in "separate XRDeferredVolumesBundle" "array XRDeferredVolumesArrayBundle" \
    "hdr-separate XRDeferredVolumesHDRBundle" "hdr-array XRDeferredVolumesHDRArrayBundle"; do
    read -r layout bundle <<<"$path"
    layout=${layout#hdr-} kind=${path%%-*}
    [ "$kind" = hdr ] || kind=ldr
    name=volumes-$layout
    [ "$kind" = ldr ] || name=volumes-hdr-$layout
    eyes="$WORK/eyes-$name"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes
    if run "$name" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-$name" --frames 8 --screen 160x90@1; then
        expect_eyes_written
        if [ "$layout" = array ]; then
            expect_count "Stereo cameras draw both eyes in one pass (\"single-pass instancing\")." 1
        else
            expect_no_line "Stereo cameras draw both eyes in one pass"
        fi
        # The red lamp's and the blue lamp's middles, and a quad neither reaches (the low
        # dynamic range buffer's encoding rounds two of them one lower).
        if [ "$kind" = ldr ]; then red="145 81 74" plain="75 67 60"; else red="146 82 74" plain="75 68 60"; fi
        probe "$name left eye" "$eyes/eye-left.png" "118 88=$red" "200 156=87 92 122" "240 40=$plain"
        probe "$name right eye" "$eyes/eye-right.png" "46 90=151 83 76" "121 156=87 93 123" "200 200=$plain"
        if [ "$layout" = array ]; then
            for eye in left right; do
                n=$(differing "$WORK/eyes-${name%array}separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
                [ "$n" -eq 0 ] || fail "$name: the $eye eye differs from the separate one at $n points"
            done
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER
done
unset TESTXR_EYE_SKEW
# The same grid and lamp drawn forward (content/XRLampForward*Bundle): the lamp's additive
# pass draws each eye through its own matrices on the one-pass paths, and is cut to the
# lamp's rectangle only where that rectangle is one eye's (the slices of an array; side by
# side the one scissor would cut the other eye). All three layouts give the eyes drawn a
# pass each, lamp included (before, the right eye's lamp was drawn through the left eye's
# matrices and both were cut by a rectangle of the combined frustum).
for layout in double-wide array; do
    for eye in left right; do
        n=$(differing "$WORK/eyes-lamp-separate/eye-$eye.png" "$WORK/eyes-lamp-$layout/eye-$eye.png" 0 0 255 255)
        [ "$n" -eq 0 ] || fail "lamp: the $layout $eye eye differs from the separate one at $n points"
    done
done
green "$WORK/eyes-lamp-separate/eye-left.png" 195 100 || fail "lamp: no lamp light in the left eye at 195,100"
green "$WORK/eyes-lamp-separate/eye-right.png" 120 115 || fail "lamp: no lamp light in the right eye at 120,115"
# A lamp of short range (content/XRSmallLamp*Bundle) lights a patch a fraction of each eye
# wide, so its additive pass is cut to each eye's own rectangle of it, which the leaning
# frusta set far apart: side by side each half takes its eye's rectangle (the left eye's in
# the right half cut the right eye's patch away), an array's slices their union. Every
# layout gives the eyes drawn a pass each.
for layout in double-wide array; do
    for eye in left right; do
        n=$(differing "$WORK/eyes-small-lamp-separate/eye-$eye.png" "$WORK/eyes-small-lamp-$layout/eye-$eye.png" 0 0 255 255)
        [ "$n" -eq 0 ] || fail "small lamp: the $layout $eye eye differs from the separate one at $n points"
    done
done
for layout in separate double-wide array; do
    green "$WORK/eyes-small-lamp-$layout/eye-left.png" 190 115 || fail "small lamp: no $layout light in the left eye at 190,115"
    green "$WORK/eyes-small-lamp-$layout/eye-right.png" 108 115 || fail "small lamp: no $layout light in the right eye at 108,115"
done

# A sun casting hard shadows (content/XRShadow*Bundle: a small quad 1 m before a wall of
# quads, the leaning frusta) collects its cascaded shadow in screen space, a mask built from
# one view's depth and matrices: a stereo camera with such a light draws its eyes a pass
# each on every stereo path, and each eye's shadow is sampled where that eye's viewport lies
# in the target (the right half of a double-wide texture starts half-way across). Before,
# both eyes in one pass lost the shadow, the double-wide right eye took the left eye's
# frustum and the array's right eye came out empty.
export TESTXR_EYE_SKEW=0.3
for path in "separate XRShadowBundle" "double-wide XRShadowDoubleWideBundle" "array XRShadowArrayBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-shadow-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes
    if run "shadow-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-shadow-$layout" --frames 8 \
        --screen 160x90@1; then
        expect_eyes_written
        expect_no_line "Stereo cameras draw both eyes in one pass"
        probe "shadow-$layout left eye" "$eyes/eye-left.png" "180 128=3 3 3" "160 140=3 3 3" "120 128=228 205 183" \
            "20 128=51 51 51"
        probe "shadow-$layout right eye" "$eyes/eye-right.png" "100 128=3 3 3" "80 140=3 3 3" "40 128=228 205 183" \
            "240 128=51 51 51"
        if [ "$layout" != separate ]; then
            for eye in left right; do
                n=$(differing "$WORK/eyes-shadow-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
                [ "$n" -eq 0 ] || fail "shadow-$layout: the $eye eye differs from the separate one at $n points"
            done
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER
done
unset TESTXR_EYE_SKEW

# A spot lamp casting hard shadows in the same scene (content/XRSpotShadow*Bundle, the sun
# replaced by the lamp up and right of the eyes) needs no screen-space mask, so side by side
# the forward camera draws both eyes in one pass, the lamp's map drawn from the light alone
# in the middle of it: the caster's shadow falls down and left of it in each eye, where the
# eyes drawn a pass each have it, with the lit wall around it.
export TESTXR_EYE_SKEW=0.3
for path in "separate XRSpotShadowBundle" "double-wide XRSpotShadowDoubleWideBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-spot-shadow-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes
    if run "spot-shadow-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-spot-shadow-$layout" \
        --frames 8 --screen 160x90@1; then
        expect_eyes_written
        if [ "$layout" = double-wide ]; then
            expect_count "Stereo cameras draw both eyes in one pass (\"single-pass\")." 1
        else
            expect_no_line "Stereo cameras draw both eyes in one pass"
        fi
        probe "spot-shadow-$layout left eye" "$eyes/eye-left.png" "140 137=3 3 3" "118 140=3 3 3" \
            "150 105=133 120 107" "110 120=69 62 56" "165 140=87 78 70" "200 128=94 85 76" "20 128=51 51 51"
        probe "spot-shadow-$layout right eye" "$eyes/eye-right.png" "60 137=3 3 3" "38 140=3 3 3" \
            "70 105=134 121 108" "30 120=69 62 56" "85 140=87 78 70" "120 128=94 85 76" "240 128=51 51 51"
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER
done
unset TESTXR_EYE_SKEW

# The same shadowed scene through deferred shading (content/XRDeferredShadow*Bundle): the
# shadow lies where the forward eyes show it in each eye. The camera's cache keeps the sun's
# map for the second eye, which collects its own screen-space mask from it (before, the
# cache kept the first eye's mask and the right eye showed the shadow where the left eye
# sees it). A light's map and the sun's mask are made for one view, so into a texture array
# the camera draws each eye's slice in a pass of its own, which gives the eyes drawn
# separately (drawn in one instanced pass they differed at thousands of points). Side by
# side both eyes draw in one pass: the map is drawn from the light alone (before, its casters
# went through the eyes' matrices and neither eye showed the shadow), and the mask is the
# double-wide target's size, each half collected from its own eye's depth and rays (one
# view's would put the right eye's shadow where the left eye sees it).
export TESTXR_EYE_SKEW=0.3
# With 32 unused columns between the eyes of the double-wide texture (TESTXR_EYE_GAP), the
# eyes' viewports are not its halves: each half of the mask is collected in its eye's own
# viewport (before, in the texture's halves: the right eye's shadow lay 10 pixels left).
for path in "separate XRDeferredShadowBundle 0" "array XRDeferredShadowArrayBundle 0" \
    "double-wide XRDeferredShadowDoubleWideBundle 0" "double-wide-gap XRDeferredShadowDoubleWideBundle 32"; do
    read -r name bundle gap <<<"$path"
    layout=${name%-gap}
    eyes="$WORK/eyes-deferred-shadow-$name"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes TESTXR_EYE_GAP=$gap
    if run "deferred-shadow-$name" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-deferred-shadow-$name" \
        --frames 8 --screen 160x90@1; then
        expect_eyes_written
        if [ "$layout" = double-wide ]; then
            expect_count "Stereo cameras draw both eyes in one pass (\"single-pass\")." 1
        else
            expect_no_line "Stereo cameras draw both eyes in one pass"
        fi
        probe "deferred-shadow-$name left eye" "$eyes/eye-left.png" "180 128=3 3 3" "160 140=3 3 3" \
            "120 128=228 205 182" "240 128=228 205 182"
        probe "deferred-shadow-$name right eye" "$eyes/eye-right.png" "100 128=3 3 3" "80 140=3 3 3" \
            "40 128=228 205 182" "172 140=228 205 182" "240 128=51 51 51"
        # The one-pass map is fitted to both eyes' frustum, so only the shadow's edges may
        # differ side by side; the array's eyes are drawn a pass each and equal the separate.
        if [ "$layout" = array ]; then
            for eye in left right; do
                n=$(differing "$WORK/eyes-deferred-shadow-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
                [ "$n" -eq 0 ] || fail "deferred-shadow-array: the $eye eye differs from the separate one at $n points"
            done
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER TESTXR_EYE_GAP
done
unset TESTXR_EYE_SKEW

# A mirror 2 m ahead in the deferred path (content/XRReflection*Bundle), its right half in a
# baked probe's box (1.2 m wide, blend distance 0.4), the leaning frusta: the deferred
# reflections gather the probe where the mirror lies in its box (its blue and green thirds)
# and nothing beyond the blend, each eye drawn in a pass of its own or both side by side in
# one pass (each eye's probe box and reflection through that eye's own matrices; before, the
# one-pass eyes reflected nothing). The eyes stand at the display's poses, not at the
# camera's transform (10 m behind): whether the eye is inside the probe's box is asked from
# where the eye sees (before, from the transform, the box's near side was drawn behind the
# eye and the mirror stayed black). Into a texture array the reflections have no instanced
# form: the camera draws each eye's slice in a pass of its own.
export TESTXR_EYE_SKEW=0.3
for path in "separate XRReflectionBundle" "double-wide XRReflectionDoubleWideBundle" "array XRReflectionArrayBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-reflection-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes
    if run "reflection-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-reflection-$layout" \
        --frames 8 --screen 160x90@1; then
        expect_eyes_written
        case $layout in
        double-wide) expect_count "Stereo cameras draw both eyes in one pass (\"single-pass\")." 1 ;;
        array) expect_no_line "Stereo cameras draw both eyes in one pass" ;;
        esac
        probe "reflection-$layout left eye" "$eyes/eye-left.png" "124 128=0 0 0" "172 128=0 0 200" \
            "196 128=0 255 0" "60 128=255 0 0"
        probe "reflection-$layout right eye" "$eyes/eye-right.png" "60 128=0 0 0" "92 128=0 0 200" \
            "116 128=0 255 0" "236 128=0 255 0"
        if [ "$layout" != separate ]; then
            for eye in left right; do
                n=$(differing "$WORK/eyes-reflection-separate/eye-$eye.png" "$eyes/eye-$eye.png" 0 0 255 255)
                [ "$n" -eq 0 ] || fail "reflection-$layout: the $eye eye differs from the separate one at $n points"
            done
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER
done
unset TESTXR_EYE_SKEW

# A script asks for both eyes side by side on the screen (mirror view mode 3): the display
# leaves the screen to the VR device's mirror, which fits each eye's middle into its half
# (the 256 x 256 eye's middle 228 x 256 into 80 x 90). The left half shows the left eye:
# its cube lies further right in its half than the right eye's in its own, by the
# disparity scaled to the half (5.5 x 80 / 228 = 1.9, +-1.5). Each layout on its stereo path,
# as above: the single-pass paths draw both eyes in one pass before the mirror shows them.
for path in "separate XRBundle" "double-wide XRDoubleWideBundle" "array XRArrayBundle"; do
    read -r layout bundle <<<"$path"
    eyes="$WORK/eyes-both-$layout"
    rm -rf "$eyes" && mkdir -p "$eyes"
    export TESTXR_EYE_LAYOUT=$layout TESTXR_EYE_FOLDER=$eyes XRPROBE_MIRROR_VIEW_MODE=3
    if run "mirror-both-$layout" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-both-$layout" --frames 8 \
        --screen 160x90@1 --screenshot "8:$eyes/screen.png"; then
        expect_line "errors=0"
        expect_no_line "Error on graphics thread"
        expect_line "[XRMirror] view mode=3"
        size=$("$PNG_PROBE" "$eyes/screen.png" 2>&1 | head -n 1)
        [ "$size" = 160x90 ] || fail "mirror-both-$layout: the screenshot is $size, not 160x90"
        probe "mirror-both-$layout" "$eyes/screen.png" "40 45=255 0 0" "120 45=255 0 0" "2 2=51 51 51" \
            "77 2=51 51 51" "82 2=51 51 51" "157 87=51 51 51"
        read -r left_min left_max left_centre <<<"$(red_span "$eyes/screen.png" 45 0 79)"
        read -r right_min right_max right_centre <<<"$(red_span "$eyes/screen.png" 45 80 159)"
        if [ "$left_min" = none ] || [ "$right_min" = none ]; then
            fail "mirror-both-$layout: no red cube in a half ($left_min $left_max / $right_min $right_max)"
        else
            awk -v l="$left_centre" -v r="$right_centre" 'BEGIN { d = l - (r - 80); exit !(d >= 0.4 && d <= 3.4) }' ||
                fail "mirror-both-$layout: the halves' cube centres are $left_centre and $right_centre"
        fi
    fi
    unset TESTXR_EYE_LAYOUT TESTXR_EYE_FOLDER XRPROBE_MIRROR_VIEW_MODE
done

# The display's eyes are the VR device's tracked nodes: they reach the XR input devices as the
# device's head set (id 100 in the registry's first slot) and move the camera, whose base
# pose is its scene position (0, 0, -10). With the plug-in's head walking 0.1 m forward per
# frame, the script sees the camera stand where the centre eye's tracking puts it, further
# forward at frame 7 than at frame 4.
export TESTXR_HEAD_WALK=0.1
if run tracking 0 --bundle "$APP" --home "$WORK/home-tracking" --frames 8 --screen 160x90@1; then
    expect_line "errors=0"
    expect_no_line "Error on graphics thread"
    tracked() { grep -o "^\[XRTracking\] frame=$1 camera=[-0-9. ]* centre=[-0-9. ]*[0-9]" "$WORK/tracking.log"; }
    for frame in 4 7; do
        line=$(tracked $frame)
        awk -v line="$line" 'BEGIN { n = split(line, f, "[= ]+"); cz = f[7]; ez = f[11]
                                     exit !(n >= 11 && ez > 0.05 && cz - (-10 + ez) < 1e-3 && (-10 + ez) - cz < 1e-3) }' ||
            fail "tracking: at frame $frame the camera does not stand at the tracked centre eye: '$line'"
    done
    z4=$(tracked 4 | sed 's/.* centre=[^ ]* [^ ]* //') z7=$(tracked 7 | sed 's/.* centre=[^ ]* [^ ]* //')
    awk -v a="$z4" -v b="$z7" 'BEGIN { exit !(b > a + 0.2) }' || fail "tracking: the head did not walk ($z4 at frame 4, $z7 at frame 7)"
fi
unset TESTXR_HEAD_WALK

# content/XRSplashBundle is the XR bundle with the player's splash on: the display's device
# shows its own splash in the headset and loads the first scene behind it. The quad stands
# in the middle of each eye (the eyes of frame 40 show its coverage over the clear ground,
# no scene yet), and the scene's script starts only once the splash's 4.5 s are over. The
# quad shows the engine's logo, a cube of three greys (top face lightest, left, right
# darkest) at half the vertex colour's alpha: the screen's own splash gives way to the
# headset's and keeps the logo loaded while the quad samples it.
SPLASH_EYES="$WORK/eyes-splash"
rm -rf "$SPLASH_EYES" && mkdir -p "$SPLASH_EYES"
export TESTXR_EYE_FOLDER=$SPLASH_EYES TESTXR_EYE_LAST_FRAME=40
if run splash 0 --bundle "$BUNDLES/XRSplashBundle.app" --home "$WORK/home-splash" --frames 150 --screen 160x90@1; then
    expect_line "errors=0"
    expect_no_line "Error on graphics thread"
    expect_line "[XRInput] started running=True"
    start=$(grep -o '^\[XRProbe\] start frame=[0-9]*' "$WORK/splash.log" | sed 's/.*=//')
    { [ -n "$start" ] && [ "$start" -ge 130 ]; } || fail "splash: the scene started at frame ${start:-none}, before the splash's 4.5 s"
    # The alpha of each point, in order.
    alphas() { "$PNG_PROBE" "$@" | awk -F'[=, ]' 'NF >= 6 { printf "%s ", $6 }'; }
    for eye in left right; do
        read -r middle corner far <<<"$(alphas "$SPLASH_EYES/eye-$eye.png" 128 128 5 5 250 250)"
        { [ "${middle:-0}" -gt 0 ] && [ "$corner" = 0 ] && [ "$far" = 0 ]; } ||
            fail "splash: the $eye eye's alpha is ${middle:-none} in the middle, ${corner:-none} and ${far:-none} at the corners"
        # The red channel of each face, 10 pixels from the cube's centre: grey, each face its
        # own, none black.
        faces=$("$PNG_PROBE" "$SPLASH_EYES/eye-$eye.png" 128 116 118 136 138 136 |
            awk -F'[=, ]' 'NF >= 6 { if ($3 != $4 || $4 != $5) grey = "no"; printf "%s ", $3 } END { print grey }')
        read -r top left right notgrey <<<"$faces"
        { [ -z "$notgrey" ] && [ "${right:-0}" -gt 20 ] && [ "$left" -gt "$right" ] && [ "$top" -gt "$left" ]; } ||
            fail "splash: the $eye eye's logo faces read '$faces' (top, left, right; expected three greys, lightest on top)"
    done
fi
unset TESTXR_EYE_FOLDER TESTXR_EYE_LAST_FRAME

# content/VRSplashBundle enables the pre-init entry's "TestVR" back end with the player's
# splash on: the VR device shows its own splash in the headset and loads the first scene (the
# two-colour sky) behind it. The back end is offered the built-in logo, square, at its whole
# scale 3 m ahead; both eyes, mirrored side by side, show the logo on the splash's grey
# (77/255) until its 4.5 s are over (135 frames of the fixed 30 Hz step), and the sky once
# the splash has handed over. A back end that shows the image itself (TESTVR_SHOWS_SPLASH)
# leaves the splash camera rendering no eye, only the screen, where the quad is half as wide
# for its height as the eyes show it.
# logo_extent PNG AXIS AT FROM TO: the first and last point off the splash's grey along row
# (AXIS x) or column (AXIS y) AT, from FROM to TO, and their distance.
logo_extent() {
    local points=() i
    for ((i = $4; i <= $5; ++i)); do
        if [ "$2" = x ]; then points+=("$i" "$3"); else points+=("$3" "$i"); fi
    done
    "$PNG_PROBE" "$1" "${points[@]}" |
        awk -F'[=, ]' -v axis="$2" 'NF >= 5 && !($3 == 77 && $4 == 77 && $5 == 77) {
                                        v = axis == "x" ? $1 : $2; if (min == "") min = v; max = v }
                                    END { if (min == "") print "none"; else print min, max, max - min + 1 }'
}
for row in "vr-splash 0" "vr-splash-shown-by-device 1"; do
    read -r name shown <<<"$row"
    app="$WORK/$name/VRSplashBundle.app"
    rm -rf "$WORK/$name" && mkdir -p "$WORK/$name" && cp -r "$BUNDLES/VRSplashBundle.app" "$app"
    mkdir -p "$app/Frameworks" && cp "$app/Data/KolviSubsystems/TestXR/libTestXR.so" "$app/Frameworks/"
    [ "$shown" = 1 ] && export TESTVR_SHOWS_SPLASH=1
    if run "$name" 0 --bundle "$app" --home "$WORK/home-$name" --frames 150 --screen 512x256@1 \
        --screenshot "20:$WORK/$name/splash.png" --screenshot "120:$WORK/$name/late.png" \
        --screenshot "150:$WORK/$name/scene.png"; then
        expect_line "errors=0"
        expect_count "[TestVR] splash image offered at 0.00 0.00 -3.00 scale=1.00000 1.00000 1.00000" 1
        expect_count "[TestVR] splash finished" 1
        expect_order "[TestVR] rendering started" "[TestVR] splash image offered" "frame 120 screenshot written" \
            "[TestVR] splash finished" "frame 150 screenshot written"
        probe "$name: the splash's ground" "$WORK/$name/splash.png" "10 10=77 77 77" "500 245=77 77 77"
        probe "$name: the splash's ground at frame 120" "$WORK/$name/late.png" "10 10=77 77 77" "500 245=77 77 77"
        probe "$name: the scene's sky" "$WORK/$name/scene.png" "10 128=0 0 255" "266 128=0 0 255"
        if [ "$shown" = 0 ]; then
            for eye in "left 0" "right 256"; do
                read -r eye x0 <<<"$eye"
                read -r _ _ width <<<"$(logo_extent "$WORK/$name/splash.png" x 128 "$x0" $((x0 + 255)))"
                read -r _ _ height <<<"$(logo_extent "$WORK/$name/splash.png" y $((x0 + 128)) 0 255)"
                [ "${width:-none}" != none ] && [ "${height:-none}" != none ] ||
                    { fail "$name: no logo in the $eye eye"; continue; }
                [ "$eye" = left ] && eye_ratio=$(awk -v w="$width" -v h="$height" 'BEGIN { print w / h }')
                awk -v w="$width" -v h="$height" 'BEGIN { exit !(w / h > 0.7 && w / h < 1.0) }' ||
                    fail "$name: the $eye eye's logo is $width x $height pixels, not the cube's"
            done
        else
            read -r _ _ width <<<"$(logo_extent "$WORK/$name/splash.png" x 128 0 511)"
            read -r _ _ height <<<"$(logo_extent "$WORK/$name/splash.png" y 256 0 255)"
            if [ "${width:-none}" = none ] || [ "${height:-none}" = none ]; then
                fail "$name: no logo on the screen"
            else
                awk -v w="$width" -v h="$height" -v r="${eye_ratio:-0}" \
                    'BEGIN { q = (w / h) / r; exit !(q > 0.4 && q < 0.6) }' ||
                    fail "$name: the screen's logo is $width x $height pixels; the eyes' width for its height was ${eye_ratio:-none}"
            fi
        fi
    fi
    unset TESTVR_SHOWS_SPLASH
done

# The back end mirrors through its lens-distortion meshes (TESTVR_DISTORTION, mirror mode 5):
# its 9 x 9 grids draw each whole eye inside its half of the screen, less a border of a tenth
# of the half, which the mirror clears. Both eyes show the splash upright (the logo's top face
# lightest), then the sky. Before, the distortion shader was missing and the screen stayed
# cleared.
app="$WORK/vr-distortion/VRSplashBundle.app"
rm -rf "$WORK/vr-distortion" && mkdir -p "$WORK/vr-distortion" && cp -r "$BUNDLES/VRSplashBundle.app" "$app"
mkdir -p "$app/Frameworks" && cp "$app/Data/KolviSubsystems/TestXR/libTestXR.so" "$app/Frameworks/"
export TESTVR_DISTORTION=1
if run vr-distortion 0 --bundle "$app" --home "$WORK/home-vr-distortion" --frames 150 --screen 512x256@1 \
    --screenshot "20:$WORK/vr-distortion/splash.png" --screenshot "150:$WORK/vr-distortion/scene.png"; then
    expect_line "errors=0"
    expect_count "[TestVR] splash finished" 1
    probe "vr-distortion: the border" "$WORK/vr-distortion/splash.png" "5 5=0 0 0" "20 128=0 0 0" "256 128=0 0 0" \
        "500 250=0 0 0"
    probe "vr-distortion: the splash's ground" "$WORK/vr-distortion/splash.png" "40 40=77 77 77" "296 40=77 77 77"
    for x0 in 0 256; do
        faces=$("$PNG_PROBE" "$WORK/vr-distortion/splash.png" $((x0 + 128)) 108 $((x0 + 118)) 138 $((x0 + 138)) 138 |
            awk -F'[=, ]' 'NF >= 6 { printf "%s ", $3 }')
        read -r top left right <<<"$faces"
        { [ "${right:-0}" -gt 20 ] && [ "$left" -gt "$right" ] && [ "$top" -gt "$left" ]; } ||
            fail "vr-distortion: the logo's faces at x $x0 read '$faces' (top, left, right; expected the top lightest)"
    done
    probe "vr-distortion: the sky" "$WORK/vr-distortion/scene.png" "40 128=0 0 255" "296 128=0 0 255" "5 5=0 0 0"
fi
unset TESTVR_DISTORTION

REFUSE=$BUNDLES/XRRefusalBundle.app
if run refusals 0 --bundle "$REFUSE" --home "$WORK/home-refusal" --frames 3; then
    expect_line "errors=0"
    expect_line "[XR] Failed to parse json header for $REFUSE/Data/KolviSubsystems/Nameless/KolviSubsystemsManifest.json (did you forget to include name field?)"
    expect_line "[XR] 1 'inputs' descriptors matched in $REFUSE/Data/KolviSubsystems/Traversal/KolviSubsystemsManifest.json"
    expect_no_line "Nameless-Input"
    expect_line "[XRInput] descriptors=1 id=Traversal-Input"
    expect_line "[XR] Unable to load plugin ../../../../tmp/escape for subsystem Traversal-Input"
    expect_line "[XRInput] create failed"
fi

# No plug-in folder: the one discovery line and nothing else of the registry.
if run none 0 --bundle "$BUNDLES/GameCenterBundle.app" --home "$WORK/home-none" --frames 3; then
    expect_line "errors=0"
    expect_line "[XR] Discovering subsystems at path $BUNDLES/GameCenterBundle.app/Data/KolviSubsystems"
    expect_count "[XR]" 1
fi
finish_cases "XR registry: all cases passed"

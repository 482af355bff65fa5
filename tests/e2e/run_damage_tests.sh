#!/usr/bin/env bash
# End-to-end tests of kolvi-player on damaged bundles and bad host files. Each case copies
# the baked test bundle, damages one file (truncated, zeroed, random bytes, a few bytes
# changed, missing, unreadable, a folder or a device in its place) and runs the player:
# it either runs its frames or exits 1 with one "kolvi-player:" line naming the failure.
# No case may end by a signal or hang (each runs under a timeout). Bad script files and
# options exit with their one-line error before anything starts.
# Native plug-in libraries cut to half (what an interrupted download leaves) or replaced by a
# FIFO, and a FIFO in an XR manifest's place: the player starts without them and runs its
# frames. Full-screen movie paths stay below the bundle's folder: MovieBundle re-baked (with
# BAKE, CONTENT_DIR and MEDIA_DIR) to name a movie outside it does not play that movie.
# usage: run_damage_tests.sh PLAYER DAMAGE_FILE BUNDLES_DIR WORKDIR [BAKE CONTENT_DIR MEDIA_DIR]
set -u
PLAYER=$1
DAMAGE=$2
BUNDLES=$3
WORK=$4
BAKE=${5:-}
CONTENT=${6:-}
MEDIA=${7:-}
SOURCE=$BUNDLES/TestBundle.app
source "$(dirname "$0")/player_test_lib.sh"

[ -f "$SOURCE/Data/level0" ] || { echo "no baked test bundle at $SOURCE"; exit 1; }

# A file the player cannot read: as root, permissions do not stop a read, so the player
# runs as an unprivileged user for those cases (skipped when that is not possible).
unprivileged=()
can_unreadable=1
if [ "$(id -u)" -eq 0 ]; then
    unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    touch "$WORK/probe"
    if ! command -v setpriv >/dev/null 2>&1 || ! "${unprivileged[@]}" test -r "$WORK/probe"; then
        can_unreadable=0
    fi
fi
as_reader=()

# A library's size up to the end of its last loadable segment, any other file's size: a
# library built with debug sections keeps them after its segments, and half such a file
# still holds every segment whole, which no cut download does.
loaded_size() {
    local type offset vaddr paddr filesz rest end=0
    while read -r type offset vaddr paddr filesz rest; do
        [ "$type" = LOAD ] && [ $((offset + filesz)) -gt "$end" ] && end=$((offset + filesz))
    done < <(readelf -lW "$1" 2>/dev/null)
    if [ "$end" -gt 0 ]; then echo "$end"; else stat -c %s "$1"; fi
}

# damage FILE FORM: FORM is a damage_file mode ("truncate N", "zero", "random SEED",
# "flip SEED") or half (the first half kept), missing, unreadable, folder, device, fifo.
damage() {
    local file=$1
    shift
    case "$1" in
    half) "$DAMAGE" "$file" truncate $(($(loaded_size "$file") / 2)) >/dev/null ;;
    missing) rm -f "$file" ;;
    unreadable) chmod 000 "$file" ;;
    folder) rm -f "$file" && mkdir "$file" ;;
    device) rm -f "$file" && ln -s /dev/zero "$file" ;;
    fifo) rm -f "$file" && mkfifo "$file" ;;
    *) "$DAMAGE" "$file" "$@" >/dev/null ;;
    esac
}

# check NAME EXITS TEXT -- PLAYER ARGS...: runs the player (stderr apart), then checks that
# the exit is one of EXITS, that it ran its frames (exit 0) or said why it stopped on one
# line (otherwise), and that TEXT (when not empty) was printed.
check() {
    case=$1
    local exits=$2 text=$3
    shift 4
    out="$WORK/$case.log"
    local err="$WORK/$case.err"
    timeout "$E2E_RUN_SECONDS" "${as_reader[@]}" "$PLAYER" "$@" >"$out" 2>"$err"
    code=$?
    if leak_checker_failed "$err"; then
        timeout "$E2E_RUN_SECONDS" "${as_reader[@]}" "$PLAYER" "$@" >"$out" 2>"$err"
        code=$?
    fi
    cat "$err" >>"$out"
    if [ "$code" -eq 124 ]; then
        fail "hung (killed after $E2E_RUN_SECONDS s)"
        return
    fi
    if [ "$code" -ge 128 ]; then
        fail "died by signal $((code - 128))"
        return
    fi
    if [[ " $exits " != *" $code "* ]]; then
        fail "exit $code, expected one of: $exits"
        return
    fi
    local lines
    lines=$(grep -c '^kolvi-player: ' "$err")
    if [ "$code" -eq 0 ]; then
        expect_line "host: frames=3 "
        [ "$lines" -eq 0 ] || fail "ran, yet printed an error line"
    else
        [ "$lines" -eq 1 ] || fail "expected one 'kolvi-player:' line, got $lines"
        tail -n 1 "$err" | grep -q '^kolvi-player: ' || fail "the error line is not the last line"
    fi
    expect_no_line "Recursive Serialization"
    [ -z "$text" ] || expect_line "$text"
}

# Damaged data files: a bundle per case, the player runs three frames on a fresh home.
n=0
while IFS='|' read -r file form exits text; do
    [ -n "$file" ] || continue
    if [ "$form" = unreadable ] && [ "$can_unreadable" -eq 0 ]; then
        echo "skipped: $file $form (running as root without setpriv)"
        continue
    fi
    n=$((n + 1))
    bundle="$WORK/case$n.app"
    cp -r "$SOURCE" "$bundle"
    # shellcheck disable=SC2086
    damage "$bundle/$file" $form
    home="$WORK/home$n"
    mkdir -p "$home"
    as_reader=()
    if [ "$form" = unreadable ]; then
        chmod -R a+rX "$bundle"
        chmod 777 "$home"
        chmod 000 "$bundle/$file"
        as_reader=("${unprivileged[@]}")
    fi
    check "$n-${file//\//-}-${form// /-}" "$exits" "$text" -- --bundle "$bundle" --home "$home" --frames 3
    rm -rf "$bundle" "$home"
done <<CASES
Data/globalgamemanagers|missing|1|No GlobalGameManagers file was found
Data/globalgamemanagers|truncate 40|1|engine initialization failed
Data/globalgamemanagers|truncate -1|1|engine initialization failed
Data/globalgamemanagers|truncate 0|1|engine initialization failed
Data/globalgamemanagers|zero|1|engine initialization failed
Data/globalgamemanagers|random 1|1|engine initialization failed
Data/globalgamemanagers|flip 3|0 1|
Data/globalgamemanagers|flip 5|0 1|
Data/globalgamemanagers|flip 11|0 1|
Data/globalgamemanagers|unreadable|1|engine initialization failed
Data/globalgamemanagers|folder|1|engine initialization failed
Data/globalgamemanagers.assets|missing|1|PreloadData is missing
Data/globalgamemanagers.assets|truncate 40|1|PreloadData is missing
Data/globalgamemanagers.assets|truncate -1|1|gfx intialization failed
Data/globalgamemanagers.assets|zero|1|gfx intialization failed
Data/globalgamemanagers.assets|random 2|1|gfx intialization failed
Data/globalgamemanagers.assets|flip 1|0 1|
Data/globalgamemanagers.assets|flip 7|0 1|
Data/globalgamemanagers.assets|unreadable|1|gfx intialization failed
Data/globalgamemanagers.assets|folder|1|gfx intialization failed
Data/level0|missing|0|The first scene cannot be loaded: level0 is missing
Data/level0|truncate 40|0|
Data/level0|truncate -1|0|
Data/level0|zero|0|
Data/level0|random 3|0|
Data/level0|flip 3|0|
Data/level0|flip 12|0|
Data/level0|flip 21|0|
Data/level0|unreadable|0|
Data/level0|folder|0|
Data/level1|missing|0|level1 is missing from the data folder
Data/level1|truncate 40|0|
Data/level1|truncate -1|0|
Data/level1|zero|0|
Data/level1|random 7|0|
Data/level1|flip 4|0|
Data/level1|flip 13|0|
Data/level1|unreadable|0|
Data/level1|folder|0|level1 is missing from the data folder
Data/sharedassets0.assets|missing|0|sharedassets0.assets' is missing: the objects referenced in it cannot be loaded
Data/sharedassets0.assets|truncate 40|0|sharedassets0.assets' cannot be read
Data/sharedassets0.assets|truncate -1|0|
Data/sharedassets0.assets|zero|0|
Data/sharedassets0.assets|random 4|0|
Data/sharedassets0.assets|flip 2|0|
Data/sharedassets0.assets|flip 9|0|
Data/sharedassets0.assets|unreadable|0|
Data/sharedassets0.assets|folder|0|
Data/boot.config|missing|0|no boot config - using default values
Data/boot.config|unreadable|0|no boot config - using default values
Data/boot.config|folder|0|no boot config - using default values
Data/boot.config|device|0|no boot config - using default values
Data/boot.config|random 5|0|
Data/boot.config|zero|0|
Info.json|missing|0|has no Info file
Info.json|random 6|0|is unreadable
Info.json|truncate 10|0|is unreadable
Info.json|unreadable|0|is unreadable
Info.json|folder|0|is unreadable
Info.json|device|0|is unreadable
CASES

# Damaged stored objects: values of one object of a baked bundle set to what no frame can
# use (links that loop or name nothing, numbers that are not finite, enumeration values
# outside their type, counts no mesh reaches, a skinned mesh whose vertices have no stored
# positions, crunched data with sides of part blocks). The
# player repairs or refuses the object with one message naming it and runs its frames.
# EDITS: FIELD=VALUE separated by ';' (damage_file's field mode).
n=0
while IFS='|' read -r name bundle file object class edits text; do
    [ -n "$name" ] || continue
    n=$((n + 1))
    copy="$WORK/object$n.app"
    cp -r "$BUNDLES/$bundle.app" "$copy"
    damaged=1
    IFS=';' read -r -a pairs <<<"$edits"
    for pair in "${pairs[@]}"; do
        if ! "$DAMAGE" "$copy/$file" field "$object" "$class" "${pair%%=*}" "${pair#*=}" >"$WORK/object$n.damage" 2>&1; then
            case="object-$name"
            out="$WORK/object$n.damage"
            fail "cannot damage $file: $pair"
            damaged=0
        fi
    done
    if [ "$damaged" -eq 1 ]; then
        home="$WORK/object-home$n"
        mkdir -p "$home"
        as_reader=()
        check "object-$name" 0 "$text" -- --bundle "$copy" --home "$home" --frames 3
        [ "$code" -ne 0 ] || expect_count "$text" 1
    fi
    rm -rf "$copy" "$home"
done <<CASES
father-is-itself|CanvasBundle|Data/level0|Red Panel|RectTransform|m_Father.m_PathID=@Red Panel:RectTransform|Transform 'Red Panel' is its own ancestor
father-loop|CanvasBundle|Data/level0|Canvas|RectTransform|m_Father.m_PathID=@Green Panel:RectTransform|is its own ancestor; it becomes a root
root-lists-itself|CanvasBundle|Data/level0|Canvas|RectTransform|m_Children[0].m_PathID=@Canvas:RectTransform|Transform 'Canvas' lists itself as its child
child-lists-its-root|CanvasBundle|Data/level0|Group|RectTransform|m_Children[0].m_PathID=@Canvas:RectTransform|Transform 'Group' lists its ancestor 'Canvas' as its child
child-null|CanvasBundle|Data/level0|Canvas|RectTransform|m_Children[1].m_PathID=0|CheckConsistency: Transform child can't be loaded
child-of-another-class|CanvasBundle|Data/level0|Canvas|RectTransform|m_Children[0].m_PathID=@Canvas:Canvas|CheckConsistency: Transform child can't be loaded
child-missing|CanvasBundle|Data/level0|Group|RectTransform|m_Children[0].m_PathID=987654|CheckConsistency: Transform child can't be loaded
camera-near-beyond-far|CanvasBundle|Data/level0|Main Camera|Camera|far clip plane=0.1|Camera 'Main Camera': the stored far clip plane 0.1 is not beyond the near clip plane 0.3
camera-field-of-view|CanvasBundle|Data/level0|Main Camera|Camera|field of view=nan|Camera 'Main Camera': the stored field of view is not a finite number
camera-viewport|CanvasBundle|Data/level0|Main Camera|Camera|m_NormalizedViewPortRect.width=nan|Camera 'Main Camera': the stored m_NormalizedViewPortRect is not a finite number
camera-orthographic-size|CanvasBundle|Data/level0|Main Camera|Camera|orthographic size=inf|Camera 'Main Camera': the stored orthographic size is not a finite number
camera-background|CanvasBundle|Data/level0|Main Camera|Camera|m_BackGroundColor.g=-inf|Camera 'Main Camera': the stored m_BackGroundColor is not a finite number
camera-clear-flags|CanvasBundle|Data/level0|Main Camera|Camera|m_ClearFlags=99|Camera 'Main Camera': the stored m_ClearFlags 99 is not one of its values
canvas-render-mode|CanvasBundle|Data/level0|Canvas|Canvas|m_RenderMode=99|Canvas 'Canvas': the stored m_RenderMode 99 is not one of its values
canvas-plane-distance|CanvasBundle|Data/level0|Canvas|Canvas|m_PlaneDistance=nan|Canvas 'Canvas': the stored m_PlaneDistance is not a finite number
canvas-group-alpha|CanvasBundle|Data/level0|Group|CanvasGroup|m_Alpha=nan|CanvasGroup 'Group': the stored m_Alpha is not a finite number
animation-clip-streamed-curves|AnimationBundle|Data/sharedassets0.assets|-|AnimationClip|m_MuscleClip.m_Clip.data.m_StreamedClip.curveCount=0|The AnimationClip 'Bounce' has a damaged muscle clip (a streamed key names a curve beyond the streamed curve count); it is loaded without curves.
animator-controller-destination|AnimationBundle|Data/sharedassets0.assets|-|AnimatorController|m_Controller.m_StateMachineArray[0].data.m_StateConstantArray[0].data.m_TransitionConstantArray[0].data.m_DestinationState=7|The Animator Controller (Ball) you have used is not valid. Animations will not play
animator-controller-default-state|AnimationBundle|Data/sharedassets0.assets|-|AnimatorController|m_Controller.m_StateMachineArray[0].data.m_DefaultState=2|The Animator Controller (Ball) you have used is not valid. Animations will not play
animator-controller-leaf-clip|AnimationBundle|Data/sharedassets0.assets|-|AnimatorController|m_Controller.m_StateMachineArray[0].data.m_StateConstantArray[1].data.m_BlendTreeConstantArray[0].data.m_NodeArray[0].data.m_ClipID=2|The Animator Controller (Ball) you have used is not valid. Animations will not play
animation-clip-dense-samples|AnimationBundle|Data/sharedassets0.assets|-|AnimationClip|m_MuscleClip.m_Clip.data.m_DenseClip.m_CurveCount=9|The AnimationClip 'Bounce' has a damaged muscle clip
rect-anchor|CanvasBundle|Data/level0|Red Panel|RectTransform|m_AnchorMin.y=nan|RectTransform 'Red Panel': the stored m_AnchorMin is not a finite number
rect-pivot|CanvasBundle|Data/level0|Green Panel|RectTransform|m_Pivot.x=inf|RectTransform 'Green Panel': the stored m_Pivot is not a finite number
rect-rotation|CanvasBundle|Data/level0|Group|RectTransform|m_LocalRotation.w=nan|RectTransform 'Group': the stored m_LocalRotation is not a finite number
transform-position|TestBundle|Data/level0|Main Camera|Transform|m_LocalPosition.z=nan|Transform 'Main Camera': the stored m_LocalPosition is not a finite number
light-range|TestBundle|Data/level0|Sun|Light|m_Range=nan|Light 'Sun': the stored m_Range is not a finite number
light-intensity|TestBundle|Data/level0|Sun|Light|m_Intensity=inf|Light 'Sun': the stored m_Intensity is not a finite number
light-colour|TestBundle|Data/level0|Sun|Light|m_Color.b=nan|Light 'Sun': the stored m_Color is not a finite number
light-shadow-strength|TestBundle|Data/level0|Sun|Light|m_Shadows.m_Strength=nan|Light 'Sun': the stored m_Shadows.m_Strength is not a finite number
light-type|TestBundle|Data/level0|Sun|Light|m_Type=99|Light 'Sun': the stored m_Type 99 is not one of its values
shadow-distance-nan|TestBundle|Data/globalgamemanagers|-|QualitySettings|m_QualitySettings[0].shadowDistance=nan|shadowDistance is not a finite number
shadow-distance-negative|TestBundle|Data/globalgamemanagers|-|QualitySettings|m_QualitySettings[3].shadowDistance=-5|shadowDistance -5 is below 0
shader-blend-op|TestBundle|Data/kolvi default resources|-|Shader|m_ParsedForm.m_SubShaders[0].m_Passes[0].m_State.rtBlend0.blendOp.val=999|the stored rtBlend0.blendOp 999 is not one of its values (0 to 35)
mesh-0-bit-indices|CanvasBundle|Data/sharedassets0.assets|-|Mesh|m_MeshCompression=1;m_CompressedMesh.m_Triangles.m_NumItems=268435455|Corrupt compressed mesh
crunched-2x2|TestBundle|Data/sharedassets0.assets|-|Texture2D|m_TextureFormat=29;m_Width=2;m_Height=2|Failed to decompress Crunch texture data (size 2x2
crunched-6x6|TestBundle|Data/sharedassets0.assets|-|Texture2D|m_TextureFormat=65;m_Width=6;m_Height=6|Failed to decompress Crunch texture data (size 6x6
stream-texture-size|StreamBundle|Data/sharedassets0.assets|-|Texture2D|m_StreamData.size=15|with a size that is not its header's image size times its image count; it has no device image
stream-texture-offset|StreamBundle|Data/sharedassets0.assets|-|Texture2D|m_StreamData.offset=4294967290|with a range past the end of the file; it has no device image
stream-mesh-size|StreamBundle|Data/sharedassets0.assets|-|Mesh|m_StreamData.size=47|with a size that is not what its layout needs for its vertex count
skinned-vertices-without-positions|SkinnedBundle|Data/sharedassets0.assets|-|Mesh|m_VertexData.m_VertexCount=1073741824;m_VertexData.m_Channels[0].stream=0;m_VertexData.m_Channels[0].offset=0;m_VertexData.m_Channels[0].format=0;m_VertexData.m_Channels[0].dimension=0;m_VertexData.m_Channels[12].stream=0;m_VertexData.m_Channels[12].offset=0;m_VertexData.m_Channels[12].format=0;m_VertexData.m_Channels[12].dimension=0;m_VertexData.m_Channels[13].stream=0;m_VertexData.m_Channels[13].offset=0;m_VertexData.m_Channels[13].format=0;m_VertexData.m_Channels[13].dimension=0|Skinned mesh 'Arm' claims 1073741824 vertices but stores no positions for them: it is not skinned.
CASES

# Damaged native plug-ins and plug-in manifests of the XR and mixer bundles: the loader maps
# a library's segments from its file, and a cut one killed the player by SIGBUS at start; a
# FIFO in a library's, a manifest's or the provisioning profile's place blocked the start for
# ever. Each is refused (a library with its reason, @APP@ standing for the damaged copy; a
# profile that is no file is none, the install mode of a store build) and the player runs its
# frames.
n=0
while IFS='|' read -r bundle file form text; do
    [ -n "$bundle" ] || continue
    n=$((n + 1))
    copy="$WORK/plugin$n.app"
    cp -r "$BUNDLES/$bundle.app" "$copy"
    # shellcheck disable=SC2086
    damage "$copy/$file" $form
    home="$WORK/plugin-home$n"
    mkdir -p "$home"
    as_reader=()
    check "plugin-$bundle-${file##*/}-${form// /-}" 0 "${text//@APP@/$copy}" -- --bundle "$copy" --home "$home" --frames 3
    rm -rf "$copy" "$home"
done <<CASES
XRBundle|Data/KolviSubsystems/TestXR/libTestXR.so|half|Plugins: Couldn't open @APP@/Data/KolviSubsystems/TestXR/libTestXR.so, error: the library is damaged (its segment
XRBundle|Data/KolviSubsystems/TestXR/libTestXR.so|fifo|Plugins: Couldn't open @APP@/Data/KolviSubsystems/TestXR/libTestXR.so, error: the library is not a regular file
XRBundle|Data/KolviSubsystems/TestXR/KolviSubsystemsManifest.json|fifo|[XR] Discovering subsystems at path @APP@/Data/KolviSubsystems
MixerBundle|Data/Plugins/KolviTestAudioEffect.so|half|Plugins: Couldn't open @APP@/Data/Plugins/KolviTestAudioEffect.so, error: the library is damaged (its segment
MixerBundle|Data/Plugins/KolviTestAudioEffect.so|fifo|Plugins: Couldn't open @APP@/Data/Plugins/KolviTestAudioEffect.so, error: the library is not a regular file
TestBundle|embedded.mobileprovision|fifo|install mode 1 (store)
CASES

# The full-screen movie's path, from a re-baked MovieBundle: a path that begins with "/" names
# a file below the bundle's folder (and plays it); one that names a movie outside the bundle
# (an absolute path of the machine, a ".." segment, a link in the streaming assets that leads
# out) no longer plays that movie: the player says why (an absolute path is looked for below
# the bundle's folder, @APP@ in the table) and runs on.
if [ -n "$BAKE" ]; then
    mkdir -p "$WORK/outside"
    cp "$MEDIA/colours.mp4" "$WORK/outside/colours.mp4"
    n=0
    while IFS='|' read -r name movie text; do
        [ -n "$name" ] || continue
        n=$((n + 1))
        case=movie-$name
        rm -rf "$WORK/Movie$n" "$WORK/Movie$n.app"
        cp -r "$CONTENT/MovieBundle" "$WORK/Movie$n"
        if [ "$name" = link-out ]; then
            movie=colours.mp4
        fi
        sed -i "s|\"movie\": \"colours.mp4\"|\"movie\": \"$movie\"|" "$WORK/Movie$n/Movie.scene.json"
        if ! "$BAKE" "$WORK/Movie$n" "$WORK/Movie$n.app" --media "$MEDIA" --shaders "$CONTENT"/shaders/* \
            >"$WORK/bake-movie$n.log" 2>&1; then
            out="$WORK/bake-movie$n.log"
            fail "re-baking MovieBundle failed"
            continue
        fi
        cp "$BUNDLES/MovieBundle.app/Data/kolvi default resources" "$WORK/Movie$n.app/Data/"
        if [ "$name" = link-out ]; then
            rm "$WORK/Movie$n.app/Data/Raw/colours.mp4"
            ln -s "$WORK/outside/colours.mp4" "$WORK/Movie$n.app/Data/Raw/colours.mp4"
        fi
        if run "$case" 0 --bundle "$WORK/Movie$n.app" --home "$WORK/movie-home$n" --frames 5; then
            expect_line "${text//@APP@/$WORK/Movie$n.app}"
            if [ "$name" = below-the-bundle ]; then
                expect_line "errors=0"
            else
                expect_no_line "[Movie] full-screen movie playing"
                expect_line "[Movie] asked playing=True at=1"
                expect_line "[Movie] engine resumed at="
            fi
        fi
        rm -rf "$WORK/Movie$n" "$WORK/Movie$n.app" "$WORK/movie-home$n"
    done <<CASES
below-the-bundle|/Data/Raw/colours.mp4|[Movie] full-screen movie playing /Data/Raw/colours.mp4
absolute-outside|$WORK/outside/colours.mp4|Full-screen movie: Cannot read movie @APP@$WORK/outside/colours.mp4
parent-segment|../../../outside/colours.mp4|Full-screen movie: cannot play ../../../outside/colours.mp4: a path outside the data folder (a ".." segment)
link-out||Full-screen movie: cannot play colours.mp4: a path outside the data folder (a link that leads out of it)
CASES
fi

# Damaged preferences in the home folder: the player starts with empty preferences.
n=0
for form in "random 8" "truncate 5" folder device; do
    n=$((n + 1))
    home="$WORK/prefs-home$n"
    prefs="$home/Library/Preferences/com.kolvi.testbundle.json"
    mkdir -p "$(dirname "$prefs")"
    printf '{"TestBundleCounter":4}' >"$prefs"
    # shellcheck disable=SC2086
    damage "$prefs" $form
    check "prefs-${form// /-}" 0 "starting with empty preferences" -- --bundle "$SOURCE" --home "$home" --frames 3
done

# Bad script files and options: refused with one line before anything starts.
mkfifo "$WORK/fifo.ks"
mkdir -p "$WORK/folder.ks"
truncate -s 2M "$WORK/big.ks"
"$DAMAGE" "$WORK/big.ks" random 9 >/dev/null
head -c 4096 "$WORK/big.ks" >"$WORK/binary.ks"
printf 'wait 2\nscreenshot %s\n' "$WORK/late.png" >"$WORK/short.ks"
while IFS='|' read -r name expected text args; do
    # shellcheck disable=SC2086
    eval "set -- $args"
    if run "$name" "$expected" "$@"; then
        [ "$(wc -l <"$out")" -eq 1 ] || fail "expected one line of output"
        expect_line "kolvi-player: $text"
    fi
done <<CASES
script-folder|3|script '$WORK/folder.ks' is not a regular file|--bundle $SOURCE --script $WORK/folder.ks
script-device|3|script '/dev/zero' is not a regular file|--bundle $SOURCE --script /dev/zero
script-fifo|3|script '$WORK/fifo.ks' is not a regular file|--bundle $SOURCE --script $WORK/fifo.ks
script-too-large|3|script '$WORK/big.ks' is larger than 1 MB|--bundle $SOURCE --script $WORK/big.ks
script-binary|2|script $WORK/binary.ks: line |--bundle $SOURCE --script $WORK/binary.ks
screenshot-after-frames|3|option '--screenshot 4:$WORK/a.png' asks for a frame the run never reaches (it ends after frame 3)|--bundle $SOURCE --frames 3 --screenshot 4:$WORK/a.png
screenshot-after-script|3|option '--screenshot 9:$WORK/b.png' asks for a frame the run never reaches (it ends after frame 3)|--bundle $SOURCE --script $WORK/short.ks --screenshot 9:$WORK/b.png
CASES

# A screenshot on the last frame of a script run is taken.
if run screenshot-last-frame 0 --bundle "$SOURCE" --home "$WORK/home-shot" --script "$WORK/short.ks" \
    --screenshot "3:$WORK/last.png"; then
    [ -s "$WORK/last.png" ] || fail "no screenshot on the last frame"
    [ -s "$WORK/late.png" ] || fail "no screenshot from the script"
fi

finish_cases "all damaged-bundle and bad-file cases passed"

#!/usr/bin/env bash
# End-to-end tests through the test bundle's behaviours (content/TestBundle, baked by
# kolvi-bake): the life-cycle logger, the touch logger, the preferences counter, the
# baked-values behaviour and the value-type logger run inside kolvi-player and log what the
# engine gave them.
# usage: run_behaviour_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/TestBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked test bundle at $APP"; exit 1; }

# The player always runs the test bundle; script log entries lose the stack text the engine
# adds (on the entry's line or on lines of their own).
player_output_filter() {
    grep -v '^(Filename: \|^[A-Za-z.]*:[A-Za-z_]*(' |
        sed 's/^\(\[[A-Za-z]*\] .*\) [A-Za-z.]*:[A-Za-z_]*([^)]*)$/\1/'
}
run_app() {
    local name=$1 expected=$2
    shift 2
    run "$name" "$expected" --bundle "$APP" "$@"
}

# Three frames and quit: the messages in the engine's order; quit after the shell's end,
# then the scene goes (OnDisable, OnDestroy).
if run_app lifecycle 0 --home "$WORK/home1" --frames 3; then
    expect_order "-> applicationDidBecomeActive()" "[Lifecycle] Awake" "[Lifecycle] OnEnable" \
        "[Lifecycle] Start frame=1" "[Lifecycle] Update frame=1 " "[Lifecycle] Update frame=2 " \
        "-> applicationWillResignActive()" "[Lifecycle] OnApplicationFocus focused=False" \
        "[Lifecycle] OnApplicationPause paused=True" "-> applicationWillTerminate()" "[Lifecycle] OnApplicationQuit" \
        "[Lifecycle] OnDisable" "[Lifecycle] OnDestroy" "host: frames=3 errors=0 exit=0"
    # The script method marked to run after the first scene: once, after the scene's objects
    # woke, before the first Start.
    expect_order "[Lifecycle] Awake" "[SceneLoader] after first scene active=TestScene sceneCount=1" \
        "[Lifecycle] Start frame=1"
    expect_count "[SceneLoader] after first scene" 1
fi

# A coroutine whose nested enumerator stops every coroutine in its first step ends with it,
# never resumed, and the player runs on.
if run_app nested-stop 0 --home "$WORK/home-nested-stop" --frames 4; then
    expect_order "[NestedStop] inner stopped the coroutines" "[NestedStop] frame=3 outerResumed=False" \
        "host: frames=4 errors=0 exit=0"
    expect_count "[NestedStop] inner stopped" 1
fi

# Serialized fields of a behaviour, baked from the scene description, are read back when
# the scene loads: numbers, a flag, text, a vector, arrays and lists, nested classes, a
# reference to another game object and a private [SerializeField] field.
if run_app baked 0 --home "$WORK/home-baked" --frames 2; then
    expect_line "[Baked] count=3 speed=2.50 flag=True label=baked text offset=(1.0, 2.0, 3.0) steps=4,5,6 tags=red,green item=7:seven items=2 partner=set kept=42"
    # A texture and a sprite baked as assets of the bundle load with the scene that uses them.
    expect_line "[Assets] texture=BrushTexture sprite=Brush"
fi

# The project's graphics settings baked into globalgamemanagers reach scripts; the scene with a
# light and its own render settings loads.
if run_app lighting 0 --home "$WORK/home-lighting" --frames 3; then
    expect_line "[Lighting] linearIntensity=True"
    # The baked sun as scripts see it, and what its setters keep of out-of-range values.
    expect_line "[Lighting] sun type=1 color=1.00,0.95,0.80 intensity=1.50 shadows=0 strength=1.00"
    expect_line "[Lighting] clamped intensity=0.00 strength=1.00,0.00"
    expect_line "Shadow strength 1.500000 was clamped to 0..1 range."
    expect_line "Shadow strength -0.500000 was clamped to 0..1 range."
    # The engine installed the built-in reflection system before the first scene; its tick
    # runs the engine's probe update (nothing to finish). A script's own system takes over
    # and the engine ticks it every frame.
    expect_line "[Reflection] installed=Builtin builtinTick=False"
    expect_line "[Reflection] ticked=True current=True"
    # The main camera's GUI layer: no GUI element exists in the player, so nothing is hit,
    # inside or outside the viewport, and a layer without a camera hits nothing either.
    expect_line "[GUILayer] inside=none outside=none noCamera=none"
fi

# A baked orthographic camera renders on demand into a render texture made by a script; the
# clear colour reads back through the active render target into a Texture2D, the camera tagged
# "MainCamera" is found, a point survives the trip to the screen and back, the engine calls the
# scripts' pre-cull, pre-render and post-render callbacks once each, and the shell has sent its
# display table (one screen of 320 x 480 points at scale 2).
if run_app camera 0 --home "$WORK/home-camera" --frames 2 --screen 320x480@2; then
    expect_line "[Camera] main=Main Camera ortho=3.00 target=16x16 pixel=64,128,191,255 active=True back=1.50,-2.00 callbacks=1,1,1 displays=1 main=640x960"
fi

# A texture stored by the bake in the bundle's shared assets loads with its header and
# pixels, reached through a behaviour's reference.
if run_app texture 0 --home "$WORK/home-texture" --frames 2; then
    expect_line "[Texture] Checker 2x2 format=4 mips=1 readable=True pixel(1,0)=1.00,0.00,0.50,1.00"
    # The same texture stored as PNG and JPEG bytes through the managed image conversion and
    # loaded back into another texture, which then takes colours through SetPixels32 in the
    # format it loaded as (ARGB32, RGB24); bytes that are no image leave the 8 x 8 error
    # image and report the failure.
    expect_line "signature=True loaded=True 2x2 format=5 same=True setPixels32=True"
    expect_line "[Image] jpg loaded=True 2x2 format=3 setPixels32=True"
    expect_line "[Image] garbage loaded=False 8x8 format=3 pixel(3,0)=1.00,0.00,0.00,1.00"
    # An ETC2 texture read back by script: its one block decodes in software to exact pixels
    # (grey 136 with modifiers in the top half, blue in the bottom, each column its own index).
    expect_line "[Image] etc 4x4 format=45 read=16 corners=141,141,141,255 119,119,119,255 47,47,255,255 0,0,72,255"
    # A baked mesh renderer is in the renderer scene with bounds at its transform (its filter
    # names no mesh), follows a move at once and switches off and on.
    expect_line "[Renderer] center=3.00,4.00,5.00 extents=0.00,0.00,0.00 enabled=True"
    expect_line "[Renderer] moved center=-1.00,2.00,0.50"
    expect_line "[Renderer] switched enabled=False True"
    # A baked sprite that refers to a baked atlas takes its texture and rectangle from the
    # atlas's record; one that only names a tag asks scripts for the atlas on the next frame,
    # nobody listens, and it keeps its own placement.
    expect_line "[Sprite] PackedBrush texture=Checker rect=1,0,1,2 packed=True mode=1 canBind=True"
    expect_line "[Sprite] WaitingBrush texture=BrushTexture rect=0,0,4,4 packed=False mode=0 canBind=False"
    expect_line "SpriteAtlasManager.atlasRequested wasn't listened to while late requested."
    # The main camera's render calls OnRenderObject of the behaviours that have it, from
    # the first rendered frame on.
    expect_line "[RenderObject] first call frame=1"
    # A sprite made from script over the whole 2 x 2 texture is a quad around its centre with
    # texture coordinates from corner to corner; a rectangle past the texture is refused.
    expect_line "[Sprite] created vertices=4 triangles=0,1,2,2,1,3 v0=-0.01,0.01 uv0=0.00,1.00 uv3=1.00,0.00 ppu=100"
    expect_line "[Sprite] oversized refused=True"
fi

# Without libjpeg (a stub folder first on the loader's path holds a file of its name that does
# not load): nothing opens it at start; the first JPEG write is told once which file is missing
# and fails as a write, the load of nothing then fails, and PNG goes on as before.
STUB="$WORK/no-jpeg-library"
mkdir -p "$STUB"
echo "not a library" >"$STUB/libjpeg.so.62"
if LD_LIBRARY_PATH="$STUB" run_app texture-without-jpeg 0 --home "$WORK/home-texture-nojpeg" --frames 2; then
    expect_count "image: the JPEG library could not be loaded: $STUB/libjpeg.so.62" 1
    expect_line "Failed to encode to JPG"
    expect_line "[Image] jpg loaded=False 8x8 format=3"
    expect_line "signature=True loaded=True 2x2 format=5 same=True setPixels32=True"
    expect_line "host: frames=2 errors=2"
fi

# A material baked in the bundle (no shader: it draws with the error shader) is copied from
# script; a material without a shader of its own has no keywords to read or write (its saved
# keyword string waits for a shader), a pass is activated on the device, properties are
# copied back, property names give stable IDs and a null shader is refused.
if run_app shader 0 --home "$WORK/home-shader" --frames 2; then
    expect_line "[Shader] id=same null=-1 copy= set= pass0=True copied= argnull=shader"
    # A built-in shader found by name; properties set by name from script read back by name:
    # an integer as a float, a vector as a colour, a texture, and a texture's scale and
    # offset each keeping the other; unknown shader names give null.
    expect_line "[Material] default=Hidden/InternalErrorShader find=found unknown=null shader=TextMesh/Mobile Distance Field supported=True passes=1 has=True,False float=3.00 color=1.0,2.0,3.0,4.0 texture=same scale=2.00,3.00 offset=0.50,0.25"
fi

# Drawing without renderers: a GL quad after a material pass, the GL mode check, frustum
# planes and box tests, the inert gizmos, and blits.
if run_app drawing 0 --home "$WORK/home-drawing" --frames 2; then
    expect_line "[Drawing] pass=True quad=done begin3=Invalid mode for GL.Begin: 3 planes=6 inside=True outside=False empty=True five=planes gizmos=done"
    # The baked checker blitted into a render texture of its size reads back pixel for pixel;
    # the main camera's frustum holds a box ten units ahead and not one ten units behind.
    expect_line "[Blit] pixel=255,0,128,255 material=done camera=6 front=True behind=False nullCamera=NullReferenceException"
    expect_line "host: frames=2 errors=0 exit=0"
fi

# What the device reports to scripts (the host's device profile names the model).
if run_app systeminfo 0 --home "$WORK/home-systeminfo" --frames 2; then
    expect_line "[SystemInfo] os=set family=0 processors=positive memory=positive type=1 model=iPhone10,1 name=set gpu=set maxTexture=positive colorSpace=0 sortingLayer0=0 persist=True"
    # Format checks: the device samples and renders RGBA32; a value no format has is refused.
    expect_line "persist=True rgba32=True renderRGBA32=True format0=format"
fi

# A mesh built from script: channels and indices read back, the bounds follow the
# vertices, and the mesh handed to a mesh filter moves its renderer's bounds.
if run_app mesh 0 --home "$WORK/home-mesh" --frames 2; then
    expect_line "[Mesh] vertices=4 uv=4 colors=4 triangles=6 submeshes=1 bounds=2.00,1.00,0.00:2.00,1.00,0.00 uv3=0 uvChannel8=uvIndex renderer=12.00,1.00,0.00:2.00,1.00,0.00"
fi

# A GPU read-back with a managed callback: pending after the request, the callback runs in
# the next frame's read-back step with the texture's first pixel; a callback on a request
# that names nothing runs at once, reporting an error.
if run_app readback 0 --home "$WORK/home-readback" --frames 3; then
    expect_order "[Readback] empty done=True error=True" "[Readback] requested pending=True" \
        "[Readback] callback frame=1 done=True error=False layers=1 bytes=16 first=0,0,128,255" \
        "[Readback] late=ArgumentException"
    expect_count "[Readback] callback" 1
fi

# Focus and pause follow resign and activate.
printf 'wait 2\nresign\nwait 1\nactivate\nwait 2\n' >"$WORK/focus.ks"
if run_app focus 0 --home "$WORK/home2" --script "$WORK/focus.ks"; then
    expect_order "[Lifecycle] Start" "-> applicationWillResignActive()" "[Lifecycle] OnApplicationFocus focused=False" \
        "[Lifecycle] OnApplicationPause paused=True" "-> applicationDidBecomeActive()" \
        "[Lifecycle] OnApplicationFocus focused=True" "[Lifecycle] OnApplicationPause paused=False" \
        "-> applicationWillTerminate()"
    expect_line "errors=0 exit=0"
fi

# Time follows the virtual clock: each frame's deltaTime is the step of "time", the
# fixed updates so far are those due by "time" at the 0.02 s fixed step, and frames
# settle at the display link's 30 per second while the application is active.
if run_app clock 0 --home "$WORK/home3" --frames 12; then
    problems=$(awk '/^-> applicationWillResignActive/ { resigned = 1 }
        /^\[Lifecycle\] Update frame=/ {
            for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
            n++
            if (n > 1 && (v["time"] - last - v["deltaTime"]) ^ 2 > 0.0002 ^ 2)
                print "frame " v["frame"] ": deltaTime " v["deltaTime"] " but time moved " v["time"] - last
            due = int(v["time"] / 0.02 + 0.0001) + 1
            if (v["fixedUpdates"] != due)
                print "frame " v["frame"] ": " v["fixedUpdates"] " fixed updates at time " v["time"] ", expected " due
            if (v["frame"] >= 5 && !resigned && v["deltaTime"] != "0.0333")
                print "frame " v["frame"] ": deltaTime " v["deltaTime"] ", expected 0.0333"
            last = v["time"]
        }
        END { if (n < 12) print "only " n " Update lines" }' "$out")
    [ -z "$problems" ] || fail "$problems"
fi

# A scripted drag reaches the touch logger: phases in order, one finger, positions in
# screen pixels with the origin at the bottom left (90 x 160 at scale 1: y = 160 - y).
cat >"$WORK/touch.ks" <<'SCRIPT'
wait 2
down 1 10 20
move 1 60 20 over 3
up 1
wait 3
tap 30 40
wait 3
tap 30 40
wait 2
SCRIPT
if run_app touch 0 --home "$WORK/home4" --screen 160x90@1 --script "$WORK/touch.ks"; then
    expect_order "phase=Began position=(" "phase=Moved position=(" "phase=Ended position=(60.0, 140.0) tapCount=1" \
        "phase=Began position=(30.0, 120.0) tapCount=1" "phase=Ended position=(30.0, 120.0) tapCount=1" \
        "phase=Began position=(30.0, 120.0) tapCount=2" "phase=Ended position=(30.0, 120.0) tapCount=2"
    [ "$(grep -c '^\[TouchLogger\]' "$out")" -eq 7 ] || fail "expected 7 touch lines"
    grep '^\[TouchLogger\]' "$out" | grep -vq 'fingerId=0 ' && fail "a touch with another finger id"
    # The drag moves right along one row.
    xs=$(grep -o 'phase=[A-Za-z]* position=([0-9.]*, 140.0)' "$out" | sed 's/.*(\([0-9.]*\),.*/\1/' | tr '\n' ' ')
    sorted=$(echo "$xs" | tr ' ' '\n' | sed '/^$/d' | sort -n | tr '\n' ' ')
    [ "$xs" = "$sorted" ] || fail "drag positions not increasing: $xs"
    expect_line "errors=0 exit=0"
fi

# The math and value types answer inside the player: Euler angles back from a rotation,
# the look rotation with a parallel up vector, colour texts parsed and refused, the seeded
# random sequence, a curve, an edge offset and a layer name.
if run_app values 0 --home "$WORK/home7" --frames 2; then
    expect_line "[Values] euler=(30.00, 60.00, 90.00) look=(-0.7071, 0.0000, 0.0000, 0.7071)"
    expect_line "[Values] colours=True (255, 0, 0, 128) False (1, 1, 1, 1)"
    expect_line "[Values] random=83 62 95"
    expect_line "[Values] curve=0.15625 keys=3 rect=(x 1, y 3, width 7, height 3) layer=5"
    expect_line "errors=0 exit=0"
fi

# Scripted drags move a transform from managed code: every frame with movement logs the
# exact position (a hundredth of a unit per pixel); a coroutine waits a second of game time
# and stores the position as preferences, and the next run starts where this one ended.
# (The press is a frame of its own: a move in the same frame would come a frame later.)
cat >"$WORK/drag.ks" <<'SCRIPT'
wait 2
down 1 10 20
wait 1
move 1 60 20 over 3
up 1
wait 40
SCRIPT
for pass in "0.00 0.17 0.33 0.50" "0.50 0.67 0.83 1.00"; do
    set -- $pass
    if run_app "drag-from-$1" 0 --home "$WORK/home-drag" --screen 160x90@1 --script "$WORK/drag.ks"; then
        expect_order "[DragMover] start position=($1, 0.00, 0.00)" "[DragMover] frame=6 position=($2, 0.00, 0.00)" \
            "[DragMover] frame=7 position=($3, 0.00, 0.00)" "[DragMover] frame=8 position=($4, 0.00, 0.00)" \
            "[DragMover] saved position=($4, 0.00, 0.00) time=1.0200"
        expect_count "[DragMover] frame=" 3
        expect_line "errors=0 exit=0"
    fi
done

# A scene of the build settings loads additively through LoadSceneAsync: the coroutine
# that yields the operation goes on once the scene is in, after its objects woke and the
# scene manager's sceneLoaded event was raised. The load's frames follow the loading
# thread's share of a busy machine: the run ends once the coroutine went on.
printf 'wait log "[SceneLoader] done isDone="\n' >"$WORK/scene-load.ks"
if run_app scene-load 0 --home "$WORK/home-scene" --script "$WORK/scene-load.ks"; then
    expect_order "[SceneLoader] requested isDone=False sceneCount=2" "[Extra] Awake" \
        "[SceneLoader] sceneLoaded name=Extra mode=1 buildIndex=1 roots=2" \
        "[SceneLoader] done isDone=True progress=1.00 sceneCount=2"
    expect_count "[Extra] Awake" 1
    expect_line "errors=0 exit=0"
fi

# A preference written in one run is read in the next.
if run_app prefs-first 0 --home "$WORK/home5" --frames 2; then
    expect_line "[PrefsCounter] value=1"
fi
if run_app prefs-second 0 --home "$WORK/home5" --frames 2; then
    expect_line "[PrefsCounter] value=2"
fi
case=prefs-file
prefs=$WORK/home5/Library/Preferences/com.kolvi.testbundle.json
grep -q '"TestBundleCounter": *2' "$prefs" 2>/dev/null || { out=$prefs; fail "preferences file does not hold 2"; }

# Runs killed at different moments around the save (it happens between the behaviours'
# Awake and the counter's log line) leave the old or the new file, never a damaged one;
# the next full run counts on from it.
case=prefs-killed
prefs=$WORK/home6/Library/Preferences/com.kolvi.testbundle.json
previous=0
# "s" delays count from the start, "a" delays from the Awake line.
for moment in s0.1 s0.2 s0.3 a0 a0.001 a0.002 a0.005 a0.01 a0.05; do
    delay=${moment#?}
    log=$WORK/killed-$moment.log
    "$PLAYER" --bundle "$APP" --home "$WORK/home6" --frames 100000 >"$log" 2>&1 &
    pid=$!
    deadline=$((SECONDS + E2E_WAIT_SECONDS))
    while [ "${moment:0:1}" = a ] && [ "$SECONDS" -lt "$deadline" ]; do
        grep -q '^\[Lifecycle\] Awake' "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -f "$prefs" ] || continue
    # A whole object (other behaviours' keys may sit beside the counter; the analytics
    # session's keys can be saved before the counter ever was).
    whole=$(grep '^{.*}$' "$prefs")
    value=$(sed -n 's/.*"TestBundleCounter": *\([0-9]*\).*/\1/p' <<<"$whole")
    if [ -n "$whole" ] && [ -z "$value" ] && [ "$previous" -eq 0 ]; then
        continue
    fi
    if [ -z "$value" ] || [ "$value" -lt "$previous" ] || [ "$value" -gt $((previous + 1)) ]; then
        out=$prefs
        fail "after a kill at $moment the file holds '$(cat "$prefs")', previous value $previous"
        break
    fi
    previous=$value
done
if run_app prefs-after-kills 0 --home "$WORK/home6" --frames 2; then
    expect_line "[PrefsCounter] value=$((previous + 1))"
fi

# The JSON utility from a script: the record's fields in declaration order (NaN written as
# the bare word), read back, overwritten in part, and a text that is no object refused.
if run_app json 0 --home "$WORK/home7" --frames 2; then
    expect_line '[Json] to {"frameCount":3,"frames":["a","b"],"pivot":{"x":1.0,"y":2.0,"z":3.0},"scale":NaN,"stamp":1234567890123}'
    expect_line "[Json] from frameCount=3 frames=2 pivotZ=3 stamp=1234567890123 scaleIsNaN=True"
    expect_line "[Json] overwrite frameCount=7 frames=2"
    expect_line "[Json] error JSON must represent an object type."
fi

finish_cases "all behaviour cases passed"

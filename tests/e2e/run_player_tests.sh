#!/usr/bin/env bash
# End-to-end tests of kolvi-player: each case runs the real program on the smoke bundle
# that kolvi-bake wrote from content/Smoke (or, for damaged bundles, on one that
# make_bundle wrote), and checks the exit code and what the program printed.
# usage: run_player_tests.sh PLAYER MAKE_BUNDLE BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
MAKE_BUNDLE=$2
BUNDLES=$3
WORK=$4
PNG_PROBE=$5
SMOKE=$BUNDLES/Smoke.app
source "$(dirname "$0")/player_test_lib.sh"

[ -f "$SMOKE/Data/level0" ] || { echo "no baked smoke bundle at $SMOKE"; exit 1; }
# The smoke bundle less one file; a manager of the wrong class only make_bundle writes.
cp -r "$SMOKE" "$WORK/NoBoot.app" && rm "$WORK/NoBoot.app/Data/boot.config"
cp -r "$SMOKE" "$WORK/NoManagers.app" && rm "$WORK/NoManagers.app/Data/globalgamemanagers"
"$MAKE_BUNDLE" "$WORK/WrongBuild.app" --wrong-build-settings || { echo "make_bundle failed"; exit 1; }

# Three frames and quit: the start-up line, the life cycle in order, no errors.
if run three-frames 0 --bundle "$SMOKE" --home "$WORK/home1" --frames 3; then
    expect_line "Built from 'main' branch, Version '"
    expect_line "Build type 'Release', Scripting Backend 'xenkap'"
    expect_no_line "no boot config"
    expect_order "Built from '" "-> applicationDidFinishLaunching()" "-> applicationDidBecomeActive()" \
        "-> applicationWillResignActive()" "-> applicationDidEnterBackground()" "-> applicationWillTerminate()"
    expect_line "host: frames=3 errors=0 exit=0"
    expect_no_line "first scene cannot be loaded"
    [ -d "$WORK/home1/Documents" ] || fail "sandbox folders not created"
    # The OpenGL ES 3 device renders, headless, on the software rasteriser.
    expect_line "OPENGL LOG: Creating OpenGL ES 3."
    expect_line "Context level  <OpenGL ES 3.0>"
    expect_line "GfxDevice: renderer OpenGL ES 3 (11), threading mode 1"
    expect_no_line "using the Null device"
    # The built-in shaders load from the packed resource file and build for the device.
    expect_no_line "could not be loaded from the resource file"
    expect_no_line "Setting to default shader"
    expect_no_line "damaged program container"
fi

# Without boot.config: one warning, start-up goes on.
if run no-boot-config 0 --bundle "$WORK/NoBoot.app" --home "$WORK/home2" --frames 2; then
    expect_count "no boot config - using default values" 1
    expect_line "host: frames=2 errors=0 exit=0"
fi

# Without globalgamemanagers: exit 1 naming the data folder, then the shell's line.
if run no-managers 1 --bundle "$WORK/NoManagers.app" --home "$WORK/home3" --frames 3; then
    expect_order "No GlobalGameManagers file was found at $WORK/NoManagers.app/Data, quitting player!" \
        "   engine initialization failed"
    expect_no_line "-> applicationDidBecomeActive()"
fi

# A manager of the wrong class in slot 10: the error names the class and the slot.
if run wrong-build-settings 1 --bundle "$WORK/WrongBuild.app" --home "$WORK/home4" --frames 3; then
    expect_line "PlayerInitEngineNoGraphics settings: Failed to load BuildSettings (internal index #10)."
    expect_line "   engine initialization failed"
fi

# Linear colour space on OpenGL ES 2 only, where the software rasteriser has no sRGB
# textures: graphics start-up refuses the GPU with the capability check's reason, and the
# shell ends with exit 1.
if run gpu-not-supported 1 --bundle "$BUNDLES/LinearES2Bundle.app" --home "$WORK/home4b" --frames 3; then
    expect_line "GfxDevice: renderer OpenGL ES 2 (8)"
    expect_line "or driver doesn't support linear rendering"
    expect_order "PlayerInitEngineGraphics: GPU not supported; Your GPU (" "   gfx intialization failed"
fi

# Screenshots: a PNG of the surface size for the frame asked for.
if run screenshot 0 --bundle "$SMOKE" --home "$WORK/home5" --frames 3 --screen 160x90@2 \
    --screenshot "2:$WORK/shot.png"; then
    [ -s "$WORK/shot.png" ] || fail "no screenshot written"
    sig=$(head -c 8 "$WORK/shot.png" | od -An -tx1 | tr -d ' \n')
    [ "$sig" = "89504e470d0a1a0a" ] || fail "screenshot is not a PNG ($sig)"
    # IHDR width and height (big-endian at offsets 16 and 20): 180 x 320 pixels.
    dims=$(od -An -tu1 -j16 -N8 "$WORK/shot.png" | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "0 0 0 180 0 0 1 64" ] || fail "screenshot size bytes: $dims"
fi

# Without libpng (a stub folder first on the loader's path holds a file of its name that does
# not load): nothing opens it at start, so the frames run; the screenshot fails, the log
# saying once which library is missing and why and the screenshot's error repeating it,
# writes no file, and the run ends with the screenshot's failure.
STUB="$WORK/no-png-library"
mkdir -p "$STUB"
echo "not a library" >"$STUB/libpng16.so.16"
if LD_LIBRARY_PATH="$STUB" run no-png-library 2 --bundle "$SMOKE" --home "$WORK/home5n" --frames 3 \
    --screen 160x90@2 --screenshot "2:$WORK/no-png.png"; then
    expect_count "the PNG library could not be loaded: $STUB/libpng16.so.16" 2
    expect_line "kolvi-player: screenshot: the PNG library could not be loaded: $STUB/libpng16.so.16"
    expect_line "host: frames=3 errors=1 exit=2"
    [ ! -e "$WORK/no-png.png" ] || fail "a screenshot file was left without libpng"
fi

# The smoke scene's camera clears to its stored background colour (0.2, 0.4, 0.6, 1):
# the first frame's screenshot is that colour everywhere, at the screen's size.
if run screenshot-colour 0 --bundle "$SMOKE" --home "$WORK/home5b" --frames 2 --screen 160x90@2 \
    --screenshot "1:$WORK/colour.png"; then
    probe=$("$PNG_PROBE" "$WORK/colour.png" 0 0 179 0 0 319 179 319 90 160 2>&1)
    expected="180x320
0,0=51 102 153 255
179,0=51 102 153 255
0,319=51 102 153 255
179,319=51 102 153 255
90,160=51 102 153 255"
    [ "$probe" = "$expected" ] || fail "screenshot colour: $probe"
fi

# Two quads of baked meshes with materials on the built-in unlit colour shader, in front of
# an orthographic camera (size 5: 32 pixels per unit on the 320-pixel-high screen): red
# spans pixels 20..83 x 64..127, blue 96..159 x 192..255. Points away from the edges are
# exact; the pixels just outside stay the clear colour.
QUADS=$BUNDLES/QuadsBundle.app
if run two-quads 0 --bundle "$QUADS" --home "$WORK/home5c" --frames 2 --screen 160x90@2 \
    --screenshot "1:$WORK/quads.png"; then
    expect_no_line "Setting to default shader"
    # The quality level (the default "Ultra") asks for 2x anti-aliasing: the screen is
    # multisampled, and the columns the quads' left and right edges cross half-way come
    # out half-covered once resolved.
    probe=$("$PNG_PROBE" "$WORK/quads.png" 52 96 21 65 82 126 128 224 98 193 159 254 \
        19 96 84 96 52 63 52 128 95 224 160 224 90 160 10 10 170 310 2>&1)
    expected="180x320
52,96=255 0 0 255
21,65=255 0 0 255
82,126=255 0 0 255
128,224=0 0 255 255
98,193=0 0 255 255
159,254=0 0 255 255
19,96=128 0 0 255
84,96=0 0 0 255
52,63=0 0 0 255
52,128=0 0 0 255
95,224=0 0 0 255
160,224=0 0 128 255
90,160=0 0 0 255
10,10=0 0 0 255
170,310=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "two quads: $probe"
fi

# A landscape bundle (its player settings ask for landscape left): the screen turns after
# the scene woke, and the camera follows it, so a 4 x 4 unit quad in front of the
# orthographic camera (size 5 on the 180-pixel-high landscape screen: 18 pixels per unit)
# stays square: 72 x 72 pixels around the centre, with black just outside on every side.
if run landscape-square 0 --bundle "$BUNDLES/LandscapeBundle.app" --home "$WORK/home5l" --frames 50 \
    --screen 160x90@2 --screenshot "3:$WORK/landscape.png"; then
    probe=$("$PNG_PROBE" "$WORK/landscape.png" 160 90 126 56 194 124 121 90 199 90 160 51 160 129 2>&1)
    expected="320x180
160,90=255 0 0 255
126,56=255 0 0 255
194,124=255 0 0 255
121,90=0 0 0 255
199,90=0 0 0 255
160,51=0 0 0 255
160,129=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "landscape square: $probe"
fi

# The same two quads with normals facing the camera and a white material on the built-in
# lit diffuse shader, drawn by the forward loop with no ambient light: a directional light
# shining into the screen gives both its colour (1, 0.2, 0) in their base pass; a green
# point light one unit in front of the lower quad (range 2) reaches only that quad and adds
# green in its additive pass, attenuated by 1 / (1 + 25 d^2 / r^2): straight under it 0.138,
# 51 + 35. The upper quad's green stays exactly the sun's.
LIT=$BUNDLES/LitBundle.app
if run lit-quads 0 --bundle "$LIT" --home "$WORK/home5d" --frames 2 --screen 160x90@2 \
    --screenshot "1:$WORK/lit.png"; then
    expect_no_line "Setting to default shader"
    probe=$("$PNG_PROBE" "$WORK/lit.png" 52 96 128 224 90 160 2>&1)
    expected="180x320
52,96=255 51 0 255
128,224=255 86 0 255
90,160=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "lit quads: $probe"
fi

# A directional light with hard shadows and no cascades, tilted 30 degrees about y: a small
# quad in front of a large one casts its shadow to the right of itself. Pixels well inside
# the shadow get only the (black) ambient light; the large quad's lit part, away from the
# shadow, and the caster itself get the light at 30 degrees.
SHADOW=$BUNDLES/ShadowBundle.app
if run shadowed-quads 0 --bundle "$SHADOW" --home "$WORK/home5e" --frames 2 --screen 160x90@2 \
    --screenshot "1:$WORK/shadow.png"; then
    expect_no_line "Setting to default shader"
    probe=$("$PNG_PROBE" "$WORK/shadow.png" 125 160 125 64 16 160 74 160 2>&1)
    expected="180x320
125,160=0 0 0 255
125,64=221 221 221 255
16,160=221 221 221 255
74,160=221 221 221 255"
    [ "$probe" = "$expected" ] || fail "shadowed quads: $probe"
fi

# The same two quads on the Metal device over the GPU layer: every frame records the same
# draws with the same index counts (triangles) and vertices as on OpenGL ES. The layer
# carries out clears but does not rasterise draws, so the presented image is the camera's
# clear colour everywhere, inside the quads too.
if run two-quads-gles-stats 0 --bundle "$QUADS" --home "$WORK/home5f" --frames 3 --screen 160x90@2 --frame-stats; then
    grep '^frame [0-9]*: ' "$out" >"$WORK/quads-gles-stats.txt"
    expect_line "frame 1: draw calls 2, batches 2, triangles 4, vertices 8"
    expect_line "host: frame 3 main thread cpu "
    # The split of drawing into preparing and submitting is timed only when asked for.
    expect_no_line "render prepare cpu"
fi
if run two-quads-render-times 0 --bundle "$QUADS" --home "$WORK/home5f" --frames 3 --screen 160x90@2 --render-times; then
    expect_line "host: frame 3 render prepare cpu "
    expect_no_line "main thread cpu"
fi
if run two-quads-metal 0 --bundle "$QUADS" --home "$WORK/home5g" --frames 3 --screen 160x90@2 --frame-stats \
    --screenshot "1:$WORK/quads-metal.png" -force-metal; then
    expect_line "GfxDevice: renderer Metal (16), threading mode 1"
    expect_no_line "Setting to default shader"
    grep '^frame [0-9]*: ' "$out" >"$WORK/quads-metal-stats.txt"
    if ! diff -u "$WORK/quads-gles-stats.txt" "$WORK/quads-metal-stats.txt" >"$WORK/quads-stats.diff"; then
        fail "draw statistics differ between OpenGL ES and Metal:
$(cat "$WORK/quads-stats.diff")"
    fi
    probe=$("$PNG_PROBE" "$WORK/quads-metal.png" 52 96 128 224 10 10 170 310 2>&1)
    expected="180x320
52,96=0 0 0 255
128,224=0 0 0 255
10,10=0 0 0 255
170,310=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "two quads on Metal: $probe"
fi

# An overlay canvas drawn after the camera: the camera clears to blue, then the canvas draws
# two 60 x 40 panels that scripts (CanvasQuad) gave the baked quad, a colour and the canvas's
# default material: red at the screen's centre (pixels 60..119 x 140..179 of the 180 x 320
# picture) and, 100 pixels lower, green under a canvas group of alpha 0.5. Both images share
# material and texture, so the canvas batches them into one draw of both quads after the
# camera's clear (the camera itself draws nothing); the group's alpha reaches the green
# panel's vertices, which blend half over the blue (the material's blending applies to the
# alpha channel too: 0.5 x 0.5 + 1 x 0.5). A nested canvas after them draws a yellow panel
# 100 pixels above the centre in one draw of its own, and its renderer is numbered after
# the root's two in the root's draw order. Points away from the edges are exact; outside
# the panels stays blue. The canvas is pixel perfect: when the red panel's script moves it
# in its sixth Update (after the screenshot), the panel hears that its rectangle changed
# before that frame draws; the panels that stay put hear nothing then.
CANVAS=$BUNDLES/CanvasBundle.app
if run canvas-overlay 0 --bundle "$CANVAS" --home "$WORK/home5h" --frames 5 --screen 160x90@2 --frame-stats \
    --screenshot "2:$WORK/canvas.png"; then
    expect_order "[Canvas] Red Panel depth=0" "[Canvas] Red Panel rect changed update=6" "frame 4:"
    expect_count "rect changed update=6" 1
    expect_line "[Canvas] Red Panel root=True mode=0 material=Default UI Material"
    expect_line "[Canvas] Green Panel root=True mode=0 material=Default UI Material"
    expect_line "[Canvas] Yellow Panel root=False mode=0 material=Default UI Material"
    expect_line "[Canvas] Red Panel depth=0"
    expect_line "[Canvas] Green Panel depth=1"
    expect_line "[Canvas] Yellow Panel depth=2"
    expect_line "frame 2: draw calls 2, batches 2, triangles 6, vertices 12"
    expect_line "host: frames=5 errors=0 exit=0"
    expect_no_line "Setting to default shader"
    probe=$("$PNG_PROBE" "$WORK/canvas.png" 90 160 61 141 118 178 58 160 121 160 90 138 90 182 \
        90 260 61 241 118 278 58 260 121 260 90 238 90 282 10 10 170 310 90 60 90 38 90 82 2>&1)
    expected="180x320
90,160=255 0 0 255
61,141=255 0 0 255
118,178=255 0 0 255
58,160=0 0 255 255
121,160=0 0 255 255
90,138=0 0 255 255
90,182=0 0 255 255
90,260=0 128 127 191
61,241=0 128 127 191
118,278=0 128 127 191
58,260=0 0 255 255
121,260=0 0 255 255
90,238=0 0 255 255
90,282=0 0 255 255
10,10=0 0 255 255
170,310=0 0 255 255
90,60=255 255 0 255
90,38=0 0 255 255
90,82=0 0 255 255"
    [ "$probe" = "$expected" ] || fail "overlay canvas: $probe"
fi

# Two sprite renderers showing one baked 2x2 sprite (point-sampled texels: blue and white
# below, red and green above; 0.5 pixels per unit, so 4 x 4 units = 128 x 128 pixels) in
# front of an orthographic camera: the upper one as it is, the lower one mirrored along x
# and tinted (1, 0.5, 1). A probe reads the upper renderer's sprite back through script.
SPRITES=$BUNDLES/SpriteBundle.app
if run sprites 0 --bundle "$SPRITES" --home "$WORK/home5i" --frames 3 --screen 160x90@2 --frame-stats \
    --screenshot "1:$WORK/sprites.png"; then
    expect_no_line "Setting to default shader"
    expect_no_line "Incomplete mesh data in Sprite"
    expect_line "[SpriteRenderer] sprite=PixelSprite"
    # Both sprites share one material and are small: one dynamic batch of 8 vertices.
    expect_line "frame 1: draw calls 1, batches 1, triangles 4, vertices 8"
    probe=$("$PNG_PROBE" "$WORK/sprites.png" 58 48 122 48 58 112 122 112 58 208 122 208 58 272 122 272 \
        10 80 170 80 90 8 90 160 10 240 90 315 2>&1)
    expected="180x320
58,48=255 0 0 255
122,48=0 255 0 255
58,112=0 0 255 255
122,112=255 255 255 255
58,208=0 128 0 255
122,208=255 0 0 255
58,272=255 128 255 255
122,272=0 0 255 255
10,80=0 0 0 255
170,80=0 0 0 255
90,8=0 0 0 255
90,160=0 0 0 255
10,240=0 0 0 255
90,315=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "sprites: $probe"
fi

# A packed sprite and its copy packed flipped horizontally (content/PackedSpriteBundle), on an
# 8 x 2 point-sampled page whose left cell is red, green, blue, white and whose right cell is
# yellow, cyan, magenta, grey. Both transforms map the 4 x 2 sprite onto the left cell; the
# flipped copy's stored rectangle starts at (2, 0), but a flip mirrors across the cell the
# transform places the sprite in, so the copy shows the left cell's four texels reversed.
if run packed-sprites 0 --bundle "$BUNDLES/PackedSpriteBundle.app" --home "$WORK/home-packed-sprites" --frames 3 \
    --screen 160x90@2 --screenshot "1:$WORK/packed-sprites.png"; then
    expect_no_line "Setting to default shader"
    expect_line "host: frames=3 errors=0 exit=0"
    probe=$("$PNG_PROBE" "$WORK/packed-sprites.png" 42 96 74 96 106 96 138 96 42 224 74 224 106 224 138 224 2>&1)
    expected="180x320
42,96=255 0 0 255
74,96=0 255 0 255
106,96=0 0 255 255
138,96=255 255 255 255
42,224=255 255 255 255
74,224=0 0 255 255
106,224=0 255 0 255
138,224=255 0 0 255"
    [ "$probe" = "$expected" ] || fail "packed sprites: $probe"
fi

# Two animation clips baked from curves and events (content/AnimationBundle), their muscle
# clips built by the bake, and an animator controller playing them load with the first
# scene's shared assets: each is checked as it is read and all are kept.
if run animation-clips 0 --bundle "$BUNDLES/AnimationBundle.app" --home "$WORK/home-animation" --frames 3; then
    expect_no_line "damaged muscle clip"
    expect_no_line "you have used is not valid"
    expect_line "host: frames=3 errors=0 exit=0"
fi

# A script: touches, a life-cycle round trip, a screenshot, then the end of the script.
cat >"$WORK/ok.ks" <<SCRIPT
down 1 10 20
move 1 60 20 over 3
up 1
resign
activate
screenshot $WORK/script.png
wait 2
SCRIPT
if run script 0 --bundle "$SMOKE" --home "$WORK/home6" --script "$WORK/ok.ks"; then
    [ -s "$WORK/script.png" ] || fail "script screenshot missing"
    expect_order "-> applicationDidBecomeActive()" "-> applicationWillResignActive()" \
        "-> applicationDidBecomeActive()" "-> applicationWillTerminate()"
    expect_line "errors=0 exit=0"
fi

# Same frames on every run (the virtual clock): identical logs but for the addresses.
run determinism-a 0 --bundle "$SMOKE" --home "$WORK/home7" --frames 5 && cp "$out" "$WORK/a.log"
run determinism-b 0 --bundle "$SMOKE" --home "$WORK/home8" --frames 5 && cp "$out" "$WORK/b.log"
# (The device's creation line names the GL context by its address.)
if ! diff <(grep -v -e 'mono modules' -e 'Context handle' "$WORK/a.log") \
    <(grep -v -e 'mono modules' -e 'Context handle' "$WORK/b.log") >/dev/null; then
    case=determinism
    fail "two runs printed different logs"
fi

# The window path under a virtual X server (skipped when xvfb-run is missing).
if command -v xvfb-run >/dev/null 2>&1; then
    case=window
    out="$WORK/window.log"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1080x24" "$PLAYER" --bundle "$SMOKE" --home "$WORK/homew" \
        --window --frames 3 --screen 160x90@2 --screenshot "2:$WORK/window.png" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_line "host: frames=3 errors=0 exit=0"
        expect_line "GfxDevice: renderer OpenGL ES 3 (11), threading mode 1"
        [ -s "$WORK/window.png" ] || fail "no screenshot through the window path"
        # The window shows what the headless run presented for the same frame.
        if [ -s "$WORK/shot.png" ] && ! cmp -s "$WORK/shot.png" "$WORK/window.png"; then
            fail "the window's frame 2 differs from the headless one"
        fi
    fi
else
    echo "skipped: window (no xvfb-run)"
fi

# A bad script fails with exit 2 naming the line; nothing starts.
printf 'wait 1\nkey 13\n' >"$WORK/bad.ks"
if run bad-script 2 --bundle "$SMOKE" --home "$WORK/home9" --script "$WORK/bad.ks"; then
    expect_line "line 2: expected 'key COMBO'"
    expect_no_line "Built from"
fi
printf 'wait 1\npress 13\n' >"$WORK/bad2.ks"
if run bad-command 2 --bundle "$SMOKE" --home "$WORK/home9" --script "$WORK/bad2.ks"; then
    expect_line "line 2: unknown or unsupported command 'press'"
    expect_no_line "Built from"
fi

# The graphics device: created through the start-up, its renderer logged; the unthreaded
# device client stands in front of it unless the boot options ask for direct rendering.
if run gfx-device 0 --bundle "$SMOKE" --home "$WORK/home-gfx" --frames 2; then
    expect_count "GfxDevice: renderer " 1
    expect_line "GfxDevice: creating device client; threaded=0"
    expect_order "-> applicationDidBecomeActive()" "GfxDevice: renderer " "host: frames=2 errors=0 exit=0"
fi
if run gfx-device-direct 0 --bundle "$SMOKE" --home "$WORK/home-gfx-direct" --frames 2 -force-gfx-direct; then
    expect_no_line "creating device client"
    expect_line ", threading mode 0"
fi
# The Metal device over the GPU layer runs only when asked for, with the shell's Metal
# surfaces; directly as well as behind the client.
if run gfx-metal 0 --bundle "$SMOKE" --home "$WORK/home-gfx-metal" --frames 3 -force-metal; then
    expect_line "GfxDevice: renderer Metal (16), threading mode 1"
    expect_line "host: frames=3 errors=0 exit=0"
fi
if run gfx-metal-direct 0 --bundle "$SMOKE" --home "$WORK/home-gfx-metal-direct" --frames 3 -force-metal -force-gfx-direct; then
    expect_line "GfxDevice: renderer Metal (16), threading mode 0"
    expect_line "host: frames=3 errors=0 exit=0"
fi
# On the Metal path the shell installs the device's platform service; the VR
# device's question goes to the XR module's service, which answers that no device renders.
if run gfx-metal-wiring 0 --bundle "$SMOKE" --home "$WORK/home-gfx-metal-wiring" --frames 2 --list-unwired -force-metal; then
    expect_no_line "unwired service MetalPlatformService"
    expect_no_line "unwired service XRService"
fi
# Opted in to Metal, the smoke scene's camera clears the screen through the GPU layer: the
# drawable the shell presents is the background colour everywhere, at the screen's size.
if run gfx-metal-screenshot 0 --bundle "$SMOKE" --home "$WORK/home-gfx-metal-shot" --frames 2 --screen 160x90@2 \
    --screenshot "1:$WORK/metal-colour.png" -force-metal; then
    expect_line "GfxDevice: renderer Metal (16), threading mode 1"
    probe=$("$PNG_PROBE" "$WORK/metal-colour.png" 0 0 179 0 0 319 179 319 90 160 2>&1)
    expected="180x320
0,0=51 102 153 255
179,0=51 102 153 255
0,319=51 102 153 255
179,319=51 102 153 255
90,160=51 102 153 255"
    [ "$probe" = "$expected" ] || fail "Metal screenshot colour: $probe"
fi
# Without a usable GL (no EGL vendor) the shell chooses no rendering API, for which no back
# end exists: the start-up ends with its failure line and exit 1, having drawn no frame.
if __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json \
    run gfx-no-gl 1 --bundle "$SMOKE" --home "$WORK/home-gfx-nogl" --frames 3; then
    expect_line "gfx device intialization failed"
    expect_line "host: frames=0 errors=0 exit=1"
    expect_no_line "GfxDevice: renderer"
fi

# Bad options and unreadable bundles: exit 3 or 1 with one clear line, never a crash.
touch "$WORK/plain-file"
while IFS='|' read -r name expected text args; do
    # shellcheck disable=SC2086
    eval "set -- $args"
    if run "$name" "$expected" "$@"; then
        [ "$(wc -l <"$out")" -eq 1 ] || fail "expected one line of output"
        expect_line "kolvi-player: $text"
    fi
done <<CASES
no-bundle|3|no bundle given|--frames 3
unknown-option|3|unknown option '--frame'|--bundle $SMOKE --frame 3
frames-not-a-number|3|option '--frames' needs a whole number|--bundle $SMOKE --frames x3
missing-value|3|option '--home' needs a value|--bundle $SMOKE --home
unknown-device|3|unknown device 'Phone99'|--bundle $SMOKE --device Phone99
bad-screen|3|bad --screen '0x0@9'|--bundle $SMOKE --screen 0x0@9
bad-screenshot|3|option '--screenshot' needs FRAME:PATH|--bundle $SMOKE --screenshot shot.png
missing-script|3|cannot read script|--bundle $SMOKE --script $WORK/none.ks
missing-bundle|1|cannot read bundle '$WORK/none.app'|--bundle $WORK/none.app --frames 1
bundle-is-a-file|1|cannot read bundle '$WORK/plain-file': not a folder|--bundle $WORK/plain-file --frames 1
home-is-a-file|1|cannot use home folder|--bundle $SMOKE --home $WORK/plain-file --frames 1
CASES

finish_cases "all end-to-end cases passed"

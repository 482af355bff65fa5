#!/usr/bin/env bash
# End-to-end test of web requests: the loopback servers (plain HTTP, HTTPS with a certificate
# of their own test CA, HTTPS with a self-signed one) serve a file; the web bundle
# (content/WebBundle), re-baked with the servers' ports, fetches it through the managed
# web request from each. With SSL_CERT_FILE naming the test CA the trusted fetch logs 200
# and the body's checksum, the self-signed server fails with the certificate error, and a
# missing file is an HTTP 404, a chain of redirects ends at its last address (each resolved by the
# managed module), a file URL with an escape in its name is read from the decoded path, and
# a garbled status line and an oversized response head fail naming the fault.
# Without the test CA the trusted server is refused too.
# The studio's home screen, re-baked with its banner feed's configuration address on the
# trusted server, builds two banners from a list of three lines (one malformed) and draws
# their pictures in the banner area.
# A movie from the trusted server plays full screen, picture and sound; a missing one ends the
# showing with the player's message. A clip whose source is a URL on that server plays its
# colours; one whose bytes are no movie is refused with the reason.
# usage: run_web_tests.sh PLAYER BAKE BUNDLES_DIR CONTENT_DIR WORKDIR LOOPBACK_SERVER PNG_PROBE MEDIA_DIR WAV_PROBE
set -u
PLAYER=$1
BAKE=$2
BUNDLES=$3
CONTENT=$4
WORK=$5
SERVER=$6
PNG_PROBE=$7
MEDIA=$8
WAV_PROBE=${9:-}
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$BUNDLES/WebBundle.app/Data/level0" ] || { echo "no baked web bundle at $BUNDLES/WebBundle.app"; exit 1; }

mkdir -p "$WORK/root"
printf 'hello from the loopback server\n' >"$WORK/root/hello.txt"
cp "$(dirname "$0")/click.wav" "$WORK/root/click.wav"
printf 'a local file with a space in its name\n' >"$WORK/root/my file.txt"
# The server runs until its standard input closes.
exec 3> >(exec "$SERVER" "$WORK/root" "$WORK/ca.pem" "$WORK/ports")
for _ in $(seq 1 "$((E2E_WAIT_SECONDS * 10))"); do
    [ -s "$WORK/ports" ] && break
    sleep 0.1
done
port() { awk -v k="$1" '$1 == k { print $2 }' "$WORK/ports"; }
case=server
[ -s "$WORK/ports" ] || { out=/dev/null; fail "the loopback servers did not start"; finish_cases ""; }

# The bundle baked again with the ports, beside the built-in resources of the built one.
cp -r "$CONTENT/WebBundle" "$WORK/WebBundle"
sed -i "s/HTTPS_PORT/$(port https)/g; s/UNTRUSTED_PORT/$(port untrusted)/g; s/HTTP_PORT/$(port http)/g; s|LOCAL_ROOT|$WORK/root|g" \
    "$WORK/WebBundle/Web.scene.json"
"$BAKE" "$WORK/WebBundle" "$WORK/Web.app" >"$WORK/bake.log" 2>&1 || { out="$WORK/bake.log"; fail "re-baking failed"; }
cp "$BUNDLES/WebBundle.app/Data/kolvi default resources" "$WORK/Web.app/Data/"
APP=$WORK/Web.app

printf 'wait log "[Web] finished 11" max 60s\nquit\n' >"$WORK/script.txt"
expected_sum=$(cksum <"$WORK/root/hello.txt" | awk '{ print $1 }')
expected_bytes=$(wc -c <"$WORK/root/hello.txt")

if SSL_CERT_FILE=$WORK/ca.pem run test-ca 0 --bundle "$APP" --home "$WORK/home" --script "$WORK/script.txt"; then
    expect_line "[Web] trusted code=200 error=none bytes=$expected_bytes cksum=$expected_sum"
    expect_line "[Web] untrusted code=0 error=Destination host has an erroneous SSL certificate bytes=0"
    expect_line "[Web] untrusted no content"
    expect_line "[Web] missing code=404 error=HTTP/1.1 404 Not Found"
    expect_line "[WWW] www error=none bytes=$expected_bytes cksum=$expected_sum chars=$expected_bytes escaped=a+b%26c"
    expect_line "[WWW] picture texture=20x10"
    # The wrapper's texture: the download loaded into it, the error image when the body is no
    # image, and none at all when the download failed.
    expect_line "[WWW] picture downloaded=20x10"
    expect_line "[WWW] www downloaded=8x8"
    expect_line "[WWW] www-untrusted error=Destination host has an erroneous SSL certificate bytes=0"
    expect_line "[WWW] www-untrusted downloaded=null"
    expect_line "[Audio] click code=200 samples=2400 channels=1 frequency=48000"
    # Each redirect's Location is resolved by the managed module against the URL it answered.
    expect_line "[Web] redirected code=200 error=none"
    expect_line "url=https://localhost:$(port https)/redirect/302/0"
    # A file URL's escapes are decoded into the path the file transport opens.
    local_sum=$(cksum <"$WORK/root/my file.txt" | awk '{ print $1 }')
    expect_line "error=none bytes=$(wc -c <"$WORK/root/my file.txt") cksum=$local_sum url=file://$WORK/root/my file.txt"
    # Responses that break the protocol are a failed receive (the transport's own words for
    # it go to the native request, not to the script's error text).
    expect_line "[Web] garbled code=0 error=Failed to receive data bytes="
    expect_line "[Web] oversized code=0 error=Failed to receive data bytes="
fi

# Each TLS handshake is held back 2 s on the web client's threads (as under a sanitizer on a
# busy machine) while headless frames run on unpaced: the script's wait is bounded in wall
# time, so the fetches still end within it however many frames run meanwhile.
if SSL_CERT_FILE=$WORK/no-such-anchors.pem KOLVI_NET_HANDSHAKE_DELAY_MS=2000 run no-anchors 0 --bundle "$APP" \
    --home "$WORK/home2" --script "$WORK/script.txt"; then
    expect_line "[Web] trusted code=0 error=Destination host has an erroneous SSL certificate"
    expect_line "[WWW] www downloaded=null"
fi

# The banner feed. The list's empty picture is reported as empty and skipped; a picture whose
# body outgrows the 2 MB limit and then stalls is given up as it arrives (waiting for its end
# would wait for ever); its line of three fields ends the list, so the blue banner after it is
# never built.
base="https://localhost:$(port https)"
printf 'other|x\nkolvi-banner|%s/file/list.txt\n' "$base" >"$WORK/root/config.txt"
: >"$WORK/root/empty.png"
printf '%s\n' "kolvi-banner|$base/png/180/90/e04040|https://www.kolvi.example/red|ios" \
    "kolvi-banner|$base/file/empty.png|https://www.kolvi.example/empty|ios" \
    "kolvi-banner|$base/stallafter/3000000|https://www.kolvi.example/huge|ios" \
    "kolvi-banner|$base/png/180/90/40c040|https://www.kolvi.example/green|ios" \
    "kolvi-banner|$base/png/180/90/808080" \
    "kolvi-banner|$base/png/180/90/4040e0|https://www.kolvi.example/blue|ios" >"$WORK/root/list.txt"
mkdir -p "$WORK/content"
cp -r "$CONTENT/Studio" "$CONTENT/TextMeshResources" "$WORK/content/"
sed -i "s|\"configAddress\": \"\"|\"configAddress\": \"$base/file/config.txt\"|" "$WORK/content/Studio/Home.scene.json"
# Its store page is a plain http address, which no pass of the age gate may open.
sed -i 's|"storePage": "https://apps.kolvi.example/studio"|"storePage": "http://apps.kolvi.example/studio"|' \
    "$WORK/content/Studio/Boot.scene.json"
case=bake-studio
"$BAKE" "$WORK/content/Studio" "$WORK/Studio.app" --media "$MEDIA" --shaders "$CONTENT"/shaders/* >"$WORK/bake-studio.log" 2>&1 ||
    { out="$WORK/bake-studio.log"; fail "re-baking the studio failed"; }
cp "$BUNDLES/Studio.app/Data/kolvi default resources" "$WORK/Studio.app/Data/"
printf 'wait log "[Home] banners built" max 60s\nwait 5\nscreenshot %s\nwait 2\nquit\n' "$WORK/banners.png" >"$WORK/banners.txt"
if SSL_CERT_FILE=$WORK/ca.pem run banner-feed 0 --bundle "$WORK/Studio.app" --home "$WORK/studio-home" \
    --script "$WORK/banners.txt"; then
    expect_line "errors=3"
    expect_line "[Home] banner 1 $base/png/180/90/e04040"
    expect_line "[Home] banner picture is empty: $base/file/empty.png"
    expect_count "too large" 1
    expect_line "[Home] banner picture too large: $base/stallafter/3000000"
    expect_line "[Home] banner 2 $base/png/180/90/40c040"
    expect_line "[Home] banner list line 5 has fewer than four fields; no banners after it"
    expect_line "[Home] banners built 2"
    expect_no_line "4040e0"
    # Left of the two banners, where a third would stand, the row is empty.
    probe banner-area "$WORK/banners.png" "1118 59=224 64 64" "1257 59=64 192 64" "979 59=41 46 61"
fi

# Rating on the store page past the age gate with a store page that is no allowed link: the
# refusal is named and nothing opens.
cat >"$WORK/store-refused.txt" <<SCRIPT
wait log "[Home] ready" max 60s
tap-object "Home Canvas/RateApp"
wait log "[Home] age gate open"
tap-object "Age Gate/Panel/Key1"
tap-object "Age Gate/Panel/Key9"
tap-object "Age Gate/Panel/Key8"
tap-object "Age Gate/Panel/Key0"
wait log "[Home] age gate passed"
wait log "[Home] age gate closed"
wait 1
quit
SCRIPT
if SSL_CERT_FILE=$WORK/ca.pem run store-refused 0 --bundle "$WORK/Studio.app" --home "$WORK/store-home" \
    --script "$WORK/store-refused.txt"; then
    expect_order "[Home] age gate passed 1980" "[Home] link refused http://apps.kolvi.example/studio"
    expect_no_line "host: open url"
fi

# copy_bundle NAME CONTENT_BUNDLE: a copy of a content bundle at $WORK/NAME, to edit;
# bake_copy NAME CONTENT_BUNDLE: bakes it as $WORK/NAME.app with the default resources of the
# bundle's own baked build.
copy_bundle() {
    rm -rf "${WORK:?}/$1"
    cp -r "$CONTENT/$2" "$WORK/$1"
}
bake_copy() {
    case=bake-$1
    "$BAKE" "$WORK/$1" "$WORK/$1.app" --media "$MEDIA" --shaders "$CONTENT"/shaders/* >"$WORK/bake-$1.log" 2>&1 ||
        { out="$WORK/bake-$1.log"; fail "re-baking $2 failed"; return 1; }
    cp "$BUNDLES/$2.app/Data/kolvi default resources" "$WORK/$1.app/Data/"
}

# A movie from the web: the full-screen movie bundle, re-baked to play colours.mp4 from the
# trusted server, downloads it through the web client and plays it as it plays the file of its
# streaming assets: red, green and blue in turn, the engine grey again after its end, and its
# tone in the recording.
cp "$MEDIA/colours.mp4" "$WORK/root/colours.mp4"
movie_url="$base/file/colours.mp4"
copy_bundle Movie MovieBundle
sed -i "s|\"movie\": \"colours.mp4\"|\"movie\": \"$movie_url\"|" "$WORK/Movie/Movie.scene.json"
bake_copy Movie MovieBundle
if SSL_CERT_FILE=$WORK/ca.pem run web-movie 0 --bundle "$WORK/Movie.app" --home "$WORK/movie-home" --frames 95 \
    --audio "wav:$WORK/movie.wav" --screenshot 10:"$WORK/movie10.png" --screenshot 25:"$WORK/movie25.png" \
    --screenshot 40:"$WORK/movie40.png" --screenshot 90:"$WORK/movie90.png"; then
    expect_line "errors=0"
    expect_order "[Movie] full-screen movie playing $movie_url" "[Movie] full-screen movie ended" "[Movie] engine resumed"
    for shot in "10 255 0 0" "25 0 255 0" "40 0 0 255"; do
        # shellcheck disable=SC2086
        got=$(near "$WORK/movie${shot%% *}.png" 375 667 ${shot#* } 12) || fail "web movie frame ${shot%% *}: $got"
    done
    probe web-movie-after "$WORK/movie90.png" "375 667=128 128 128"
    if [ -n "$WAV_PROBE" ]; then
        peak=$("$WAV_PROBE" "$WORK/movie.wav" peak:0.2:1.2 2>&1 | sed -n 's/^peak=//p')
        awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.2 && p < 0.3) }' || fail "the web movie's tone peaks at ${peak:-nothing}"
    fi
fi

# A movie the server does not have: the player says why ("[prepareAsset]Error: ..." on its
# output, the showing's one error in the log), the showing ends and the engine resumes.
missing_url="$base/file/missing.mp4"
copy_bundle MissingMovie MovieBundle
sed -i "s|\"movie\": \"colours.mp4\"|\"movie\": \"$missing_url\"|" "$WORK/MissingMovie/Movie.scene.json"
bake_copy MissingMovie MovieBundle
if SSL_CERT_FILE=$WORK/ca.pem run web-movie-missing 0 --bundle "$WORK/MissingMovie.app" --home "$WORK/missing-home" \
    --frames 20; then
    expect_line "errors=1"
    expect_order "[Movie] full-screen movie playing $missing_url" \
        "[prepareAsset]Error: Player failed to load \"$missing_url\"" "[Movie] full-screen movie ended" \
        "[Movie] engine resumed"
fi

# A clip from the web: the colour clip's scene, its player's source made the URL of colours.mp4
# on the trusted server (and the probe's seek left out), downloads the movie through the web
# client and plays it: prepared with its 60 frames, red, green and blue in turn, to its end.
# The same player given bytes that are no movie says so, naming the URL and why.
clip_url="$base/file/colours.mp4"
printf 'these bytes are not a movie\n' >"$WORK/root/notamovie.mp4"
bad_clip_url="$base/file/notamovie.mp4"
for clip in WebClip:"$clip_url" BadWebClip:"$bad_clip_url"; do
    name=${clip%%:*}
    copy_bundle "$name" VideoColoursBundle
    sed -i 's|\.\./VideoBundle/||' "$WORK/$name/bundle.json"
    sed -e "s|\"m_VideoClip\": \"@Colours\"|\"m_DataSource\": 1, \"m_Url\": \"${clip#*:}\"|" \
        -e 's|"seekFrame": 70|"seekFrame": 0|' "$CONTENT/VideoBundle/Colours.scene.json" >"$WORK/$name/Colours.scene.json"
    bake_copy "$name" VideoColoursBundle
done
cat >"$WORK/web-clip.txt" <<SCRIPT
wait log "[Video] frame 5 " max 60s
screenshot $WORK/clip-red.png
wait log "[Video] frame 20 " max 30s
screenshot $WORK/clip-green.png
wait log "[Video] frame 35 " max 30s
screenshot $WORK/clip-blue.png
wait log "[Video] loop point" max 30s
quit
SCRIPT
# On a small portrait screen: the far plane's pixels are most of the run's time, and the
# check reads the centre.
if SSL_CERT_FILE=$WORK/ca.pem run web-clip 0 --bundle "$WORK/WebClip.app" --home "$WORK/clip-home" \
    --screen 188x334@1 --script "$WORK/web-clip.txt"; then
    expect_line "errors=0"
    expect_order "[Video] prepared frameCount=60 texture=True" "[Video] frame 0 at=" "[Video] frame 59 at=" \
        "[Video] loop point at="
    for shot in "red 255 0 0" "green 0 255 0" "blue 0 0 255"; do
        # shellcheck disable=SC2086
        got=$(near "$WORK/clip-${shot%% *}.png" 94 167 ${shot#* } 12) || fail "web clip, ${shot%% *}: $got"
    done
fi
printf 'wait log "[Video] error" max 60s\nquit\n' >"$WORK/web-clip-error.txt"
if SSL_CERT_FILE=$WORK/ca.pem run web-clip-not-a-movie 0 --bundle "$WORK/BadWebClip.app" --home "$WORK/bad-clip-home" \
    --script "$WORK/web-clip-error.txt"; then
    expect_line "[Video] error Player failed to load \"$bad_clip_url\""
    expect_no_line "[Video] prepared"
fi

exec 3>&-
finish_cases "all web cases passed"

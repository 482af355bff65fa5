#!/usr/bin/env bash
# End-to-end test of analytics: the analytics bundle (content/AnalyticsBundle), re-baked with
# the port of a loopback HTTPS analytics service (its certificate from the test CA), starts a
# session with its first scene, fetches the remote configuration and sends its events.
# Run 1: the service answers the first events POST with 503 and the next with 200: its log
# shows the configuration request, then the start events with the upload headers, the same
# block again with "data_retry_count" 2, and the archive folder ends empty. Run 2, baked
# against a port where nothing listens: the events stay archived. Run 3, back on the
# service: the archived events arrive. A continuous event over a profiler marker is sent
# once a second while the session runs. Run 4, with a configuration whose "enabled" is false:
# no further events. The probe script logs the remote settings' notices.
# usage: run_analytics_tests.sh PLAYER BAKE BUNDLES_DIR CONTENT_DIR WORKDIR ANALYTICS_SERVER
set -u
PLAYER=$1
BAKE=$2
BUNDLES=$3
CONTENT=$4
WORK=$5
SERVER=$6
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$BUNDLES/AnalyticsBundle.app/Data/level0" ] || { echo "no baked analytics bundle at $BUNDLES/AnalyticsBundle.app"; exit 1; }

# The configuration also asks for a continuous event over the end-of-frame profiler marker.
printf '%s\n' '{"connect":{"enabled":true,"events":{"limits":{"PlayerEndOfFrame":{"continuous_event_config":{"collector_name":"PlayerEndOfFrame","interval":0,"period":1}}}}},"prefs":{"greeting":"hello"}}' >"$WORK/config.json"
exec 3> >(exec "$SERVER" "$WORK/config.json" "$WORK/ca.pem" "$WORK/port" "$WORK/server.log" 503)
for _ in $(seq 1 "$((E2E_WAIT_SECONDS * 10))"); do
    [ -s "$WORK/port" ] && break
    sleep 0.1
done
case=server
out=/dev/null
[ -s "$WORK/port" ] || { fail "the analytics service did not start"; finish_cases ""; }
PORT=$(awk '$1 == "https" { print $2 }' "$WORK/port")

# bake NAME BASE_URL: the bundle baked again with the service's address.
bake() {
    cp -r "$CONTENT/AnalyticsBundle" "$WORK/$1-content"
    sed -i "s|ANALYTICS_BASE|$2|g" "$WORK/$1-content/bundle.json"
    "$BAKE" "$WORK/$1-content" "$WORK/$1.app" >"$WORK/$1-bake.log" 2>&1 || { out="$WORK/$1-bake.log"; fail "re-baking failed"; }
    cp "$BUNDLES/AnalyticsBundle.app/Data/kolvi default resources" "$WORK/$1.app/Data/"
}
bake up "https://localhost:$PORT"
bake down "https://localhost:1"
HOME_DIR=$WORK/home
ARCHIVE=$HOME_DIR/Documents/Kolvi/analytics-e2e/Analytics/ArchivedEvents
archived() { find "$ARCHIVE" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l; }
log_lines() { wc -l <"$WORK/server.log" 2>/dev/null || echo 0; }
# The requests of the service's log after line N, as "METHOD PATH|header: value|...|body".
requests_after() {
    awk -v from="$1" 'NR > from' "$WORK/server.log" | awk '
        /^REQUEST / { if (r != "") print r; r = $2 " " $3; body = 0; next }
        /^BODY / { body = 1; next }
        { r = r "|" $0 }
        END { if (r != "") print r }'
}

# The configuration arrived from the service: the session runs. The uploads and their retry
# run on the worker in real time, so each run waits for the worker's own lines: the 503, the
# retry the service accepts, and the end of the upload that left nothing stored; the shutdown
# sends what is left. (A waited line may be logged before its wait starts.)
SETTINGS='wait log "[Analytics] remote settings completed server=True" max 60s'
ALL_SENT='wait log "[Analytics] upload done, no events left to send" max 120s'
printf '%s\n' "$SETTINGS" 'wait log "[Analytics] events refused code=503 attempts=1" max 120s' \
    'wait log "[Analytics] events sent code=200 attempts=2" max 120s' "$ALL_SENT" quit >"$WORK/up.txt"
# The message locale is the system language the device information reports.
if LC_ALL= LC_MESSAGES=pt_BR.UTF-8 SSL_CERT_FILE=$WORK/ca.pem run first 0 --bundle "$WORK/up.app" --home "$HOME_DIR" --script "$WORK/up.txt"; then
    expect_line "[Analytics] session state=1 new=True"
    # The configuration's "prefs" value, read by the script through RemoteSettings, as a
    # value and as a field of an object filled from the section.
    expect_line "[Analytics] remote settings updated greeting=hello object=hello keys=1"
    requests_after 0 >"$WORK/first.requests"
    out=$WORK/first.requests
    expect_order "POST /config" "POST /events"
    expect_line '"common":{"appid":"analytics-e2e"'
    expect_line "analytics.appStart.v1"
    expect_line "analytics.appInstall.v1"
    expect_line "analytics.deviceInfo.v1"
    # Its sources: the locale's language, the bundle's identifier and the shell's install mode
    # (a bundle without a provisioning profile is a store build).
    expect_line '"lang":"pt"'
    # The default phone's sensors: gyroscope (1), the two always there (2, 4), multiple touch
    # (16), a phone (32), its force-sensing screen (64) and the last always-there bit (128).
    expect_line '"sensors":247'
    expect_line '"app_name":"com.kolvi.analytics","app_install_mode":"store"'
    # The marker's durations (the event takes the marker's name), one event a second.
    grep -qE 'analytics\.PlayerEndOfFrame\.v1.*"count":[1-9]' "$out" || fail "no continuous event over the frame marker"
    expect_line "Content-Type: application/json"
    expect_line "data_retry_count: 1"
    expect_line "data_retry_count: 2"
    # The retried block is the one the 503 answered.
    first_block=$(grep -m1 -o 'data_block_id: [0-9a-f]*' "$out")
    [ "$(grep -c "$first_block" "$out")" -ge 2 ] || fail "the first block was not sent again"
    grep "$first_block" "$out" | grep -q "data_retry_count: 2" || fail "the retry of the first block has no retry count 2"
    [ "$(archived)" -eq 0 ] || fail "the archive folder still holds $(archived) container(s)"
fi

# Nothing listens: the configuration comes from the cached file, the events stay on disk.
before=$(log_lines)
printf 'wait log "[Analytics] remote settings completed" max 60s\nwait log "[Analytics] remote settings completed" max 60s\nwait 30\nquit\n' >"$WORK/down.txt"
if SSL_CERT_FILE=$WORK/ca.pem run offline 0 --bundle "$WORK/down.app" --home "$HOME_DIR" --script "$WORK/down.txt"; then
    [ "$(log_lines)" -eq "$before" ] || { out=$WORK/server.log; fail "the service heard from an offline run"; }
    [ "$(archived)" -ge 1 ] || fail "no events were archived"
fi

# Back on the service: the archived events arrive and leave the archive. (This run's own last
# container, its shutdown statistics, may stay for the next run when the exit's bounded drain
# ends first on a busy machine.)
offline_session=$(cat "$ARCHIVE"/*/s 2>/dev/null | grep -o '"sessionid":[0-9]*' | head -1)
before=$(log_lines)
printf '%s\n' "$SETTINGS" "$ALL_SENT" quit >"$WORK/again.txt"
if SSL_CERT_FILE=$WORK/ca.pem run again 0 --bundle "$WORK/up.app" --home "$HOME_DIR" --script "$WORK/again.txt"; then
    requests_after "$before" >"$WORK/again.requests"
    out=$WORK/again.requests
    expect_line "POST /events"
    [ -n "$offline_session" ] || fail "the offline run's containers name no session"
    [ -n "$offline_session" ] && expect_line "$offline_session"
    if [ -n "$offline_session" ] && cat "$ARCHIVE"/*/s 2>/dev/null | grep -qF "$offline_session"; then
        fail "the offline run's containers are still archived"
    fi
fi

# A configuration that turns analytics off: no events at all (in 300 frames, 10 s of the
# headless clock, after the configuration arrived, and at the shutdown).
printf '{"connect":{"enabled":false},"prefs":{"greeting":"bye"}}\n' >"$WORK/config.json"
printf '%s\n' "$SETTINGS" 'wait 300' quit >"$WORK/disabled.txt"
before=$(log_lines)
if SSL_CERT_FILE=$WORK/ca.pem run disabled 0 --bundle "$WORK/up.app" --home "$HOME_DIR" --script "$WORK/disabled.txt"; then
    requests_after "$before" >"$WORK/disabled.requests"
    out=$WORK/disabled.requests
    expect_line "POST /config"
    expect_no_line "POST /events"
fi

exec 3>&-
finish_cases "all analytics cases passed"

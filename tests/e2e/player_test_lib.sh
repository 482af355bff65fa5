# Shared by the end-to-end scripts that run kolvi-player: a fresh work folder, case
# bookkeeping and checks over the output of the current case. The sourcing script sets
# PLAYER and WORK, may define player_output_filter to rewrite the player's output before
# it is checked, and ends with finish_cases.
failures=0
rm -rf "$WORK"
mkdir -p "$WORK"
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
# Every case's players compile the same shaders in the rasteriser (about a twentieth of a
# case's processor time): they share one compiled-shader cache beside the work folders, which
# the build folder's removal clears, instead of none (the player's own default keeps $HOME clean).
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-false}
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$(dirname "$WORK")/mesa-shader-cache}
# How long one run of the player may take before it counts as hung, and how long a case
# waits for a line of a running player: a sanitizer build on a busy machine is slow.
export E2E_RUN_SECONDS=${E2E_RUN_SECONDS:-900}
export E2E_WAIT_SECONDS=${E2E_WAIT_SECONDS:-240}

fail() {
    echo "FAIL [$case]: $*"
    echo "---- output ----"
    cat "$out"
    echo "----------------"
    failures=$((failures + 1))
}

player_output_filter() { cat; }

# require_tools PROGRAM...: the helper programs a script drives (its probes, the tests' project
# writer), each checked before any case: one that is not built fails the script at once with
# its name, where the cases went on and their players waited to the run's limit for a file
# the program never wrote.
require_tools() {
    local tool missing=0
    for tool in "$@"; do
        if [ ! -x "$tool" ]; then
            echo "FAIL: $(basename "$tool") is not built (no program at $tool): build its target and run the case again"
            missing=1
        fi
    done
    [ "$missing" -eq 0 ] || exit 1
}

# The studio bundle starts as the application does, at its boot scene and then the home
# screen: a script that wants the drawing screen first opens a new project from there.
STUDIO_FROM_HOME='wait log "[Home] ready" max 60s
tap-object "Home Canvas/Gallery/NewProject"'

# A fresh home of the studio bundle starts as the home of a user who has seen the
# demonstration (it plays on the first two new projects): its preferences hold the bundle's
# data version (so the boot does not clear them) and the new-project counter past it. A case
# that wants a first-time user writes its own preferences file before the run.
seed_studio_home() {
    local home=$1 bundle=$2
    [ -n "$home" ] && [ "$(basename "${bundle%/}")" = Studio.app ] || return 0
    local prefs="$home/Library/Preferences/com.kolvi.studio.json"
    [ -e "$prefs" ] && return 0
    local version
    version=$(grep -o '"requiredDataVersion": *[0-9]*' "$(dirname "${BASH_SOURCE[0]}")/../../content/Studio/Boot.scene.json" |
        grep -o '[0-9]*$')
    mkdir -p "$(dirname "$prefs")"
    printf '{"DataVersion":%s,"NewProjectsOpened":2}\n' "${version:-0}" >"$prefs"
}

# run NAME EXPECTED_EXIT ARGS...: runs the player with its filtered output in $out.
# The leak checker's own tracer has failed at exit now and then under load (a fault of the
# checker, not a finding of it: no leak or error is reported): such a run goes again once.
leak_checker_failed() {
    if grep -qF "LeakSanitizer has encountered a fatal error" "$1"; then
        echo "$case: the leak checker failed at exit; running the case again" >>"$WORK/lsan-retries.log"
        return 0
    fi
    return 1
}

# The leak checker of this toolchain keeps an ended thread's entry, with its kernel thread id,
# for the rest of the run. On a busy machine the kernel hands that id out again within one run
# (the machine's ids wrap at 32768); the checker then takes the old entry for the live thread
# that has the id, scans neither its stack nor its thread-local data, and reports what only they
# held (the thread's list of thread-local destructors, 64 bytes). Its thread log names such a
# thread ("Thread N not found in registry"), so a sanitizer run asks for that log, keeps only
# that line of it, and a run whose leak report comes with it goes again once.
RUN_LSAN_OPTIONS=${LSAN_OPTIONS:-}
if [ "${E2E_SANITIZER:-}" = address ]; then
    RUN_LSAN_OPTIONS="${RUN_LSAN_OPTIONS:+$RUN_LSAN_OPTIONS:}log_threads=1"
fi
drop_thread_log() {
    grep -avE '^==[0-9]+==(Processing thread |Stack at |TLS at |DTLS at |Cache at |WARNING: stack pointer not in stack range|Skipped [0-9]+ guard page)'
}
leak_checker_lost_thread() {
    if grep -qE '^==[0-9]+==Thread [0-9]+ not found in registry' "$1" && grep -qF "LeakSanitizer: detected memory leaks" "$1"; then
        echo "$case: the leak checker lost a live thread at exit and reported what it held; running the case again" >>"$WORK/lsan-retries.log"
        return 0
    fi
    return 1
}

# What each player run cost, for the closing line of the script (ctest keeps it in its log):
# the wall seconds and the CPU seconds of the player and everything it started.
# children_cpu: the CPU seconds (user + system) of the children this shell has waited for.
CLOCK_TICKS=$(getconf CLK_TCK)
children_cpu() { awk -v tick="$CLOCK_TICKS" '{ sub(/^.*\) /, ""); printf "%.2f", ($14 + $15) / tick }' /proc/$$/stat; }
run_costs=()
note_run_cost() {
    local cpu_after
    cpu_after=$(children_cpu)
    run_costs+=("$(awk -v n="$1" -v t0="$2" -v t1="$EPOCHREALTIME" -v c0="$3" -v c1="$cpu_after" \
        'BEGIN { printf "%.1f %.1f %s", t1 - t0, c1 - c0, n }')")
}

run() {
    case=$1
    local expected=$2
    shift 2
    out="$WORK/$case.log"
    local arg prev="" home="" bundle=""
    for arg in "$@"; do
        case "$prev" in
        --home) home=$arg ;;
        --bundle) bundle=$arg ;;
        esac
        prev=$arg
    done
    seed_studio_home "$home" "$bundle"
    local started=$EPOCHREALTIME cpu_before
    cpu_before=$(children_cpu)
    LSAN_OPTIONS=$RUN_LSAN_OPTIONS timeout "$E2E_RUN_SECONDS" "$PLAYER" "$@" 2>&1 | drop_thread_log |
        player_output_filter >"$out"
    code=${PIPESTATUS[0]}
    if leak_checker_failed "$out" || leak_checker_lost_thread "$out"; then
        LSAN_OPTIONS=$RUN_LSAN_OPTIONS timeout "$E2E_RUN_SECONDS" "$PLAYER" "$@" 2>&1 | drop_thread_log |
            player_output_filter >"$out"
        code=${PIPESTATUS[0]}
    fi
    note_run_cost "$case" "$started" "$cpu_before"
    if [ "$code" -ne "$expected" ]; then
        fail "exit $code, expected $expected"
        return 1
    fi
    return 0
}

# Cases that share one player run, each check_CASE a function of its checks: the player
# starts once and goes through the boot and home screens once (most of a short case's cost).
# run_shared NAME EXPECTED_EXIT "ARGS" "RESET" CASE...: runs the cases' scripts
# ($WORK/CASE.ks) one after the other in one run of the player with ARGS (word-split) and
# --script; the first case's script is whole, each later one's without its way in (its lines
# up to its first `wait log "[Studio] ready`) and each ends where its `quit` stood. A
# screenshot to $WORK/CASE.mark.png and two frames begin each later case, so that its part of
# the log starts after the last line of the case before, then the script lines RESET (what
# puts the program back as a case starts). Each case then gets its part of the log, with the
# run's closing host line, as $out, and check_CASE runs. The run may take E2E_RUN_SECONDS
# for each of its cases.
run_shared() {
    local name=$1 expected=$2 args=$3 reset=$4 first=1 each
    shift 4
    local script="$WORK/$name.ks"
    : >"$script"
    for each in "$@"; do
        if [ "$first" -eq 1 ]; then
            grep -v '^quit$' "$WORK/$each.ks" >>"$script"
            first=0
        else
            printf 'screenshot %s\nwait 2\n%s\n' "$WORK/$each.mark.png" "$reset" >>"$script"
            awk 'past { if ($0 != "quit") print; next } /^wait log "\[Studio\] ready/ { past = 1 }' "$WORK/$each.ks" >>"$script"
        fi
    done
    echo quit >>"$script"
    # As long as the cases' runs one by one would have had.
    local E2E_RUN_SECONDS=$((E2E_RUN_SECONDS * $#))
    # shellcheck disable=SC2086
    run "$name" "$expected" $args --script "$script" || return
    local log="$WORK/$name.log" previous=""
    for each in "$@"; do
        case=$each
        out="$WORK/$each.log"
        awk -v mine="$WORK/$each.mark.png" -v first="$([ -z "$previous" ] && echo 1)" '
            BEGIN { inside = first == 1 }
            /^host: frame [0-9]+ screenshot written to .*\.mark\.png$/ {
                inside = substr($0, index($0, " written to ") + 12) == mine; next }
            /^host: frames=/ { print; next }
            inside' "$log" >"$out"
        previous=$each
        "check_$each"
    done
}

# wait_for_line FILE TEXT [PID] [COUNT]: waits for COUNT lines (1 by default) holding TEXT in
# FILE, the output of a program still running: false once process PID ended without writing
# them, or after E2E_WAIT_SECONDS. A COUNT past the lines of that text already written waits
# for the next one, where the program logged the same text before.
# tail follows the file, woken by the kernel as it grows (and looking at PID ten times a
# second), and grep stops at the COUNTth line: a loop of grep and a 20 ms sleep took a quarter
# of a processor for as long as it waited, from the very player it waited for on a machine of
# two. Generated drivers take it with declare -f, so it stays whole in itself.
wait_for_line() {
    local file=$1 text=$2 pid=${3:-} count=${4:-1} feed follower found
    exec {feed}< <(exec timeout "$E2E_WAIT_SECONDS" tail -n +1 -F -s 0.1 ${pid:+--pid=$pid} -- "$file" 2>/dev/null)
    follower=$!
    found=$(grep -m "$count" -cF -- "$text" <&"$feed") || true
    exec {feed}<&-
    kill "$follower" 2>/dev/null || true
    [ "${found:-0}" -ge "$count" ]
}

expect_line() { grep -qF -- "$1" "$out" || fail "missing line: $1"; }
expect_no_line() { ! grep -qF -- "$1" "$out" || fail "unexpected line: $1"; }
expect_count() { [ "$(grep -cF -- "$1" "$out")" -eq "$2" ] || fail "'$1' not exactly $2 times"; }
# Lines appear in this order (each found after the one before).
expect_order() {
    local last=0 n
    for text in "$@"; do
        n=$(awk -v after="$last" -v t="$text" 'NR > after && index($0, t) { print NR; exit }' "$out")
        if [ -z "$n" ]; then
            fail "'$text' missing or out of order"
            return
        fi
        last=$n
    done
}

# finish_cases MESSAGE: exits 1 with the failure count, or prints MESSAGE.
finish_cases() {
    if [ ${#run_costs[@]} -gt 0 ]; then
        printf '%s\n' "${run_costs[@]}" | awk '{ wall += $1; cpu += $2 } END {
            printf "player runs: %d, %.1f s wall, %.1f CPU-s; slowest (wall s, CPU-s, case):\n", NR, wall, cpu }'
        printf '%s\n' "${run_costs[@]}" | sort -rn | head -5 | sed 's/^/  /'
    fi
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1"
}

# probe NAME IMAGE "X Y=R G B" ...: each pixel exactly (alpha ignored), read by $PNG_PROBE.
probe() {
    local name=$1 image=$2 points=() wants=()
    shift 2
    for p in "$@"; do
        # shellcheck disable=SC2206
        points+=(${p%%=*})
        wants+=("${p%% *},${p#* }")
    done
    local got
    got=$("$PNG_PROBE" "$image" "${points[@]}" 2>&1) || { fail "$name: $got"; return; }
    local line want
    for want in "${wants[@]}"; do
        # "X,Y=R G B": the probe prints "X,Y=R G B A".
        line=$(grep -E -- "^${want%%=*}=" <<<"$got" | head -1)
        [ "${line% *}" = "$want" ] || fail "$name: pixel ${want%%=*} is ${line#*=}, expected ${want#*=}"
    done
}

# ink IMAGE X0 Y0 X1 Y1 "R G B": how many pixels of the rectangle (every second one each way)
# differ from the colour: text shows there. Read by $PNG_PROBE.
ink() {
    local image=$1 x0=$2 y0=$3 x1=$4 y1=$5 colour=$6 points=() x y
    for ((y = y0; y <= y1; y += 2)); do
        for ((x = x0; x <= x1; x += 2)); do
            points+=("$x" "$y")
        done
    done
    "$PNG_PROBE" "$image" "${points[@]}" | grep '=' | grep -vc "=$colour 255"
}

# differing A B X0 Y0 X1 Y1: how many points of the region (every 4th pixel each way) differ
# between the two PNGs (read by $PNG_PROBE).
differing() {
    local a=$1 b=$2 x0=$3 y0=$4 x1=$5 y1=$6 points=() x y
    for ((y = y0; y <= y1; y += 4)); do
        for ((x = x0; x <= x1; x += 4)); do
            points+=("$x" "$y")
        done
    done
    diff <("$PNG_PROBE" "$a" "${points[@]}") <("$PNG_PROBE" "$b" "${points[@]}") | grep -c '^<'
}

# near PNG X Y R G B TOLERANCE: the pixel (read by $PNG_PROBE) is within TOLERANCE of (R, G, B)
# in every channel; otherwise prints what it found and fails.
near() {
    local got
    got=$("$PNG_PROBE" "$1" "$2" "$3" 2>&1 | tail -n 1 | cut -d= -f2)
    read -r r g b _ <<<"$got"
    for pair in "$r:$4" "$g:$5" "$b:$6"; do
        local d=$((${pair%%:*} - ${pair##*:}))
        [ "${d#-}" -le "$7" ] || { echo "$2,$3=$got, expected $4 $5 $6 within $7"; return 1; }
    done
}

# driver_step LOG WHO: the step() function of a generated window driver (a script that starts
# the player in the background as $player and drives it with xdotool): `step TEXT [N]` waits
# for the Nth line of LOG holding TEXT (the first by default), and ends the driver, naming
# WHO, when the player exits or E2E_WAIT_SECONDS pass first.
driver_step() {
    declare -f wait_for_line
    cat <<STEP
# step TEXT [N]: waits for the Nth line holding TEXT (the first by default).
step() {
    wait_for_line "$1" "\$1" \$player "\${2:-1}" && return
    echo "$2: the player never logged '\$1' \${2:-1} times"
    kill \$player 2>/dev/null
    wait \$player
    exit 1
}
STEP
}

#!/usr/bin/env bash
# What kolvi-player leaves unwired after start-up (--list-unwired) must be exactly what
# unwired.txt lists, and everything listed there must wait for a subsystem that the
# file names as not built yet. A subsystem that lands leaves the "subsystem" list, so
# any of its services or internal calls still unwired then fails here.
# One subsystem reaches another through a service (Runtime/Core/Services/Service.h): a
# struct of function pointers in the engine and shell headers is on the short reviewed
# list below or fails, so no hook table escapes the report.
# usage: run_wiring_tests.sh PLAYER BUNDLES_DIR WORKDIR LIST SOURCE_DIR
set -u
PLAYER=$1
APP=$2/TestBundle.app
WORK=$3
LIST=$4
SOURCE=$5
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked test bundle at $APP"; exit 1; }

if run unwired 0 --bundle "$APP" --home "$WORK/home" --frames 2 --list-unwired; then
    expect_line "host: frames=2 errors=0 exit=0"
    # "<kind> <name>" of what the program reports and of what the list expects.
    sed -n 's/^unwired \([a-z-]*\) \(.*\)$/\1 \2/p' "$out" | sort >"$WORK/reported.txt"
    awk '$1 == "internal-call" { print $1, $2 } $1 == "service" { print $1, $2, $3 }' "$LIST" |
        sort >"$WORK/expected.txt"
    if ! diff -u "$WORK/expected.txt" "$WORK/reported.txt" >"$WORK/diff.txt"; then
        fail "unwired list differs from $LIST (- listed only, + reported only):
$(cat "$WORK/diff.txt")"
    fi
    # Every listed entry names a subsystem that is listed as not built yet.
    awk '$1 == "subsystem" { pending[$2] = 1 }
         $1 == "internal-call" { if (!($3 in pending)) print "internal call " $2 " waits for \"" $3 "\"" }
         $1 == "service" { if (!($3 in pending)) print "service " $2 " waits for \"" $3 "\"" }' "$LIST" >"$WORK/stale.txt"
    [ -s "$WORK/stale.txt" ] && fail "listed for a subsystem that is not in the subsystem list:
$(cat "$WORK/stale.txt")"
    # A subsystem not built yet is reached through one service.
    awk '$1 == "subsystem" { pending[$2] = 1 }
         $1 == "service" { services[$3]++ }
         $1 != "subsystem" && $1 != "service" && $1 != "internal-call" && $1 !~ /^#/ && NF > 0 {
             print "unknown kind \"" $1 "\": give the subsystem a service instead" }
         END { for (p in pending) if (services[p] != 1) print "subsystem " p " has " services[p] + 0 " services, not 1" }' \
        "$LIST" | sort >"$WORK/shape.txt"
    [ -s "$WORK/shape.txt" ] && fail "the list of subsystems not built yet is not one service each:
$(cat "$WORK/shape.txt")"
fi

# Structs with function-pointer members that are not hooks into another subsystem:
# plug-in records and the interface tables the engine hands to plug-ins, a list's callback
# record, a culling pass's extension records, name queries that fall back to the
# runtime's own answer, the service registry's own record, and the TLS table
# with its stream callbacks (handed to the managed class library; every entry filled at
# build time), the VR device shim's table entry (its owner installs each one), the
# Vuforia plug-in table and the Vuforia back end's wrapper table its integration class
# fills, the Vuforia interface a plug-in publishes, and a VR back end's two records with
# the device registry and render hooks the engine hands it.
reviewed="NativePluginRecord LoadedPluginRecord IKolviInterfaces GraphicsEventsInterface
ProfilerCallbacksInterface ProfilerCallbacksInterfaceV2 KolviMetalPluginInterface Callback CullResultsExtension
ClassNames ServiceRecord TlsInterface TlsStreamCallbacks KolviLifecycleProvider IKolviXRSubsystemInterface
XRInputProvider XRInputProviderV1 XRInputSubsystemInterface XRInputSubsystemInterfaceV1 XRInputSubsystemInterfaceV2
XRStatsInterface XRPreInitInterface XRPreInitProvider KolviXRSessionProvider IKolviXRSession
IKolviXRTrace KolviXRExampleProvider KolviXRExampleProviderV1 KolviXRExampleProviderV2
IKolviXRExampleTable KolviXRExperienceProvider IKolviXRExperience KolviXRGestureProvider IKolviXRGesture
KolviXRPlaneProvider KolviXRReferencePointProvider KolviXRRaycastProvider IKolviXRPlane IKolviXRReferencePoint IKolviXRRaycast
XRCameraProvider IKolviXRCamera XRDepthProvider IKolviXRDepth KolviXRMeshProvider KolviXRMeshProviderV1 IKolviXRMeshingTable
VRIntegrationClass XRDisplayMainThreadProvider XRDisplayGraphicsThreadProvider XRDisplayProviderInterface
VRDeviceShimCallback VuforiaPluginTable XRDisplayMainThreadProviderV1 XRDisplayGraphicsThreadProviderV2
XRDisplayGraphicsThreadProviderV3 XRDisplayLegacyInterfaceBase XRDisplayLegacyInterfaceWithLog
VRDeviceDefinition VRDeviceContext IVRDeviceRegistry VRRenderHooks VuforiaWrapperTable IVuforiaInterface"
case=hook-tables
out="$WORK/hook-tables.txt"
# An extern function-pointer variable of a header is a hook of its own ("extern:<name>").
(cd "$SOURCE" && find Runtime PlatformDependent Modules -name '*.h' 2>/dev/null | sort | xargs awk '
    FNR == 1 { name = "" }
    # A top-level class ends at a "};" in the first column: what follows it (a function taking
    # a function-pointer parameter) is no member of it.
    /^};/ { name = ""; next }
    /^[ \t]*(struct|class)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(:.*)?$/ {
        n = $0; sub(/^[ \t]*(struct|class)[ \t]+/, "", n); sub(/[ \t:].*$/, "", n); name = n }
    /^[ \t]*extern[ \t].*\(\*[A-Za-z_][A-Za-z0-9_]*\)\(/ {
        v = $0; sub(/^[^(]*\(\*/, "", v); sub(/\).*$/, "", v); print FILENAME, "extern:" v; next }
    /^[ \t]*[A-Za-z_][A-Za-z0-9_:<>&*, ]*\(\*[A-Za-z_][A-Za-z0-9_]*\)\(/ && name != "" && !/typedef|using/ {
        print FILENAME, name }' | sort -u) >"$out"
while read -r header name; do
    case " $(echo $reviewed) " in *" $name "*) continue ;; esac
    if [ "${name#extern:}" != "$name" ]; then
        fail "$header: hook variable ${name#extern:}: reach the other subsystem through a service (Runtime/Core/Services/Service.h)"
        continue
    fi
    fail "$header: struct $name holds function pointers: reach the other subsystem through a service (Runtime/Core/Services/Service.h)"
done <"$out"
grep -q "LoadedPluginRecord" "$out" || fail "the header scan found nothing"

finish_cases "all end-to-end cases passed"

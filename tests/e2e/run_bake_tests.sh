#!/usr/bin/env bash
# Tests of kolvi-bake itself: the same content gives the same bytes, and each kind of
# content mistake fails the bake with exit 1 and one line naming the file and the JSON
# path, leaving no bundle behind.
# usage: run_bake_tests.sh BAKE CONTENT_DIR WORKDIR
set -u
BAKE=$1
CONTENT=$2
WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK"
failures=0

fail() {
    echo "FAIL [$case]: $*"
    [ -f "$WORK/$case.log" ] && { echo "---- output ----"; cat "$WORK/$case.log"; echo "----------------"; }
    failures=$((failures + 1))
}

case=same-bytes
if "$BAKE" "$CONTENT/Smoke" "$WORK/a/Smoke.app" >"$WORK/$case.log" 2>&1 &&
    "$BAKE" "$CONTENT/Smoke" "$WORK/b/Smoke.app" >>"$WORK/$case.log" 2>&1; then
    for f in Info.json Data/boot.config Data/globalgamemanagers Data/globalgamemanagers.assets Data/level0 \
        Data/sharedassets0.assets; do
        cmp -s "$WORK/a/Smoke.app/$f" "$WORK/b/Smoke.app/$f" || fail "$f differs between two bakes"
    done
else
    fail "baking the smoke bundle failed"
fi

# NAME|BUNDLE|FILE|SED EDIT|EXPECTED TEXT (after the bundle folder)
while IFS='|' read -r case bundle file edit expected; do
    rm -rf "$WORK/$case"
    cp -r "$CONTENT/$bundle" "$WORK/$case"
    sed -i "$edit" "$WORK/$case/$file"
    "$BAKE" "$WORK/$case" "$WORK/$case-out/Out.app" >"$WORK/$case.log" 2>&1
    code=$?
    if [ "$code" -ne 1 ]; then
        fail "exit $code, expected 1"
        continue
    fi
    [ "$(wc -l <"$WORK/$case.log")" -eq 1 ] || fail "expected one line"
    grep -qF -- "kolvi-bake: $WORK/$case/$expected" "$WORK/$case.log" || fail "missing: $expected"
    [ ! -e "$WORK/$case-out/Out.app" ] || fail "a bundle was written"
done <<'CASES'
unknown-class|Smoke|Smoke.scene.json|s/"class": "Camera"/"class": "Cmaera"/|Smoke.scene.json: /gameObjects/0/components/1/class: unknown class 'Cmaera'
unknown-field|Smoke|Smoke.scene.json|s/"m_ClearFlags"/"m_ClearFlag"/|Smoke.scene.json: /gameObjects/0/components/1/fields/m_ClearFlag: unknown field of 'Camera'
wrong-kind|Smoke|Smoke.scene.json|s/"m_ClearFlags": 2/"m_ClearFlags": "solid"/|Smoke.scene.json: /gameObjects/0/components/1/fields/m_ClearFlags: expected a whole number, found a string
unresolved-reference|TestBundle|bundle.json|s/"managers": {/"managers": {"MonoManager": {"m_Scripts": ["@Missing"]},/|bundle.json: /managers/MonoManager/m_Scripts/0: unresolved reference '@Missing': no asset of that name
unknown-manager|Smoke|bundle.json|s/"PlayerSettings"/"PlayerSetting"/|bundle.json: /managers/PlayerSetting: unknown manager class
missing-script-class|TestBundle|TestScene.scene.json|s/"script": "TouchLogger"/"script": "TouchLoger"/|TestScene.scene.json: /gameObjects/1/components/1/script: no script class 'TouchLoger' deriving from MonoBehaviour in Assembly-CSharp.dll
bad-json|Smoke|Smoke.scene.json|s/"name": "Main Camera",/"name": "Main Camera",,/|Smoke.scene.json: offset 108 (line 5, column 35): Missing a name for object member.
empty-json|Smoke|Smoke.scene.json|/.*/d|Smoke.scene.json: offset 0 (line 1, column 1): The document is empty.
missing-scene-file|Smoke|bundle.json|s/Smoke.scene.json/Nothing.scene.json/|Nothing.scene.json: cannot read: No such file or directory
CASES

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all bake cases passed"

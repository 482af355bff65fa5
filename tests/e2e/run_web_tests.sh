#!/usr/bin/env bash
# End-to-end test of web requests: the loopback servers (plain HTTP, HTTPS with a certificate
# of their own test CA, HTTPS with a self-signed one) serve a file; the web bundle
# (content/WebBundle), re-baked with the servers' ports, fetches it through the managed
# web request from each. With SSL_CERT_FILE naming the test CA the trusted fetch logs 200
# and the body's checksum, the self-signed server fails with the certificate error, and a
# missing file is an HTTP 404. Without the test CA the trusted server is refused too.
# usage: run_web_tests.sh PLAYER BAKE BUNDLES_DIR CONTENT_DIR WORKDIR LOOPBACK_SERVER
set -u
PLAYER=$1
BAKE=$2
BUNDLES=$3
CONTENT=$4
WORK=$5
SERVER=$6
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$BUNDLES/WebBundle.app/Data/level0" ] || { echo "no baked web bundle at $BUNDLES/WebBundle.app"; exit 1; }

mkdir -p "$WORK/root"
printf 'hello from the loopback server\n' >"$WORK/root/hello.txt"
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
sed -i "s/HTTPS_PORT/$(port https)/; s/UNTRUSTED_PORT/$(port untrusted)/; s/HTTP_PORT/$(port http)/" \
    "$WORK/WebBundle/Web.scene.json"
"$BAKE" "$WORK/WebBundle" "$WORK/Web.app" >"$WORK/bake.log" 2>&1 || { out="$WORK/bake.log"; fail "re-baking failed"; }
cp "$BUNDLES/WebBundle.app/Data/kolvi default resources" "$WORK/Web.app/Data/"
APP=$WORK/Web.app

printf 'wait log "[Web] finished 3" max 20000\nquit\n' >"$WORK/script.txt"
expected_sum=$(cksum <"$WORK/root/hello.txt" | awk '{ print $1 }')
expected_bytes=$(wc -c <"$WORK/root/hello.txt")

if SSL_CERT_FILE=$WORK/ca.pem run test-ca 0 --bundle "$APP" --home "$WORK/home" --script "$WORK/script.txt"; then
    expect_line "[Web] trusted code=200 error=none bytes=$expected_bytes cksum=$expected_sum"
    expect_line "[Web] untrusted code=0 error=Destination host has an erroneous SSL certificate bytes=0"
    expect_line "[Web] missing code=404 error=HTTP/1.1 404 Not Found"
fi

if SSL_CERT_FILE=$WORK/no-such-anchors.pem run no-anchors 0 --bundle "$APP" --home "$WORK/home2" --script "$WORK/script.txt"; then
    expect_line "[Web] trusted code=0 error=Destination host has an erroneous SSL certificate"
fi

exec 3>&-
finish_cases "all web cases passed"

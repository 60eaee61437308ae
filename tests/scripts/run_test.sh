#!/usr/bin/env bash
# scripts/run with stand-ins for the packages, the build, the sample back office and the program:
# the back office keeps its state in the program folder, and a second run on a folder in use stops
# at once and leaves the first run's log, settings and back office alone.
#
#   run_test.sh <source folder>
set -uo pipefail
top=$1
# Everything the test writes, stand-ins included, goes under this folder: when it cannot be made (a
# TMPDIR that is gone), the test stops rather than write its stand-ins over the machine's own.
tmp=$(mktemp -d) && [ -n "$tmp" ] && [ -d "$tmp" ] || {
  echo "FAIL: no temporary folder could be made (TMPDIR=${TMPDIR:-})" >&2
  exit 1
}
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

build=$tmp/build
home=$tmp/home
mkdir -p "$tmp/bin" "$build/tests/support" "$build/src/app"
touch "$build/CMakeCache.txt"
# Every package present, nothing to build.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$tmp/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/cmake"
# The back office notes each start and its arguments, says it listens and waits to be stopped.
cat >"$build/tests/support/pdv_backoffice" <<STUB
#!/usr/bin/env bash
echo "\$\$ \$*" >>"$tmp/backoffice.starts"
sleep "\${BACKOFFICE_DELAY:-0}"
touch "$tmp/backoffice.ready"
echo "listening on http://127.0.0.1:\$2/"
exec sleep 60
STUB
# The program runs what the test asks for while it is "open".
cat >"$build/src/app/pdv" <<STUB
#!/usr/bin/env bash
pwd >"$tmp/pdv.folder"
if [ -f "$tmp/backoffice.ready" ]; then echo ready >"$tmp/pdv.saw"; else echo "not ready" >"$tmp/pdv.saw"; fi
if [ -n "\${WHILE_OPEN:-}" ]; then bash -c "\$WHILE_OPEN"; fi
STUB
chmod +x "$tmp/bin/"* "$build/tests/support/pdv_backoffice" "$build/src/app/pdv"

run() {
  env PATH="$tmp/bin:$PATH" PDV_BUILD_DIR="$build" PDV_HOME="$home" PDV_BACKOFFICE_PORT=8799 \
    QT_QPA_PLATFORM=offscreen "$@" "$top/scripts/run"
}

# A second run while the first one's program is open, in the same folder.
second="env -u WHILE_OPEN $top/scripts/run >'$tmp/second.out' 2>&1; echo \$? >'$tmp/second.rc';"
second+=" cp '$home/backoffice.log' '$tmp/log.during'; cp '$home/conf.ini' '$tmp/conf.during'"
second+="; cp '$tmp/backoffice.starts' '$tmp/starts.during'"
run WHILE_OPEN="$second" >"$tmp/first.out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the first run ended with $rc: $(cat "$tmp/first.out")"
[ "$(cat "$tmp/pdv.folder" 2>/dev/null)" = "$home" ] || fail "the program did not run in $home"

# The fiscal schemas are in the program folder, where the program looks for them.
[ -f "$home/schemas/NFe/nfe_v4.00.xsd" ] || fail "the fiscal schemas are not in $home/schemas/NFe"

# The back office keeps its state inside the program folder.
read -r _ args <"$tmp/starts.during"
case " $args " in
  *" --state $home/backoffice "*) ;;
  *) fail "the back office was started without --state $home/backoffice: $args" ;;
esac

# The second run stopped before touching anything.
[ "$(cat "$tmp/second.rc" 2>/dev/null)" != 0 ] || fail "the second run did not fail"
grep -qF "$home" "$tmp/second.out" || fail "the refusal does not name the folder: $(cat "$tmp/second.out")"
grep -q "PDV_HOME=.*PDV_BACKOFFICE_PORT=" "$tmp/second.out" ||
  fail "the refusal does not say how to use another folder: $(cat "$tmp/second.out")"
[ "$(wc -l <"$tmp/starts.during")" = 1 ] || fail "a second back office was started: $(cat "$tmp/starts.during")"
grep -q "listening on" "$tmp/log.during" || fail "the first run's log was emptied"
grep -q "^pdv=http://127.0.0.1:8799/" "$tmp/conf.during" || fail "the first run's conf.ini was changed"

# Once the first run is over, the folder is free again.
printf '[fiscal]\nsefaz_url_base=https://sefaz.example/\nhomologacao=6\nempresas_homologacao=6,23\n' >"$tmp/fiscal.ini"
grep -v '^\[fiscal\]$\|^sefaz_url_base=\|^empresas_homologacao=' "$home/conf.ini" >>"$tmp/fiscal.ini"
cp "$tmp/fiscal.ini" "$home/conf.ini"
rm -f "$tmp/backoffice.ready"
run BACKOFFICE_DELAY=1 >"$tmp/third.out" 2>&1 || fail "a run after the first one ended failed: $(cat "$tmp/third.out")"
# The log keeps the earlier run's lines; the program started once this start's back office listened,
# not on the earlier run's line.
[ "$(grep -c "listening on" "$home/backoffice.log")" = 2 ] ||
  fail "the back office's log was not appended to: $(cat "$home/backoffice.log")"
[ "$(cat "$tmp/pdv.saw" 2>/dev/null)" = ready ] || fail "the program started before the back office listened"
# The tax authority's services point at the sample back office, never elsewhere; other keys stay.
[ "$(grep -c '^sefaz_url_base=' "$home/conf.ini")" = 1 ] &&
  grep -q '^sefaz_url_base=http://127.0.0.1:8799/sefaz/$' "$home/conf.ini" ||
  fail "the tax authority is not pointed at the sample back office: $(cat "$home/conf.ini")"
grep -q '^homologacao=6$' "$home/conf.ini" || fail "a key of [fiscal] was lost: $(cat "$home/conf.ini")"
# The sample company (the one its certificate is made for) emits in homologation.
[ "$(grep -c '^empresas_homologacao=' "$home/conf.ini")" = 1 ] &&
  grep -q '^empresas_homologacao=1$' "$home/conf.ini" ||
  fail "the sample company is not in homologation: $(cat "$home/conf.ini")"

[ "$failures" = 0 ] && echo "scripts/run: all checks passed"
exit "$((failures > 0))"

#!/usr/bin/env bash
# Builds both Debian packages from the build tree, checks their contents and
# dependencies, installs them into a scratch root (dpkg -x) and runs the
# installed programs from there: --version, and the editor finding its
# schema files and help pages in the installed data folder. Verifies the
# systemd unit with systemd-analyze when the tool is there.
# Usage: packages_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
editor_deb=$(ls "$scratch"/out/varnik_*.deb)
server_deb=$(ls "$scratch"/out/varnik-server_*.deb)

# Contents.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
for f in /usr/bin/varnik /usr/share/varnik/help/index.html /usr/share/varnik/schema/ \
  /usr/share/applications/varnik.desktop /usr/share/metainfo/varnik.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/varnik.png /usr/share/icons/hicolor/256x256/apps/varnik.png \
  /usr/share/icons/hicolor/scalable/apps/varnik.svg; do
  contents "$editor_deb" | grep -qx "$f" || fail "varnik lacks $f"
done
for f in /usr/bin/varnik-server /usr/share/varnik-server/sample/ /lib/systemd/system/varnik-server.service \
  /etc/varnik/server.conf /usr/share/man/man1/varnik-server.1.gz /usr/lib/sysusers.d/varnik.conf; do
  contents "$server_deb" | grep -qx "$f" || fail "varnik-server lacks $f"
done
dpkg-deb -I "$server_deb" conffiles | grep -qx /etc/varnik/server.conf || fail "server.conf is no conffile"
dpkg-deb -I "$server_deb" postinst >/dev/null || fail "varnik-server has no postinst"

# Dependencies: the runtime libraries, never a -dev package.
for deb in "$editor_deb" "$server_deb"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb"): $depends"
  case "$depends" in *-dev*) fail "$(basename "$deb") depends on a -dev package" ;; esac
done
dpkg-deb -f "$editor_deb" Depends | grep -q libqt6widgets6 || fail "varnik does not depend on Qt"
dpkg-deb -f "$server_deb" Depends | grep -q libgrpc++ || fail "varnik-server does not depend on gRPC"
dpkg-deb -f "$server_deb" Depends | grep -q libsystemd0 || fail "varnik-server does not depend on libsystemd"

root=$scratch/root
dpkg -x "$editor_deb" "$root"
dpkg -x "$server_deb" "$root"
root_meta=$root/usr/share/metainfo/varnik.metainfo.xml

# The metainfo, as AppStream reads it (warnings allowed: the id is no
# reversed domain name, for want of a domain).
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root_meta" >"$scratch/appstream.log" 2>&1 || true
  if grep -q "^E:" "$scratch/appstream.log"; then
    cat "$scratch/appstream.log"
    fail "metainfo"
  fi
fi

# The installed programs, from a scratch root, with a fresh home and a
# working directory that holds no schema.
export HOME=$scratch/home XDG_DATA_HOME= XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$scratch/work"
cd "$scratch/work"
"$root/usr/bin/varnik-server" --version | grep -qx "varnik-server $version" || fail "server --version"
"$root/usr/bin/varnik" --version | grep -qx "Varnik $version" || fail "editor --version"
"$root/usr/bin/varnik" --help | grep -q -- "--server" || fail "editor --help"
paths=$("$root/usr/bin/varnik" --data-paths)
echo "$paths"
echo "$paths" | grep -qx "schema: $root/usr/share/varnik/schema/" || fail "editor finds no installed schema"
echo "$paths" | grep -qx "help: $root/usr/share/varnik/help/index.html" || fail "editor finds no help"
# The server makes a database from its installed schema and sample data.
"$root/usr/bin/varnik-server" init --db "$scratch/work/db.sqlite" \
  --schema "$root/usr/share/varnik-server/schema" --sample "$root/usr/share/varnik-server/sample" ||
  fail "server init from the installed data"
"$root/usr/bin/varnik-server" check --db "$scratch/work/db.sqlite" >/dev/null || fail "server check"
# The shipped configuration parses (every line commented in too); its
# database is absent here, which fails later (1) than a wrong file (2).
conf=$root/etc/varnik/server.conf
sed 's/^# \([a-z-]* = \)/\1/' "$conf" | awk -F' = ' 'NF < 2 || !seen[$1]++' >"$scratch/all-options.conf"
for c in "$conf" "$scratch/all-options.conf"; do
  code=0
  "$root/usr/bin/varnik-server" serve --config "$c" --db "$scratch/absent/db.sqlite"     --tls-cert "$scratch/absent.pem" --tls-key "$scratch/absent.key" 2>"$scratch/serve.log" || code=$?
  [ "$code" = 1 ] || { cat "$scratch/serve.log"; fail "$(basename "$c") does not parse"; }
done

# The unit, as installed, with its program in the scratch root.
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/varnik-server|$root/usr/bin/varnik-server|" \
    "$root/lib/systemd/system/varnik-server.service" >"$scratch/varnik-server.service"
  out=$(systemd-analyze verify --man=no "$scratch/varnik-server.service" 2>&1) || { echo "$out"; fail "unit"; }
  [ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify warns"; }
else
  echo "SKIP: systemd-analyze is not installed; the unit was not verified"
fi
echo "packages ok"

#!/usr/bin/env bash
# Packs the built programs as a Debian package into a temporary folder and checks its file list,
# its maintainer scripts and that its systemd unit passes systemd-analyze verify.
# Usage: check_package.sh <build dir>
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/files"

status=0
for expected in /usr/bin/tallero /usr/bin/statistik /usr/bin/tallerod /usr/lib/systemd/system/tallerod.service \
    /usr/share/applications/tallero.desktop /usr/share/applications/statistik.desktop \
    /usr/share/icons/hicolor/scalable/apps/tallero.svg /usr/share/icons/hicolor/scalable/apps/tallero-statistik.svg \
    /usr/share/doc/tallero/README.md; do
    grep -qx "$expected" "$work/files" || { echo "missing in the package: $expected"; status=1; }
done
# Nothing of the build or the tests is shipped.
if grep -E '/(tst_|bench_)' "$work/files"; then
    echo "test or benchmark programs in the package"
    status=1
fi

dpkg-deb -e "$deb" "$work/control"
grep -q '^Depends:.*libqt6httpserver6' "$work/control/control" || { echo "no dependency on Qt HttpServer"; status=1; }
grep -q 'adduser --system' "$work/control/postinst" || { echo "postinst creates no service user"; status=1; }

dpkg-deb -x "$deb" "$work/root"
unit="$work/root/usr/lib/systemd/system/tallerod.service"
grep -qx 'User=tallero' "$unit" || { echo "unit runs as no user of its own"; status=1; }
grep -qx 'Restart=on-failure' "$unit" || { echo "unit is not restarted on failure"; status=1; }
grep -q -- '--home /var/lib/tallero' "$unit" || { echo "unit has no program directory"; status=1; }
for desktop in "$work"/root/usr/share/applications/*.desktop; do
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || status=1
    fi
done
if command -v systemd-analyze >/dev/null; then
    # The unit as installed, with its program where this check unpacked it.
    sed "s#/usr/bin/tallerod#$work/root/usr/bin/tallerod#" "$unit" >"$work/tallerod.service"
    systemd-analyze verify "$work/tallerod.service" || { echo "systemd-analyze verify failed"; status=1; }
else
    echo "systemd-analyze not available: unit not verified"
fi
exit $status

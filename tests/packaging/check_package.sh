#!/usr/bin/env bash
# Packs the built programs as Debian packages into a temporary folder and checks the main
# package's file list, dependencies and maintainer scripts, and that its systemd unit passes
# systemd-analyze verify and is hardened to an exposure of at most "OK".
# Usage: check_package.sh <build dir>
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb=$(ls "$work"/tallero_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/files"

status=0
for expected in /usr/bin/tallero /usr/bin/statistik /usr/bin/tallerod /usr/lib/systemd/system/tallerod.service \
    /usr/bin/tallero-zentrale /usr/lib/systemd/system/tallero-zentrale.service /usr/share/man/man8/tallero-zentrale.8.gz \
    /usr/share/doc/tallero/central.md \
    /usr/share/applications/tallero.desktop /usr/share/applications/statistik.desktop \
    /usr/share/icons/hicolor/scalable/apps/tallero.svg /usr/share/icons/hicolor/scalable/apps/tallero-statistik.svg \
    /usr/share/doc/tallero/README.md /usr/share/doc/tallero/copyright /usr/share/doc/tallero/changelog.gz \
    /usr/share/man/man1/tallero.1.gz /usr/share/man/man1/statistik.1.gz /usr/share/man/man8/tallerod.8.gz; do
    grep -qx "$expected" "$work/files" || { echo "missing in the package: $expected"; status=1; }
done
# Nothing of the build or the tests is shipped, and the simulator has a package of its own.
if grep -E '/(tst_|bench_|terminal-sim$)' "$work/files"; then
    echo "test, benchmark or simulator programs in the package"
    status=1
fi
ls "$work"/tallero-terminal-sim_*.deb >/dev/null || { echo "no simulator package"; status=1; }
ls "$work"/tallero-dbgsym_*.ddeb >/dev/null || { echo "no debug symbols package"; status=1; }

dpkg-deb -e "$deb" "$work/control"
# What the programs load at run time besides the linked libraries.
for dependency in libmicrohttpd12 libsystemd0 libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n; do
    grep -q "^Depends:.*$dependency" "$work/control/control" || { echo "no dependency on $dependency"; status=1; }
done
grep -q 'adduser --system' "$work/control/postinst" || { echo "postinst creates no service user"; status=1; }
grep -q 'tallero-zentrale' "$work/control/postinst" || { echo "postinst has no user for tallero-zentrale"; status=1; }
grep -q '"upgrade"' "$work/control/prerm" || { echo "prerm does not stop the service on upgrade"; status=1; }

dpkg-deb -x "$deb" "$work/root"
unit="$work/root/usr/lib/systemd/system/tallerod.service"
grep -qx 'User=tallero' "$unit" || { echo "unit runs as no user of its own"; status=1; }
grep -qx 'Restart=on-failure' "$unit" || { echo "unit is not restarted on failure"; status=1; }
grep -q -- '--home /var/lib/tallero' "$unit" || { echo "unit has no program directory"; status=1; }
grep -qx 'Type=notify' "$unit" && grep -qx 'WatchdogSec=30' "$unit" || { echo "unit has no watchdog"; status=1; }
grep -qx 'LimitNOFILE=65536' "$unit" || { echo "unit leaves the descriptor limit at the default"; status=1; }
for desktop in "$work"/root/usr/share/applications/*.desktop; do
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || status=1
    fi
done
zentrale="$work/root/usr/lib/systemd/system/tallero-zentrale.service"
grep -qx 'User=tallero-zentrale' "$zentrale" || { echo "tallero-zentrale runs as no user of its own"; status=1; }
grep -qx 'Type=notify' "$zentrale" && grep -qx 'WatchdogSec=30' "$zentrale" ||
    { echo "tallero-zentrale.service has no watchdog"; status=1; }
grep -q -- '--home /var/lib/tallero-zentrale' "$zentrale" || { echo "tallero-zentrale has no program directory"; status=1; }
if command -v systemd-analyze >/dev/null; then
    for program in tallerod tallero-zentrale; do
        # The unit as installed, with its program where this check unpacked it.
        sed "s#/usr/bin/$program #$work/root/usr/bin/$program #" "$work/root/usr/lib/systemd/system/$program.service" \
            >"$work/$program.service"
        # The man page is checked above as part of the package, not on this machine.
        systemd-analyze verify --man=no "$work/$program.service" || { echo "systemd-analyze verify $program failed"; status=1; }
        # "OK" ends at an exposure of 4.9.
        systemd-analyze security --offline=true --threshold=49 "$work/$program.service" >"$work/security" ||
            { tail -n 1 "$work/security"; status=1; }
    done
else
    echo "systemd-analyze not available: unit not verified"
fi
exit $status

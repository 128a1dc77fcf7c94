#!/usr/bin/env bash
# Runs inside a brand-new Debian 12 root, as root: installs the packages in DIR with apt as an
# administrator would, then
# - tallerod counts as user tallero in /var/lib/tallero with one simulated terminal, in a network
#   of its own where ping sockets are not allowed (as on stock Debian) and it holds no CAP_NET_RAW:
#   the terminal must show online with its passages, and the missing ICMP is logged once;
# - an upgrade keeps /var/lib/tallero and its data;
# - a desktop user's programs keep their files in ~/.local/share/tallero;
# - tallero-zentrale has its user and program directory and runs as that user.
#
#   installed_package.sh DIR
set -euo pipefail
packages=$1
home=/var/lib/tallero
api=http://127.0.0.1:8470/api/terminals
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

apt-get update -qq
# Tools of this check, not of the package.
apt-get install -y -qq curl iproute2 >/dev/null
apt-get install -y -qq "$packages"/tallero_*.deb "$packages"/tallero-terminal-sim_*.deb >/dev/null

getent passwd tallero >/dev/null || fail "no user tallero"
[ "$(stat -c %U:%a "$home")" = "tallero:750" ] || fail "$home is $(stat -c %U:%a "$home")"
for program in tallero statistik tallerod tallero-zentrale terminal-sim; do
    command -v "$program" >/dev/null || fail "$program not installed"
done
getent passwd tallero-zentrale >/dev/null || fail "no user tallero-zentrale"
[ "$(stat -c %U:%a /var/lib/tallero-zentrale)" = "tallero-zentrale:750" ] ||
    fail "/var/lib/tallero-zentrale is $(stat -c %U:%a /var/lib/tallero-zentrale)"
setpriv --reuid=tallero-zentrale --regid=tallero-zentrale --init-groups tallero-zentrale --version | grep -q '^tallero-zentrale ' ||
    fail "tallero-zentrale does not run as its user"

cat >"$home/einstellung.ini" <<'INI'
[Verbindung]
Anzahl=1
Adresse0=127.0.0.1
AnzahlEinheiten0=2
[Namenszuweisungen]
IPName0=Haupteingang
INI
chown tallero:tallero "$home/einstellung.ini"

# Counts for the given seconds in a network namespace of its own; the API's last answer in
# /tmp/terminals.json, tallerod's standard error in /tmp/tallerod.err.
count_for() {
    unshare --net bash -euo pipefail -c '
        ip link set lo up
        echo "1 0" >/proc/sys/net/ipv4/ping_group_range
        terminal-sim --terminals 1 --pairs 1 --rate 4 >/tmp/sim.log 2>&1 &
        simulator=$!
        # As systemd starts it, without a wrapper that would answer the stop in its stead.
        setpriv --reuid=tallero --regid=tallero --init-groups --inh-caps=-all \
            tallerod --home '"$home"' 2>/tmp/tallerod.err &
        service=$!
        sleep "$1"
        curl -sf '"$api"' >/tmp/terminals.json || echo "no answer" >/tmp/terminals.json
        kill -TERM "$service"
        status=0
        wait "$service" || status=$?
        kill "$simulator"
        exit "$status"
    ' count "$1" || fail "tallerod ended with status $?: $(cat /tmp/tallerod.err)"
}

# Long enough for several reachability checks (one every 4 s): the missing ICMP socket must be
# logged once, not at every check.
count_for 30
grep -Eq '"state": ?"online"' /tmp/terminals.json || fail "terminal not online: $(cat /tmp/terminals.json)"
grep -Eq '"dayTotal": ?[1-9]' /tmp/terminals.json || fail "no passages counted: $(cat /tmp/terminals.json)"
grep -q "^tallerod zählt: Programmverzeichnis $home, Terminals: 1, Statusseite http://127.0.0.1:8470/" \
    /tmp/tallerod.err || fail "no start line: $(cat /tmp/tallerod.err)"
icmp_lines=$(grep -c "ICMP-Socket nicht verfügbar" "$home/error.log" || true)
[ "$icmp_lines" -eq 1 ] || fail "the missing ICMP socket logged $icmp_lines times"
echo "counted as user tallero without ICMP: $(grep -Eo '"dayTotal": ?[0-9]+' /tmp/terminals.json | head -2 | tr '\n' ' ')"

# An upgrade (the same package with a higher version) keeps the counts and the settings.
before=$(sha256sum "$home/tallero.mdb" "$home/einstellung.ini")
work=$(mktemp -d)
dpkg-deb -R "$packages"/tallero_*.deb "$work/tree"
sed -i 's/^Version: \(.*\)$/Version: \1+upgrade/' "$work/tree/DEBIAN/control"
dpkg-deb -b "$work/tree" "$work/tallero-upgrade.deb" >/dev/null
apt-get install -y -qq "$work/tallero-upgrade.deb" >/dev/null
dpkg-query -W -f='${Version}' tallero | grep -q '+upgrade$' || fail "upgrade not installed"
[ "$(sha256sum "$home/tallero.mdb" "$home/einstellung.ini")" = "$before" ] || fail "upgrade changed the data"
[ "$(stat -c %U "$home/tallero.mdb")" = tallero ] || fail "upgrade changed the owner of the database"
count_for 5
grep -q '"state"' /tmp/terminals.json || fail "no answer after the upgrade: $(cat /tmp/terminals.json)"
echo "upgrade kept $home"

# A desktop user's station and evaluation program work in the user's own directory.
useradd --create-home kunde
runuser -u kunde -- env QT_QPA_PLATFORM=offscreen statistik --export /tmp/kunde.csv --von 01.12.2026 \
    --bis 02.12.2026 >/tmp/statistik.out 2>&1 || true
user_dir=/home/kunde/.local/share/tallero
[ -d "$user_dir" ] || fail "statistik made no $user_dir: $(cat /tmp/statistik.out)"
if grep -q "/usr/bin/" /tmp/statistik.out; then
    fail "statistik looked in /usr/bin: $(cat /tmp/statistik.out)"
fi
echo "desktop user's program directory: $user_dir"
echo "installed package: all checks passed"

# Functions for checks on a brand-new Debian 12 root (a chroot made with mmdebstrap), where a
# package that only this machine happens to have installed shows up as a failure. Sourced by the
# checks that use it; needs root.
#
#   fresh_root_create        unpacks a new root into $FRESH_ROOT (removed on exit)
#   fresh_root_run COMMANDS  runs bash COMMANDS in it as root, from /
#
# The root's file system is made once and kept in /var/cache/tallero-ci/bookworm.tar. Downloaded
# packages are kept in /var/cache/tallero-ci/apt-archives, compiled objects in this machine's
# ccache directory, so that a second run downloads and compiles only what changed.

fresh_root_cache=/var/cache/tallero-ci
FRESH_ROOT=""

fresh_root_tar() {
    local tar="$fresh_root_cache/bookworm.tar"
    if [ ! -s "$tar" ]; then
        mkdir -p "$fresh_root_cache"
        echo "Making a Debian 12 root (once)" >&2
        mmdebstrap --quiet --variant=apt --format=tar --include=ca-certificates bookworm "$tar.part" \
            "deb http://deb.debian.org/debian bookworm main" \
            "deb http://deb.debian.org/debian bookworm-updates main" \
            "deb http://deb.debian.org/debian-security bookworm-security main" >&2
        mv "$tar.part" "$tar"
    fi
    echo "$tar"
}

fresh_root_create() {
    [ "$(id -u)" -eq 0 ] || { echo "a fresh root needs root" >&2; return 2; }
    local tar
    tar=$(fresh_root_tar)
    FRESH_ROOT=$(mktemp -d /tmp/tallero-fresh-root.XXXXXX)
    trap fresh_root_remove EXIT
    tar -xf "$tar" -C "$FRESH_ROOT"
    cp /etc/resolv.conf "$FRESH_ROOT/etc/resolv.conf"
    local ccache_dir
    ccache_dir=$(ccache -k cache_dir)
    mkdir -p "$fresh_root_cache/apt-archives" "$ccache_dir" "$FRESH_ROOT/root/.cache/ccache"
    mount -t proc proc "$FRESH_ROOT/proc"
    mount --rbind /sys "$FRESH_ROOT/sys"
    mount --rbind /dev "$FRESH_ROOT/dev"
    mount --bind "$fresh_root_cache/apt-archives" "$FRESH_ROOT/var/cache/apt/archives"
    mount --bind "$ccache_dir" "$FRESH_ROOT/root/.cache/ccache"
}

fresh_root_run() {
    chroot "$FRESH_ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        /bin/bash -euo pipefail -c "$1"
}

fresh_root_remove() {
    [ -n "$FRESH_ROOT" ] || return 0
    local mount
    for mount in root/.cache/ccache var/cache/apt/archives dev sys proc; do
        umount -R "$FRESH_ROOT/$mount" 2>/dev/null || umount -l "$FRESH_ROOT/$mount" 2>/dev/null || true
    done
    # Never delete through a mount: the caches are this machine's own.
    if findmnt -rn -o TARGET | grep -q "^$FRESH_ROOT/"; then
        echo "$FRESH_ROOT still has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$FRESH_ROOT"
    fi
    FRESH_ROOT=""
}

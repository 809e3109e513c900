#!/usr/bin/env bash
# Real file systems for tests, each mounted through FUSE as a user meets it:
#   vfat   a FAT image served by fusefat (type fuse.fusefat)
#   exfat  an exFAT image on a loop device served by exfat-fuse (type fuseblk)
#   ntfs   an NTFS image on a loop device served by ntfs-3g (type fuseblk)
#   sshfs  a folder served by an sshd started for the test on localhost, on a
#          port of its own and with a key made for it (type fuse.sshfs)
#
#   fs_mount.sh mount KIND STATE MOUNTPOINT [OPTIONS]
#   fs_mount.sh unmount STATE MOUNTPOINT   unmounted; the files stay for the next mount
#   fs_mount.sh remove STATE MOUNTPOINT    unmounted, the loop device and sshd gone
#
# STATE is a folder of the mount's own: the image (or the served folder), the
# loop device and the sshd live there. The first mount makes them; a mount
# after an unmount serves the same files again, as a stick plugged in again
# (the loop device is attached afresh, so the device number may change).
# OPTIONS: uid=N,gid=N,umask=NNN: the files belong to that user and group
# (chmod and setting times are refused to anyone else, as on a FAT stick or
# an SMB share mounted for one user) and every user may use the mount.
# Needs root, /dev/fuse and the tools of scripts/install-deps.sh; exits 77
# with one line on stderr saying what is missing.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "$*" >&2
  exit 77
}
fail() {
  echo "fs_mount.sh: $*" >&2
  exit 1
}

command=${1:?usage: fs_mount.sh mount KIND STATE MOUNTPOINT [OPTIONS] | unmount|remove STATE MOUNTPOINT}
shift

mounted() { grep -q " $(printf '%s' "$1" | sed 's/ /\\040/g') " /proc/self/mountinfo; }

# Waits up to five seconds for a condition.
wait_for() {
  for _ in $(seq 50); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A daemon this script started (its pid in a file) that has not exited yet.
running() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (scripts/install-deps.sh installs it)"
  done
}

# A port nobody listens on (nor has a connection on).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    grep -qi ":$(printf '%04X' "$port") " /proc/net/tcp /proc/net/tcp6 2>/dev/null || break
  done
  echo "$port"
}

# sshd on localhost, serving as root with a key of its own; started once per STATE.
start_sshd() {
  local state=$1
  running "$state/sshd.pid" && return 0
  if [ ! -f "$state/user_key" ]; then
    ssh-keygen -q -t ed25519 -N '' -f "$state/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$state/user_key"
    cp "$state/user_key.pub" "$state/authorized_keys"
    chmod 600 "$state/authorized_keys"
  fi
  free_port >"$state/port"
  cat >"$state/sshd_config" <<EOF
Port $(cat "$state/port")
ListenAddress 127.0.0.1
HostKey $state/host_key
AuthorizedKeysFile $state/authorized_keys
PidFile $state/sshd.pid
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOF
  mkdir -p /run/sshd # its privilege separation folder
  "$(command -v sshd)" -f "$state/sshd_config" -E "$state/sshd.log" ||
    fail "sshd did not start: $(tail -1 "$state/sshd.log")"
  wait_for running "$state/sshd.pid" || fail "sshd did not start: $(tail -1 "$state/sshd.log")"
}

# The FUSE options for OPTIONS: other users may use the mount, and the
# kernel checks their rights against the owner the options name.
shared_options() {
  [ -n "$1" ] && echo ",allow_other,default_permissions,$1"
  return 0
}

do_mount() {
  local kind=$1 state=$2 where=$3 options=${4:-}
  [ "$(id -u)" -eq 0 ] || skip "mounting file systems needs root"
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  mkdir -p "$state" "$where"
  mounted "$where" && fail "$where is mounted already"
  echo "$kind" >"$state/kind"
  case "$kind" in
    vfat)
      need fusefat mkfs.vfat
      [ -f "$state/image" ] || { truncate -s 32M "$state/image" && mkfs.vfat "$state/image" >/dev/null; }
      # In the foreground, so that an unmount can wait for it to finish writing.
      fusefat -f -o "rw+$(shared_options "$options")" "$state/image" "$where" >"$state/fusefat.log" 2>&1 &
      echo $! >"$state/daemon.pid"
      ;;
    exfat | ntfs)
      if [ "$kind" = exfat ]; then need mount.exfat-fuse mkfs.exfat losetup; else need ntfs-3g mkfs.ntfs losetup; fi
      if [ ! -f "$state/image" ]; then
        truncate -s 64M "$state/image"
        if [ "$kind" = exfat ]; then mkfs.exfat "$state/image" >/dev/null; else mkfs.ntfs -F -Q "$state/image" >/dev/null 2>&1; fi
      fi
      local loop
      loop=$(losetup -f --show "$state/image" 2>/dev/null) || skip "no loop device could be attached"
      echo "$loop" >"$state/loop"
      local args=()
      [ -n "$options" ] && args=(-o "$options")
      if [ "$kind" = exfat ]; then
        mount.exfat-fuse "${args[@]}" "$loop" "$where" >"$state/daemon.log" 2>&1 || true
      else
        ntfs-3g "${args[@]}" "$loop" "$where" >"$state/daemon.log" 2>&1 || true
      fi
      ;;
    sshfs)
      need sshfs sshd ssh-keygen
      mkdir -p "$state/share"
      start_sshd "$state"
      sshfs -f -p "$(cat "$state/port")" \
        -o "IdentityFile=$state/user_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes$(shared_options "$options")" \
        "root@127.0.0.1:$state/share" "$where" >"$state/sshfs.log" 2>&1 &
      echo $! >"$state/daemon.pid"
      ;;
    *) fail "unknown kind $kind (vfat, exfat, ntfs, sshfs)" ;;
  esac
  wait_for mounted "$where" || fail "$kind did not mount at $where: $(cat "$state"/*.log 2>/dev/null | tail -2)"
}

do_unmount() {
  local state=$1 where=$2
  if mounted "$where"; then
    umount "$where" || fail "cannot unmount $where"
  fi
  # A plain FUSE mount returns from umount before its daemon has written
  # everything: the next mount must find the image complete.
  if [ -f "$state/daemon.pid" ]; then
    wait_for bash -c "! kill -0 $(cat "$state/daemon.pid") 2>/dev/null" || fail "the daemon of $where does not end"
    rm -f "$state/daemon.pid"
  fi
  if [ -s "$state/loop" ]; then
    losetup -d "$(cat "$state/loop")" 2>/dev/null || true
    rm -f "$state/loop"
  fi
}

case "$command" in
  mount) do_mount "$@" ;;
  unmount) do_unmount "$@" ;;
  remove)
    do_unmount "$@"
    if running "$1/sshd.pid"; then kill "$(cat "$1/sshd.pid")"; fi
    ;;
  *) fail "unknown command $command (mount, unmount, remove)" ;;
esac

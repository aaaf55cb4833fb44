#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the fuzzers need, for the 64-bit, the i386 and the 32-bit Windows builds.
# Safe to run again: it installs and fetches only what is missing.
#
# The 32-bit builds need the i386 architecture (multiarch); wine and wine32
# pull matching i386 and amd64 versions of many base packages, so a first run
# upgrades a good part of the system.
#
# Two things come from outside the package manager's install step, into the
# ignored folder .deps/ (the build only reads them):
#   .deps/i386/      the i386 archive of tolua++'s development package, which is
#                    not multiarch (installing it would remove the amd64 one);
#   .deps/lua5.1/    Debian's Lua 5.1 source package, built as C++ into the
#                    Windows stand-in of the base library.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEPS=$ROOT/.deps
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

PKGS=(
  build-essential g++-12 cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  liblua5.1-0-dev lua5.1 libtolua++5.1-dev
  libasio-dev libssl-dev
  # i386 Linux
  gcc-12-multilib g++-12-multilib
  liblua5.1-0-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libssl-dev:i386
  # 32-bit Windows: the cross compiler, the source download, wine
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 dpkg-dev wine wine32:i386
  # memory checks of the event system on the plain build
  valgrind
)

updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  apt_update
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt_update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# tolua++ for i386: the package's files, unpacked beside the build.
if [ ! -f "$DEPS/i386/usr/lib/libtolua++5.1.a" ]; then
  work=$(mktemp -d)
  chmod 755 "$work"
  (cd "$work" && apt-get download -qq 'libtolua++5.1-dev:i386')
  mkdir -p "$DEPS/i386"
  dpkg-deb -x "$work"/libtolua++5.1-dev_*_i386.deb "$DEPS/i386"
  rm -rf "$work"
fi

# Lua 5.1's source: apt's source download, through deb-src entries made from
# the machine's own sources in a private apt configuration (the system's
# sources and package lists stay as they are).
if [ ! -f "$DEPS/lua5.1/src/lapi.c" ]; then
  apt_dir=$DEPS/apt
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
  : >"$apt_dir/sources.list"
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    # deb822 stanzas: the same stanza with its type set to deb-src.
    awk 'BEGIN { RS=""; FS="\n" }
         {
           keep = 0; out = ""
           for (i = 1; i <= NF; i++) {
             line = $i
             if (line ~ /^#/) continue
             if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/) keep = 1; line = "Types: deb-src" }
             if (line ~ /^Enabled:[ \t]*no/) keep = 0
             if (line ~ /^Architectures:/) continue
             out = out line "\n"
           }
           if (keep) printf "%s\n", out
         }' "$f" >>"$apt_dir/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f" | sed 's/\[arch=[^]]*\] *//' >>"$apt_dir/sources.list"
  done
  shopt -u nullglob
  APT_OPTS=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root")
  apt-get "${APT_OPTS[@]}" update -qq
  work=$(mktemp -d)
  (cd "$work" && apt-get "${APT_OPTS[@]}" source -qq lua5.1 >/dev/null)
  src=$(find "$work" -maxdepth 1 -type d -name 'lua5.1-*' | head -n 1)
  [ -n "$src" ] && [ -f "$src/src/lapi.c" ] || { echo "setup: no Lua 5.1 source in $work" >&2; exit 1; }
  rm -rf "$DEPS/lua5.1"
  mv "$src" "$DEPS/lua5.1"
  rm -rf "$work" "$apt_dir"
fi

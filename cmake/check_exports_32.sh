#!/usr/bin/env bash
# The 32-bit libraries export the same interface as the 64-bit one, whose list
# (mangled for amd64 Linux) is the reference. Names are compared demangled,
# since the 32-bit ABIs mangle int64_t as long long where amd64 says long (the
# interface has fixed-width types only, so a plain long never appears in it).
#   check_exports_32.sh elf <library.so> <expected list>
#       exactly the listed names
#   check_exports_32.sh pe <objdump> <library.dll> <expected list>
#       exactly the listed names plus what the compiler adds to an exported
#       class on Windows (its implicit members, vtable and type info), and
#       CreateFormManager undecorated
set -euo pipefail
LC_ALL=C
export LC_ALL
kind=$1
shift
normalise() { c++filt | sed -e 's/long long/long/g' | sort; }
case "$kind" in
  elf)
    lib=$1 expected=$2
    actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -E '^(_Z|CreateFormManager$)' | normalise)
    if ! diff -u <(normalise <"$expected") <(printf '%s\n' "$actual"); then
      echo "the exported symbols of $lib differ from $expected (- expected, + exported)" >&2
      exit 1
    fi
    ;;
  pe)
    objdump=$1 lib=$2 expected=$3
    # The name pointer table: "[   n] name" after its heading, up to a blank line.
    raw=$("$objdump" -p "$lib" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}')
    [ -n "$raw" ] || { echo "no export table in $lib" >&2; exit 1; }
    if ! grep -qx 'CreateFormManager' <<<"$raw"; then
      echo "CreateFormManager is not exported under that name by $lib" >&2
      printf '%s\n' "$raw" | grep -i createformmanager >&2 || true
      exit 1
    fi
    bad=$(grep -Ev '^(_Z|CreateFormManager$)' <<<"$raw" || true)
    if [ -n "$bad" ]; then
      echo "exports that are neither C++ names nor the entry:" >&2
      printf '%s\n' "$bad" >&2
      exit 1
    fi
    actual=$(grep -E '^_Z' <<<"$raw" | normalise)
    # What a PE export table does not carry of the reference: the ELF-only
    # type-name symbols, the standard library's own templates (exported on
    # Linux only because their visibility is default), and the inline members
    # of the singleton bases, which a host compiles itself (they read the
    # instance through the DLL's exported one, which is required).
    want=$(grep -E '^_Z' "$expected" | normalise |
      grep -Ev '^(typeinfo name for |(void )?std::|typeinfo for qen::SingletonEx<)' |
      grep -Ev '^qen::SingletonEx<[A-Za-z0-9_]+>::(~?SingletonEx|getInstance|getInstancePtr)\(' || true)
    missing=$(comm -23 <(printf '%s\n' "$want") <(printf '%s\n' "$actual"))
    if [ -n "$missing" ]; then
      echo "missing from the exports of $lib:" >&2
      printf '%s\n' "$missing" >&2
      exit 1
    fi
    # The classes and free functions of the reference list: an extra export must
    # be a member, vtable or type info of one of those classes.
    owners=$(printf '%s\n' "$want" | sed -n -E \
      -e 's/^(vtable|typeinfo|typeinfo name) for (.*)$/\2/p' \
      -e 's/^([A-Za-z_][A-Za-z0-9_<>:]*)::~?[A-Za-z_][A-Za-z0-9_]*(\(.*|$)/\1/p' \
      -e 's/^([A-Za-z_][A-Za-z0-9_<>:]*)::operator.*$/\1/p' | sort -u)
    extra=$(comm -13 <(printf '%s\n' "$want") <(printf '%s\n' "$actual"))
    stray=""
    while IFS= read -r name; do
      [ -n "$name" ] || continue
      # A singleton base's members belong to the class that derives from it.
      owner=$(sed -n -E \
        -e 's/^qen::SingletonEx<([A-Za-z0-9_]+)>::.*$/\1/p' \
        -e 's/^(vtable|typeinfo|typeinfo name) for (.*)$/\2/p' \
        -e 's/^([A-Za-z_][A-Za-z0-9_<>:]*)::~?[A-Za-z_][A-Za-z0-9_]*(\(.*|$)/\1/p' \
        -e 's/^([A-Za-z_][A-Za-z0-9_<>:]*)::operator.*$/\1/p' <<<"$name" | head -n 1)
      if [ -z "$owner" ] || ! grep -qxF "$owner" <<<"$owners"; then
        stray+="$name"$'\n'
      fi
    done <<<"$extra"
    if [ -n "$stray" ]; then
      echo "exports of $lib that belong to no exported class:" >&2
      printf '%s' "$stray" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: check_exports_32.sh elf|pe ..." >&2
    exit 2
    ;;
esac

#!/bin/sh
# Compiler launcher: ccache with paths relative to the checkout, so fresh clones elsewhere
# still hit the cache. CMake's unity sources include their members by absolute path, which
# would make every clone's unity objects miss: those includes are made relative first.
# Usage: ccache-launch.sh <checkout> <ccache> <compiler> <args...>
base=$1 ccache=$2
shift 2
for arg; do
  case $arg in
    */Unity/unity_*.cxx)
      if grep -q '^#include "/' "$arg"; then
        dir=$(dirname "$arg")
        tmp="$arg.rel.$$"
        while IFS= read -r line; do
          case $line in
            '#include "/'*)
              path=${line#'#include "'}
              path=${path%'"'}
              printf '#include "%s"\n' "$(realpath -m --relative-to="$dir" "$path")" ;;
            *) printf '%s\n' "$line" ;;
          esac
        done < "$arg" > "$tmp" && mv -f "$tmp" "$arg"
      fi ;;
  esac
done
CCACHE_BASEDIR=$base CCACHE_NOHASHDIR=1 \
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
CCACHE_MAXSIZE=20G exec "$ccache" "$@"

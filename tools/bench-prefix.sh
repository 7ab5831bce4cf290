# Sourced by the bench scripts: gives the programs built in $1 for
# architecture $2 a Wine prefix of their own there (a copy of the project's,
# so that another Wine user of the machine ending its wineserver cannot cut
# a run short) and exports its environment.
bench_prefix() {
  local build=$1 arch=$2 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export FIXER_WINEPREFIX=${FIXER_WINEPREFIX:-$build/wineprefix}
  if [ ! -f "$FIXER_WINEPREFIX/system.reg" ]; then
    if [ -f "$here/.deps/wineprefix-$arch/system.reg" ]; then
      cp -a "$here/.deps/wineprefix-$arch" "$FIXER_WINEPREFIX"
      rm -f "$FIXER_WINEPREFIX/wineserver"
    else
      "$here/tools/wine" --init "$arch"
    fi
  fi
  eval "$("$here/tools/wine" --env "$arch")"
}

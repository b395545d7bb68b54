#!/bin/sh
# The Windows engines' output speed under wine, as a ratio measured in one run:
#   benchwindows.sh ROUNDS BUILD
# "bench" of build/win/yorl64.exe (and yorl32.exe when this wine runs it), its
# output on a Unix pipe against its output through winlaunch.exe, which gives it
# Windows pipes as a GUI does. The rounds alternate their order; the figure is
# the ratio of the medians of "nps" (through winlaunch / on the Unix pipe), 1.0
# when writing on a GUI's pipe costs the search nothing more.
set -u
rounds=$1 build=$(cd "$2" && pwd)
launcher=$build/cmake-win64/winlaunch.exe
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$WINEPREFIX/.made" ]; then
    mkdir -p "$WINEPREFIX" && wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.made"
fi

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
unixPipe() { wine "$1" bench 2>/dev/null | tail -1 | awk '{print $1, $3}'; }
windowsPipe() { wine "$launcher" "Z:$1" bench 2>/dev/null | tail -1 | awk '{print $1, $3}'; }

for exe in "$build/win/yorl64.exe" "$build/win/yorl32.exe"; do
    [ -e "$exe" ] || continue
    name=$(basename "$exe")
    if ! printf 'quit\n' | wine "$exe" >/dev/null 2>&1; then
        echo "$name: this wine does not run it"
        continue
    fi
    tmp=$(mktemp -d)
    for i in $(seq 1 "$rounds"); do
        if [ $((i % 2)) -eq 1 ]; then
            unixPipe "$exe" >>"$tmp/unix"; windowsPipe "$exe" >>"$tmp/win"
        else
            windowsPipe "$exe" >>"$tmp/win"; unixPipe "$exe" >>"$tmp/unix"
        fi
    done
    nodes=$(cat "$tmp/unix" "$tmp/win" | awk '{print $1}' | sort -u | tr '\n' ' ')
    mu=$(awk '{print $2}' "$tmp/unix" | median)
    mw=$(awk '{print $2}' "$tmp/win" | median)
    awk -v u="$mu" -v w="$mw" -v n="$name" -v r="$rounds" -v s="$nodes" 'BEGIN {
        printf "%s under wine: bench %snodes; %.0f nps on a Unix pipe, %.0f nps through winlaunch\n", n, s, u, w
        printf "%s Windows pipe / Unix pipe: %.3f (median of %d rounds each)\n", n, (u > 0 ? w / u : 0), r }'
    rm -rf "$tmp"
done

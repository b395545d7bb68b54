#!/bin/sh
# Speed against a baseline, as ratios measured in one run on this machine:
#   benchcompare.sh ROUNDS NEW64 BASE64 [NEW32 BASE32]
# Each round runs both benches (in alternating order, so that neither always
# comes first after a quiet spell), and the ratio of the medians of their
# "nps" is the figure; absolute speeds on a shared machine swing too much to
# mean anything. Then perft 6 of the start position against stockfish's
# "go perft 6", both timed as whole processes from start to exit.
# PIN=N runs every process on CPU N (through taskset).
set -u
rounds=$1 new64=$2 base64=$3 new32=${4:-} base32=${5:-}
STOCKFISH=${STOCKFISH:-/usr/games/stockfish}
pin=""
if [ -n "${PIN:-}" ] && command -v taskset >/dev/null; then pin="taskset -c $PIN"; fi

npsOf() { $pin "$1" bench 2>/dev/null | tail -1 | awk '{print $1, $3}'; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { date +%s.%N; }

# compare LABEL NEW BASE: interleaved bench rounds, then the ratio of medians.
compare() {
    label=$1 new=$2 base=$3
    tmp=$(mktemp -d)
    for i in $(seq 1 "$rounds"); do
        if [ $((i % 2)) -eq 1 ]; then
            npsOf "$base" >>"$tmp/base"; npsOf "$new" >>"$tmp/new"
        else
            npsOf "$new" >>"$tmp/new"; npsOf "$base" >>"$tmp/base"
        fi
    done
    nb=$(awk '{print $1}' "$tmp/base" | sort -u | tr '\n' ' ')
    nn=$(awk '{print $1}' "$tmp/new" | sort -u | tr '\n' ' ')
    mb=$(awk '{print $2}' "$tmp/base" | median)
    mn=$(awk '{print $2}' "$tmp/new" | median)
    echo "$label bench nodes: new $nn, base $nb"
    awk -v a="$mn" -v b="$mb" -v l="$label" -v r="$rounds" \
        'BEGIN { printf "%s bench speed new/base: %.3f (median of %d rounds each)\n", l, a / b, r }'
    rm -rf "$tmp"
}

compare yorl64 "$new64" "$base64"
if [ -n "$new32" ] && [ -x "$new32" ] && [ -n "$base32" ] && [ -x "$base32" ]; then
    compare yorl32 "$new32" "$base32"
fi

# Whole processes: start-up, the perft and the exit all count.
if [ -x "$STOCKFISH" ]; then
    tmp=$(mktemp -d)
    for i in $(seq 1 "$rounds"); do
        t0=$(now); printf 'perft 6\nquit\n' | $pin "$new64" >/dev/null 2>&1; t1=$(now)
        printf 'position startpos\ngo perft 6\nquit\n' | $pin "$STOCKFISH" >/dev/null 2>&1; t2=$(now)
        echo "$t0 $t1" | awk '{print $2 - $1}' >>"$tmp/ours"
        echo "$t1 $t2" | awk '{print $2 - $1}' >>"$tmp/sf"
    done
    mo=$(median <"$tmp/ours")
    ms=$(median <"$tmp/sf")
    awk -v o="$mo" -v s="$ms" -v r="$rounds" \
        'BEGIN { printf "perft 6 as whole processes, stockfish time / yorl64 time: %.3f (median of %d rounds)\n", s / o, r }'
    rm -rf "$tmp"
else
    echo "stockfish not installed: no perft ratio"
fi

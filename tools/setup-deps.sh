#!/bin/sh
# Installs the Debian packages that the build and the tests need, when they are
# missing. As root with apt-get at hand it installs them; otherwise it prints the
# command to run and goes on with what is there, so that `make test` still runs
# every test it can.
#
# One package a line; the word after it is what needs it.
PACKAGES='
cmake           build
g++             build
g++-multilib    yorl32
libgtest-dev    tests
polyglot        the polyglot test
clang           fuzzing
libclang-rt-dev fuzzing
man-db          the manual page test
time            make bench (processor time of the search threads)
g++-mingw-w64-x86-64-posix the Windows programs (the compilers with threads)
g++-mingw-w64-i686-posix   the Windows programs
wine            the Windows tests
wine64          the Windows tests
wine32:i386     yorl32.exe under wine
stockfish       the Chess960 perft counts checked again
'

names=$(printf '%s\n' "$PACKAGES" | awk 'NF { print $1 }')

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: no dpkg here; the build and tests want these Debian packages or their like:" $names
    exit 0
fi

missing=
for p in $names; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

# A package of another architecture needs that architecture added first.
arch=
for p in $missing; do
    case $p in
    *:*) a=${p#*:}
         dpkg --print-foreign-architectures | grep -qx "$a" || arch=$a ;;
    esac
done

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "setup: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    [ -n "$arch" ] && dpkg --add-architecture "$arch"
    apt-get update -qq || echo "setup: apt-get update failed; trying with the lists at hand"
    apt-get install -y -qq $missing && exit 0
    # One that cannot be had must not keep the others out.
    failed=
    for p in $missing; do
        apt-get install -y -qq "$p" || failed="$failed $p"
    done
    [ -n "$failed" ] && echo "setup: could not install$failed; going on without"
else
    echo "setup: missing$missing; install them with:"
    if [ -n "$arch" ]; then
        echo "  sudo dpkg --add-architecture $arch && sudo apt-get update && sudo apt-get install -y$missing"
    else
        echo "  sudo apt-get install -y$missing"
    fi
fi
exit 0

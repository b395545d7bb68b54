# Builds yorl64 (and yorl32 where -m32 works) through CMake.
JOBS ?= $(shell nproc)
B64 := build/cmake64
B32 := build/cmake32

.PHONY: all run test bench sanitize clean

all:
	cmake -S . -B $(B64) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(B64) -j $(JOBS)
	cp $(B64)/yorl64 build/yorl64

run: all
	./build/yorl64

test: all
	cd $(B64) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build

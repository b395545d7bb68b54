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

sanitize:
	@echo "sanitize: not yet"

clean:
	rm -rf build

# ---- benchmarks: `make bench` runs every part below ----
bench: bench-startup bench-perft bench-eval bench-search

.PHONY: bench-startup bench-perft bench-eval bench-search



bench-startup: all
	@echo "startup bench: not yet"



bench-perft: all
	@echo "perft bench: not yet"



bench-eval: all
	$(B64)/evalbench ../shared/openings/8moves_v3-sample.epd 200



bench-search: all
	@echo "search bench: not yet"



# ---- fuzzing and soak games ----
.PHONY: fuzz fuzz-ci fuzz-long soak

fuzz:
	@echo "fuzz: not yet"

fuzz-ci:
	@echo "fuzz-ci: not yet"



soak:
	@echo "soak: not yet"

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
	@echo "eval bench: not yet"



# Search speed from bench, against ethereal-chess on the same machine when it is installed.
ETHEREAL ?= /usr/games/ethereal-chess
bench-search: all
	@out=$$(./build/yorl64 bench | tail -1); \
	nodes=$$(echo "$$out" | awk '{print $$1}'); nps=$$(echo "$$out" | awk '{print $$3}'); \
	echo "search bench: $$nodes nodes, $$nps nps (signature $$nodes)"; \
	if [ -x $(ETHEREAL) ]; then \
	  eth=$$($(ETHEREAL) bench 2>/dev/null | awk '/^NPS/ {print $$3}'); \
	  echo "ethereal-chess bench: $$eth nps"; \
	  awk -v a=$$nps -v b=$$eth 'BEGIN { if (b > 0) printf "speed ratio yorl64/ethereal: %.2f\n", a / b }'; \
	else echo "ethereal-chess not installed: no ratio"; fi



# ---- fuzzing and soak games ----
.PHONY: fuzz fuzz-ci fuzz-long soak

fuzz:
	@echo "fuzz: not yet"

fuzz-ci:
	@echo "fuzz-ci: not yet"



soak:
	@echo "soak: not yet"

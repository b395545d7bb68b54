# Builds yorl64 (and yorl32 where -m32 works) through CMake.
JOBS ?= $(shell nproc)
B64 := build/cmake64
B32 := build/cmake32
BSAN := build/sanitize
M32_PROBE := echo 'int main(){}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null
M32_OK := $(shell $(M32_PROBE) && echo yes)
ifeq ($(M32_OK),yes)
YORL32 := $(abspath build/yorl32)
else
YORL32 :=
endif

.PHONY: all run test setup bench sanitize tsan clean yorl32 install windows windows-build windows-for-test

# The Windows programs, cross-built with mingw-w64 into build/win; `make test`
# builds them and runs them under wine when both are installed.
BW64 := build/cmake-win64
BW32 := build/cmake-win32
MINGW_OK := $(shell command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null && echo yes)
WINE_OK := $(shell command -v wine >/dev/null && echo yes)

all: yorl32
	@mkdir -p build
	cmake -S . -B $(B64) -DCMAKE_BUILD_TYPE=Release -DYORL32_PATH="$(YORL32)" >/dev/null
	MAKEFLAGS= cmake --build $(B64) -j $(JOBS)
	cmp -s $(B64)/yorl64 build/yorl64 || cp $(B64)/yorl64 build/yorl64

yorl32:
ifeq ($(M32_OK),yes)
	cmake -S . -B $(B32) -DCMAKE_BUILD_TYPE=Release -DYORL_M32=ON -DYORL_TESTS=OFF >/dev/null
	MAKEFLAGS= cmake --build $(B32) -j $(JOBS)
	@mkdir -p build
	cmp -s $(B32)/yorl32 build/yorl32 || cp $(B32)/yorl32 build/yorl32
else
	@echo "yorl32 skipped: g++ cannot build -m32 here (apt-get install g++-multilib to get it)"
endif

# Installs what is missing (tools/setup-deps.sh says how when it cannot).
setup:
	@tools/setup-deps.sh

# run and test build in a make of their own, started after the set-up, so that
# the compilers and wine it installed are seen (the probes run when a make starts).
run: setup
	@$(MAKE) --no-print-directory all
	./build/yorl64

test: setup
	@$(MAKE) --no-print-directory all windows-for-test
	@$(M32_PROBE) || echo "yorl32 skipped: its tests do not run (apt-get install g++-multilib to get it)"
	cd $(B64) && ctest --output-on-failure -j $(JOBS)

# As run and test, after the set-up, in a make of its own that sees the compilers.
windows: setup
	@$(MAKE) --no-print-directory windows-build

windows-build:
ifneq ($(MINGW_OK),yes)
	@echo "make windows needs mingw-w64: apt-get install g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix"; exit 1
endif
	@# A folder configured with the compilers of the win32 thread model (before the search had
	@# threads) keeps them in its cache: it is made anew.
	@for d in $(BW64) $(BW32); do [ ! -f $$d/CMakeCache.txt ] || grep -qs 'mingw32-g++-posix' $$d/CMakeCache.txt || rm -rf $$d; done
	cmake -S . -B $(BW64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	MAKEFLAGS= cmake --build $(BW64) -j $(JOBS)
	cmake -S . -B $(BW32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	MAKEFLAGS= cmake --build $(BW32) -j $(JOBS)
	@mkdir -p build/win
	cp $(BW64)/yorl64.exe $(BW64)/yorlbook.exe $(BW32)/yorl32.exe build/win/

windows-for-test:
ifeq ($(MINGW_OK)$(WINE_OK),yesyes)
	$(MAKE) --no-print-directory windows-build
else
	@echo "Windows tests skipped: they need mingw-w64 and wine (apt-get install g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)"
endif

# The same tests against a build with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B $(BSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
		-DYORL_SANITIZE=ON -DYORL32_PATH="" >/dev/null
	MAKEFLAGS= cmake --build $(BSAN) -j $(JOBS)
	cd $(BSAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The end-to-end tests of the search and the protocol against a ThreadSanitizer build, every
# engine with four search threads (YORL_E2E_THREADS). Left out: the tests that hold a search
# to the node counts of one thread, which several threads never repeat (nor the length of
# the first mate one thread proves: helpers may find a shorter one), and the bound on the
# resident size of a 1 GB table, which ThreadSanitizer's shadow memory exceeds. A race
# reported by any engine (suppressions in tests/tsan.supp, each with its reason) fails the
# target.
BTSAN := build/tsan
TSAN_THREADS ?= 4
TSAN_SUITES := Threads*:SearchE2E*:UciE2E*:EngineSearch*:EngineOptions*:GoNodes*:GoMate*:\
GoSearchmoves*:MultiPv*:ExtraLimits*:HeldLines*:Interruptions*:PonderMove*:Bursts*:TtE2E*:\
ClearHash*:BookPlay*:PersonalityE2E*:Polyglot*:Hardening*
TSAN_LEFT_OUT := GoNodes.StopsJustPastTheLimitAndSearchesAsWithoutIt:\
GoSearchmoves.WithNoMoveLeftEveryMoveIsSearched:MultiPv.OneLineIsTheOrdinarySearch:\
ClearHash.TheNextSearchCountsAsInAFreshEngine:ExtraLimits.LeaveBenchAlone:\
ExtraLimits.BothBuildsAnswerAlike:ThreadsOption.OneThreadAgainSearchesAsAFreshEngine:\
SearchE2E.BothBuildsThinkAlike:EngineSearch.ShortSearchesPrintExactlyTheseLines:\
GoMate.AProvenMateAnswersAtOnce:MultiPv.LinesCombineWithSearchmoves:\
TtE2E.HashResizesAndTurnsOffWhileTheEngineKeepsAnswering
# The lists above, without the blanks that their continued lines leave in them.
NO_BLANK = $(subst $(subst ,, ),,$(1))
tsan:
	cmake -S . -B $(BTSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
		-DYORL_TSAN=ON -DYORL32_PATH="" >/dev/null
	MAKEFLAGS= cmake --build $(BTSAN) -j $(JOBS) --target yorl64 yorl_tests
	rm -rf $(BTSAN)/reports && mkdir -p $(BTSAN)/reports
	cd $(BTSAN) && YORL_E2E_THREADS=$(TSAN_THREADS) \
		TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp log_path=$(CURDIR)/$(BTSAN)/reports/race" \
		./yorl_tests --gtest_filter='$(call NO_BLANK,$(TSAN_SUITES))-$(call NO_BLANK,$(TSAN_LEFT_OUT))'
	@if ls $(BTSAN)/reports | grep -q .; then cat $(BTSAN)/reports/*; \
		echo "ThreadSanitizer reported races: $(BTSAN)/reports"; exit 1; fi
	@echo "ThreadSanitizer: no race reported at $(TSAN_THREADS) threads"

clean:
	rm -rf build

# make install [PREFIX=/usr/local] [DESTDIR=staging folder]: the programs, a
# manual page for each and the shipped personalities, which the engine looks for
# in ../share/yorl/personalities from its own folder.
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
MAN6DIR ?= $(PREFIX)/share/man/man6
PERSONADIR := $(BINDIR)/../share/yorl/personalities
install: all
	install -d "$(DESTDIR)$(BINDIR)" "$(DESTDIR)$(MAN6DIR)" "$(DESTDIR)$(PERSONADIR)"
	install -m 755 build/yorl64 build/yorlbook "$(DESTDIR)$(BINDIR)"
	install -m 644 personalities/*.txt "$(DESTDIR)$(PERSONADIR)"
	install -m 644 man/yorl.6 "$(DESTDIR)$(MAN6DIR)/yorl64.6"
	install -m 644 man/yorlbook.6 "$(DESTDIR)$(MAN6DIR)/yorlbook.6"
ifeq ($(M32_OK),yes)
	install -m 755 build/yorl32 "$(DESTDIR)$(BINDIR)"
	sed '1s/YORL64/YORL32/' man/yorl.6 > "$(DESTDIR)$(MAN6DIR)/yorl32.6"
	chmod 644 "$(DESTDIR)$(MAN6DIR)/yorl32.6"
endif

# ---- benchmarks: `make bench` runs every part below ----
# make bench BASE=<commit or engine binary> [ROUNDS=N] [PIN=cpu]: also the speed
# against that baseline, as ratios of medians of interleaved rounds.
bench: bench-startup bench-perft bench-eval bench-search bench-threads bench-windows bench-compare

.PHONY: bench-startup bench-perft bench-eval bench-search bench-threads bench-windows bench-compare



# Process start to "uciok", best, median and worst of 20 runs.
bench-startup: all
	@$(B64)/yorl_bench_startup build/yorl64
	@if [ -x build/yorl32 ]; then $(B64)/yorl_bench_startup build/yorl32; fi



# Perft 6 of the start position in leaves per second, beside stockfish's.
bench-perft: all
	$(B64)/perftbench 6



bench-eval: all
	$(B64)/evalbench openings/8moves_v3-sample.epd 200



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



# Search threads: the bench positions searched to THREADS_DEPTH at 1, 2, 4 and 8 threads,
# each the time to reach that depth in every position (the main thread's depth) and the
# speed of all threads together, with both as ratios to one thread. The nodes per second of
# processor time show what the threads cost each other, apart from how many cores the
# machine gives them (a busy machine gives fewer than asked).
THREADS_DEPTH ?= 13
bench-threads: all
	@echo "search threads: $$(nproc) cores here, load $$(cut -d' ' -f1 /proc/loadavg); the bench positions to depth $(THREADS_DEPTH)"; \
	for t in 1 2 4 8; do \
	  /usr/bin/time -f '%U %S' -o build/bench-threads.cpu ./build/yorl64 bench $(THREADS_DEPTH) $$t \
	    >build/bench-threads.out 2>/dev/null; \
	  echo "$$t $$(tail -1 build/bench-threads.out | awk '{print $$1, $$3}') $$(tail -1 build/bench-threads.cpu)"; \
	done | awk '{ s = $$2 / $$3; c = $$2 / ($$4 + $$5); if (NR == 1) { s1 = s; n1 = $$3; c1 = c } \
	  printf "threads %d: %6.2f s to depth, %11d nodes, %9d nps; time-to-depth speed-up %.2f, nps x%.2f, nodes per cpu second x%.2f\n", \
	    $$1, s, $$2, $$3, s1 / s, $$3 / n1, c / c1 }'



# The Windows engines under wine: bench through winlaunch's Windows pipes, as a
# GUI runs them, against bench on a Unix pipe, as the ratio of medians of ROUNDS
# interleaved rounds.
bench-windows:
ifeq ($(MINGW_OK)$(WINE_OK),yesyes)
	@$(MAKE) --no-print-directory windows-build >/dev/null
	@sh tools/bench/benchwindows.sh $(ROUNDS) build
else
	@echo "bench-windows skipped: it needs mingw-w64 and wine (apt-get install g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)"
endif



# A commit is exported under build/base-<hash> and built there without tests
# (yorl32 too where -m32 works); a binary is taken as it is, with a yorl32
# beside it if there is one.
BASE ?=
ROUNDS ?= 7
PIN ?=
bench-compare: all
	@if [ -z "$(BASE)" ]; then echo "no BASE given: no comparison (make bench BASE=<commit or binary>)"; exit 0; fi; \
	if [ -f "$(BASE)" ]; then \
	  b64="$(BASE)"; b32="$$(dirname "$(BASE)")/yorl32"; \
	else \
	  sha=$$(git rev-parse --short "$(BASE)^{commit}") || exit 1; dir=build/base-$$sha; \
	  if [ ! -x $$dir/yorl64 ]; then \
	    rm -rf $$dir && mkdir -p $$dir/src && git archive $$sha | tar -x -C $$dir/src || exit 1; \
	    cmake -S $$dir/src -B $$dir/b64 -DCMAKE_BUILD_TYPE=Release -DYORL_TESTS=OFF >/dev/null && \
	    MAKEFLAGS= cmake --build $$dir/b64 -j $(JOBS) --target yorl64 >/dev/null && \
	    cp $$dir/b64/yorl64 $$dir/yorl64 || exit 1; \
	    if [ "$(M32_OK)" = yes ]; then \
	      cmake -S $$dir/src -B $$dir/b32 -DCMAKE_BUILD_TYPE=Release -DYORL_M32=ON -DYORL_TESTS=OFF >/dev/null && \
	      MAKEFLAGS= cmake --build $$dir/b32 -j $(JOBS) --target yorl32 >/dev/null && \
	      cp $$dir/b32/yorl32 $$dir/yorl32; \
	    fi; \
	  fi; \
	  b64=$$dir/yorl64; b32=$$dir/yorl32; \
	fi; \
	PIN="$(PIN)" sh tools/bench/benchcompare.sh $(ROUNDS) build/yorl64 "$$b64" build/yorl32 "$$b32"; \
	echo "start-up, baseline then this build:"; \
	$(B64)/yorl_bench_startup "$$b64"; $(B64)/yorl_bench_startup build/yorl64



# ---- fuzzing and soak games ----
.PHONY: fuzz fuzz-build fuzz-ci fuzz-long soak

FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 1
SECONDS ?= 600
GAMES ?= 200
SAN_GAMES ?= $(shell echo $$(( ($(GAMES) + 19) / 20 )))
SOAK_JOBS ?= $(shell echo $$(( $(JOBS) > 2 ? $(JOBS) - 1 : 1 )))
SOAK_THREADS ?= 1
# CHESS960=1: the games are Chess960, from the 960 starts in turn.
SOAK_960 := $(if $(filter 1,$(CHESS960)),-chess960 1 -openings openings/chess960.epd)

# The fuzz build: clang with libFuzzer, AddressSanitizer and UBSan.
fuzz-build:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DYORL_FUZZ=ON -DYORL_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_uci fuzz_fen fuzz_personality fuzz_book

# Every target briefly.
fuzz: fuzz-build
	tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# About a minute in all.
fuzz-ci: fuzz-build
	tests/fuzz/run.sh $(FUZZ_DIR) 14 1

# make fuzz-long SECONDS=N [FUZZ_JOBS=N]: each target N seconds.
fuzz-long: fuzz-build
	tests/fuzz/run.sh $(FUZZ_DIR) $(SECONDS) $(FUZZ_JOBS)

# make soak GAMES=N [SOAK_THREADS=N] [CHESS960=1]: fast self-play with the release engine (on the clock, with
# movetime and pondering as GUIs ponder), then a
# twentieth as many games with the sanitizer engine at ten times the clock
# (it runs several times slower). Only the engine of the sanitizer tree is built.
soak: all
	cmake -S . -B $(BSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
		-DYORL_SANITIZE=ON -DYORL32_PATH="" >/dev/null
	cmake --build $(BSAN) -j $(JOBS) --target yorl64
	@ok=0; \
	$(B64)/soak -engine build/yorl64 -games $(GAMES) -jobs $(SOAK_JOBS) -threads $(SOAK_THREADS) $(SOAK_960) || ok=1; \
	echo "with the sanitizer build:"; \
	ASAN_OPTIONS=abort_on_error=1 $(B64)/soak -engine $(BSAN)/yorl64 -games $(SAN_GAMES) -jobs $(SOAK_JOBS) \
	  -threads $(SOAK_THREADS) -time 10000 -inc 100 -movetime 200 -logdir build/soak-san-logs $(SOAK_960) || ok=1; \
	exit $$ok

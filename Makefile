# Two commands for a new machine:
#   make run    install packages if missing, build, start vellumo
#   make test   install packages if missing, build (with sanitizers), run every test
# Also: make build, make bench (optimised benchmarks), make clean.

JOBS       ?= $(shell nproc)
TEST_BUILD ?= build
RUN_BUILD  ?= build-run
BENCH_BUILD ?= build-bench

# A fresh clone elsewhere on this machine reuses compiled objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR := 1

# The test build runs under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer. Qt's and the system libraries' process-lifetime allocations
# are listed in the one suppression file, tests/support/lsan.supp.
export ASAN_OPTIONS := detect_leaks=1
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

.PHONY: deps build test run bench clean

deps:
	@bash scripts/install-deps.sh

$(TEST_BUILD)/build.ninja:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVIX_SANITIZE=ON

build: deps $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: build
	cd $(TEST_BUILD) && ctest -LE xvfb -j $(JOBS) --output-on-failure --timeout 300
	cd $(TEST_BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L xvfb -j $(JOBS) --output-on-failure --timeout 300

run: deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_BUILD_TESTS=OFF -DORVIX_BUILD_BENCH=OFF
	cmake --build $(RUN_BUILD) -j $(JOBS)
	$(RUN_BUILD)/bin/vellumo

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIX_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then QT_QPA_PLATFORM=offscreen "$$b" || exit 1; fi; \
	done

clean:
	rm -rf $(TEST_BUILD) $(RUN_BUILD) $(BENCH_BUILD)

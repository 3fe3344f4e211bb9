# Set-up and everyday commands. Each target installs what it needs, configures
# and builds, so it works on a fresh Debian 12 machine.
PRESET ?= $(if $(filter true,$(CI)),ci,dev)
BUILD_DIR := build/$(PRESET)
BENCH_PRESET := release

.PHONY: all deps configure build run test asan tsan fuzz bench format clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET); fi

build: configure
	cmake --build --preset $(PRESET)

# A fresh copy of the sample project in the build tree: opened in the program
# when there is a display, otherwise run and described by the command-line tool.
run: build
	@mkdir -p $(BUILD_DIR)/run
	$(BUILD_DIR)/bin/aurivo-cli new $(BUILD_DIR)/run/sample.avo --sample --force
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		echo "Starting Aurivo on the sample project (press Calc to compute it)"; \
		$(BUILD_DIR)/bin/Aurivo $(BUILD_DIR)/run/sample.avo; \
	else \
		echo "No display: running the sample with aurivo-cli instead of the program"; \
		$(BUILD_DIR)/bin/aurivo-cli run $(BUILD_DIR)/run/sample.avo && \
		$(BUILD_DIR)/bin/aurivo-cli info $(BUILD_DIR)/run/sample.avo; \
	fi

test: build
	ctest --preset $(PRESET)

# The sanitizer suites, each in its own build tree: every test under the
# address and undefined-behaviour sanitizers, the run controller's threads
# under the thread sanitizer.
asan tsan: deps
	@if [ ! -f build/$@/build.ninja ]; then cmake --preset $@; fi
	cmake --build --preset $@
	ctest --preset $@

# Every reader of outside data under libFuzzer (clang, in build/fuzz), each for
# FUZZ_SECONDS; findings land in build/fuzz/findings (docs/fuzzing.md).
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps fuzz
	@if [ ! -f build/fuzz/build.ninja ]; then cmake --preset fuzz; fi
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

bench: deps
	@if [ ! -f build/$(BENCH_PRESET)/build.ninja ]; then cmake --preset $(BENCH_PRESET); fi
	cmake --build --preset $(BENCH_PRESET) --target tarvo_bench
	build/$(BENCH_PRESET)/bin/tarvo_bench --benchmark_counters_tabular=true
	cmake --build --preset $(BENCH_PRESET) --target aurivo_views_bench
	build/$(BENCH_PRESET)/bin/aurivo_views_bench --benchmark_counters_tabular=true
	@if command -v mpirun >/dev/null; then \
		cmake --build --preset $(BENCH_PRESET) --target aurivo-cli tarvo && \
		bash bench/mpi_sweep.sh build/$(BENCH_PRESET)/bin/aurivo-cli && \
		bash bench/mpi_large_grid.sh build/$(BENCH_PRESET)/bin/aurivo-cli; fi

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp' '*.c')

clean:
	rm -rf build

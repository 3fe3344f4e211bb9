# Set-up and everyday commands. Each target installs what it needs, configures
# and builds, so it works on a fresh Debian 12 machine.
PRESET ?= $(if $(filter true,$(CI)),ci,dev)
BUILD_DIR := build/$(PRESET)
BENCH_PRESET := release

.PHONY: all deps configure build run test bench format clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET); fi

build: configure
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/bin/aurivo-cli demo

test: build
	ctest --preset $(PRESET)

bench: deps
	@if [ ! -f build/$(BENCH_PRESET)/build.ninja ]; then cmake --preset $(BENCH_PRESET); fi
	cmake --build --preset $(BENCH_PRESET) --target tarvo_bench
	build/$(BENCH_PRESET)/bin/tarvo_bench --benchmark_counters_tabular=true

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp' '*.c')

clean:
	rm -rf build

# The only entry points a person needs: make run | make test | make bench | make fuzz
# SAN=address or SAN=thread builds a sanitizer variant in its own build folder.
SAN ?=
BUILD_TYPE ?= RelWithDebInfo
BUILD_DIR ?= build$(if $(SAN),-$(SAN),)
# Sanitizer variants build what the tests need and no benchmarks.
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DDBC_SANITIZER=$(SAN) $(if $(SAN),-DDBC_BUILD_BENCH=OFF,)
JOBS ?= $(shell nproc)
SERVERS_DIR ?= /tmp/dbc-test-servers
export CCACHE_DIR ?= $(HOME)/.cache/dbc-ccache
# Clones in other folders (CI) reuse the cache: paths are hashed relative to the checkout.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# A sanitizer finding fails the test that made it. The suppression files name only
# libraries that are not ours; each entry says why.
SAN_DIR = $(CURDIR)/sanitizers
export ASAN_OPTIONS ?= detect_leaks=1
export LSAN_OPTIONS ?= suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS ?= suppressions=$(SAN_DIR)/tsan.supp:print_suppressions=0:second_deadlock_stack=1

.PHONY: deps build run test bench fuzz screenshots clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/apps/db-client/db-client $(ARGS)

# Pictures of the window's main states in $(BUILD_DIR)/screenshots.
screenshots: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) --target screenshots -j $(JOBS)

test: build
	@DBC_TEST_SERVERS_DIR=$(SERVERS_DIR) bash scripts/test-servers.sh start >/dev/null
	@set -a; . $(SERVERS_DIR)/env; set +a; \
	  QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBC_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-release -j $(JOBS)
	@DBC_TEST_SERVERS_DIR=$(SERVERS_DIR) bash scripts/test-servers.sh start >/dev/null
	@set -a; . $(SERVERS_DIR)/env; set +a; QT_QPA_PLATFORM=offscreen bash scripts/run-benchmarks.sh build-release/bench-bin

fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DDBC_BUILD_FUZZ=ON -DDBC_BUILD_TESTS=OFF -DDBC_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@bash scripts/run-fuzzers.sh build-fuzz/fuzz-bin $(or $(FUZZ_SECONDS),300)

clean:
	rm -rf build build-* 

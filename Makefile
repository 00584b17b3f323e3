# Entry points for people and CI: deps, build, test, demo, bench, fuzz.
# Every target installs what it needs first, so a fresh Debian machine needs nothing else.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
ARCH ?= arm64

.PHONY: all deps configure build test test-threads test-cross format demo bench fuzz clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	./scripts/check-format
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The tests of work split over threads, built with ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-threads: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTOLVEX_THREAD_SANITIZE=ON -DTOLVEX_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# The same tests built for another architecture (arm64 or s390x) and run under qemu-user, in build-$(ARCH).
test-cross:
	./scripts/test-cross $(ARCH)

format:
	./scripts/check-format --fix

# The command and the libraries it loads are all the demo needs.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolvex
	./scripts/demo $(BUILD)

bench: build
	./scripts/run-benchmarks $(BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTOLVEX_FUZZ=ON -DTOLVEX_TESTS=OFF -DTOLVEX_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) build-arm64 build-s390x

# Entry points for people and CI: deps, build, test, install, demo, bench, fuzz.
# Every target installs what it needs first, so a fresh Debian machine needs nothing else.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# make test builds with warnings as errors; other targets leave the build's own choice (off unless set).
WERROR ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
ARCH ?= arm64
PREFIX ?= /usr/local

.PHONY: all deps configure build test test-threads test-cross install format demo bench fuzz clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(if $(WERROR),-DTOLVEX_WERROR=$(WERROR)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: WERROR = ON
test: build
	./scripts/check-format
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The tests of work split over threads, built with ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-threads: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTOLVEX_WERROR=ON -DTOLVEX_THREAD_SANITIZE=ON -DTOLVEX_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# The same tests built for another architecture (arm64 or s390x) and run under qemu-user, in build-$(ARCH).
test-cross:
	./scripts/test-cross $(ARCH)

# Installs into PREFIX (DESTDIR, when set, is put in front of every path, as packagers expect).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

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

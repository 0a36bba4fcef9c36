# The two commands of the README: `make demo` and `make test`.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# CI builds with warnings as errors (`make test WERROR=ON`); users' builds need not.
WERROR     ?= OFF

PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build build-san demo test test-plain test-san test-fuzz bench install install-files clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

build-san:
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELORA_SANITIZE=ON -DVELORA_WERROR=$(WERROR)
	cmake --build $(BUILD_SAN) -j $(JOBS)

# A local session on the bundled example, run in a scratch copy so the log lands there.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/* $(BUILD)/demo/
	cd $(BUILD)/demo && ../velora velora.cfg

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san: build-san
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs briefly on its seed corpus when clang is there.
test-fuzz:
	@if command -v clang++ >/dev/null 2>&1; then \
	  CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_FUZZ=ON -DVELORA_TESTS=OFF -DVELORA_WERROR=$(WERROR) && \
	  cmake --build $(BUILD_FUZZ) -j $(JOBS) && \
	  fuzz/run-all.sh $(BUILD_FUZZ) $(FUZZ_SECONDS); \
	else echo "test-fuzz: clang++ not found, fuzz targets skipped"; fi

test: test-plain test-san test-fuzz

# Whole-process and in-process benchmarks; they print figures and are not tests.
bench:
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELORA_BENCH=ON -DVELORA_TESTS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bench/run-all.sh $(BUILD_BENCH)

# The binary, the manual page and the example configuration and persona files. install-files
# copies what $(BUILD) already holds and builds nothing.
install: build
	$(MAKE) install-files

install-files:
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1 $(DESTDIR)$(PREFIX)/share/velora
	install -m 0755 $(BUILD)/velora $(DESTDIR)$(PREFIX)/bin/velora
	install -m 0644 docs/velora.1 $(DESTDIR)$(PREFIX)/share/man/man1/velora.1
	install -m 0644 examples/* $(DESTDIR)$(PREFIX)/share/velora/

clean:
	rm -rf $(BUILD) $(BUILD_SAN)

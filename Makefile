# The two commands of the README: `make demo` and `make test`.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
BUILD_DEMO ?= build-demo
BUILD_DEB  ?= build-deb
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# CI builds with warnings as errors (`make test WERROR=ON`); users' builds need not.
WERROR     ?= OFF

PREFIX     ?= /usr/local
# The examples that are scripts a sysop runs: installed executable.
EXAMPLE_SCRIPTS := examples/velora-door examples/velora-envy
DESTDIR    ?=

.PHONY: all deps deps-build build build-san build-demo demo demo-run test test-plain test-san test-fuzz bench deb install install-files uninstall clean

all: build

# What is missing is installed first (as root; as anyone else the script names it and stops).
deps:
	scripts/install-deps.sh

deps-build:
	scripts/install-deps.sh build

build:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_TESTS=ON -DVELORA_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

build-san:
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELORA_SANITIZE=ON -DVELORA_WERROR=$(WERROR)
	cmake --build $(BUILD_SAN) -j $(JOBS)

# A local session on the bundled example, run in a scratch copy so the log lands there. Its
# build has no tests, so it needs no test framework.
build-demo:
	cmake -S . -B $(BUILD_DEMO) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_TESTS=OFF
	cmake --build $(BUILD_DEMO) -j $(JOBS)

demo:
	scripts/install-deps.sh build
	$(MAKE) demo-run

demo-run: build-demo
	rm -rf $(BUILD_DEMO)/demo && mkdir -p $(BUILD_DEMO)/demo && cp examples/* $(BUILD_DEMO)/demo/
	cd $(BUILD_DEMO)/demo && ../velora velora.cfg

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

test:
	scripts/install-deps.sh
	$(MAKE) test-plain test-san test-fuzz

# Whole-process and in-process benchmarks; they print figures and are not tests.
bench:
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELORA_BENCH=ON -DVELORA_TESTS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bench/run-all.sh $(BUILD_BENCH)

# The binary, the manual page and the example configuration and persona files. install builds
# the program without its tests (no test framework needed); install-files copies what $(BUILD)
# already holds and builds nothing.
install: build-demo
	$(MAKE) install-files BUILD=$(BUILD_DEMO)

# The directories install-files makes that were not there (parents included) are listed, for
# uninstall, in a file beside the examples; a dot-file, so copies of the examples leave it out.
INSTALL_DIRS := bin share/man/man1 share/velora
MADE_DIRS     = $(DESTDIR)$(PREFIX)/share/velora/.installed-directories

install-files:
	@made=""; for leaf in $(INSTALL_DIRS); do \
	  d="$(PREFIX)/$$leaf"; \
	  while [ -n "$$d" ] && [ ! -d "$(DESTDIR)$$d" ]; do made="$$made $$d"; d="$${d%/*}"; done; \
	  echo install -d "$(DESTDIR)$(PREFIX)/$$leaf"; install -d "$(DESTDIR)$(PREFIX)/$$leaf" || exit 1; \
	done; \
	{ cat "$(MADE_DIRS)" 2>/dev/null; printf '%s\n' $$made; } | sed '/^$$/d' | sort -ru >"$(MADE_DIRS).new" && \
	mv "$(MADE_DIRS).new" "$(MADE_DIRS)"
	install -m 0755 $(BUILD)/velora $(DESTDIR)$(PREFIX)/bin/velora
	install -m 0644 docs/velora.1 $(DESTDIR)$(PREFIX)/share/man/man1/velora.1
	install -m 0644 $(filter-out $(EXAMPLE_SCRIPTS),$(wildcard examples/*)) $(DESTDIR)$(PREFIX)/share/velora/
	install -m 0755 $(EXAMPLE_SCRIPTS) $(DESTDIR)$(PREFIX)/share/velora/

# Removes what install-files put in place, then the directories it made, deepest first, each
# once it is empty (one that holds anything stays).
uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/velora $(DESTDIR)$(PREFIX)/share/man/man1/velora.1
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/share/velora/,$(notdir $(wildcard examples/*)))
	@if [ -f "$(MADE_DIRS)" ]; then \
	  made=$$(cat "$(MADE_DIRS)"); rm -f "$(MADE_DIRS)"; \
	  for d in $$made; do rmdir "$(DESTDIR)$$d" 2>/dev/null && echo rmdir "$(DESTDIR)$$d"; done; \
	fi; true
	-rmdir $(DESTDIR)$(PREFIX)/share/velora 2>/dev/null

# The Debian package, built the Debian way from a copy of the tree in $(BUILD_DEB)/source
# (dpkg-buildpackage writes the package beside the source directory):
# $(BUILD_DEB)/velora_VERSION_ARCH.deb.
deb:
	scripts/install-deps.sh
	rm -rf $(BUILD_DEB) && mkdir -p $(BUILD_DEB)/source
	tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' . | tar -xf - -C $(BUILD_DEB)/source
	cd $(BUILD_DEB)/source && DEB_BUILD_OPTIONS="noddebs $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -b -us -uc
	@ls $(BUILD_DEB)/*.deb

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_BENCH) $(BUILD_DEMO) $(BUILD_DEB)

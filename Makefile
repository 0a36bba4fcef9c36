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

.PHONY: all deps deps-build build build-san build-demo program demo demo-run test test-plain test-san test-fuzz bench deb picture install install-files uninstall clean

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
	rm -rf $(BUILD_DEMO)/demo && mkdir -p $(BUILD_DEMO)/demo && cp $(EXAMPLE_FILES) $(EXAMPLE_SCRIPTS) $(BUILD_DEMO)/demo/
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

# The binary, the manual page, the example configuration and persona files, and the example
# service units. The install target builds the program without its tests (no test framework
# needed) only when the one who runs it owns the tree: root installing from a user's checkout
# copies what the user built (`./velora-build program`) and writes nothing in the tree, so the
# tree stays the user's to build in and to clean. install-files copies what $(BUILD) already
# holds and builds nothing.
TREE_OWNER := $(shell stat -c %u . 2>/dev/null)
# What the program is built from: a build older than any of these is out of date.
PROGRAM_SOURCES := CMakeLists.txt src

program: build-demo

install:
	@if [ "$$(id -u)" = "$(TREE_OWNER)" ]; then \
	  $(MAKE) --no-print-directory build-demo || exit 1; \
	elif [ ! -x "$(BUILD_DEMO)/velora" ]; then \
	  echo "install: nothing is built in $(BUILD_DEMO): build it first as the owner of this tree (./velora-build program), then install" >&2; \
	  exit 1; \
	elif [ -n "$$(find $(PROGRAM_SOURCES) -newer "$(BUILD_DEMO)/velora" -print -quit 2>/dev/null)" ]; then \
	  echo "install: $(BUILD_DEMO)/velora is older than the sources: build it again as the owner of this tree (./velora-build program), then install" >&2; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory install-files BUILD=$(BUILD_DEMO)

# The directories install-files makes that were not there (parents included) are listed, for
# uninstall, in a file beside the examples; a dot-file, so copies of the examples leave it out.
INSTALL_DIRS := bin share/man/man1 share/velora share/doc/velora/systemd
MADE_DIRS     = $(DESTDIR)$(PREFIX)/share/velora/.installed-directories
# The files of examples/ are the door directory's; the service units go with the documentation.
EXAMPLE_FILES := $(filter-out $(EXAMPLE_SCRIPTS),$(filter-out examples/systemd,$(wildcard examples/*)))
SYSTEMD_EXAMPLES := $(wildcard examples/systemd/*)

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
	install -m 0644 $(EXAMPLE_FILES) $(DESTDIR)$(PREFIX)/share/velora/
	install -m 0755 $(EXAMPLE_SCRIPTS) $(DESTDIR)$(PREFIX)/share/velora/
	install -m 0644 $(SYSTEMD_EXAMPLES) $(DESTDIR)$(PREFIX)/share/doc/velora/systemd/

# Removes what install-files put in place, then the directories it made, deepest first, each
# once it is empty (one that holds anything stays). It needs make and nothing else.
uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/velora $(DESTDIR)$(PREFIX)/share/man/man1/velora.1
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/share/velora/,$(notdir $(EXAMPLE_FILES) $(EXAMPLE_SCRIPTS)))
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/share/doc/velora/systemd/,$(notdir $(SYSTEMD_EXAMPLES)))
	@if [ -f "$(MADE_DIRS)" ]; then \
	  made=$$(cat "$(MADE_DIRS)"); rm -f "$(MADE_DIRS)"; \
	  for d in $$made; do rmdir "$(DESTDIR)$$d" 2>/dev/null && echo rmdir "$(DESTDIR)$$d"; done; \
	fi; \
	for d in share/doc/velora/systemd share/doc/velora share/velora; do \
	  rmdir "$(DESTDIR)$(PREFIX)/$$d" 2>/dev/null && echo rmdir "$(DESTDIR)$(PREFIX)/$$d"; \
	done; true

# The Debian package, built the Debian way from a copy of the tree in $(BUILD_DEB)/source
# (dpkg-buildpackage writes the package beside the source directory):
# $(BUILD_DEB)/velora_VERSION_ARCH.deb. It needs only what the package's build needs (the
# package's build runs no tests), with $(JOBS) jobs. The copy leaves out the builds and what
# libFuzzer leaves behind where it runs.
deb:
	scripts/install-deps.sh deb
	rm -rf $(BUILD_DEB) && mkdir -p $(BUILD_DEB)/source
	tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
	  --exclude='crash-*' --exclude='leak-*' --exclude='timeout-*' --exclude='oom-*' . | tar -xf - -C $(BUILD_DEB)/source
	cd $(BUILD_DEB)/source && DEB_BUILD_OPTIONS="noddebs parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -b -us -uc
	@ls $(BUILD_DEB)/*.deb

# docs/screen.svg, the picture of the local screen mid-conversation, made again from a run of
# the door in virtual time on the bundled example (the tool is built with the tests).
picture:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_TESTS=ON -DVELORA_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target velora_screen_picture
	$(BUILD)/velora_screen_picture examples docs/screen.svg

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_BENCH) $(BUILD_DEMO) $(BUILD_DEB)

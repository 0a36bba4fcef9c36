# The two commands of the README: `make demo` and `make test`.
BUILD      ?= build
BUILD_SAN  ?= build-san
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build build-san demo test test-plain test-san install clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-san:
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELORA_SANITIZE=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)

# A local session on the bundled example, run in a scratch copy so the log lands there.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/* $(BUILD)/demo/
	cd $(BUILD)/demo && ../velora velora.cfg

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san: build-san
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test: test-plain test-san

# The binary, the manual page and the example configuration and persona files.
install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1 $(DESTDIR)$(PREFIX)/share/velora
	install -m 0755 $(BUILD)/velora $(DESTDIR)$(PREFIX)/bin/velora
	install -m 0644 docs/velora.1 $(DESTDIR)$(PREFIX)/share/man/man1/velora.1
	install -m 0644 examples/* $(DESTDIR)$(PREFIX)/share/velora/

clean:
	rm -rf $(BUILD) $(BUILD_SAN)

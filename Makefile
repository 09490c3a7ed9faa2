# Quick start: `make demo` and `make test`. Both install what is missing first.
SHELL := /bin/bash
BUILD := $(CURDIR)/build
WINE_RUN := $(CURDIR)/scripts/wine-run
PREFIX ?=
DESTDIR ?=
JOBS ?= $(shell nproc)

.PHONY: all deps linux windows asan build test test-linux test-windows test-asan demo install bench clean

all: build

deps:
	@scripts/install-deps

linux: deps
	cmake --preset linux -DBRISOLEN_WINDOWS_BUILD=$(BUILD)/windows >/dev/null
	cmake --build --preset linux -j $(JOBS)

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

asan: deps
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS)

# Windows first: the Linux tests compare the two binaries.
build: windows
	$(MAKE) linux

test: build asan
	scripts/run-tests

demo: build
	scripts/demo

bench: linux
	$(BUILD)/linux/bench/brisolen_bench
	bench/callgrind-frame $(BUILD)/linux
	bench/peers $(BUILD)/linux

# Linux hosts look in ~/.vst and ~/.lv2 for a user; PREFIX/lib/vst and
# PREFIX/lib/lv2 for a system install. The bundle is replaced whole.
install: linux
	@if [ -n "$(PREFIX)" ]; then dest="$(DESTDIR)$(PREFIX)/lib/vst"; else dest="$(DESTDIR)$$HOME/.vst"; fi; \
	install -d "$$dest" && install -m 0644 $(BUILD)/linux/BrisolenCaverns.so "$$dest/" && \
	echo "installed $$dest/BrisolenCaverns.so"
	@if [ -n "$(PREFIX)" ]; then dest="$(DESTDIR)$(PREFIX)/lib/lv2"; else dest="$(DESTDIR)$$HOME/.lv2"; fi; \
	bundle="$$dest/BrisolenCaverns.lv2"; \
	install -d "$$dest" && rm -rf "$$bundle" && install -d "$$bundle" && \
	install -m 0644 $(BUILD)/linux/BrisolenCaverns.lv2/*.ttl $(BUILD)/linux/BrisolenCaverns.lv2/BrisolenCaverns.so "$$bundle/" && \
	echo "installed $$bundle"

clean:
	rm -rf $(BUILD)

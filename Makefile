# Entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FONTS      := $(CURDIR)/scripts/fonts/fonts.conf

.PHONY: deps build run run-postgres display test asan bench fuzz clean install

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The windows need a graphical session: checked before the build.
display:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: kvhost needs a graphical session (DISPLAY is not set); try: xvfb-run -a make run" >&2; exit 2; fi

run: display build
	FONTCONFIG_FILE=$(FONTS) $(BUILD)/bin/kvhost

# kvhost on a throwaway PostgreSQL server with the demo data, removed again when kvhost ends.
run-postgres: build
	BUILD=$(BUILD) FONTCONFIG_FILE=$(FONTS) ./scripts/run-postgres

# make install PREFIX=/opt/kvhost (default ~/.local): <prefix>/bin/kvhost and <prefix>/lib/kvhost/.
PREFIX ?= $(HOME)/.local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The PostgreSQL benchmark runs on a throwaway server when one can be started, and says so when not.
bench: build
	@state=$(CURDIR)/$(BUILD)/pg-bench-server; \
	if ./scripts/pg-server start $$state --watch $$$$ >/dev/null 2>&1; then export KVHOST_TEST_PG_STATE=$$state; fi; \
	status=0; for b in $(BUILD)/bin/bench_*; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b || { status=1; break; }; done; \
	./scripts/pg-server stop $$state >/dev/null 2>&1; exit $$status

fuzz:
	./scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@# New inputs and crash files go to the build folder; the seeds under fuzz/corpus are only read.
	@for f in $(FUZZ_BUILD)/bin/fuzz_*; do n=$$(basename $$f); c=$${n#fuzz_}; echo "== $$n"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$c $(FUZZ_BUILD)/artifacts/$$c && \
	  QT_QPA_PLATFORM=offscreen $$f -max_total_time=$${FUZZ_SECONDS:-30} \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$c/ $(FUZZ_BUILD)/corpus/$$c fuzz/corpus/$$c || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

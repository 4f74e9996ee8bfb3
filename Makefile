# The two commands of the README, and a few more. Each one installs missing
# Debian packages, configures and builds before it runs anything.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# WERROR=ON builds every folder (native, soak, fuzz and web) with warnings as
# errors, as CI does; the setting stays in each folder's cache until changed.
WERROR ?=
WERROR_FLAG = $(if $(WERROR),-DRUNDOWN_WERROR=$(WERROR))
CONFIG_FLAGS = $(CMAKE_FLAGS) $(WERROR_FLAG)

WEB_BUILD ?= build-web
WEB_PORT ?= 8080
# emcc needs Debian's node modules (acorn) for its optimiser.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: run test check build deps configure bench clean server web web-deps web-test web-run web-clean soak soak-short soak-build \
	check-fuzz fuzz-build install deb format format-check lint

run: build
	./$(BUILD)/rundown $(ARGS)

test: check
	@$(MAKE) --no-print-directory soak-short
	@$(MAKE) --no-print-directory web-test

# The daily run's scoreboard on 127.0.0.1:8787, its SQLite database in
# $(BUILD)/server-data (SERVER_ARGS="--db postgresql://..." for PostgreSQL).
SERVER_ARGS ?=
server: configure
	cmake --build $(BUILD) -j $(JOBS) --target rundown-server
	./$(BUILD)/rundown-server --data-dir $(BUILD)/server-data $(SERVER_ARGS)

# The inner loop: the native build, the C++ layout and the tests, without the browser.
check: build
	@scripts/format --check
	cd $(BUILD) && SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# CMAKE_FLAGS (and WERROR) reach CMake also when the build folder is already configured.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) -G Ninja $(CONFIG_FLAGS); \
	elif [ -n "$(strip $(CONFIG_FLAGS))" ]; then cmake -S . -B $(BUILD) $(CONFIG_FLAGS); fi

deps:
	@scripts/install-deps

# ---- The C++ layout (.clang-format) ----
# format puts every covered file in the layout; format-check fails on any that
# is not (scripts/format says which files are covered).
format: deps
	@scripts/format

format-check: deps
	@scripts/format --check

# clang-tidy (.clang-tidy's checks) and cppcheck's unused functions; fails on any finding.
lint: build
	@scripts/install-deps lint
	@JOBS=$(JOBS) scripts/lint $(BUILD)

# ---- Installing ----
# The game, its data, menu entry, icons, metainfo and manual page under PREFIX
# (DESTDIR is honoured for staging).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# A Debian package of the same, for /usr, in $(BUILD)/packages.
deb: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/packages/*.deb

# Every benchmark runs, and each checks its goals at the end: the target fails
# when one missed a goal (or could not measure it), naming those that did.
bench: build
	@missed=""; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || missed="$$missed $$(basename $$b)"; done; \
	if [ -n "$$missed" ]; then echo "bench: goals missed in:$$missed"; exit 1; fi; echo "bench: every goal met"

clean:
	rm -rf $(BUILD) $(SOAK_BUILD) $(FUZZ_BUILD)

# ---- The soak: the game playing itself under the sanitizers ----
# The program alone, built with AddressSanitizer and UndefinedBehaviorSanitizer
# at -O1, on the main build's content.
SOAK_BUILD ?= build-soak
soak-build: build
	@if [ ! -f $(SOAK_BUILD)/CMakeCache.txt ]; then cmake -S . -B $(SOAK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DRUNDOWN_SANITIZE=ON -DRUNDOWN_TESTS=OFF -DRUNDOWN_BENCH=OFF \
	  -DRUNDOWN_CONTENT=OFF $(WERROR_FLAG) >/dev/null; \
	elif [ -n "$(WERROR)" ]; then cmake -S . -B $(SOAK_BUILD) $(WERROR_FLAG) >/dev/null; fi
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target rundown

# An hour of play at full speed; kept out of `make test`.
soak: soak-build
	scripts/soak $(SOAK_BUILD)/rundown 60 1 --assets "$(abspath $(BUILD))/assets"

# Two minutes of it, in `make test`; then the tests of hostile input run
# again on the sanitizer build of the program.
soak-short: soak-build
	scripts/soak $(SOAK_BUILD)/rundown 2 1 --assets "$(abspath $(BUILD))/assets"
	cd $(BUILD) && RUNDOWN_TEST_GAME_BIN="$(abspath $(SOAK_BUILD))/rundown" SDL_AUDIODRIVER=dummy \
	  SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=1 ./tests/rundown_tests --gtest_brief=1 \
	  --gtest_filter='HostileData.*:HostileStore.Every*:HostileStore.Values*:HostileOptions.*:HostileSignals.*:HostileRecording.*'

# ---- Fuzzing: the data loader, the store's reader, the recording reader and the submission reader under libFuzzer ----
# Clang comes in only here (scripts/install-deps fuzz); `make test` needs none
# of it. The fuzz build compiles the engine and the game with the fuzzer's
# coverage and both sanitizers, in a folder of its own.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz-build:
	@scripts/install-deps fuzz
	@if [ ! -f $(FUZZ_BUILD)/CMakeCache.txt ]; then CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DRUNDOWN_FUZZ=ON -DRUNDOWN_TESTS=OFF \
	  -DRUNDOWN_BENCH=OFF -DRUNDOWN_CONTENT=OFF $(WERROR_FLAG) >/dev/null; \
	elif [ -n "$(WERROR)" ]; then CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(WERROR_FLAG) >/dev/null; fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_data fuzz_store fuzz_recording fuzz_submission

check-fuzz: fuzz-build
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# ---- The browser build ----
# The web libraries are built once into the user's cache folder and reused;
# the content is the host build's baked assets folder.
web-deps:
	@scripts/install-web-deps

web: web-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target rundown
	@mkdir -p $(WEB_BUILD) && prefix=$$($(WEB_ENV) scripts/build-web-deps) && \
	  $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DRUNDOWN_WEB_DEPS="$$prefix" \
	    -DRUNDOWN_WEB_ASSETS="$(abspath $(BUILD))/assets" $(WERROR_FLAG) >$(WEB_BUILD)/configure.log 2>&1 || \
	  { cat $(WEB_BUILD)/configure.log; exit 1; }
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "web: the site is in $(WEB_BUILD)/site"

# Plays the site in headless Chromium on a phone-sized touch screen.
web-test: web
	@cd web/test && if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund --loglevel=error; fi
	cd web/test && RUNDOWN_GAME_BIN="$(abspath $(BUILD))/rundown" node browser_test.mjs "$(abspath $(WEB_BUILD))/site" "$(abspath $(WEB_BUILD))"

# Serves the site on this machine only, for a look in a browser.
web-run: web
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

web-clean:
	rm -rf $(WEB_BUILD)

# Top-level commands. Each target does its own set-up, so a fresh machine needs nothing else.
BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX       ?= /usr/local

.PHONY: deps configure build install run test check-sanitize bench clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Installs the programs, the desktop entry and the icon under PREFIX (DESTDIR is honoured).
install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Starts the player; FILES="a.flac b.cue" opens them (a running copy takes them over). A FILES
# that names one existing path is that path, blanks and all; otherwise blanks part the paths, and
# a path with blanks among several is quoted: FILES='"My Album/01 Song.flac" b.cue'.
run: build
	@if [ -e "$$FILES" ]; then exec "$(BUILD_DIR)/app/vorn-player" "$$FILES"; fi; \
	printf '%s\n' "$$FILES" | xargs sh -c 'exec "$$0" "$$@"' "$(BUILD_DIR)/app/vorn-player"

test: build
	@[ -d "$${VORN_REAL_FIXTURES:-../shared/fixtures/real}" ] || echo "Note: no real sample files at $${VORN_REAL_FIXTURES:-../shared/fixtures/real}; the tests that read them are skipped (set VORN_REAL_FIXTURES to their folder)."
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

check-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DVORN_SANITIZE=address,undefined
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target run_benchmarks

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)

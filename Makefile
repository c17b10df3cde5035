# The two commands a newcomer needs: `make demo` and `make check`.
# Developers also have `make fuzz SECONDS=N`.
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan
TSAN    ?= build-tsan
RELEASE ?= build-release
CLANG   ?= build-clang
SECONDS ?= 60
CMAKE_FLAGS ?=
# make check turns compiler warnings into errors, on every configure (so an
# existing build cache cannot leave them off); a user's own build keeps them
# warnings.
STRICT  = -DTX26_WERROR=ON

.PHONY: all build install demo check check-plain check-asan check-tsan check-release check-clang peers fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=staging]: libraries, headers,
# pkg-config files, the CMake package, programs and manual pages.
PREFIX ?=
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Builds only what the demo runs (the tx26 tool and the library).
demo: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target tx26 >/dev/null
	@BUILD=$(BUILD) examples/demo.sh

# Test peers (LibreOffice, Gnumeric, PSPP, R, ...) are installed when this
# runs as root; otherwise the interop tests name what they skipped.
peers:
	@tests/interop/install_peers.sh || echo "warning: test peers could not all be installed; interop checks that need them will be skipped"

check: peers check-plain check-asan check-tsan check-release check-clang
	@echo "make check: all test suites passed"

check-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(STRICT) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTX26_SANITIZE=address -DTX26_BENCH=OFF $(STRICT) $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|tsan'

# Only the tests labelled "tsan" (the concurrency tests) run under ThreadSanitizer.
check-tsan:
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DTX26_SANITIZE=thread -DTX26_BENCH=OFF $(STRICT) $(CMAKE_FLAGS)
	cmake --build $(TSAN) -j $(JOBS) --target tsan_tests
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L tsan --no-tests=ignore

# Built, not run: every build type and both compilers stay free of warnings
# (the plain and sanitizer builds above are RelWithDebInfo and Debug, GCC).
check-release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release $(STRICT) $(CMAKE_FLAGS)
	cmake --build $(RELEASE) -j $(JOBS)

check-clang:
	@if command -v clang++ >/dev/null 2>&1; then \
	  CC=clang CXX=clang++ cmake -S . -B $(CLANG) -DCMAKE_BUILD_TYPE=Debug $(STRICT) $(CMAKE_FLAGS) && \
	  cmake --build $(CLANG) -j $(JOBS); \
	else echo "check-clang: clang++ is not installed; skipped"; fi

fuzz:
	fuzz/run.sh $(SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(RELEASE) $(CLANG) build-fuzz

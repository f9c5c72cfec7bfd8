# The two commands: `make run` shows the example collection, `make test` runs
# every test. Both install what is missing first (as root) and build.
# `make package` builds the Debian package; `make test` also installs it, runs
# it and removes it again when run as root on a system with dpkg.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# Seconds for the format readers, shared by the two collection targets.
FUZZ_SECONDS ?= 60

PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev pkg-config \
	libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev libsdl2-dev libx11-dev \
	libeigen3-dev libboost-dev libfast-float-dev libcli11-dev xvfb xdotool x11-apps x11-utils \
	imagemagick time desktop-file-utils dpkg-dev file \
	libcairo2-dev fonts-dejavu-core poppler-utils libtinyxml2-dev \
	python3

.PHONY: all setup configure build run package test test-unit test-asan test-fuzz test-package \
	bench clean

all: build

setup:
	@tools/setup.sh $(PACKAGES)

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program is built to show the example.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target tensavg
	@tools/run_example.sh $(BUILD)

package: configure
	cmake --build $(BUILD) -j $(JOBS) --target tensavg
	cd $(BUILD) && cpack -G DEB

test: test-unit test-asan test-fuzz test-package

test-package: package
	@if [ "$$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then \
		tests/install_package.sh $(BUILD); \
	else \
		echo "Package install test skipped: needs root and dpkg"; \
	fi

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTENSAVG_SANITIZE=ON \
		-DTENSAVG_BENCHMARKS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-fuzz: setup
	@if [ -f fuzz/CMakeLists.txt ]; then \
		CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DTENSAVG_FUZZ=ON -DTENSAVG_WINDOW=OFF -DTENSAVG_TESTS=OFF -DTENSAVG_BENCHMARKS=OFF && \
		cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_reader fuzz_datafile fuzz_formats && \
		fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz/fuzz_reader $$(( $(FUZZ_SECONDS) / 2 )) && \
		fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz/fuzz_datafile $$(( $(FUZZ_SECONDS) / 2 )) && \
		fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz/fuzz_formats $(FUZZ_SECONDS) corpus_formats; \
	fi

bench: build
	benchmarks/time_binary.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) out

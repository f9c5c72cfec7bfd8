# The two commands: `make run` shows the example collection, `make test` runs
# every test. Both install what is missing first (as root) and build.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev pkg-config \
	libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev libx11-dev libeigen3-dev \
	xvfb xdotool x11-apps imagemagick time

.PHONY: all setup build run test test-unit test-asan test-fuzz bench clean

all: build

setup:
	@tools/setup.sh $(PACKAGES)

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run_example.sh $(BUILD)

test: test-unit test-asan test-fuzz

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
		cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_datafile fuzz_formats && \
		fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz/fuzz_datafile $(FUZZ_SECONDS) && \
		fuzz/run_fuzz.sh $(FUZZ_BUILD)/fuzz/fuzz_formats $(FUZZ_SECONDS) corpus_formats; \
	fi

bench: build
	benchmarks/time_binary.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) out

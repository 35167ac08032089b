# Two commands for people: `make run` starts the demo shop, `make test`
# builds and runs every test. Both install missing Debian packages first
# when run as root.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PORT ?= 8080

.PHONY: all deps configure build test run cluster sanitize tsan clang tidy fuzz ci clean format \
        format-check

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Builds only what the demo needs, then serves site/ with its data in data/.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target kovhost kovbasket
	$(BUILD)/kovhost --site site --data data --port $(PORT) --module $(BUILD)/libkovbasket.so

# The demo on several kovhost processes sharing one PostgreSQL behind nginx
# (deploy/cluster.sh; HOSTS=3 PORT=8090 by default). Ctrl-C stops it.
cluster: configure
	cmake --build $(BUILD) -j$(JOBS) --target kovhost kovbasket
	./deploy/cluster.sh $(BUILD)

# AddressSanitizer and UndefinedBehaviorSanitizer over every test.
sanitize: deps
	cmake -S . -B build-asan -DKOV_SANITIZE="address;undefined" -DKOV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS) -LE no-sanitizer

# ThreadSanitizer over every test (the browser test aside).
tsan: deps
	cmake -S . -B build-tsan -DKOV_SANITIZE=thread -DKOV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j$(JOBS)
	cd build-tsan && ctest --output-on-failure -j$(JOBS) -LE no-sanitizer

# Each fuzz target for FUZZ_SECONDS (clang's libFuzzer), FUZZ_JOBS at a
# time, starting from its checked-in corpus fuzz/corpus/<target>/ with its
# dictionary fuzz/dict/<target>.dict; what it finds goes to
# build-fuzz/corpus/<target>/ (merge the useful finds into the checked-in
# corpus with `build-fuzz/fuzz/<target> -merge=1 fuzz/corpus/<target>
# build-fuzz/corpus/<target>`), crashes to build-fuzz/fuzz-crashes/<target>/.
FUZZ_SECONDS ?= 30
FUZZ_JOBS ?= 1
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKOV_BUILD_FUZZERS=ON -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_SERVER=ON
	cmake --build build-fuzz -j$(JOBS) --target fuzzers
	tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Every test again, built by clang with warnings as errors.
CLANG_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_WERROR=ON
clang: deps
	cmake -S . -B build-clang $(CLANG_FLAGS) $(CMAKE_FLAGS)
	cmake --build build-clang -j$(JOBS)
	cd build-clang && ctest --output-on-failure -j$(JOBS)

# clang-tidy (.clang-tidy) over the module, the server, the tests, the
# benchmarks and the fuzzers, from the clang build's compile commands.
tidy: deps
	cmake -S . -B build-clang $(CLANG_FLAGS) $(CMAKE_FLAGS)
	run-clang-tidy -quiet -p build-clang -j $(JOBS) '$(CURDIR)/(module|server|tests|bench|fuzz)/'

format-check:
	./tools/check-format.sh

ci:
	./tools/check-layers.py
	$(MAKE) test CMAKE_FLAGS="-DKOV_WERROR=ON"
	$(MAKE) clang
	$(MAKE) tidy
	$(MAKE) sanitize
	$(MAKE) tsan
	$(MAKE) format-check

format:
	./tools/check-format.sh --fix

clean:
	rm -rf build build-asan build-tsan build-clang build-fuzz

# Entry points: `make run` converts the bundled sample, `make test` runs the suite.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
COVERAGE_BUILD ?= build-coverage
ALONE_BUILD ?= build-alone
# A CTest regex: `make coverage` runs only the tests it names (all when empty).
COVERAGE_TESTS ?=
FUZZ_RUNS  ?= 100000
FUZZ_PAR   ?= 3
JOBS       ?= $(shell nproc)
GEN        := -G Ninja
# Warnings are errors in these builds (WERROR=OFF to look past them).
WERROR     ?= ON
# The compilers and linkers of every build take their memory in huge pages
# (glibc's malloc asks the kernel for them): the syntax check takes about a
# quarter less time, most of it page faults, the clang builds 5-10 % less.
# The tests run without it.
# The clang of the sanitizer builds and the files-alone check.
CLANG_CXX  := clang++-14
CLANG      := -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=$(CLANG_CXX)
BUILD_ENV  := GLIBC_TUNABLES=$${GLIBC_TUNABLES:+$$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1

.PHONY: all deps configure build run test test-asan test-tsan test-alone update-output-hashes coverage cppcheck bench fuzz fuzz-run fuzz-keep clean

all: build

deps:
	@bash scripts/install-deps.sh

# The converter ($(BUILD)/veldrun) and the test programs; `make bench` adds
# the benchmarks, which no test runs. The converter and the test programs link
# the same product libraries.
build: configure
	@$(BUILD_ENV) cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DVELDRUN_BENCH=OFF -DVELDRUN_WERROR=$(WERROR) >/dev/null

# The converter alone, then the bundled sample through it.
run: configure
	@$(BUILD_ENV) cmake --build $(BUILD) -j $(JOBS) --target veldrun
	@bash scripts/run-sample.sh $(BUILD)/veldrun

# Every run of the suite ends with the tests it skipped and why
# (scripts/ctest-skips.sh): CTest shows a skip without its reason.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS); rc=$$?; bash $(CURDIR)/scripts/ctest-skips.sh .; exit $$rc

# After a deliberate change of output: stores the hashes of the files the
# conversions now write in tests/cli/output_hashes.txt, and the bundled
# sample's FBX and model XML as text in tests/cli/output_hashes_golden/
# (commit both with the reason).
update-output-hashes: build
	@cd $(BUILD) && VELDRUN_UPDATE_OUTPUT_HASHES=1 ctest --output-on-failure -R OutputHashes

# The cache of build $(1) when another compiler than clang made it, before
# a clang configure: cmake would drop that configure's options with it.
clang_cache = if [ -f $(1)/CMakeCache.txt ] && ! grep -q "^CMAKE_CXX_COMPILER:.*$(CLANG_CXX)$$" $(1)/CMakeCache.txt; then \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, built
# by clang: it compiles this build in about two thirds of g++'s time, and its
# AddressSanitizer also marks a local whose scope has ended before the other
# locals of its function are destroyed.
test-asan: deps
	@$(call clang_cache,$(ASAN_BUILD))
	@cmake -S . -B $(ASAN_BUILD) $(GEN) $(CLANG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUN_SANITIZE=ON -DVELDRUN_WERROR=$(WERROR) >/dev/null
	@$(BUILD_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS); \
	  rc=$$?; bash $(CURDIR)/scripts/ctest-skips.sh .; exit $$rc

# The threaded suites under ThreadSanitizer: only their test programs are
# built, in batches as the other builds (`make test-alone` checks each file
# on its own); none of them runs the converter. clang builds them in about
# four fifths of g++'s time at the same optimisation, and they run in about
# half of it.
test-tsan: deps
	@$(call clang_cache,$(TSAN_BUILD))
	@cmake -S . -B $(TSAN_BUILD) $(GEN) $(CLANG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUN_TSAN=ON -DVELDRUN_WERROR=$(WERROR) >/dev/null
	@$(BUILD_ENV) cmake --build $(TSAN_BUILD) -j $(JOBS) --target veldrun_tsan_tests
	@cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L tsan; rc=$$?; bash $(CURDIR)/scripts/ctest-skips.sh .; exit $$rc

# Each product, test and fixture file compiled on its own, and each product
# header its own source file does not include first, for their syntax only
# (no code): the batches of the other builds hide a file that uses what only
# an earlier file of its folder includes. The first file of a batch is left
# out: the batch compiles it as if alone already. clang does the check, in a
# build of its own that compiles nothing else: g++ restores a precompiled
# header whole for each file (about half of each check's time, most of it in
# the kernel), clang reads of it only what a file uses, which makes the
# check about three times quicker.
test-alone: deps
	@cmake -S . -B $(ALONE_BUILD) $(GEN) $(CLANG) -DCMAKE_BUILD_TYPE=Release -DVELDRUN_BENCH=OFF -DVELDRUN_WERROR=OFF >/dev/null
	@$(BUILD_ENV) cmake --build $(ALONE_BUILD) -j $(JOBS) --target veldrun_alone_check

# The product functions no test ran, folder by folder (file, line, name),
# from a build with gcov instrumentation; also written to
# $(COVERAGE_BUILD)/unrun-functions.txt. A list to read: no number fails it,
# but an error writing or reading the counts does, before any list.
coverage: deps
	@bash scripts/coverage.sh $(COVERAGE_BUILD) $(JOBS) '$(COVERAGE_TESTS)'

# cppcheck over the product folders: a finding that may be undefined
# behaviour, a portability fault or an error fails it (CI runs it).
cppcheck: deps
	@bash scripts/cppcheck.sh $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DVELDRUN_BENCH=ON -DVELDRUN_WERROR=$(WERROR) >/dev/null
	@$(BUILD_ENV) cmake --build $(BUILD) -j $(JOBS)

# libFuzzer targets of the readers, built with clang under the address and
# undefined-behaviour sanitizers, with their seed files. CI builds none of it;
# its test runs replay the kept corpus (fuzz/corpus/) instead.
fuzz: deps
	@bash scripts/install-fuzz-deps.sh
	@bash scripts/fuzz.sh build $(FUZZ_BUILD) $(JOBS)

# Every target for FUZZ_RUNS inputs, FUZZ_PAR at a time.
fuzz-run: fuzz
	@bash scripts/fuzz.sh run $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_PAR)

# Minimises the seeds and what the runs found into fuzz/corpus/ (commit it).
fuzz-keep: fuzz
	@bash scripts/fuzz.sh keep $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(COVERAGE_BUILD) $(ALONE_BUILD)

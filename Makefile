# make            build build/kelmo (warnings shown, not fatal)
# make test       build with warnings as errors, the benchmarks too (not run), and run every test
# make run        build the program alone and open it on a fresh copy of the sample scene
# make check-sanitize   the tests again, built with the address and UB sanitizers
# make install    bin/kelmo and share/man/man1/kelmo.1 under $(DESTDIR)$(PREFIX); make uninstall

.DEFAULT_GOAL := all
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)
SHELL := /bin/bash
# The build's sub-makes (cmake's among them) do not name every directory they
# enter and leave: what a run ends with is its result.
MAKEFLAGS += --no-print-directory

.PHONY: all test run check-sanitize clean build-deps deps fuzz-deps bench-deps fuzz fuzz-smoke bench

FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := keys editor file
FUZZ_MAX_LEN_keys := 4096
FUZZ_MAX_LEN_editor := 12000
FUZZ_MAX_LEN_file := 8000

# What a fresh Debian machine may lack, as "test-for:package" pairs, installed
# when missing and we can (as root).
define need
	@missing=""; for pair in $(1); do \
	  test=$${pair%%:*}; pkg=$${pair#*:}; \
	  case $$test in /*) [ -e $$test ] ;; *) command -v $$test >/dev/null ;; esac || missing="$$missing $$pkg"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -q && apt-get install -y -q $$missing; \
	  else echo "please install:$$missing"; exit 1; fi; \
	fi
endef

# The program alone needs a compiler, cmake and libpng; the tests need the rest.
build-deps:
	$(call need,cmake:cmake g++:g++ /usr/include/png.h:libpng-dev)

deps: build-deps
	$(call need,tmux:tmux pgrep:procps /usr/include/gtest/gtest.h:libgtest-dev git:git groff:groff-base)

fuzz-deps:
	$(call need,clang++:clang /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev)

bench-deps:
	$(call need,pkg-config:pkg-config /usr/include/benchmark/benchmark.h:libbenchmark-dev /usr/include/ncursesw/curses.h:libncurses-dev)

# $(BUILD) configured with warnings as errors ON or OFF. cmake runs only when
# the setting changes, and then every file is compiled again under the new one;
# the build itself runs cmake again when a CMakeLists.txt changes. With a second
# argument the benchmarks are wanted too: cmake runs again when it found their
# libraries missing, which bench-deps may have installed since.
configure = { [ -f $(BUILD)/Makefile ] && grep -qx 'KELMO_WERROR:BOOL=$(1)' $(BUILD)/CMakeCache.txt \
	$(if $(2),&& ! grep -qx 'KELMO_BENCHMARKS:INTERNAL=missing' $(BUILD)/CMakeCache.txt \
	&& ! grep -qx 'KELMO_TESTS:INTERNAL=missing' $(BUILD)/CMakeCache.txt); } \
	|| cmake -S . -B $(BUILD) -DKELMO_WERROR=$(1)

# ctest in build directory $(1), its scratch in a private folder for the run
# that is removed afterwards (tests/in_scratch.sh).
run_tests = cd $(1) && bash $(CURDIR)/tests/in_scratch.sh ctest --output-on-failure -j $(JOBS)

all: build-deps
	@$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS)

# The benchmarks are compiled, not run, so that a change cannot break them unseen.
test: deps bench-deps
	@$(call configure,ON,bench)
	cmake --build $(BUILD) -j $(JOBS) --target all benchmarks
	@$(call run_tests,$(BUILD))

# The build's chatter goes to $(BUILD)/run.log, shown only when the build fails.
run: build-deps
	@mkdir -p $(BUILD)
	@{ $(call configure,OFF) && cmake --build $(BUILD) -j $(JOBS) --target kelmo make_scene; } >$(BUILD)/run.log 2>&1 \
	  || { cat $(BUILD)/run.log; exit 1; }
	@$(BUILD)/make_scene $(BUILD)/scene.obj
	@$(BUILD)/kelmo $(BUILD)/scene.obj

# Only the program is built for an install, not the tests. A build directory
# already configured is used as it is (a test installs from the one it runs
# in); a fresh one is configured as `make` does, warnings not fatal.
PREFIX ?= /usr/local
BINDIR = $(PREFIX)/bin
MAN1DIR = $(PREFIX)/share/man/man1
.PHONY: install uninstall

install: build-deps
	@[ -f $(BUILD)/Makefile ] || cmake -S . -B $(BUILD) -DKELMO_WERROR=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kelmo
	install -d $(DESTDIR)$(BINDIR) $(DESTDIR)$(MAN1DIR)
	install -m 0755 $(BUILD)/kelmo $(DESTDIR)$(BINDIR)/kelmo
	install -m 0644 doc/kelmo.1 $(DESTDIR)$(MAN1DIR)/kelmo.1

uninstall:
	rm -f $(DESTDIR)$(BINDIR)/kelmo $(DESTDIR)$(MAN1DIR)/kelmo.1

check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DKELMO_SANITIZE=ON -DKELMO_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@$(call run_tests,$(SANITIZE_BUILD))

# make fuzz FUZZ_SECONDS=600   each target for that long; new inputs go to build-fuzz/corpus,
# crashes to build-fuzz/crash-*
export FUZZ_MAX_LEN_keys FUZZ_MAX_LEN_editor FUZZ_MAX_LEN_file
fuzz: fuzz-deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DKELMO_FUZZ=ON -DKELMO_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$(eval echo \$$FUZZ_MAX_LEN_$$t) -len_control=0 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crash-$$t- $$([ -f fuzz/$$t.dict ] && echo -dict=fuzz/$$t.dict) \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t 2>&1 | grep -E "^(==|stat::number_of_executed_units|Done|INFO: seed)|ERROR|SUMMARY|Test unit" ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

# A short run of every target, for CI.
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=20

# Every figure of BENCHMARKS.md, measured on this machine.
bench: bench-deps all
	@$(call configure,OFF,bench)
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@mkdir -p $(BUILD)/bench-work
	@echo "# Machine: $$(nproc) cores, $$(uname -srm), $$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
	@echo "# Work dir: $(BUILD)/bench-work, on $$(findmnt -n -o FSTYPE,SOURCE,OPTIONS -T $(BUILD)/bench-work)"
	$(BUILD)/bench/bench_terminal $(BUILD)/kelmo $(BUILD)/bench/ncurses_ref $(BUILD)/bench/libcount_writes.so $(BUILD)/bench-work
	$(BUILD)/bench/bench_micro --benchmark_min_time=0.5

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# make            build build/kelmo
# make test       build and run every test
# make run        open the editor on a scratch copy of the sample scene
# make check-sanitize   the tests again, built with the address and UB sanitizers

.DEFAULT_GOAL := all
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test run check-sanitize clean deps

# What a fresh Debian machine may lack: install it when we can (as root).
deps:
	@missing=""; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	command -v tmux >/dev/null || missing="$$missing tmux"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -q && apt-get install -y -q $$missing; \
	  else echo "please install:$$missing"; exit 1; fi; \
	fi

all: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile: CMakeLists.txt tests/CMakeLists.txt
	cmake -S . -B $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: all
	@[ -f $(BUILD)/scene.obj ] || cp examples/scene.obj $(BUILD)/scene.obj
	$(BUILD)/kelmo $(BUILD)/scene.obj

check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DKELMO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# make            build build/kelmo
# make test       build and run every test
# make run        open the editor on a scratch copy of the sample scene
# make check-sanitize   the tests again, built with the address and UB sanitizers

BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test run check-sanitize clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile: CMakeLists.txt tests/CMakeLists.txt
	cmake -S . -B $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: all
	@[ -f $(BUILD)/scene.obj ] || cp examples/scene.obj $(BUILD)/scene.obj
	$(BUILD)/kelmo $(BUILD)/scene.obj

check-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DKELMO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

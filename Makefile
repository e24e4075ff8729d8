# Two entry points: `make run` and `make test`. Each installs what is missing first.
SHELL := /bin/bash
PRESETS := native native-tsan win64 win32

.PHONY: deps configure build dist test run clean bench

deps:
	@scripts/install-deps.sh

configure: deps
	@for p in $(PRESETS); do \
	  [ -f build/$$p/build.ninja ] || cmake --preset $$p >/dev/null || exit 1; \
	done

build: configure
	@for p in $(PRESETS); do cmake --build --preset $$p || exit 1; done

# Release packages in dist/: a zip for Windows, a Debian package of tarnmoss-cli.
dist: build
	@scripts/dist.sh

# Builds what each part of the tests needs and runs the parts side by side, the release
# packages' check among them (scripts/run-tests.sh).
test: configure
	@scripts/run-tests.sh

run: deps
	@scripts/run.sh

bench: deps
	@bench/run.sh

clean:
	rm -rf build dist

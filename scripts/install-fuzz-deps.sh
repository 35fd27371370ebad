#!/usr/bin/env bash
# Installs clang and its libFuzzer runtime for `make fuzz`, only when missing.
# The fuzz build alone needs the runtime; clang itself is among the build's
# packages (`make test-alone` checks with it).
exec bash "$(dirname "$0")/install-deps.sh" clang-14 libclang-rt-14-dev

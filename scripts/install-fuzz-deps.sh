#!/usr/bin/env bash
# Installs clang and its libFuzzer runtime for `make fuzz`, only when missing.
# The fuzz build alone needs them; the test builds and CI do not.
exec bash "$(dirname "$0")/install-deps.sh" clang-14 libclang-rt-14-dev

#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, as CTest's emulator.
source "$(dirname "$0")/wine-env.sh"
exec "$wine" "$@"

#!/usr/bin/env bash
# The mirroring road with the shipped example configuration.
set -euo pipefail
cd "$(dirname "$0")/../.."
./build/out/mirror_road "$(pwd)/config"

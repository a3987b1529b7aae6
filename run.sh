#!/usr/bin/env bash
# Builds Кардолия and starts it in the caller's current directory.
set -euo pipefail
caller_dir="$(pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
kardolia_install_missing
kardolia_build program
cd "$caller_dir"
exec "$kardolia_root/build/app/kardolia"

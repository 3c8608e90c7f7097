#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Syntax of the recipes in examples/: shell scripts through shellcheck, the Kubernetes manifest
# through yamllint. What runs them is tests/cli/recipes_test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
shellcheck examples/parallel/*.sh examples/slurm/*.sbatch tests/cli/recipes_test.sh
yamllint --strict -d '{extends: default, rules: {line-length: {max: 110}}}' examples/kubernetes
echo "examples: syntax checked"

#!/usr/bin/env bash
# Checks that every include in src/ points down the layers, and that the MIDI layer, the engine and the
# test kit include nothing of JUCE's window modules. Prints each include that breaks a rule.
#
#   app -> wizard -> core (the engine) -> midi;  cli -> core;  testkit -> midi
#   simulator on top of app and testkit;  clisim on top of cli and testkit;  catalogue -> core
#   vmkit (the test kit's programs for a real USB-MIDI stack) on top of testkit
#   vmtour (the window's tour through that stack) on top of simulator
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)

declare -A allowed=(
    [midi]="midi"
    [core]="core midi BuildSettings.h"
    [wizard]="wizard core midi BuildSettings.h"
    [app]="app wizard core midi BuildSettings.h ApplicationIconSvg.h"
    [cli]="cli core midi BuildSettings.h"
    [testkit]="testkit midi"
    [simulator]="simulator app wizard core midi testkit BuildSettings.h"
    [clisim]="clisim cli core midi testkit BuildSettings.h"
    [vmkit]="vmkit testkit midi"
    [vmtour]="vmtour simulator app wizard core midi testkit BuildSettings.h"
    [catalogue]="catalogue core midi BuildSettings.h"
)
headless="midi core testkit cli clisim catalogue vmkit"

status=0
for layer in "${!allowed[@]}"; do
    while IFS=: read -r file line include; do
        target=${include#*\"}
        target=${target%\"*}
        top=${target%%/*}
        ok=0
        for permitted in ${allowed[$layer]}; do
            [[ $top == "$permitted" ]] && ok=1
        done
        if ((!ok)); then
            echo "${file#"$src"/}:$line includes \"$target\", which is not below the $layer layer"
            status=1
        fi
    done < <(grep -Hn '^#include "' "$src/$layer"/* || true)
done

for layer in $headless; do
    if grep -Hn '^#include <juce_\(gui\|graphics\)' "$src/$layer"/*; then
        echo "the $layer layer must not include a window module of JUCE"
        status=1
    fi
done

exit "$status"

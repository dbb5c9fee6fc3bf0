#!/usr/bin/env bash
# Writes the include file help2man adds to trellan-upgrade's manual page: a section for each command
# with its options, taken from the program's own help, so the page cannot fall behind the program;
# then the fixed sections (exit status, examples) of packaging/trellan-upgrade.h2m.
#
#   scripts/make-man-include.sh PROGRAM FIXED-SECTIONS OUTPUT
set -euo pipefail

program=$1
fixed=$2
output=$3

command_section()
{
    local command=$1
    echo ".SS \"$command\""
    # roff: a backslash is written twice, a hyphen as \-, and no line begins with a dot.
    "$program" "$command" --help | awk '
        function roff(text) {
            gsub(/\\/, "\\\\", text); gsub(/-/, "\\-", text); sub(/^\./, "\\\\\\&.", text)
            return text
        }
        function trimmed(text) { return substr(text, match(text, /[^ ]/)) }
        NR == 1 { print roff($0); next }             # what the command does
        /^Usage:/ { print ".PP"; print roff($0); next }
        /^Exit codes:/ || /^ *Options:$/ || /^$/ { next }
        /^The program.s own options/ { next }        # said once, in the description of the page
        /^\[Option Group:/ { group = 1; next }
        /^ *\[Exactly/ {                            # brackets would open a section of help2man
            text = trimmed($0); gsub(/[][]/, "", text)
            print ".PP"; print roff(text) "."
            next
        }
        /^ *-/ {
            split(trimmed($0), parts, /   +/)
            print ".TP"
            print "\\fB" roff(parts[1]) "\\fR"
            if (parts[2] != "") print roff(parts[2])
            next
        }
        group { print ".PP"; group = 0 }            # what a group of options is for
        { print roff(trimmed($0)) }                  # a description on its own line
    '
}

{
    echo "[COMMANDS]"
    for command in list versions upgrade recover; do
        command_section "$command"
    done
    cat "$fixed"
} >"$output"

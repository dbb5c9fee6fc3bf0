#!/usr/bin/env bash
# Makes a program's manual page with help2man from its own --help and --version, so that the page cannot
# fall behind the program: a section for each command given, with that command's options, taken from its
# help; an EXIT STATUS section from the help's "Exit codes:" lines (which then leave the options, so the
# page says it once); then the fixed sections of the include file.
#
#   scripts/make-man-page.sh PROGRAM "WHAT IT DOES" FIXED-SECTIONS OUTPUT.1.gz [COMMAND...]
set -euo pipefail

program=$1
name_line=$2
fixed=$3
output=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# roff: a backslash is written twice, a hyphen as \-, and no line begins with a dot.
roff_functions='
    function roff(text) {
        gsub(/\\/, "\\\\", text); gsub(/-/, "\\-", text); sub(/^\./, "\\\\\\&.", text)
        return text
    }
    function trimmed(text) { return substr(text, match(text, /[^ ]/)) }
'

command_section()
{
    local command=$1
    echo ".SS \"$command\""
    "$program" "$command" --help | awk "$roff_functions"'
        /^Exit codes:/ { done = 1 }                  # the same for every command: EXIT STATUS
        done { next }
        NR == 1 { print roff($0); next }             # what the command does
        /^Usage:/ { print ".PP"; print roff($0); next }
        /^ *Options:$/ || /^$/ { next }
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

# "  3  meaning" starts a code; a line indented further goes on with its meaning.
exit_status_section()
{
    "$program" --help | awk "$roff_functions"'
        /^Exit codes:/ { codes = 1; next }
        !codes { next }
        /^  [0-9]+  / {
            if (!listed++) print "[EXIT STATUS]"
            print ".TP"; print $1; sub(/^ *[0-9]+ +/, ""); print roff($0); next
        }
        /^     +[^ ]/ { print roff(trimmed($0)); next }
        { codes = 0 }
    '
}

{
    if [ $# -gt 0 ]; then
        echo "[COMMANDS]"
        for command in "$@"; do
            command_section "$command"
        done
    fi
    exit_status_section
    cat "$fixed"
} >"$work/include.h2m"
grep -q '^\[EXIT STATUS\]' "$work/include.h2m" || {
    echo "make-man-page: $program --help lists no \"Exit codes:\", one a line" >&2
    exit 1
}

# Both pages are named after their program and carry the product's name and version in the footer.
version=$("$program" --version | head -n 1 | awk '{ print $NF }')
page=$work/$(basename "${output%.gz}")
help2man --no-info --no-discard-stderr --name "$name_line" --include "$work/include.h2m" \
    --version-string "$(basename "$program") (Trellan-M&X Olvex Upgrader) $version" \
    --output "$page.generated" "$program"
# help2man shows the help's exit codes among the options as a subsection of their own.
awk '/^\.SS "Exit codes:"/ { skip = 1; next } /^\.S[HS] / { skip = 0 } !skip' "$page.generated" >"$page"
gzip -9n <"$page" >"$output"

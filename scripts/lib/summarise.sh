# shellcheck shell=bash
# Shared by the measuring scripts.

# median min max of the numbers on standard input, one per line; $1 names what was counted (runs).
summarise()
{
    sort -g | awk -v what="${1:-runs}" '{ v[NR] = $1 } END {
        if (NR == 0) { print "none"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "median %s  min %s  max %s  (%d %s)\n", m, v[1], v[NR], NR, what }'
}

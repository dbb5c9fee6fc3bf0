#!/usr/bin/env bash
# Times `trellan-upgrade versions` against a firmware server on this machine that serves a signed
# catalogue, side by side with curl fetching the same three addresses in one process, so that what the
# program adds to the requests themselves shows:
#
#   trellan-upgrade --server URL --public-key KEY versions --model 171
#       the probe of firmware.xml, firmware.xml, firmware.xml.minisig; the signature checked
#   curl URL/firmware.xml URL/firmware.xml URL/firmware.xml.minisig
#       the same three GETs, whole, on the one connection curl keeps between them
#
# The server (torvix_catalogue_server, built with the benchmarks) serves a folder made here: a catalogue
# of 12 entries for the three models, signed with a key made for the run by minisign. It keeps
# connections open, as a server on the internet does.
#
#   scripts/measure-catalogue-fetch.sh             Release build in build-bench/, 30 rounds after a warm-up
#   ROUNDS=50 scripts/measure-catalogue-fetch.sh
#   BUILD_DIR=/somewhere scripts/measure-catalogue-fetch.sh
#   CLI=/other/trellan-upgrade scripts/measure-catalogue-fetch.sh   another build of the program, same server
#
# Each round runs both, in turns that swap which goes first; it counts only when both ended with status 0
# and the program listed the versions. Prints median, min and max of each and of their ratio per round.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-bench}
rounds=${ROUNDS:-30}

for tool in curl minisign perl; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing (apt-get install $tool)" >&2
        exit 1
    }
done

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/CMakeCache.txt" ] || ! grep -q '^TORVIX_BUILD_BENCHMARKS:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTORVIX_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build_dir" -j2 --target trellan-upgrade torvix_catalogue_server >/dev/null
cli=${CLI:-$build_dir/trellan-upgrade}
server=$build_dir/benchmarks/torvix_catalogue_server

work=$(mktemp -d)
server_pid=
cleanup()
{
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY

# The catalogue: four versions of each model, each image's sha256 (a signed catalogue drops entries
# without one), signed with a key made for this run.
mkdir "$work/site"
{
    echo '<firmwares>'
    for pid in 157 158 171; do
        for version in 1.0 1.1 1.2 2.0; do
            image=model-$pid-$version.bin
            head -c 63487 /dev/urandom >"$work/site/$image"
            sha=$(sha256sum "$work/site/$image" | cut -d' ' -f1)
            echo "  <firmware pid=\"$pid\" name=\"Release $version\" version=\"$version\" fw=\"$image\" sha256=\"$sha\"/>"
        done
    done
    echo '</firmwares>'
} >"$work/site/firmware.xml"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/site/firmware.xml" -x "$work/site/firmware.xml.minisig" >/dev/null </dev/null
public_key=$(sed -n 2p "$work/key.pub")

# The server runs until its standard input closes, which the kill above also ends.
mkfifo "$work/server-in"
"$server" "$work/site" <"$work/server-in" >"$work/server-out" &
server_pid=$!
exec 3>"$work/server-in"
for _ in $(seq 100); do
    [ -s "$work/server-out" ] && break
    sleep 0.05
done
base=$(head -n 1 "$work/server-out")
[ -n "$base" ] || {
    echo "the server did not start" >&2
    exit 1
}

# Milliseconds from start to end of a command line, or nothing when it failed. What the command writes
# goes to $work/out.
elapsed_ms()
{
    perl -MTime::HiRes=time -e '
        my $log = shift;
        open(my $result, ">&", \*STDOUT) or die;
        open(STDOUT, ">", $log) or die;
        open(STDERR, ">&", \*STDOUT) or die;
        my $start = time;
        my $status = system(@ARGV);
        my $end = time;
        exit 1 if $status != 0;
        printf $result "%.2f\n", ($end - $start) * 1000;' -- "$work/out" "$@" 3>&- || return 0
}

program=("$cli" --server "$base" --public-key "$public_key" --json versions --model 171)
fetcher=(curl --silent --fail -o /dev/null "${base}firmware.xml" -o /dev/null "${base}firmware.xml"
    -o /dev/null "${base}firmware.xml.minisig")

# One warm-up of each, which also checks that the program got the signed list.
"${program[@]}" >"$work/out" 2>&1 || {
    echo "trellan-upgrade versions failed:" >&2
    cat "$work/out" >&2
    exit 1
}
grep -q '"signed":true' "$work/out" || {
    echo "the catalogue was not verified:" >&2
    cat "$work/out" >&2
    exit 1
}
"${fetcher[@]}"

: >"$work/program" && : >"$work/curl" && : >"$work/ratio"
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 0 ]; then
        p=$(elapsed_ms "${program[@]}")
        c=$(elapsed_ms "${fetcher[@]}")
    else
        c=$(elapsed_ms "${fetcher[@]}")
        p=$(elapsed_ms "${program[@]}")
    fi
    if [ -z "$p" ] || [ -z "$c" ]; then
        echo "  round $round: a run failed, not counted"
        continue
    fi
    echo "$p" >>"$work/program"
    echo "$c" >>"$work/curl"
    awk -v p="$p" -v c="$c" 'BEGIN { printf "%.3f\n", p / c }' >>"$work/ratio"
done

# shellcheck source=lib/summarise.sh
source "$repo_root/scripts/lib/summarise.sh"

echo "Program: $cli"
echo "Server: $base ($(wc -c <"$work/site/firmware.xml") bytes of catalogue, signed); $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  trellan-upgrade versions (ms):          $(summarise rounds <"$work/program")"
echo "  curl, the three URLs in one process (ms): $(summarise rounds <"$work/curl")"
echo "  trellan-upgrade / curl, per round:       $(summarise rounds <"$work/ratio")"

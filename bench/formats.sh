#!/usr/bin/env bash
# Every image format we write against the reference compressors on the same bytes: a
# raw disk of application-like content. By default it is made of the system's own files
# (bench/app_like_disk.py: shared libraries for the app's machine code, icons,
# message catalogues, documentation, fonts); BENCH_DATA=synthetic uses
# bench_udif_convert's generator instead (machine-code and symbol patterns 36 % of
# files, random bytes standing for compressed pictures 24 %, text 25 %, records 15 %),
# which no coder can do much with and which shows the worst case.
# One run, side by side, each contender the median of BENCH_ROUNDS (>= 3) rounds, the
# rounds interleaved:
# UDZO at zlib-level 1 and at the default, UDBZ, ULMO against `gzip -1`, `gzip -9`,
# `bzip2 -9` and `xz -6 -T2`; then zlib-chunk inflate speed, ours against zlib's.
# Targets: zlib-level 1 >= 4x gzip -1's speed at <= 1.01x its size; the default
# <= 0.93x gzip -1's size at >= 2.5x its speed and no larger than UDZO at zlib's level 9;
# inflate >= 2x zlib's.
#
#   bench/formats.sh   (BUILD_DIR, BENCH_MIB (1024), BENCH_ROUNDS (3), BENCH_DATA (files),
#                       TMPDIR to adjust)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
bin=$build/bin/bench_udif_convert
mib=${BENCH_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
data=${BENCH_DATA:-files}
[ -x "$bin" ] || { echo "build first: $bin is missing (make build)" >&2; exit 1; }
[ "$rounds" -ge 3 ] || { echo "BENCH_ROUNDS must be at least 3" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlap-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
raw=$work/disk.raw

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "making a ${mib} MiB raw disk of $data content in $work"
case $data in
  files) python3 "$here/app_like_disk.py" "$raw" "$mib" ;;
  synthetic) "$bin" generate "$raw" "$mib" ;;
  *) echo "BENCH_DATA is files or synthetic" >&2; exit 2 ;;
esac
cat "$raw" > /dev/null # into the page cache, for every contender
echo "cores: $(nproc)  load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The contenders, each a name and the command that writes $work/out (or out.dmg).
ours() { "$bin" convert "$raw" "$work/out.dmg" "$@"; }
tool() { "$@" < "$raw" > "$work/out"; }
names=("gzip -1" "gzip -9" "bzip2 -9" "xz -6 -T2" "UDZO level 1" "UDZO default" "UDBZ" "ULMO")
run_contender() {
  case $1 in
    "gzip -1") tool gzip -1 -c ;;
    "gzip -9") tool gzip -9 -c ;;
    "bzip2 -9") tool bzip2 -9 -c ;;
    "xz -6 -T2") tool xz -6 -T2 -c ;;
    "UDZO level 1") ours UDZO 1 ;;
    "UDZO default") ours UDZO ;;
    UDBZ) ours UDBZ ;;
    ULMO) ours ULMO ;;
  esac
}

# Round by round, every contender once per round, so that a slower or faster spell of
# the machine falls on all of them alike rather than on whoever ran at that moment.
declare -A seconds size times
for round in $(seq 1 "$rounds"); do
  for name in "${names[@]}"; do
    rm -f "$work/out" "$work/out.dmg"
    t0=$(now); run_contender "$name" > /dev/null; t1=$(now)
    times[$name]+="$(awk "BEGIN { print $t1 - $t0 }") "
    size[$name]=$(stat -c %s "$work"/out*)
  done
  echo "round $round of $rounds done"
done
for name in "${names[@]}"; do
  # shellcheck disable=SC2086 # the list of times is meant to split
  seconds[$name]=$(median ${times[$name]})
  printf '%-16s %8.2f s %12d bytes   (rounds: %s)\n' "$name" "${seconds[$name]}" "${size[$name]}" "${times[$name]% }"
done

echo
echo "side by side (against gzip -1 of the same bytes):"
printf '%-16s %8s %12s %8s %8s\n' contender seconds bytes speed size
for n in "${names[@]}"; do
  awk -v n="$n" -v s="${seconds[$n]}" -v b="${size[$n]}" -v gs="${seconds[gzip -1]}" -v gb="${size[gzip -1]}" \
    'BEGIN { printf "%-16s %8.2f %12d %7.2fx %8.4f\n", n, s, b, gs / s, b / gb }'
done

echo
# What other tools get from macOS's hdiutil (-imagekey zlib-level=9): the same chunks
# through zlib's own coder, against our default, data fork to data fork.
sizes=$("$bin" zlib-size "$raw" 9)
zlib9=$(echo "$sizes" | awk '/^zlib_bytes/ {print $2}')
ours_default=$(echo "$sizes" | awk '/^ours_bytes/ {print $2}')
printf 'UDZO data fork, zlib level 9 chunks: %d bytes; ours at the default: %d bytes (x%.4f)\n' \
  "$zlib9" "$ours_default" "$(awk "BEGIN { print $ours_default / $zlib9 }")"

echo
inflate=$("$bin" inflate "$raw" 256)
ours_speed=$(echo "$inflate" | awk '/^ours_mib_s/ {print $2}')
zlib_speed=$(echo "$inflate" | awk '/^zlib_mib_s/ {print $2}')
printf 'inflate, one core, 1 MiB chunks of the first 256 MiB: ours %s MiB/s, zlib %s MiB/s (x%.2f)\n' \
  "$ours_speed" "$zlib_speed" "$(awk "BEGIN { print $ours_speed / $zlib_speed }")"

echo
check() { if awk "BEGIN { exit !($2) }"; then echo "met:     $1"; else echo "NOT MET: $1"; fi; }
g=${seconds[gzip -1]}; gb=${size[gzip -1]}
check "level 1 >= 4x gzip -1 speed" "$g / ${seconds[UDZO level 1]} >= 4"
check "level 1 <= 1.01x gzip -1 size" "${size[UDZO level 1]} / $gb <= 1.01"
check "default <= 0.93x gzip -1 size" "${size[UDZO default]} / $gb <= 0.93"
check "default >= 2.5x gzip -1 speed" "$g / ${seconds[UDZO default]} >= 2.5"
check "default no larger than zlib 9's UDZO" "$ours_default <= $zlib9"
check "inflate >= 2x zlib" "$ours_speed / $zlib_speed >= 2"

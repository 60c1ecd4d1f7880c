# Sourced by the benchmark scripts. bench_workdir NAME [discard] sets $work to
# the scratch folder: BENCH_DIR when it is set, kept afterwards so that a later
# run can reuse what it holds (unless "discard" is given), else a new folder
# under TMPDIR, removed when the script exits.
bench_workdir() {
  work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/osprey-$1.XXXXXX")}"
  mkdir -p "$work"
  if [ -z "${BENCH_DIR:-}" ] || [ "${2:-}" = discard ]; then
    trap 'rm -rf "$work"' EXIT
  fi
}

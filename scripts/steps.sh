# Sourced by the set-up scripts: names each slow step as it starts, and the step that failed when one does.
# Each step's own output (its error among it) goes to the terminal as it comes.

step_name=""

step() {
  step_name="$1"
  echo "lumetto: $step_name…" >&2
}

step_failed() {
  local status=$?
  if [ -n "$step_name" ]; then
    echo "lumetto: failed while $step_name (exit status $status); its own message is above." >&2
  else
    echo "lumetto: ${BASH_SOURCE[1]##*/} failed (exit status $status) at line ${BASH_LINENO[0]}." >&2
  fi
  exit "$status"
}

trap step_failed ERR
set -o errtrace

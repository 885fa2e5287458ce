#!/usr/bin/env bash
# Runs scripts/deps as a fresh machine meets it, with nothing on PATH but stand-ins: a dpkg-query that knows
# only some of the packages (and exits 1 for the others, as the real one does), and an apt-get, sudo and npm
# that only record what they were asked.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# A checkout of its own: the script finds its tree from where it lies.
make_tree() {
  tree="$work/$case_name/tree"
  mkdir -p "$tree/scripts"
  cp "$source_dir/scripts/deps" "$source_dir/scripts/steps.sh" "$tree/scripts/"
  echo '{}' >"$tree/package-lock.json"
}

icons_installed() {
  mkdir -p "$tree/node_modules/@phosphor-icons/core" "$tree/node_modules/@tabler/icons"
  touch -d '+1 minute' "$tree/node_modules/.package-lock.json"
}

# $1: uid; $2: "sudo" or "no-sudo"; then the packages this machine has.
make_machine() {
  bin="$work/$case_name/bin"
  log="$work/$case_name/asked"
  mkdir -p "$bin"
  : >"$log"
  for tool in bash dirname awk tr cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  local uid=$1 sudo=$2
  shift 2
  printf '%s\n' "$@" >"$work/$case_name/installed"
  cat >"$bin/id" <<STUB
#!$(command -v bash)
echo $uid
STUB
  cat >"$bin/dpkg-query" <<STUB
#!$(command -v bash)
status=0
for arg in "\$@"; do
  case "\$arg" in -*) continue ;; esac
  if grep -qx -- "\$arg" "$work/$case_name/installed"; then
    echo "\$arg install ok installed"
  else
    echo "dpkg-query: no packages found matching \$arg" >&2
    status=1
  fi
done
exit \$status
STUB
  for tool in apt-get npm; do
    cat >"$bin/$tool" <<STUB
#!$(command -v bash)
echo "$tool \$*" >>"$log"
STUB
  done
  if [ "$sudo" = sudo ]; then
    cat >"$bin/sudo" <<STUB
#!$(command -v bash)
echo "sudo \$1" >>"$log"
exec "\$@"
STUB
  fi
  ln -s "$(command -v grep)" "$bin/grep"
  chmod +x "$bin"/*
}

all_packages() {
  sed -n '/^packages=(/,/^)/p' "$source_dir/scripts/deps" | sed '1d;$d' | tr ' ' '\n' | sed '/^$/d'
}

run_deps() {
  PATH="$bin" "$tree/scripts/deps" >"$work/$case_name/out" 2>&1
}

expect_asked() {
  local want
  want=$(printf '%s\n' "$@")
  if [ "$(cat "$log")" != "$want" ]; then
    fail "asked:"$'\n'"$(cat "$log")"$'\n'"wanted:"$'\n'"$want"$'\n'"output:"$'\n'"$(cat "$work/$case_name/out")"
  fi
}

mapfile -t everything < <(all_packages)
have=(build-essential cmake git dbus fontconfig)
missing=()
for p in "${everything[@]}"; do
  [[ " ${have[*]} " == *" $p "* ]] || missing+=("$p")
done

case_name="fresh machine, not root"
make_tree; icons_installed; make_machine 1000 sudo "${have[@]}"
run_deps || fail "exit status $?: $(cat "$work/$case_name/out")"
expect_asked "sudo apt-get" "apt-get update -qq" "sudo apt-get" \
  "apt-get install -y -qq --no-install-recommends ${missing[*]}"
grep -q "installing ${#missing[@]} Debian packages" "$work/$case_name/out" || fail "does not say what it installs"

case_name="fresh machine, root"
make_tree; icons_installed; make_machine 0 no-sudo "${have[@]}"
run_deps || fail "exit status $?: $(cat "$work/$case_name/out")"
expect_asked "apt-get update -qq" "apt-get install -y -qq --no-install-recommends ${missing[*]}"

case_name="nothing missing"
make_tree; icons_installed; make_machine 1000 sudo "${everything[@]}"
run_deps || fail "exit status $?: $(cat "$work/$case_name/out")"
expect_asked
[ ! -s "$work/$case_name/out" ] || fail "a no-op run printed: $(cat "$work/$case_name/out")"

case_name="not root and no sudo"
make_tree; icons_installed; make_machine 1000 no-sudo "${have[@]}"
if run_deps; then fail "exit status 0"; fi
expect_asked
grep -q "sudo is not installed" "$work/$case_name/out" || fail "no clear message: $(cat "$work/$case_name/out")"

case_name="icon packages absent"
make_tree; make_machine 0 no-sudo "${everything[@]}"
run_deps || fail "exit status $?: $(cat "$work/$case_name/out")"
expect_asked "npm ci --no-audit --no-fund --loglevel=error"
grep -q "npm ci" "$work/$case_name/out" || fail "does not say it runs npm ci"

case_name="a failing install names its step"
make_tree; icons_installed; make_machine 0 no-sudo "${have[@]}"
printf '#!%s\necho "E: Unable to locate package x" >&2\nexit 100\n' "$(command -v bash)" >"$bin/apt-get"
if run_deps; then fail "exit status 0"; fi
grep -q "E: Unable to locate package x" "$work/$case_name/out" || fail "the tool's own error is lost"
grep -q "failed while updating the package lists" "$work/$case_name/out" ||
  fail "the failing step is not named: $(cat "$work/$case_name/out")"

[ "$failures" -eq 0 ] && echo "scripts/deps: every case passed"
exit $((failures > 0))

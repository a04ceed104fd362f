#!/bin/sh
# The documentation's command check catches what would stop a newcomer: on
# a small tree of its own, a page whose blocks all run (or say why they
# cannot) passes, and each page below, with one planted fault, fails with
# the fault named.
#
#   tests/docs/planted_command_test.sh SOURCE_DIR QRIB
set -eu
source_dir=$1
qrib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$source_dir/scripts/check-doc-commands.py"

mkdir -p "$work/tree/.ci" "$work/tree/examples" "$work/tree/doc"
printf '#!/bin/sh\nscripts/test.sh\n' >"$work/tree/.ci/run"
printf 'GAP\n.\nnot used\nnot used\n0\n' >"$work/tree/examples/door.cfg"
printf '# Other\n\n## A heading\n' >"$work/tree/doc/other.md"
git -C "$work/tree" init -q
failures=0

page() { cat >"$work/tree/$1.md"; }

# passes NAME: the page passes the check.
passes() {
  if ! "$check" --tree "$work/tree" --qrib "$qrib" "$work/tree/$1.md" >"$work/$1.out" 2>&1; then
    echo "FAIL: $1 does not pass:" >&2
    cat "$work/$1.out" >&2
    failures=$((failures + 1))
  fi
}

# fails NAME TEXT: the check fails on the page and its report says TEXT.
fails() {
  if "$check" --tree "$work/tree" --qrib "$qrib" "$work/tree/$1.md" >"$work/$1.out" 2>&1; then
    echo "FAIL: $1 passes the check" >&2
    cat "$work/$1.out" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$2" "$work/$1.out"; then
    echo "FAIL: $1 fails, but its report does not say '$2':" >&2
    cat "$work/$1.out" >&2
    failures=$((failures + 1))
  fi
}

page good <<'PAGE'
# A page whose commands run

See [the other page](doc/other.md#a-heading) and [below](#a-block-here).

## A block here

```sh
test -f .ci/run
echo "$HOME" | grep -q qrib-doc-check
```

<!-- check: node -->
```sh
test -f door.cfg
qrib --version
```

<!-- check: ci -->
```sh
scripts/test.sh
```

<!-- check: pty expect "name?" send "Ann\r" expect "hello Ann" -->
```sh
printf 'name? '; read -r name; echo "hello $name"
```

<!-- check: bbs needs the BBS's drop file -->
```sh
qrib --drop /no/such/node/door32.sys && false
```

```text
false
```

- a list item

    still the list item, not a code block
PAGE
passes good

page missing_script <<'PAGE'
```sh
scripts/no-such-script.sh --help
```
PAGE
fails missing_script "exit status 127"

page later_line_fails <<'PAGE'
```sh
true
false
echo never
```
PAGE
fails later_line_fails "exit status 1"

page pipe_fails <<'PAGE'
<!-- check: node -->
```sh
qrib --no-such-option | cat
```
PAGE
fails pipe_fails "exit status 2"

page not_in_ci <<'PAGE'
<!-- check: ci -->
```sh
scripts/test.sh asan
```
PAGE
fails not_in_ci "not run by .ci/run: scripts/test.sh asan"

page pty_never_shown <<'PAGE'
<!-- check: pty expect "password:" send "x\r" -->
```sh
printf 'name? '
```
PAGE
fails pty_never_shown "never showed 'password:'"

page no_language <<'PAGE'
```
make install
```
PAGE
fails no_language "a fence with no language"

page indented <<'PAGE'
Run this:

    make install
PAGE
fails indented "an indented code block"

page unknown_kind <<'PAGE'
<!-- check: later -->
```sh
false
```
PAGE
fails unknown_kind "unknown check kind 'later'"

page no_reason <<'PAGE'
<!-- check: bbs -->
```sh
false
```
PAGE
fails no_reason "'check: bbs' needs a reason"

page broken_link <<'PAGE'
See [the recipes](doc/recipes.md).
PAGE
fails broken_link "a link to doc/recipes.md, which is not there"

page broken_anchor <<'PAGE'
See [a heading](doc/other.md#no-such-heading).
PAGE
fails broken_anchor "a link to #no-such-heading"

# A command that works for root alone (run as root, the check runs every
# block as nobody too).
if [ "$(id -u)" -eq 0 ]; then
  page root_alone <<'PAGE'
```sh
test -w /etc
```
PAGE
  fails root_alone "== as nobody"
  grep -A1 "== as nobody" "$work/root_alone.out" | grep -q "FAIL" || {
    echo "FAIL: root_alone does not fail as nobody:" >&2
    cat "$work/root_alone.out" >&2
    failures=$((failures + 1))
  }
fi

[ "$failures" -eq 0 ] || exit 1
echo "the check passes the good page and fails each planted fault"

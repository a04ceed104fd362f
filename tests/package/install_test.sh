#!/usr/bin/env bash
# A build installed two ways, `cmake --install --prefix P` and under DESTDIR
# with another prefix: qrib.pc and the CMake package are found where they
# were installed and name that tree (nothing of the prefix the build was
# configured with), the program of tests/package builds through each and
# runs, the manual page names the documentation folder of the install, and
# the README's pages are installed beside it.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR CXX
set -euo pipefail
build="$1" source="$2" work="$3" cxx="$4"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "install_test: $*" >&2; exit 1; }

check_tree() {
  local usr="$1" page_docdir="$2" name="$3"
  local pc config
  pc="$(find "$usr" -name qrib.pc)"
  config="$(find "$usr" -name qribConfig.cmake)"
  [ -n "$pc" ] && [ -n "$config" ] || fail "$name: no qrib.pc or qribConfig.cmake under $usr"

  local flags
  flags="$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs qrib)"
  # Every -I and -L of the project's own is inside the tree.
  local word real
  for word in $flags; do
    case "$word" in
      -I*|-L*)
        real="$(realpath -m "${word:2}")"
        case "$real" in
          "$usr"/*) ;;
          */ncurses*|/usr/include|/usr/lib*) ;;
          *) fail "$name: pkg-config names $real, outside $usr ($flags)" ;;
        esac ;;
    esac
  done
  grep -q -- "-L[^ ]*" <<<"$flags" && grep -q -- "-lqrib-door" <<<"$flags" || fail "$name: pkg-config: $flags"
  read -r -a words <<<"$flags"
  "$cxx" -std=c++20 -o "$work/$name-pkg-config" "$source/tests/package/consumer.cpp" "${words[@]}"
  "$work/$name-pkg-config" >/dev/null

  cmake -S "$source/tests/package" -B "$work/$name-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$usr" >/dev/null
  grep -q "$usr/[^ ]*libqrib-door.a" "$work/$name-cmake/build.ninja" ||
    fail "$name: find_package(qrib) did not find the libraries under $usr"
  cmake --build "$work/$name-cmake" >/dev/null
  "$work/$name-cmake/consumer" >/dev/null

  grep -q "^\.I $page_docdir/examples/" "$usr/share/man/man1/qrib.1" ||
    fail "$name: the manual page does not name $page_docdir"

  # The README and the pages it links to, side by side.
  local page
  for page in "$source/README.md" "$source"/doc/*.md; do
    [ "$page" = "$source/doc/README.md" ] && continue
    [ -f "$usr/share/doc/qrib/$(basename "$page")" ] || fail "$name: no $(basename "$page") in share/doc/qrib"
  done
}

# Another prefix at install time.
cmake --install "$build" --prefix "$work/P" >/dev/null
check_tree "$work/P" "$work/P/share/doc/qrib" prefix

# A staged tree: the files under DESTDIR, the page naming the prefix.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/qrib >/dev/null
check_tree "$work/stage/opt/qrib" /opt/qrib/share/doc/qrib destdir

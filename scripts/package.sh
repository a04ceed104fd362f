#!/usr/bin/env bash
# The packager's way, as CI runs it: a plain Release build with the
# distribution's compiler and no presets (so a warning shows but stops
# nothing), `cmake --install` into a staging directory, a program outside the
# tree built against the staged driver library through find_package(qrib) and
# through pkg-config, the staged manual page rendered, and the .deb built and
# listed. Leaves everything in build-release/ (the package is
# build-release/qrib_VERSION_ARCH.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
build="$top/build-release"
stage="$build/stage"
prefix="$stage/usr"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRIB_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build"

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
"$prefix/bin/qrib" --version
"$prefix/bin/qrib" --help >/dev/null

# The manual page renders, and groff has nothing to say about it.
page="$prefix/share/man/man1/qrib.1"
warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  echo "$page: $warnings" >&2
  exit 1
fi
echo "man -l $page: $(MANWIDTH=80 man -l "$page" | wc -l) lines"

# A program of its own against the staged library, found by its exact
# directory so a system-wide installation cannot stand in for it.
config="$(find "$prefix" -name qribConfig.cmake)"
consumer="$build/consumer"
rm -rf "$consumer"
cmake -S tests/package -B "$consumer" -G Ninja -Dqrib_DIR="$(dirname "$config")" >/dev/null
cmake --build "$consumer" >/dev/null
"$consumer/consumer"
pcdir="$(dirname "$(find "$prefix" -name qrib.pc)")"
# The file names /usr; the sysroot puts the staging directory before its paths.
read -r -a flags <<<"$(PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs qrib)"
c++ -std=c++20 -o "$consumer/consumer-pkg-config" tests/package/consumer.cpp "${flags[@]}"
"$consumer/consumer-pkg-config"

(cd "$build" && rm -f qrib_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/qrib_*.deb)"
dpkg-deb --info "$deb"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
for file in ./usr/bin/qrib ./usr/share/man/man1/qrib.1 ./usr/share/doc/qrib/examples/door.cfg; do
  grep -q " $file\$" <<<"$contents" || { echo "$deb lacks $file" >&2; exit 1; }
done

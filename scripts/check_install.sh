#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and builds a small outside project against it,
# once with find_package(Rastrum) and once with pkg-config; each loads a PNG and saves it as
# JPEG, which ImageMagick then identifies. Also validates the installed desktop file.
#   scripts/check_install.sh <build folder> <work folder> [extra compile and link flags]
set -euo pipefail
BUILD=$1
WORK=$2
EXTRA=${3:-}
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
desktop-file-validate "$PREFIX/share/applications/rastrum-painter.desktop"
test -x "$PREFIX/bin/rastrum-painter"
test -f "$PREFIX/share/icons/hicolor/scalable/apps/rastrum-painter.svg"
test -f "$PREFIX/share/rastrum-painter/Rastrum Painter Help.rtf"

mkdir -p "$WORK/outside"
cat > "$WORK/outside/main.cpp" <<'CPP'
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    rs::RegisterCodecsUnits();
    rs::TRSStaticUnitsScope started;
    rs::TRSBitmap bitmap;
    auto io = rs::TRastrumIO::CreateFromBitmap(&bitmap);
    if (!io->LoadFromFile(argv[1], 0) || io->Aborting()) return 1;
    io->SaveToFile(argv[2], 0);
    return io->Aborting() ? 1 : 0;
}
CPP
cat > "$WORK/outside/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Outside CXX)
find_package(Rastrum REQUIRED)
add_executable(outside main.cpp)
target_link_libraries(outside PRIVATE Rastrum::rastrum)
CMAKE
cmake -S "$WORK/outside" -B "$WORK/outside/build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CXX_FLAGS="$EXTRA" -DCMAKE_EXE_LINKER_FLAGS="$EXTRA" >/dev/null
cmake --build "$WORK/outside/build" >/dev/null
# shellcheck disable=SC2086
PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" g++ $EXTRA "$WORK/outside/main.cpp" -o "$WORK/outside/by_pkgconfig" \
  $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs rastrum)

convert -size 40x30 gradient:red-blue "$WORK/in.png"
for prog in "$WORK/outside/build/outside" "$WORK/outside/by_pkgconfig"; do
  rm -f "$WORK/out.jpg"
  "$prog" "$WORK/in.png" "$WORK/out.jpg"
  identify -format '%m %w %h\n' "$WORK/out.jpg"
done

#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and builds a small outside project against it,
# once with find_package(Rastrum) and once with pkg-config, and installs both programs into
# the prefix; each loads a PNG and saves it as JPEG, which ImageMagick then identifies, and
# decodes files that need our modules (a 12-bit JPEG, a WebP, a HEIF, a DXT-coded DDS): each
# module must come from the prefix (the program names the modules it mapped). The README's
# example program is built both ways too and converts a PNG to JPEG. The installed
# command-line program decodes a 12-bit lossy DICOM frame and a video frame, each through the
# installed module (strace names the files it maps). Also validates the installed
# desktop file (and that it passes the chosen files on: Exec with %F).
#   scripts/check_install.sh <build folder> <work folder> [extra compile and link flags]
set -euo pipefail
BUILD=$1
WORK=$2
EXTRA=${3:-}
PREFIX="$WORK/prefix"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
desktop-file-validate "$PREFIX/share/applications/rastrum-painter.desktop"
grep -qx 'Exec=rastrum-painter %F' "$PREFIX/share/applications/rastrum-painter.desktop"
test -x "$PREFIX/bin/rastrum-painter"
test -x "$PREFIX/bin/rastrum"
test -f "$PREFIX/share/icons/hicolor/scalable/apps/rastrum-painter.svg"
test -f "$PREFIX/share/rastrum-painter/Rastrum Painter Help.rtf"

mkdir -p "$WORK/outside"
cat > "$WORK/outside/main.cpp" <<'CPP'
#include <fstream>
#include <iostream>
#include <string>

#include "rastrumio.h"
#include "classes.h"
#include "rsjpeg.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    rs::RegisterCodecsUnits();
    rs::TRSStaticUnitsScope started;
    rs::TRSBitmap bitmap;
    auto io = rs::TRastrumIO::CreateFromBitmap(&bitmap);
    const std::string in = argv[1];
    if (in.size() > 6 && in.compare(in.size() - 6, 6, "12.jpg") == 0) {
        // A 12-bit frame (as DICOM files hold them) through the 12-bit reader.
        rs::TFileStream s(in, rs::fmOpenRead);
        bool aborting = false;
        rs::TProgressRec progress;
        progress.Aborting = &aborting;
        if (rs::ReadJPEG12Stream(s, bitmap, io->Params(), progress, false) <= 0 || aborting) return 1;
    } else if (!io->LoadFromFile(in, 0) || io->Aborting()) {
        return 1;
    }
    io->SaveToFile(argv[2], 0);
    if (io->Aborting()) return 1;
    // The files our modules were mapped from, each once: a module opens when a file needs it.
    std::ifstream maps("/proc/self/maps");
    std::string seen;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        for (const char* m : {"rsjpeg12.so", "rsheif.so", "rswebp.so", "rsjxr.so", "rssquish.so", "rsmedia.so"})
            if (name == m && seen.find(path + "\n") == std::string::npos) {
                seen += path + "\n";
                std::cout << "module " << path << "\n";
            }
    }
    return 0;
}
CPP
cat > "$WORK/outside/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Outside CXX)
include(GNUInstallDirs)
find_package(Rastrum REQUIRED)
add_executable(outside main.cpp)
target_link_libraries(outside PRIVATE Rastrum::rastrum)
install(TARGETS outside RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
CMAKE
cmake -S "$WORK/outside" -B "$WORK/outside/build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CXX_FLAGS="$EXTRA" -DCMAKE_EXE_LINKER_FLAGS="$EXTRA" >/dev/null
cmake --build "$WORK/outside/build" >/dev/null
cmake --install "$WORK/outside/build" --prefix "$PREFIX" >/dev/null
# shellcheck disable=SC2086
PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" g++ $EXTRA "$WORK/outside/main.cpp" -o "$WORK/outside/by_pkgconfig" \
  $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs rastrum)
install -m 755 "$WORK/outside/by_pkgconfig" "$PREFIX/bin/by_pkgconfig"

convert -size 40x30 gradient:red-blue "$WORK/in.png"
for prog in "$PREFIX/bin/outside" "$PREFIX/bin/by_pkgconfig"; do
  rm -f "$WORK/out.jpg"
  "$prog" "$WORK/in.png" "$WORK/out.jpg"
  identify -format '%m %w %h\n' "$WORK/out.jpg"
done

# The README's example program, as the README shows it, built both ways against the installed
# tree: it converts a PNG to a JPEG.
mkdir -p "$WORK/readme"
awk '/^```cpp$/ { on = 1; next } /^```$/ { on = 0 } on' "$SOURCE/README.md" > "$WORK/readme/convert.cpp"
test -s "$WORK/readme/convert.cpp"
cat > "$WORK/readme/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(ReadmeConvert CXX)
find_package(Rastrum REQUIRED)
add_executable(convert convert.cpp)
target_link_libraries(convert PRIVATE Rastrum::rastrum)
CMAKE
cmake -S "$WORK/readme" -B "$WORK/readme/build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CXX_FLAGS="$EXTRA" -DCMAKE_EXE_LINKER_FLAGS="$EXTRA" >/dev/null
cmake --build "$WORK/readme/build" >/dev/null
# shellcheck disable=SC2086
g++ $EXTRA "$WORK/readme/convert.cpp" -o "$WORK/readme/convert_pkgconfig" \
  $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs rastrum)
for prog in "$WORK/readme/build/convert" "$WORK/readme/convert_pkgconfig"; do
  rm -f "$WORK/readme/out.jpg"
  "$prog" "$WORK/in.png" "$WORK/readme/out.jpg"
  echo "readme $(identify -format '%m %w %h' "$WORK/readme/out.jpg")"
done
# A wrong call and a missing file: the program's own answers.
set +e
"$WORK/readme/build/convert" >/dev/null 2>&1; echo "readme usage exit $?"
"$WORK/readme/build/convert" "$WORK/missing.png" "$WORK/readme/x.jpg" 2>/dev/null; echo "readme missing exit $?"
set -e

# Our modules after install: each file below needs one, which must be the installed one (the
# build's module folder, which the programs also know, comes after the installed one).
PREFIX_REAL=$(realpath "$PREFIX")
for prog in "$PREFIX/bin/outside" "$PREFIX/bin/by_pkgconfig"; do
  for pair in jpeg/libjpeg-turbo/monkey12.jpg:rsjpeg12.so webp/libwebp-test-data/lossless1.webp:rswebp.so \
              heic/libheif/example.heic:rsheif.so dds/generated/im_dxt1_64.dds:rssquish.so; do
    input=${pair%%:*}
    wanted=${pair##*:}
    rm -f "$WORK/out_module.png"
    mapped=$("$prog" "$SOURCE/tests/data/$input" "$WORK/out_module.png")
    identify -format '%m %w %h\n' "$WORK/out_module.png"
    module=${mapped#module }
    case "$mapped" in *$'\n'*) echo "$input: more than $wanted mapped: '$mapped'" >&2; exit 1 ;; esac
    case "$module" in
      "$PREFIX_REAL"/*/rastrum/"$wanted") ;;
      *) echo "$input: $wanted not (only) from the installed prefix: '$mapped'" >&2; exit 1 ;;
    esac
    echo "module ${module#"$PREFIX_REAL"/}"
  done
done
# The modules no file above opens are installed beside them (the formats' ones serve the
# painter: the installed library holds no formats).
for wanted in rsmedia.so rsjxr.so rsjpeg2000.so rscameraraw.so; do
  test -f "$(dirname "$module")/$wanted"
done

# The installed command-line program: Wanted must be mapped from the prefix, and only from it.
# The files mapped as code are named as the kernel knows them (strace -y): a module is loaded
# through the descriptor its trust check opened (/proc/self/fd/N), a name the dynamic loader's
# own trace would give instead of the file's. The program finds its modules relative to its own
# folder, so the path may hold "bin/..".
installed_rastrum() {
  local wanted=$1 loaded=
  shift
  # The leak checker of a sanitizer build cannot run under a tracer: it is left out there.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -y -e trace=mmap -o "$WORK/mapped.trace" "$PREFIX/bin/rastrum" "$@" >/dev/null 2>&1 || {
    echo "rastrum $*: failed" >&2
    exit 1
  }
  while read -r path; do
    loaded+="$(realpath "$path")"$'\n'
  done < <(grep PROT_EXEC "$WORK/mapped.trace" | grep -o "<[^<>]*/$wanted>" | sed 's/^<//; s/>$//')
  loaded=$(sort -u <<<"$loaded" | sed '/^$/d')
  case "$loaded" in
    "$PREFIX_REAL"/*/rastrum/"$wanted") ;;
    *) echo "rastrum $*: $wanted not (only) from the installed prefix: '$loaded'" >&2; exit 1 ;;
  esac
  echo "rastrum module ${loaded#"$PREFIX_REAL"/}"
}
installed_rastrum rsjpeg12.so convert "$SOURCE/tests/data/dicom/pydicom/JPEG-lossy.dcm" "$WORK/dicom12.png"
identify -format '%m %w %h\n' "$WORK/dicom12.png"
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 6 -c:v mpeg4 "$WORK/clip.avi"
installed_rastrum rsmedia.so frame "$WORK/clip.avi" 3 "$WORK/frame3.png"
identify -format '%m %w %h\n' "$WORK/frame3.png"

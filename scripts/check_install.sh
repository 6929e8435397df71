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
# Then the components: outside programs linked with one component target each (and one
# through its pkg-config file) turn a PDF page into a PNG and write a two-page PDF through
# CreatePDFFile / SaveToPDF / ClosePDFFile (Rastrum::pdfview, Rastrum::pdfwrite), make a
# transition frame (Rastrum::transitions), show a thumbnail view offscreen and save what it
# painted (Rastrum::multiview), and convert a JPEG to PSD, JPEG 2000, DICOM and PDF
# (Rastrum::formats, Rastrum::pdfwrite), each read back by ImageMagick, Pillow, dcmdump or
# pdfinfo; the same converter built against the core target alone refuses the PSD save,
# naming the component, and writes nothing. Last, the README's program with the formats
# component, run from a folder outside the prefix, saves t.jp2 through the prefix's module, and
# with that module removed is refused (exit 1, the reason naming the module and the folders).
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

# ---------------------------------------------------------------------------------------
# The components, each through its own target.
mkdir -p "$WORK/components"
cat > "$WORK/components/convert_to.cpp" <<'CPP'
// IN OUT...: IN saved as each OUT (format by extension); a save that fails prints why.
#include <cstdio>
#include <string>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#ifdef WITH_FORMATS
#include "rsformats_register.h"
#include "rspdfwrite_register.h"
#endif
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    rs::RegisterCodecsUnits();
#ifdef WITH_FORMATS
    rs::RegisterFormatsUnits();
    rs::RegisterPDFWriteUnit();
#endif
    rs::TRSStaticUnitsScope started;
    rs::TRSBitmap image;
    auto io = rs::TRastrumIO::CreateFromBitmap(&image);
    if (!io->LoadFromFile(argv[1], 0) || io->Aborting()) return 1;
    int rc = 0;
    for (int i = 2; i < argc; ++i) {
        io->SaveToFile(argv[i], 0);
        if (io->Aborting()) {
            std::printf("%s: not written: %s\n", argv[i], io->AbortReason().c_str());
            rc = 1;
        } else {
            std::printf("%s: written\n", argv[i]);
        }
    }
    return rc;
}
CPP
cat > "$WORK/components/pdf_page.cpp" <<'CPP'
// IN.pdf OUT.png DOC.pdf: page 2 of IN as OUT; DOC a two-page document made of that page
// through CreatePDFFile, SaveToPDF and ClosePDFFile.
#include <cstdio>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rspdfium.h"
#include "rspdfwrite_register.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    rs::RegisterFoundationGui();
    rs::RegisterCodecsUnits();
    rs::RegisterPDFWriteUnit();
    rs::RegisterPdfEngine();
    rs::TRSStaticUnitsScope started;
    rs::TRSBitmap page;
    auto io = rs::TRastrumIO::CreateFromBitmap(&page);
    io->Params().SetImageIndex(1);
    if (!io->LoadFromFile(argv[1], 0) || io->Aborting()) return 1;
    io->SaveToFile(argv[2], 0);
    if (io->Aborting()) return 1;
    io->CreatePDFFile(argv[3]);
    io->SaveToPDF();
    io->SaveToPDF();
    io->ClosePDFFile();
    std::printf("page %d x %d\n", page.Width(), page.Height());
    return io->Aborting() ? 1 : 0;
}
CPP
cat > "$WORK/components/transition_frame.cpp" <<'CPP'
// A.png B.png OUT.png: the frame half way through a left-to-right wipe from A to B.
#include "graphics.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    rs::RegisterFoundationGui();
    rs::RegisterCodecsUnits();
    rs::TRSStaticUnitsScope started;
    rs::TRSBitmap a, b, frame;
    if (!rs::TRastrumIO::CreateFromBitmap(&a)->LoadFromFile(argv[1], 0)) return 1;
    if (!rs::TRastrumIO::CreateFromBitmap(&b)->LoadFromFile(argv[2], 0)) return 1;
    rs::TBitmap from, to, mid;
    a.CopyToTBitmap(&from);
    b.CopyToTBitmap(&to);
    rs::TRSTransitionEffects effects(nullptr);
    effects.SetTransition(rs::TRSTransitionType::rsttLeftRight1);
    effects.PrepareBitmap(from, to);
    effects.CreateBitmap(50, mid);
    frame.CopyFromTBitmap(&mid);
    auto io = rs::TRastrumIO::CreateFromBitmap(&frame);
    io->SaveToFile(argv[3], 0);
    return io->Aborting() ? 1 : 0;
}
CPP
cat > "$WORK/components/thumbnails.cpp" <<'CPP'
// OUT.png IN...: a thumbnail view of the images, shown (offscreen) and saved as painted.
#include <memory>

#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsmview.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    rs::RegisterFoundationGui();
    rs::RegisterCodecsUnits();
    rs::TRSStaticUnitsScope started;
    auto view = rs::TRastrumMView::Create<rs::TRastrumMView>();
    view->SetPaintWhenOffScreen(true);
    view->SetBounds(0, 0, 400, 200);
    for (int i = 2; i < argc; ++i) {
        rs::TRSBitmap image;
        if (!rs::TRastrumIO::CreateFromBitmap(&image)->LoadFromFile(argv[i], 0)) return 1;
        view->AppendImage(&image);
    }
    view->Show();
    rs::ProcessGuiEvents(200);
    rs::TBitmap shot(view->Width(), view->Height());
    view->PaintTo(shot);
    rs::TRSBitmap painted;
    painted.CopyFromTBitmap(&shot);
    auto io = rs::TRastrumIO::CreateFromBitmap(&painted);
    io->SaveToFile(argv[1], 0);
    return io->Aborting() ? 1 : 0;
}
CPP
cat > "$WORK/components/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Components CXX)
find_package(Rastrum 1.0 REQUIRED)
add_executable(convert_core convert_to.cpp)
target_link_libraries(convert_core PRIVATE Rastrum::rastrum)
add_executable(convert_formats convert_to.cpp)
target_compile_definitions(convert_formats PRIVATE WITH_FORMATS)
target_link_libraries(convert_formats PRIVATE Rastrum::formats Rastrum::pdfwrite)
add_executable(pdf_page pdf_page.cpp)
target_link_libraries(pdf_page PRIVATE Rastrum::pdfview Rastrum::pdfwrite)
add_executable(transition_frame transition_frame.cpp)
target_link_libraries(transition_frame PRIVATE Rastrum::transitions)
add_executable(thumbnails thumbnails.cpp)
target_link_libraries(thumbnails PRIVATE Rastrum::multiview)
install(TARGETS convert_core convert_formats pdf_page transition_frame thumbnails RUNTIME DESTINATION bin)
# The README's program with the formats component; not installed: it runs from its build folder.
add_executable(readme_formats readme_formats.cpp)
target_link_libraries(readme_formats PRIVATE Rastrum::formats)
CMAKE
# The README's program as it stands, with the formats component's two lines added.
sed -e 's|^#include "rscodecs_register.h"$|&\n#include "rsformats_register.h"|' \
    -e 's|^\( *\)rs::RegisterCodecsUnits();.*$|&\n\1rs::RegisterFormatsUnits();|' \
    "$WORK/readme/convert.cpp" > "$WORK/components/readme_formats.cpp"
grep -q 'rs::RegisterFormatsUnits();' "$WORK/components/readme_formats.cpp"
# Linked by mold where the machine has it (the build's own linker choice): the archives are large.
FAST_LD=""
command -v mold >/dev/null && FAST_LD="-fuse-ld=mold"
cmake -S "$WORK/components" -B "$WORK/components/build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CXX_FLAGS="$EXTRA" -DCMAKE_EXE_LINKER_FLAGS="$EXTRA $FAST_LD" >/dev/null
cmake --build "$WORK/components/build" >/dev/null
# Into the prefix, where the programs find our modules (relative to their folder).
cmake --install "$WORK/components/build" --prefix "$PREFIX" >/dev/null
# The transition program once more, through its pkg-config file (which requires the lower ones).
# shellcheck disable=SC2086
g++ $EXTRA $FAST_LD "$WORK/components/transition_frame.cpp" -o "$WORK/components/transition_pkgconfig" \
  $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs rastrum-transitions)
install -m 755 "$WORK/components/transition_pkgconfig" "$PREFIX/bin/transition_pkgconfig"
C="$PREFIX/bin"
export QT_QPA_PLATFORM=offscreen
# The system's python3 holds the Debian packages (Pillow) before another first on PATH.
PY=python3
[ -x /usr/bin/python3 ] && PY=/usr/bin/python3
# In a sanitizer build, what system libraries keep for the life of a drawing process is no leak
# of ours (the test programs' own list, tests/common/gui_leaks.cpp).
printf 'leak:libfontconfig.so\nleak:libdbus-1.so\n' > "$WORK/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$WORK/lsan.supp"

# A JPEG into PSD, JPEG 2000, DICOM and PDF, each read back by another program.
convert -size 64x48 gradient:orange-navy -quality 90 "$WORK/photo.jpg"
"$C/convert_formats" "$WORK/photo.jpg" "$WORK/t.psd" "$WORK/t.jp2" "$WORK/t.dcm" "$WORK/t.pdf"
echo "psd $(identify -format '%m %w %h' "$WORK/t.psd[0]")"
echo "jp2 $("$PY" -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1]); print(i.format, i.size[0], i.size[1])' "$WORK/t.jp2")"
echo "dcm $(dcmdump "$WORK/t.dcm" | grep -E '\((0028,0010|0028,0011)\)' | awk '{print $3}' | tr '\n' ' ')"
echo "pdf $(pdfinfo "$WORK/t.pdf" | grep -c '^Pages: *1$')"
# The core alone: the PSD save is refused and names the component; no file appears.
set +e
"$C/convert_core" "$WORK/photo.jpg" "$WORK/core.psd"
echo "core psd exit $? file $(test -e "$WORK/core.psd" && echo yes || echo no)"
set -e

# A PDF page to PNG and a two-page document through the multi-page calls.
"$C/convert_formats" "$WORK/photo.jpg" "$WORK/a.pdf" >/dev/null
convert -size 30x20 xc:red "$WORK/red.png"
convert -size 30x20 xc:blue "$WORK/blue.png"
"$PREFIX/bin/rastrum" convert "$WORK/red.png" "$WORK/r.tif" >/dev/null
convert "$WORK/red.png" "$WORK/blue.png" "$WORK/two.tif"
"$PREFIX/bin/rastrum" convert "$WORK/two.tif" "$WORK/two.pdf" >/dev/null
"$C/pdf_page" "$WORK/two.pdf" "$WORK/page2.png" "$WORK/doc.pdf"
echo "pdf page $(identify -format '%m %w %h' "$WORK/page2.png")"
echo "pdf document $(pdfinfo "$WORK/doc.pdf" | grep '^Pages:' | awk '{print $2}') pages"

# The transition frame: half the source, half the target, both programs alike.
for prog in "$C/transition_frame" "$C/transition_pkgconfig"; do
  rm -f "$WORK/frame.png"
  "$prog" "$WORK/red.png" "$WORK/blue.png" "$WORK/frame.png"
  echo "transition $(convert "$WORK/frame.png" -format '%w %h %[pixel:p{2,10}] %[pixel:p{27,10}]' info:)"
done

# The thumbnail view: its painting holds each image's colour.
"$C/thumbnails" "$WORK/thumbs.png" "$WORK/red.png" "$WORK/blue.png"
echo "thumbnails $("$PY" -c 'import sys; from PIL import Image; c = {p for _, p in Image.open(sys.argv[1]).convert("RGB").getcolors(1 << 20)}; print("red" if (255, 0, 0) in c else "-", "blue" if (0, 0, 255) in c else "-")' "$WORK/thumbs.png")"

# A program built against the installed tree finds the tree's modules wherever it lives (the
# install wrote their folder into the installed headers): the README's program with the formats
# component, run from a folder outside the prefix, saves t.jp2 through the prefix's JPEG 2000
# module. With that module gone the save is refused as any other: exit 1, the reason names the
# module file and the folders searched (the prefix's shown as PREFIX), nothing is written.
MODULES="$PREFIX_REAL/lib/rastrum"
mkdir -p "$WORK/elsewhere"
(
  cd "$WORK/elsewhere"
  "$WORK/components/build/readme_formats" "$WORK/photo.jpg" t.jp2
  echo "readme jp2 signature $(head -c 12 t.jp2 | od -An -tx1 | tr -d ' \n')"
  mv "$MODULES/rsjpeg2000.so" "$WORK/rsjpeg2000.so.aside"
  set +e
  "$WORK/components/build/readme_formats" "$WORK/photo.jpg" t2.jp2 2>"$WORK/refused.txt"
  rc=$?
  set -e
  mv "$WORK/rsjpeg2000.so.aside" "$MODULES/rsjpeg2000.so"
  echo "readme jp2 without its module exit $rc file $(test -e t2.jp2 && echo yes || echo no)"
  echo "readme jp2 reason: $(sed "s|$PREFIX_REAL|PREFIX|g" "$WORK/refused.txt")"
)

#!/bin/sh
# Builds the resource extractor's test DLLs from the inputs in SRC_DIR into OUT_DIR:
# res32.dll (i686, PE32) and res64.dll (x86-64, PE32+). Needs the Debian packages
# gcc-mingw-w64-i686, gcc-mingw-w64-x86-64, binutils-mingw-w64-i686 and
# binutils-mingw-w64-x86-64. No time stamps are written, so the output is reproducible.
# Usage: sh build_dlls.sh SRC_DIR OUT_DIR
set -eu
src=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A resource-only DLL still needs an entry symbol; this one does nothing.
cat > "$work/entry.c" <<'C'
int __stdcall DllMainCRTStartup(void* Instance, unsigned Reason, void* Reserved) {
    (void)Instance; (void)Reason; (void)Reserved;
    return 1;
}
C
for target in i686:res32 x86_64:res64; do
    arch=${target%%:*}
    name=${target#*:}
    (cd "$src" && "$arch-w64-mingw32-windres" -c 65001 resources.rc -O coff -o "$work/$name.o")
    "$arch-w64-mingw32-gcc" -shared -nostdlib -s -O2 -o "$out/$name.dll" "$work/entry.c" "$work/$name.o" \
        -Wl,--no-insert-timestamp
done

#!/usr/bin/env bash
# Literal file codes outside io/ (where the codes are named, ft:: in io/rsformats.h, and the
# registry's records live): a variable that holds a file code compared with or set to a number
# other than 0 (no format), and the case labels of the plug-in and image-library codes.
# Usage: scripts/literal_file_codes.sh [root]   (prints each place, then the count)
set -euo pipefail
cd "${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
git grep -nE '\b(FileType|FileFormat|SaveFormat|ImageFormat|format)\s*(==|!=|=)\s*[1-9][0-9]*\b|case (4118|8196|8214|8222)\b' \
  -- '*.cpp' '*.h' ':!io/' ':!tests/' ':!bench/' | tee /dev/stderr | wc -l

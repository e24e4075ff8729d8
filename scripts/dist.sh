#!/usr/bin/env bash
# Release packages in dist/: the Debian package of tarnmoss-cli, made by CPack from the optimised
# native build, and a zip of both Windows programs for x86_64 and i686 with the README, the
# user's guide and its pictures, and the license: a Windows user has no other copy of them. The
# Windows programs are those of the win64 and win32 builds (make build), stripped.
# SHA256SUMS beside them lists both packages' checksums, for sha256sum -c.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/native-release/build.ninja ] || cmake --preset native-release >/dev/null
cmake --build --preset native-release --target tarnmoss-cli package_documents
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native-release/CMakeCache.txt)
[ -n "$version" ] || { echo "dist: no project version in build/native-release" >&2; exit 1; }

rm -rf dist
mkdir dist
rm -rf build/native-release/package
(cd build/native-release && cpack -G DEB -B "$PWD/package" >/dev/null)
mv build/native-release/package/tarnmoss-cli_"$version"_*.deb dist/

# shellcheck source=scratch.sh
source scripts/scratch.sh
make_scratch stage
top=tarnmoss-$version
for target in x86_64:win64 i686:win32; do
  arch=${target%:*} preset=${target#*:}
  mkdir -p "$stage/$top/$arch"
  for program in Tarnmoss.exe tarnmoss-cli.exe; do
    "$arch-w64-mingw32-strip" -o "$stage/$top/$arch/$program" "build/$preset/$program"
  done
done
cp README.md LICENSE "$stage/$top/"
mkdir "$stage/$top/docs"
cp docs/user-guide.md docs/*.png "$stage/$top/docs/"
(cd "$stage" && zip -qrX - "$top") >"dist/$top-windows.zip"
(cd dist && sha256sum -- *.deb *.zip >SHA256SUMS)
ls -l dist

#!/usr/bin/env bash
# The release packages in dist/ as a user gets them. SHA256SUMS must verify both. The Debian
# package must pass lintian with no error or warning; it is unpacked, its program and manual
# page run, its changelog and copyright file read as Debian's tools read them, and its bash
# completion loaded as bash-completion loads it. The Windows zip is unpacked, its documents'
# pictures and links followed, and each program's version resource and manifest read back as
# Windows reads them. Every version shown must be the one set in CMakeLists.txt's project().
# Usage: dist_test.sh DIST WINEPREFIX RESOURCE_PROBE_EXE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$1 prefix=$2 probe=$3

# shellcheck source=../support/checks.sh
source "$root/tests/support/checks.sh"

version=$(sed -n 's/^project(Tarnmoss VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
# The version resource holds four numbers; its texts write them "1, 0, 0, 2".
IFS=. read -ra numbers <<<"$version"
while [ ${#numbers[@]} -lt 4 ]; do numbers+=(0); done
four_numbers=$(IFS=.; echo "${numbers[*]}")
resource_text=${four_numbers//./, }

# --- The checksums ---------------------------------------------------------------------------
deb_name=tarnmoss-cli_${version}_$(dpkg --print-architecture).deb
zip_name=tarnmoss-$version-windows.zip
sorted_names() { LC_ALL=C sort | paste -sd ' '; }
listed=$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | sorted_names)
[ "$listed" = "$(printf '%s\n' "$deb_name" "$zip_name" | sorted_names)" ] ||
  fail "SHA256SUMS lists: $listed"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) >"$work/sums.out" 2>&1 ||
  fail "sha256sum -c SHA256SUMS: $(cat "$work/sums.out")"
present=$(find "$dist" -mindepth 1 -printf '%P\n' | sorted_names)
[ "$present" = "$(printf '%s\n' SHA256SUMS "$deb_name" "$zip_name" | sorted_names)" ] ||
  fail "dist holds: $present"

# --- The Debian package ---------------------------------------------------------------------
deb=$dist/$deb_name
# Informational tags may stay; the exit status is lintian's own failure, not its verdict.
if lintian --fail-on none "$deb" >"$work/lintian.out" 2>"$work/lintian.err"; then
  if grep '^[EW]: ' "$work/lintian.out" >"$work/lintian.tags"; then
    fail "lintian:"$'\n'"$(cat "$work/lintian.tags")"
  fi
else
  fail "lintian exited $?: $(cat "$work/lintian.err")"
fi

dpkg-deb -x "$deb" "$work/deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarnmoss-cli ] || fail "$deb: wrong package name"
deb_version=$(dpkg-deb -f "$deb" Version)
[ "$deb_version" = "$version" ] || fail "$deb: version $deb_version"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "$deb: the C library is not a dependency"
maintainer=$(dpkg-deb -f "$deb" Maintainer)

doc=$work/deb/usr/share/doc/tarnmoss-cli
# The changelog of a native package: its latest entry is this version, by the maintainer.
zcat "$doc/changelog.gz" >"$work/changelog"
while IFS='|' read -r field expected; do
  actual=$(dpkg-parsechangelog -l "$work/changelog" -S "$field" 2>"$work/changelog.err")
  [ "$actual" = "$expected" ] || fail "changelog: $field is '$actual', expected '$expected'"
  [ ! -s "$work/changelog.err" ] || fail "changelog: $(cat "$work/changelog.err")"
done <<TABLE
Source|tarnmoss-cli
Version|$version
Maintainer|$maintainer
TABLE

# The copyright file in Debian's machine-readable format: a header paragraph, then one for every
# file, with the copyright line and the text of LICENSE.
copyright=$doc/copyright
[ "$(head -n1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright: the first line is not the machine-readable format's"
files_paragraph=$(awk -v RS= 'index($0, "Files: *\n") == 1 { print; exit }' "$copyright")
field() { sed -n "s/^$1: //p" <<<"$files_paragraph"; }
[ "$(field Copyright)" = "$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")" ] ||
  fail "copyright: the Copyright field is '$(field Copyright)'"
[ "$(field License)" = Expat ] || fail "copyright: the License field is '$(field License)'"
license_text=$(sed -n '/^License: /,$p' <<<"$files_paragraph" | sed '1d; s/^ //; s/^\.$//')
[ "$license_text" = "$(sed '1,/^Copyright (c) /d' "$root/LICENSE" | sed '1{/^$/d}')" ] ||
  fail "copyright: the license text is not LICENSE's"

# bash-completion finds the completion in the package's tree, and it is the one tested.
completion=$work/deb/usr/share/bash-completion/completions/tarnmoss-cli
cmp -s "$completion" "$root/packaging/tarnmoss-cli.bash" ||
  fail "the package's bash completion is not packaging/tarnmoss-cli.bash"
loaded=$(XDG_DATA_DIRS=$work/deb/usr/share BASH_COMPLETION_USER_DIR=$work/no-user-completions \
  bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion &&
    __load_completion tarnmoss-cli && complete -p tarnmoss-cli' 2>&1) ||
  fail "bash-completion does not load a completion for tarnmoss-cli: $loaded"

cli=$work/deb/usr/bin/tarnmoss-cli
shown=$("$cli" --version) || fail "tarnmoss-cli --version exited $?"
[ "$shown" = "tarnmoss-cli $version" ] || fail "tarnmoss-cli --version shows '$shown'"

page=$work/deb/usr/share/man/man1/tarnmoss-cli.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/page.err" ||
  fail "man -l exited $?"
[ ! -s "$work/page.err" ] || fail "man -l warns: $(cat "$work/page.err")"
grep -q "^Tarnmoss $version  " "$work/page.txt" || fail "the manual page's footer lacks the version"

# Every command and option the help names has an entry of its own in its section of the page.
section() { sed -n "/^$1\$/,/^[A-Z]/p" "$work/page.txt"; }
help=$("$cli" --help)
for command in $(sed -n 's/^ *tarnmoss-cli \([a-z][a-z-]*\).*/\1/p' <<<"$help"); do
  section COMMANDS | grep -q "^       $command\( \|\$\)" ||
    fail "the manual page has no entry for the command '$command'"
done
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  section OPTIONS | grep -q -- "^       $option\( \|\$\)" ||
    fail "the manual page has no entry for the option '$option'"
done

# --- The Windows zip ------------------------------------------------------------------------
top=tarnmoss-$version
zip=$dist/$zip_name
# The programs, the license and the documents a Windows user reads, with their pictures (checked
# below).
expected_entries="$top/LICENSE
$top/README.md
$top/docs/user-guide.md
$top/i686/Tarnmoss.exe
$top/i686/tarnmoss-cli.exe
$top/x86_64/Tarnmoss.exe
$top/x86_64/tarnmoss-cli.exe"
entries=$(unzip -Z1 "$zip" | grep -v '/$' | grep -v "^$top/docs/[^/]*\.png\$" | LC_ALL=C sort)
[ "$entries" = "$expected_entries" ] || fail "the zip holds:"$'\n'"$entries"
unzip -q "$zip" -d "$work/zip"
shipped=$work/zip/$top
for file in README.md LICENSE docs/user-guide.md; do
  cmp -s "$shipped/$file" "$root/$file" ||
    fail "the zip's $file differs from the repository's"
done

# Every picture the documents show is in the zip, and every picture in the zip is shown. Every
# link of the user's guide leads into the zip; one of the README that leads out of it (to a
# developer's document) leads to a file of the repository.
: >"$work/shown"
for document in README.md docs/user-guide.md; do
  folder=$(dirname "$document")
  while read -r what target; do
    # An anchor in the same document, or a page elsewhere.
    [ -n "$target" ] && [[ $target != *://* ]] || continue
    path=$(realpath -m --relative-to="$shipped" "$shipped/$folder/$target")
    if [ "$what" = picture ]; then
      echo "$path" >>"$work/shown"
      [ -f "$shipped/$path" ] || fail "$document shows $target, which the zip lacks"
    elif [ ! -e "$shipped/$path" ]; then
      [ "$document" = README.md ] && [ -e "$root/$path" ] ||
        fail "$document links to $target, which the zip lacks"
    fi
  done < <(grep -o '!\?\[[^]]*\]([^)]*)' "$shipped/$document" |
    sed 's/^!\[[^]]*\](\([^)#]*\).*/picture \1/; s/^\[[^]]*\](\([^)#]*\).*/link \1/')
done
for picture in "$shipped"/docs/*.png; do
  grep -qxF "docs/${picture##*/}" "$work/shown" ||
    fail "the zip holds docs/${picture##*/}, which no document shows"
done

wine_run() { "$root/scripts/wine-run" "$prefix" "$@"; }
host_path() { printf 'Z:%s' "${1//\//\\}"; }

# An XPath from the manifest's root, one step per NAME NAMESPACE pair: the loader ignores an
# element in another namespace, so the test does too.
manifest_path() {
  local path=
  while [ $# -gt 0 ]; do
    path+="/*[local-name()='$1' and namespace-uri()='$2']"
    shift 2
  done
  printf '%s' "$path"
}
manifest_query() { xmllint --xpath "$1" "$work/manifest.xml" 2>/dev/null; }
asm1=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compatibility=urn:schemas-microsoft-com:compatibility.v1
long_paths=$(manifest_path assembly $asm1 application $asm3 windowsSettings $asm3 \
  longPathAware http://schemas.microsoft.com/SMI/2016/WindowsSettings)
dpi_aware=$(manifest_path assembly $asm1 application $asm3 windowsSettings $asm3 \
  dpiAware http://schemas.microsoft.com/SMI/2005/WindowsSettings)
dpi_awareness=$(manifest_path assembly $asm1 application $asm3 windowsSettings $asm3 \
  dpiAwareness http://schemas.microsoft.com/SMI/2016/WindowsSettings)
supported_os=$(manifest_path assembly $asm1 compatibility $compatibility \
  application $compatibility supportedOS $compatibility)/@Id
execution_level=$(manifest_path assembly $asm1 trustInfo $asm3 security $asm3 \
  requestedPrivileges $asm3 requestedExecutionLevel $asm3)/@level
common_controls=$(manifest_path assembly $asm1 dependency $asm1 dependentAssembly $asm1 \
  assemblyIdentity $asm1)"[@name='Microsoft.Windows.Common-Controls']/@version"
# Windows 7, 8, 8.1, 10 and 11, sorted.
expected_os="{1f676c76-80e1-4239-95bb-83d0f6d0da78}
{35138b9a-5d96-4fbd-8e2d-a2440225f93a}
{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}
{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

resource() { sed -n "s/^$1: //p" "$work/resources.txt"; }

check_manifest() {
  local exe=$1
  if ! xmllint --noout "$work/manifest.xml" 2>/dev/null; then
    fail "$exe: the manifest is not well-formed XML"
    return
  fi
  [ "$(manifest_query "string($long_paths)")" = true ] || fail "$exe: longPathAware is not true"
  local ids
  ids=$(manifest_query "$supported_os" | grep -o '{[^}]*}' | tr 'A-F' 'a-f' | LC_ALL=C sort)
  [ "$ids" = "$expected_os" ] || fail "$exe: supportedOS ids are"$'\n'"$ids"
  # Per-monitor v2 where the system has it, the system DPI before.
  [ "$(manifest_query "string($dpi_awareness)")" = "PerMonitorV2, System" ] ||
    fail "$exe: dpiAwareness is not \"PerMonitorV2, System\""
  [ "$(manifest_query "string($dpi_aware)")" = true ] || fail "$exe: dpiAware is not true"
  [ "$(manifest_query "string($execution_level)")" = asInvoker ] ||
    fail "$exe: the requested execution level is not asInvoker"
  # The wizard's controls in the system's visual style; the command line needs no window library.
  local controls expected_controls=
  [ "${exe##*/}" != Tarnmoss.exe ] || expected_controls=6.0.0.0
  controls=$(manifest_query "string($common_controls)")
  [ "$controls" = "$expected_controls" ] ||
    fail "$exe: depends on Common Controls '$controls', expected '$expected_controls'"
}

for arch_bits in x86_64:64-bit i686:32-bit; do
  arch=${arch_bits%:*} bits=${arch_bits#*:}
  for program in Tarnmoss.exe tarnmoss-cli.exe; do
    exe=$arch/$program
    if ! wine_run "$probe" "$(host_path "$work/zip/$top/$exe")" >"$work/probe.out" \
        2>"$work/probe.err"; then
      fail "$exe: $(cat "$work/probe.err")"
      continue
    fi
    sed -n '/^manifest:$/q;p' "$work/probe.out" >"$work/resources.txt"
    sed '1,/^manifest:$/d' "$work/probe.out" >"$work/manifest.xml"
    original_name=$(resource OriginalFilename)
    while IFS='|' read -r name expected; do
      actual=$(resource "$name")
      [ "$actual" = "$expected" ] || fail "$exe: $name is '$actual', expected '$expected'"
    done <<TABLE
binary type|$bits
file version|$four_numbers
product version|$four_numbers
FileVersion|$resource_text
ProductVersion|$resource_text
manifest resources|1
TABLE
    # The name the file was built under, whatever its case.
    [ "${original_name,,}" = "${program,,}" ] || fail "$exe: OriginalFilename is '$original_name'"
    check_manifest "$exe"
  done
done

shown=$(wine_run "$work/zip/$top/x86_64/tarnmoss-cli.exe" --version | tr -d '\r') ||
  fail "x86_64/tarnmoss-cli.exe --version exited $?"
[ "$shown" = "tarnmoss-cli $version" ] || fail "x86_64/tarnmoss-cli.exe --version shows '$shown'"

finish dist

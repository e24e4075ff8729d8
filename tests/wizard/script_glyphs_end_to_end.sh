#!/usr/bin/env bash
# Tarnmoss.exe from outside: folder names in Cyrillic, Greek and CJK typed into the folder box are
# drawn as tall as Latin ones and as themselves (two different CJK names differ on the screen,
# where missing glyphs would be the same boxes). The names are real folders of the scratch tree.
# Usage: script_glyphs_end_to_end.sh TARNMOSS_EXE WINDOW_PROBE_EXE WINE_PREFIX SCREENSHOT_DIR
set -euo pipefail
exe=$1 probe_exe=$2 prefix=$3 shots=$4
# shellcheck source=../../scripts/outside_driver.sh
source "$(dirname "$0")/../../scripts/outside_driver.sh"

folder_box=$kFolderBox browse=$IDC_BROWSE
latin=Hannibal cyrillic=Ганнибал greek=Αννίβας cjk=項目数据 other_cjk=文件夹名
make_scratch work tarnmoss-glyphs
for name in "$latin" "$cyrillic" "$greek" "$cjk" "$other_cjk"; do mkdir "$work/$name"; done

start_tarnmoss
xdotool windowfocus --sync "$(find_window Tarnmoss)"
# The ink of the folder box's text once the name is typed and the focus has gone on (no caret):
# "WIDTHxHEIGHT+X+Y" of its dark pixels, and the picture in SCREENSHOT_DIR/NAME.png.
ink() {  # NAME
  local xy x y shot=$shots/glyphs-$1.png
  type_into $folder_box "$1"
  xdotool key Tab
  poll 10 focus_is $browse || die "Tab did not leave the folder box"
  xy=$(probe center Tarnmoss $folder_box)
  x=${xy% *} y=${xy#* }
  mkdir -p "$shots"
  # Inside the box's border: 394 x 16 pixels around its middle.
  import -window root -crop "394x16+$((x - 197))+$((y - 8))" +repage "$shot"
  convert "$shot" -colorspace Gray -threshold 50% -format %@ info:
}
height() { local box=${1%%+*}; echo "${box#*x}"; }

latin_ink=$(ink "$latin")
cyrillic_ink=$(ink "$cyrillic")
greek_ink=$(ink "$greek")
cjk_ink=$(ink "$cjk")
other_cjk_ink=$(ink "$other_cjk")
echo "ink boxes: Latin $latin_ink, Cyrillic $cyrillic_ink, Greek $greek_ink," \
  "CJK $cjk_ink and $other_cjk_ink"
latin_height=$(height "$latin_ink")
[ "$latin_height" -ge 6 ] || die "the Latin name is $latin_height pixels tall"
for script in cyrillic greek cjk; do
  ink_box=${script}_ink
  script_height=$(height "${!ink_box}")
  # A fallback squeezed into the Latin font's size draws about two thirds as tall.
  [ $((script_height * 10)) -ge $((latin_height * 9)) ] ||
    die "the $script name is $script_height pixels tall, the Latin one $latin_height"
done
compare -metric AE "$shots/glyphs-$cjk.png" "$shots/glyphs-$other_cjk.png" null: 2>/dev/null &&
  die "two different CJK names look the same: missing glyphs"
quit_tarnmoss
echo "Cyrillic and CJK names show as tall as Latin ones"

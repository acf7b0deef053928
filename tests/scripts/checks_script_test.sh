#!/usr/bin/env bash
# ChecksScriptTest: scripts/checks.sh passes on the tree as it is and fails, naming the file, on an
# include planted in a copy of the tree that runs the wrong way (or reaches Qt or the database
# library where it may not), on a Qt name in a kit header outside the kit's Qt folders, on an arrow of the code map that cmake/layers.txt does not share, and
# on a planted file that is not in the one format. Each planted fault runs only the check it is for.
set -uo pipefail
source_dir=${1:?usage: checks_script_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/cmake" "$work/docs"
for folder in src tools tests standins bench fuzz resources; do cp -r "$source_dir/$folder" "$work/"; done
cp "$source_dir/.clang-format" "$work/"
cp "$source_dir/docs/ARCHITECTURE.md" "$work/docs/"
cp "$source_dir/scripts/checks.sh" "$work/scripts/"
cp "$source_dir/cmake/layers.txt" "$work/cmake/"

failures=0
if ! out=$("$work/scripts/checks.sh" 2>&1); then
  echo "FAIL: checks.sh fails on the tree as it is:"; echo "$out"; failures=1
fi

# folder that gets the planted file | the line planted | must the check fail?
cases=(
  'kit|#include "ui/MainViewController.h"|fail'
  'kit|#include "kit/ui/View.h"|fail'
  'kit/ui|#include "net/NetworkUtils.h"|fail'
  'model|#include "store/DiskCache.h"|fail'
  'model|#include "net/NetworkUtils.h"|fail'
  'model|#include "ui/MainViewController.h"|fail'
  'store|#include "net/NetworkUtils.h"|fail'
  'store|#include "ui/MainViewController.h"|fail'
  'store|#include "kit/ui/View.h"|fail'
  'net|#include "ui/MainViewController.h"|fail'
  'net|#include "share/ShareInfoDao.h"|fail'
  'ui|#include "screens/RecipeScreen.h"|fail'
  'ui|#include "app/AppDelegate.h"|fail'
  'screens|#include "app/AppDelegate.h"|fail'
  'share|#include "screens/RecipeScreen.h"|fail'
  'share|#include "app/AppDelegate.h"|fail'
  'speech/engine|#include "kit/Log.h"|fail'
  'speech/engine|#include "speech/frontend/Recognizer.h"|fail'
  'speech/frontend|#include "screens/SearchScreen.h"|fail'
  'ui|#include <QString>|fail'
  'kit/modules|class QWidget;|fail'
  'kit/ui|QString title() const;|fail'
  'kit|void press(Qt::Key key);|fail'
  'kit/web|using Bytes = qint64;|fail'
  'kit/qt|class QWidget;|pass'
  'kit/qt/ui|QWidget* host();|pass'
  'kit/modules|// a QWidget on both sides|pass'
  'net|#include <SQLiteCpp/Statement.h>|fail'
  'app|#include <SQLiteCpp/Database.h>|fail'
  'community|#include "kit/Log.h"|fail'
  'screens|#include "ui/MainViewController.h"|pass'
  'share|#include "ui/MainViewController.h"|pass'
  'partners/sina|#include "share/ShareInfoDao.h"|pass'
  'speech/frontend|#include "speech/engine/msc_api.h"|pass'
  'app|#include "screens/RecipeScreen.h"|pass'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r folder line expect <<<"$entry"
  planted="$work/src/$folder/Planted.h"
  existed=0; [ -d "$work/src/$folder" ] && existed=1
  mkdir -p "$work/src/$folder"
  printf '#pragma once\n%s\n' "$line" >"$planted"
  out=$("$work/scripts/checks.sh" layers 2>&1); rc=$?
  rm -f "$planted"
  [ $existed = 1 ] || rmdir "$work/src/$folder"
  if [ "$expect" = fail ] && { [ $rc = 0 ] || ! grep -q "src/$folder/Planted.h" <<<"$out"; }; then
    echo "FAIL: src/$folder: '$line' was not reported (exit $rc):"; echo "$out"; failures=1
  elif [ "$expect" = pass ] && [ $rc != 0 ]; then
    echo "FAIL: src/$folder: '$line' was refused:"; echo "$out"; failures=1
  fi
done
# An arrow planted in the code map, and one taken out of it, that cmake/layers.txt does not share.
map="$work/docs/ARCHITECTURE.md"
cp "$map" "$map.orig"
for edit in 's/^model             -> kit$/model             -> store, kit/' 's/^net               -> store, model, kit$/net               -> model, kit/'; do
  sed -i "$edit" "$map"
  if cmp -s "$map" "$map.orig"; then
    echo "FAIL: the map's arrow block has no line for '$edit'"; failures=1
  elif out=$("$work/scripts/checks.sh" map 2>&1) || ! grep -q "code map's arrows" <<<"$out"; then
    echo "FAIL: '$edit' in the code map was not reported:"; echo "$out"; failures=1
  fi
  cp "$map.orig" "$map"
done

# A file in the one format passes; one that is not fails, named, wherever it lies.
printf 'int twice(int n) { return 2 * n; }\n' >"$work/tests/Formatted.cpp"
if ! out=$("$work/scripts/checks.sh" format 2>&1); then
  echo "FAIL: a formatted file was refused:"; echo "$out"; failures=1
fi
rm "$work/tests/Formatted.cpp"
for folder in src/model tests bench; do
  printf 'int  twice( int n ){\nreturn 2*n;}\n' >"$work/$folder/Unformatted.cpp"
  if out=$("$work/scripts/checks.sh" format 2>&1) || ! grep -q "$folder/Unformatted.cpp" <<<"$out"; then
    echo "FAIL: an unformatted file in $folder was not reported:"; echo "$out"; failures=1
  fi
  rm "$work/$folder/Unformatted.cpp"
done

[ $failures = 0 ] && echo "checks.sh: ${#cases[@]} planted lines, two map arrows and the format judged as expected"
exit $failures

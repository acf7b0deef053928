#!/usr/bin/env bash
# Source checks that the compiler cannot make: which folder may include which, banned calls, the
# code map's arrows, and the one format. With no arguments every check runs; otherwise those named
# (layers, calls, map, format), as the script's own test does to judge one planted fault quickly.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

check_layers() {
  # Includes run one way: a file of src/ includes only the folders cmake/layers.txt allows its folder.
  # A file belongs to the longest listed folder that holds it; so does an included "folder/File.h".
  if wrong=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
        '^\s*#\s*include\s*"' src | awk -v rules=cmake/layers.txt '
      function layer(folder,   best, l) {
        best = ""
        for (l in uses) if ((folder == l || index(folder, l "/") == 1) && length(l) > length(best)) best = l
        return best
      }
      function dirname(path) { sub(/\/[^\/]*$/, "", path); return path }
      BEGIN {
        while ((getline line < rules) > 0) {
          sub(/#.*/, "", line); gsub(/^[ \t]+|[ \t]+$/, "", line)
          if (line == "") continue
          n = split(line, word, /[ \t]+/)
          uses[word[1]] = " "
          for (i = 2; i <= n; ++i) uses[word[1]] = uses[word[1]] word[i] " "
          split(word[1], part, "/"); top[part[1]] = 1
        }
      }
      {
        colon = index($0, ":"); file = substr($0, 1, colon - 1)
        folder = dirname(substr(file, 5))
        from = layer(folder)
        if (from == "") { if (!(folder in told)) print file ": src/" folder " has no line in cmake/layers.txt"; told[folder] = 1; next }
        included = $0; sub(/^[^"]*"/, "", included); sub(/".*$/, "", included)
        if (index(included, "/") == 0) next  # a file beside it
        split(included, part, "/")
        if (!(part[1] in top)) next  # not one of our folders
        to = layer(dirname(included))
        if (to == from || index(uses[from], " * ") || index(uses[from], " " to " ")) next
        print $0 "   (" from " may not include " (to == "" ? dirname(included) : to) ")"
      }'); [ -n "$wrong" ]; then
    echo "include running the wrong way (see cmake/layers.txt):"; echo "$wrong"; status=1
  fi
  # SQL lives in store modules: src/store and a subsystem's store files (named ...Dao, ...Database or
  # ...Store, as src/share/ShareInfoDao). Nothing else reaches the database library.
  if leaks=$(grep -rnE --include='*.h' --include='*.cpp' '^\s*#\s*include\s*[<"]SQLiteCpp/' src \
        | grep -vE '^src/store/|^src/[^:]*(Dao|Database|Store)\.(h|cpp):'); then
    echo "database library used outside a store module:"; echo "$leaks"; status=1
  fi
  # Kit headers outside src/kit/qt must not include Qt: app code never sees Qt types.
  if leaks=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]+|qt[a-z]*/)' src/kit --include='*.h' --include='*.hpp' \
        | grep -v '^src/kit/qt/'); then
    echo "Qt header included by a kit header outside src/kit/qt:"; echo "$leaks"; status=1
  fi
  # Nor name a Qt type without including it (a forward declaration, a Q-prefixed class, a Qt macro,
  # namespace or integer type). Comments may name Qt: only code counts.
  if leaks=$(find src/kit \( -name '*.h' -o -name '*.hpp' \) -not -path 'src/kit/qt/*' -print0 | sort -z \
        | xargs -0 -r awk '
      { code = $0; sub(/\/\/.*/, "", code) }
      code ~ /(^|[^A-Za-z0-9_])((Q[A-Z][A-Za-z0-9_]*|Q_[A-Z_]+|q(u?int(8|16|32|64)|real|sizetype))([^A-Za-z0-9_]|$)|Qt::)/ {
        print FILENAME ":" FNR ":" $0
      }'); [ -n "$leaks" ]; then
    echo "Qt name in a kit header outside src/kit/qt:"; echo "$leaks"; status=1
  fi
  # Nothing outside src/kit includes Qt.
  if leaks=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Z][A-Za-z]+|qt[a-z]*/)' src --include='*.h' --include='*.cpp' \
        | grep -v '^src/kit/'); then
    echo "Qt header included outside src/kit:"; echo "$leaks"; status=1
  fi
}

check_calls() {
  # The speech engine uses bounded string and number routines only.
  if [ -d src/speech/engine ]; then
    if banned=$(grep -rnwE '(strcpy|strcat|sprintf|vsprintf|atoi|strtok|gets)\s*\(' src/speech/engine); then
      echo "banned function in the speech engine:"; echo "$banned"; status=1
    fi
  fi
}

check_map() {
  # The code map's arrow block says what cmake/layers.txt says: the same folders, each with the same
  # uses in any order, so the map cannot drift from the rules the build enforces.
  map_arrows() {
    awk '/<!-- arrows/ { inblock = 1; next }
         inblock && /^```/ { if (++fences == 2) exit; next }
         inblock && fences == 1 {
           if ($0 ~ /->/) { if (cur != "") print cur; cur = $0 } else cur = cur " " $0
         }
         END { if (cur != "") print cur }' docs/ARCHITECTURE.md | sed -E 's/->/ /; s/,/ /g'
  }
  arrow_pairs() {  # "folder" and "folder -> use", a line each, sorted
    sed -E 's/#.*//' | awk 'NF { print $1; for (i = 2; i <= NF; ++i) print $1 " -> " $i }' | sort
  }
  if ! drift=$(diff <(map_arrows | arrow_pairs) <(arrow_pairs <cmake/layers.txt)); then
    echo "the code map's arrows (docs/ARCHITECTURE.md: <) differ from cmake/layers.txt (>):"
    echo "$drift"; status=1
  fi
}

check_format() {
  # Every C and C++ file is as clang-format leaves it (.clang-format at the top; Debian's
  # clang-format 14, which scripts/deps.sh installs). `clang-format -i FILE` mends a file it names.
  if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing (scripts/deps.sh installs it)"; status=1; return
  fi
  local unformatted
  unformatted=$(find src tools tests standins bench fuzz resources -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
      2>/dev/null | xargs -r -n 50 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 |
    sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u || true)
  if [ -n "$unformatted" ]; then
    echo "not in the one format (clang-format -i FILE mends it):"; echo "$unformatted"; status=1
  fi
}

all_checks=(layers calls map format)
for check in "${@:-${all_checks[@]}}"; do
  case "$check" in
    layers | calls | map | format) "check_$check" ;;
    *) echo "unknown check: $check (the checks: ${all_checks[*]})"; exit 2 ;;
  esac
done
exit $status

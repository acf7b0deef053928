#!/usr/bin/env bash
# Source checks that the compiler cannot make: layering and banned calls.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Kit headers outside src/kit/qt must not include Qt: app code never sees Qt types.
if leaks=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]+|qt[a-z]*/)' src/kit --include='*.h' --include='*.hpp' \
      | grep -v '^src/kit/qt/'); then
  echo "Qt header included by a kit header outside src/kit/qt:"; echo "$leaks"; status=1
fi
# Nothing outside src/kit includes Qt.
if leaks=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Z][A-Za-z]+|qt[a-z]*/)' src --include='*.h' --include='*.cpp' \
      | grep -v '^src/kit/'); then
  echo "Qt header included outside src/kit:"; echo "$leaks"; status=1
fi
# The speech engine uses bounded string and number routines only.
if [ -d src/speech/engine ]; then
  if banned=$(grep -rnwE '(strcpy|strcat|sprintf|vsprintf|atoi|strtok|gets)\s*\(' src/speech/engine); then
    echo "banned function in the speech engine:"; echo "$banned"; status=1
  fi
fi
exit $status

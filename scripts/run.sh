#!/usr/bin/env bash
# Builds an optimised Lumora in build/release, starts the recipe-service stand-in with its sample data
# on loopback (the ports the default settings name) and opens the app in a window.
# With no display, or with --headless, the app runs offscreen instead and a tour of its screens is
# written as PNG files to out/ (guide.png, update-alert.png, home.png, detail.png, steps.png,
# favourites.png, shopping-list.png, category.png, author.png, shake.png, more.png, search.png, results.png,
# share-chooser.png, signup.png).
# Other arguments go to the app (--tall, --tablet). Safe to run again: a stand-in already serving
# those ports is reused, and one started here stops when the app or the tour ends.
set -euo pipefail
cd "$(dirname "$0")/.."

WIFI_PORT=${LUMORA_STANDIN_PORT:-8780}
WWAN_PORT=${LUMORA_STANDIN_WWAN_PORT:-8781}
RECOMMENDED="/rireze/mtmpfile/API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10"

headless=0
app_args=()
for arg in "$@"; do
  if [ "$arg" = "--headless" ]; then headless=1; else app_args+=("$arg"); fi
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi

scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_SANITIZE=OFF -DLUMORA_WERROR=OFF -DBUILD_TESTING=OFF -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/release -j "${LUMORA_JOBS:-$(nproc)}"

answers() {  # whether a recipe stand-in answers the recommended list on this port with result 0000
  timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$1"' || exit 1
    printf "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n" "$0" "$1" >&3
    cat <&3' "$RECOMMENDED" "$1" 2>/dev/null | grep -q '<result>0000</result>'
}

standin=""
tour_home=""
cleanup() {
  if [ -n "$standin" ]; then kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true; fi
  if [ -n "$tour_home" ]; then rm -rf "$tour_home"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if answers "$WIFI_PORT"; then
  echo "recipe stand-in already serving on http://127.0.0.1:$WIFI_PORT (mobile data: $WWAN_PORT)"
else
  build/release/standins/lumora-standin --port "$WIFI_PORT" --wwan-port "$WWAN_PORT" &
  standin=$!
  for _ in $(seq 1 50); do
    answers "$WIFI_PORT" && break
    kill -0 "$standin" 2>/dev/null || { echo "the stand-in did not start" >&2; exit 1; }
    sleep 0.2
  done
  answers "$WIFI_PORT" || { echo "the stand-in does not answer" >&2; exit 1; }
  echo "recipe stand-in: http://127.0.0.1:$WIFI_PORT (Wi-Fi host), http://127.0.0.1:$WWAN_PORT (mobile-data host)"
fi

export LUMORA_RECIPE_HOST_WIFI="127.0.0.1:$WIFI_PORT"
export LUMORA_RECIPE_HOST_WWAN="127.0.0.1:$WWAN_PORT"
# The More screen's rating row opens the stand-in's store page.
export LUMORA_APP_REVIEW_SITE="${LUMORA_APP_REVIEW_SITE:-http://127.0.0.1:$WIFI_PORT}"
# The community's hosts are served by the same stand-in.
export LUMORA_VANU_API_HOST="127.0.0.1:$WIFI_PORT"
export LUMORA_VANU_BLOG_HOST="127.0.0.1:$WIFI_PORT"

if [ "$headless" = 1 ]; then
  # A fresh home, so that the tour starts as a first launch does; no launch pause.
  tour_home=$(mktemp -d)
  mkdir -p out
  echo "no display: touring the app offscreen, screenshots in out/"
  LUMORA_HOME="$tour_home" QT_QPA_PLATFORM=offscreen LUMORA_APP_LAUNCH_HOLD_MS=0 \
    build/release/src/app/lumora-tour out
  # The tablet, landscape, on a fresh home of its own.
  rm -rf "$tour_home" && tour_home=$(mktemp -d)
  LUMORA_HOME="$tour_home" QT_QPA_PLATFORM=offscreen LUMORA_APP_LAUNCH_HOLD_MS=0 \
    build/release/src/app/lumora-tour --tablet out
else
  build/release/src/app/lumora "${app_args[@]}"
fi

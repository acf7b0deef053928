#!/usr/bin/env bash
# Builds an optimised Lumora in build/release and starts the recipe-service stand-in with its
# sample data on loopback (the ports the default settings name), then serves until Ctrl-C.
# Safe to run again: a stand-in already serving those ports is reused.
set -euo pipefail
cd "$(dirname "$0")/.."

WIFI_PORT=${LUMORA_STANDIN_PORT:-8780}
WWAN_PORT=${LUMORA_STANDIN_WWAN_PORT:-8781}
RECOMMENDED="/rireze/mtmpfile/API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10"

scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_SANITIZE=OFF -DLUMORA_WERROR=OFF -DBUILD_TESTING=OFF -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/release -j "${LUMORA_JOBS:-$(nproc)}"

answers() {  # whether a recipe stand-in answers the recommended list on this port with result 0000
  timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$1"' || exit 1
    printf "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n" "$0" "$1" >&3
    cat <&3' "$RECOMMENDED" "$1" 2>/dev/null | grep -q '<result>0000</result>'
}

if answers "$WIFI_PORT"; then
  echo "recipe stand-in already serving on http://127.0.0.1:$WIFI_PORT (mobile data: $WWAN_PORT)"
  echo "The Lumora app itself arrives with the start-up work; until then only the stand-in runs."
  exit 0
fi

build/release/standins/lumora-standin --port "$WIFI_PORT" --wwan-port "$WWAN_PORT" &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true' INT TERM EXIT

for _ in $(seq 1 50); do
  answers "$WIFI_PORT" && break
  kill -0 "$standin" 2>/dev/null || { echo "the stand-in did not start" >&2; exit 1; }
  sleep 0.2
done
answers "$WIFI_PORT" || { echo "the stand-in does not answer" >&2; exit 1; }

echo "recipe stand-in: http://127.0.0.1:$WIFI_PORT (Wi-Fi host), http://127.0.0.1:$WWAN_PORT (mobile-data host)"
echo "recommended list: http://127.0.0.1:$WIFI_PORT$RECOMMENDED (result 0000)"
echo "The Lumora app itself arrives with the start-up work; until then only the stand-in runs. Ctrl-C stops it."
wait "$standin"

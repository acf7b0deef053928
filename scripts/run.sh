#!/usr/bin/env bash
# Builds an optimised Lumora in build/release, starts on loopback every stand-in service the app talks
# to (the recipe service on its Wi-Fi and mobile-data hosts with the community, the speech service,
# Sina Weibo, Tencent Weibo, QQ Connect and Renren), points the app at each, prints the sample
# accounts to log in with, and opens the app in a window.
#
#   scripts/run.sh [--wav FILE[;FILE...]] [--tablet] [--tall]
#   scripts/run.sh --headless
#
# --wav FILE   voice search hears these WAV files (16 kHz mono), one per recording in turn, instead of
#              the microphone; the speech stand-in recognises the sample clips the build speaks into
#              build/release/speech-clips/ (红烧肉, 宫保鸡丁, 番茄炒蛋, 糖醋排骨).
# --headless   (also chosen when there is no display) tours the app instead, phone then tablet, and
#              writes a PNG of each screen to out/; the tour runs in a virtual X display (xvfb-run)
#              so that its pictures come from the paths a window takes (offscreen when Xvfb is missing).
# Other arguments go to the app (--tablet, --tall).
#
# Safe to run again: a stand-in already serving its port is reused, and whatever this script started
# stops when the app or the tour ends. Ports (LUMORA_STANDIN_*_PORT to change them): recipe 8780 (Wi-Fi)
# and 8781 (mobile data), speech 8782, Renren 8783, Tencent Weibo 8784, Sina Weibo 8785, QQ Connect 8786.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

WIFI_PORT=${LUMORA_STANDIN_PORT:-8780}
WWAN_PORT=${LUMORA_STANDIN_WWAN_PORT:-8781}
SPEECH_PORT=${LUMORA_STANDIN_SPEECH_PORT:-8782}
RENREN_PORT=${LUMORA_STANDIN_RENREN_PORT:-8783}
TENCENT_PORT=${LUMORA_STANDIN_TENCENT_PORT:-8784}
SINA_PORT=${LUMORA_STANDIN_SINA_PORT:-8785}
QQ_PORT=${LUMORA_STANDIN_QQ_PORT:-8786}
RECOMMENDED="/rireze/mtmpfile/API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10"

headless=0
wavs=""
app_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --wav)
      [ $# -ge 2 ] || { echo "run.sh: --wav needs a WAV file" >&2; exit 2; }
      wavs="$2"
      shift ;;
    *) app_args+=("$1") ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi
# The WAV files as absolute paths, each checked now rather than when the first recording starts.
if [ -n "$wavs" ]; then
  absolute=""
  IFS=';' read -ra files <<<"$wavs"
  for f in "${files[@]}"; do
    [ -f "$f" ] || { echo "run.sh: no WAV file $f" >&2; exit 2; }
    absolute+="${absolute:+;}$(realpath "$f")"
  done
  wavs=$absolute
fi

scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_SANITIZE=OFF -DLUMORA_WERROR=OFF -DBUILD_TESTING=OFF -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/release -j "${LUMORA_JOBS:-$(nproc)}"

# GET a path on a loopback port and print the body (nothing when nobody answers within 3 s).
fetch() {
  timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$1"' || exit 1
    printf "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n" "$0" "$1" >&3
    cat <&3' "$2" "$1" 2>/dev/null || true
}
# Whether the stand-in for a service answers on its port.
serving() {
  case "$1" in
    recipe) fetch "$WIFI_PORT" "$RECOMMENDED" | grep -q '<result>0000</result>' ;;
    speech) fetch "$SPEECH_PORT" /ServerList.txt | grep -q 'server-list' ;;
    renren) fetch "$RENREN_PORT" /standin/service | grep -qx 'renren' ;;
    tencent) fetch "$TENCENT_PORT" /standin/service | grep -qx 'tencent' ;;
    sina) fetch "$SINA_PORT" /standin/service | grep -qx 'sina' ;;
    qq) fetch "$QQ_PORT" /standin/service | grep -qx 'qq-connect' ;;
  esac
}

standin=""
tour_home=""
cleanup() {
  if [ -n "$standin" ]; then kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true; fi
  if [ -n "$tour_home" ]; then rm -rf "$tour_home"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One stand-in process serves every service not already served.
flags=()
missing=()
for service in recipe speech renren tencent sina qq; do
  if serving "$service"; then
    echo "reusing the $service stand-in already serving"
    continue
  fi
  missing+=("$service")
  case "$service" in
    recipe) flags+=(--port "$WIFI_PORT" --wwan-port "$WWAN_PORT") ;;
    speech) flags+=(--speech-port "$SPEECH_PORT") ;;
    renren) flags+=(--renren-port "$RENREN_PORT") ;;
    tencent) flags+=(--tencent-port "$TENCENT_PORT") ;;
    sina) flags+=(--sina-port "$SINA_PORT") ;;
    qq) flags+=(--qq-port "$QQ_PORT") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  build/release/standins/lumora-standin "${flags[@]}" >/dev/null &
  standin=$!
  for service in "${missing[@]}"; do
    for _ in $(seq 1 50); do
      serving "$service" && break
      kill -0 "$standin" 2>/dev/null || { echo "run.sh: the stand-ins did not start (is a port taken?)" >&2; exit 1; }
      sleep 0.2
    done
    serving "$service" || { echo "run.sh: the $service stand-in does not answer" >&2; exit 1; }
  done
fi

loopback=http://127.0.0.1
# The recipe service; the community's hosts and the More screen's rating page are on it too.
export LUMORA_RECIPE_HOST_WIFI="127.0.0.1:$WIFI_PORT"
export LUMORA_RECIPE_HOST_WWAN="127.0.0.1:$WWAN_PORT"
export LUMORA_VANU_API_HOST="127.0.0.1:$WIFI_PORT"
export LUMORA_VANU_BLOG_HOST="127.0.0.1:$WIFI_PORT"
export LUMORA_APP_REVIEW_SITE="${LUMORA_APP_REVIEW_SITE:-$loopback:$WIFI_PORT}"
# Voice search: recognition, the adverts, the network probe; the help page is the recipe stand-in's.
export LUMORA_SPEECH_SERVICE_URL="$loopback:$SPEECH_PORT/index.htm"
export LUMORA_SPEECH_ADVERT_SERVICE_URL="$loopback:$SPEECH_PORT/tcys.htm"
export LUMORA_SPEECH_PROBE_URL="$loopback:$SPEECH_PORT/ServerList.txt"
export LUMORA_SPEECH_HELP_HOST="$loopback:$WIFI_PORT"
# The partner networks.
export LUMORA_SINA_OPEN_PLATFORM_URL="$loopback:$SINA_PORT"
export LUMORA_TENCENTWEIBO_OPEN_HOST="$loopback:$TENCENT_PORT"
export LUMORA_TENCENTWEIBO_GEOCODE_HOST="$loopback:$TENCENT_PORT"
export LUMORA_QQCONNECT_OPEN_API_BASE_URL="$loopback:$QQ_PORT/"
export LUMORA_QQCONNECT_OAUTH_BASE_URL="$loopback:$QQ_PORT/oauth2.0/"
for host in STATISTICS REPORT POLICY STORY; do export "LUMORA_QQCONNECT_${host}_HOST=$loopback:$QQ_PORT"; done
for base in API OAUTH GRAPH; do export "LUMORA_RENREN_${base}_BASE_URL=$loopback:$RENREN_PORT"; done
# A second name for the same port, so that the widget's cookies differ from the API's.
export LUMORA_RENREN_WIDGET_BASE_URL="http://localhost:$RENREN_PORT"
if [ -n "$wavs" ]; then
  export LUMORA_AUDIO_INPUT=wav LUMORA_AUDIO_INPUT_WAVS="$wavs"
fi
# Chromium, under the web views, will not start sandboxed as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
  echo "running as root: the web engine's sandbox is turned off (it cannot run as root)"
fi

cat <<EOF
stand-ins on 127.0.0.1: recipe $WIFI_PORT (Wi-Fi) and $WWAN_PORT (mobile data), speech $SPEECH_PORT, Renren $RENREN_PORT,
  Tencent Weibo $TENCENT_PORT, Sina Weibo $SINA_PORT, QQ Connect $QQ_PORT (GET /standin/requests on a port lists what reached it)
sample accounts:
  community (登录/注册)     lumora-test / lumora-pass
  Sina Weibo               lumora-test / lumora-pass
  Tencent Weibo            lumora-test / lumora-pass
  QQ (QQ Zone)             lumora-test / lumora-pass
  Renren                   demo / demo123
voice search: say a recipe name, or: scripts/run.sh --wav build/release/speech-clips/hongshaorou.wav
EOF

if [ "$headless" = 1 ]; then
  # Each tour on a fresh home of its own, so that it starts as a first launch does; no launch pause.
  # The voice search hears a sample clip (there is no microphone).
  tour() {
    rm -rf "$tour_home" && tour_home=$(mktemp -d)
    local runner=(env QT_QPA_PLATFORM=offscreen)
    if command -v xvfb-run >/dev/null; then
      runner=(xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb)
    fi
    LUMORA_HOME="$tour_home" LUMORA_APP_LAUNCH_HOLD_MS=0 LUMORA_AUDIO_INPUT=wav \
      LUMORA_AUDIO_INPUT_WAVS="${wavs:-$root/build/release/speech-clips/hongshaorou.wav}" \
      "${runner[@]}" build/release/tools/tour/lumora-tour "$@"
  }
  mkdir -p out
  if command -v xvfb-run >/dev/null; then
    echo "touring the app in a virtual X display (Xvfb): screenshots in out/"
  else
    echo "touring the app offscreen (no xvfb-run: scripts/deps.sh installs it): screenshots in out/"
  fi
  tour out
  # The phone tour shared a recipe to the community: the recipe stand-in's request log shows it.
  if fetch "$WIFI_PORT" /standin/requests | grep -q 'weibo_post.php'; then
    echo "the tour's shared recipe reached the community stand-in (GET /standin/requests on port $WIFI_PORT)"
  else
    echo "run.sh: the tour's shared recipe did not reach the community stand-in" >&2
  fi
  # The tablet, landscape.
  tour --tablet out
else
  build/release/src/app/lumora "${app_args[@]}"
fi

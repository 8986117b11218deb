#!/usr/bin/env bash
# Installe les paquets Debian dont Suite a besoin pour se construire ; avec --tests, aussi ce
# qu'il faut pour la tester et la mesurer (GoogleTest, Chromium, modules npm des tests de navigateur).
# Idempotent : n'appelle apt-get que pour ce qui manque ; root ou sudo.
set -euo pipefail

RACINE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

TESTS=0
[ "${1:-}" = "--tests" ] && TESTS=1

PAQUETS=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-dev libsqlitecpp-dev libsqlite3-dev libsodium-dev libutf8proc-dev
  libkainjow-mustache-dev nlohmann-json3-dev libxlsxwriter-dev libhpdf-dev
  libspdlog-dev libfmt-dev
)
if [ "$TESTS" = 1 ]; then
  PAQUETS+=(
    libgtest-dev libgmock-dev libbenchmark-dev sqlite3 curl wrk hyperfine
    # Les tests de navigateur pilotent le Chromium de Debian : Playwright ne
    # peut pas télécharger son propre navigateur ici.
    chromium
  )
  # L'image de la machine fournit déjà Node ; on ne prend ceux de Debian que s'ils
  # manquent, pour ne pas entrer en conflit avec une installation existante.
  command -v node >/dev/null 2>&1 || PAQUETS+=(nodejs)
  command -v npm >/dev/null 2>&1 || PAQUETS+=(npm)
fi

manquants=()
for p in "${PAQUETS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done

if [ ${#manquants[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  echo "Installation : ${manquants[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# Dépendances npm des tests de navigateur : on ne réinstalle que si le verrou
# a changé depuis la dernière installation, pour garder le script rapide.
NAV="$RACINE/tests/navigateur"
if [ "$TESTS" = 1 ] && [ -f "$NAV/package-lock.json" ]; then
  if [ ! -d "$NAV/node_modules" ] || [ "$NAV/package-lock.json" -nt "$NAV/node_modules" ]; then
    npm ci --prefix "$NAV" --no-audit --no-fund
  fi
fi

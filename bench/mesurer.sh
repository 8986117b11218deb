#!/usr/bin/env bash
# Mesures du serveur vu de l'extérieur, comme un processus entier :
# temps de démarrage, mémoire résidente, débit sous charge. Rien n'est vérifié,
# les chiffres sont seulement affichés pour être comparés d'une version à l'autre.
# Usage : bench/mesurer.sh CHEMIN_VERS_SUITE
set -euo pipefail

BINAIRE=$(realpath "${1:?usage : bench/mesurer.sh CHEMIN_VERS_SUITE}")
ICI=$(cd "$(dirname "$0")" && pwd)
N=${N:-20}
DUREE=${DUREE:-5s}
TMP=$(mktemp -d)
PID=""

arreter() {
	[[ -z $PID ]] && return 0
	# SIGTERM pour laisser SQLite se refermer proprement, SIGKILL si le serveur traîne.
	kill "$PID" 2>/dev/null || true
	for _ in {1..60}; do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
	kill -9 "$PID" 2>/dev/null || true
	wait "$PID" 2>/dev/null || true
	PID=""
}
nettoyer() { arreter; rm -rf "$TMP"; }
trap nettoyer EXIT

mo() { awk -v c="$1" '$1 == c":" { printf "%.1f Mo", $2 / 1024 }' "/proc/$PID/status"; }

# wrk écrit ses latences avec une unité variable (us, ms, s) : tout ramener en ms.
en_ms() { awk -v v="$1" 'BEGIN { n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
	printf "%.2f", (u == "us") ? n / 1000 : (u == "s") ? n * 1000 : n }'; }

charger() { # $1 = chemin, $2 = libellé
	local sortie="$TMP/wrk.txt"
	wrk -t2 -c8 -d"$DUREE" --timeout 2s --latency "$URL$1" >"$sortie"
	local rps p50 p99
	rps=$(awk '/^Requests\/sec:/ { print $2 }' "$sortie")
	p50=$(awk '$1 == "50%" { print $2 }' "$sortie")
	p99=$(awk '$1 == "99%" { print $2 }' "$sortie")
	printf 'débit %s (wrk -t2 -c8 -d%s) : %.0f requêtes/s, latence p50 %s ms, p99 %s ms\n' \
		"$2" "$DUREE" "$rps" "$(en_ms "$p50")" "$(en_ms "$p99")"
	# Les erreurs de socket faussent le débit : mieux vaut les montrer que les taire.
	grep -E '^ *Socket errors' "$sortie" | sed 's/^ */  attention, wrk signale : /' || true
}

echo "Mesures de $BINAIRE"

# 1. Démarrage : chaque lancement est chronomètré par l'outil Python, bien plus fin que bash.
python3 "$ICI/chrono.py" demarrage "$BINAIRE" "$N"

# 2. Mémoire au repos, après quelques requêtes qui chargent les pages en mémoire.
PORT=$(python3 "$ICI/chrono.py" port)
URL="http://127.0.0.1:$PORT"
SUITE_DATA_DIR="$TMP/donnees" SUITE_PORT="$PORT" "$BINAIRE" >"$TMP/serveur.log" 2>&1 &
PID=$!
for _ in {1..500}; do curl -sf -o /dev/null "$URL/static/style.css" && break; sleep 0.01; done
curl -sf -o /dev/null "$URL/static/style.css"
# Une base installée : sans utilisateur, toute adresse renverrait vers l'installation.
sqlite3 "$TMP/donnees/suite.db" "INSERT INTO societe (id, raison_sociale) VALUES (1, 'Mesures');
  INSERT INTO utilisateurs (id, identifiant, nom_complet, mot_de_passe, role) VALUES ('u', 'admin', 'Admin', 'x', 'admin');"
[[ $(curl -s -o /dev/null -w '%{http_code}' "$URL/nexiste-pas") == 404 ]] || echo "attention : /nexiste-pas ne répond pas 404"
sleep 1
echo "mémoire au repos : VmRSS $(mo VmRSS), pic VmHWM $(mo VmHWM)"

# 3. Débit sur le même serveur, puis la mémoire qu'il garde après la charge.
charger /static/style.css "fichier statique /static/style.css (~18 Ko)"
charger /nexiste-pas "page 404 /nexiste-pas"
echo "mémoire après la charge : VmRSS $(mo VmRSS), pic VmHWM $(mo VmHWM)"

#!/usr/bin/env python3
"""Outils de mesure pour bench/mesurer.sh.

  chrono.py port                  -> affiche un port TCP libre au-dessus de 20000
  chrono.py demarrage BINAIRE N   -> chronomètre N démarrages (dossier vide puis déjà initialisé)
"""
import os
import random
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ATTENTE_MAX_S = 10.0  # au-delà, le serveur est considéré comme bloqué : on abandonne


def port_libre():
    # Tirage au hasard plutôt que le port 0 : la plage éphémère du noyau peut
    # descendre sous 20000 et croiser les ports des autres services.
    for _ in range(200):
        port = random.randint(20000, 60000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                pass
    raise SystemExit("aucun port libre trouvé")


def premiere_reponse(port, debut):
    # Requête brute sur socket : http.client ajouterait son propre coût à chaque essai.
    requete = f"GET /static/style.css HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode()
    while time.perf_counter() - debut < ATTENTE_MAX_S:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.sendall(requete)
                if s.recv(64).startswith(b"HTTP/1.1 200"):
                    return time.perf_counter() - debut
        except OSError:
            pass
        time.sleep(0.0005)  # boucle serrée, sans monopoliser un cœur contre le serveur
    raise SystemExit(f"pas de réponse sur le port {port} après {ATTENTE_MAX_S} s")


def arreter(proc):
    # Arrêt propre d'abord pour que SQLite referme la base ; SIGKILL seulement en dernier recours.
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def un_demarrage(binaire, dossier):
    port = port_libre()
    env = dict(os.environ, SUITE_DATA_DIR=dossier, SUITE_PORT=str(port))
    debut = time.perf_counter()
    proc = subprocess.Popen([binaire], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return premiere_reponse(port, debut) * 1000
    finally:
        arreter(proc)


def demarrages(binaire, n):
    vides, inities = [], []
    with tempfile.TemporaryDirectory() as racine:
        for i in range(n):
            dossier = os.path.join(racine, f"donnees{i}")
            vides.append(un_demarrage(binaire, dossier))    # crée dossier et base
            inities.append(un_demarrage(binaire, dossier))  # retrouve la base existante
    for nom, mesures in (("dossier vide", vides), ("dossier déjà initialisé", inities)):
        print(f"démarrage jusqu'à la première réponse, {nom} : "
              f"{statistics.median(mesures):.1f} ms (médiane de {n}), max {max(mesures):.1f} ms")


if __name__ == "__main__":
    if sys.argv[1:2] == ["port"]:
        print(port_libre())
    elif sys.argv[1:2] == ["demarrage"] and len(sys.argv) == 4:
        demarrages(os.path.abspath(sys.argv[2]), int(sys.argv[3]))
    else:
        raise SystemExit(__doc__)

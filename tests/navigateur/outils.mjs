// Outils communs aux tests de navigateur : un vrai serveur Suite sur une base
// neuve, un Chromium sans tête, et les gestes d'un utilisateur sur les formulaires.
import { after, before } from 'node:test';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ICI = path.dirname(fileURLToPath(import.meta.url));

// Au-delà, le serveur est considéré comme bloqué : mieux vaut un échec lisible
// qu'un test qui attend jusqu'à la limite du lanceur.
const DELAI_DEMARRAGE_MS = 30_000;

export const COMPTE_ADMIN = Object.freeze({
  raisonSociale: 'Épicerie Tsara',
  nif: '1234567890',
  stat: '12345 12 2024 0 00001',
  identifiant: 'admin',
  nomComplet: 'Hery Rakoto',
  motDePasse: 'motdepasse-admin',
});

function cheminExecutable() {
  const depuisEnv = process.env.SUITE_EXECUTABLE;
  if (depuisEnv) return path.resolve(depuisEnv);
  return path.resolve(ICI, '../../build-test/suite');
}

// Chaque appel démarre un serveur sur un port libre et un dossier de données
// vide : les fichiers de test ne partagent rien et peuvent tourner dans n'importe quel ordre.
export async function demarrerServeur() {
  const dossier = await mkdtemp(path.join(tmpdir(), 'suite-navigateur-'));
  const executable = cheminExecutable();
  const processus = spawn(executable, [], {
    env: {
      ...process.env,
      SUITE_DATA_DIR: dossier,
      SUITE_HOST: '127.0.0.1',
      SUITE_PORT: '0',
      SUITE_THREADS: '4',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });

  // La sortie d'erreur est gardée pour expliquer un démarrage raté.
  let erreurs = '';
  processus.stderr.setEncoding('utf8');
  processus.stderr.on('data', (morceau) => {
    erreurs += morceau;
    if (erreurs.length > 20_000) erreurs = erreurs.slice(-20_000);
  });

  let port;
  try {
    port = await new Promise((resoudre, rejeter) => {
      let tampon = '';
      const minuterie = setTimeout(() => {
        rejeter(new Error(`Suite n'a pas annoncé son port à temps.\n${erreurs}`));
      }, DELAI_DEMARRAGE_MS);
      const finir = (fn, valeur) => {
        clearTimeout(minuterie);
        processus.stdout.off('data', surDonnees);
        processus.off('exit', surSortie);
        processus.off('error', surErreur);
        fn(valeur);
      };
      const surDonnees = (morceau) => {
        tampon += morceau;
        const fin = tampon.indexOf('\n');
        if (fin < 0) return;
        const premiereLigne = tampon.slice(0, fin).trimEnd();
        const m = /^Suite démarrée sur http:\/\/[^:\/]+:(\d+)$/.exec(premiereLigne);
        if (m) finir(resoudre, Number(m[1]));
        else finir(rejeter, new Error(`Première ligne inattendue : ${premiereLigne}\n${erreurs}`));
      };
      const surSortie = (code, signal) => {
        finir(rejeter, new Error(`Suite s'est arrêtée au démarrage (code ${code}, signal ${signal}).\n${erreurs}`));
      };
      const surErreur = (e) => finir(rejeter, new Error(`Impossible de lancer ${executable} : ${e.message}`));
      processus.stdout.setEncoding('utf8');
      processus.stdout.on('data', surDonnees);
      processus.once('exit', surSortie);
      processus.once('error', surErreur);
    });
  } catch (e) {
    processus.kill('SIGKILL');
    await rm(dossier, { recursive: true, force: true });
    throw e;
  }
  // Après la première ligne, la sortie standard doit continuer d'être lue,
  // sinon un tuyau plein bloquerait le serveur.
  processus.stdout.resume();

  // L'adresse affichée dit « localhost », qui peut se résoudre en ::1 alors que
  // le serveur n'écoute qu'en IPv4 : on vise directement 127.0.0.1.
  const url = `http://127.0.0.1:${port}`;

  let arrete = false;
  async function arreter() {
    if (arrete) return;
    arrete = true;
    if (processus.exitCode === null && processus.signalCode === null) {
      const sorti = new Promise((r) => processus.once('exit', r));
      processus.kill('SIGKILL');
      await sorti;
    }
    await rm(dossier, { recursive: true, force: true });
  }

  return { url, dossier, arreter, erreurs: () => erreurs };
}

export async function lancerNavigateur() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
    ],
  });
}

// Attente maximale d'un élément ou d'une navigation : bien en deçà de la limite
// d'un test, pour qu'un élément absent donne un message clair plutôt qu'un dépassement.
const ATTENTE_MS = 15_000;

// Un contexte neuf par test : aucun cookie de session ne passe d'un test à
// l'autre. Le contexte est fermé à la fin du test, même en cas d'échec.
export async function nouvellePage(navigateur, t) {
  const contexte = await navigateur.newContext();
  t.after(() => contexte.close());
  contexte.setDefaultTimeout(ATTENTE_MS);
  contexte.setDefaultNavigationTimeout(ATTENTE_MS);
  return contexte.newPage();
}

// Ouvre une page en exigeant une réponse finale réussie : un écran absent
// échoue tout de suite avec son statut, au lieu d'attendre un champ qui n'y est pas.
export async function ouvrir(page, url) {
  const reponse = await page.goto(url);
  if (!reponse || !reponse.ok()) {
    throw new Error(`GET ${url} : statut ${reponse ? reponse.status() : 'aucune réponse'}`);
  }
  return reponse;
}

// Les guillemets français s'entourent d'espaces insécables, fines ou non :
// les tests comparent le texte lu, pas le choix typographique (\s de
// JavaScript couvre U+00A0 et U+202F).
export function normaliser(texte) {
  return texte.replace(/\s+/g, ' ').trim();
}

// Texte des messages flash affichés par la page, dans l'ordre.
export async function messages(page, classe = 'message') {
  const textes = await page.locator(`.messages .${classe}`).allInnerTexts();
  return textes.map(normaliser);
}

export async function messagesOk(page) {
  return messages(page, 'message-ok');
}

export async function messagesErreur(page) {
  return messages(page, 'message-erreur');
}

export function chemin(page) {
  return new URL(page.url()).pathname;
}

// Remplit et envoie le formulaire d'installation comme le ferait l'administrateur.
export async function installer(page, url, valeurs = {}) {
  const v = { ...COMPTE_ADMIN, ...valeurs };
  await ouvrir(page, `${url}/installation`);
  await page.getByLabel('Raison sociale', { exact: true }).fill(v.raisonSociale);
  await page.getByLabel('NIF', { exact: true }).fill(v.nif);
  await page.getByLabel('STAT', { exact: true }).fill(v.stat);
  await page.getByLabel('Identifiant administrateur', { exact: true }).fill(v.identifiant);
  await page.getByLabel('Nom complet', { exact: true }).fill(v.nomComplet);
  await page.getByLabel('Mot de passe', { exact: true }).fill(v.motDePasse);
  await page.getByLabel('Confirmation du mot de passe', { exact: true }).fill(v.confirmation ?? v.motDePasse);
  await Promise.all([
    page.waitForNavigation(),
    page.getByRole('button', { name: 'Installer' }).click(),
  ]);
  return v;
}

export async function seConnecter(page, url, identifiant, mdp) {
  await ouvrir(page, `${url}/connexion`);
  await page.getByLabel('Identifiant', { exact: true }).fill(identifiant);
  await page.getByLabel('Mot de passe', { exact: true }).fill(mdp);
  await Promise.all([
    page.waitForNavigation(),
    page.getByRole('button', { name: 'Se connecter' }).click(),
  ]);
}

export async function seDeconnecter(page) {
  await Promise.all([
    page.waitForNavigation(),
    page.locator('.barre-haut').getByRole('button', { name: 'Se déconnecter' }).click(),
  ]);
}

// Rend un test indépendant de ceux qui le précèdent dans le fichier : il
// installe l'application si personne ne l'a encore fait sur ce serveur.
export async function assurerInstallation(page, url, valeurs = {}) {
  await ouvrir(page, `${url}/`);
  if (chemin(page) === '/installation') await installer(page, url, valeurs);
  return { ...COMPTE_ADMIN, ...valeurs };
}

// Installation puis connexion de l'administrateur : le point de départ de la plupart des parcours.
export async function installerEtSeConnecter(page, url, valeurs = {}) {
  const v = await installer(page, url, valeurs);
  await seConnecter(page, url, v.identifiant, v.motDePasse);
  return v;
}

// Un serveur neuf et un Chromium pour tout un fichier de tests, arrêtés à la fin.
export function banc() {
  const b = {};
  before(async () => {
    b.serveur = await demarrerServeur();
    b.navigateur = await lancerNavigateur();
  });
  after(async () => {
    await b.navigateur?.close();
    await b.serveur?.arreter();
  });
  return b;
}

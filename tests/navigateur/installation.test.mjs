// Premier démarrage : installation, puis connexion de l'administrateur.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  COMPTE_ADMIN,
  assurerInstallation,
  chemin,
  demarrerServeur,
  installer,
  lancerNavigateur,
  nouvellePage,
  ouvrir,
  messagesErreur,
  messagesOk,
  normaliser,
  seConnecter,
} from './outils.mjs';

// Large : Chromium démarre lentement sur une machine chargée par la compilation.
const LIMITE = { timeout: 60_000 };

let serveur;
let navigateur;

before(async () => {
  serveur = await demarrerServeur();
  navigateur = await lancerNavigateur();
});

after(async () => {
  await navigateur?.close();
  await serveur?.arreter();
});

test("un serveur neuf mène à l'installation, puis l'administrateur se connecte", LIMITE, async (t) => {
  const page = await nouvellePage(navigateur, t);

  await ouvrir(page, `${serveur.url}/`);
  assert.equal(chemin(page), '/installation');

  await installer(page, serveur.url);
  assert.equal(chemin(page), '/connexion');
  assert.deepEqual(await messagesOk(page), [
    'Installation terminée. Connectez-vous avec votre compte administrateur.',
  ]);

  await seConnecter(page, serveur.url, COMPTE_ADMIN.identifiant, COMPTE_ADMIN.motDePasse);
  assert.equal(chemin(page), '/');
  await page.getByRole('heading', { level: 1, name: 'Accueil', exact: true }).waitFor();
  const barre = normaliser(await page.getByRole('banner').innerText());
  assert.ok(barre.includes(COMPTE_ADMIN.nomComplet), `barre du haut : ${barre}`);

  // L'installation est faite une fois pour toutes : la racine ne doit plus y renvoyer.
  await ouvrir(page, `${serveur.url}/`);
  assert.equal(chemin(page), '/');
});

test('un mauvais mot de passe laisse sur la page de connexion avec un message', LIMITE, async (t) => {
  const page = await nouvellePage(navigateur, t);
  await assurerInstallation(page, serveur.url);

  await seConnecter(page, serveur.url, COMPTE_ADMIN.identifiant, 'pas-le-bon-mot-de-passe');
  assert.equal(chemin(page), '/connexion');
  assert.deepEqual(await messagesErreur(page), ['Identifiant ou mot de passe incorrect.']);
  assert.equal(await page.getByRole('button', { name: 'Se déconnecter' }).count(), 0);

  // Aucune session ne doit avoir été ouverte : l'accueil reste inaccessible.
  await ouvrir(page, `${serveur.url}/`);
  assert.equal(chemin(page), '/connexion');
});

// Premier démarrage : installation, puis connexion de l'administrateur.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  banc,
  COMPTE_ADMIN,
  assurerInstallation,
  chemin,
  installer,
  nouvellePage,
  ouvrir,
  messagesErreur,
  messagesOk,
  normaliser,
  seConnecter,
} from './outils.mjs';

// Large : Chromium démarre lentement sur une machine chargée par la compilation.
const LIMITE = { timeout: 60_000 };

const b = banc();

test("un serveur neuf mène à l'installation, puis l'administrateur se connecte", LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);

  await ouvrir(page, `${b.serveur.url}/`);
  assert.equal(chemin(page), '/installation');

  await installer(page, b.serveur.url);
  assert.equal(chemin(page), '/connexion');
  assert.deepEqual(await messagesOk(page), [
    'Installation terminée. Connectez-vous avec votre compte administrateur.',
  ]);

  await seConnecter(page, b.serveur.url, COMPTE_ADMIN.identifiant, COMPTE_ADMIN.motDePasse);
  assert.equal(chemin(page), '/');
  await page.getByRole('heading', { level: 1, name: 'Accueil', exact: true }).waitFor();
  const barre = normaliser(await page.getByRole('banner').innerText());
  assert.ok(barre.includes(COMPTE_ADMIN.nomComplet), `barre du haut : ${barre}`);

  // L'installation est faite une fois pour toutes : la racine ne doit plus y renvoyer.
  await ouvrir(page, `${b.serveur.url}/`);
  assert.equal(chemin(page), '/');
});

test('un mauvais mot de passe laisse sur la page de connexion avec un message', LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);
  await assurerInstallation(page, b.serveur.url);

  await seConnecter(page, b.serveur.url, COMPTE_ADMIN.identifiant, 'pas-le-bon-mot-de-passe');
  assert.equal(chemin(page), '/connexion');
  assert.deepEqual(await messagesErreur(page), ['Identifiant ou mot de passe incorrect.']);
  assert.equal(await page.getByRole('button', { name: 'Se déconnecter' }).count(), 0);

  // Aucune session ne doit avoir été ouverte : l'accueil reste inaccessible.
  await ouvrir(page, `${b.serveur.url}/`);
  assert.equal(chemin(page), '/connexion');
});

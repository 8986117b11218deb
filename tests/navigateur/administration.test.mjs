// Un administrateur crée un rôle et un utilisateur, qui peut ensuite se connecter.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  banc,
  chemin,
  installerEtSeConnecter,
  nouvellePage,
  ouvrir,
  messagesOk,
  normaliser,
  seConnecter,
  seDeconnecter,
} from './outils.mjs';

const LIMITE = { timeout: 60_000 };

const b = banc();

async function envoyer(page, nomBouton) {
  await Promise.all([
    page.waitForNavigation(),
    page.getByRole('button', { name: nomBouton, exact: true }).click(),
  ]);
}

// Cellules de la ligne du tableau qui contient le texte donné, ou null.
async function ligneDuTableau(page, texte) {
  const lignes = page.locator('main table tbody tr').filter({ hasText: texte });
  if ((await lignes.count()) !== 1) return null;
  return (await lignes.first().locator('td, th').allInnerTexts()).map(normaliser);
}

test("l'administrateur crée un rôle puis un utilisateur qui se connecte", LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);
  await installerEtSeConnecter(page, b.serveur.url);

  await ouvrir(page, `${b.serveur.url}/roles/nouveau`);
  await page.getByLabel('Code', { exact: true }).fill('serveur');
  await page.getByLabel('Libellé', { exact: true }).fill('Serveur');
  await envoyer(page, 'Enregistrer');
  assert.deepEqual(await messagesOk(page), ['Rôle « Serveur » enregistré.']);

  await ouvrir(page, `${b.serveur.url}/roles`);
  const role = await ligneDuTableau(page, 'Serveur');
  assert.ok(role, 'le rôle Serveur doit apparaître une fois dans la liste');
  assert.ok(role.includes('serveur') && role.includes('Serveur'), `ligne du rôle : ${role}`);

  await ouvrir(page, `${b.serveur.url}/utilisateurs/nouveau`);
  await page.getByLabel('Identifiant', { exact: true }).fill('rabe');
  await page.getByLabel('Nom complet', { exact: true }).fill('Rabe Nirina');
  await page.getByLabel('Rôle', { exact: true }).selectOption({ label: 'Serveur' });
  await page.getByLabel('Mot de passe', { exact: true }).fill('motdepasse8');
  await page.getByLabel('Actif', { exact: true }).check();
  await envoyer(page, 'Enregistrer');
  assert.deepEqual(await messagesOk(page), ['Utilisateur enregistré.']);

  await ouvrir(page, `${b.serveur.url}/utilisateurs`);
  const utilisateur = await ligneDuTableau(page, 'Rabe Nirina');
  assert.ok(utilisateur, "l'utilisateur doit apparaître une fois dans la liste");
  assert.ok(utilisateur.includes('rabe'), `ligne de l'utilisateur : ${utilisateur}`);

  await seDeconnecter(page);
  assert.equal(chemin(page), '/connexion');

  await seConnecter(page, b.serveur.url, 'rabe', 'motdepasse8');
  assert.equal(chemin(page), '/');
  await page.getByRole('heading', { level: 1, name: 'Accueil', exact: true }).waitFor();
  const barre = normaliser(await page.getByRole('banner').innerText());
  assert.ok(barre.includes('Rabe Nirina'), `barre du haut : ${barre}`);
});

// L'administrateur active un module depuis l'accueil ; il apparaît dans le menu.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  banc,
  chemin,
  installerEtSeConnecter,
  nouvellePage,
  messagesOk,
} from './outils.mjs';

const LIMITE = { timeout: 60_000 };
const TITRE = 'Service après-vente';

const b = banc();

function lienDuMenu(page) {
  return page
    .getByRole('navigation', { name: 'Menu principal' })
    .getByRole('link', { name: TITRE, exact: true });
}

// Chaque module disponible a sa carte (un article) avec son titre et son bouton « Activer ».
function carteDuModule(page) {
  return page
    .getByRole('main')
    .getByRole('article')
    .filter({ has: page.getByRole('heading', { name: TITRE, exact: true }) })
    .filter({ has: page.getByRole('button', { name: 'Activer', exact: true }) });
}

test("activer un module depuis l'accueil l'ajoute au menu", LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);
  await installerEtSeConnecter(page, b.serveur.url);
  assert.equal(chemin(page), '/');

  assert.equal(await lienDuMenu(page).count(), 0, 'module inactif : pas encore dans le menu');
  const carte = carteDuModule(page);
  assert.equal(await carte.count(), 1, 'une carte « Activer » pour le module');

  await Promise.all([
    page.waitForNavigation(),
    carte.getByRole('button', { name: 'Activer', exact: true }).click(),
  ]);
  assert.equal(chemin(page), '/');
  const ok = await messagesOk(page);
  assert.equal(ok.length, 1, `messages : ${ok}`);
  assert.ok(ok[0].startsWith(`Module « ${TITRE} » activé`), `message : ${ok[0]}`);

  // Actif, le module n'est plus proposé à l'activation.
  assert.equal(await carteDuModule(page).count(), 0);

  const lien = lienDuMenu(page);
  assert.equal(await lien.count(), 1);
  assert.equal(await lien.getAttribute('href'), '/sav/');

  // Le lien mène à une page du module, servie maintenant qu'il est actif.
  const [reponse] = await Promise.all([page.waitForNavigation(), lien.click()]);
  assert.equal(chemin(page), '/sav/');
  assert.equal(reponse.status(), 200);
});
